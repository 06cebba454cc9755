import { deferred, installFakeHost, removeFakeHost, type FakeHost } from './fakeHost';
import { CHECK_EVERY_MS, startUpdateChecker, type UpdateChecker, type UpdateState } from './updateChecker';

const MINUTE = 60_000;
const settle = () => vi.advanceTimersByTimeAsync(0);
const focus = async () => {
  window.dispatchEvent(new Event('focus'));
  await settle();
};

/** A host whose feed offers `offer` (null: nothing newer); download, install and relaunch succeed unless told. */
function updateHost(offer: { rid: number; version: string } | null): FakeHost {
  return installFakeHost({
    'updater.check': () => offer,
    'updater.download': () => null,
    'updater.install': () => null,
    'process.relaunch': () => null,
  });
}

const checks = (host: FakeHost) => host.callsTo('updater.check').length;

let checker: UpdateChecker | undefined;
let reports: UpdateState[];

function start(): UpdateChecker {
  reports = [];
  checker = startUpdateChecker((state) => reports.push(state));
  return checker;
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  checker?.stop();
  checker = undefined;
  removeFakeHost();
  vi.useRealTimers();
});

describe('update checker schedule', () => {
  it('does nothing at all outside the desktop host', async () => {
    const addListener = vi.spyOn(window, 'addEventListener');
    start();
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS);
    expect(reports).toEqual([]);
    expect(addListener).not.toHaveBeenCalledWith('focus', expect.anything());
  });

  it('checks at once and every six hours when there is nothing newer, reporting nothing', async () => {
    const host = updateHost(null);
    start();
    await settle();
    expect(checks(host)).toBe(1);
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS - 1);
    expect(checks(host)).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(checks(host)).toBe(2);
    expect(reports).toEqual([]);
  });

  it.each([
    { minutes: 59, more: 0 },
    { minutes: 60, more: 1 },
    { minutes: 61, more: 1 },
  ])('on focus $minutes minutes after the last check begun makes $more more checks', async ({ minutes, more }) => {
    const host = updateHost(null);
    start();
    await settle();
    await vi.advanceTimersByTimeAsync(minutes * MINUTE);
    await focus();
    expect(checks(host)).toBe(1 + more);
  });

  it('counts from the last check begun, including a scheduled one', async () => {
    const host = updateHost(null);
    start();
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS + 30 * MINUTE);
    await focus();
    expect(checks(host)).toBe(2);
  });

  it('never overlaps checks: a trigger while one is running is dropped', async () => {
    const host = updateHost(null);
    const slow = deferred<null>();
    host.handlers['updater.check'] = () => slow.promise;
    const { check } = start();
    await settle();
    await check();
    expect(checks(host)).toBe(1);
    slow.resolve(null);
    await settle();
    host.handlers['updater.check'] = () => null;
    await check();
    expect(checks(host)).toBe(2);
  });

  it('tries again at the next tick after a failed download, without reporting', async () => {
    const host = updateHost({ rid: 7, version: '0.2.3' });
    host.handlers['updater.download'] = () => {
      throw new Error('signature refused');
    };
    start();
    await settle();
    expect(reports).toEqual([]);
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS);
    expect(checks(host)).toBe(2);
  });

  it('treats an answer without a handle as no update', async () => {
    updateHost({ version: '0.2.3' } as { rid: number; version: string });
    start();
    await settle();
    expect(reports).toEqual([]);
  });

  it('ends everything on stop, and an answer arriving afterwards is not reported', async () => {
    const host = updateHost({ rid: 7, version: '0.2.3' });
    const slow = deferred<null>();
    host.handlers['updater.download'] = () => slow.promise;
    const { stop } = start();
    await settle();
    stop();
    slow.resolve(null);
    await settle();
    await vi.advanceTimersByTimeAsync(2 * CHECK_EVERY_MS);
    await focus();
    expect(checks(host)).toBe(1);
    expect(reports).toEqual([]);
  });
});

describe('a downloaded update', () => {
  it('is reported ready and blocks further checks until a restart', async () => {
    const host = updateHost({ rid: 7, version: '0.2.3' });
    start();
    await settle();
    expect(host.callsTo('updater.download')).toEqual([{ rid: 7 }]);
    expect(reports).toEqual([{ kind: 'ready', version: '0.2.3' }]);
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS + 2 * 60 * MINUTE);
    await focus();
    expect(checks(host)).toBe(1);
  });

  it('installs and relaunches on restart', async () => {
    const host = updateHost({ rid: 7, version: '0.2.3' });
    const { restart } = start();
    await settle();
    await restart();
    expect(reports.at(-1)).toEqual({ kind: 'installing', version: '0.2.3' });
    expect(host.callsTo('updater.install')).toEqual([{ rid: 7 }]);
    expect(host.callsTo('process.relaunch')).toHaveLength(1);
  });

  it('does nothing on restart while nothing is downloaded', async () => {
    const host = updateHost(null);
    const { restart } = start();
    await settle();
    await restart();
    expect(reports).toEqual([]);
    expect(host.callsTo('updater.install')).toEqual([]);
  });

  it.each(['updater.install', 'process.relaunch'])('reports failed when %s fails, and a later check may offer it again', async (step) => {
    const host = updateHost({ rid: 7, version: '0.2.3' });
    host.handlers[step] = () => {
      throw new Error(`${step} failed`);
    };
    const { restart } = start();
    await settle();
    await restart();
    expect(reports).toEqual([
      { kind: 'ready', version: '0.2.3' },
      { kind: 'installing', version: '0.2.3' },
      { kind: 'failed', version: '0.2.3' },
    ]);
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS);
    expect(checks(host)).toBe(2);
    expect(reports.at(-1)).toEqual({ kind: 'ready', version: '0.2.3' });
  });

  it('installs once when restart is pressed twice', async () => {
    const host = updateHost({ rid: 7, version: '0.2.3' });
    const slow = deferred<null>();
    host.handlers['updater.install'] = () => slow.promise;
    const { restart } = start();
    await settle();
    void restart();
    void restart();
    slow.resolve(null);
    await settle();
    expect(host.callsTo('updater.install')).toHaveLength(1);
  });
});
