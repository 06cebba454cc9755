import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { isOffline, type ApiClient } from '../core/api';
import type { ScreenProps } from '../core/app/registry';
import { formatMoney } from '../core/format/money';
import { Header } from '../core/ui/Header';
import {
  BarList,
  breakdownTypeLabel,
  CsvButton,
  deducted,
  earningsCsv,
  earningsLedger,
  earningsMissingWarning,
  earningsNotes,
  formatLedgerDateTime,
  lineTypeLabel,
  plural,
  spendCsv,
  spendLedger,
  spendNotes,
  TRUNCATED_NOTE,
  type EarningsLedger,
  type Note,
  type SpendLedger,
} from '../jobs/books';
import '../jobs/books/books.css';

type Load<T> = { kind: 'loading' } | { kind: 'loaded'; value: T } | { kind: 'failed'; text: string };

/** Loads a ledger once on opening; a failure says whether the connection or the ledger was the trouble. */
function useLedger<T>(api: ApiClient, load: (api: ApiClient) => Promise<T>, name: string): Load<T> {
  const [state, setState] = useState<Load<T>>({ kind: 'loading' });
  useEffect(() => {
    let live = true;
    load(api).then(
      (value) => live && setState({ kind: 'loaded', value }),
      (failure: unknown) =>
        live &&
        setState({
          kind: 'failed',
          text: isOffline(failure) ? `No connection. ${name} needs one.` : `${name} did not load. Come back to it to try again.`,
        }),
    );
    return () => {
      live = false;
    };
  }, [api, load, name]);
  return state;
}

function Notes({ notes }: { notes: Note[] }) {
  if (notes.length === 0) return null;
  return (
    <div class="books-notes">
      {notes.map((n) => (
        <p key={n.key} class="notice">
          {n.bold && <strong>{n.bold}</strong>}
          {n.text}
        </p>
      ))}
    </div>
  );
}

function Figure({ label, value, under }: { label: string; value: string; under: string }) {
  return (
    <div class="panel">
      <span class="meta">{label}</span>
      <span class="figure">{value}</span>
      <span class="meta">{under}</span>
    </div>
  );
}

/** A table row that opens its job; the tail is also a button, so the row is reachable by keyboard. */
function JobRow({ open, children }: { open: () => void; children: ComponentChildren }) {
  return <tr onClick={open}>{children}</tr>;
}

function TailButton({ tail, open }: { tail: string; open: () => void }) {
  return (
    <button
      type="button"
      class="link-tail"
      onClick={(e) => {
        e.stopPropagation();
        open();
      }}
    >
      {tail}
    </button>
  );
}

/** "Your earnings": every job the mechanic closed out, with the platform fee broken out. */
export function EarningsLedgerView({ api, openJob }: { api: ApiClient; openJob: (id: string) => void }) {
  const state = useLedger(api, earningsLedger, 'Your earnings');
  return (
    <>
      <p class="lede">Every job you closed out, with the platform fee broken out.</p>
      {state.kind === 'loading' && (
        <p class="meta" role="status">
          Loading your earnings…
        </p>
      )}
      {state.kind === 'failed' && (
        <p class="notice bad" role="alert">
          {state.text}
        </p>
      )}
      {state.kind === 'loaded' && <EarningsBody ledger={state.value} api={api} openJob={openJob} />}
    </>
  );
}

function EarningsBody({ ledger, api, openJob }: { ledger: EarningsLedger; api: ApiClient; openJob: (id: string) => void }) {
  const t = ledger.totals;
  if (t.jobs === 0 && ledger.lines.length === 0)
    return <p class="meta">Nothing here yet. Close out a job with its cost and it appears as a line you can hand to your accountant.</p>;
  const missing = earningsMissingWarning(ledger);
  return (
    <>
      <div class="books-figures">
        <Figure label="Gross invoiced" value={formatMoney(t.grossCents)} under={`${t.jobsWithAmount} of ${t.jobs} jobs`} />
        <Figure label={`Platform fee (${ledger.feePct}%)`} value={deducted(t.feeCents)} under="a deductible business expense" />
        <Figure label="Net to you" value={formatMoney(t.netCents)} under="" />
      </div>
      <CsvButton make={() => earningsCsv(api)} />
      <Notes notes={earningsNotes(ledger)} />
      {missing && (
        <p class="notice bad" role="note">
          {missing}
        </p>
      )}
      {ledger.byType.length > 1 && (
        <section class="books-breakdown" aria-labelledby="by-type-head">
          <h2 id="by-type-head" class="section-title">
            By job type
          </h2>
          <BarList
            label="Gross by job type"
            bars={ledger.byType.map((b) => ({
              key: b.inspectionType ?? '',
              label: breakdownTypeLabel(b.inspectionType),
              detail: `${b.jobs} job${plural(b.jobs).s}`,
              cents: b.grossCents,
            }))}
          />
        </section>
      )}
      <div class="books-scroll" tabIndex={0} role="region" aria-label="Your earnings, job by job">
        <table class="books-table">
          <thead>
            <tr>
              <th scope="col">Date</th>
              <th scope="col">Job</th>
              <th scope="col" class="num">
                Gross
              </th>
              <th scope="col" class="num">
                Fee
              </th>
              <th scope="col" class="num">
                Net
              </th>
            </tr>
          </thead>
          <tbody>
            {ledger.lines.map((l) => (
              <JobRow key={l.jobId} open={() => openJob(l.jobId)}>
                <td>{formatLedgerDateTime(l.date)}</td>
                <td>
                  <TailButton tail={l.tail} open={() => openJob(l.jobId)} />
                  <span class="sub">
                    {lineTypeLabel(l.inspectionType)} · {l.counterparty}
                  </span>
                </td>
                <td class="num">{l.grossCents === null ? '—' : formatMoney(l.grossCents)}</td>
                <td class="num">{l.feeCents === 0 ? '—' : deducted(l.feeCents)}</td>
                <td class="num">{l.netCents === null ? '—' : formatMoney(l.netCents)}</td>
              </JobRow>
            ))}
          </tbody>
          <tfoot>
            <tr>
              <td colSpan={2}>Total</td>
              <td class="num">{formatMoney(t.grossCents)}</td>
              <td class="num">{deducted(t.feeCents)}</td>
              <td class="num">{formatMoney(t.netCents)}</td>
            </tr>
          </tfoot>
        </table>
      </div>
      {ledger.truncated && <p class="meta">{TRUNCATED_NOTE}</p>}
      <p class="meta">
        <strong>Not a tax document.</strong> These are the amounts recorded here when each job was closed out. Your Stripe payout statements
        are the record of what actually reached your account — reconcile against those before filing.
      </p>
    </>
  );
}

