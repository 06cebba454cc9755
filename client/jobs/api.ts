import * as v from 'valibot';
import { queryString, type ApiClient, type SendResult } from '../core/api';
import { JsonObject, JsonObjectOrList, MessageSchema as SentenceSchema } from '../core/api/records';
import type { CachedView } from '../core/storage';
import {
  AirportListSchema,
  ConversationSchema,
  JobListSchema,
  JobSchema,
  CancelledSchema,
  PaymentStartSchema,
  PostedJobSchema,
  ProfileSummarySchema,
  TermsSchema,
  RecordsSchema,
  UploadSlotSchema,
  type Conversation,
  type Job,
  type JobList,
  type Message,
  type Position,
  type ProfileSummary,
  type Terms,
  type Records,
} from './records';

/*
 * The job operations: plain functions over the core's one `request`, each checking its answer
 * against the job records' schemas. Screens call these, never `request` with a path of their own.
 */

/** The sentence of an answer that carries one; empty text when none. */
async function sentence(answer: Promise<v.InferOutput<typeof SentenceSchema>>): Promise<string> {
  return (await answer)?.message ?? '';
}

// ---------------------------------------------------------------- cached reads

/** Fetches the open board, caches it as `board` and yields it as a fresh view. */
export function refreshBoard(api: ApiClient): Promise<CachedView<JobList>> {
  return api.refreshCached('board', '/jobs', JobListSchema);
}

/** The cached board as a stale view, or null; makes no call. */
export function cachedBoard(api: ApiClient): CachedView<JobList> | null {
  return api.cachedView('board', JobListSchema);
}

/** Fetches the account's own jobs, caches them as `mine` and yields a fresh view. */
export function refreshMine(api: ApiClient): Promise<CachedView<JobList>> {
  return api.refreshCached('mine', '/me/jobs', JobListSchema);
}

/** The cached own jobs as a stale view, or null; makes no call. */
export function cachedMine(api: ApiClient): CachedView<JobList> | null {
  return api.cachedView('mine', JobListSchema);
}

/** Fetches one job, caches it as `job.{id}` and yields a fresh view. */
export function refreshJob(api: ApiClient, id: string): Promise<CachedView<Job>> {
  return api.refreshCached(`job.${id}`, `/jobs/${id}`, JobSchema);
}

/** The cached job as a stale view, or null; makes no call. */
export function cachedJob(api: ApiClient, id: string): CachedView<Job> | null {
  return api.cachedView(`job.${id}`, JobSchema);
}

// ---------------------------------------------------------------- the job

/**
 * Posts a job from the form's fields; yields the new job, which always has its `id`. The form
 * sends the same idempotency key for the same content, so a press after a lost answer finds the
 * job the first press made instead of making a second one.
 */
export function postJob(
  api: ApiClient,
  job: Record<string, unknown>,
  idempotencyKey?: string,
): Promise<v.InferOutput<typeof PostedJobSchema>> {
  return api.request('POST', '/jobs', PostedJobSchema, idempotencyKey === undefined ? { body: job } : { body: job, idempotencyKey });
}

/** Accepts a first-come job; yields the sentence to show. */
export function acceptJob(api: ApiClient, id: string): Promise<string> {
  return sentence(api.request('POST', `/jobs/${id}/acceptance`, SentenceSchema));
}

/** Answers a choose-mode job with how soon the mechanic can be there. */
export function respondToJob(api: ApiClient, id: string, etaMinutes: number, note: string): Promise<void> {
  return api.write('PUT', `/jobs/${id}/responses`, { body: { etaMinutes, note } });
}

/** Takes the mechanic's answer back. */
export function withdrawResponse(api: ApiClient, id: string): Promise<void> {
  return api.write('DELETE', `/jobs/${id}/responses`);
}

/** Chooses a mechanic among the answers; yields only the answer's sentence. */
export function chooseMechanic(api: ApiClient, id: string, mechanicId: string): Promise<string> {
  return sentence(api.request('POST', `/jobs/${id}/choice`, SentenceSchema, { body: { mechanicId } }));
}

/** What cancelling the job would cost and whether it is allowed. */
export function cancellationTerms(api: ApiClient, id: string): Promise<Terms> {
  return api.request('GET', `/jobs/${id}/cancellation`, TermsSchema);
}

/** Cancels the job. */
export async function cancelJob(api: ApiClient, id: string): Promise<{ refunded: boolean }> {
  const answer = await api.request('POST', `/jobs/${id}/cancellation`, v.nullish(CancelledSchema));
  return { refunded: answer?.refunded === true };
}

/** Starts the card payment; the answer carries the hosted page's address. */
export function startPayment(api: ApiClient, id: string): Promise<{ checkoutUrl: string }> {
  return api.request('POST', `/jobs/${id}/payment`, PaymentStartSchema);
}

