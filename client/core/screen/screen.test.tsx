import { act, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import * as v from 'valibot';
import { ApiError, type ApiClient } from '../api';
import { fail, ok, setupApi, T0 } from '../api/testing';
import { confirmYesNo } from './confirm';
import { discardedNotice, signOutWhenSignedOut, waitingNotice } from './notices';
import { usePageAction } from './pageAction';
import {
  browserPositionSource,
  LOCATION_DENIED,
  LOCATION_NOT_FOUND,
  NO_LOCATION_SERVICE,
  startPositionWatch,
  type PositionFix,
  type PositionSource,
  type WatchFailure,
} from './position';
import { staleLine, useCachedRead } from './cachedRead';
import { repeatWhileVisible } from './repeat';

const Board = v.array(v.string());

function BoardScreen({ api, onSignedOut }: { api: ApiClient; onSignedOut?: () => void }) {
  const { view, failed } = useCachedRead(
    api,
    { cached: () => api.cachedView('board', Board), refresh: () => api.refreshCached('board', '/jobs', Board) },
    onSignedOut ? { onSignedOut } : {},
  );
  return (
    <>
      <p>{view ? view.data.join(', ') : 'Loading…'}</p>
      {staleLine('the board', view) && <p class="stale">{staleLine('the board', view)}</p>}
      {failed && <p>failed</p>}
    </>
  );
}

describe('cached-then-fresh read', () => {
  it('shows the cached view with its age, replaces it with the fresh one, and keeps it when a refresh fails', async () => {
    const { api, storage, requests } = setupApi({ answers: [fail(500, 'internal', 'Down.'), ok(['N2'])] });
    storage.setItem('umbra.cache.v1.board', JSON.stringify({ value: ['N1'], storedAt: T0 - 3 * 60_000 }));
    render(<BoardScreen api={api} />);
    expect(screen.getByText('N1')).toBeInTheDocument();
    expect(screen.getByText('Showing the board as of 3 minutes ago.')).toBeInTheDocument();
    await screen.findByText('failed');
    expect(screen.getByText('N1')).toBeInTheDocument();

    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    await screen.findByText('N2');
    expect(screen.queryByText(/Showing the board/)).toBeNull();
    expect(screen.queryByText('failed')).toBeNull();
    expect(requests.map((r) => r.method)).toEqual(['GET', 'GET']);
  });

  it('shows only the answer to the newest read: a late answer to an earlier one changes neither the view nor the cache', async () => {
    const gates: Array<(value: Response) => void> = [];
    const held = () => new Promise<Response>((resolve) => gates.push(resolve));
    const { api, storage } = setupApi({ token: 'tok', answers: [held, held] });
    render(<BoardScreen api={api} />);
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    await waitFor(() => expect(gates).toHaveLength(2));
    // The newer read (after an action, say) answers first; the poll's older one arrives late.
    await act(async () => gates[1]!(ok(['Matched'])));
    await screen.findByText('Matched');
    await act(async () => gates[0]!(ok(['Submitted'])));
    expect(screen.getByText('Matched')).toBeInTheDocument();
    expect(screen.queryByText('Submitted')).toBeNull();
    expect(JSON.parse(storage.getItem('umbra.cache.v1.board')!).value).toEqual(['Matched']);
  });

  it('on coming back online replays the offline queue first, then refreshes', async () => {
    const { api, requests } = setupApi({ token: 'tok', answers: [new TypeError('offline'), new TypeError('offline'), ok({}), ok(['N3'])] });
    await api.writeOrQueue('message', 'POST', '/jobs/j1/messages', { body: 'hi' });
    render(<BoardScreen api={api} />);
    await screen.findByText('failed');
    await act(async () => {
      window.dispatchEvent(new Event('online'));
    });
    await screen.findByText('N3');
    expect(requests.map((r) => `${r.method} ${new URL(r.url).pathname}`)).toEqual([
      'POST /api/v1/jobs/j1/messages',
      'GET /api/v1/jobs',
      'POST /api/v1/jobs/j1/messages',
      'GET /api/v1/jobs',
    ]);
  });

  it('goes back to sign-in when a refresh meets a 401', async () => {
    const onSignedOut = vi.fn();
    const { api } = setupApi({ token: 'tok', answers: [fail(401, 'unauthorized', 'Sign in again.')] });
    render(<BoardScreen api={api} onSignedOut={onSignedOut} />);
    await waitFor(() => expect(onSignedOut).toHaveBeenCalledTimes(1));
  });
});

describe('repeat while visible', () => {
  let state: DocumentVisibilityState = 'visible';
  beforeEach(() => {
    vi.useFakeTimers();
    state = 'visible';
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => state);
  });
  afterEach(() => vi.useRealTimers());

  const show = (next: DocumentVisibilityState) => {
    state = next;
    document.dispatchEvent(new Event('visibilitychange'));
  };

  it('ticks while visible, pauses while hidden (closed to the tray), resumes on show, and stops for good', () => {
    const tick = vi.fn();
    const stop = repeatWhileVisible(tick, 4_000);
    vi.advanceTimersByTime(8_000);
    expect(tick).toHaveBeenCalledTimes(2);
    show('hidden');
    vi.advanceTimersByTime(60_000);
    expect(tick).toHaveBeenCalledTimes(2);
    show('visible');
    vi.advanceTimersByTime(4_000);
    expect(tick).toHaveBeenCalledTimes(3);
    stop();
    show('hidden');
    show('visible');
    vi.advanceTimersByTime(60_000);
    expect(tick).toHaveBeenCalledTimes(3);
  });

  it('does not start while the page is hidden', () => {
    state = 'hidden';
    const tick = vi.fn();
    repeatWhileVisible(tick, 5_000)();
    vi.advanceTimersByTime(20_000);
    expect(tick).not.toHaveBeenCalled();
  });
});

