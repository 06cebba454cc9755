import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import AxeBuilder from '@axe-core/playwright';
import { expect, type Page } from '@playwright/test';
import { API } from './frame-service';

// The real local dispatch service for the mechanic's browser tests: one per test file, on a free
// loopback port, with the demo accounts and jobs, its data in a fresh folder.

export const SERVICE_BIN = process.env.UMBRA_DISPATCH_BIN ?? fileURLToPath(new URL('../../build/bin/umbra-dispatch', import.meta.url));
export const serviceBuilt = existsSync(SERVICE_BIN);
const PAGE_ORIGIN = `http://127.0.0.1:${process.env.UMBRA_E2E_PORT ?? 4173}`;
export const PASSWORD = 'demo-password-1!';

export interface RunningService {
  origin: string;
  stop: () => void;
}

export async function startService(): Promise<RunningService> {
  const dataDir = mkdtempSync(join(tmpdir(), 'umbra-mechanic-'));
  const child: ChildProcess = spawn(SERVICE_BIN, ['--listen', '127.0.0.1:0', '--data', dataDir, '--demo', '--allow-origin', PAGE_ORIGIN], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const firstLine = await new Promise<string>((resolve, reject) => {
    createInterface({ input: child.stdout! }).once('line', resolve);
    child.once('exit', (code) => reject(new Error(`the service exited with ${code}`)));
    setTimeout(() => reject(new Error('the service did not start within 20 s')), 20_000);
  });
  const match = /listening on (127\.0\.0\.1:\d+)/.exec(firstLine);
  if (!match) throw new Error(`unexpected first line from the service: ${firstLine}`);
  return {
    origin: `http://${match[1]}`,
    stop: () => {
      child.kill('SIGTERM');
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** Sends the built client's calls (made to the local configuration's address) to this test's service. */
export async function useService(page: Page, service: RunningService): Promise<void> {
  const apiOrigin = new URL(API).origin;
  await page.route('**/*', async (route) => {
    const url = route.request().url();
    if (url.startsWith(`${PAGE_ORIGIN}/`)) return route.continue();
    if (!url.startsWith(`${apiOrigin}/`)) return route.abort('blockedbyclient');
    const response = await route.fetch({ url: service.origin + url.slice(apiOrigin.length) });
    return route.fulfill({ response });
  });
}

/** Signs in through the sign-in screen. */
export async function signIn(page: Page, service: RunningService, email: string): Promise<void> {
  await useService(page, service);
  await page.goto('/index.html');
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

/** A call to the service as another party (the operator), outside any page. */
export async function serviceCall(service: RunningService, method: string, path: string, token: string | null, body?: unknown) {
  const response = await fetch(`${service.origin}/api/v1${path}`, {
    method,
    headers: {
      'Content-Type': 'application/json',
      'X-Client-Platform': 'web',
      'X-Client-Version': '99.0.0',
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const envelope = text ? (JSON.parse(text) as { data?: unknown; error?: { message: string } }) : {};
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${envelope.error?.message ?? ''}`);
  return envelope.data as Record<string, unknown>;
}

/** A bearer token for a demo account. */
export async function tokenFor(service: RunningService, email: string): Promise<string> {
  const answer = await serviceCall(service, 'POST', '/auth/session', null, { email, password: PASSWORD, deviceLabel: 'Browser test' });
  return answer.token as string;
}

const WCAG_21_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

/** No WCAG 2.1 A/AA violations on the page at 1280 and at 640 px. */
export async function expectAccessible(page: Page): Promise<void> {
  const size = page.viewportSize() ?? { width: 1280, height: 800 };
  for (const width of [1280, 640]) {
    await page.setViewportSize({ width, height: 800 });
    const result = await new AxeBuilder({ page }).withTags(WCAG_21_AA).analyze();
    expect(result.violations.map((v) => `${width}px ${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)).toEqual([]);
  }
  await page.setViewportSize(size);
}
