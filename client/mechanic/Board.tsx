import { useEffect, useRef, useState } from 'preact/hooks';
import { isApiError, outcomeOf, type AccountRecord } from '../core/api';
import type { ScreenProps } from '../core/app/registry';
import { AlertStatusLine, UpdateLine, useUpdateChecker } from '../core/desktop';
import { cacheAgeText } from '../core/format';
import { discardedNotice, signOutWhenSignedOut, useNewestRead, waitingNotice } from '../core/screen';
import type { CachedView } from '../core/storage';
import { EmptyState, HomeHeader } from '../core/ui';
import { acceptJob, cachedBoard, cachedMine, refreshBoard, refreshMine } from '../jobs/api';
import { JobCard } from '../jobs/pieces';
import type { Job, JobList } from '../jobs/records';
import { olderJobsLine } from '../jobs/view';
import { mechanicStanding } from './records';

/* The mechanic's home: "Open jobs", the board of open jobs near them beside their own jobs. */

export const ACCEPT_OFFLINE = 'You are offline. Accepting a job needs a connection — somebody else could be taking it right now.';
export const BOARD_OFFLINE =
  'No connection. The app still works — you are seeing what this device already knows, and anything you write will send when you are back.';
export const CERTIFICATE_PENDING =
  'Your certificate is still being checked. You can read the board, but you cannot accept work until dispatch has verified it.';
export const ID_PENDING = 'Your government ID check is still being reviewed. You can take jobs once it clears.';
export const ID_MISSING = 'Verify your government ID under Account to start taking jobs. It takes a couple of minutes.';

/** The notice about the mechanic's standing, or null once they may take work. */
export function standingNotice(me: AccountRecord | null): string | null {
  const standing = mechanicStanding(me?.mechanic);
  if (!standing) return null;
  if (standing.verificationStatus !== 'VERIFIED') return CERTIFICATE_PENDING;
  if (standing.idVerification !== 'VERIFIED') return standing.idVerification === 'PENDING' ? ID_PENDING : ID_MISSING;
  return null;
}

const deviceOffline = () => typeof navigator !== 'undefined' && navigator.onLine === false;

