import * as v from 'valibot';
import type { ApiClient } from '../core/api';
import { UrlSchema } from '../core/api/records';
import {
  CloseOutTermsSchema,
  MechanicProfileSchema,
  NotifyPrefsSchema,
  type CloseOutTerms,
  type MechanicProfile,
  type NotifyPrefs,
  type NotifyPrefsChange,
} from './records';

/* The mechanic's own operations: profile settings, duty, identity and payouts, earnings. */

/** The mechanic's notification preferences. */
export function notifyPrefs(api: ApiClient): Promise<NotifyPrefs> {
  return api.request('GET', '/me/notifications', NotifyPrefsSchema);
}

/** Stores notification preferences; yields them as stored. Hours travel as whole numbers 0–23. */
export function setNotifyPrefs(api: ApiClient, prefs: NotifyPrefsChange): Promise<NotifyPrefs> {
  const { notify, quietHours } = prefs;
  return api.request('PUT', '/me/notifications', NotifyPrefsSchema, { body: { notify, quietHours } });
}

/** A mechanic's public profile, as an operator sees it. */
export function mechanicProfile(api: ApiClient, id: string): Promise<MechanicProfile> {
  return api.request('GET', `/mechanics/${encodeURIComponent(id)}`, MechanicProfileSchema);
}

/** Switches the mechanic's duty; yields the stored `isAvailable`. */
export async function setAvailability(api: ApiClient, available: boolean): Promise<boolean> {
  const answer = await api.request('PUT', '/me/availability', v.looseObject({ isAvailable: v.boolean() }), { body: { available } });
  return answer.isAvailable;
}

/** Starts the identity check; yields the address to open. */
export async function startIdCheck(api: ApiClient): Promise<string> {
  return (await api.request('POST', '/me/identity', UrlSchema)).url;
}

/** Starts payout set-up; yields the address to open. */
export async function startPayoutSetup(api: ApiClient): Promise<string> {
  return (await api.request('POST', '/me/payouts', UrlSchema)).url;
}

// The earnings operations live with the books that the Account screen shares.
export { earnings, earningsCsv, earningsLedger } from '../jobs/books/api';

// ---------------------------------------------------------------- close-out and corrections

/** What the close-out and correction forms need: who signs, the attestation, how many directive rows. */
export function closeOutTerms(api: ApiClient, jobId: string): Promise<CloseOutTerms> {
  return api.request('GET', `/jobs/${jobId}/close-out`, CloseOutTermsSchema);
}

/** Files the completion summary; the key makes a repeat of the same content one filing. */
export function fileCloseOut(api: ApiClient, jobId: string, body: Record<string, unknown>, idempotencyKey: string): Promise<void> {
  return api.write('POST', `/jobs/${jobId}/close-out`, { body, idempotencyKey });
}

/** Files a correction that supersedes a filed summary; the key makes a repeat of the same content one filing. */
export function fileCorrection(api: ApiClient, jobId: string, body: Record<string, unknown>, idempotencyKey: string): Promise<void> {
  return api.write('POST', `/jobs/${jobId}/corrections`, { body, idempotencyKey });
}
