import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import type { BrowserContext, Route } from '@playwright/test';
import { API } from './frame-service';

// The local dispatch service for the conversation and photo tests, with fault injection that lives
// only here: each request to the service passes a hook that may drop it before it arrives, cut the
// answer after the service has committed, or answer 5xx in the service's place.
export const SERVICE = process.env.UMBRA_DISPATCH_BIN ?? fileURLToPath(new URL('../../build/bin/umbra-dispatch', import.meta.url));
export const SERVICE_BUILT = existsSync(SERVICE);
export const PAGE_ORIGIN = `http://127.0.0.1:${process.env.UMBRA_E2E_PORT ?? 4173}`;
/** The photo store's origin the built client's page policy allows (config/local.json). */
export const PHOTO_ORIGIN = 'http://127.0.0.1:8788';
const PASSWORD = 'demo-password-1!';

/** What the fault hook decides for one request to the service. */
export type Fault = 'pass' | 'drop' | 'cutAfterCommit' | 'fail503';
export type FaultHook = (method: string, path: string) => Fault;

export class FaultyService {
  private process: ChildProcess | undefined;
  private dataDir = '';
  origin = '';
  photoOrigin = '';

  async start(extra: string[] = []): Promise<void> {
    this.dataDir = mkdtempSync(join(tmpdir(), 'umbra-chat-'));
    const args = [
      '--listen',
      '127.0.0.1:0',
      '--data',
      this.dataDir,
      '--demo',
      '--allow-origin',
      PAGE_ORIGIN,
      '--photo-store-origin',
      PHOTO_ORIGIN,
      ...extra,
    ];
    this.process = spawn(SERVICE, args, { stdio: ['ignore', 'pipe', 'ignore'] });
    const child = this.process;
    const lines = await new Promise<string[]>((resolve, reject) => {
      const got: string[] = [];
      createInterface({ input: child.stdout! }).on('line', (line) => {
        got.push(line);
        if (got.length === 2) resolve(got);
      });
      child.once('exit', (code) => reject(new Error(`the service exited with ${code}`)));
      setTimeout(() => reject(new Error('the service did not start within 20 s')), 20_000);
    });
    this.origin = `http://${/listening on (127\.0\.0\.1:\d+)/.exec(lines[0]!)![1]}`;
    this.photoOrigin = `http://${/photo store on (127\.0\.0\.1:\d+)/.exec(lines[1]!)![1]}`;
  }

  stop(): void {
    this.process?.kill('SIGTERM');
    if (this.dataDir) rmSync(this.dataDir, { recursive: true, force: true });
  }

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

  async token(email: string): Promise<string> {
    return (await this.call<{ token: string }>(null, 'POST', '/auth/session', { email, password: PASSWORD, deviceLabel: 'Test' })).token;
  }

  /**
   * Routes a context's requests: the page's own, the service's (through the fault hook) and the
   * photo store's; everything else is blocked. Stored in the context, so every window of it and
   * every window opened later on the same storage goes the same way.
   */
  async route(context: BrowserContext, faults: { hook: FaultHook }): Promise<void> {
    const apiOrigin = new URL(API).origin;
    await context.route('**/*', async (route: Route) => {
      const request = route.request();
      const url = request.url();
      if (url.startsWith(`${PAGE_ORIGIN}/`)) return route.continue();
      if (url.startsWith(`${PHOTO_ORIGIN}/`)) {
        const response = await route.fetch({ url: this.photoOrigin + url.slice(PHOTO_ORIGIN.length) });
        return route.fulfill({ response });
      }
      if (!url.startsWith(`${apiOrigin}/`)) return route.abort('blockedbyclient');
      const path = new URL(url).pathname.replace(/^\/api\/v1/, '');
      const fault = request.method() === 'OPTIONS' ? 'pass' : faults.hook(request.method(), path);
      if (fault === 'drop') return route.abort('internetdisconnected');
      if (fault === 'fail503') {
        return route.fulfill({
          status: 503,
          headers: { 'access-control-allow-origin': PAGE_ORIGIN },
          contentType: 'application/json',
          body: '{"error":{"code":"unavailable","message":"Try again soon."}}',
        });
      }
      const response = await route.fetch({ url: this.origin + url.slice(apiOrigin.length) });
      if (fault === 'cutAfterCommit') return route.abort('connectionreset');
      return route.fulfill({ response });
    });
  }
}

/** Puts a token in the context's storage before any page of it runs. */
export async function signedIn(context: BrowserContext, token: string): Promise<void> {
  await context.addInitScript((value) => {
    if (!window.localStorage.getItem('umbra.token')) window.localStorage.setItem('umbra.token', value);
  }, token);
}
