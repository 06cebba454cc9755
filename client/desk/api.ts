import * as v from 'valibot';
import { JsonObject, queryString, type ApiClient } from '../core/api';
import { AuditTrailSchema, DeskJobSchema, MatchResultSchema, OverviewSchema, ReconcileResultSchema, StatusResultSchema } from './records';

/*
 * The desk's operations (accounts with role ADMIN or OWNER). Answers are checked as JSON objects
 * here; each desk screen narrows the rows it reads with a schema of its own.
 */

// The sections' own operations, with their records beside them.
export { monitoredChats } from './conversations';
export { deskReports, resolveReport } from './reports';
export { lookupUser, supportAction } from './support';
export { businessFigures } from './business';
export { deskConfig, retryMessage, runConfigStep } from './config';

/** The empty JSON object some writes send as their body. */
const EMPTY_OBJECT = {};

/** Filters of the desk overview; each is sent only when set. */
export interface OverviewFilters {
  q?: string | null;
  r?: string | null;
  find?: string | null;
  tab?: string | null;
  search?: string | null;
}

/** Filters of the audit trail; each is sent only when set. */
export interface AuditFilters {
  type?: string | null;
  target?: string | null;
  after?: string | null;
}

/** The desk overview; each filter is sent only when set, and no "?" when none is. */
export function overview(api: ApiClient, filters: OverviewFilters = {}) {
  const { q, r, find, tab, search } = filters;
  return api.request('GET', `/admin/overview${queryString({ q, r, find, tab, search })}`, OverviewSchema);
}

/** One job as the desk sees it. */
export function deskJob(api: ApiClient, id: string) {
  return api.request('GET', `/admin/jobs/${id}`, DeskJobSchema);
}

/** Matches a verified mechanic to the job. */
export function matchJob(api: ApiClient, id: string, mechanicId: string) {
  return api.request('POST', `/admin/jobs/${id}/match`, MatchResultSchema, { body: { mechanicId } });
}

/** Freezes or releases the job; the reason is empty text when not given. */
export function holdJob(api: ApiClient, id: string, freeze: boolean, reason?: string | null): Promise<void> {
  return api.write('POST', `/admin/jobs/${id}/hold`, { body: { freeze, reason: reason ?? '' } });
}

/** Moves the job's status by hand, with a note. */
export function setJobStatus(api: ApiClient, id: string, status: string, note: string) {
  return api.request('POST', `/admin/jobs/${id}/status`, StatusResultSchema, { body: { status, note } });
}

/** Asks the card-payment provider about the job's checkout. */
export function reconcileJob(api: ApiClient, id: string) {
  return api.request('POST', `/admin/jobs/${id}/reconcile`, ReconcileResultSchema, { body: EMPTY_OBJECT });
}

/** The audit trail; each filter is sent only when set. */
export function auditTrail(api: ApiClient, filters: AuditFilters = {}) {
  const { type, target, after } = filters;
  return api.request('GET', `/admin/audit${queryString({ type, target, after })}`, AuditTrailSchema);
}

/** Verifies or rejects a mechanic's certificate. */
export function decideMechanic(api: ApiClient, id: string, status: string): Promise<void> {
  return api.write('POST', `/admin/mechanics/${id}/verification`, { body: { status } });
}

/** Checks the mechanic's certificate against the register. */
export function checkCertificate(api: ApiClient, id: string) {
  return api.request('POST', `/admin/mechanics/${id}/cert-check`, v.nullish(JsonObject), { body: EMPTY_OBJECT });
}

/** Suspends or reinstates a mechanic; the reason is empty text when not given. */
export function setSuspension(api: ApiClient, id: string, suspend: boolean, reason?: string | null): Promise<void> {
  return api.write('POST', `/admin/mechanics/${id}/suspension`, { body: { suspend, reason: reason ?? '' } });
}

/** Clears the register re-check flag (a DELETE that carries a body). */
export function clearFaaRecheck(api: ApiClient, id: string, note: string): Promise<void> {
  return api.write('DELETE', `/admin/mechanics/${id}/faa-recheck`, { body: { note } });
}
