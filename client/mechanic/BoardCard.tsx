import type { ComponentChildren } from 'preact';
import { formatTimeSince } from '../core/format';
import { Icon } from '../core/ui';
import type { Job } from '../jobs/records';

/* A job on the mechanic's board: the tail opens the job, the foot carries the answer button. */

const STATUS: Record<string, string> = {
  SUBMITTED: 'Submitted',
  MATCHED: 'Matched',
  EN_ROUTE: 'En route',
  IN_PROGRESS: 'In progress',
  COMPLETE: 'Complete',
  CANCELLED: 'Cancelled',
};
const URGENCY: Record<string, string> = {
  GROUNDED_NOW: 'Grounded now',
  WITHIN_24H: 'Within 24 hours',
  SCHEDULING_AHEAD: 'Scheduling ahead',
};

const statusLabel = (s: string) => STATUS[s] ?? s;
const urgencyLabel = (u: string) => URGENCY[u] ?? u;

function distance(miles: number | null | undefined): string {
  if (miles === null || miles === undefined) return '';
  return miles < 1 ? ' · under 1 mi away' : ` · ${Math.round(miles)} mi away`;
}

interface BoardCardProps {
  job: Job;
  onOpen: (id: string) => void;
  showStatus?: boolean;
  actions?: ComponentChildren;
}

export function BoardCard({ job, onOpen, showStatus = false, actions }: BoardCardProps) {
  return (
    <li class="job-card" data-urgency={job.urgency}>
      <div class="job-card-head">
        <button type="button" class="job-card-tail" onClick={() => onOpen(job.id)}>
          {job.tail}
        </button>
        {showStatus ? (
          <span class="status-badge" data-status={job.status}>
            {statusLabel(job.status)}
          </span>
        ) : (
          <span class="urgency-badge" data-urgency={job.urgency}>
            {urgencyLabel(job.urgency)}
          </span>
        )}
        {job.matchMode === 'CHOOSE' && job.status === 'SUBMITTED' && <span class="tag">Operator choosing</span>}
        <Icon name="chevronRight" class="chevron" />
      </div>
      <div class="job-card-where with-icon">
        <Icon name="pin" size={14} />
        {job.airport} · {job.aircraft}
        {distance(job.miles)}
      </div>
      {job.airportName && <div class="meta">{job.airportName}</div>}
      <div class="job-card-issue">{job.issue}</div>
      <div class="job-card-foot">
        <Icon name="clock" size={14} />
        <span>
          {showStatus && `${urgencyLabel(job.urgency)} · `}Posted {formatTimeSince(job.postedAt)}
        </span>
        {actions != null && <div class="job-card-actions">{actions}</div>}
      </div>
    </li>
  );
}
