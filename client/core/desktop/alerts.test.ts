import { ApiError } from '../api';
import type { KeyValueStorage, StorageSource } from '../storage';
import { alertStatus } from './alertStatus';
import { CURSOR_KEY, TRAY_EXPLAINED_KEY, TRAY_NOTICE, startAlerts, type AlertsApi } from './alerts';
import type { AlertList, JobAlert } from './alertText';
import { deferred, installFakeHost, removeFakeHost, type FakeHost } from './fakeHost';

const settle = () => vi.advanceTimersByTimeAsync(0);

function alert(tail: string, at: string): JobAlert {
  return { urgency: 'WITHIN_24H', airport: 'KAPA', miles: null, tail, aircraft: 'King Air 350', at };
}

/** An API whose answers the test queues; a call with nothing queued waits until the test answers it. */
function fakeApi() {
  const answers: Array<ReturnType<typeof deferred<AlertList>>> = [];
  const since: (string | null | undefined)[] = [];
  const api = {
    desktopAlerts(cursor?: string | null) {
      since.push(cursor);
      const next = deferred<AlertList>();
      answers.push(next);
      return next.promise;
    },
  } as AlertsApi;
  /** Answers the oldest open call. */
  const answer = async (result: AlertList | ApiError) => {
    const open = answers.shift();
    if (!open) throw new Error('no alert fetch is waiting');
    if (result instanceof ApiError) open.reject(result);
    else open.resolve(result);
    await settle();
  };
  return { api, since, answer, open: () => answers.length };
}

function permissionHost(granted: boolean, answer = 'denied'): FakeHost {
  return installFakeHost({
    'notification.isPermissionGranted': () => granted,
    'notification.requestPermission': () => answer,
    'notification.notify': () => null,
  });
}

const notified = (host: FakeHost) => host.callsTo('notification.notify');

/** Local storage that throws on every access, as with site data turned off. */
const brokenStorage: StorageSource = () => {
  throw new DOMException('The operation is insecure.', 'SecurityError');
};

let stop: (() => void) | undefined;

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  stop?.();
  stop = undefined;
  removeFakeHost();
  delete window.__umbraAlertStatus;
  vi.useRealTimers();
});

describe('startAlerts', () => {
  it('in a plain browser only records the status and installs nothing', () => {
    const { api, since } = fakeApi();
    stop = startAlerts(api);
    expect(alertStatus()).toBe('browser');
    expect(window.__umbraDesktopPoll).toBeUndefined();
    expect(window.__umbraClosedToTray).toBeUndefined();
    expect(since).toEqual([]);
  });

  it('reports alerts unavailable when the notification facility does not answer', async () => {
    installFakeHost({});
    const { api, since } = fakeApi();
    stop = startAlerts(api);
    await settle();
    expect(alertStatus()).toBe('unavailable');
    expect(window.__umbraDesktopPoll).toBeUndefined();
    expect(window.__umbraClosedToTray).toBeUndefined();
    expect(since).toEqual([]);
  });

  it('installs the window functions, polls at once without a cursor and becomes active on the first answer', async () => {
    permissionHost(true);
    const { api, since, answer } = fakeApi();
    stop = startAlerts(api);
    await settle();
    expect(alertStatus()).toBe('checking');
    expect(typeof window.__umbraDesktopPoll).toBe('function');
    expect(typeof window.__umbraClosedToTray).toBe('function');
    expect(since).toEqual([null]);

    await answer({ now: 'c1', alerts: [] });
    expect(alertStatus()).toBe('active');
    expect(localStorage.getItem(CURSOR_KEY)).toBe('c1');
  });

  it('asks nobody while signed out and polls once someone signs in', async () => {
    permissionHost(true);
    let token: string | null = null;
    const { api, since } = fakeApi();
    stop = startAlerts(api, undefined, () => token !== null);
    await settle();
    window.__umbraDesktopPoll?.();
    expect(since).toEqual([]);
    token = 't1';
    window.__umbraDesktopPoll?.();
    expect(since).toEqual([null]);
  });

  it('removes both window functions when stopped', async () => {
    permissionHost(true);
    stop = startAlerts(fakeApi().api);
    await settle();
    stop();
    expect(window.__umbraDesktopPoll).toBeUndefined();
    expect(window.__umbraClosedToTray).toBeUndefined();
  });
});

