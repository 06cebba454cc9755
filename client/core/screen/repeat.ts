import { useEffect, useRef } from 'preact/hooks';

/**
 * Runs `tick` every `intervalMs` while the page is visible; a hidden page (the window closed to
 * the tray counts) stops the timer and showing the page starts it again. Yields the stop.
 */
export function repeatWhileVisible(tick: () => void, intervalMs: number, doc: Document = document): () => void {
  let timer: ReturnType<typeof setInterval> | null = null;
  const start = () => {
    if (timer === null && doc.visibilityState !== 'hidden') timer = setInterval(tick, intervalMs);
  };
  const pause = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };
  const onVisibility = () => (doc.visibilityState === 'hidden' ? pause() : start());
  doc.addEventListener('visibilitychange', onVisibility);
  start();
  return () => {
    doc.removeEventListener('visibilitychange', onVisibility);
    pause();
  };
}

/**
 * The refreshes of the screens (20 s job page, 4 s conversation, 15 s age check, 5 s location
 * panel, 60 s desk overview): `tick` every `intervalMs` while `active` and the page is visible.
 */
export function useRepeatWhileVisible(tick: () => void, intervalMs: number, active = true): void {
  const latest = useRef(tick);
  latest.current = tick;
  useEffect(() => {
    if (!active) return;
    return repeatWhileVisible(() => latest.current(), intervalMs);
  }, [active, intervalMs]);
}
