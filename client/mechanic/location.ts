import { isApiError, type ApiClient } from '../core/api';
import { browserStorage, readKey, removeKey, writeKey, type StorageSource } from '../core/storage/storage';
import { sharePosition, stopSharingPosition } from '../jobs/api';

/*
 * Location sharing while a mechanic drives to a job. There is one sharing state for the whole
 * client, whatever panels show it: one job at a time, one position watch, and at most one send
 * every 30 seconds however often the device reports a fix.
 */

/** The local-storage key that holds "on" while the mechanic wants sharing. */
export const SHARE_FLAG_KEY = 'umbra.shareLocation';

/** At most one position send per this many milliseconds; failed attempts count. */
export const SEND_EVERY_MS = 30_000;

/** How often a running watch checks that its session still stands. */
export const SESSION_CHECK_MS = 5_000;

export const NO_LOCATION_SERVICE = 'This device cannot share its location.';
export const LOCATION_REFUSED = 'Location was not allowed on this device.';
export const LOCATION_NOT_FOUND = 'This device could not find its location.';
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

/** One fix as the device reports it. */
export interface Fix {
  latitude: number;
  longitude: number;
  /** Horizontal accuracy in metres, or null when the device gives none. */
  accuracy: number | null;
  /** When the device took the fix (ms since 1970). */
  timestamp: number;
}

/** Why a watch failed: permission refused, or anything else. */
export interface WatchError {
  denied: boolean;
}

/** Options of every watch: high accuracy, 30 s for a fix, cached fixes up to 15 s old. */
export const WATCH_OPTIONS: PositionOptions = { enableHighAccuracy: true, timeout: 30_000, maximumAge: 15_000 };

/** Starts a position watch; null when the device has no location service at all. The result stops it. */
export type WatchPosition = (onFix: (fix: Fix) => void, onError: (error: WatchError) => void, options: PositionOptions) => (() => void) | null;

/** The web view's position watch. */
export const browserWatch: WatchPosition = (onFix, onError, options) => {
  const geolocation = typeof navigator === 'undefined' ? undefined : (navigator.geolocation as Geolocation | undefined);
  if (!geolocation) return null;
  const id = geolocation.watchPosition(
    (p) =>
      onFix({
        latitude: p.coords.latitude,
        longitude: p.coords.longitude,
        accuracy: Number.isFinite(p.coords.accuracy) ? p.coords.accuracy : null,
        timestamp: p.timestamp,
      }),
    (e) => onError({ denied: e.code === e.PERMISSION_DENIED }),
    options,
  );
  return () => geolocation.clearWatch(id);
};

export interface SharingDeps {
  watch?: WatchPosition;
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
  private readonly watch: WatchPosition;
  private readonly now: () => number;
  private readonly storage: StorageSource;

  constructor(deps: SharingDeps = {}) {
    this.watch = deps.watch ?? browserWatch;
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
  start(api: ApiClient, jobId: string): Promise<boolean> {
    if (this.state.jobId === jobId && this.stopWatch) return Promise.resolve(true);
    this.halt();
    this.set(OFF);
    const generation = this.generation;
    const session = api.session;
    return new Promise<boolean>((resolve) => {
      let settled = false;
      const onFix = (fix: Fix) => {
        if (generation !== this.generation) return;
        if (!settled) {
          settled = true;
          this.set({ jobId, lastSentAt: null, problem: null });
          resolve(true);
        }
        this.send(api, jobId, session, fix);
      };
      const onError = (error: WatchError) => {
        if (settled || generation !== this.generation) return;
        settled = true;
        this.halt();
        this.set({ ...OFF, problem: error.denied ? LOCATION_REFUSED : LOCATION_NOT_FOUND });
        resolve(false);
      };
      const stop = this.watch(onFix, onError, WATCH_OPTIONS);
      if (generation !== this.generation) {
        // The watch answered synchronously and has already ended.
        stop?.();
        return;
      }
      if (stop === null) {
        settled = true;
        this.set({ ...OFF, problem: NO_LOCATION_SERVICE });
        resolve(false);
        return;
      }
      this.stopWatch = stop;
      // A signed-out device must not keep reading its position: the watch ends with the session.
      this.sessionTimer = setInterval(() => {
        if (api.session !== session || !api.signedIn) this.endLocally();
      }, SESSION_CHECK_MS);
    });
  }

  private send(api: ApiClient, jobId: string, session: number, fix: Fix): void {
    if (api.session !== session || !api.signedIn) {
      this.endLocally();
      return;
    }
    const now = this.now();
    if (this.lastAttemptAt !== null && now - this.lastAttemptAt < SEND_EVERY_MS) return;
    this.lastAttemptAt = now;
    const generation = this.generation;
    const position = {
      latitude: fix.latitude,
      longitude: fix.longitude,
      accuracyM: fix.accuracy === null ? null : Math.round(fix.accuracy),
      at: new Date(fix.timestamp).toISOString(),
    };
    sharePosition(api, jobId, position).then(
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