export function BoardPage({ api, me: givenMe, nav }: ScreenProps<'board'>) {
  const [me, setMe] = useState<AccountRecord | null>(givenMe);
  const [board, setBoard] = useState<CachedView<JobList> | null>(() => cachedBoard(api));
  const [mine, setMine] = useState<CachedView<JobList> | null>(() => cachedMine(api));
  const [offline, setOffline] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [waiting, setWaiting] = useState(() => api.pendingWrites());
  const [notice, setNotice] = useState<string | null>(null);
  const [accepting, setAccepting] = useState<string | null>(null);
  const update = useUpdateChecker();
  const shown = useRef(true);
  const reads = useNewestRead();

  // Reads overlap (opening, focus, the refresh after an accept): only the newest one's lists are
  // shown, so a focus read sent before an accept cannot put the taken job back on the board.
  async function refresh(): Promise<void> {
    const newest = reads.begin();
    refreshMine(api).then(
      (view) => newest() && setMine(view),
      () => {},
    );
    try {
      const view = await refreshBoard(api);
      if (!newest()) return;
      setBoard(view);
      setOffline(false);
      setError(null);
    } catch (failure) {
      if (!shown.current || (isApiError(failure) && failure.code === 'session_ended')) return;
      if (signOutWhenSignedOut(failure, nav.signedOut)) return;
      if (!newest()) return;
      const outcome = outcomeOf(failure);
      if (outcome.kind === 'offline') setOffline(true);
      else if (outcome.kind === 'error') setError(outcome.message);
    }
  }

  /** Opening, focus and coming back online: send what waits, then read both lists again. */
  async function sync(): Promise<void> {
    setOffline(false);
    const report = await api.flushQueue().catch(() => null);
    if (!shown.current) return;
    const dropped = report?.dropped.length ?? 0;
    if (dropped > 0) setNotice(discardedNotice(dropped));
    setWaiting(api.pendingWrites());
    await refresh();
  }

  useEffect(() => {
    shown.current = true;
    api.me().then(
      (record) => {
        if (!shown.current) return;
        setMe(record);
        nav.meChanged(record);
      },
      () => {},
    );
    setWaiting(api.pendingWrites());
    void sync();
    const again = () => void sync();
    const lost = () => setOffline(true);
    window.addEventListener('focus', again);
    window.addEventListener('online', again);
    window.addEventListener('offline', lost);
    return () => {
      shown.current = false;
      window.removeEventListener('focus', again);
      window.removeEventListener('online', again);
      window.removeEventListener('offline', lost);
    };
  }, []);

  async function accept(job: Job): Promise<void> {
    if (accepting !== null) return;
    setNotice(null);
    setAccepting(job.id);
    try {
      const message = await acceptJob(api, job.id);
      if (!shown.current) return;
      setNotice(message || null);
      void refresh();
    } catch (failure) {
      if (!shown.current || !isApiError(failure)) return;
      if (signOutWhenSignedOut(failure, nav.signedOut)) return;
      setNotice(failure.code === 'offline' ? ACCEPT_OFFLINE : failure.message);
      if (failure.code === 'conflict') void refresh();
    } finally {
      if (shown.current) setAccepting(null);
    }
  }

  const standing = mechanicStanding(me?.mechanic);
  const open = (id: string) => nav.open({ kind: 'job', id });
  const own = mine?.data ?? [];
  const older = olderJobsLine(own.length, 'Dispatch can find any older job by its tail number.');
  const isOffline = offline || deviceOffline();
  const age = board?.stale ? cacheAgeText(board.ageMs) : null;
  const notBlocked = standingNotice(me);

  const openBoard = (
    <section aria-label={own.length > 0 ? undefined : 'Open board'}>
      {own.length > 0 && (
        <h2 class="list-head">
          Open board <span class="count">{board?.data.length ?? 0}</span>
        </h2>
      )}
      {board === null ? (
        <p class="lede">Nothing saved on this device yet. Checking…</p>
      ) : board.data.length === 0 ? (
        <EmptyState icon="wrench" title="No open jobs right now">
          {standing?.isAvailable
            ? 'Grounded aircraft near you show up here the moment they are posted.'
            : 'You are off duty. Turn yourself on duty under Account to be told about new jobs.'}
        </EmptyState>
      ) : (
        <ul class="job-list">
          {board.data.map((job) => (
            <JobCard
              key={job.id}
              job={job}
              onOpen={open}
              actions={
                job.matchMode === 'CHOOSE' ? (
                  <button type="button" class="secondary" onClick={() => open(job.id)} aria-label={`Respond to ${job.tail}`}>
                    Respond
                  </button>
                ) : (
                  <button type="button" disabled={accepting !== null} onClick={() => void accept(job)} aria-label={`Accept ${job.tail}`}>
                    {accepting === job.id ? 'Accepting…' : 'Accept'}
                  </button>
                )
              }
            />
          ))}
        </ul>
      )}
    </section>
  );

  return (
    <div class="mechanic-board">
      <HomeHeader
        title="Open jobs"
        right={standing && <span class={standing.isAvailable ? 'chip on' : 'chip'}>{standing.isAvailable ? 'On duty' : 'Off duty'}</span>}
      />
      <p class="home-sub">
        <AlertStatusLine />
      </p>
      <div class="stack">
        {notBlocked && <p class="notice">{notBlocked}</p>}
        {isOffline && <p class="banner-offline">{BOARD_OFFLINE}</p>}
        {error && (
          <p class="notice error" role="alert">
            The board is not updating. {error} You are seeing what this device already knows.
          </p>
        )}
        {waiting > 0 && <p class="stale">{waitingNotice(waiting)}</p>}
        <UpdateLine state={update.state} onRestart={update.restart} />
        {age && <p class="stale">Showing the board as of {age}.</p>}
        {notice && (
          <p class="notice" role="status">
            {notice}
          </p>
        )}
      </div>
      {own.length > 0 ? (
        <div class="home-split">
          {openBoard}
          <aside class="side" aria-label="Your jobs">
            <h2 class="list-head">
              Your jobs <span class="count">{own.length}</span>
            </h2>
            {older && <p class="meta">{older}</p>}
            <ul class="job-list">
              {own.map((job) => (
                <JobCard key={job.id} job={job} onOpen={open} showStatus />
              ))}
            </ul>
          </aside>
        </div>
      ) : (
        openBoard
      )}
    </div>
  );
}
