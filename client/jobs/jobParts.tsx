import { useEffect, useState } from 'preact/hooks';
import { errorSentence, type ApiClient } from '../core/api';
import type { Navigator } from '../core/app/registry';
import { formatMoney } from '../core/format/money';
import { formatDateTime, formatTimeUntil } from '../core/format/time';
import { openUrl } from '../core/platform';
import { useRepeatWhileVisible } from '../core/screen';
import { Avatar } from '../core/ui/Avatar';
import { Icon } from '../core/ui/Icon';
import { ErrorLine, LoadingLine } from '../core/ui/StatusLines';
import { cancelJob, cancellationTerms, chooseMechanic, leaveReview, mechanicProfile, records as loadRecords, startPayment } from './api';
import { answerDistance, statusLabel } from './pieces';
import type { Job, ProfileSummary, Records, Summary, Terms } from './records';
import { isActive, showsCancel, showsPay, showsRate } from './view';

/* The parts of the job page that the operator (and staff) use; the page decides when each shows. */

/** The no-connection text of every operator action on the job page. */
export const OPERATOR_OFFLINE = 'No connection. This needs one, and nothing was changed.';

/** Runs a page action: busy key, work (may yield the outcome text), no-connection text; refetches after. */
export type Run = (key: string, work: () => Promise<string | void>, offlineText: string) => Promise<void>;

/** Local hours and minutes of a time. */
export function clockTime(iso: string): string {
  const ms = Date.parse(iso);
  if (Number.isNaN(ms)) return iso;
  return new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit' }).format(ms);
}

/** "Payment" fact text of a payment status. */
export function paymentText(status: string | null | undefined): string {
  if (status === 'PAID') return 'Paid';
  if (status === 'REFUNDED') return 'Refunded';
  return 'Not paid yet';
}

/** The reviews line: "No reviews yet", or "4.8 · 12 reviews", with " · IA" when asked. */
export function reviewsText(reviewCount: number | null | undefined, avgRating: number | null | undefined, ia: boolean): string {
  const count = reviewCount ?? 0;
  const base =
    count === 0 || avgRating == null ? 'No reviews yet' : `${avgRating.toFixed(1)} · ${count} ${count === 1 ? 'review' : 'reviews'}`;
  return ia ? `${base} · IA` : base;
}

/** The line with a star before the reviews; the star is filled when there are reviews. */
function ReviewsLine({ count, avg, ia }: { count: number | null | undefined; avg: number | null | undefined; ia: boolean }) {
  return (
    <p class="meta reviews-line">
      <Icon name="star" size={16} filled={(count ?? 0) > 0} /> {reviewsText(count, avg, ia)}
    </p>
  );
}

/** The arrival panel: when the mechanic said they would be there, and how long that is from now. */
export function ArrivalPanel({ etaAt, told = false }: { etaAt: string; told?: boolean }) {
  // A matched job is not polled, so the panel redraws itself for "in {n} min" to keep counting down.
  const [, setTick] = useState(0);
  useRepeatWhileVisible(() => setTick((n) => n + 1), 30_000);
  return (
    <section class="panel arrival" aria-label="Arrival">
      <Icon name="clock" size={28} />
      <div>
        <p class="figure-eta">{clockTime(etaAt)}</p>
        <p class="meta">{told ? `You told the operator ${formatTimeUntil(etaAt)}` : `Mechanic expected ${formatTimeUntil(etaAt)}`}</p>
      </div>
    </section>
  );
}

/** The facts list under the job's description. */
export function Facts({ job }: { job: Job }) {
  const etaFact = job.etaAt != null && job.status !== 'MATCHED' && job.status !== 'EN_ROUTE';
  const paymentFact = job.viewerRole === 'OPERATOR' && job.paymentStatus != null && job.budgetCents != null;
  return (
    <dl class="facts">
      <dt>Needs</dt>
      <dd>
        {job.certs ?? ''}
        {job.requiresIA && ' · Inspection Authorization'}
      </dd>
      {job.budgetCents != null && (
        <>
          <dt>Budget</dt>
          <dd>{formatMoney(job.budgetCents)}</dd>
        </>
      )}
      {etaFact && (
        <>
          <dt>Mechanic ETA</dt>
          <dd>{formatDateTime(job.etaAt!)}</dd>
        </>
      )}
      {paymentFact && (
        <>
          <dt>Payment</dt>
          <dd>{paymentText(job.paymentStatus)}</dd>
        </>
      )}
    </dl>
  );
}

