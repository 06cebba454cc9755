import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import * as v from 'valibot';
import { errorSentence, isApiError, SOMETHING_WENT_WRONG, type ApiClient } from '../core/api';
import type { ScreenProps } from '../core/app/registry';
import { Field, Header } from '../core/ui';
import { closeOutTerms, fileCloseOut, fileCorrection } from './api';
import {
  asksTimeInService,
  blankForm,
  closeOutBody,
  correctionBody,
  EMPTY_AD_ROW,
  formFromRecord,
  JOB_TYPES,
  KeyPerContent,
  localDate,
  type AdRow,
  type SummaryForm,
} from './closeoutForm';
import { SummaryRecordSchema, type CloseOutTerms } from './records';

/* The close-out of a job and the correction of a filed summary. Neither is ever saved to send later. */

export const CLOSEOUT_TERMS_OFFLINE =
  "No connection. Closing out needs one — it is a statement about the aircraft's logs, and it is not saved to send later.";
export const CLOSEOUT_OFFLINE = 'No connection. This has not been filed, and nothing is saved to send later.';
export const CLOSEOUT_FAILED = 'Something went wrong. It has not been filed.';
export const CORRECTION_TERMS_OFFLINE = 'No connection. A correction needs one — it is not saved to send later.';
export const CORRECTION_OFFLINE = 'No connection. This has not been signed, and nothing is saved to send later.';
export const CORRECTION_FAILED = 'Something went wrong. It has not been signed.';

type Terms = { kind: 'loading' } | { kind: 'failed'; text: string } | { kind: 'ready'; terms: CloseOutTerms };

/** The two filings: the close-out of a job, and the correction of a summary filed before. */
type Filing = 'closeout' | 'correction';

/** How each filing words its failures: loading its terms, sending it offline, and any other failure. */
const FILING_FAILURES: Record<Filing, { termsOffline: string; offline: string; fallback: string }> = {
  closeout: { termsOffline: CLOSEOUT_TERMS_OFFLINE, offline: CLOSEOUT_OFFLINE, fallback: CLOSEOUT_FAILED },
  correction: { termsOffline: CORRECTION_TERMS_OFFLINE, offline: CORRECTION_OFFLINE, fallback: CORRECTION_FAILED },
};

/** Loads the close-out terms once; a failure is worded with the filing's own offline sentence. */
function useTerms(api: ApiClient, jobId: string, filing: Filing): Terms {
  const offline = FILING_FAILURES[filing].termsOffline;
  const [terms, setTerms] = useState<Terms>({ kind: 'loading' });
  useEffect(() => {
    let shown = true;
    closeOutTerms(api, jobId).then(
      (loaded) => shown && setTerms({ kind: 'ready', terms: loaded }),
      (failure: unknown) => shown && setTerms({ kind: 'failed', text: errorSentence(failure, offline) }),
    );
    return () => {
      shown = false;
    };
  }, [jobId]);
  return terms;
}

/** A filing's failure: the offline sentence, the service's message, or the form's own fallback. */
function filingFailure(failure: unknown, offline: string, fallback: string): string {
  if (!isApiError(failure)) return fallback;
  return errorSentence(failure, offline);
}

export function CloseOutPage({ api, nav, entry }: ScreenProps<'closeout'>) {
  const terms = useTerms(api, entry.id, 'closeout');
  return (
    <div class="closeout">
      <Header title={`Close out ${entry.tail}`} onBack={nav.back} />
      <p class="lede">
        A summary for the operator and for your records. Sign the aircraft's engine, airframe and avionics logs as you normally would — this
        does not replace those entries.
      </p>
      <FilingForm
        api={api}
        terms={terms}
        start={blankForm(localDate())}
        kind="closeout"
        send={async (form, keys) => {
          const body = closeOutBody(form);
          await fileCloseOut(api, entry.id, body, keys.keyFor(body));
        }}
        onFiled={() => nav.land({ kind: 'job', id: entry.id })}
      />
    </div>
  );
}

