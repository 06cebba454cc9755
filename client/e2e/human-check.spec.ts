import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import AxeBuilder from '@axe-core/playwright';
import { expect, test, type Page, type Route } from '@playwright/test';
import ts from 'typescript';

// The human check runs in real Chromium: the client page (the real API client, proof provider and
// dialog, compiled from client/core) on the test origin; the service and its framed check page on a
// second loopback origin; a forger on a third. Nothing listens on those ports: the test answers.
const SERVICE = 'http://127.0.0.1:4299';
const FORGER = 'http://localhost:4299';
const LABEL = "Checking you're a person";

const clientRoot = fileURLToPath(new URL('..', import.meta.url));
const fixture = (name: string) => readFileSync(`${clientRoot}e2e/fixtures/${name}`, 'utf8');

const compiled = new Map<string, string>();

/** Serves a client/core module, compiled from its TypeScript source, for an extensionless import. */
function coreModule(path: string): string {
  const file = `${clientRoot}${path.replace(/^\//, '')}.ts`;
  let output = compiled.get(file);
  if (output === undefined) {
    output = ts.transpileModule(readFileSync(file, 'utf8'), {
      compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext, isolatedModules: true },
    }).outputText;
    compiled.set(file, output);
  }
  return output;
}

// The machine is shared; compiling the modules and running axe can take a while under load.
test.describe.configure({ timeout: 60_000 });

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE',
  'Access-Control-Allow-Headers': 'X-Client-Platform, X-Client-Version, Content-Type, Authorization, Idempotency-Key, X-Human-Proof',
};

interface SeenCall {
  method: string;
  path: string;
  proof: string | undefined;
  body: string | null;
}

/**
 * Answers the service: POST /api/v1/jobs asks for a human check until a request carries a proof,
 * then posts the job. Yields the calls the service saw (preflights left out).
 */
async function serveService(page: Page): Promise<SeenCall[]> {
  const calls: SeenCall[] = [];
  await page.route(`${SERVICE}/**`, async (route: Route) => {
    const request = route.request();
    const url = new URL(request.url());
    if (url.pathname === '/human-check') {
      await route.fulfill({ contentType: 'text/html', body: fixture('human-check-page.html') });
      return;
    }
    if (request.method() === 'OPTIONS') {
      await route.fulfill({ status: 204, headers: CORS });
      return;
    }
    const proof = request.headers()['x-human-proof'];
    calls.push({ method: request.method(), path: url.pathname, proof, body: request.postData() });
    const answer = proof
      ? { status: 201, body: { data: { id: 'j42' } } }
      : {
          status: 403,
          body: {
            error: {
              code: 'human_check_required',
              message: 'Please confirm you are a person.',
              details: { action: 'post_job', layers: 'turnstile' },
            },
          },
        };
    await route.fulfill({ status: answer.status, headers: CORS, contentType: 'application/json', body: JSON.stringify(answer.body) });
  });
  await page.route(`${FORGER}/**`, (route) => route.fulfill({ contentType: 'text/html', body: fixture('human-check-forger.html') }));
  await page.route('**/e2e-fixture/human-check-client.html*', (route) =>
    route.fulfill({ contentType: 'text/html', body: fixture('human-check-client.html') }),
  );
  await page.route('**/e2e-fixture/human-check-client.js', (route) =>
    route.fulfill({ contentType: 'text/javascript', body: fixture('human-check-client.js') }),
  );
  await page.route('**/e2e-fixture/valibot.js', (route) =>
    route.fulfill({ contentType: 'text/javascript', body: readFileSync(`${clientRoot}node_modules/valibot/dist/index.mjs`, 'utf8') }),
  );
  await page.route('**/core/**', (route) =>
    route.fulfill({ contentType: 'text/javascript', body: coreModule(new URL(route.request().url()).pathname) }),
  );
  return calls;
}