/** The ways to reach the other side of a job: a call when a phone number is known, a message while the job runs. */
function ReachActions({ phone, job, nav }: { phone: string | null | undefined; job: Job; nav: Navigator }) {
  return (
    <div class="actions">
      {phone && (
        <button type="button" class="secondary" onClick={() => void openUrl(`tel:${phone}`).catch(() => undefined)}>
          <Icon name="phone" size={18} /> Call {phone}
        </button>
      )}
      {job.messages != null && isActive(job.status) && (
        <button type="button" class="secondary" onClick={() => nav.open({ kind: 'chat', jobId: job.id })}>
          <Icon name="chat" size={18} /> Message
        </button>
      )}
    </div>
  );
}

/** The operator's contact, as the assigned mechanic sees it. */
export function ContactPanel({ job, nav }: { job: Job; nav: Navigator }) {
  const contact = job.contact!;
  return (
    <section class="panel stack" aria-labelledby="contact-head">
      <h2 id="contact-head" class="eyebrow">
        Operator contact
      </h2>
      <div class="person">
        <Avatar name={contact.name} size={56} />
        <div>
          <p class="person-name">{contact.name}</p>
          {contact.phone && <p class="mono">{contact.phone}</p>}
        </div>
      </div>
      <ReachActions phone={contact.phone} job={job} nav={nav} />
    </section>
  );
}

