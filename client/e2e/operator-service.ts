import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { test, type BrowserContext, type Page, type Route } from '@playwright/test';
import { API } from './frame-service';

// The real local dispatch service with its demo data, for every browser test that runs a whole
// flow against it, so that a field named differently on the two sides, or a rule the client relies
// on, shows up here. Each test file starts its own on a free loopback port, its data in a fresh folder.
export const SERVICE = process.env.UMBRA_DISPATCH_BIN ?? fileURLToPath(new URL('../../build/bin/umbra-dispatch', import.meta.url));
export const SERVICE_BUILT = existsSync(SERVICE);
export const PAGE_ORIGIN = `http://127.0.0.1:${process.env.UMBRA_E2E_PORT ?? 4173}`;
/** The photo store's origin the built client's page policy allows (config/local.json). */
export const PHOTO_ORIGIN = 'http://127.0.0.1:8788';
/** Every demo account's password. */
export const PASSWORD = 'demo-password-1!';

/**
 * What a test's fault hook decides for one request on its way to the service: let it through, drop
 * it before it arrives, cut the answer after the service has committed, or answer 503 in its place.
 */
export type Fault = 'pass' | 'drop' | 'cutAfterCommit' | 'fail503';
export type FaultHook = (method: string, path: string) => Fault;

/** One running service with a fresh copy of the demo data. */
export class LocalService {
  private process: ChildProcess | undefined;
  private dataDir = '';
  origin = '';

  /** The service's photo store, which the routes reach under the photo origin the page allows. */
  photoOrigin = '';

  /** Starts the service with the demo data; `extra` adds command-line settings (e.g. a smaller photo cap). */
  async start(extra: string[] = []): Promise<void> {
    this.dataDir = mkdtempSync(join(tmpdir(), 'umbra-e2e-'));
    const args = ['--listen', '127.0.0.1:0', '--data', this.dataDir, '--demo', '--allow-origin', PAGE_ORIGIN];
    this.process = spawn(SERVICE, [...args, '--photo-store-origin', PHOTO_ORIGIN, ...extra], { stdio: ['ignore', 'pipe', 'ignore'] });
    const child = this.process;
    // The service names its two addresses on its first two lines.
    const lines = await new Promise<string[]>((resolve, reject) => {
      const got: string[] = [];
      createInterface({ input: child.stdout! }).on('line', (line) => {
        got.push(line);
        if (got.length === 2) resolve(got);
      });
      child.once('exit', (code) => reject(new Error(`the service exited with ${code}`)));
      setTimeout(() => reject(new Error('the service did not start within 20 s')), 20_000);
    });
    const api = /listening on (127\.0\.0\.1:\d+)/.exec(lines[0]!);
    const photos = /photo store on (127\.0\.0\.1:\d+)/.exec(lines[1]!);
    if (!api || !photos) throw new Error(`unexpected first lines from the service: ${lines.join(' / ')}`);
    this.origin = `http://${api[1]}`;
    this.photoOrigin = `http://${photos[1]}`;
  }

  stop(): void {
    this.process?.kill('SIGTERM');
    if (this.dataDir) rmSync(this.dataDir, { recursive: true, force: true });
  }

