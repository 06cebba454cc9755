import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fail, ok, setupApi } from '../core/api/testing';
import { MemoryStorage } from '../core/storage/memoryStorage';
import { LOCATION_DENIED, LOCATION_NOT_FOUND, NO_LOCATION_SERVICE, type PositionFix, type WatchFailure } from '../core/screen';
import { LocationSharing, SEND_FAILED, SHARE_FLAG_KEY } from './location';

/** A position watch the test drives: it hands out fixes and errors when told. */
function fakeWatch() {
  const watches: { onFix: (fix: PositionFix) => void; onError: (e: WatchFailure) => void; stopped: boolean }[] = [];
  const watch = vi.fn((onFix: (fix: PositionFix) => void, onError: (e: WatchFailure) => void) => {
    const w = { onFix, onError, stopped: false };
    watches.push(w);
    return () => void (w.stopped = true);
  });
  const last = () => watches[watches.length - 1]!;
  const fix = (at: number, accuracyM: number | null = 13) =>
    last().onFix({ latitude: 39.57, longitude: -104.85, accuracyM, at: new Date(at).toISOString() });
  return { watch, watches, last, fix };
}

const T = Date.parse('2026-12-16T15:00:00Z');

describe('location sharing', () => {
  let now = T;
  beforeEach(() => {
    vi.useFakeTimers();
    now = T;
  });
  afterEach(() => vi.useRealTimers());

  function setup(answers: Response[] = []) {
    const device = fakeWatch();
    const storage = new MemoryStorage();
    const { api, requests, transport } = setupApi({ token: 'tok', answers });
    const sharing = new LocationSharing({ source: () => ({ watch: device.watch }), now: () => now, storage: () => storage });
    return { device, storage, api, requests, transport, sharing };
  }

  const settle = () => vi.advanceTimersByTimeAsync(0);

  it('sends the first fix, drops one 10 s later, and sends at 31 s although the first attempt failed', async () => {
    const { device, api, requests, sharing } = setup([fail(503, 'unavailable', 'Down for a moment.'), ok(null)]);
    const started = sharing.share(api, 'j1');
    device.fix(now - 2000);
    expect(await started).toBe(true);
    await settle();
    expect(requests).toHaveLength(1);
    expect(requests[0]!.method).toBe('PUT');
    expect(requests[0]!.url).toMatch(/\/jobs\/j1\/position$/);
    expect(JSON.parse(requests[0]!.body!)).toEqual({
      latitude: 39.57,
      longitude: -104.85,
      accuracyM: 13,
      at: new Date(T - 2000).toISOString(),
    });
    expect(sharing.current).toEqual({ jobId: 'j1', lastSentAt: null, problem: SEND_FAILED });

    now = T + 10_000;
    device.fix(now, null);
    await settle();
    expect(requests).toHaveLength(1);

    now = T + 31_000;
    device.fix(now, null);
    await settle();
    expect(requests).toHaveLength(2);
    expect(JSON.parse(requests[1]!.body!).accuracyM).toBeNull();
    expect(sharing.current).toEqual({ jobId: 'j1', lastSentAt: T + 31_000, problem: null });
  });

  it.each(['conflict', 'forbidden', 'not_found'])('a %s answer ends sharing without a further call', async (code) => {
    const { device, api, requests, sharing, storage } = setup([fail(409, code, 'No longer yours.')]);
    const started = sharing.share(api, 'j1');
    device.fix(now);
    await started;
    await settle();
    expect(sharing.current).toEqual({ jobId: null, lastSentAt: null, problem: null });
    expect(device.last().stopped).toBe(true);
    now += 60_000;
    device.fix(now);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(requests).toHaveLength(1);
    // The wish stays: the next en-route job resumes sharing.
    expect(storage.getItem(SHARE_FLAG_KEY)).toBe('on');
  });

  it('a 401 on a send ends the watch and forgets the wish', async () => {
    const { device, api, requests, sharing, storage } = setup([fail(401, 'unauthenticated', 'Signed out.')]);
    const started = sharing.share(api, 'j1');
    device.fix(now);
    await started;
    await settle();
    expect(device.last().stopped).toBe(true);
    expect(sharing.current.jobId).toBeNull();
    expect(storage.getItem(SHARE_FLAG_KEY)).toBeNull();
    expect(requests).toHaveLength(1);
  });

  it('signing out ends the watch within seconds, with no call', async () => {
    const { device, api, requests, sharing } = setup([ok(null)]);
    const started = sharing.share(api, 'j1');
    device.fix(now);
    await started;
    await settle();
    api.tokens.clear();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(device.last().stopped).toBe(true);
    expect(sharing.current.jobId).toBeNull();
    expect(requests).toHaveLength(1);
  });

  it.each([
    { name: 'refused', error: 'denied' as const, problem: LOCATION_DENIED },
    { name: 'not found', error: 'unavailable' as const, problem: LOCATION_NOT_FOUND },
  ])('a start that is $name fails, stops the watch and sets no flag', async ({ error, problem }) => {
    const { device, api, sharing, storage } = setup();
    const started = sharing.share(api, 'j1');
    await settle();
    device.last().onError(error);
    expect(await started).toBe(false);
    expect(device.last().stopped).toBe(true);
    expect(sharing.current).toEqual({ jobId: null, lastSentAt: null, problem });
    expect(storage.getItem(SHARE_FLAG_KEY)).toBeNull();
  });

  it('a device without a location service cannot share', async () => {
    const storage = new MemoryStorage();
    const { api } = setupApi({ token: 'tok' });
    const sharing = new LocationSharing({ source: () => null, now: () => now, storage: () => storage });
    expect(await sharing.share(api, 'j1')).toBe(false);
    expect(sharing.current.problem).toBe(NO_LOCATION_SERVICE);
  });

  it('"Stop" forgets the wish, ends the watch and sends the DELETE, ignoring its failure', async () => {
    const { device, api, requests, sharing, storage } = setup([ok(null), fail(500, 'internal', 'Broken.')]);
    const started = sharing.share(api, 'j1');
    device.fix(now);
    await started;
    await settle();
    expect(storage.getItem(SHARE_FLAG_KEY)).toBe('on');
    sharing.stop(api);
    await settle();
    expect(storage.getItem(SHARE_FLAG_KEY)).toBeNull();
    expect(device.last().stopped).toBe(true);
    expect(requests.map((r) => r.method)).toEqual(['PUT', 'DELETE']);
    expect(sharing.current.jobId).toBeNull();
  });

  it('starting for another job stops the first watch; a late answer of the first changes nothing', async () => {
    const { device, api, sharing, transport } = setup();
    let release!: () => void;
    transport.queue(() => new Promise((resolve) => (release = () => resolve(ok(null)))));
    const first = sharing.share(api, 'j1');
    device.fix(now);
    await first;
    const firstWatch = device.last();
    const second = sharing.start(api, 'j2');
    expect(firstWatch.stopped).toBe(true);
    release();
    await settle();
    expect(sharing.current.jobId).toBeNull();
    now += 40_000;
    transport.queue(ok(null));
    device.fix(now);
    expect(await second).toBe(true);
    await settle();
    expect(sharing.current).toEqual({ jobId: 'j2', lastSentAt: now, problem: null });
  });

  it('starting the job already shared with a running watch changes nothing', async () => {
    const { device, api, sharing } = setup([ok(null)]);
    const started = sharing.share(api, 'j1');
    device.fix(now);
    await started;
    expect(await sharing.start(api, 'j1')).toBe(true);
    expect(device.watch).toHaveBeenCalledTimes(1);
  });
});