/** The chosen mechanic, for the operator and staff; the profile's reviews and claims arrive when loaded. */
export function MechanicPanel({ api, job, nav }: { api: ApiClient; job: Job; nav: Navigator }) {
  const mechanic = job.mechanic!;
  const [profile, setProfile] = useState<ProfileSummary | null>(null);
  useEffect(() => {
    let live = true;
    mechanicProfile(api, mechanic.id).then(
      (found) => live && setProfile(found),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [api, mechanic.id]);
  const name = mechanic.fullName ?? 'Your mechanic';
  return (
    <section class="panel stack mechanic-panel" aria-labelledby="mechanic-head">
      <h2 id="mechanic-head" class="eyebrow">
        Your mechanic
      </h2>
      <div class="person">
        <Avatar name={mechanic.fullName} size={56} />
        <div>
          <button type="button" class="link person-name" onClick={() => nav.open({ kind: 'mechanic', id: mechanic.id })}>
            {name}
          </button>
          {mechanic.homeBase && (
            <p class="meta">
              <Icon name="pin" size={16} /> Based at {mechanic.homeBase}
            </p>
          )}
          {profile && <ReviewsLine count={profile.reviewCount} avg={profile.avgRating} ia={profile.isIA === true} />}
        </div>
      </div>
      {profile?.claims && profile.claims.length > 0 && (
        <ul class="claims">
          {profile.claims.map((claim) => (
            <li key={claim.label}>
              {claim.strong ? (
                <strong>
                  <Icon name="shield" size={16} /> {claim.label}
                </strong>
              ) : (
                claim.label
              )}
            </li>
          ))}
        </ul>
      )}
      <ReachActions phone={mechanic.phone} job={job} nav={nav} />
    </section>
  );
}

/** The first word of a name, for the Choose buttons. */
function firstWord(name: string): string {
  return name.trim().split(/\s+/)[0] ?? name;
}

/** The mechanics who answered a choose-mode job, soonest first as the service orders them, each with Choose. */
export function AnswersList({ api, job, busy, run }: { api: ApiClient; job: Job; busy: string | null; run: Run }) {
  const answers = job.responses ?? [];
  return (
    <section class="stack" aria-labelledby="answers-head">
      <h2 id="answers-head" class="list-head">
        Mechanics who answered <span class="count">{answers.length}</span>
      </h2>
      {answers.length === 0 ? (
        <p class="meta">
          {job.held
            ? 'Nobody can answer until you confirm your email.'
            : 'No answers yet. Verified mechanics near the aircraft have been told; this updates on its own.'}
        </p>
      ) : (
        <ul class="stack answers">
          {answers.map((answer, i) => (
            <li key={answer.mechanicId} class={i === 0 ? 'panel answer soonest' : 'panel answer'}>
              <div class="person">
                <Avatar name={answer.name} />
                <div class="answer-who">
                  <p class="person-name">{answer.name}</p>
                  <p class="meta">
                    {answer.homeBase ?? ''}
                    {answerDistance(answer.miles)}
                    {answer.isIA && ' · IA'}
                  </p>
                  <ReviewsLine count={answer.reviewCount} avg={answer.avgRating} ia={false} />
                </div>
                {answer.arrivesBy && (
                  <div class="answer-when">
                    <p class="figure-eta">{clockTime(answer.arrivesBy)}</p>
                    <p class="meta">{formatTimeUntil(answer.arrivesBy)}</p>
                  </div>
                )}
              </div>
              {answer.note && <p class="answer-note">“{answer.note}”</p>}
              <button
                type="button"
                disabled={busy !== null}
                onClick={() => void run('choose', () => chooseMechanic(api, job.id, answer.mechanicId), OPERATOR_OFFLINE)}
              >
                {busy === 'choose' ? 'Assigning…' : `Choose ${firstWord(answer.name)}`}
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

/** Whether terms read just before cancelling still match the terms the operator saw. */
export function sameTerms(seen: Terms, now: Terms): boolean {
  return now.allowed && seen.allowed && now.feeCents === seen.feeCents;
}

/** The outcome when the terms changed between showing and cancelling. */
export const TERMS_CHANGED = 'The cancellation terms have changed, so nothing was cancelled. Read the new terms before you decide.';

/** The operator's section, "Your job": pay, rate and cancel, each under its own condition. */
export function OperatorSection({ api, job, busy, run }: { api: ApiClient; job: Job; busy: string | null; run: Run }) {
  const [terms, setTerms] = useState<Terms | null>(null);
  const [stars, setStars] = useState(0);
  const [comment, setComment] = useState('');
  const pay = showsPay(job);
  const rate = showsRate(job);
  const cancel = showsCancel(job);
  if (!pay && !rate && !cancel) return null;
  const locked = busy !== null;

  const showTerms = () =>
    run(
      'terms',
      async () => {
        setTerms(await cancellationTerms(api, job.id));
      },
      OPERATOR_OFFLINE,
    );

  // "Yes, cancel it" sends no terms: the terms are read again first, and the job is cancelled only
  // when they still match the ones on screen, so the operator never pays a fee they did not see.
  const confirmCancel = (seen: Terms) =>
    run(
      'cancel',
      async () => {
        const now = await cancellationTerms(api, job.id);
        if (!sameTerms(seen, now)) {
          setTerms(now);
          return TERMS_CHANGED;
        }
        const { refunded } = await cancelJob(api, job.id);
        setTerms(null);
        return refunded ? 'Cancelled. Your payment is being refunded.' : 'Cancelled.';
      },
      OPERATOR_OFFLINE,
    );

  return (
    <section class="section stack" aria-labelledby="your-job-head">
      <h2 id="your-job-head" class="section-title">
        Your job
      </h2>
      {pay && (
        <div>
          <button
            type="button"
            disabled={locked}
            onClick={() =>
              void run(
                'pay',
                async () => {
                  const { checkoutUrl } = await startPayment(api, job.id);
                  await openUrl(checkoutUrl);
                  return 'Opened the secure card payment. This page updates when you come back.';
                },
                OPERATOR_OFFLINE,
              )
            }
          >
            {busy === 'pay' ? 'Opening…' : `Pay ${formatMoney(job.budgetCents!)} by card`}
          </button>
        </div>
      )}
      {rate && (
        <form
          class="stack rate"
          aria-labelledby="rate-head"
          onSubmit={(event) => {
            event.preventDefault();
            if (stars > 0)
              void run(
                'review',
                () => leaveReview(api, job.id, stars, comment).then(() => 'Thanks — your rating is on the mechanic\u2019s profile.'),
                OPERATOR_OFFLINE,
              );
          }}
        >
          <h3 id="rate-head" class="person-name">
            Rate {job.mechanic?.fullName ?? 'your mechanic'}
          </h3>
          <div class="stars" role="radiogroup" aria-label="Rating">
            {[1, 2, 3, 4, 5].map((n) => (
              <button
                key={n}
                type="button"
                class="star"
                role="radio"
                aria-checked={n === stars}
                aria-label={n === 1 ? '1 star' : `${n} stars`}
                onClick={() => setStars(n)}
              >
                <Icon name="star" size={28} filled={n <= stars} />
              </button>
            ))}
          </div>
          <textarea
            aria-label="Comment"
            placeholder="What should the next operator know? (optional)"
            value={comment}
            onInput={(event) => setComment(event.currentTarget.value)}
          />
          <div>
            <button type="submit" disabled={stars === 0 || locked}>
              {busy === 'review' ? 'Saving…' : 'Leave rating'}
            </button>
          </div>
        </form>
      )}
      {cancel &&
        (terms === null ? (
          <div>
            <button type="button" class="danger" disabled={locked} onClick={() => void showTerms()}>
              Cancel this job…
            </button>
          </div>
        ) : (
          <div class="panel stack terms" role="group" aria-label="Cancellation terms">
            <p>{terms.explanation}</p>
            {terms.feeCents > 0 && <p>Cancellation fee: {formatMoney(terms.feeCents)}</p>}
            <div class="actions">
              {terms.allowed && (
                <button type="button" class="danger" disabled={locked} onClick={() => void confirmCancel(terms)}>
                  {busy === 'cancel' ? 'Cancelling…' : 'Yes, cancel it'}
                </button>
              )}
              <button type="button" class="secondary" onClick={() => setTerms(null)}>
                Keep the job
              </button>
            </div>
          </div>
        ))}
    </section>
  );
}

type SummaryState = { kind: 'idle' } | { kind: 'loading' } | { kind: 'loaded'; records: Records } | { kind: 'failed'; text: string };

/** The completion summary, loaded only when asked for; superseded records are faded. */
export function CompletionSummary({ api, job, nav }: { api: ApiClient; job: Job; nav: Navigator }) {
  const [state, setState] = useState<SummaryState>({ kind: 'idle' });
  const load = () => {
    setState({ kind: 'loading' });
    loadRecords(api, job.id).then(
      (records) => setState({ kind: 'loaded', records }),
      (failure: unknown) => setState({ kind: 'failed', text: errorSentence(failure, 'No connection. The summary needs one to load.') }),
    );
  };
  return (
    <section class="stack" aria-labelledby="summary-head">
      <h2 id="summary-head" class="section-title">
        Completion summary
      </h2>
      {state.kind === 'idle' && (
        <div>
          <button type="button" class="secondary" onClick={load}>
            Show the summary
          </button>
        </div>
      )}
      {state.kind === 'loading' && <LoadingLine />}
      {state.kind === 'failed' && <ErrorLine text={state.text} />}
      {state.kind === 'loaded' && (
        <>
          {state.records.notice && <p class="record-notice">{state.records.notice}</p>}
          {state.records.records.length === 0 ? (
            <p class="meta">No summary has been filed yet.</p>
          ) : (
            state.records.records.map((record) => <SummaryPanel key={record.id} record={record} job={job} nav={nav} />)
          )}
        </>
      )}
    </section>
  );
}

function SummaryPanel({ record, job, nav }: { record: Summary; job: Job; nav: Navigator }) {
  return (
    <article class={record.superseded ? 'panel stack summary superseded' : 'panel stack summary'}>
      {record.superseded && <h3 class="eyebrow">Superseded by a correction.</h3>}
      {record.correctionReason && <p class="meta">Correction: {record.correctionReason}</p>}
      <p class="summary-text">{record.summary}</p>
      <dl class="facts">
        <dt>Signed off</dt>
        <dd>{formatDateTime(record.signedOffAt)}</dd>
        <dt>By</dt>
        <dd class="mono">
          {record.approver.name} · Certificate {record.approver.certificateNumber}
          {record.approver.heldIA && ' · IA'}
        </dd>
        {record.partsUsed && (
          <>
            <dt>Parts</dt>
            <dd>{record.partsUsed}</dd>
          </>
        )}
        {record.totalCents != null && (
          <>
            <dt>Total</dt>
            <dd>{formatMoney(record.totalCents)}</dd>
          </>
        )}
      </dl>
      {record.canCorrect && (
        <button type="button" class="link" onClick={() => nav.open({ kind: 'correct', id: job.id, tail: job.tail, original: record })}>
          Something wrong with this summary? Sign a correction
        </button>
      )}
    </article>
  );
}

/** "What has happened": the timeline in the order given. */
export function Timeline({ job }: { job: Job }) {
  return (
    <section class="stack" aria-labelledby="timeline-head">
      <h2 id="timeline-head" class="section-title">
        What has happened
      </h2>
      <ol class="timeline">
        {job.timeline!.map((entry) => (
          <li key={entry.id}>
            <p>
              {statusLabel(entry.status)}
              {entry.note && ` — ${entry.note}`}
            </p>
            <p class="timeline-time">{formatDateTime(entry.at)}</p>
          </li>
        ))}
      </ol>
    </section>
  );
}
