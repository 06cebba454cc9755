import type { QueuedWrite } from '../../core/storage';

/*
 * The messages this screen shows as not (yet) delivered. Each is kept by its write id, which is
 * also its idempotency key and the `key` the service hands back on the viewer's own messages, so
 * a message is taken off the list only once it has left the offline queue: delivered (the
 * conversation carries its key), refused or expired. A message whose replay failed stays queued,
 * so it stays in view, and nobody is invited to type it again.
 */

/** Where a message that is not in the conversation stands. */
export type PendingFate = 'waiting' | 'refused' | 'expired' | 'unsent';

/** A message shown after the conversation's own. */
export interface PendingMessage {
  /** The write id: the queued write's id and the idempotency key of every attempt. */
  writeId: string;
  body: string;
  /** When it was written (ISO 8601). */
  at: string;
  fate: PendingFate;
  /** The load generation when it was first shown; only a later load may find it undelivered. */
  since: number;
}

/** A queued message of one job, as read from the offline queue. */
export interface QueuedMessage {
  writeId: string;
  body: string;
  at: string;
}

/** The path messages of a job are sent to. */
export function messagesPath(jobId: string): string {
  return `/jobs/${jobId}/messages`;
}

/** The messages of one job among the queued writes, oldest first. */
export function queuedMessages(writes: readonly QueuedWrite[], jobId: string): QueuedMessage[] {
  const path = messagesPath(jobId);
  const out: QueuedMessage[] = [];
  for (const write of writes) {
    if (write.kind !== 'message' || write.method !== 'POST' || write.path !== path) continue;
    const body = (write.body as { body?: unknown } | null | undefined)?.body;
    out.push({ writeId: write.id, body: typeof body === 'string' ? body : '', at: new Date(write.queuedAt).toISOString() });
  }
  return out;
}

/** What is known of the messages' fates besides the queue and the conversation. */
export interface KnownFates {
  /** Write ids a replay saw refused for good. */
  refused: ReadonlySet<string>;
  /** Write ids a replay dropped for age. */
  expired: ReadonlySet<string>;
}

export const NO_FATES: KnownFates = { refused: new Set(), expired: new Set() };

/** What a finished load tells: it started as `generation`, with these write ids queued. */
export interface Settlement {
  generation: number;
  queuedAtStart: ReadonlySet<string>;
}

/**
 * The next list. `queued` is the queue's messages of this job now; `delivered` the keys of the
 * last conversation loaded. A message leaves the list when the conversation carries its key.
 * With a `settlement` (a load that has just answered), a message shown before that load began,
 * missing from the queue when it began and missing from its answer was not delivered, even when
 * no replay of this screen saw why (another window replayed it): it shows as not sent.
 */
export function reconcile(
  shown: readonly PendingMessage[],
  queued: readonly QueuedMessage[],
  delivered: ReadonlySet<string>,
  generation: number,
  fates: KnownFates = NO_FATES,
  settlement: Settlement | null = null,
): PendingMessage[] {
  const inQueue = new Set(queued.map((m) => m.writeId));
  const next: PendingMessage[] = [];
  const kept = new Set<string>();
  for (const message of shown) {
    if (delivered.has(message.writeId)) continue;
    kept.add(message.writeId);
    next.push({ ...message, fate: fateOf(message, inQueue, fates, settlement) });
  }
  for (const message of queued) {
    if (kept.has(message.writeId) || delivered.has(message.writeId)) continue;
    next.push({ ...message, fate: 'waiting', since: generation });
  }
  return next;
}

function fateOf(message: PendingMessage, inQueue: ReadonlySet<string>, fates: KnownFates, settlement: Settlement | null): PendingFate {
  if (fates.refused.has(message.writeId)) return 'refused';
  if (fates.expired.has(message.writeId)) return 'expired';
  if (inQueue.has(message.writeId)) return 'waiting';
  if (message.fate !== 'waiting') return message.fate;
  const settled = settlement !== null && message.since < settlement.generation && !settlement.queuedAtStart.has(message.writeId);
  return settled ? 'unsent' : 'waiting';
}

/** The line under a pending bubble. */
export function fateText(fate: PendingFate): string {
  switch (fate) {
    case 'waiting':
      return 'Waiting to send';
    case 'refused':
      return 'Not sent: the service refused it';
    case 'expired':
      return 'Not sent: it waited more than a day';
    case 'unsent':
      return 'Not sent';
  }
}
