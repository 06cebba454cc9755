import { render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, vi } from 'vitest';
import { CLOSEOUT_OFFLINE, CLOSEOUT_TERMS_OFFLINE, CloseOutPage, CorrectionPage } from './CloseOut';
import { fail, fakeNav, ok, routedApi, type Call, type Route } from './testing';

const TERMS = {
  approver: {
    name: 'Max Mechanic',
    kindLabel: 'A&P mechanic',
    ratings: 'Airframe, Powerplant',
    heldIA: true,
    certificateNumber: '3478120',
    iaClaimedButLapsed: true,
  },
  attestation: 'I have made the matching entries in the aircraft logs.',
  maxAdRows: 2,
};

const RECORD = {
  id: 'r1',
  summary: 'Replaced the starter.',
  inspectionType: 'ANNUAL',
  aircraftTimeInService: 1234.5,
  workCompletedAt: null,
  signedOffAt: '2026-12-10T17:45:00Z',
  performedByName: null,
  hoursLabor: 2.5,
  partsUsed: 'Starter',
  labourCents: 12550,
  partsCents: null,
  totalCents: 20000,
  canCorrect: true,
};

function closeOut(routes: Record<string, Route>) {
  const made = routedApi({ 'GET /jobs/1/close-out': ok(TERMS), ...routes });
  const nav = fakeNav();
  render(<CloseOutPage api={made.api} me={null} nav={nav} entry={{ kind: 'closeout', id: '1', tail: 'N55TW' }} />);
  return { ...made, nav };
}

const posted = (calls: Call[]) => calls.filter((c) => c.method === 'POST');

describe('closing out', () => {
  afterEach(() => {
    vi.useRealTimers();
    delete process.env.TZ;
  });

  it('shows the form only once the terms arrive; a failed load says why and shows no form', async () => {
    closeOut({ 'GET /jobs/1/close-out': 'offline' });
    expect(await screen.findByText(CLOSEOUT_TERMS_OFFLINE)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Close out job' })).toBeNull();
  });

  it('files a close-out without blank directive rows or an untouched job type, then lands on the job over the board', async () => {
    const { calls, nav } = closeOut({ 'POST /jobs/1/close-out': ok(null) });
    expect(await screen.findByText(/Your Inspection Authorization has lapsed/)).toBeInTheDocument();
    expect(
      screen.getByText(/Max Mechanic · A&P mechanic · Airframe, Powerplant · Inspection Authorization · Certificate/),
    ).toBeInTheDocument();
    await userEvent.type(screen.getByLabelText('Work performed'), 'Replaced the starter.');
    await userEvent.click(screen.getByRole('button', { name: '+ Add a directive' }));
    await userEvent.click(screen.getByRole('button', { name: '+ Add another directive' }));
    expect(screen.queryByRole('button', { name: /Add another directive/ })).toBeNull();
    const second = screen.getByRole('group', { name: 'Directive 2' });
    await userEvent.type(second.querySelector('input')!, '2024-13-05');
    const submit = screen.getByRole('button', { name: 'Close out job' });
    expect(submit).toBeDisabled();
    await userEvent.click(screen.getByLabelText(TERMS.attestation));
    await userEvent.click(submit);
    await waitFor(() => expect(nav.land).toHaveBeenCalledWith({ kind: 'job', id: '1' }));
    const body = posted(calls)[0]!.body as Record<string, unknown>;
    expect(body).not.toHaveProperty('inspectionType');
    expect(body.adCompliance).toEqual([
      { adNumber: '2024-13-05', method: '', description: '', recurring: false, nextDueAt: '', nextDueAtHours: null },
    ]);
    expect(posted(calls)[0]!.headers['Idempotency-Key']).toBeTruthy();
  });

  it('a second try of the same content carries the same key; changed content a new one', async () => {
    const { calls } = closeOut({ 'POST /jobs/1/close-out': 'offline' });
    await userEvent.type(await screen.findByLabelText('Work performed'), 'Brakes.');
    await userEvent.click(screen.getByLabelText(TERMS.attestation));
    await userEvent.click(screen.getByRole('button', { name: 'Close out job' }));
    expect(await screen.findByText(CLOSEOUT_OFFLINE)).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Close out job' }));
    await waitFor(() => expect(posted(calls)).toHaveLength(2));
    await userEvent.type(screen.getByLabelText('Work performed'), ' Pads.');
    await userEvent.click(screen.getByRole('button', { name: 'Close out job' }));
    await waitFor(() => expect(posted(calls)).toHaveLength(3));
    const keys = posted(calls).map((c) => c.headers['Idempotency-Key']);
    expect(keys[0]).toBe(keys[1]);
    expect(keys[2]).not.toBe(keys[1]);
  });

  it('choosing ordinary work after an inspection sends the empty job type', async () => {
    const { calls } = closeOut({ 'POST /jobs/1/close-out': fail(422, 'invalid_request', 'The date is in the future.') });
    await userEvent.type(await screen.findByLabelText('Work performed'), 'Annual.');
    await userEvent.selectOptions(screen.getByLabelText('Job type'), 'Annual inspection');
    expect(screen.getByLabelText('Aircraft total time in service (hours, optional)')).toBeInTheDocument();
    await userEvent.selectOptions(screen.getByLabelText('Job type'), 'Ordinary maintenance or repair');
    await userEvent.click(screen.getByLabelText(TERMS.attestation));
    await userEvent.click(screen.getByRole('button', { name: 'Close out job' }));
    expect(await screen.findByText('The date is in the future.')).toBeInTheDocument();
    expect(posted(calls)[0]!.body).toMatchObject({ inspectionType: '' });
  });

  it.each([
    { name: '23:00 in Denver', zone: 'America/Denver', now: '2026-12-17T06:00:00Z', date: '2026-12-16' },
    { name: '08:00 in Auckland', zone: 'Pacific/Auckland', now: '2026-12-16T19:00:00Z', date: '2026-12-17' },
  ])('at $name the date starts at, and may not pass, the local date', async ({ zone, now, date }) => {
    process.env.TZ = zone;
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(now));
    closeOut({});
    const field = await screen.findByLabelText('Date completed');
    expect(field).toHaveValue(date);
    expect(field).toHaveAttribute('max', date);
  });
});

