import { browserStorage, readKey, writeKey, type StorageSource } from './storage';

/** The local-storage key of the offline queue. */
export const QUEUE_KEY = 'umbra.queue.v1';

/** The kinds of write that may wait in the offline queue (the API client queues only "message"). */
export const QUEUEABLE_KINDS = ['message', 'eta', 'availability'] as const;

/** A kind of write that may wait in the offline queue. */
export type QueuedWriteKind = (typeof QUEUEABLE_KINDS)[number];

/** One write waiting to be sent, as the request pipeline will send it. */
export interface QueuedWrite {
  /** The write id, also sent as `Idempotency-Key` on every attempt. */
  id: string;
  kind: QueuedWriteKind;
  method: string;
  path: string;
  body?: unknown;
  /** When it was queued, ms since 1970. */
  queuedAt: number;
  /** How many replays failed with a retryable failure. */
  attempts: number;
}

function isQueuedWrite(value: unknown): value is QueuedWrite {
  if (value === null || typeof value !== 'object') return false;
  const w = value as Record<string, unknown>;
  return (
    typeof w.id === 'string' &&
    typeof w.kind === 'string' &&
    (QUEUEABLE_KINDS as readonly string[]).includes(w.kind) &&
    typeof w.method === 'string' &&
    typeof w.path === 'string' &&
    typeof w.queuedAt === 'number' &&
    typeof w.attempts === 'number'
  );
}

/** The stored array of queued writes. */
export class QueueStore {
  constructor(private readonly storage: StorageSource = browserStorage) {}

  /**
   * The stored writes; an empty array when absent, not valid JSON or not an array. Elements that
   * are not well-formed writes are left out rather than replayed as garbage.
   */
  read(): QueuedWrite[] {
    const text = readKey(this.storage, QUEUE_KEY);
    if (text === null) return [];
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      return [];
    }
    return Array.isArray(parsed) ? parsed.filter(isQueuedWrite) : [];
  }

  /** Stores the array; failures are ignored. */
  write(writes: readonly QueuedWrite[]): void {
    writeKey(this.storage, QUEUE_KEY, JSON.stringify(writes));
  }
}