  /** Calls the service directly, as another device would; yields the envelope's data or throws its error. */
  async call<T = Record<string, unknown>>(token: string | null, method: string, path: string, body?: unknown): Promise<T> {
    const headers: Record<string, string> = { 'X-Client-Platform': 'web', 'X-Client-Version': '0.2.2' };
    if (token) headers.Authorization = `Bearer ${token}`;
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const response = await fetch(`${this.origin}/api/v1${path}`, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    const envelope = text ? (JSON.parse(text) as { data?: T; error?: { message: string } }) : {};
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${envelope.error?.message ?? text}`);
    return envelope.data as T;
  }

  /** Signs a demo account in through the service and yields its token. */
  async token(email: string): Promise<string> {
    const answer = await this.call<{ token: string }>(null, 'POST', '/auth/session', { email, password: PASSWORD, deviceLabel: 'Test' });
    return answer.token;
  }

  /** Opens the client for a signed-in account: its token stored, the service's address routed to this service. */
  async openAs(page: Page, email: string, hash = ''): Promise<string> {
    const token = await this.token(email);
    await page.addInitScript((value) => window.localStorage.setItem('umbra.token', value), token);
    await this.route(page);
    await page.goto(`/index.html${hash}`);
    return token;
  }

  /** Signs in through the sign-in screen, the service routed to this one. */
  async signIn(page: Page, email: string): Promise<void> {
    await this.route(page);
    await page.goto('/index.html');
    await page.getByLabel('Email').fill(email);
    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Sign in' }).click();
  }

  /**
   * The built client talks to the local configuration's addresses: sends the service's to this
   * service (each through the fault hook) and the photo store's to its photo store, and blocks every
   * other host. Routed on a context, every window of it, and every window opened later on the same
   * storage, goes the same way.
   */
  async route(target: Page | BrowserContext, hook: FaultHook = () => 'pass'): Promise<void> {
    const apiOrigin = new URL(API).origin;
    await target.route('**/*', async (route: Route) => {
      const request = route.request();
      const url = request.url();
      if (url.startsWith(`${PAGE_ORIGIN}/`)) return route.continue();
      if (url.startsWith(`${PHOTO_ORIGIN}/`)) return passOn(route, this.photoOrigin + url.slice(PHOTO_ORIGIN.length));
      if (!url.startsWith(`${apiOrigin}/`)) return route.abort('blockedbyclient');
      const path = new URL(url).pathname.replace(/^\/api\/v1/, '');
      const fault = request.method() === 'OPTIONS' ? 'pass' : hook(request.method(), path);
      if (fault === 'drop') return route.abort('internetdisconnected');
      if (fault === 'fail503') {
        return route.fulfill({
          status: 503,
          headers: { 'access-control-allow-origin': PAGE_ORIGIN },
          contentType: 'application/json',
          body: '{"error":{"code":"unavailable","message":"Try again soon."}}',
        });
      }
      return passOn(route, this.origin + url.slice(apiOrigin.length), fault === 'cutAfterCommit');
    });
  }
}

/**
 * Sends a routed request on to `url` and hands the answer back, or (`cut`) lets the request reach
 * the service and then breaks the connection before the answer. The browser may give the request up
 * meanwhile (the context went offline, the page closed); then nothing is left to answer, and a
 * request still waiting gets a failed connection rather than hanging.
 */
async function passOn(route: Route, url: string, cut = false): Promise<void> {
  try {
    const response = await route.fetch({ url });
    if (cut) return await route.abort('connectionreset');
    return await route.fulfill({ response });
  } catch {
    await route.abort('connectionfailed').catch(() => undefined);
  }
}

/**
 * The one service a spec file runs against: the file is skipped where the service is not built;
 * the service starts before the file's first test and stops after its last. Background calls (the
 * account record, the alert poll) may still be on their way when a test ends, so each test's routes
 * are taken down without waiting for them.
 */
export function serviceForFile(): LocalService {
  const service = new LocalService();
  test.skip(!SERVICE_BUILT, 'the local dispatch service is not built (make build)');
  test.beforeAll(() => service.start());
  test.afterAll(() => service.stop());
  test.afterEach(async ({ page }) => {
    await page.unrouteAll({ behavior: 'ignoreErrors' });
  });
  return service;
}

/** Puts a token in the context's storage before any page of it runs, unless one is there already. */
export async function signedIn(context: BrowserContext, token: string): Promise<void> {
  await context.addInitScript((value) => {
    if (!window.localStorage.getItem('umbra.token')) window.localStorage.setItem('umbra.token', value);
  }, token);
}
