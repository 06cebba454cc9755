import { spawn, type ChildProcess } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { expect, test, type Page } from '@playwright/test';
import { API } from './frame-service';

// Whole flows against the real local dispatch service: the client as built, the service as
// built, so a field that one side names differently from the other shows up here.
const SERVICE = process.env.UMBRA_DISPATCH_BIN ?? fileURLToPath(new URL('../../build/bin/umbra-dispatch', import.meta.url));
const PAGE_ORIGIN = `http://127.0.0.1:${process.env.UMBRA_E2E_PORT ?? 4173}`;
const PASSWORD = 'demo-password-1!';

let service: ChildProcess | undefined;
let serviceOrigin = '';
let dataDir = '';

test.skip(!existsSync(SERVICE), 'the local dispatch service is not built (make build)');
test.describe.configure({ mode: 'serial' });

test.beforeAll(async () => {
  dataDir = mkdtempSync(join(tmpdir(), 'umbra-flow-'));
  service = spawn(SERVICE, ['--listen', '127.0.0.1:0', '--data', dataDir, '--demo', '--allow-origin', PAGE_ORIGIN], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const firstLine = await new Promise<string>((resolve, reject) => {
    const lines = createInterface({ input: service!.stdout! });
    lines.once('line', resolve);
    service!.once('exit', (code) => reject(new Error(`the service exited with ${code}`)));
    setTimeout(() => reject(new Error('the service did not start within 20 s')), 20_000);
  });
  const match = /listening on (127\.0\.0\.1:\d+)/.exec(firstLine);
  if (!match) throw new Error(`unexpected first line from the service: ${firstLine}`);
  serviceOrigin = `http://${match[1]}`;
});

// Background calls (the account record, the alert poll) may still be on their way when a test ends.
test.afterEach(async ({ page }) => {
  await page.unrouteAll({ behavior: 'ignoreErrors' });
});

test.afterAll(() => {
  service?.kill('SIGTERM');
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

/** The built client talks to the local configuration's address; send that to this test's service. */
async function useRealService(page: Page): Promise<void> {
  const apiOrigin = new URL(API).origin;
  await page.route('**/*', async (route) => {
    const url = route.request().url();
    if (url.startsWith(`${PAGE_ORIGIN}/`)) return route.continue();
    if (!url.startsWith(`${apiOrigin}/`)) return route.abort('blockedbyclient');
    const response = await route.fetch({ url: serviceOrigin + url.slice(apiOrigin.length) });
    return route.fulfill({ response });
  });
}

/** The current authenticator code for a base32 secret (30-second steps, six digits). */
function authenticatorCode(secret: string, at = Date.now()): string {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const c of secret) bits += alphabet.indexOf(c).toString(2).padStart(5, '0');
  const key = Buffer.from(bits.match(/.{8}/g)!.map((b) => parseInt(b, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(at / 30_000)));
  const mac = createHmac('sha1', key).update(counter).digest();
  const offset = mac[mac.length - 1]! & 0x0f;
  const value = (mac.readUInt32BE(offset) & 0x7fffffff) % 1_000_000;
  return value.toString().padStart(6, '0');
}

async function signIn(page: Page, email: string): Promise<void> {
  await useRealService(page);
  await page.goto('/index.html');
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

test('an operator signs in and gets the operator sections once the account arrives', async ({ page }) => {
  await signIn(page, 'operator@demo.test');
  await expect(page.getByRole('navigation', { name: 'Sections' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Aircraft' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Your jobs' })).toBeVisible();
});

test('a mechanic signs in to the mechanic sections', async ({ page }) => {
  await signIn(page, 'mechanic@demo.test');
  await expect(page.getByRole('button', { name: 'Jobs' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Aircraft' })).toHaveCount(0);
});

test('a dispatcher passes the second step with an authenticator code', async ({ page }) => {
  await signIn(page, 'dispatch@demo.test');
  const code = page.getByLabel('Authentication code');
  await expect(code).toBeVisible();
  await code.fill(authenticatorCode('JBSWY3DPEHPK3PXP', Date.now() - 600_000));
  await page.getByRole('button', { name: 'Verify' }).click();
  await expect(page.getByRole('alert')).toBeVisible();
  await code.fill(authenticatorCode('JBSWY3DPEHPK3PXP'));
  await page.getByRole('button', { name: 'Verify' }).click();
  await expect(page.getByRole('button', { name: 'Desk' })).toBeVisible();
});

test('a wrong password is refused with the service sentence and nothing signs in', async ({ page }) => {
  await useRealService(page);
  await page.goto('/index.html');
  await page.getByLabel('Email').fill('operator@demo.test');
  await page.getByLabel('Password').fill('not-the-password-1!');
  await page.getByRole('button', { name: 'Sign in' }).click();
  await expect(page.getByRole('alert')).not.toBeEmpty();
  await expect(page.getByRole('navigation', { name: 'Sections' })).toHaveCount(0);
});
