import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { repeatWhileVisible } from '../core/screen/repeat';
import { fieldErrors } from '../core/api';
import { actionFailure } from './failure';
import type { Notice } from './pieces';

/**
 * One desk action at a time. Running one sets its key and clears the notice and the field
 * reasons; the outcome becomes the notice (a failure is the desk's action-failure sentence, marked
 * bad, and the service's reasons per field, shown beside their fields) and the key is cleared in
 * every case. `after` runs only after a success (the screens reload then).
 */
export function useDeskAction(after: () => void) {
  const [busy, setBusy] = useState<string | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [fields, setFields] = useState<Record<string, string>>({});
  const running = useRef(false);
  const afterRef = useRef(after);
  afterRef.current = after;

  const run = useCallback(async (key: string, perform: () => Promise<Notice | string | null>): Promise<boolean> => {
    if (running.current) return false;
    running.current = true;
    setBusy(key);
    setNotice(null);
    setFields({});
    try {
      const outcome = await perform();
      if (outcome === null) return false;
      setNotice(typeof outcome === 'string' ? { text: outcome, bad: false } : outcome);
      afterRef.current();
      return true;
    } catch (failure) {
      setNotice({ text: actionFailure(failure), bad: true });
      setFields(fieldErrors(failure));
      return false;
    } finally {
      running.current = false;
      setBusy(null);
    }
  }, []);

  return { busy, notice, fields, run };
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
