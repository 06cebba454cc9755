import { useCallback, useEffect, useState } from 'preact/hooks';
import type { ScreenProps } from '../core/app/registry';
import { formatDateTime, formatMoney } from '../core/format';
import { Header } from '../core/ui/Header';
import { confirmYesNo, useNewestRead } from '../core/screen';
import { Icon } from '../core/ui/Icon';
import { setEta } from '../jobs/api';
import { deskJob, holdJob, matchJob, reconcileJob, setJobStatus } from './api';
import { deskJobLoadFailure } from './failure';
import { useDeskAction, type ReasonsOf } from './hooks';
import { ActionNotice, FieldReason, LoadBanner, Panel, reasonProps, StatusBadge, UrgencyBadge, type Notice } from './pieces';
import type { DeskJob, StatusResult } from './records';

/** The status changes the desk offers, in order, with their buttons and default notes. */
export const STATUS_MOVES = [
  { status: 'EN_ROUTE', button: 'Mark en route', note: 'Mechanic en route' },
  { status: 'IN_PROGRESS', button: 'Mark in progress', note: 'Work in progress' },
  { status: 'COMPLETE', button: 'Mark complete', note: 'Job complete' },
  { status: 'CANCELLED', button: 'Cancel request', note: 'Request cancelled' },
] as const;