describe('page actions', () => {
  function Page({ work, after }: { work: () => Promise<string | void>; after: () => void }) {
    const { busy, notice, run } = usePageAction<'choose' | 'cancel'>(after);
    const offline = 'No connection. This needs one, and nothing was changed.';
    return (
      <>
        <button type="button" disabled={busy !== null} onClick={() => void run('choose', work, offline)}>
          Choose
        </button>
        <button type="button" disabled={busy !== null} onClick={() => void run('cancel', work, offline)}>
          Cancel
        </button>
        <p>busy: {busy ?? 'none'}</p>
        {notice && <p role="status">{notice}</p>}
      </>
    );
  }

  it.each([
    { name: 'a sentence', outcome: async () => 'You chose Max.', notice: 'You chose Max.' },
    { name: 'nothing', outcome: async () => undefined, notice: null },
    {
      name: 'no connection',
      outcome: async () => Promise.reject(ApiError.offline()),
      notice: 'No connection. This needs one, and nothing was changed.',
    },
    {
      name: 'a service refusal',
      outcome: async () => Promise.reject(new ApiError('conflict', 'Someone else took this job.', 409)),
      notice: 'Someone else took this job.',
    },
    { name: 'anything else', outcome: async () => Promise.reject(new Error('x')), notice: 'Something went wrong.' },
  ])('$name: holds the busy key while it runs, then shows the notice and fetches again', async ({ outcome, notice }) => {
    let finish!: () => void;
    const gate = new Promise<void>((resolve) => (finish = resolve));
    const after = vi.fn();
    render(<Page work={() => gate.then(outcome)} after={after} />);
    await userEvent.click(screen.getByRole('button', { name: 'Choose' }));
    expect(screen.getByText('busy: choose')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled();
    await act(async () => finish());
    await waitFor(() => expect(after).toHaveBeenCalledTimes(1));
    expect(screen.getByText('busy: none')).toBeInTheDocument();
    if (notice === null) expect(screen.queryByRole('status')).toBeNull();
    else expect(screen.getByRole('status')).toHaveTextContent(notice);
  });

  it('runs one action at a time and clears the previous notice when the next starts', async () => {
    let calls = 0;
    let finish!: () => void;
    const work = () => {
      calls += 1;
      return calls === 1 ? Promise.resolve('First.') : new Promise<string>((resolve) => (finish = () => resolve('Second.')));
    };
    render(<Page work={work} after={() => undefined} />);
    await userEvent.click(screen.getByRole('button', { name: 'Choose' }));
    await screen.findByText('First.');
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByText('First.')).toBeNull();
    screen.getByRole('button', { name: 'Choose' }).removeAttribute('disabled');
    await userEvent.click(screen.getByRole('button', { name: 'Choose' }));
    expect(calls).toBe(2);
    await act(async () => finish());
    await screen.findByText('Second.');
  });
});

