// Test helpers of the mechanic screens: a service stand-in that answers by method and path. Used only by tests.
import { vi } from 'vitest';
import { ApiClient, type AccountRecord } from '../core/api';
import { fail, ok } from '../core/api/testing';
import type { Navigator, ScreenEntry } from '../core/app/registry';
import { Cache } from '../core/storage/cache';
import { MemoryStorage } from '../core/storage/memoryStorage';
import { OfflineQueue } from '../core/storage/offlineQueue';
import { QueueStore } from '../core/storage/queueStore';
import { LocalTokenStore } from '../core/storage/tokenStore';

export { fail, ok };

/** One call the stand-in saw. */
export interface Call {
  method: string;
  path: string;
  body: unknown;
  headers: Record<string, string>;
}

/** An answer: a response, "offline", or a function of the call. */
export type Route = Response | 'offline' | ((call: Call) => Response | 'offline' | Promise<Response | 'offline'>);

/** An API client whose service answers "METHOD /path" from `routes`; an unlisted call counts as no connection. */
export function routedApi(routes: Record<string, Route>, token: string | null = 'tok') {
  const storage = new MemoryStorage();
  const tokens = new LocalTokenStore(() => storage);
  if (token) tokens.set(token);
  const calls: Call[] = [];
  let ids = 0;
  const api = new ApiClient({
    baseUrl: 'https://svc.example.test/api/v1',
    tokens,
    cache: new Cache(() => storage),
    queue: new OfflineQueue(new QueueStore(() => storage)),
    clientPlatform: () => 'windows',
    version: '0.2.2',
    makeWriteId: () => `id-${++ids}`,
    fetchFn: async (url, init) => {
      const path = url.slice('https://svc.example.test/api/v1'.length);
      const headers = Object.fromEntries(Object.entries((init.headers ?? {}) as Record<string, string>));
      const call: Call = {
        method: init.method ?? 'GET',
        path,
        body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
        headers,
      };
      calls.push(call);
      let route = routes[`${call.method} ${path}`];
      if (typeof route === 'function') route = await route(call);
      if (route === undefined || route === 'offline') throw new TypeError('Failed to fetch');
      return route.clone();
    },
  });
  return { api, calls, storage };
}

/** A navigator whose actions are spies. */
export function fakeNav() {
  return {
    back: vi.fn(() => {}),
    open: vi.fn((_: ScreenEntry) => {}),
    tab: vi.fn((_: string) => {}),
    land: vi.fn((_: ScreenEntry) => {}),
    home: vi.fn(() => {}),
    signedOut: vi.fn(() => {}),
    meChanged: vi.fn((_: AccountRecord) => {}),
  } satisfies Navigator;
}

/** A mechanic's account record with the given standing. */
export function mechanicRecord(
  mechanic: Record<string, unknown> = { isAvailable: true, verificationStatus: 'VERIFIED', idVerification: 'VERIFIED' },
): AccountRecord {
  return { user: { role: 'MECHANIC', fullName: 'Max Mechanic', email: 'm@example.com' }, mechanic };
}

/** A job as the board lists it. */
export function job(id: string, extra: Record<string, unknown> = {}) {
  return {
    id,
    tail: `N${id}`,
    status: 'SUBMITTED',
    urgency: 'GROUNDED_NOW',
    matchMode: 'FIRST',
    airport: 'KAPA',
    aircraft: 'Cessna 172',
    issue: 'Starter will not engage.',
    postedAt: new Date(Date.now() - 5 * 60_000).toISOString(),
    ...extra,
  };
}
