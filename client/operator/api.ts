import * as v from 'valibot';
import type { ApiClient, CsvExport } from '../core/api';
import { JsonObject, JsonObjectOrList } from '../core/api/records';

/* The operator's operations: Activity, aircraft and spend, each answer checked at the boundary. */

/** An entry of the Activity list. */
export const ActivityEntrySchema = v.looseObject({
  id: v.string(),
  at: v.string(),
  jobId: v.nullish(v.string()),
  tail: v.nullish(v.string()),
  airport: v.nullish(v.string()),
  status: v.nullish(v.string()),
  note: v.nullish(v.string()),
});
export const ActivitySchema = v.array(ActivityEntrySchema);
export type ActivityEntry = v.InferOutput<typeof ActivityEntrySchema>;

/** The account's activity. */
export function activity(api: ApiClient) {
  return api.request('GET', '/me/activity', ActivitySchema);
}

/** The operator's aircraft. */
export function aircraft(api: ApiClient) {
  return api.request('GET', '/me/aircraft', JsonObjectOrList);
}

/** The operator's spend summary. */
export function spend(api: ApiClient) {
  return api.request('GET', '/me/spend', JsonObject);
}

/** The operator's spend ledger. */
export function spendLedger(api: ApiClient) {
  return api.request('GET', '/me/spend/ledger', JsonObjectOrList);
}

/** The spend ledger as CSV. */
export function spendCsv(api: ApiClient): Promise<CsvExport> {
  return api.csv('/me/spend/csv');
}
