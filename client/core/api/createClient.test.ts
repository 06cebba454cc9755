import { MemoryStorage } from '../storage/memoryStorage';
import { MemoryTokenStore } from '../storage/tokenStore';
import { createBrowserApiClient } from './createClient';
import * as v from 'valibot';
import { fail, ok, stubFetch } from './testing';

afterEach(() => {
  delete window.__umbraHost;
});

describe('the page client as start-up builds it', () => {
  it('talks to the configured service with the web headers and the program version in a browser', async () => {
    const { fetchFn, requests } = stubFetch(ok({}));
    const api = createBrowserApiClient({ storage: () => new MemoryStorage(), fetchFn });
    await api.request('GET', '/me/activity', v.unknown());
    expect(requests[0]!.url).toBe(`${__UMBRA_SETTINGS__.apiBaseUrl}/me/activity`);
    expect(requests[0]!.headers).toEqual([
      ['X-Client-Platform', 'web'],
      ['X-Client-Version', __UMBRA_VERSION__],
    ]);
    expect(api.siteOrigin).toBe(new URL(__UMBRA_SETTINGS__.apiBaseUrl).origin);
  });

  it('says "windows" once the desktop host bridge is present', async () => {
    window.__umbraHost = { invoke: async () => null };
    const { fetchFn, requests } = stubFetch(ok({}));
    const api = createBrowserApiClient({ storage: () => new MemoryStorage(), fetchFn });
    await api.request('GET', '/me/activity', v.unknown());
    expect(requests[0]!.headers[0]).toEqual(['X-Client-Platform', 'windows']);
  });

  it('keeps the token in local storage by default and drops every umbra. key at sign-out', async () => {
    const storage = new MemoryStorage({ 'umbra.alerts.cursor': 'c', 'other.app': 'kept' });
    const { fetchFn } = stubFetch(ok({ token: 'tok' }), new TypeError('offline'), new Response(null, { status: 204 }));
    const api = createBrowserApiClient({ storage: () => storage, fetchFn });
    await api.signIn('a@b.c', 'pw', 'Umbra Vazovodo on this device');
    expect(storage.getItem('umbra.token')).toBe('tok');
    await expect(api.writeOrQueue('message', 'POST', '/jobs/j1/messages', { body: 'hi' })).resolves.toEqual({ delivered: false });
    expect(api.pendingWrites()).toBe(1);
    await api.signOut();
    expect(storage.snapshot()).toEqual({ 'other.app': 'kept' });
  });

  it('uses a token store handed in (the desktop one) and clears it at sign-out without writing umbra.token', async () => {
    const storage = new MemoryStorage();
    const tokens = new MemoryTokenStore();
    const { fetchFn } = stubFetch(ok({ token: 'tok' }), fail(500, 'internal', 'Down.'));
    const api = createBrowserApiClient({ storage: () => storage, fetchFn, tokens });
    const clear = vi.spyOn(tokens, 'clear');
    await api.signIn('a@b.c', 'pw', 'Umbra Vazovodo on Windows');
    expect(tokens.get()).toBe('tok');
    expect(storage.getItem('umbra.token')).toBeNull();
    await api.signOut().catch(() => undefined);
    expect(tokens.get()).toBeNull();
    expect(clear).toHaveBeenCalled();
  });
});