export function CorrectionPage({ api, nav, entry }: ScreenProps<'correct'>) {
  const terms = useTerms(api, entry.id, 'correction');
  const record = v.safeParse(SummaryRecordSchema, entry.original);
  return (
    <div class="closeout">
      <Header title={`Correct ${entry.tail}`} onBack={nav.back} />
      <p class="lede">
        The summary you signed is never changed or removed — it stays exactly as it was. This adds a new one that supersedes it. Both remain
        visible to the operator.
      </p>
      {!record.success ? (
        <p class="notice error" role="alert">
          {SOMETHING_WENT_WRONG}
        </p>
      ) : (
        <FilingForm
          api={api}
          terms={terms}
          start={formFromRecord(record.output)}
          kind="correction"
          send={async (form, keys, reason) => {
            const body = correctionBody(form, record.output.id, reason);
            await fileCorrection(api, entry.id, body, keys.keyFor(body));
          }}
          onFiled={() => nav.land({ kind: 'job', id: entry.id })}
        />
      )}
    </div>
  );
}

interface SummaryFormProps {
  api: ApiClient;
  terms: CloseOutTerms;
  start: SummaryForm;
  kind: Filing;
  send: (form: SummaryForm, keys: KeyPerContent, reason: string) => Promise<void>;
  onFiled: () => void;
}

/** The filing's form once its terms are here; until then the loading line, or why they did not load. */
function FilingForm({ terms, ...form }: Omit<SummaryFormProps, 'terms'> & { terms: Terms }) {
  if (terms.kind === 'loading') return <p class="meta">Loading…</p>;
  if (terms.kind === 'failed')
    return (
      <p class="notice error" role="alert">
        {terms.text}
      </p>
    );
  return <SummaryFormView {...form} terms={terms.terms} />;
}

