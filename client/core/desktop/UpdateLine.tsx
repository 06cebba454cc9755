import type { TargetedMouseEvent } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { openUrl } from '../platform';
import { startUpdateChecker, type UpdateState } from './updateChecker';

/**
 * Where "Get it" leads after a failed install. Inside the desktop host a page path would resolve to the host's
 * own origin, which only serves the client's index page again, so the link names the service's download page.
 */
export function downloadPageUrl(siteOrigin: string = new URL(__UMBRA_SETTINGS__.apiBaseUrl).origin): string {
  return `${siteOrigin.replace(/\/+$/, '')}/download`;
}

/**
 * Opens the download page in the system browser. Inside the desktop host the guard script has usually routed the
 * click already (it listens before the page does and cancels the click); this covers a page the guard missed.
 */
function openDownloadPage(event: TargetedMouseEvent<HTMLAnchorElement>): void {
  if (event.defaultPrevented) return;
  event.preventDefault();
  void openUrl(event.currentTarget.href).catch(() => {});
}

/** Runs one update checker while the calling screen is shown, and hands its state and restart action over. */
export function useUpdateChecker(): { state: UpdateState; restart: () => void } {
  const [state, setState] = useState<UpdateState>({ kind: 'none' });
  const [restart, setRestart] = useState<() => void>(() => () => {});
  useEffect(() => {
    const checker = startUpdateChecker(setState);
    setRestart(() => () => void checker.restart());
    return () => checker.stop();
  }, []);
  return { state, restart };
}

export interface UpdateLineProps {
  state: UpdateState;
  onRestart: () => void;
}

/** The mechanic board's line about a downloaded update; empty while there is nothing to say. */
export function UpdateLine({ state, onRestart }: UpdateLineProps) {
  switch (state.kind) {
    case 'none':
      return null;
    case 'ready':
      return (
        <p class="stale" role="status">
          Version {state.version} is ready.{' '}
          <button type="button" class="link-tail" onClick={onRestart}>
            Restart to update
          </button>
        </p>
      );
    case 'installing':
      return (
        <p class="stale" role="status">
          Installing version {state.version}. The app will reopen in a moment.
        </p>
      );
    case 'failed':
      return (
        <p class="stale" role="status">
          Version {state.version} could not be installed.{' '}
          <a class="link-tail" href={downloadPageUrl()} onClick={openDownloadPage}>
            Get it
          </a>
        </p>
      );
  }
}
