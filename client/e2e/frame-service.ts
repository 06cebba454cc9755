import type { Page, Request } from '@playwright/test';

/** The service base URL the test build carries (config/local.json). */
export const API = 'http://127.0.0.1:8787/api/v1';
const PAGE_ORIGIN = `http://127.0.0.1:${process.env.UMBRA_E2E_PORT ?? 4173}`;

/** A recorded call to the mocked service. */
export interface ServiceCall {
  method: string;
  path: string;
  body: Record<string, unknown> | null;
  headers: Record<string, string>;
}

export type Reply =
  | { status?: number; data?: unknown; error?: { code: string; message: string; details?: unknown } }
  | 'offline'
  | ((call: ServiceCall) => Reply | Promise<Reply>);

const CORS = {
  'access-control-allow-origin': PAGE_ORIGIN,
  'access-control-allow-headers': '*',
  'access-control-allow-methods': 'GET, POST, PUT, PATCH, DELETE',
};

function callOf(request: Request): ServiceCall {
  const url = new URL(request.url());
  const text = request.postData();
  return {
    method: request.method(),
    path: url.pathname.slice(new URL(API).pathname.length) + url.search,
    body: text ? (JSON.parse(text) as Record<string, unknown>) : null,
    headers: request.headers(),
  };
}

/**
 * Mocks the dispatch service for one page: each "METHOD /path" key answers with its reply, an
 * unlisted call to the service fails as if there were no connection, and every request that is
 * neither the page's own nor the service's is blocked. Returns the list of service calls made.
 */
export async function mockService(page: Page, replies: Record<string, Reply>): Promise<ServiceCall[]> {
  const calls: ServiceCall[] = [];
  await page.route('**/*', async (route) => {
    const request = route.request();
    const url = request.url();
    if (url.startsWith(`${PAGE_ORIGIN}/`)) return route.continue();
    if (!url.startsWith(`${API}/`)) return route.abort('blockedbyclient');
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS });
    const call = callOf(request);
    calls.push(call);
    let reply: Reply | undefined = replies[`${call.method} ${call.path}`];
    while (typeof reply === 'function') reply = await reply(call);
    if (reply === undefined || reply === 'offline') return route.abort('internetdisconnected');
    const status = reply.status ?? (reply.error ? 400 : 200);
    if (status === 204) return route.fulfill({ status, headers: CORS });
    const body = reply.error ? { error: reply.error } : { data: reply.data ?? null };
    return route.fulfill({ status, headers: CORS, contentType: 'application/json', body: JSON.stringify(body) });
  });
  return calls;
}

/** A reply the test releases when it wants: the call waits until `release` is called. */
export function held(reply: Exclude<Reply, (call: ServiceCall) => unknown>) {
  let release!: () => void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  return { reply: async () => (await gate, reply), release };
}

export function account(role: string, client?: { standing: string; message?: string }) {
  return { user: { role, fullName: 'Robin Ortega', email: 'robin@example.com', emailConfirmed: true }, ...(client ? { client } : {}) };
}

/** Starts the page with a bearer token already stored, as after an earlier session. */
export async function withStoredToken(page: Page, token = 'stored-token'): Promise<void> {
  await page.addInitScript((value) => window.localStorage.setItem('umbra.token', value), token);
}

/**
 * Puts a stand-in for the desktop host's bridge on the page before any script runs: the credential
 * store keeps the token in page memory (readable as window.__fakeSecret), notifications are refused.
 */
export async function withDesktopHost(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const w = window as unknown as { __fakeSecret: string | null; __umbraHost: unknown };
    w.__fakeSecret = null;
    w.__umbraHost = {
      invoke: async (facility: string, operation: string, args?: { value?: string }) => {
        const name = `${facility}.${operation}`;
        if (name === 'secrets.get') return w.__fakeSecret;
        if (name === 'secrets.set') return void (w.__fakeSecret = args?.value ?? null);
        if (name === 'secrets.delete') return void (w.__fakeSecret = null);
        throw new Error(`${name} is not allowed.`);
      },
    };
  });
}