/** "Maintenance spend": every closed-out job of the operator's, by aircraft. */
export function SpendLedgerView({ api, openJob }: { api: ApiClient; openJob: (id: string) => void }) {
  const state = useLedger(api, spendLedger, 'Your spend');
  return (
    <>
      <p class="lede">Every closed-out job, for your books.</p>
      {state.kind === 'loading' && (
        <p class="meta" role="status">
          Loading your spend…
        </p>
      )}
      {state.kind === 'failed' && (
        <p class="notice bad" role="alert">
          {state.text}
        </p>
      )}
      {state.kind === 'loaded' && <SpendBody ledger={state.value} api={api} openJob={openJob} />}
    </>
  );
}

function paidHere(paidCents: number | null, status: string | null): string {
  if (paidCents !== null) return formatMoney(paidCents);
  return status === 'REFUNDED' ? 'refunded' : '—';
}

function SpendBody({ ledger, api, openJob }: { ledger: SpendLedger; api: ApiClient; openJob: (id: string) => void }) {
  const t = ledger.totals;
  if (t.lines === 0 && ledger.lines.length === 0)
    return <p class="meta">Nothing here yet. Once a mechanic closes out a job, it appears as a line you can export for your books.</p>;
  return (
    <>
      <div class="books-figures">
        <Figure
          label="Total cost of work"
          value={formatMoney(t.recordedCents)}
          under={`across ${t.linesWithRecorded} of ${t.lines} jobs`}
        />
        <Figure
          label="Paid through Umbra Vazovodo"
          value={formatMoney(t.settledCents)}
          under={`${t.linesSettled} job${plural(t.linesSettled).s} by card`}
        />
        <Figure label="Aircraft" value={String(ledger.byAircraft.length)} under="" />
      </div>
      <CsvButton make={() => spendCsv(api)} />
      <Notes notes={spendNotes(ledger)} />
      {ledger.byAircraft.length > 1 && (
        <section class="books-breakdown" aria-labelledby="by-aircraft-head">
          <h2 id="by-aircraft-head" class="section-title">
            By aircraft
          </h2>
          <BarList
            label="Spend by aircraft"
            bars={ledger.byAircraft.map((a) => ({
              key: a.tail,
              label: a.tail,
              detail: `${a.jobs} job${plural(a.jobs).s}`,
              cents: a.totalCents,
            }))}
          />
        </section>
      )}
      <div class="books-scroll" tabIndex={0} role="region" aria-label="Maintenance spend, job by job">
        <table class="books-table">
          <thead>
            <tr>
              <th scope="col">Date</th>
              <th scope="col">Aircraft</th>
              <th scope="col">Work</th>
              <th scope="col" class="num">
                Job total
              </th>
              <th scope="col" class="num">
                Paid here
              </th>
            </tr>
          </thead>
          <tbody>
            {ledger.lines.map((l) => (
              <JobRow key={l.jobId} open={() => openJob(l.jobId)}>
                <td>{formatLedgerDateTime(l.date)}</td>
                <td>
                  <TailButton tail={l.tail} open={() => openJob(l.jobId)} />
                  <span class="sub">{l.airport}</span>
                </td>
                <td>
                  {lineTypeLabel(l.inspectionType)}
                  <span class="sub">{l.counterparty}</span>
                </td>
                <td class="num">{l.totalCents === null ? '—' : formatMoney(l.totalCents)}</td>
                <td class="num">{paidHere(l.paidCents, l.paymentStatus)}</td>
              </JobRow>
            ))}
          </tbody>
          <tfoot>
            <tr>
              <td colSpan={3}>Total</td>
              <td class="num">{formatMoney(t.recordedCents)}</td>
              <td class="num">{formatMoney(t.settledCents)}</td>
            </tr>
          </tfoot>
        </table>
      </div>
      {ledger.truncated && <p class="meta">{TRUNCATED_NOTE}</p>}
    </>
  );
}

/** The `ledger` screen: "Your earnings" for `which` "earnings", "Maintenance spend" otherwise. */
export function LedgerPage({ api, nav, entry }: ScreenProps<'ledger'>) {
  const openJob = (id: string) => nav.open({ kind: 'job', id });
  const earnings = entry.which === 'earnings';
  return (
    <div class="ledger">
      <Header title={earnings ? 'Your earnings' : 'Maintenance spend'} onBack={nav.back} backLabel="Account" />
      {earnings ? <EarningsLedgerView api={api} openJob={openJob} /> : <SpendLedgerView api={api} openJob={openJob} />}
    </div>
  );
}
