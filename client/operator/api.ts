import * as v from 'valibot';
import type { ApiClient } from '../core/api';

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
export { aircraftOverview as aircraft } from './aircraft';

// The spend operations live with the books that the Account screen shares.
export { spend, spendCsv, spendLedger } from '../jobs/books/api';
