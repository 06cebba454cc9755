import type { Clock } from './cache';
import { QUEUEABLE_KINDS, QueueStore, type QueuedWrite } from './queueStore';

/** At most this many writes wait; older ones are discarded at enqueue time. */
export const QUEUE_LIMIT = 100;

/** A queued write older than this (24 hours) is dropped when a replay reaches it. */
export const QUEUE_MAX_AGE_MS = 86_400_000;

/** A write as handed to `enqueue`: the queue stamps `queuedAt` and `attempts` itself. */
export type NewQueuedWrite = Omit<QueuedWrite, 'queuedAt' | 'attempts'>;

/** What the sender reports for one replayed write. */
export type SendReport = { ok: true } | { ok: false; status: number; retryable: boolean };

/** Sends one queued write (the API client sends it through its request pipeline). */
export type QueueSender = (write: QueuedWrite) => Promise<SendReport>;

/** A write the service refused for good, with the status of the refusal. */
export interface RejectedWrite {
  write: QueuedWrite;
  status: number;
}

/** What one replay did with each write. */
export interface ReplayReport {
  sent: QueuedWrite[];
  retained: QueuedWrite[];
  dropped: QueuedWrite[];
  rejected: RejectedWrite[];
}

/** The text of the refusal of a kind that must not wait offline. */
export function refusalText(kind: string): string {
  return `"${kind}" must not be queued offline — it has to succeed or fail in front of the user.`;
}

/**
 * Writes that wait for a connection, replayed in the order they were queued (strictly so within
 * each conversation). Replays are
 * single-flight: a flush requested while one runs joins it.
 */
export class OfflineQueue {
  private running: Promise<ReplayReport> | null = null;

  constructor(
    private readonly store: QueueStore = new QueueStore(),
    private readonly now: Clock = Date.now,
  ) {}

  /** Appends a write (keeping the newest 100) and yields the stored array; refuses kinds that must not wait. */
  enqueue(write: NewQueuedWrite): QueuedWrite[] {
    if (!(QUEUEABLE_KINDS as readonly string[]).includes(write.kind)) throw new Error(refusalText(write.kind));
    const writes = [...this.store.read(), { ...write, queuedAt: this.now(), attempts: 0 }].slice(-QUEUE_LIMIT);
    this.store.write(writes);
    return writes;
  }

  /** Takes one write out of the queue (a send that failed for a reason other than the connection). */
  remove(id: string): void {
    const writes = this.store.read();
    const kept = writes.filter((w) => w.id !== id);
    if (kept.length !== writes.length) this.store.write(kept);
  }

  /** The stored writes (their number is what screens show). */
  pending(): QueuedWrite[] {
    return this.store.read();
  }

  /** Replays the queue with the sender; while one replay runs, every caller gets that one. */
  flush(sender: QueueSender): Promise<ReplayReport> {
    if (this.running) return this.running;
    const replay = this.replay(sender).finally(() => {
      this.running = null;
    });
    this.running = replay;
    return replay;
  }

  /**
   * One pass, oldest first. A retryable failure holds back the later writes of its own
   * conversation (its path), so they still arrive in order; writes to other conversations go on,
   * since a service that fails one job's messages may well take another's. Only a failure without
   * any answer (no connection) holds back everything, as every other send would fail the same way.
   */
  private async replay(sender: QueueSender): Promise<ReplayReport> {
    const snapshot = this.store.read();
    const report: ReplayReport = { sent: [], retained: [], dropped: [], rejected: [] };
    let offline = false;
    const heldPaths = new Set<string>();
    for (const write of snapshot) {
      if (offline || heldPaths.has(write.path)) {
        report.retained.push(write);
      } else if (this.now() - write.queuedAt > QUEUE_MAX_AGE_MS) {
        report.dropped.push(write);
      } else {
        const result = await sendSafely(sender, write);
        if (result.ok) {
          report.sent.push(write);
        } else if (result.retryable) {
          report.retained.push({ ...write, attempts: write.attempts + 1 });
          heldPaths.add(write.path);
          if (result.status === 0) offline = true;
        } else {
          report.rejected.push({ write, status: result.status });
        }
      }
    }
    this.storeKept(snapshot, report.retained);
    return report;
  }

  /**
   * Stores what the replay kept, merged with what changed while it ran: writes enqueued meanwhile
   * (ids not in the snapshot) follow the kept ones, and a kept write that vanished meanwhile (the
   * device was cleared at sign-out, or it was trimmed) is not brought back.
   */
  private storeKept(snapshot: readonly QueuedWrite[], kept: readonly QueuedWrite[]): void {
    const current = this.store.read();
    const snapshotIds = new Set(snapshot.map((w) => w.id));
    const stillStored = new Set(current.map((w) => w.id));
    const arrived = current.filter((w) => !snapshotIds.has(w.id));
    const survivors = kept.filter((w) => stillStored.has(w.id));
    const next = [...survivors, ...arrived].slice(-QUEUE_LIMIT);
    if (next.length === current.length && next.every((w, i) => sameWrite(w, current[i]))) return;
    this.store.write(next);
  }
}

function sameWrite(a: QueuedWrite, b: QueuedWrite | undefined): boolean {
  return b !== undefined && a.id === b.id && a.attempts === b.attempts;
}

/** A sender that throws is treated like no connection: the write waits for the next replay. */
async function sendSafely(sender: QueueSender, write: QueuedWrite): Promise<SendReport> {
  try {
    return await sender(write);
  } catch {
    return { ok: false, status: 0, retryable: true };
  }
}
