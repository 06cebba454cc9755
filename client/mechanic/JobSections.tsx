import { useEffect, useRef, useState } from 'preact/hooks';
import { errorSentence } from '../core/api';
import { formatTimeSince } from '../core/format';
import { openMap } from '../core/platform';
import { Icon } from '../core/ui';
import { acceptJob, advanceJob, respondToJob, setEta, withdrawResponse } from '../jobs/api';
import type { JobSlotProps } from '../jobs/slots';
import { LocationPanel } from './LocationPanel';

/* The mechanic's sections of the job page: answering or accepting an open job, and working one's own. */

export const ACCEPT_OFFLINE = 'You are offline. Accepting a job needs a connection — somebody else could be taking it right now.';
export const WORK_OFFLINE = 'No connection. This needs one, and nothing was changed.';
export const ANSWER_OFFLINE = 'No connection, so your answer was not sent. Try again when you have signal.';
export const WITHDRAW_OFFLINE = 'No connection. Your answer still stands.';
export const ANSWER_SENT = 'Sent. The operator sees your answer now; you will be told if they choose you.';

/** The minutes a mechanic may answer with, and the arrival-time chips (which stop at 90). */
export const ANSWER_MINUTES = [15, 30, 45, 60, 90, 120] as const;
export const ARRIVAL_MINUTES = [15, 30, 45, 60, 90] as const;

/** "45 min" below an hour; otherwise hours with at most one decimal: "1 hr", "1.5 hr", "2 hr". */
export function minutesLabel(minutes: number): string {
  if (minutes < 60) return `${minutes} min`;
  return `${Math.round((minutes / 60) * 10) / 10} hr`;
}

const WORKING = ['MATCHED', 'EN_ROUTE', 'IN_PROGRESS'];
const TRAVELLING = ['MATCHED', 'EN_ROUTE'];

/** The assigned mechanic's sections (the page itself shows the operator's contact and the arrival time told): "Your job". */
export function MechanicSection(props: JobSlotProps) {
  return WORKING.includes(props.job.status) ? <YourJob {...props} /> : null;
}

function YourJob({ api, job, busy, run, nav }: JobSlotProps) {
  const [picking, setPicking] = useState(false);
  const [arriving, setArriving] = useState('');
  const advance = (key: string, status: string) => run(key, () => advanceJob(api, job.id, status), WORK_OFFLINE);
  const setArrival = (iso: string | null) => run(iso === null ? 'eta-clear' : 'eta', () => setEta(api, job.id, iso), WORK_OFFLINE);
  const progressLabel = (key: string, label: string) => (busy === key ? 'Updating…' : label);
  const location = job.aircraftLocation;

  return (
    <section class="section your-job" aria-labelledby="your-job">
      <h2 id="your-job">Your job</h2>
      <div class="actions">
        {job.status === 'MATCHED' && (
          <>
            <button type="button" disabled={busy !== null} onClick={() => void advance('enroute', 'EN_ROUTE')}>
              {progressLabel('enroute', "I'm on my way")}
            </button>
            <button type="button" class="secondary" disabled={busy !== null} onClick={() => void advance('start', 'IN_PROGRESS')}>
              {progressLabel('start', 'Start work')}
            </button>
          </>
        )}
        {job.status === 'EN_ROUTE' && (
          <button type="button" disabled={busy !== null} onClick={() => void advance('start', 'IN_PROGRESS')}>
            {progressLabel('start', 'Start work')}
          </button>
        )}
        {job.status === 'IN_PROGRESS' && !job.closedOut && (
          <button type="button" disabled={busy !== null} onClick={() => nav.open({ kind: 'closeout', id: job.id, tail: job.tail })}>
            File the completion summary
          </button>
        )}
        {location && TRAVELLING.includes(job.status) && (
          <button
            type="button"
            class="secondary"
            onClick={() => void openMap({ latitude: location.latitude, longitude: location.longitude }, job.airport, true).catch(() => {})}
          >
            <Icon name="pin" size={16} /> Directions to {job.airport}
          </button>
        )}
      </div>
      {job.closedOut && <p class="notice">Your completion summary is filed. Vazovodo closes the job from here.</p>}
      {job.status === 'EN_ROUTE' && <LocationPanel api={api} jobId={job.id} />}
      {TRAVELLING.includes(job.status) && (
        <div class="arrival-controls stack">
          <p id="arrival-label" class="field-label">
            When will you be there?
          </p>
          <div class="chips" role="group" aria-labelledby="arrival-label">
            {ARRIVAL_MINUTES.map((minutes) => (
              <button
                key={minutes}
                type="button"
                class="chip"
                disabled={busy !== null}
                onClick={() => void setArrival(new Date(Date.now() + minutes * 60_000).toISOString())}
              >
                {minutesLabel(minutes)}
              </button>
            ))}
            <button type="button" class="chip" aria-pressed={picking} onClick={() => setPicking(!picking)}>
              Pick a time
            </button>
          </div>
          <p class="section-note">The operator sees this on their job.</p>
          {job.etaAt && (
            <p>
              <button type="button" class="link" disabled={busy !== null} onClick={() => void setArrival(null)}>
                Clear the ETA
              </button>
            </p>
          )}
          {picking && (
            <form
              class="pick-time"
              onSubmit={(event) => {
                event.preventDefault();
                const ms = Date.parse(arriving);
                if (arriving === '' || Number.isNaN(ms) || busy !== null) return;
                void setArrival(new Date(ms).toISOString());
              }}
            >
              <label class="field-box">
                <span class="field-label">Arriving at</span>
                <input type="datetime-local" value={arriving} onInput={(e) => setArriving(e.currentTarget.value)} />
              </label>
              <button type="submit" disabled={arriving === '' || busy !== null}>
                {busy === 'eta' ? 'Saving…' : 'Tell the operator'}
              </button>
            </form>
          )}
        </div>
      )}
    </section>
  );
}

