import { useEffect, useRef } from 'preact/hooks';

/**
 * Runs `tick` every `intervalMs` while the document is visible (nothing while the window is
 * hidden, minimised or closed to the tray), at once when the window regains focus, and `online`
 * when the device comes back online. The latest callbacks are used without restarting the timer.
 */
export function useVisibleRepeat(intervalMs: number, tick: () => void, online: () => void): void {
  const tickRef = useRef(tick);
  const onlineRef = useRef(online);
  tickRef.current = tick;
  onlineRef.current = online;
  useEffect(() => {
    const timer = setInterval(() => {
      if (document.visibilityState === 'visible') tickRef.current();
    }, intervalMs);
    const onFocus = () => tickRef.current();
    const onOnline = () => onlineRef.current();
    window.addEventListener('focus', onFocus);
    window.addEventListener('online', onOnline);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', onFocus);
      window.removeEventListener('online', onOnline);
    };
  }, [intervalMs]);
}
