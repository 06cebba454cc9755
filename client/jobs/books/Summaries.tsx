import { useEffect, useState } from 'preact/hooks';
import type { ApiClient } from '../../core/api';
import { formatMoney } from '../../core/format/money';
import { earnings, spend } from './api';
import type { EarningsSummary, SpendSummary } from './records';
import { plural } from './words';
import './books.css';

/** Loads once when mounted (the loader of the first render); nothing until it arrives and nothing if it fails. */
function useOnce<T>(load: () => Promise<T>): T | null {
  const [value, setValue] = useState<T | null>(null);
  useEffect(() => {
    let live = true;
    load().then(
      (v) => live && setValue(v),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return value;
}

interface SummaryProps {
  api: ApiClient;
  /** Opens the ledger (the `ledger` screen with `which` "earnings" or "spend"). */
  onOpenLedger: () => void;
}

/** The sentence under the earnings figures. */
export function earningsAcross(s: Pick<EarningsSummary, 'jobs' | 'feePct'>): string {
  return `Across ${s.jobs} closed-out job${plural(s.jobs).s}. The ${s.feePct}% fee is taken only on jobs paid by card through Umbra Vazovodo.`;
}

/** The note on jobs without an amount, or null when every job has one. */
export function earningsMissing(s: Pick<EarningsSummary, 'jobs' | 'jobsWithAmount'>): string | null {
  const k = s.jobs - s.jobsWithAmount;
  if (k <= 0) return null;
  const w = plural(k);
  return `${k} job${w.s} ${w.have} no amount recorded, so ${w.theyAre} not in these totals.`;
}

/** The mechanic's "Earnings" section of the Account screen. */
export function EarningsSummarySection({ api, onOpenLedger }: SummaryProps) {
  const s = useOnce(() => earnings(api));
  if (!s) return null;
  const missing = earningsMissing(s);
  return (
    <section class="section books-summary" aria-labelledby="earnings-summary-head">
      <h2 id="earnings-summary-head" class="section-title">
        Earnings
      </h2>
      <dl class="facts money-facts">
        <dt>Gross</dt>
        <dd class="amount">{formatMoney(s.grossCents)}</dd>
        <dt>Platform fee</dt>
        <dd class="amount">{formatMoney(s.feeCents)}</dd>
        <dt>Net to you</dt>
        <dd class="amount">{formatMoney(s.netCents)}</dd>
      </dl>
      <p class="meta">{earningsAcross(s)}</p>
      {missing && <p class="meta">{missing}</p>}
      <p>
        <button type="button" class="link" onClick={onOpenLedger}>
          Every job, and a CSV for your records
        </button>
      </p>
    </section>
  );
}

/** The operator's "Spend" section of the Account screen; absent until there is a closed-out job. */
export function SpendSummarySection({ api, onOpenLedger }: SummaryProps) {
  const s = useOnce<SpendSummary>(() => spend(api));
  if (!s || s.lines <= 0) return null;
  return (
    <section class="section books-summary" aria-labelledby="spend-summary-head">
      <h2 id="spend-summary-head" class="section-title">
        Spend
      </h2>
      <dl class="facts money-facts">
        <dt>Completed jobs</dt>
        <dd class="amount">{s.lines}</dd>
        <dt>Recorded cost</dt>
        <dd class="amount">{formatMoney(s.recordedCents)}</dd>
        <dt>Paid by card</dt>
        <dd class="amount">{formatMoney(s.settledCents)}</dd>
        {s.linesRefunded > 0 && (
          <>
            <dt>Refunded</dt>
            <dd class="amount">{s.linesRefunded}</dd>
          </>
        )}
      </dl>
      <p>
        <button type="button" class="link" onClick={onOpenLedger}>
          Every job, and a CSV for your records
        </button>
      </p>
    </section>
  );
}

/** What the Account screen hands a section it shows in one of its slots. */
export interface AccountSectionProps {
  api: ApiClient;
  nav: { open: (entry: { kind: 'ledger'; which: string }) => void };
}

/** The "Earnings" section as the Account screen's `earnings` slot draws it; opens the earnings ledger. */
export function EarningsSlot({ api, nav }: AccountSectionProps) {
  return <EarningsSummarySection api={api} onOpenLedger={() => nav.open({ kind: 'ledger', which: 'earnings' })} />;
}

/** The "Spend" section as the Account screen's `spend` slot draws it; opens the spend ledger. */
export function SpendSlot({ api, nav }: AccountSectionProps) {
  return <SpendSummarySection api={api} onOpenLedger={() => nav.open({ kind: 'ledger', which: 'spend' })} />;
}
