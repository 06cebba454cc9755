import type { Job } from './records';

/*
 * Who sees what on the job page. The service decides the job's state and the viewer's relation to
 * it (`viewerRole`); these functions only pick which parts of the page show, so the page and its
 * tests read the same rules.
 */

/** The statuses after which nothing more happens to a job. */
export const FINISHED_STATUSES: readonly string[] = ['COMPLETE', 'CANCELLED'];

/** Whether the job is still active (neither complete nor cancelled). */
export function isActive(status: string): boolean {
  return !FINISHED_STATUSES.includes(status);
}

/** The viewer is the mechanic assigned to the job. */
export function viewerIsAssignedMechanic(job: Job): boolean {
  return job.viewerRole === 'MECHANIC';
}

/** The viewer posted the job or is staff: they see the operator's controls. */
export function viewerActsForOperator(job: Job): boolean {
  return job.viewerRole === 'OPERATOR' || job.viewerRole === 'ADMIN';
}

/** A mechanic has been assigned to the job. */
export function hasMechanic(job: Job): boolean {
  return job.mechanic != null || job.isAssigned === true;
}

/**
 * Whether the page asks for the job every 20 seconds (while it is visible): for everyone but the
 * assigned mechanic while the mechanic travels (the position moves), and for the job's own
 * viewers while it waits for a mechanic or for the matched one to set off, so that an answer, an
 * acceptance or a departure shows without the window having to lose and regain focus.
 */
export function pollsJob(job: Job): boolean {
  if (viewerIsAssignedMechanic(job)) return false;
  if (job.status === 'EN_ROUTE') return true;
  return (job.status === 'SUBMITTED' || job.status === 'MATCHED') && job.viewerRole != null;
}

/** The approach view: the mechanic is travelling and both ends of the trip are known. */
export function showsApproach(job: Job): boolean {
  return job.status === 'EN_ROUTE' && !viewerIsAssignedMechanic(job) && job.mechanicPosition != null && job.aircraftLocation != null;
}

/** The answer form or the accept button: a mechanic with no role on an unassigned job that is still open. */
export function showsMechanicAnswer(job: Job, viewerIsMechanic: boolean): boolean {
  return viewerIsMechanic && job.viewerRole == null && job.status === 'SUBMITTED' && !hasMechanic(job);
}

/** The arrival panel: a stated arrival time while the mechanic is yet to arrive. */
export function showsArrival(job: Job): boolean {
  return job.etaAt != null && (job.status === 'MATCHED' || job.status === 'EN_ROUTE');
}

/** The answers list of a job whose operator chooses its mechanic. */
export function showsAnswers(job: Job): boolean {
  return viewerActsForOperator(job) && job.matchMode === 'CHOOSE' && job.status === 'SUBMITTED';
}

/** Card payment: unpaid, with a budget, a mechanic assigned and not cancelled. */
export function showsPay(job: Job): boolean {
  return job.paymentStatus === 'UNPAID' && job.budgetCents != null && hasMechanic(job) && job.status !== 'CANCELLED';
}

/** The rating form: a complete job with a mechanic. */
export function showsRate(job: Job): boolean {
  return job.status === 'COMPLETE' && hasMechanic(job);
}

/** Cancelling: while the job is active. */
export function showsCancel(job: Job): boolean {
  return isActive(job.status);
}

/** The completion summary: readable, and filed or complete. */
export function showsSummary(job: Job): boolean {
  return job.canReadRecords === true && (job.closedOut === true || job.status === 'COMPLETE');
}

/** The photos section and the incident reports: the operator and the assigned mechanic. */
export function showsPhotosAndIncidents(job: Job): boolean {
  return job.viewerRole === 'OPERATOR' || job.viewerRole === 'MECHANIC';
}

/** The conversation entry: the viewer has a conversation and a mechanic is assigned. */
export function showsConversationEntry(job: Job): boolean {
  return job.messages != null && job.isAssigned === true;
}

/** The most jobs the service lists as the account's own; the newest come first. */
export const OWN_JOBS_LISTED = 200;

/**
 * The line under an account's own jobs when the list is as long as the service makes it: older
 * jobs exist that it does not show, and `where` says where to find them. Null for a shorter list.
 */
export function olderJobsLine(count: number, where: string): string | null {
  return count >= OWN_JOBS_LISTED ? `Only your newest ${OWN_JOBS_LISTED} jobs are listed here; older ones are not shown. ${where}` : null;
}
