import { MemoryStorage } from './memoryStorage';
import { OfflineQueue, type QueueSender, type SendReport } from './offlineQueue';
import { QueueStore, type QueuedWrite } from './queueStore';
import { createClearDevice } from './clearDevice';

const T0 = 1_700_000_000_000;
const DAY = 86_400_000;

function setup() {
  const storage = new MemoryStorage();
  let now = T0;
  const queue = new OfflineQueue(new QueueStore(() => storage), () => now);
  const message = (id: string) => ({ id, kind: 'message' as const, method: 'POST', path: `/jobs/j1/messages`, body: { body: id } });
  return {
    storage,
    queue,
    message,
    setNow: (ms: number) => {
      now = ms;
    },
    stored: (): QueuedWrite[] => JSON.parse(storage.getItem('umbra.queue.v1') ?? '[]'),
  };
}

/** A sender answering from a table by write id (ok by default), recording what it sent. */
function scripted(answers: Record<string, SendReport> = {}) {
  const sent: string[] = [];
  const sender: QueueSender = async (write) => {
    sent.push(write.id);
    return answers[write.id] ?? { ok: true };
  };
  return { sender, sent };
}

describe('enqueue', () => {
  it('stamps queuedAt and attempts 0 and yields the stored array', () => {
    const { queue, message, stored } = setup();
    const result = queue.enqueue(message('a'));
    expect(result).toEqual([{ ...message('a'), queuedAt: T0, attempts: 0 }]);
    expect(stored()).toEqual(result);
    expect(queue.pending()).toHaveLength(1);
  });

  it.each(['message', 'eta', 'availability'])('accepts the kind %s', (kind) => {
    const { queue, message } = setup();
    expect(() => queue.enqueue({ ...message('a'), kind: kind as 'message' })).not.toThrow();
  });

  it.each(['payment', 'post', ''])('refuses the kind "%s" and stores nothing', (kind) => {
    const { queue, message, storage } = setup();
    expect(() => queue.enqueue({ ...message('a'), kind: kind as 'message' })).toThrow(
      `"${kind}" must not be queued offline — it has to succeed or fail in front of the user.`,
    );
    expect(storage.snapshot()).toEqual({});
  });

  it('keeps only the newest 100: the 101st enqueue discards the oldest', () => {
    const { queue, message, stored } = setup();
    for (let i = 1; i <= 100; i++) queue.enqueue(message(`w${i}`));
    expect(stored()).toHaveLength(100);
    queue.enqueue(message('w101'));
    const ids = stored().map((w) => w.id);
    expect(ids).toHaveLength(100);
    expect(ids[0]).toBe('w2');
    expect(ids[99]).toBe('w101');
  });
});