/** An instant as the value of a local date-and-time field, to the minute; empty for none. */
export function localFieldValue(iso: string | null | undefined): string {
  if (!iso) return '';
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** The notice after a status change, from the service's answer. */
export function statusNotice(result: StatusResult): Notice {
  if (result?.unchanged) return { text: 'It already had that status. Nothing changed.', bad: false };
  const refund = result?.refund;
  if (refund?.status === 'failed') {
    return {
      text: `Done — but THE REFUND FAILED (${refund.reason ?? ''}). The operator has not been paid back; resolve it in the Stripe dashboard.`,
      bad: true,
    };
  }
  if (refund?.status === 'refunded') return { text: "Done. The payment was refunded and the mechanic's transfer reversed.", bad: false };
  return { text: 'Done.', bad: false };
}

/*
 * One job as the desk sees it, with every intervention. It loads when it opens and after each
 * successful action; it never polls, so what is shown is what the last action left.
 */
export function DeskJobPage({ api, nav, entry }: ScreenProps<'deskjob'>) {
  const id = entry.id;
  const [job, setJob] = useState<DeskJob | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [eta, setEtaField] = useState('');

  // Only the newest load applies: a late answer to one asked before an action never puts the older state back.
  const reads = useNewestRead();
  const load = useCallback(() => {
    const newest = reads.begin();
    deskJob(api, id).then(
      (answer) => {
        if (!newest()) return;
        setJob(answer);
        setFailure(null);
        setEtaField(localFieldValue(answer.etaAt));
      },
      (error: unknown) => newest() && setFailure(deskJobLoadFailure(error)),
    );
  }, [api, id, reads]);
  useEffect(load, [load]);
  const { busy, notice, reasonsOf, run } = useDeskAction(load);
  const etaReason = reasonsOf('eta').eta;

  return (
    <div class="desk stack-lg">
      <Header title={job ? `${job.tail} · ${job.airport}` : 'Job'} onBack={nav.back} backLabel="Desk" />
      <LoadBanner text={failure} />
      <ActionNotice notice={notice} />
      {job === null ? (
        failure === null && <p class="lede">Loading the job…</p>
      ) : (
        <>
          <div class="desk-badges">
            <UrgencyBadge urgency={job.urgency} />
            <StatusBadge status={job.status} />
            {job.hold && <span class="desk-chip alert">On hold</span>}
            <span class="push actions">
              <button type="button" class="secondary" onClick={() => nav.open({ kind: 'job', id })}>
                Photos, map and records
              </button>
              {job.messages > 0 && (
                <button type="button" class="secondary" onClick={() => nav.open({ kind: 'chat', jobId: id })}>
                  Read the conversation ({job.messages})
                </button>
              )}
            </span>
          </div>
          <div class="desk-columns">
            <div class="stack-lg">
              <Details job={job} />
              <Money job={job} />
              {job.payment.canReconcile && (
                <Panel title="Check the payment">
                  <p class="meta">
                    A checkout was started and never confirmed. This asks Stripe what happened and records the answer — it cannot mark a job
                    paid that Stripe says was not.
                  </p>
                  <div class="actions">
                    <button
                      type="button"
                      disabled={busy !== null}
                      onClick={() =>
                        run('reconcile', async () => {
                          const r = await reconcileJob(api, id);
                          return { text: r?.message ?? 'Asked Stripe.', bad: r?.status === 'not_paid' };
                        })
                      }
                    >
                      {busy === 'reconcile' ? 'Asking Stripe…' : 'Check this payment with Stripe'}
                    </button>
                  </div>
                </Panel>
              )}
              <Hold job={job} busy={busy} run={run} api={api} reason={reasonsOf('hold').reason} />
              <Panel title="Status timeline">
                <ol class="timeline">
                  {job.timeline.map((t) => (
                    <li key={t.id}>
                      <StatusBadge status={t.status} /> <span class="timeline-time">{formatDateTime(t.at)}</span>
                      {t.note && <div>{t.note}</div>}
                    </li>
                  ))}
                </ol>
              </Panel>
            </div>
            <div class="stack-lg">
              <Match job={job} busy={busy} run={run} api={api} />
              {job.mechanic && (
                <Panel title={job.etaAt ? `Mechanic ETA — set to ${formatDateTime(job.etaAt)}` : 'Mechanic ETA'}>
                  <form
                    class="actions"
                    onSubmit={(e) => {
                      e.preventDefault();
                      const at = new Date(eta);
                      if (eta === '' || Number.isNaN(at.getTime())) return;
                      void run('eta', async () => {
                        await setEta(api, id, at.toISOString());
                        return 'ETA set. The operator can see it.';
                      });
                    }}
                  >
                    <input
                      type="datetime-local"
                      aria-label="Arrival time"
                      {...reasonProps('desk-eta-reason', etaReason)}
                      value={eta}
                      onInput={(e) => setEtaField(e.currentTarget.value)}
                    />
                    <FieldReason id="desk-eta-reason" text={etaReason} />
                    <button type="submit" disabled={busy !== null || eta === ''}>
                      {busy === 'eta' ? 'Saving…' : 'Set ETA'}
                    </button>
                  </form>
                </Panel>
              )}
              <UpdateStatus job={job} busy={busy} run={run} api={api} reasonsOf={reasonsOf} />
            </div>
          </div>
        </>
      )}
    </div>
  );
}

type Run = ReturnType<typeof useDeskAction>['run'];
interface PartProps {
  job: DeskJob;
  busy: string | null;
  run: Run;
  api: ScreenProps['api'];
}

function Fact({ term, children, wide }: { term: string; children: preact.ComponentChildren; wide?: boolean }) {
  return (
    <div style={wide ? { gridColumn: '1 / -1' } : undefined}>
      <dt class="eyebrow">{term}</dt>
      <dd>{children}</dd>
    </div>
  );
}

function Details({ job }: { job: DeskJob }) {
  return (
    <dl class="desk-details" aria-label="Details">
      <Fact term="Aircraft">{job.aircraft}</Fact>
      <Fact term="Certifications needed">{job.certificationsNeeded}</Fact>
      <Fact term="Contact">
        {job.contact.name} · <a href={`tel:${job.contact.phone}`}>{job.contact.phone}</a>
      </Fact>
      <Fact term="Contact email">
        <a href={`mailto:${job.contact.email}`}>{job.contact.email}</a>
      </Fact>
      <Fact term="Operator">{job.operatorName || '—'}</Fact>
      <Fact term="Submitted">{formatDateTime(job.postedAt)}</Fact>
      <Fact term="Issue" wide>
        <span class="desk-issue">{job.issue}</span>
      </Fact>
      {job.mechanic && (
        <Fact term="Assigned mechanic">
          {job.mechanic.fullName} · <a href={`tel:${job.mechanic.phone}`}>{job.mechanic.phone}</a>
        </Fact>
      )}
    </dl>
  );
}

function paymentText(p: DeskJob['payment']): string {
  if (p.status === 'PAID') return p.priceCents != null ? `Paid — ${formatMoney(p.priceCents)}` : 'Paid';
  if (p.status === 'REFUNDED') return 'Refunded';
  return p.priceCents != null ? `Unpaid — budget ${formatMoney(p.priceCents)}` : 'Unpaid';
}

function Money({ job }: { job: DeskJob }) {
  const p = job.payment;
  const toMechanic =
    p.status !== 'PAID' ? '—' : p.mechanicPayoutCents != null ? formatMoney(p.mechanicPayoutCents) : 'Nothing — payment was not split';
  const summary = job.workOrder
    ? `Filed ${formatDateTime(job.workOrder.signedOffAt)}${job.workOrder.totalCents != null ? ` — ${formatMoney(job.workOrder.totalCents)}` : ''}`
    : 'Not filed';
  return (
    <Panel title="Money and evidence">
      <dl class="desk-details">
        <Fact term="Payment">{paymentText(p)}</Fact>
        <Fact term="To the mechanic">{toMechanic}</Fact>
        <Fact term="Completion summary">{summary}</Fact>
        <Fact term="Reports filed">{job.reports > 0 ? job.reports : 'None'}</Fact>
        <Fact term="Messages">{job.messages}</Fact>
        {job.cancellationFee && (
          <Fact term="Cancellation fee">
            {formatMoney(job.cancellationFee.cents)}
            {job.cancellationFee.settled ? '' : ' (owed, not collected)'}
          </Fact>
        )}
      </dl>
    </Panel>
  );
}

function Hold({ job, busy, run, api, reason: refused }: PartProps & { reason: string | undefined }) {
  const [reason, setReason] = useState('');
  return (
    <Panel title="Incident hold">
      <p class="meta">
        Freezes the job: no acceptance, close-out, correction, message, ETA or payment, and it drops off the board. Reversible, and it does
        not rewrite anything already submitted.
      </p>
      {job.hold ? (
        <>
          <p>
            <strong class="error">On hold</strong> since {formatDateTime(job.hold.at)}
            {job.hold.reason ? ` — ${job.hold.reason}` : ''}
          </p>
          <div class="actions">
            <button
              type="button"
              disabled={busy !== null}
              onClick={() =>
                run('hold', async () => {
                  await holdJob(api, job.id, false, '');
                  return 'The hold is released; the job can move again.';
                })
              }
            >
              {busy === 'hold' ? 'Saving…' : 'Release the hold'}
            </button>
          </div>
        </>
      ) : (
        <>
          <textarea
            aria-label="Reason for the hold"
            {...reasonProps('desk-hold-reason', refused)}
            maxLength={1000}
            placeholder="What happened, and what needs to be established before this moves again?"
            value={reason}
            onInput={(e) => setReason(e.currentTarget.value)}
          />
          <FieldReason id="desk-hold-reason" text={refused} />
          <div class="actions">
            <button
              type="button"
              class="danger"
              disabled={busy !== null || reason.trim() === ''}
              onClick={async () => {
                const done = await run('hold', async () => {
                  await holdJob(api, job.id, true, reason);
                  return 'This job is frozen pending review.';
                });
                if (done) setReason('');
              }}
            >
              {busy === 'hold' ? 'Saving…' : 'Freeze this job'}
            </button>
          </div>
        </>
      )}
    </Panel>
  );
}

function Match({ job, busy, run, api }: PartProps) {
  const { closed, candidates, total } = job.match;
  return (
    <Panel title="Match a verified mechanic">
      {closed ? (
        <p class="meta">This job is {job.status === 'COMPLETE' ? 'complete' : 'cancelled'}, so it cannot be matched.</p>
      ) : candidates.length === 0 ? (
        <p class="meta">No verified mechanics yet. Verify mechanics from the roster on the desk first.</p>
      ) : (
        <>
          <ul class="stack desk-candidates">
            {candidates.map((c) => (
              <li key={c.id}>
                <div>
                  <strong>{c.name}</strong>
                  <div class="meta">
                    {c.phone} · {c.homeBase} · {c.ratings}
                  </div>
                </div>
                {c.refusal ? (
                  <small class="error">{c.refusal}</small>
                ) : (
                  <button
                    type="button"
                    class="secondary"
                    aria-label={`${c.assigned ? 'Re-match' : 'Match this mechanic'}: ${c.name}`}
                    disabled={busy !== null}
                    onClick={() =>
                      run(`match:${c.id}`, async () => {
                        const r = await matchJob(api, job.id, c.id);
                        return `Matched ${r.mechanicName}. They and the operator have been told.`;
                      })
                    }
                  >
                    {busy === `match:${c.id}` ? 'Matching…' : c.assigned ? 'Re-match' : 'Match this mechanic'}
                  </button>
                )}
              </li>
            ))}
          </ul>
          {total > candidates.length && (
            <p class="meta">
              Showing {candidates.length} of {total} verified mechanics, alphabetically.
            </p>
          )}
        </>
      )}
    </Panel>
  );
}

function UpdateStatus({ job, busy, run, api, reasonsOf }: PartProps & { reasonsOf: ReasonsOf }) {
  const [notes, setNotes] = useState<Record<string, string>>(() => Object.fromEntries(STATUS_MOVES.map((m) => [m.status, m.note])));
  const p = job.payment;
  const paid = p.status === 'PAID';
  return (
    <Panel title="Update status">
      <p class="meta">Each update adds a timeline entry. Edit the note first if you like.</p>
      {paid && (
        <p class="desk-warning">
          <Icon name="alert" /> This job is paid{p.priceCents != null ? ` (${formatMoney(p.priceCents)})` : ''}. Cancelling refunds the
          operator
          {p.mechanicPayoutCents == null ? '.' : ' and reverses the transfer to the mechanic.'}
        </p>
      )}
      {job.statusLocked ? (
        <p class="meta">
          This job was cancelled and the operator refunded, so its status cannot be changed. If the work is still needed, it has to be
          posted again as a new job.
        </p>
      ) : (
        <ul class="stack">
          {STATUS_MOVES.map((m) => {
            const current = job.status === m.status;
            const send = () =>
              run(`status:${m.status}`, async () => {
                if (m.status === 'CANCELLED' && !confirmYesNo(`Cancel ${job.tail}?${paid ? ' The operator will be refunded.' : ''}`))
                  return null;
                return statusNotice(await setJobStatus(api, job.id, m.status, notes[m.status] ?? ''));
              });
            const refused = reasonsOf(`status:${m.status}`).note;
            const reasonId = `desk-status-reason-${m.status}`;
            return (
              <li key={m.status} class="desk-status-row">
                <input
                  aria-label={`Note for “${m.button}”`}
                  {...reasonProps(reasonId, refused)}
                  maxLength={500}
                  disabled={current}
                  value={notes[m.status]}
                  onInput={(e) => {
                    const value = e.currentTarget.value;
                    setNotes((n) => ({ ...n, [m.status]: value }));
                  }}
                />
                <button
                  type="button"
                  class={m.status === 'CANCELLED' ? 'danger' : 'secondary'}
                  disabled={current || busy !== null}
                  onClick={send}
                >
                  {current ? 'Current' : busy === `status:${m.status}` ? 'Saving…' : m.button}
                </button>
                <FieldReason id={reasonId} text={refused} />
              </li>
            );
          })}
        </ul>
      )}
    </Panel>
  );
}