async function openClient(page: Page) {
  await page.goto(
    `/e2e-fixture/human-check-client.html?service=${encodeURIComponent(SERVICE)}&forger=${encodeURIComponent(`${FORGER}/forger`)}`,
  );
  await page.getByRole('button', { name: 'Post a job' }).click();
  const dialog = page.getByRole('dialog', { name: LABEL });
  await expect(dialog).toBeVisible();
  return dialog;
}

const checkFrame = (page: Page) => page.frameLocator(`iframe[title="${LABEL}"]`);
const result = (page: Page) => page.locator('#result');

test('a proof from the framed service page is sent with the repeated call', async ({ page }) => {
  const calls = await serveService(page);
  const dialog = await openClient(page);

  await expect(dialog).toContainText(`${LABEL}…`);
  const src = await dialog.locator('iframe').getAttribute('src');
  const framed = new URL(src!);
  expect(framed.origin + framed.pathname).toBe(`${SERVICE}/human-check`);
  expect(framed.searchParams.get('action')).toBe('post_job');
  expect(framed.searchParams.get('origin')).toBe(new URL(page.url()).origin);
  await expect(dialog.getByRole('button', { name: 'Cancel' })).toBeFocused();

  await checkFrame(page).getByRole('button', { name: "I'm a person" }).click();
  await expect(result(page)).toHaveText('posted j42');
  await expect(dialog).toHaveCount(0);
  expect(calls.map((c) => [c.method, c.path, c.proof])).toEqual([
    ['POST', '/api/v1/jobs', undefined],
    ['POST', '/api/v1/jobs', 'ts:proof-post_job'],
  ]);
  expect(calls[1]!.body).toBe(calls[0]!.body);
});

test('a proof from another origin or of another type is ignored', async ({ page }) => {
  const calls = await serveService(page);
  const dialog = await openClient(page);

  const forger = page.frames().find((f) => f.url().startsWith(FORGER));
  expect(forger).toBeDefined();
  await forger!.evaluate(() => (window as unknown as { forge: () => void }).forge());
  await checkFrame(page).getByRole('button', { name: 'Other message' }).click();
  await expect(dialog).toBeVisible();

  // Messages arrive in the order they were posted, so had either been taken the dialog would be
  // gone and the repeat would carry the forged proof.

  await checkFrame(page).getByRole('button', { name: "I'm a person" }).click();
  await expect(result(page)).toHaveText('posted j42');
  expect(calls[1]!.proof).toBe('ts:proof-post_job');
});

test.describe('a check that yields no proof fails the call with the service message', () => {
  test('Cancel', async ({ page }) => {
    const calls = await serveService(page);
    const dialog = await openClient(page);
    const axe = await new AxeBuilder({ page }).include('[role="dialog"]').withTags(['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']).analyze();
    expect(axe.violations).toEqual([]);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await expect(result(page)).toHaveText('failed human_check_required: Please confirm you are a person.');
    await expect(dialog).toHaveCount(0);
    await expect(page.getByRole('button', { name: 'Post a job' })).toBeFocused();
    expect(calls).toHaveLength(1);
  });

  test('checks turned off by the service page', async ({ page }) => {
    const calls = await serveService(page);
    const dialog = await openClient(page);
    await checkFrame(page).getByRole('button', { name: 'Checks off' }).click();
    await expect(result(page)).toHaveText('failed human_check_required: Please confirm you are a person.');
    await expect(dialog).toHaveCount(0);
    expect(calls).toHaveLength(1);
  });

  test('two minutes pass', async ({ page }) => {
    await page.clock.install();
    const calls = await serveService(page);
    const dialog = await openClient(page);
    await page.clock.runFor(119_000);
    await expect(dialog).toBeVisible();
    await page.clock.runFor(1_000);
    await expect(result(page)).toHaveText('failed human_check_required: Please confirm you are a person.');
    await expect(dialog).toHaveCount(0);
    expect(calls).toHaveLength(1);
  });
});
