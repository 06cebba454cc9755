import type { QueuedWrite } from '../../core/storage';
import { queuedMessages, reconcile, type PendingMessage, type QueuedMessage } from './pending';

const T = '2026-03-01T12:00:00.000Z';

function write(id: string, path = '/jobs/j1/messages', body: unknown = { body: `text ${id}` }): QueuedWrite {
  return { id, kind: 'message', method: 'POST', path, body, queuedAt: Date.parse(T), attempts: 0 };
}

function queued(...ids: string[]): QueuedMessage[] {
  return ids.map((id) => ({ writeId: id, body: `text ${id}`, at: T }));
}

function shown(id: string, fate: PendingMessage['fate'] = 'waiting', since = 0): PendingMessage {
  return { writeId: id, body: `text ${id}`, at: T, fate, since };
}

const none = new Set<string>();
const fates = (refused: string[] = [], expired: string[] = []) => ({ refused: new Set(refused), expired: new Set(expired) });

describe('queued messages of a job', () => {
  it('takes only this job’s message posts, oldest first, with their text and queue time', () => {
    const writes: QueuedWrite[] = [
      write('a'),
      write('b', '/jobs/j2/messages'),
      { ...write('c'), kind: 'eta' },
      { ...write('d'), method: 'PUT' },
      write('e', '/jobs/j1/messages', null),
      write('f'),
    ];
    expect(queuedMessages(writes, 'j1')).toEqual([
      { writeId: 'a', body: 'text a', at: T },
      { writeId: 'e', body: '', at: T },
      { writeId: 'f', body: 'text f', at: T },
    ]);
  });
});

describe('the pending list', () => {
  type Row = {
    name: string;
    shown: PendingMessage[];
    queued: QueuedMessage[];
    delivered?: string[];
    fates?: ReturnType<typeof fates>;
    settlement?: { generation: number; queuedAtStart: string[] };
    out: [string, PendingMessage['fate']][];
  };
  const rows: Row[] = [
    {
      name: 'shows what waits in the queue, also what an earlier run or another window queued',
      shown: [],
      queued: queued('a', 'b'),
      out: [
        ['a', 'waiting'],
        ['b', 'waiting'],
      ],
    },
    // The fault the list exists for: a replay that failed leaves the message queued, so it stays.
    {
      name: 'keeps a message whose replay failed: it is still queued',
      shown: [shown('a')],
      queued: queued('a'),
      settlement: { generation: 5, queuedAtStart: ['a'] },
      out: [['a', 'waiting']],
    },
    {
      name: 'drops a message once the conversation carries its key',
      shown: [shown('a'), shown('b')],
      queued: queued('b'),
      delivered: ['a'],
      out: [['b', 'waiting']],
    },
    {
      name: 'drops a delivered message even while a lost answer keeps it queued',
      shown: [shown('a')],
      queued: queued('a'),
      delivered: ['a'],
      out: [],
    },
    { name: 'shows a refused message as refused', shown: [shown('a')], queued: [], fates: fates(['a']), out: [['a', 'refused']] },
    { name: 'shows an expired message as expired', shown: [shown('a')], queued: [], fates: fates([], ['a']), out: [['a', 'expired']] },
    {
      name: 'keeps a message that has just left the queue as waiting until a later load tells',
      shown: [shown('a')],
      queued: [],
      out: [['a', 'waiting']],
    },
    {
      name: 'a load begun after it left the queue without its key: not sent',
      shown: [shown('a', 'waiting', 1)],
      queued: [],
      settlement: { generation: 2, queuedAtStart: [] },
      out: [['a', 'unsent']],
    },
    {
      name: 'a load begun while it was queued does not decide',
      shown: [shown('a', 'waiting', 1)],
      queued: [],
      settlement: { generation: 2, queuedAtStart: ['a'] },
      out: [['a', 'waiting']],
    },
    {
      name: 'a load begun before it was shown does not decide',
      shown: [shown('a', 'waiting', 2)],
      queued: [],
      settlement: { generation: 2, queuedAtStart: [] },
      out: [['a', 'waiting']],
    },
    {
      name: 'a refused or expired message stays so',
      shown: [shown('a', 'refused'), shown('b', 'expired')],
      queued: [],
      settlement: { generation: 9, queuedAtStart: [] },
      out: [
        ['a', 'refused'],
        ['b', 'expired'],
      ],
    },
  ];
  it.each(rows)('$name', (row) => {
    const settlement = row.settlement
      ? { generation: row.settlement.generation, queuedAtStart: new Set(row.settlement.queuedAtStart) }
      : null;
    const next = reconcile(row.shown, row.queued, new Set(row.delivered ?? []), 3, row.fates, settlement);
    expect(next.map((m) => [m.writeId, m.fate])).toEqual(row.out);
  });

  it('stamps newly shown messages with the current generation and never shows one twice', () => {
    const first = reconcile([], queued('a'), none, 4);
    expect(first).toEqual([{ writeId: 'a', body: 'text a', at: T, fate: 'waiting', since: 4 }]);
    expect(reconcile(first, queued('a'), none, 7)).toEqual(first);
  });
});
