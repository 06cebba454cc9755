import * as v from 'valibot';
import { afterAll, beforeAll } from 'vitest';
import { earningsAcross, earningsMissing } from './Summaries';
import { earningsMissingWarning, earningsNotes, heldTotal, settledDirectly, spendNotes } from './notes';
import { EarningsLedgerSchema, SpendLedgerSchema } from './records';
import { daysUntil, deducted, dueIn, formatCalendarDate, lineTypeLabel } from './words';

function earnings(totals: Record<string, number>, lines: Record<string, unknown>[] = []) {
  return v.parse(EarningsLedgerSchema, { totals, feePct: 10, lines });
}

function spendLedger(totals: Record<string, number>) {
  return v.parse(SpendLedgerSchema, { totals, lines: [] });
}

const line = (jobId: string, extra: Record<string, unknown> = {}) => ({ jobId, date: '2026-12-01T10:00:00Z', tail: 'N1', ...extra });

describe('the notes take the singular for exactly one', () => {
  it.each([
    { n: 0, across: 'Across 0 closed-out jobs.', missing: null },
    { n: 1, across: 'Across 1 closed-out job.', missing: '1 job has no amount recorded, so it is not in these totals.' },
    { n: 2, across: 'Across 2 closed-out jobs.', missing: '2 jobs have no amount recorded, so they are not in these totals.' },
  ])('$n', ({ n, across, missing }) => {
    expect(earningsAcross({ jobs: n, feePct: 10 })).toMatch(new RegExp(`^${across}`));
    expect(earningsMissing({ jobs: n + 3, jobsWithAmount: 3 })).toBe(missing);
  });

  it('words the ledger notes in the singular and the plural', () => {
    const one = earnings({ jobs: 2, jobsWithAmount: 1, jobsSettledDirectly: 1, jobsRefunded: 1 });
    expect(earningsNotes(one).map((n) => (n.bold ?? '') + n.text)).toEqual([
      '1 job was settled directly with the operator rather than by card here, so no platform fee was taken.',
      '1 card payment was refunded. The gross still counts the work. Check you were paid another way, and talk to dispatch if not.',
    ]);
    expect(earningsMissingWarning(one)).toBe(
      '1 closed-out job has no cost recorded, so it is missing from these totals. Sign a correction to include it.',
    );
    const two = earnings({ jobs: 4, jobsWithAmount: 2, jobsRefunded: 2 });
    expect(earningsNotes(two)[0]!.bold).toBe('2 card payments were refunded.');
    expect(earningsMissingWarning(two)).toMatch(/^2 closed-out jobs have no cost recorded, so they are missing .* include them\.$/);
  });
});

describe('held card money', () => {
  it('adds up the lines, a missing or null held amount counting as 0', () => {
    const ledger = earnings({ jobs: 3 }, [line('a', { heldCents: 40500 }), line('b'), line('c', { heldCents: null })]);
    expect(heldTotal(ledger)).toBe(40500);
    expect(earningsNotes(ledger).find((n) => n.key === 'held')?.bold).toBe('$405 was paid by card but has not been sent to you');
    expect(heldTotal(earnings({ jobs: 1 }, [line('d')]))).toBe(0);
    expect(earningsNotes(earnings({ jobs: 1 }, [line('d')]))).toEqual([]);
  });
});

describe('jobs settled directly', () => {
  it('leaves out the jobs still awaiting payment', () => {
    const ledger = spendLedger({ lines: 5, linesSettled: 1, linesRefunded: 1, linesAwaitingPayment: 2 });
    expect(settledDirectly(ledger)).toBe(1);
    expect(spendNotes(ledger)[0]!.text).toMatch(/^1 job was settled directly with the mechanic .* so it appears under cost/);
    expect(spendNotes(spendLedger({ lines: 2, linesAwaitingPayment: 2 }))).toEqual([]);
  });
});

describe('words of the books', () => {
  it.each([
    { type: null, label: 'Maintenance' },
    { type: '', label: 'Maintenance' },
    { type: 'ANNUAL', label: 'Annual inspection' },
    { type: 'HUNDRED_HOUR', label: '100-hour inspection' },
    { type: 'PROGRESSIVE', label: 'Progressive inspection' },
    { type: 'CUSTOM', label: 'CUSTOM' },
    { type: 'constructor', label: 'constructor' },
    { type: 'toString', label: 'toString' },
  ])('a line of type $type reads $label', ({ type, label }) => expect(lineTypeLabel(type)).toBe(label));

  it('writes a deducted amount with U+2212, also for zero', () => {
    expect(deducted(4500)).toBe('\u2212$45');
    expect(deducted(0)).toBe('\u2212$0');
  });

  it.each([
    { days: 12, text: 'due in 12 days' },
    { days: 1, text: 'due tomorrow' },
    { days: 0, text: 'due today' },
    { days: -1, text: '1 day ago' },
    { days: -30, text: '30 days ago' },
  ])('$days days reads "$text"', ({ days, text }) => expect(dueIn(days)).toBe(text));
});

describe('calendar dates in America/Denver', () => {
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = 'America/Denver';
  });
  afterAll(() => {
    process.env.TZ = zone;
  });

  it('shows a date-only value as that day, not the evening before', () => {
    expect(new Date(2027, 0, 1).getTimezoneOffset()).toBe(420);
    expect(formatCalendarDate('2027-01-01', 'en-US')).toBe('Jan 1, 2027');
    expect(formatCalendarDate('2026-12-31', 'en-GB')).toBe('31 Dec 2026');
    expect(formatCalendarDate('not a date', 'en-US')).toBe('not a date');
  });

  it('counts days to a due date from the local day', () => {
    // 22:00 on 31 Dec in Denver is already 1 Jan in UTC; the directive due 1 Jan is due tomorrow here.
    const evening = new Date(2026, 11, 31, 22, 0);
    expect(daysUntil('2027-01-01', evening)).toBe(1);
    expect(daysUntil('2027-01-13', evening)).toBe(13);
  });
});
