import * as v from 'valibot';
import { ApiError, isOffline, type ApiClient } from '../../core/api';
import type { ReplayReport } from '../../core/storage';
import { appendPendingMessage } from '../api';
import { ConversationSchema, MessageSchema } from '../records';
import { messagesPath, queuedMessages, type KnownFates, type QueuedMessage } from './pending';

/*
 * The conversation's operations. A message is written to the offline queue before it is sent
 * and sent by replaying the queue, so a message is never only in the page's memory: a page
 * closed or killed while the send is on its way finds it in the queue on the next start, and
 * every attempt carries the same idempotency key, so the service stores it once.
 */

/** A message as this screen reads it: the viewer's own carry the `key` they were sent with. */
export const ChatMessageSchema = v.looseObject({ ...MessageSchema.entries, key: v.nullish(v.string()) });
export type ChatMessage = v.InferOutput<typeof ChatMessageSchema>;

export const ChatSchema = v.looseObject({ ...ConversationSchema.entries, messages: v.array(ChatMessageSchema) });
export type Chat = v.InferOutput<typeof ChatSchema>;

/** The job's conversation (not cached). */
export function loadChat(api: ApiClient, jobId: string): Promise<Chat> {
  return api.request('GET', `/jobs/${jobId}/chat`, ChatSchema);
}

/** The job's messages waiting in the offline queue. */
export function waitingMessages(api: ApiClient, jobId: string): QueuedMessage[] {
  return api.queue ? queuedMessages(api.queue.pending(), jobId) : [];
}

/** What one replay did, with the failures it met by write id. */
export interface Replay {
  report: ReplayReport;
  /** The failure of each write that was not sent. */
  failures: Map<string, unknown>;
  /** The failure that held back each conversation (by path) whose writes wait for the next replay. */
  heldBy: Map<string, unknown>;
}

/** Why a write that the replay kept is waiting: its own failure, or the one that held back its conversation. */
export function waitReason(replay: Replay, writeId: string, path: string): unknown {
  return replay.failures.get(writeId) ?? replay.heldBy.get(path) ?? null;
}

/** What a replay says about fates, for the pending list. */
export function fatesOf(replay: Replay | null): KnownFates {
  if (!replay) return { refused: new Set(), expired: new Set() };
  return {
    refused: new Set(replay.report.rejected.map((r) => r.write.id)),
    expired: new Set(replay.report.dropped.map((w) => w.id)),
  };
}

/**
 * Replays the offline queue through the request pipeline, each write with its id as
 * idempotency key, keeping what each failure was; null without a queue. A replay already
 * running (the job page's, say) is joined: its report is the one given, without failures.
 */
export async function replayQueue(api: ApiClient): Promise<Replay | null> {
  const failures = new Map<string, unknown>();
  const heldBy = new Map<string, unknown>();
  const report = await api.flushQueue((write, failure, retryable) => {
    failures.set(write.id, failure);
    if (retryable && !heldBy.has(write.path)) heldBy.set(write.path, failure);
  });
  return report && { report, failures, heldBy };
}

/** How a send ended. */
export type SendOutcome =
  | { kind: 'delivered' }
  /** Still queued under `writeId` for want of a connection (`failure` null when no replay got to it). */
  | { kind: 'waiting'; writeId: string; failure: unknown; replay: Replay | null }
  /**
   * Not sent, and no longer queued: refused for good, or failed for another reason than the
   * connection (a 5xx answer, say). The text should stay in the composer.
   */
  | { kind: 'refused'; writeId: string; failure: unknown; replay: Replay | null };

/**
 * Sends a message: queued first, then sent by a replay of the queue (so older waiting messages
 * of the same conversation go first, in order). A replay that was already running took its list
 * before this message was queued, so the queue is replayed again until this message's fate is
 * known. A message stays queued only for want of a connection: when the service answered with a
 * failure, the message leaves the queue and the failure is the caller's to show.
 */
export async function sendChatMessage(api: ApiClient, jobId: string, text: string, senderName = 'You'): Promise<SendOutcome> {
  const writeId = api.writeId();
  const path = messagesPath(jobId);
  const body = { body: text };
  if (!api.queue) {
    try {
      await api.write('POST', path, { body, idempotencyKey: writeId });
      return { kind: 'delivered' };
    } catch (failure) {
      return { kind: 'refused', writeId, failure, replay: null };
    }
  }
  api.queue.enqueue({ id: writeId, kind: 'message', method: 'POST', path, body });
  let replay: Replay | null = null;
  for (let round = 0; round < 3; round += 1) {
    replay = await replayQueue(api);
    if (!replay) break;
    const { report } = replay;
    if (report.sent.some((w) => w.id === writeId)) return { kind: 'delivered' };
    const refused = report.rejected.find((r) => r.write.id === writeId);
    if (refused)
      return {
        kind: 'refused',
        writeId,
        failure: replay.failures.get(writeId) ?? new ApiError('internal', 'That did not send. Try again.', refused.status),
        replay,
      };
    if (report.retained.some((w) => w.id === writeId)) {
      const failure = waitReason(replay, writeId, path);
      if (failure !== null && !isOffline(failure)) {
        api.queue.remove(writeId);
        return { kind: 'refused', writeId, failure, replay };
      }
      appendPendingMessage(api, jobId, text, senderName);
      return { kind: 'waiting', writeId, failure, replay };
    }
  }
  appendPendingMessage(api, jobId, text, senderName);
  return { kind: 'waiting', writeId, failure: null, replay };
}
