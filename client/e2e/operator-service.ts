import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import AxeBuilder from '@axe-core/playwright';
import { expect, type Page } from '@playwright/test';
import { API } from './frame-service';

// The operator's screens against the real local dispatch service with its demo data, so that a
// field named differently on the two sides, or a rule the client relies on, shows up here.
export const SERVICE = process.env.UMBRA_DISPATCH_BIN ?? fileURLToPath(new URL('../../build/bin/umbra-dispatch', import.meta.url));
export const SERVICE_BUILT = existsSync(SERVICE);
const PAGE_ORIGIN = `http://127.0.0.1:${process.env.UMBRA_E2E_PORT ?? 4173}`;
const PASSWORD = 'demo-password-1!';
const WCAG_21_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

/** One running service with a fresh copy of the demo data. */
export class LocalService {
  private process: ChildProcess | undefined;
  private dataDir = '';
  origin = '';

  async start(): Promise<void> {
    this.dataDir = mkdtempSync(join(tmpdir(), 'umbra-e2e-'));
    this.process = spawn(SERVICE, ['--listen', '127.0.0.1:0', '--data', this.dataDir, '--demo', '--allow-origin', PAGE_ORIGIN], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    const child = this.process;
    const firstLine = await new Promise<string>((resolve, reject) => {
      createInterface({ input: child.stdout! }).once('line', resolve);
      child.once('exit', (code) => reject(new Error(`the service exited with ${code}`)));
      setTimeout(() => reject(new Error('the service did not start within 20 s')), 20_000);
    });
    const match = /listening on (127\.0\.0\.1:\d+)/.exec(firstLine);
    if (!match) throw new Error(`unexpected first line from the service: ${firstLine}`);
    this.origin = `http://${match[1]}`;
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

  /** The built client talks to the local configuration's address; sends that to this service and blocks every other host. */
  async route(page: Page): Promise<void> {
    const apiOrigin = new URL(API).origin;
    await page.route('**/*', async (route) => {
      const url = route.request().url();
      if (url.startsWith(`${PAGE_ORIGIN}/`)) return route.continue();
      if (!url.startsWith(`${apiOrigin}/`)) return route.abort('blockedbyclient');
      const response = await route.fetch({ url: this.origin + url.slice(apiOrigin.length) });
      return route.fulfill({ response });
    });
  }
}

/** Checks the page against WCAG 2.1 A and AA. */
export async function expectNoViolations(page: Page): Promise<void> {
  const result = await new AxeBuilder({ page }).withTags(WCAG_21_AA).analyze();
  expect(result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)).toEqual([]);
}

/** Checks the page at the two widths of the frame: wide windows and the phone-like width. */
export async function expectNoViolationsAtBothWidths(page: Page): Promise<void> {
  for (const width of [1280, 640]) {
    await page.setViewportSize({ width, height: 900 });
    await expectNoViolations(page);
  }
  await page.setViewportSize({ width: 1280, height: 900 });
}
