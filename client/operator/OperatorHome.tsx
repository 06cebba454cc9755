import { useRef } from 'preact/hooks';
import { outcomeOf } from '../core/api';
import type { ScreenProps } from '../core/app/registry';
import { staleLine, useCachedRead } from '../core/screen';
import { EmptyState } from '../core/ui/EmptyState';
import { HomeHeader } from '../core/ui/Header';
import { Icon } from '../core/ui/Icon';
import { cachedMine, refreshMine } from '../jobs/api';
import { JobList } from '../jobs/pieces';
import type { Job } from '../jobs/records';
import { isActive, olderJobsLine } from '../jobs/view';

/** The own jobs split, each part in the service's order, into active and finished. */
export function splitJobs(jobs: readonly Job[]): { active: Job[]; finished: Job[] } {
  return { active: jobs.filter((job) => isActive(job.status)), finished: jobs.filter((job) => !isActive(job.status)) };
}

/** The problem line of a failed refresh; null when the failure sends the app to sign-in. */
export function problemLine(failure: unknown): string | null {
  const outcome = outcomeOf(failure);
  if (outcome.kind === 'offline') return 'No connection. You are seeing what this device already knows.';
  if (outcome.kind === 'signedOut') return null;
  return `Your jobs are not updating. ${outcome.message}`;
}

/** "Your jobs": the operator's home, cached then fresh; refreshed on opening, on focus and on coming back online. */
export function OperatorHomePage({ api, nav }: ScreenProps<'operatorHome'>) {
  const lastFailure = useRef<unknown>(null);
  const read = useCachedRead(
    api,
    {
      cached: () => cachedMine(api),
      refresh: () =>
        refreshMine(api).catch((failure: unknown) => {
          lastFailure.current = failure;
          throw failure;
        }),
    },
    { onSignedOut: nav.signedOut },
  );
  const open = (id: string) => nav.open({ kind: 'job', id });
  const problem = read.failed ? problemLine(lastFailure.current) : null;
  const stale = staleLine('your jobs', read.view);
  const jobs = read.view?.data ?? null;
  const { active, finished } = splitJobs(jobs ?? []);
  const both = active.length > 0 && finished.length > 0;
  const older = olderJobsLine(jobs?.length ?? 0, 'The records of every job stay with its aircraft, under Aircraft.');

  return (
    <div class="operator-home">
      <HomeHeader title="Your jobs" />
      <div class="stack">
        <button type="button" class="post-button" onClick={() => nav.open({ kind: 'post' })}>
          <Icon name="plus" /> Post an Umbra
        </button>
        {problem && (
          <p class="notice bad" role="alert">
            {problem}
          </p>
        )}
        {stale && <p class="stale">{stale}</p>}
      </div>
      {jobs === null ? (
        <p class="meta home-body" role="status">
          Nothing saved on this device yet. Checking…
        </p>
      ) : jobs.length === 0 ? (
        <EmptyState icon="plane" title="No jobs yet">
          When an aircraft is grounded, post it here. Verified mechanics near it who are on duty are told when you post.
        </EmptyState>
      ) : (
        <>
          {older && <p class="meta">{older}</p>}
          <div class={both ? 'home-split home-body' : 'home-body'}>
            {active.length > 0 && (
              <section aria-labelledby="active-head">
                <h2 id="active-head" class="list-head">
                  Active <span class="count">{active.length}</span>
                </h2>
                <JobList jobs={active} onOpen={open} showStatus />
              </section>
            )}
            {finished.length > 0 && (
              <section class="side" aria-labelledby="finished-head">
                <h2 id="finished-head" class="list-head">
                  Finished <span class="count">{finished.length}</span>
                </h2>
                <JobList jobs={finished} onOpen={open} showStatus />
              </section>
            )}
          </div>
        </>
      )}
    </div>
  );
}
