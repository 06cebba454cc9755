import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { repeatWhileVisible } from '../core/screen/repeat';
import { fieldErrors } from '../core/api';
import { actionFailure } from './failure';
import type { Notice } from './pieces';

/** The service's reasons per field for refusing one action, under the action's key. */
interface Refusal {
  key: string;
  fields: Record<string, string>;
}

const NO_REASONS: Readonly<Record<string, string>> = Object.freeze({});

/** The field reasons of the last refusal when it refused one of the actions `keys`; none otherwise. */
export type ReasonsOf = (...keys: string[]) => Readonly<Record<string, string>>;

/**
 * One desk action at a time. Running one sets its key and clears the notice and the field
 * reasons; the outcome becomes the notice (a failure is the desk's action-failure sentence, marked
 * bad, and the service's reasons per field, shown beside their fields) and the key is cleared in
 * every case. `after` runs only after a success (the screens reload then).
 *
 * `reasonsOf(...keys)` gives the field reasons of the last refusal when it refused one of those
 * actions, so that a form on a row (a report, a mechanic, a status) shows only its own.
 */
export function useDeskAction(after: () => void) {
  const [busy, setBusy] = useState<string | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [refusal, setRefusal] = useState<Refusal | null>(null);
  const running = useRef(false);
  const afterRef = useRef(after);
  afterRef.current = after;

  const run = useCallback(async (key: string, perform: () => Promise<Notice | string | null>): Promise<boolean> => {
    if (running.current) return false;
    running.current = true;
    setBusy(key);
    setNotice(null);
    setRefusal(null);
    try {
      const outcome = await perform();
      if (outcome === null) return false;
      setNotice(typeof outcome === 'string' ? { text: outcome, bad: false } : outcome);
      afterRef.current();
      return true;
    } catch (failure) {
      setNotice({ text: actionFailure(failure), bad: true });
      setRefusal({ key, fields: fieldErrors(failure) });
      return false;
    } finally {
      running.current = false;
      setBusy(null);
    }
  }, []);

  const reasonsOf: ReasonsOf = useCallback(
    (...keys: string[]) => (refusal !== null && keys.includes(refusal.key) ? refusal.fields : NO_REASONS),
    [refusal],
  );

  return { busy, notice, reasonsOf, run };
}

/**
 * Calls `load` now, every `periodMs` while the page is visible, on window focus and when the
 * connection comes back. A new `load` (the query changed) loads at once and starts the period again.
 */
export function useLiveLoad(load: () => void, periodMs: number): void {
  useEffect(() => {
    load();
    const stop = repeatWhileVisible(load, periodMs);
    window.addEventListener('focus', load);
    window.addEventListener('online', load);
    return () => {
      stop();
      window.removeEventListener('focus', load);
      window.removeEventListener('online', load);
    };
  }, [load, periodMs]);
}