/** Reviews the mechanic. */
export function leaveReview(api: ApiClient, id: string, rating: number, comment: string): Promise<void> {
  return api.write('POST', `/jobs/${id}/reviews`, { body: { rating, comment } });
}

/** The job's completion records. */
export function records(api: ApiClient, id: string): Promise<Records> {
  return api.request('GET', `/jobs/${id}/records`, RecordsSchema);
}

/** Moves the job on (on the way, start work). */
export function advanceJob(api: ApiClient, id: string, status: string): Promise<void> {
  return api.write('POST', `/jobs/${id}/progress`, { body: { status } });
}

/** Sends the mechanic's position. */
export function sharePosition(api: ApiClient, id: string, position: Position): Promise<void> {
  const { latitude, longitude, accuracyM, at } = position;
  return api.write('PUT', `/jobs/${id}/position`, { body: { latitude, longitude, accuracyM, at } });
}

/** Stops sharing the position. */
export function stopSharingPosition(api: ApiClient, id: string): Promise<void> {
  return api.write('DELETE', `/jobs/${id}/position`);
}

/** Sets the arrival time (ISO 8601 text), or removes it when the time is none. */
export function setEta(api: ApiClient, id: string, time: string | null): Promise<void> {
  if (time === null || time === '') return api.write('DELETE', `/jobs/${id}/eta`);
  return api.write('PUT', `/jobs/${id}/eta`, { body: { eta: time } });
}

/** What the close-out form needs to know. */
export function closeOutTerms(api: ApiClient, id: string) {
  return api.request('GET', `/jobs/${id}/close-out`, JsonObject);
}

/** Files the signed completion summary. */
export function closeOut(api: ApiClient, id: string, form: Record<string, unknown>): Promise<void> {
  return api.write('POST', `/jobs/${id}/close-out`, { body: form });
}

/** Files a correction of a summary: the form's fields, then `supersedesId` and `correctionReason`. */
export function correctSummary(
  api: ApiClient,
  id: string,
  supersedesId: string,
  reason: string,
  form: Record<string, unknown>,
): Promise<void> {
  return api.write('POST', `/jobs/${id}/corrections`, { body: { ...form, supersedesId, correctionReason: reason } });
}

// ---------------------------------------------------------------- conversation

/** The job's conversation (not cached). */
export function jobChat(api: ApiClient, id: string): Promise<Conversation> {
  return api.request('GET', `/jobs/${id}/chat`, ConversationSchema);
}

/** Sends a message; without a connection it waits in the offline queue and `delivered` is false. */
export function sendMessage(api: ApiClient, id: string, text: string): Promise<SendResult> {
  return api.writeOrQueue('message', 'POST', `/jobs/${id}/messages`, { body: text });
}

/**
 * Adds a pending message to the cached job so the conversation shows it at once; nothing when
 * the job is not cached. The entry keeps when it was stored: a days-old job stays days old.
 */
export function appendPendingMessage(api: ApiClient, id: string, text: string, senderName: string, now: number = Date.now()): void {
  api.updateCached(`job.${id}`, JobSchema, (job) => {
    const pending: Message = {
      id: `pending-${api.writeId()}`,
      senderRole: 'YOU',
      senderName,
      body: text,
      at: new Date(now).toISOString(),
      pending: true,
    };
    return { ...job, messages: [...(job.messages ?? []), pending] };
  });
}

// ---------------------------------------------------------------- photos and reports

/** The job's photos. */
export function photos(api: ApiClient, id: string) {
  return api.request('GET', `/jobs/${id}/photos`, JsonObjectOrList);
}

/** Uploads a photo: asks for an upload address, puts the bytes there, then confirms it. */
export async function addPhoto(api: ApiClient, id: string, file: Blob): Promise<void> {
  const slot = await api.request('POST', `/jobs/${id}/photos`, UploadSlotSchema, {
    body: { contentType: file.type, sizeBytes: file.size },
  });
  await api.upload(slot.uploadUrl, slot.contentType ?? file.type, file);
  await api.write('PATCH', `/jobs/${id}/photos`, { body: { photoId: slot.photoId } });
}

/** The job's incident reports. */
export function incidents(api: ApiClient, id: string) {
  return api.request('GET', `/jobs/${id}/incidents`, JsonObjectOrList);
}

/** Reports an incident on the job. */
export function reportIncident(api: ApiClient, id: string, category: string, description: string) {
  return api.request('POST', `/jobs/${id}/incidents`, v.nullish(JsonObject), { body: { category, description } });
}

// ---------------------------------------------------------------- lookups

/** Airports matching a text. */
export function searchAirports(api: ApiClient, text: string) {
  return api.request('GET', `/airports${queryString({ q: text })}`, AirportListSchema);
}

/** A mechanic's public profile. */
export function mechanicProfile(api: ApiClient, id: string): Promise<ProfileSummary> {
  return api.request('GET', `/mechanics/${id}`, ProfileSummarySchema);
}