describe('flush', () => {
  it('sends everything in order and empties the queue', async () => {
    const { queue, message, stored } = setup();
    ['a', 'b', 'c'].forEach((id) => queue.enqueue(message(id)));
    const { sender, sent } = scripted();
    const report = await queue.flush(sender);
    expect(sent).toEqual(['a', 'b', 'c']);
    expect(report.sent.map((w) => w.id)).toEqual(['a', 'b', 'c']);
    expect(stored()).toEqual([]);
  });

  it('stops at a 503 on the first: one retained with attempts 1, the others unchanged, nothing sent', async () => {
    const { queue, message, stored } = setup();
    ['a', 'b', 'c'].forEach((id) => queue.enqueue(message(id)));
    const { sender, sent } = scripted({ a: { ok: false, status: 503, retryable: true } });
    const report = await queue.flush(sender);
    expect(sent).toEqual(['a']);
    expect(report.sent).toEqual([]);
    expect(report.retained.map((w) => [w.id, w.attempts])).toEqual([
      ['a', 1],
      ['b', 0],
      ['c', 0],
    ]);
    expect(stored().map((w) => [w.id, w.attempts])).toEqual([
      ['a', 1],
      ['b', 0],
      ['c', 0],
    ]);
    // A second failing replay counts again; there is no limit on attempts.
    await queue.flush(sender);
    expect(stored().map((w) => w.attempts)).toEqual([2, 0, 0]);
  });

  it('rejects a 400 on the second and sends the first and third; the queue ends empty', async () => {
    const { queue, message, stored } = setup();
    ['a', 'b', 'c'].forEach((id) => queue.enqueue(message(id)));
    const { sender, sent } = scripted({ b: { ok: false, status: 400, retryable: false } });
    const report = await queue.flush(sender);
    expect(sent).toEqual(['a', 'b', 'c']);
    expect(report.sent.map((w) => w.id)).toEqual(['a', 'c']);
    expect(report.rejected).toEqual([{ write: expect.objectContaining({ id: 'b' }), status: 400 }]);
    expect(stored()).toEqual([]);
  });

  it.each([
    { name: 'a 503 holds back only its own conversation', failure: { ok: false, status: 503, retryable: true }, sent: ['b1', 'c1'] },
    { name: 'a 429 holds back only its own conversation', failure: { ok: false, status: 429, retryable: true }, sent: ['b1', 'c1'] },
    { name: 'no connection holds back every conversation', failure: { ok: false, status: 0, retryable: true }, sent: [] },
  ] as const)('$name', async ({ failure, sent: expectedSent }) => {
    const { queue, stored } = setup();
    const to = (job: string, id: string) => ({
      id,
      kind: 'message' as const,
      method: 'POST',
      path: `/jobs/${job}/messages`,
      body: { body: id },
    });
    [to('j1', 'a1'), to('j2', 'b1'), to('j1', 'a2'), to('j3', 'c1')].forEach((w) => queue.enqueue(w));
    const { sender, sent } = scripted({ a1: failure });
    const report = await queue.flush(sender);
    expect(report.sent.map((w) => w.id)).toEqual(expectedSent);
    expect(sent).toEqual(['a1', ...expectedSent]);
    // The held conversation keeps its order: a2 never overtakes a1.
    expect(stored().map((w) => [w.id, w.attempts])).toEqual(
      expectedSent.length > 0
        ? [
            ['a1', 1],
            ['a2', 0],
          ]
        : [
            ['a1', 1],
            ['b1', 0],
            ['a2', 0],
            ['c1', 0],
          ],
    );
  });

  it('remove takes one write out and leaves the others in order', () => {
    const { queue, message, stored } = setup();
    ['a', 'b', 'c'].forEach((id) => queue.enqueue(message(id)));
    queue.remove('b');
    queue.remove('missing');
    expect(stored().map((w) => w.id)).toEqual(['a', 'c']);
  });

  it('treats a sender that throws as no connection', async () => {
    const { queue, message, stored } = setup();
    queue.enqueue(message('a'));
    const report = await queue.flush(async () => {
      throw new Error('boom');
    });
    expect(report.retained.map((w) => w.attempts)).toEqual([1]);
    expect(stored()).toHaveLength(1);
  });

  it.each([
    { name: 'exactly 24 hours old is still sent', age: DAY, sent: ['a'], dropped: [] as string[] },
    { name: 'a millisecond older is dropped unsent', age: DAY + 1, sent: [], dropped: ['a'] },
  ])('$name', async ({ age, sent: expectedSent, dropped }) => {
    const { queue, message, setNow, stored } = setup();
    queue.enqueue(message('a'));
    setNow(T0 + age);
    const { sender, sent } = scripted();
    const report = await queue.flush(sender);
    expect(sent).toEqual(expectedSent);
    expect(report.dropped.map((w) => w.id)).toEqual(dropped);
    expect(stored()).toEqual([]);
  });

  it('keeps a write unchanged behind a retryable failure even when it is over 24 hours old', async () => {
    const { queue, message, setNow, stored } = setup();
    setNow(T0 + 10);
    queue.enqueue(message('a'));
    setNow(T0);
    queue.enqueue(message('old'));
    setNow(T0 + DAY + 5);
    const { sender, sent } = scripted({ a: { ok: false, status: 429, retryable: true } });
    const report = await queue.flush(sender);
    expect(sent).toEqual(['a']);
    expect(report.dropped).toEqual([]);
    expect(stored().map((w) => [w.id, w.attempts])).toEqual([
      ['a', 1],
      ['old', 0],
    ]);
  });

  it('joins a running replay: a second flush yields the same report and its sender is not used', async () => {
    const { queue, message } = setup();
    queue.enqueue(message('a'));
    let release!: () => void;
    const first = vi.fn<QueueSender>(() => new Promise<SendReport>((resolve) => (release = () => resolve({ ok: true }))));
    const second = vi.fn<QueueSender>(async () => ({ ok: true }));
    const p1 = queue.flush(first);
    const p2 = queue.flush(second);
    expect(p2).toBe(p1);
    await Promise.resolve();
    release();
    const [r1, r2] = await Promise.all([p1, p2]);
    expect(r1).toBe(r2);
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).not.toHaveBeenCalled();
    // Once finished, the next flush is a new replay.
    queue.enqueue(message('b'));
    await queue.flush(second);
    expect(second).toHaveBeenCalledTimes(1);
  });

  it('keeps a write enqueued while a replay runs, after the kept ones', async () => {
    const { queue, message, stored } = setup();
    ['a', 'b'].forEach((id) => queue.enqueue(message(id)));
    let answerA!: (r: SendReport) => void;
    const replay = queue.flush((write) =>
      write.id === 'a' ? new Promise<SendReport>((resolve) => (answerA = resolve)) : Promise.resolve({ ok: true }),
    );
    await Promise.resolve();
    queue.enqueue(message('late'));
    answerA({ ok: false, status: 0, retryable: true });
    const report = await replay;
    expect(report.retained.map((w) => w.id)).toEqual(['a', 'b']);
    expect(stored().map((w) => [w.id, w.attempts])).toEqual([
      ['a', 1],
      ['b', 0],
      ['late', 0],
    ]);
  });

  it('keeps a write enqueued while a replay that sends everything runs', async () => {
    const { queue, message, stored } = setup();
    queue.enqueue(message('a'));
    let answer!: (r: SendReport) => void;
    const replay = queue.flush(() => new Promise<SendReport>((resolve) => (answer = resolve)));
    await Promise.resolve();
    queue.enqueue(message('late'));
    answer({ ok: true });
    await replay;
    expect(stored().map((w) => w.id)).toEqual(['late']);
  });

  it('does not bring writes back when the device was cleared during the replay', async () => {
    const { queue, message, storage } = setup();
    ['a', 'b'].forEach((id) => queue.enqueue(message(id)));
    let answer!: (r: SendReport) => void;
    const replay = queue.flush(() => new Promise<SendReport>((resolve) => (answer = resolve)));
    await Promise.resolve();
    createClearDevice(() => storage)();
    answer({ ok: false, status: 503, retryable: true });
    await replay;
    expect(storage.snapshot()).toEqual({});
  });
});
