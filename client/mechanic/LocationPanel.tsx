import { useEffect, useState } from 'preact/hooks';
import type { ApiClient } from '../core/api';
import { formatTimeSince } from '../core/format';
import { ErrorLine, Icon } from '../core/ui';
import { locationSharing as appSharing, type LocationSharing, type SharingState } from './location';

/** How often the panel redraws so that "Sent … ago" stays current. */
export const REDRAW_MS = 5_000;

interface LocationPanelProps {
  api: ApiClient;
  jobId: string;
  /** The sharing state to show; the client's one state unless a test gives its own. */
  sharing?: LocationSharing;
}

/**
 * The location-sharing panel of an en-route job. A mechanic who once chose to share resumes sharing
 * here by itself; leaving the page does not stop it.
 */
export function LocationPanel({ api, jobId, sharing = appSharing }: LocationPanelProps) {
  const [state, setState] = useState<SharingState>(sharing.current);
  const [starting, setStarting] = useState(false);
  const [, redraw] = useState(0);

  useEffect(() => {
    let shown = true;
    const unsubscribe = sharing.subscribe((next) => shown && setState(next));
    setState(sharing.current);
    const timer = setInterval(() => redraw((n) => n + 1), REDRAW_MS);
    if (sharing.wanted && !(sharing.current.jobId === jobId && sharing.watching)) {
      setStarting(true);
      void sharing.start(api, jobId).finally(() => shown && setStarting(false));
    }
    return () => {
      shown = false;
      unsubscribe();
      clearInterval(timer);
    };
  }, [jobId]);

  async function share() {
    if (starting) return;
    setStarting(true);
    try {
      await sharing.share(api, jobId);
    } finally {
      setStarting(false);
    }
  }

  const on = state.jobId === jobId;
  return (
    <section class={on ? 'panel on location-panel' : 'panel location-panel'} aria-labelledby="location-title">
      <div class="location-head">
        <span class={on ? 'live-dot on' : 'live-dot'} aria-hidden="true" />
        <h3 id="location-title">{on ? 'Sharing your location with the operator' : 'Show the operator how far out you are'}</h3>
      </div>
      {on ? (
        <p class="meta" role="status">
          {state.lastSentAt !== null
            ? `Sent ${formatTimeSince(new Date(state.lastSentAt).toISOString())}. Keep the app open while you drive; it stops when you start work.`
            : 'Finding you…'}
        </p>
      ) : (
        <p class="meta">Only they and dispatch see it, only until you start work. Nothing is kept afterwards.</p>
      )}
      <ErrorLine text={state.problem} />
      {on ? (
        <button type="button" class="secondary" onClick={() => sharing.stop(api)}>
          Stop
        </button>
      ) : (
        <button type="button" disabled={starting} onClick={() => void share()}>
          <Icon name="pin" size={16} /> {starting ? 'Starting…' : 'Share my location'}
        </button>
      )}
    </section>
  );
}