describe('correcting a summary', () => {
  function correct(routes: Record<string, Route>) {
    const made = routedApi({ 'GET /jobs/1/close-out': ok(TERMS), ...routes });
    const nav = fakeNav();
    render(<CorrectionPage api={made.api} me={null} nav={nav} entry={{ kind: 'correct', id: '1', tail: 'N17KD', original: RECORD }} />);
    return { ...made, nav };
  }

  it('starts from the record, needs a reason that is not blank, and sends the correction', async () => {
    const { calls, nav } = correct({ 'POST /jobs/1/corrections': ok(null) });
    expect(await screen.findByLabelText('Work performed (corrected)')).toHaveValue('Replaced the starter.');
    expect(screen.getByLabelText('Date completed')).toHaveValue('2026-12-10');
    expect(screen.getByLabelText('Labour')).toHaveValue('125.50');
    expect(screen.getByLabelText('Total')).toHaveValue('200.00');
    expect(screen.getByLabelText('Aircraft total time in service (hours, optional)')).toHaveValue(1234.5);
    expect(screen.queryByText(/Inspection Authorization has lapsed/)).toBeNull();
    expect(screen.queryByText(/Airworthiness Directives/)).toBeNull();
    await userEvent.click(screen.getByLabelText(TERMS.attestation));
    await userEvent.type(screen.getByLabelText('What are you correcting?'), '   ');
    const sign = screen.getByRole('button', { name: 'Sign the correction' });
    expect(sign).toBeDisabled();
    await userEvent.type(screen.getByLabelText('What are you correcting?'), 'Part number was wrong ');
    await userEvent.click(sign);
    await waitFor(() => expect(nav.land).toHaveBeenCalledWith({ kind: 'job', id: '1' }));
    expect(posted(calls)[0]).toMatchObject({
      path: '/jobs/1/corrections',
      body: {
        supersedesId: 'r1',
        correctionReason: 'Part number was wrong',
        inspectionType: 'ANNUAL',
        aircraftTimeInService: '1234.5',
        partsCost: '',
      },
    });
  });
});
