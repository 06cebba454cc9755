import { render, screen, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { LedgerPage } from './Ledger';
import { fakeNav, mechanicRecord, ok, routedApi, type Route } from './testing';

function open(which: string, routes: Record<string, Route>) {
  const { api, calls } = routedApi(routes);
  const nav = fakeNav();
  render(<LedgerPage api={api} me={mechanicRecord()} nav={nav} entry={{ kind: 'ledger', which }} />);
  return { nav, calls };
}

const earningsLine = (jobId: string, extra: Record<string, unknown>) => ({
  jobId,
  date: '2026-11-30T18:00:00Z',
  tail: 'N17KD',
  inspectionType: null,
  counterparty: 'Front Range Air',
  grossCents: 45000,
  feeCents: 0,
  netCents: 45000,
  heldCents: 0,
  ...extra,
});

describe('your earnings', () => {
  it('shows "—" for a zero fee, the deducted total with U+2212, the notes and opens a job from its row', async () => {
    const { nav } = open('earnings', {
      'GET /me/earnings/ledger': ok({
        totals: { jobs: 2, jobsWithAmount: 1, grossCents: 45000, feeCents: 0, netCents: 45000, jobsSettledDirectly: 1, jobsRefunded: 0 },
        feePct: 10,
        lines: [earningsLine('j1', {}), earningsLine('j2', { tail: 'N240EA', grossCents: null, netCents: null, heldCents: 12000 })],
        byType: [{ inspectionType: null, jobs: 2, grossCents: 45000 }],
        truncated: true,
      }),
    });
    const table = await screen.findByRole('table');
    const [, first, second] = within(table).getAllByRole('row');
    expect(
      within(first!)
        .getAllByRole('cell')
        .map((c) => c.textContent),
    ).toEqual([expect.stringContaining('2026'), 'N17KDMaintenance · Front Range Air', '$450', '—', '$450']);
    expect(
      within(second!)
        .getAllByRole('cell')
        .slice(2)
        .map((c) => c.textContent),
    ).toEqual(['—', '—', '—']);
    const footer = within(table).getAllByRole('row').at(-1)!;
    expect(
      within(footer)
        .getAllByRole('cell')
        .map((c) => c.textContent),
    ).toEqual(['Total', '$450', '\u2212$0', '$450']);
    expect(screen.getByText(/1 job was settled directly with the operator/)).toBeTruthy();
    expect(screen.getByText('$120 was paid by card but has not been sent to you')).toBeTruthy();
    expect(screen.getByText(/1 closed-out job has no cost recorded, so it is missing/)).toBeTruthy();
    expect(screen.queryByText('By job type')).toBeNull();
    expect(screen.getByText(/Only your most recent 500 jobs are shown/)).toBeTruthy();
    expect(screen.getByText('Not a tax document.')).toBeTruthy();
    await userEvent.click(within(second!).getByRole('button', { name: 'N240EA' }));
    expect(nav.open).toHaveBeenCalledWith({ kind: 'job', id: 'j2' });
    // Role queries over a whole table are slow in jsdom on a busy machine.
  }, 30_000);

  it('says so when there is nothing yet, and when it could not load', async () => {
    open('earnings', {
      'GET /me/earnings/ledger': ok({ totals: {}, feePct: 10, lines: [], byType: [], truncated: false }),
    });
    expect(await screen.findByText(/^Nothing here yet. Close out a job with its cost/)).toBeTruthy();
  });

  it.each([
    { route: 'offline' as const, text: 'No connection. Your earnings needs one.' },
    { route: ok({ nope: true }), text: 'Your earnings did not load. Come back to it to try again.' },
  ])('a failed load reads "$text"', async ({ route, text }) => {
    open('earnings', { 'GET /me/earnings/ledger': route });
    expect((await screen.findByRole('alert')).textContent).toBe(text);
  });
});

describe('maintenance spend', () => {
  it('reads "refunded" under Paid here and lists aircraft when there are several', async () => {
    open('spend', {
      'GET /me/spend/ledger': ok({
        totals: { lines: 2, linesWithRecorded: 2, recordedCents: 90000, settledCents: 0, linesSettled: 0, linesRefunded: 1 },
        byAircraft: [
          { tail: 'N17KD', jobs: 1, totalCents: 60000 },
          { tail: 'N240EA', jobs: 1, totalCents: 30000 },
        ],
        lines: [
          {
            jobId: 'j1',
            date: '2026-11-30T18:00:00Z',
            tail: 'N17KD',
            airport: 'KDEN',
            inspectionType: 'ANNUAL',
            counterparty: 'Rafael Moreno',
            totalCents: 60000,
            paidCents: null,
            paymentStatus: 'REFUNDED',
          },
          {
            jobId: 'j2',
            date: '2026-11-20T18:00:00Z',
            tail: 'N240EA',
            airport: 'KEGE',
            inspectionType: null,
            counterparty: 'Rafael Moreno',
            totalCents: 30000,
            paidCents: null,
            paymentStatus: 'UNPAID',
          },
        ],
        truncated: false,
      }),
    });
    const table = await screen.findByRole('table');
    const rows = within(table).getAllByRole('row');
    expect(within(rows[1]!).getAllByRole('cell').at(-1)!.textContent).toBe('refunded');
    expect(within(rows[2]!).getAllByRole('cell').at(-1)!.textContent).toBe('—');
    expect(screen.getByRole('list', { name: 'Spend by aircraft' })).toBeTruthy();
    expect(screen.getByText(/^1 job was settled directly with the mechanic/)).toBeTruthy();
    expect(screen.getByText(/^1 card payment was refunded\. The work still shows/)).toBeTruthy();
  });
});
