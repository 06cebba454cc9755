import { useEffect, useState } from 'preact/hooks';
import { isOffline } from '../core/api';
import type { ScreenProps } from '../core/app/registry';
import { formatMoney } from '../core/format/money';
import { Header } from '../core/ui/Header';
import { ErrorLine, LoadingLine } from '../core/ui/StatusLines';
import { formatCalendarDate, formatMomentDate } from '../jobs/books/words';
import '../jobs/books/books.css';
import {
  aircraftOverview,
  dueDistance,
  dueText,
  hoursOnly,
  overdueCount,
  overdueSentence,
  type Aircraft,
  type AircraftOverview,
  type Directive,
} from './aircraft';

type State = { kind: 'loading' } | { kind: 'loaded'; overview: AircraftOverview } | { kind: 'failed'; text: string };

/** The Aircraft tab: what has been done to each of the operator's aircraft, and what is coming due. */
export function AircraftPage({ api, nav }: ScreenProps<'aircraft'>) {
  const [state, setState] = useState<State>({ kind: 'loading' });
  useEffect(() => {
    let live = true;
    aircraftOverview(api).then(
      (overview) => live && setState({ kind: 'loaded', overview }),
      (failure: unknown) =>
        live &&
        setState({
          kind: 'failed',
          text: isOffline(failure) ? 'No connection. Your aircraft need one to load.' : 'Your aircraft could not be loaded.',
        }),
    );
    return () => {
      live = false;
    };
  }, [api]);
  const openJob = (id: string) => nav.open({ kind: 'job', id });
  const overview = state.kind === 'loaded' ? state.overview : null;
  const overdue = overview ? overdueCount(overview) : 0;
  return (
    <div class="aircraft">
      <Header title="Your aircraft" />
      <p class="lede">What has been done, and what is coming due.</p>
      {state.kind === 'loading' && <LoadingLine />}
      <ErrorLine text={state.kind === 'failed' ? state.text : null} />
      {overview && (
        <>
          <p class="notice">
            <strong>Partial by design.</strong> {overview.scopeNotice}
          </p>
          {overdue > 0 && (
            <p class="notice bad" role="alert">
              <strong>{overdueSentence(overdue)}</strong> An aircraft with an overdue Airworthiness Directive is not airworthy — check with
              your mechanic before flying.
            </p>
          )}
          {overview.truncated && (
            <p class="notice">
              You have more jobs than this reads at once, so the oldest are not reflected below. Anything recorded on your most recent jobs
              is here.
            </p>
          )}
          {overview.aircraft.length === 0 ? (
            <p class="meta">No aircraft yet. They appear here once you post a job.</p>
          ) : (
            overview.aircraft.map((a) => <AircraftSection key={a.tail} aircraft={a} openJob={openJob} />)
          )}
        </>
      )}
    </div>
  );
}

function AircraftSection({ aircraft: a, openJob }: { aircraft: Aircraft; openJob: (id: string) => void }) {
  const headId = `aircraft-${a.tail}`;
  const overdue = a.upcomingAds.some((d) => d.overdueByDate);
  return (
    <section class="section aircraft-section" aria-labelledby={headId}>
      <h2 id={headId} class="aircraft-head section-title">
        <span class="tail">{a.tail}</span> <span class="meta">{a.makeModel}</span>
        {overdue && <span class="chip overdue">Directive overdue</span>}
      </h2>
      <dl class="facts">
        <dt>Jobs here</dt>
        <dd>{a.jobs}</dd>
        <dt>Spend</dt>
        <dd>
          <span class="amount">{formatMoney(a.totalCents)}</span>
          {a.costedJobs < a.jobs && ` (${a.costedJobs} of ${a.jobs} costed)`}
        </dd>
        <dt>Last worked</dt>
        <dd>{a.lastWorkedAt ? formatMomentDate(a.lastWorkedAt) : '—'}</dd>
        <dt>Time in service</dt>
        <dd>{a.latestTimeInService === null ? '—' : `${a.latestTimeInService} hr, as last recorded`}</dd>
      </dl>
      {a.upcomingAds.length > 0 ? (
        <>
          <h3 class="eyebrow">Recurring directives recorded here</h3>
          <ul class="directive-list">
            {a.upcomingAds.map((d) => (
              <DirectiveItem key={d.id} directive={d} openJob={openJob} />
            ))}
          </ul>
        </>
      ) : (
        <p class="meta">
          No recurring directives recorded through this platform for this aircraft. <strong>That does not mean none are due.</strong>
        </p>
      )}
    </section>
  );
}

function DirectiveItem({ directive: d, openJob }: { directive: Directive; openJob: (id: string) => void }) {
  const distance = dueDistance(d);
  return (
    <li class={d.overdueByDate ? 'overdue' : undefined}>
      <p>
        <span class="mono">AD {d.adNumber}</span>
        {' · '}
        <span class="due">{dueText(d)}</span>
        {distance && <span class="meta"> ({distance})</span>}
      </p>
      {d.description && <p>{d.description}</p>}
      {d.method && <p class="meta">Method: {d.method}</p>}
      <p class="meta">
        Complied with {d.compliedAt ? formatCalendarDate(d.compliedAt) : 'on an earlier job'} ·{' '}
        <button type="button" class="link" onClick={() => openJob(d.requestId)}>
          see the job
        </button>
      </p>
      {hoursOnly(d) && <p class="meta">Hours-based — compare against your aircraft's current time in service.</p>}
    </li>
  );
}
