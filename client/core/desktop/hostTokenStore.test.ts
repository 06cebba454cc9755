import { LocalTokenStore, TOKEN_KEY } from '../storage';
import { deferred, installFakeHost, removeFakeHost, type FakeHost } from './fakeHost';
import { HostTokenStore, SECRETS_LOAD_WAIT_MS, createTokenStore } from './hostTokenStore';

const settle = () => vi.advanceTimersByTimeAsync(0);

/** A credential store holding `stored`, that answers writes like the host's secrets facility. */
function keyringHost(stored: string | null): FakeHost & { held: () => string | null } {
  let held = stored;
  const host = installFakeHost({
    'secrets.get': () => held,
    'secrets.set': (args) => {
      held = (args as { value: string }).value;
      return null;
    },
    'secrets.delete': () => {
      held = null;
      return null;
    },
  });
  return Object.assign(host, { held: () => held });
}

async function hostStore(): Promise<HostTokenStore> {
  const store = await createTokenStore();
  expect(store).toBeInstanceOf(HostTokenStore);
  return store as HostTokenStore;
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  removeFakeHost();
  vi.useRealTimers();
});

describe('createTokenStore', () => {
  it('keeps the token in local storage in a plain browser', async () => {
    const store = await createTokenStore();
    expect(store).toBeInstanceOf(LocalTokenStore);
    store.set('t-browser');
    expect(localStorage.getItem(TOKEN_KEY)).toBe('t-browser');
  });

  it('loads the credential once and then answers from memory', async () => {
    const host = keyringHost('t-saved');
    const store = await hostStore();
    expect(store.get()).toBe('t-saved');
    expect(store.get()).toBe('t-saved');
    expect(host.callsTo('secrets.get')).toHaveLength(1);
    expect(store.memoryOnly).toBe(false);
  });
});

describe('HostTokenStore', () => {
  it('writes a new token through to the credential store and never to local storage', async () => {
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    const host = keyringHost(null);
    const store = await hostStore();
    store.set('t-new');
    expect(store.get()).toBe('t-new');
    await store.settled();
    expect(host.held()).toBe('t-new');
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
    expect(setItem).not.toHaveBeenCalledWith(TOKEN_KEY, expect.anything());
  });

  it.each([
    ['clear', (store: HostTokenStore) => store.clear()],
    ['set(null)', (store: HostTokenStore) => store.set(null)],
    ['set of an empty token', (store: HostTokenStore) => store.set('')],
  ])('deletes the stored credential on %s', async (_name, remove) => {
    const host = keyringHost('t-saved');
    const store = await hostStore();
    remove(store);
    expect(store.get()).toBeNull();
    await store.settled();
    expect(host.callsTo('secrets.delete')).toHaveLength(1);
    expect(host.held()).toBeNull();
  });

  it('keeps writes in order, so a sign-out right after a sign-in leaves nothing stored', async () => {
    const host = keyringHost(null);
    const slow = deferred<null>();
    host.handlers['secrets.set'] = async () => {
      await slow.promise;
      throw new Error('secrets.set: the keyring hiccuped');
    };
    const store = await hostStore();
    store.set('t-new');
    store.clear();
    await settle();
    expect(host.callsTo('secrets.delete')).toHaveLength(0);
    slow.resolve(null);
    await store.settled();
    expect(host.calls.map((call) => call.name)).toEqual(['secrets.get', 'secrets.set', 'secrets.delete']);
  });

  it('keeps the session in memory when a write to the credential store fails', async () => {
    const host = keyringHost(null);
    host.handlers['secrets.set'] = () => {
      throw new Error('secrets.set: the keyring is locked');
    };
    const store = await hostStore();
    store.set('t-new');
    await store.settled();
    expect(store.get()).toBe('t-new');
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
  });

  it('holds the token in memory only when no credential store answers', async () => {
    const host = installFakeHost({});
    const store = await hostStore();
    expect(store.memoryOnly).toBe(true);
    expect(store.get()).toBeNull();
    store.set('t-session');
    store.clear();
    store.set('t-session');
    await store.settled();
    expect(store.get()).toBe('t-session');
    expect(host.calls.map((call) => call.name)).toEqual(['secrets.get']);
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
  });

  it('moves a token left in local storage by an older build into the credential store', async () => {
    localStorage.setItem(TOKEN_KEY, 't-old');
    const host = keyringHost(null);
    const store = await hostStore();
    await store.settled();
    expect(store.get()).toBe('t-old');
    expect(host.held()).toBe('t-old');
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
  });

  it('prefers the credential store over a leftover token, and still removes the leftover', async () => {
    localStorage.setItem(TOKEN_KEY, 't-old');
    const host = keyringHost('t-saved');
    const store = await hostStore();
    await store.settled();
    expect(store.get()).toBe('t-saved');
    expect(host.callsTo('secrets.set')).toEqual([]);
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
  });

  it('starts signed out when the credential store does not answer in time, and still saves the next sign-in', async () => {
    const host = keyringHost(null);
    const never = deferred<string>();
    host.handlers['secrets.get'] = () => never.promise;
    const loading = createTokenStore();
    await vi.advanceTimersByTimeAsync(SECRETS_LOAD_WAIT_MS - 1);
    let done = false;
    void loading.then(() => (done = true));
    await settle();
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const store = (await loading) as HostTokenStore;
    expect(store.get()).toBeNull();
    expect(store.memoryOnly).toBe(false);
    store.set('t-new');
    await store.settled();
    expect(host.held()).toBe('t-new');
  });
});
