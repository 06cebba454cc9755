import { formatMoney } from '../../core/format/money';
import type { EarningsLedger, SpendLedger } from './records';
import { plural } from './words';

/* The notes under the ledgers' figures, each shown only when its own number is above 0. */

/** A note: an optional part in bold, then the rest. */
export interface Note {
  key: string;
  bold?: string;
  text: string;
}

/** What the client adds up itself: the card money not yet sent to the mechanic (a missing amount counts as 0). */
export function heldTotal(ledger: Pick<EarningsLedger, 'lines'>): number {
  return ledger.lines.reduce((sum, line) => sum + (Number.isFinite(line.heldCents) ? line.heldCents : 0), 0);
}

export function earningsNotes(ledger: EarningsLedger): Note[] {
  const notes: Note[] = [];
  const direct = ledger.totals.jobsSettledDirectly;
  if (direct > 0) {
    const w = plural(direct);
    notes.push({
      key: 'direct',
      text: `${direct} job${w.s} ${w.were} settled directly with the operator rather than by card here, so no platform fee was taken.`,
    });
  }
  const refunded = ledger.totals.jobsRefunded;
  if (refunded > 0) {
    const w = plural(refunded);
    notes.push({
      key: 'refunded',
      bold: `${refunded} card payment${w.s} ${w.were} refunded.`,
      text: ' The gross still counts the work. Check you were paid another way, and talk to dispatch if not.',
    });
  }
  const held = heldTotal(ledger);
  if (held > 0)
    notes.push({
      key: 'held',
      bold: `${formatMoney(held)} was paid by card but has not been sent to you`,
      text: ' — usually because payouts were not set up when the job was paid. Talk to dispatch.',
    });
  return notes;
}

/** The warning about closed-out jobs without a cost, or null. */
export function earningsMissingWarning(ledger: EarningsLedger): string | null {
  const c = ledger.totals.jobs - ledger.totals.jobsWithAmount;
  if (c <= 0) return null;
  const w = plural(c);
  return `${c} closed-out job${w.s} ${w.have} no cost recorded, so ${w.theyAre} missing from these totals. Sign a correction to include ${w.them}.`;
}

/** Jobs settled with the mechanic outside the platform: neither paid nor refunded by card, nor still awaiting payment. */
export function settledDirectly(ledger: SpendLedger): number {
  const t = ledger.totals;
  return Math.max(0, t.lines - t.linesSettled - t.linesRefunded - t.linesAwaitingPayment);
}

export function spendNotes(ledger: SpendLedger): Note[] {
  const notes: Note[] = [];
  const d = settledDirectly(ledger);
  if (d > 0) {
    const w = plural(d);
    notes.push({
      key: 'direct',
      text: `${d} job${w.s} ${w.were} settled directly with the mechanic rather than by card here, so ${w.theyAppear} under cost of work but not under paid through Umbra Vazovodo.`,
    });
  }
  const n = ledger.totals.linesRefunded;
  if (n > 0) {
    const w = plural(n);
    notes.push({
      key: 'refunded',
      text: `${n} card payment${w.s} ${w.were} refunded. The work still shows under cost of work — check whether you settled ${w.them} with the mechanic another way.`,
    });
  }
  return notes;
}

export const TRUNCATED_NOTE = 'Only your most recent 500 jobs are shown, and the totals cover just those. The CSV holds the same 500.';