describe('position watch', () => {
  /** A source the test drives: it hands out fixes and failures when told. */
  function drivenSource() {
    let fix!: (f: PositionFix) => void;
    let failure!: (f: WatchFailure) => void;
    const stop = vi.fn();
    const source: PositionSource = {
      watch(onFix, onFailure) {
        fix = onFix;
        failure = onFailure;
        return stop;
      },
    };
    return { source, stop, fix: (f: PositionFix) => fix(f), failure: (f: WatchFailure) => failure(f) };
  }
  const FIX: PositionFix = { latitude: 39.57, longitude: -104.85, accuracyM: 12, at: '2026-03-01T12:00:00.000Z' };

  it('succeeds on the first fix and hands every fix on until stopped', async () => {
    const driven = drivenSource();
    const fixes: PositionFix[] = [];
    const started = startPositionWatch(driven.source, (f) => fixes.push(f));
    driven.fix(FIX);
    const result = await started;
    driven.fix({ ...FIX, latitude: 40 });
    expect(result.ok).toBe(true);
    expect(fixes.map((f) => f.latitude)).toEqual([39.57, 40]);
    if (result.ok) result.stop();
    driven.fix({ ...FIX, latitude: 41 });
    expect(driven.stop).toHaveBeenCalled();
    expect(fixes).toHaveLength(2);
  });

  it.each([
    { failure: 'denied' as const, reason: LOCATION_DENIED },
    { failure: 'unavailable' as const, reason: LOCATION_NOT_FOUND },
  ])('fails on a first $failure and stops the watch', async ({ failure, reason }) => {
    const driven = drivenSource();
    const started = startPositionWatch(driven.source, () => undefined);
    driven.failure(failure);
    await expect(started).resolves.toEqual({ ok: false, reason });
    expect(driven.stop).toHaveBeenCalled();
  });

  it('says so when the device has no location service, and asks the browser with the set options', async () => {
    await expect(startPositionWatch(browserPositionSource({} as Navigator), () => undefined)).resolves.toEqual({
      ok: false,
      reason: NO_LOCATION_SERVICE,
    });
    const watchPosition = vi.fn((success: PositionCallback, _failure: PositionErrorCallback, _options: PositionOptions) => {
      success({ coords: { latitude: 1, longitude: 2, accuracy: 7.6 }, timestamp: T0 } as GeolocationPosition);
      return 9;
    });
    const clearWatch = vi.fn();
    const source = browserPositionSource({ geolocation: { watchPosition, clearWatch } } as unknown as Navigator);
    const fixes: PositionFix[] = [];
    const result = await startPositionWatch(source, (f) => fixes.push(f));
    expect(watchPosition.mock.calls[0]![2]).toEqual({ enableHighAccuracy: true, timeout: 30_000, maximumAge: 15_000 });
    expect(fixes).toEqual([{ latitude: 1, longitude: 2, accuracyM: 8, at: new Date(T0).toISOString() }]);
    if (result.ok) result.stop();
    expect(clearWatch).toHaveBeenCalledWith(9);
  });
});

describe('notices and small helpers', () => {
  it.each([
    { n: 0, waiting: null, discarded: null },
    { n: 1, waiting: '1 message waiting to send.', discarded: '1 message waited too long to send and was discarded.' },
    { n: 3, waiting: '3 messages waiting to send.', discarded: '3 messages waited too long to send and were discarded.' },
  ])('queue notices for $n', ({ n, waiting, discarded }) => {
    expect(waitingNotice(n)).toBe(waiting);
    expect(discardedNotice(n)).toBe(discarded);
  });

  it.each([
    { failure: new ApiError('unauthorized', 'Sign in.', 401), leaves: true },
    { failure: ApiError.offline(), leaves: false },
    { failure: new ApiError('forbidden', 'No.', 403), leaves: false },
    { failure: new Error('x'), leaves: false },
  ])('signs out on a 401 only: $failure.message', ({ failure, leaves }) => {
    const signedOut = vi.fn();
    expect(signOutWhenSignedOut(failure, signedOut)).toBe(leaves);
    expect(signedOut).toHaveBeenCalledTimes(leaves ? 1 : 0);
  });

  it('asks yes/no, and a view without dialogs answers no', () => {
    expect(confirmYesNo('Cancel this job?', { confirm: () => true })).toBe(true);
    expect(confirmYesNo('Cancel this job?', { confirm: () => false })).toBe(false);
    expect(
      confirmYesNo('Cancel this job?', {
        confirm: () => {
          throw new Error('no dialogs');
        },
      }),
    ).toBe(false);
  });

  it('words a fresh view as nothing and a cached one by its age', () => {
    expect(staleLine('the job', { data: 1, ageMs: null, stale: false })).toBeNull();
    expect(staleLine('the job', { data: 1, ageMs: 2 * 86_400_000, stale: true })).toBe('Showing the job as of 2 days ago.');
  });
});