function SummaryFormView({ api, terms, start, kind, send, onFiled }: SummaryFormProps) {
  const { offline, fallback } = FILING_FAILURES[kind];
  const [form, setForm] = useState<SummaryForm>(start);
  const [reason, setReason] = useState('');
  const [sending, setSending] = useState(false);
  const [line, setLine] = useState<string | null>(null);
  const keys = useRef(new KeyPerContent(() => api.writeId())).current;
  const today = useMemo(() => localDate(), []);
  const closeout = kind === 'closeout';
  const { approver } = terms;

  const set = <K extends keyof SummaryForm>(key: K, value: SummaryForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const text = (key: keyof SummaryForm) => ({
    value: form[key] as string,
    onInput: (e: Event) => set(key, (e.currentTarget as HTMLInputElement).value),
  });
  const setRow = (i: number, change: Partial<AdRow>) =>
    setForm((f) => ({ ...f, adRows: f.adRows.map((row, j) => (j === i ? { ...row, ...change } : row)) }));
  const rowText = (i: number, row: AdRow, key: Exclude<keyof AdRow, 'recurring'>) => ({
    value: row[key],
    onInput: (e: Event) => setRow(i, { [key]: (e.currentTarget as HTMLInputElement).value }),
  });

  async function submit(event: Event) {
    event.preventDefault();
    if (sending || !form.confirmLogbookEntries || (!closeout && reason.trim() === '')) return;
    setSending(true);
    setLine(null);
    try {
      await send(form, keys, reason);
      onFiled();
    } catch (failure) {
      setLine(filingFailure(failure, offline, fallback));
      setSending(false);
    }
  }

  const blocked = sending || !form.confirmLogbookEntries || (!closeout && reason.trim() === '');
  return (
    <form class="summary-form stack-lg" onSubmit={submit}>
      {closeout && approver.iaClaimedButLapsed && (
        <p class="notice">
          Your Inspection Authorization has lapsed, so this summary will not claim one. Renew it before taking work that requires IA.
        </p>
      )}
      {!closeout && (
        <Field label="What are you correcting?">
          <input
            type="text"
            required
            placeholder="e.g. Part number was recorded incorrectly"
            value={reason}
            onInput={(e) => setReason(e.currentTarget.value)}
          />
        </Field>
      )}
      <Field label={closeout ? 'Work performed' : 'Work performed (corrected)'}>
        <textarea
          required
          rows={5}
          placeholder={closeout ? 'Describe what you did, in enough detail for the operator to understand the invoice…' : undefined}
          {...text('workPerformed')}
        />
      </Field>
      <Field label="Job type" hint={closeout ? 'Used to compare like with like when we quote future jobs.' : undefined}>
        <select
          value={form.inspectionType}
          onChange={(e) => setForm((f) => ({ ...f, inspectionType: e.currentTarget.value, typeTouched: true }))}
        >
          {JOB_TYPES.map((t) => (
            <option key={t.value} value={t.value}>
              {t.label}
            </option>
          ))}
        </select>
      </Field>
      {asksTimeInService(form) && (
        <Field label="Aircraft total time in service (hours, optional)">
          <input type="number" min={0} step={0.1} {...text('aircraftTimeInService')} />
        </Field>
      )}
      <Field label="Date completed">
        <input type="date" required max={today} {...text('workCompletedAt')} />
      </Field>
      <Field label="Work performed by (optional)">
        <input type="text" placeholder="Leave blank if you performed it" {...text('performedByName')} />
      </Field>
      <Field label="Labour hours (optional)">
        <input type="number" min={0} step={0.1} placeholder="e.g. 2.5" {...text('hoursLabor')} />
      </Field>
      <Field label="Parts used (optional)">
        <input type="text" placeholder="e.g. 1x tire, valve core" {...text('partsUsed')} />
      </Field>
      <fieldset class="group">
        <legend>What it came to (optional)</legend>
        <div class="money-row">
          <Field label="Labour">
            <input type="text" inputMode="decimal" placeholder="$" {...text('labourCost')} />
          </Field>
          <Field label="Parts">
            <input type="text" inputMode="decimal" placeholder="$" {...text('partsCost')} />
          </Field>
          <Field label="Total">
            <input type="text" inputMode="decimal" placeholder="$" {...text('totalCost')} />
          </Field>
        </div>
        {closeout && (
          <p class="section-note">
            Leave the total blank and we'll add labour and parts. These figures build the rate data behind future quotes — the closer they
            are to reality, the better the quotes operators see.
          </p>
        )}
      </fieldset>
      {closeout && (
        <fieldset class="group">
          <legend>Airworthiness Directives (if any were complied with)</legend>
          {form.adRows.map((row, i) => (
            <div class="panel ad-row" key={i} role="group" aria-label={`Directive ${i + 1}`}>
              <Field label="AD number">
                <input type="text" placeholder="e.g. 2024-13-05" {...rowText(i, row, 'adNumber')} />
              </Field>
              <Field label="Method of compliance">
                <input type="text" placeholder="e.g. Part 1(a), inspection" {...rowText(i, row, 'method')} />
              </Field>
              <Field label="What it concerns">
                <input type="text" {...rowText(i, row, 'description')} />
              </Field>
              <label class="check">
                <input type="checkbox" checked={row.recurring} onChange={(e) => setRow(i, { recurring: e.currentTarget.checked })} />
                <span>Recurring — comes due again</span>
              </label>
              {row.recurring && (
                <>
                  <Field label="Next due (date)">
                    <input type="date" {...rowText(i, row, 'nextDueAt')} />
                  </Field>
                  <Field label="Next due (hours in service)">
                    <input type="number" min={0} step={0.1} {...rowText(i, row, 'nextDueAtHours')} />
                  </Field>
                </>
              )}
            </div>
          ))}
          {form.adRows.length < terms.maxAdRows && (
            <button type="button" class="secondary" onClick={() => setForm((f) => ({ ...f, adRows: [...f.adRows, { ...EMPTY_AD_ROW }] }))}>
              {'+ '}
              {form.adRows.length === 0 ? 'Add a directive' : 'Add another directive'}
            </button>
          )}
        </fieldset>
      )}
      <section class="panel" aria-labelledby="performed-by">
        <h2 id="performed-by">Recorded as performed by</h2>
        <p>
          {approver.name} · {approver.kindLabel}
          {approver.ratings ? ` · ${approver.ratings}` : ''}
          {approver.heldIA ? ' · Inspection Authorization' : ''}
          {' · Certificate '}
          <span class="mono">{approver.certificateNumber}</span>
        </p>
        {closeout && (
          <p class="section-note">
            Wrong? Correct it on the website, in your account, before closing out — this is copied onto the summary.
          </p>
        )}
      </section>
      <label class="check">
        <input
          type="checkbox"
          checked={form.confirmLogbookEntries}
          onChange={(e) => set('confirmLogbookEntries', e.currentTarget.checked)}
        />
        <span>{terms.attestation}</span>
      </label>
      {line && (
        <p class="notice error" role="alert">
          {line}
        </p>
      )}
      <button type="submit" disabled={blocked}>
        {closeout ? (sending ? 'Closing out…' : 'Close out job') : sending ? 'Signing…' : 'Sign the correction'}
      </button>
    </form>
  );
}
