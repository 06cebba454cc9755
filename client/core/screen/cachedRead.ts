import { useEffect, useRef, useState } from 'preact/hooks';
import { outcomeOf, type ApiClient } from '../api';
import { cacheAgeText } from '../format/cacheAge';
import type { CachedView } from '../storage/cache';
import { useNewestRead } from './newestRead';

/** Where a cached-then-fresh read comes from: the cached view (no call) and the refresh (a call). */
export interface CachedSource<T> {
  cached: () => CachedView<T> | null;
  refresh: () => Promise<CachedView<T>>;
}

/** What a screen shows of a cached-then-fresh read. */
export interface CachedRead<T> {
  /** The view shown: the cached one until a refresh succeeds, then the fresh one; null when there is none yet. */
  view: CachedView<T> | null;
  /** The last refresh failed (the shown view, if any, stays). */
  failed: boolean;
  /** Fetches again now. */
  refresh: () => Promise<void>;
  /**
   * Fetches again unless a fetch is already on its way (the timer's refresh): a slow service then
   * cannot keep every answer from showing by asking again before each one arrives.
   */
  poll: () => Promise<void>;
}

export interface CachedReadOptions {
  /** Called when a refresh meets a 401 (home and desk screens go back to sign-in). */
  onSignedOut?: () => void;
}

/**
 * A cached-then-fresh read: shows the cached view at once, refreshes on opening, on window focus
 * and on coming back online (replaying the offline queue first, so what was written offline is
 * in the answer), and keeps the shown view when a refresh fails. A refresh that comes back after
 * the screen closed, or after a newer refresh was asked for, changes nothing.
 */
export function useCachedRead<T>(api: ApiClient, source: CachedSource<T>, options: CachedReadOptions = {}): CachedRead<T> {
  const [view, setView] = useState<CachedView<T> | null>(() => source.cached());
  const [failed, setFailed] = useState(false);
  const live = useRef(true);
  const reads = useNewestRead();
  const inFlight = useRef(0);
  const latest = useRef({ source, options });
  latest.current = { source, options };

  // Refreshes overlap (the poll, focus, an action's own refresh), and answers may come back in
  // any order: only the answer to the newest one asked for is shown, so a late answer to an
  // earlier read never puts an older state back.
  async function refresh(): Promise<void> {
    const newest = reads.begin();
    inFlight.current += 1;
    try {
      const fresh = await latest.current.source.refresh();
      if (!live.current || !newest()) return;
      setView(fresh);
      setFailed(false);
    } catch (failure) {
      if (!live.current) return;
      if (outcomeOf(failure).kind === 'signedOut') latest.current.options.onSignedOut?.();
      if (!newest()) return;
      setFailed(true);
    } finally {
      inFlight.current -= 1;
    }
  }

  const poll = (): Promise<void> => (inFlight.current > 0 ? Promise.resolve() : refresh());

  useEffect(() => {
    live.current = true;
    void refresh();
    const onFocus = () => void refresh();
    const onOnline = () => {
      setFailed(false);
      void api
        .flushQueue()
        .catch(() => null)
        .then(refresh);
    };
    window.addEventListener('focus', onFocus);
    window.addEventListener('online', onOnline);
    return () => {
      live.current = false;
      window.removeEventListener('focus', onFocus);
      window.removeEventListener('online', onOnline);
    };
  }, []);

  return { view, failed, refresh, poll };
}

/** The line under a view from the cache: "Showing {what} as of {age}."; null for a fresh view. */
export function staleLine(what: string, view: CachedView<unknown> | null): string | null {
  if (view === null || !view.stale) return null;
  return `Showing ${what} as of ${cacheAgeText(view.ageMs) ?? 'moments ago'}.`;
}