describe('polling', () => {
  async function started(host: FakeHost) {
    const fake = fakeApi();
    stop = startAlerts(fake.api);
    await settle();
    return { ...fake, host };
  }

  it('shows every alert in list order and leaves the cursor at the last alert, not at now', async () => {
    const { answer, host } = await started(permissionHost(true));
    await answer({ now: 'now-3', alerts: [alert('N1', 'at-1'), alert('N2', 'at-2'), alert('N3', 'at-3')] });
    expect(notified(host)).toEqual([
      { title: 'Work at KAPA', body: 'N1 — King Air 350' },
      { title: 'Work at KAPA', body: 'N2 — King Air 350' },
      { title: 'Work at KAPA', body: 'N3 — King Air 350' },
    ]);
    expect(localStorage.getItem(CURSOR_KEY)).toBe('at-3');
  });

  it('sends the stored cursor as since on the next poll', async () => {
    localStorage.setItem(CURSOR_KEY, 'c0');
    const { answer, since } = await started(permissionHost(true));
    await answer({ now: 'c1', alerts: [] });
    window.__umbraDesktopPoll?.();
    expect(since).toEqual(['c0', 'c1']);
  });

  it('polls without a cursor when storage fails', async () => {
    const host = permissionHost(true);
    const { api, since, answer } = fakeApi();
    stop = startAlerts(api, brokenStorage);
    await settle();
    await answer({ now: 'c1', alerts: [alert('N1', 'at-1')] });
    window.__umbraDesktopPoll?.();
    expect(since).toEqual([null, null]);
    expect(notified(host)).toHaveLength(1);
  });

  it('drops a poll that arrives while one is waiting for the service', async () => {
    const { answer, since, open } = await started(permissionHost(true));
    window.__umbraDesktopPoll?.();
    window.__umbraDesktopPoll?.();
    expect(open()).toBe(1);
    await answer({ now: 'c1', alerts: [] });
    window.__umbraDesktopPoll?.();
    expect(since).toEqual([null, 'c1']);
  });

  it('does not ask for permission when there is nothing to show', async () => {
    const { answer, host } = await started(permissionHost(false));
    await answer({ now: 'c1', alerts: [] });
    expect(host.callsTo('notification.requestPermission')).toHaveLength(0);
    expect(alertStatus()).toBe('active');
  });

  it('asks for permission once per page load and moves past refused alerts', async () => {
    const { answer, host } = await started(permissionHost(false, 'denied'));
    await answer({ now: 'c1', alerts: [alert('N1', 'at-1')] });
    expect(alertStatus()).toBe('denied');
    expect(localStorage.getItem(CURSOR_KEY)).toBe('c1');

    window.__umbraDesktopPoll?.();
    await answer({ now: 'c2', alerts: [alert('N2', 'at-2')] });
    expect(host.callsTo('notification.requestPermission')).toHaveLength(1);
    expect(notified(host)).toEqual([]);
    expect(localStorage.getItem(CURSOR_KEY)).toBe('c2');

    // A successful fetch alone does not lift a refusal.
    window.__umbraDesktopPoll?.();
    await answer({ now: 'c3', alerts: [] });
    expect(alertStatus()).toBe('denied');
  });

  it('shows the alerts when the person grants permission on the first ask', async () => {
    const { answer, host } = await started(permissionHost(false, 'granted'));
    await answer({ now: 'c1', alerts: [alert('N1', 'at-1')] });
    expect(alertStatus()).toBe('active');
    expect(notified(host)).toHaveLength(1);
  });

  it('leaves denied once the permission is granted after all', async () => {
    const host = permissionHost(false, 'denied');
    const { answer } = await started(host);
    await answer({ now: 'c1', alerts: [alert('N1', 'at-1')] });
    expect(alertStatus()).toBe('denied');
    host.handlers['notification.isPermissionGranted'] = () => true;
    window.__umbraDesktopPoll?.();
    await answer({ now: 'c2', alerts: [alert('N2', 'at-2')] });
    expect(alertStatus()).toBe('active');
    expect(notified(host)).toEqual([{ title: 'Work at KAPA', body: 'N2 — King Air 350' }]);
  });

  it('marks an account the service refuses as ineligible, keeps polling and recovers on a later answer', async () => {
    localStorage.setItem(CURSOR_KEY, 'c0');
    const { answer } = await started(permissionHost(true));
    await answer(new ApiError('forbidden', 'Only verified mechanics get job alerts.', 403));
    expect(alertStatus()).toBe('ineligible');
    expect(localStorage.getItem(CURSOR_KEY)).toBe('c0');

    window.__umbraDesktopPoll?.();
    await answer({ now: 'c1', alerts: [] });
    expect(alertStatus()).toBe('active');
  });

  it.each([
    ['offline', ApiError.offline(new TypeError('Failed to fetch'))],
    ['signed out', new ApiError('unauthorized', 'Sign in again.', 401)],
    ['server error', new ApiError('internal', 'Something went wrong.', 503)],
    ['the answer is not an alert list', null as unknown as AlertList],
  ])('leaves status and cursor alone when %s', async (_name, failure) => {
    localStorage.setItem(CURSOR_KEY, 'c0');
    const { answer, since } = await started(permissionHost(true));
    await answer(failure);
    expect(alertStatus()).toBe('checking');
    expect(localStorage.getItem(CURSOR_KEY)).toBe('c0');
    window.__umbraDesktopPoll?.();
    expect(since).toEqual(['c0', 'c0']);
  });

  it('keeps showing the rest of the list when the host drops one notification', async () => {
    const host = permissionHost(true);
    let count = 0;
    host.handlers['notification.notify'] = () => {
      count += 1;
      if (count === 1) throw new Error('notification.notify failed');
      return null;
    };
    const { answer } = await started(host);
    await answer({ now: 'c1', alerts: [alert('N1', 'at-1'), alert('N2', 'at-2')] });
    expect(notified(host)).toHaveLength(2);
    expect(localStorage.getItem(CURSOR_KEY)).toBe('at-2');
  });
});

