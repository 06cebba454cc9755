import type { ComponentChildren } from 'preact';
import { formatTimeSince } from '../core/format/time';
import { Icon } from '../core/ui/Icon';
import type { Job } from './records';

/*
 * The small pieces that show a job everywhere: labels, the status and urgency badges, the status
 * steps and the job card. The operator's screens, the mechanic's board and the desk all use them.
 * A status or urgency the client does not know is shown as its raw text.
 */

/** The five statuses a job normally passes through, in order. */
export const STEP_STATUSES = ['SUBMITTED', 'MATCHED', 'EN_ROUTE', 'IN_PROGRESS', 'COMPLETE'] as const;

const STATUS_LABELS: Record<string, string> = {
  SUBMITTED: 'Submitted',
  MATCHED: 'Matched',
  EN_ROUTE: 'En route',
  IN_PROGRESS: 'In progress',
  COMPLETE: 'Complete',
  CANCELLED: 'Cancelled',
};

/** The urgencies in the order the posting form offers them, with their labels and descriptions. */
export const URGENCIES = [
  { value: 'GROUNDED_NOW', label: 'Grounded now', description: 'Umbra. The aircraft cannot move.' },
  { value: 'WITHIN_24H', label: 'Within 24 hours', description: 'Flying tomorrow, needs looking at today.' },
  { value: 'SCHEDULING_AHEAD', label: 'Scheduling ahead', description: 'Planned work, no immediate pressure.' },
] as const;

/** A status's label; an unknown status reads as its raw text. */
export function statusLabel(status: string): string {
  return Object.hasOwn(STATUS_LABELS, status) ? STATUS_LABELS[status]! : status;
}

/** An urgency's label; an unknown urgency reads as its raw text. */
export function urgencyLabel(urgency: string): string {
  return URGENCIES.find((u) => u.value === urgency)?.label ?? urgency;
}

/** The state of each of the five steps for a status; null when the status has no steps (cancelled or unknown). */
export function stepStates(status: string): ('done' | 'now' | 'next')[] | null {
  const p = (STEP_STATUSES as readonly string[]).indexOf(status);
  if (p < 0) return null;
  return STEP_STATUSES.map((_, i) => (i < p || status === 'COMPLETE' ? 'done' : i === p ? 'now' : 'next'));
}

/** The distance on a job card: " · under 1 mi away", " · {whole miles} mi away", or nothing. */
export function cardDistance(miles: number | null | undefined): string {
  if (miles == null) return '';
  return miles < 1 ? ' · under 1 mi away' : ` · ${Math.round(miles)} mi away`;
}

/** The distance on an answer: " · on the field", " · {miles as delivered} mi away", or nothing. */
export function answerDistance(miles: number | null | undefined): string {
  if (miles == null) return '';
  return miles < 1 ? ' · on the field' : ` · ${miles} mi away`;
}

/** The status as a small badge with a dot. */
export function StatusBadge({ status }: { status: string }) {
  return (
    <span class="status-badge" data-status={status}>
      {statusLabel(status)}
    </span>
  );
}

/** The urgency as a badge; only "Grounded now" is drawn in the urgent colour. */
export function UrgencyBadge({ urgency }: { urgency: string }) {
  return (
    <span class="urgency-badge" data-urgency={urgency}>
      {urgencyLabel(urgency)}
    </span>
  );
}

/** The five steps of a job with the current one marked; nothing for a cancelled job or an unknown status. */
export function StatusSteps({ status }: { status: string }) {
  const states = stepStates(status);
  if (states === null) return null;
  return (
    <ol class="status-steps" aria-label={`Progress: ${statusLabel(status)}`}>
      {STEP_STATUSES.map((step, i) => (
        <li key={step} class="step" data-state={states[i]} aria-current={states[i] === 'now' ? 'step' : undefined}>
          <span class="step-dot">{states[i] === 'done' && <Icon name="check" size={12} />}</span>
          <span class="step-label">{statusLabel(step)}</span>
        </li>
      ))}
    </ol>
  );
}

interface JobCardProps {
  job: Job;
  onOpen: (id: string) => void;
  /** Show the status in the head (and the urgency in the foot); off unless given. */
  showStatus?: boolean;
  /** Buttons at the right of the foot, above the card's click target. */
  actions?: ComponentChildren;
}

/** One job in a list: the whole card opens the job, except its action area. */
export function JobCard({ job, onOpen, showStatus = false, actions }: JobCardProps) {
  return (
    <li class="job-card" data-urgency={job.urgency}>
      <div class="job-card-head">
        <button type="button" class="job-card-tail" onClick={() => onOpen(job.id)}>
          {job.tail}
        </button>
        {showStatus ? <StatusBadge status={job.status} /> : <UrgencyBadge urgency={job.urgency} />}
        {job.matchMode === 'CHOOSE' && job.status === 'SUBMITTED' && <span class="tag">Operator choosing</span>}
        <Icon name="chevronRight" class="chevron" />
      </div>
      <p class="job-card-where">
        <Icon name="pin" size={16} /> {job.airport} · {job.aircraft}
        {cardDistance(job.miles)}
      </p>
      {job.airportName && <p class="meta">{job.airportName}</p>}
      <p class="job-card-issue">{job.issue}</p>
      <div class="job-card-foot">
        <Icon name="clock" size={16} />
        <span>
          {showStatus && `${urgencyLabel(job.urgency)} · `}Posted {formatTimeSince(job.postedAt)}
        </span>
        {actions != null && <div class="job-card-actions">{actions}</div>}
      </div>
    </li>
  );
}

/** A list of job cards. */
export function JobList({
  jobs,
  onOpen,
  showStatus,
  label,
}: {
  jobs: Job[];
  onOpen: (id: string) => void;
  showStatus?: boolean;
  label?: string;
}) {
  return (
    <ul class="job-list" aria-label={label}>
      {jobs.map((job) => (
        <JobCard key={job.id} job={job} onOpen={onOpen} showStatus={showStatus} />
      ))}
    </ul>
  );
}
