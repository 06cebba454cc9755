import { fireEvent, render, screen } from '@testing-library/preact';
import { fail, ok, setupApi } from '../core/api/testing';
import type { Navigator } from '../core/app/registry';
import { DeskJobPage, localFieldValue, statusNotice } from './DeskJob';

const JOB = {
  id: 'j1',
  tail: 'N412CJ',
  airport: 'KAPA',
  urgency: 'GROUNDED_NOW',
  status: 'MATCHED',
  aircraft: 'Citation CJ2',
  issue: 'Left brake soft.',
  postedAt: '2026-03-01T10:00:00Z',
  contact: { name: 'Dana Whitfield', phone: '+13035550100', email: 'dana@ops.test' },
  operatorName: 'Front Range Charter',
  mechanic: { fullName: 'Lena Fischer', phone: '+13035550111' },
  hold: null,
  payment: { status: 'UNPAID', priceCents: null, mechanicPayoutCents: null },
  workOrder: null,
  cancellationFee: null,
  timeline: [],
  match: { closed: false, candidates: [], total: 0 },
  etaAt: null,
};

describe('the desk job screen: a refused field', () => {
  const OTHERS = ['Arrival time', 'Reason for the hold', 'Note for “Mark en route”', 'Note for “Mark in progress”'];
  it.each([
    {
      field: 'Arrival time',
      details: { eta: 'Pick a time between now and a week from now.' },
      act: () => {
        fireEvent.input(screen.getByLabelText('Arrival time'), { target: { value: '2026-03-01T12:00' } });
        fireEvent.click(screen.getByRole('button', { name: 'Set ETA' }));
      },
    },
    {
      field: 'Reason for the hold',
      details: { reason: 'Say what happened before freezing the job.' },
      act: () => {
        fireEvent.input(screen.getByLabelText('Reason for the hold'), { target: { value: 'Ramp incident' } });
        fireEvent.click(screen.getByRole('button', { name: 'Freeze this job' }));
      },
    },
    {
      field: 'Note for “Mark en route”',
      details: { note: 'Keep the note to 500 characters.' },
      act: () => fireEvent.click(screen.getByRole('button', { name: 'Mark en route' })),
    },
  ])('shows the reason beside "$field" and no other field', async ({ field, details, act }) => {
    const why = Object.values(details)[0]!;
    const { api } = setupApi({ token: 't', answers: [ok(JOB), fail(422, 'validation_failed', 'Some fields need fixing.', details)] });
    render(<DeskJobPage api={api} nav={{ back: vi.fn() } as unknown as Navigator} me={null} entry={{ kind: 'deskjob', id: 'j1' }} />);
    await screen.findByRole('button', { name: 'Mark en route' });
    act();
    await vi.waitFor(() => expect(screen.getByLabelText(field)).toHaveAccessibleDescription(why));
    expect(screen.getByLabelText(field)).toHaveAttribute('aria-invalid', 'true');
    for (const other of OTHERS.filter((o) => o !== field)) expect(screen.getByLabelText(other)).not.toHaveAttribute('aria-invalid');
  });
});

describe('the notice after a status change', () => {
  it.each([
    { name: 'unchanged', result: { unchanged: true }, text: 'It already had that status. Nothing changed.', bad: false },
    {
      name: 'a refund that failed',
      result: { unchanged: false, refund: { status: 'failed', reason: 'card expired' } },
      text: 'Done — but THE REFUND FAILED (card expired). The operator has not been paid back; resolve it in the Stripe dashboard.',
      bad: true,
    },
    {
      name: 'a refund made',
      result: { unchanged: false, refund: { status: 'refunded' } },
      text: "Done. The payment was refunded and the mechanic's transfer reversed.",
      bad: false,
    },
    { name: 'a plain move', result: { unchanged: false }, text: 'Done.', bad: false },
    { name: 'an empty answer', result: null, text: 'Done.', bad: false },
  ])('$name', ({ result, text, bad }) => {
    expect(statusNotice(result)).toEqual({ text, bad });
  });
});

describe('the arrival-time field', () => {
  it.each([
    { name: 'none', iso: null, out: '' },
    { name: 'not a time', iso: 'soon', out: '' },
    { name: 'a time, to the minute in local time', iso: new Date(2026, 2, 5, 9, 7, 42).toISOString(), out: '2026-03-05T09:07' },
  ])('$name', ({ iso, out }) => {
    expect(localFieldValue(iso)).toBe(out);
  });
});