/** What a mechanic without a role sees on an open job: the accept button, or the answer form. */
export function MechanicAnswer(props: JobSlotProps) {
  const { api, job, busy, run } = props;
  if (job.matchMode === 'CHOOSE') return <AnswerSection {...props} />;
  return (
    <div class="actions">
      <button type="button" disabled={busy !== null} onClick={() => void run('accept', () => acceptJob(api, job.id), ACCEPT_OFFLINE)}>
        {busy === 'accept' ? 'Accepting…' : 'Accept this job'}
      </button>
    </div>
  );
}

function AnswerSection({ api, job, refresh }: JobSlotProps) {
  const answer = job.myResponse ?? null;
  const [minutes, setMinutes] = useState<number | null>(answer?.etaMinutes ?? null);
  const [note, setNote] = useState(answer?.note ?? '');
  const [editing, setEditing] = useState(answer === null);
  const [sending, setSending] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const seenAnswer = useRef(answer?.at ?? null);

  // A page drawn from an older copy of the job learns of the answer on the refresh: show it then.
  useEffect(() => {
    const at = answer?.at ?? null;
    if (at === seenAnswer.current) return;
    seenAnswer.current = at;
    if (answer === null || sending) return;
    setMinutes(answer.etaMinutes);
    setNote(answer.note ?? '');
    setEditing(false);
  }, [answer?.at]);

  async function send(event: Event) {
    event.preventDefault();
    if (minutes === null || sending) return;
    setSending(true);
    setNotice(null);
    try {
      await respondToJob(api, job.id, minutes, note.trim());
      setEditing(false);
      setNotice(ANSWER_SENT);
      refresh();
    } catch (failure) {
      setNotice(errorSentence(failure, ANSWER_OFFLINE));
    } finally {
      setSending(false);
    }
  }

  async function withdraw() {
    if (sending) return;
    setSending(true);
    setNotice(null);
    try {
      await withdrawResponse(api, job.id);
      setEditing(true);
      setMinutes(null);
      setNotice('Answer taken back.');
      refresh();
    } catch (failure) {
      setNotice(errorSentence(failure, WITHDRAW_OFFLINE));
    } finally {
      setSending(false);
    }
  }

  return (
    <section class="section answer" aria-labelledby="operator-choosing">
      <h2 id="operator-choosing">The operator is choosing</h2>
      <p class="section-note">
        Mechanics answer with when they can be there, and the operator picks one. Your name, home base and reviews go with your answer.
      </p>
      {!editing && answer ? (
        <div class="panel">
          <h3>Your answer</h3>
          <p>Can be there in {minutesLabel(answer.etaMinutes)}</p>
          {answer.note && <p class="meta">{answer.note}</p>}
          {answer.at && <p class="meta">Sent {formatTimeSince(answer.at)}</p>}
          <div class="actions">
            <button type="button" class="secondary" disabled={sending} onClick={() => setEditing(true)}>
              Change
            </button>
            <button type="button" class="link" disabled={sending} onClick={() => void withdraw()}>
              Take it back
            </button>
          </div>
        </div>
      ) : (
        <form onSubmit={send} class="stack">
          <p id="answer-minutes" class="field-label">
            How soon can you be at the aircraft?
          </p>
          <div class="chips" role="radiogroup" aria-labelledby="answer-minutes">
            {ANSWER_MINUTES.map((m) => (
              <button key={m} type="button" role="radio" class="chip" aria-checked={minutes === m} onClick={() => setMinutes(m)}>
                {minutesLabel(m)}
              </button>
            ))}
          </div>
          <label class="field-box">
            <span class="field-label">Anything to ask or say? (optional)</span>
            <textarea
              maxLength={500}
              rows={3}
              placeholder="Have the starter generator brushes on the truck. Is the aircraft in a hangar?"
              value={note}
              onInput={(e) => setNote(e.currentTarget.value)}
            />
          </label>
          <button type="submit" disabled={minutes === null || sending}>
            {sending ? 'Sending…' : answer ? 'Update my answer' : 'Send my answer'}
          </button>
        </form>
      )}
      {notice && (
        <p class="stale" role="status">
          {notice}
        </p>
      )}
    </section>
  );
}
