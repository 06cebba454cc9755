import { isApiError, type ApiClient } from '../core/api';
import { SHARE_LOCATION_KEY } from '../core/storage/owner';
import { browserStorage, readKey, removeKey, writeKey, type StorageSource } from '../core/storage/storage';
import { browserPositionSource, startPositionWatch, type PositionFix, type PositionSource } from '../core/screen';
import { sharePosition, stopSharingPosition } from '../jobs/api';

/*
 * Location sharing while a mechanic drives to a job. There is one sharing state for the whole
 * client, whatever panels show it: one job at a time, one position watch, and at most one send
 * every 30 seconds however often the device reports a fix.
 */

/** The local-storage key that holds "on" while the mechanic wants sharing. */
export const SHARE_FLAG_KEY = SHARE_LOCATION_KEY;

/** At most one position send per this many milliseconds; failed attempts count. */
export const SEND_EVERY_MS = 30_000;

/** How often a running watch checks that its session still stands. */
export const SESSION_CHECK_MS = 5_000;

export const SEND_FAILED = 'Could not send your location just now. Trying again.';

/** What the panels draw. */
export interface SharingState {
  /** The job whose position is being sent; null when not sharing. */
  jobId: string | null;
  /** When the service last accepted a position (ms since 1970), or null. */
  lastSentAt: number | null;
  /** The problem sentence to show under the panel, or null. */
  problem: string | null;
}

export interface SharingDeps {
  /** Where fixes come from; the web view's position watch unless a test gives its own, null for none. */
  source?: () => PositionSource | null;
  now?: () => number;
  storage?: StorageSource;
}

const OFF: SharingState = { jobId: null, lastSentAt: null, problem: null };

/** Error codes of a refused position that mean the job is no longer one to share: sharing ends quietly. */
const ENDING_CODES = new Set(['conflict', 'forbidden', 'not_found']);

export class LocationSharing {
  private state: SharingState = OFF;
  private readonly listeners = new Set<(state: SharingState) => void>();
  private stopWatch: (() => void) | null = null;
  private sessionTimer: ReturnType<typeof setInterval> | null = null;
  private lastAttemptAt: number | null = null;
  /** Changes at every start and every end, so a late answer of an earlier watch changes nothing. */
  private generation = 0;
  private readonly source: () => PositionSource | null;
  private readonly now: () => number;
  private readonly storage: StorageSource;

  constructor(deps: SharingDeps = {}) {
    this.source = deps.source ?? (() => browserPositionSource());
    this.now = deps.now ?? Date.now;
    this.storage = deps.storage ?? browserStorage;
  }

  /** The current state. */
  get current(): SharingState {
    return this.state;
  }

  /** True while a position watch runs. */
  get watching(): boolean {
    return this.stopWatch !== null;
  }

  /** True while the mechanic wants sharing (the stored flag is "on"). */
  get wanted(): boolean {
    return readKey(this.storage, SHARE_FLAG_KEY) === 'on';
  }

  /** Tells the listener of every change; the result unsubscribes. */
  subscribe(listener: (state: SharingState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(state: SharingState): void {
    this.state = state;
    for (const listener of [...this.listeners]) listener(state);
  }

  /** Stops the watch and the session check; the state is left to the caller. */
  private halt(): void {
    this.generation += 1;
    this.stopWatch?.();
    this.stopWatch = null;
    if (this.sessionTimer !== null) clearInterval(this.sessionTimer);
    this.sessionTimer = null;
  }

  /**
   * Starts sharing job `jobId`: yields true once the first fix arrives (the watch keeps running)
   * and false with the reason as the problem when the device refuses or cannot find itself.
   */
  async start(api: ApiClient, jobId: string): Promise<boolean> {
    if (this.state.jobId === jobId && this.stopWatch) return true;
    this.halt();
    this.set(OFF);
    const generation = this.generation;
    const session = api.session;
    const started = await startPositionWatch(this.source(), (fix) => {
      if (generation === this.generation) this.send(api, jobId, session, fix);
    });
    if (generation !== this.generation) {
      // Another start or an end came first; this watch is not wanted.
      if (started.ok) started.stop();
      return false;
    }
    if (!started.ok) {
      this.set({ ...OFF, problem: started.reason });
      return false;
    }
    this.stopWatch = started.stop;
    if (this.state.jobId !== jobId) this.set({ jobId, lastSentAt: this.state.lastSentAt, problem: this.state.problem });
    // A signed-out device must not keep reading its position: the watch ends with the session.
    this.sessionTimer = setInterval(() => {
      if (api.session !== session || !api.signedIn) this.endLocally();
    }, SESSION_CHECK_MS);
    return true;
  }

  private send(api: ApiClient, jobId: string, session: number, fix: PositionFix): void {
    if (api.session !== session || !api.signedIn) {
      this.endLocally();
      return;
    }
    const now = this.now();
    if (this.lastAttemptAt !== null && now - this.lastAttemptAt < SEND_EVERY_MS) return;
    this.lastAttemptAt = now;
    const generation = this.generation;
    sharePosition(api, jobId, { ...fix }).then(
      () => {
        if (generation === this.generation) this.set({ jobId, lastSentAt: this.now(), problem: null });
      },
      (failure: unknown) => {
        if (generation !== this.generation) return;
        if (isApiError(failure) && failure.status === 401) {
          // The session is over: nothing more is read or sent, and the next person does not resume it.
          removeKey(this.storage, SHARE_FLAG_KEY);
          this.endLocally();
          return;
        }
        if (isApiError(failure) && ENDING_CODES.has(failure.code)) {
          this.endLocally();
          return;
        }
        this.set({ ...this.state, problem: SEND_FAILED });
      },
    );
  }

  /** "Share my location": starts, and on success remembers that the mechanic wants sharing. */
  async share(api: ApiClient, jobId: string): Promise<boolean> {
    const started = await this.start(api, jobId);
    if (started) writeKey(this.storage, SHARE_FLAG_KEY, 'on');
    return started;
  }

  /** "Stop": forgets the wish, ends the watch, then tells the service (a failure of that is ignored). */
  stop(api: ApiClient): void {
    const jobId = this.state.jobId;
    removeKey(this.storage, SHARE_FLAG_KEY);
    this.endLocally();
    if (jobId !== null) stopSharingPosition(api, jobId).catch(() => {});
  }

  /** Ends the watch and resets the state without telling the service (sign-out, a job that ended). */
  endLocally(): void {
    this.halt();
    this.set(OFF);
  }
}

/** The client's one sharing state. */
export const locationSharing = new LocationSharing();
