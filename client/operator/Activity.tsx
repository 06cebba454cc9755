import { useEffect, useState } from 'preact/hooks';
import { outcomeOf } from '../core/api';
import type { ScreenProps } from '../core/app/registry';
import { formatDateTime } from '../core/format/time';
import { Header } from '../core/ui/Header';
import { ErrorLine, LoadingLine } from '../core/ui/StatusLines';
import { statusLabel } from '../jobs/pieces';
import { activity, type ActivityEntry } from './api';

type State = { kind: 'loading' } | { kind: 'loaded'; entries: ActivityEntry[] } | { kind: 'failed'; text: string };

/** The Activity tab: every change on the account's jobs, loaded once when opened. */
export function ActivityPage({ api, nav }: ScreenProps<'activity'>) {
  const [state, setState] = useState<State>({ kind: 'loading' });
  useEffect(() => {
    let live = true;
    activity(api).then(
      (entries) => live && setState({ kind: 'loaded', entries }),
      (failure: unknown) =>
        live &&
        setState({
          kind: 'failed',
          text: outcomeOf(failure).kind === 'offline' ? 'No connection. Activity needs one to load.' : 'Activity could not be loaded.',
        }),
    );
    return () => {
      live = false;
    };
  }, [api]);

  return (
    <div class="activity">
      <Header title="Activity" />
      {state.kind === 'loading' && <LoadingLine />}
      {state.kind === 'failed' && <ErrorLine text={state.text} />}
      {state.kind === 'loaded' &&
        (state.entries.length === 0 ? (
          <p class="meta">Nothing yet. Every change on your jobs shows up here.</p>
        ) : (
          <ul class="activity-list">
            {state.entries.map((entry) => (
              <li key={entry.id}>
                <span class="timeline-time">{formatDateTime(entry.at)}</span>
                <p>
                  {entry.jobId ? (
                    <button type="button" class="link-tail" onClick={() => nav.open({ kind: 'job', id: entry.jobId! })}>
                      {entry.tail ?? entry.jobId}
                    </button>
                  ) : (
                    <span class="mono">{entry.tail}</span>
                  )}{' '}
                  {entry.airport} · {statusLabel(entry.status ?? '')}
                  {entry.note && ` — ${entry.note}`}
                </p>
              </li>
            ))}
          </ul>
        ))}
    </div>
  );
}