describe('the tray notice', () => {
  async function close(storage?: StorageSource) {
    const host = permissionHost(false);
    stop = startAlerts(fakeApi().api, storage);
    await settle();
    return host;
  }

  it('explains the tray once, without asking for permission, and never again', async () => {
    const host = await close();
    window.__umbraClosedToTray?.();
    window.__umbraClosedToTray?.();
    await settle();
    expect(notified(host)).toEqual([TRAY_NOTICE]);
    expect(TRAY_NOTICE.title).toBe('Umbra Vazovodo is still running');
    expect(host.callsTo('notification.requestPermission')).toHaveLength(0);
    expect(localStorage.getItem(TRAY_EXPLAINED_KEY)).toBe('1');
  });

  it('explains a close that came before the host answered its first question', async () => {
    const host = permissionHost(false);
    const granted = deferred<boolean>();
    host.handlers['notification.isPermissionGranted'] = () => granted.promise;
    stop = startAlerts(fakeApi().api);
    window.__umbraClosedToTray?.();
    await settle();
    expect(notified(host)).toEqual([]);
    granted.resolve(false);
    await settle();
    expect(notified(host)).toEqual([TRAY_NOTICE]);
  });

  it('stays quiet once an earlier run explained it', async () => {
    localStorage.setItem(TRAY_EXPLAINED_KEY, '1');
    const host = await close();
    window.__umbraClosedToTray?.();
    await settle();
    expect(notified(host)).toEqual([]);
  });

  it('explains on every close while storage fails', async () => {
    const host = await close(brokenStorage);
    window.__umbraClosedToTray?.();
    window.__umbraClosedToTray?.();
    await settle();
    expect(notified(host)).toEqual([TRAY_NOTICE, TRAY_NOTICE]);
  });

  it('explains on every close when storage can be read but not written', async () => {
    const readOnly: KeyValueStorage = {
      length: 0,
      key: () => null,
      getItem: () => null,
      setItem: () => {
        throw new DOMException('Quota exceeded', 'QuotaExceededError');
      },
      removeItem: () => {},
    };
    const host = await close(() => readOnly);
    window.__umbraClosedToTray?.();
    window.__umbraClosedToTray?.();
    await settle();
    expect(notified(host)).toHaveLength(2);
  });
});
