import { useRef } from 'preact/hooks';
import { errorSentence } from '../core/api';
import type { ScreenProps } from '../core/app/registry';
import { formatTimeSince } from '../core/format/time';
import { staleLine, useCachedRead, usePageAction, useRepeatWhileVisible } from '../core/screen';
import { Header } from '../core/ui/Header';
import { Icon } from '../core/ui/Icon';
import { ErrorLine, LoadingLine } from '../core/ui/StatusLines';
import { cachedJob, refreshJob } from './api';
import { AnswersList, ArrivalPanel, CompletionSummary, ContactPanel, Facts, MechanicPanel, OperatorSection, Timeline } from './jobParts';
import { StatusBadge, StatusSteps, UrgencyBadge } from './pieces';
import { jobSlot, type JobSlot, type JobSlotProps } from './slots';
import {
  showsAnswers,
  showsApproach,
  showsArrival,
  showsConversationEntry,
  showsMechanicAnswer,
  showsPhotosAndIncidents,
  showsSummary,
  pollsJob,
  viewerActsForOperator,
  viewerIsAssignedMechanic,
} from './view';

/** How often the page asks for the job while answers come in or the mechanic travels. */
export const JOB_POLL_MS = 20_000;

/** The line of a job never opened on this device whose fetch found no connection. */
export const NEVER_OPENED_OFFLINE = 'This job has not been opened on this device, and there is no connection to fetch it.';

/** Renders a slot's section, or nothing when no folder registered it. */
function Slot({ name, props }: { name: JobSlot; props: JobSlotProps }) {
  const Section = jobSlot(name);
  return Section ? <Section {...props} /> : null;
}

/** The job page: one screen for every role, showing what the job's `viewerRole` allows. */
export function JobPage({ api, me, nav, entry }: ScreenProps<'job'>) {
  const id = entry.id;
  // The last fetch's failure, so that a first open of a job that is not the viewer's (or is gone)
  // says what the service said instead of blaming the connection.
  const lastFailure = useRef<unknown>(null);
  const read = useCachedRead(api, {
    cached: () => cachedJob(api, id),
    refresh: () =>
      refreshJob(api, id).then(
        (view) => {
          lastFailure.current = null;
          return view;
        },
        (failure: unknown) => {
          lastFailure.current = failure;
          throw failure;
        },
      ),
  });
  const { busy, notice, run } = usePageAction<string>(read.refresh);
  const job = read.view?.data ?? null;
  useRepeatWhileVisible(() => void read.poll(), JOB_POLL_MS, job !== null && pollsJob(job));

  if (job === null) {
    return (
      <div class="job-page">
        <Header title="Job" onBack={nav.back} />
        {read.failed ? <ErrorLine text={errorSentence(lastFailure.current, NEVER_OPENED_OFFLINE)} /> : <LoadingLine />}
      </div>
    );
  }

  const refresh = () => void read.refresh();
  const slotProps: JobSlotProps = { api, me, nav, job, busy, run, refresh };
  const viewerIsMechanic = me?.user.role === 'MECHANIC';
  const assigned = viewerIsAssignedMechanic(job);
  const stale = staleLine('this job', read.view);
  return (
    <div class="job-page">
      <Header title={<span class="mono">{job.tail}</span>} onBack={nav.back} right={<StatusBadge status={job.status} />} />
      <StatusSteps status={job.status} />
      <div class="job-split">
        <div class="job-main stack-lg">
          {job.held && job.status === 'SUBMITTED' && (
            <p class="notice">
              Confirm your email to send this to mechanics. We emailed you a link — no mechanic sees this job until you open it. You can
              send it again under Account.
            </p>
          )}
          {showsArrival(job) && <ArrivalPanel etaAt={job.etaAt!} told={assigned} />}
          {showsApproach(job) && <Slot name="approach" props={slotProps} />}
          <div class="stack">
            <p class="job-where">
              <UrgencyBadge urgency={job.urgency} />{' '}
              <span>
                <Icon name="pin" size={16} /> {job.airport} · {job.aircraft}
              </span>
            </p>
            {job.airportName && <p class="meta">{job.airportName}</p>}
          </div>
          <p class="job-issue">{job.issue}</p>
          <p class="meta">
            <Icon name="clock" size={16} /> Posted {formatTimeSince(job.postedAt)}
          </p>
          {job.onHold && job.onHoldMessage && <p class="notice bad">{job.onHoldMessage}</p>}
          {stale && <p class="stale">{stale}</p>}
          <div role="status" class={notice ? 'notice' : undefined}>
            {notice}
          </div>
          <Facts job={job} />
          {job.contact && <ContactPanel job={job} nav={nav} />}
          {job.mechanic && !assigned && <MechanicPanel api={api} job={job} nav={nav} />}
          {assigned && <Slot name="mechanicSection" props={slotProps} />}
          {showsAnswers(job) && <AnswersList api={api} job={job} busy={busy} run={run} />}
          {viewerActsForOperator(job) && <OperatorSection key={job.id} api={api} job={job} busy={busy} run={run} />}
          {showsMechanicAnswer(job, viewerIsMechanic) && <Slot name="mechanicAnswer" props={slotProps} />}
        </div>
        <div class="job-side stack-lg">
          {showsPhotosAndIncidents(job) && <Slot name="photos" props={slotProps} />}
          {showsSummary(job) && <CompletionSummary api={api} job={job} nav={nav} />}
          {job.timeline && job.timeline.length > 0 && <Timeline job={job} />}
          {showsConversationEntry(job) && <Slot name="conversationEntry" props={slotProps} />}
          {showsPhotosAndIncidents(job) && <Slot name="incidents" props={slotProps} />}
        </div>
      </div>
    </div>
  );
}
