import { expect, test, type BrowserContext, type Page } from '@playwright/test';
import { expectNoViolations } from './axe';
import { LocalService, SERVICE_BUILT, signedIn, type FaultHook } from './operator-service';

// Every message written is delivered exactly once, or shown as refused or expired, whatever
// happens on the way: a connection dropped before the request arrives, an answer cut after the
// service committed, a 5xx answer, a page closed while a send is in flight, a day offline, two
// windows replaying together. The faults are injected between the page and the real service.
const service = new LocalService();
let operator = '';
let jobId = '';
let tail = '';

test.skip(!SERVICE_BUILT, 'the local dispatch service is not built (make build)');
test.describe.configure({ mode: 'serial' });
test.setTimeout(90_000);
test.beforeAll(async () => {
  await service.start();
  operator = await service.token('operator@demo.test');
  const jobs = await service.call<{ id: string; tail: string; status: string }[]>(operator, 'GET', '/me/jobs');
  const matched = jobs.find((j) => j.status === 'MATCHED')!;
  jobId = matched.id;
  tail = matched.tail;
});
test.afterAll(() => service.stop());

/** How many times the service holds a message with this text. */
async function delivered(text: string): Promise<number> {
  const chat = await service.call<{ messages: { body: string }[] }>(operator, 'GET', `/jobs/${jobId}/chat`);
  return chat.messages.filter((m) => m.body === text).length;
}

async function openConversation(page: Page, jobTail = tail): Promise<void> {
  await page.goto('/index.html');
  await page.getByRole('button', { name: jobTail, exact: true }).click();
  await page.getByRole('region', { name: 'Chat' }).getByRole('button').click();
  await expect(page.getByLabel('Write a message')).toBeVisible();
}

async function write(page: Page, text: string): Promise<void> {
  await page.getByLabel('Write a message').fill(text);
  await page.getByRole('button', { name: /^Send/ }).click();
}

/** The bubbles of the list whose text is exactly this. */
function bubbles(page: Page, text: string) {
  return page.getByRole('region', { name: 'Messages' }).locator('.bubble', { hasText: text });
}

/** While down, every request to the service is dropped (the context's offline switch alone does not stop routed requests). */
const net = { down: false };

async function setup(context: BrowserContext, hook: FaultHook): Promise<void> {
  net.down = false;
  await signedIn(context, operator);
  await service.route(context, (method, path) => (net.down ? 'drop' : hook(method, path)));
}

/** Takes the connection away, or gives it back with the window's online event. */
async function offline(context: BrowserContext, down: boolean): Promise<void> {
  net.down = down;
  await context.setOffline(down);
}

test('a message written offline shows as waiting and arrives once', async ({ context, page }) => {
  await setup(context, () => 'pass');
  await openConversation(page);
  for (const width of [1280, 640]) {
    await page.setViewportSize({ width, height: 900 });
    await expectNoViolations(page);
  }
  await offline(context, true);
  await write(page, 'Offline: parked at the east ramp');
  await expect(page.getByText('Waiting to send')).toBeVisible();
  await expect(page.getByRole('status')).toHaveText('No connection — this will send when you are back.');
  await expect(page.getByLabel('Write a message')).toHaveValue('');
  await offline(context, false);
  await expect(page.getByText('Waiting to send')).toHaveCount(0);
  await expect(bubbles(page, 'Offline: parked at the east ramp')).toHaveCount(1);
  expect(await delivered('Offline: parked at the east ramp')).toBe(1);
});

for (const fault of ['drop', 'cutAfterCommit'] as const) {
  test(`the first send meets "${fault}": the message stays in view and is delivered once`, async ({ context, page }) => {
    let faulted = false;
    await setup(context, (method, path) => {
      if (method !== 'POST' || !path.endsWith('/messages') || faulted) return 'pass';
      faulted = true;
      return fault;
    });
    await openConversation(page);
    const text = `Fault ${fault}: tug is on its way`;
    await write(page, text);
    // Kept in view until the queue lets it go; the next load or replay (every 4 s) delivers it.
    await expect(bubbles(page, text)).toHaveCount(1);
    await expect(page.getByText('Waiting to send')).toHaveCount(0, { timeout: 15_000 });
    await expect(bubbles(page, text)).toHaveCount(1);
    expect(await delivered(text)).toBe(1);
    expect(await page.evaluate(() => window.localStorage.getItem('umbra.queue.v1'))).toBe('[]');
  });
}

test('a 5xx answer is shown as the error, the text stays to send again, and it holds back nothing', async ({ context, page }) => {
  let failing = true;
  await setup(context, (method, path) => (failing && method === 'POST' && path === `/jobs/${jobId}/messages` ? 'fail503' : 'pass'));
  await openConversation(page);
  const text = '5xx: the tug is on its way';
  await write(page, text);
  await expect(page.getByRole('status')).toHaveText('Try again soon.');
  await expect(page.getByLabel('Write a message')).toHaveValue(text);
  await expect(bubbles(page, text)).toHaveCount(0);
  expect(await page.evaluate(() => window.localStorage.getItem('umbra.queue.v1'))).toBe('[]');

  // A message to another of the operator's conversations is not held back behind it.
  const other = (await service.call<{ id: string; tail: string; status: string }[]>(operator, 'GET', '/me/jobs')).find(
    (j) => j.id !== jobId && j.status === 'EN_ROUTE',
  )!;
  await openConversation(page, other.tail);
  await write(page, '5xx: meanwhile, at the other job');
  await expect(bubbles(page, '5xx: meanwhile, at the other job')).toHaveCount(1);
  await expect(page.getByText('Waiting to send')).toHaveCount(0);
  const chat = await service.call<{ messages: { body: string }[] }>(operator, 'GET', `/jobs/${other.id}/chat`);
  expect(chat.messages.filter((m) => m.body === '5xx: meanwhile, at the other job')).toHaveLength(1);

  // Sent again once the service takes messages: delivered once.
  failing = false;
  await openConversation(page);
  await write(page, text);
  await expect(bubbles(page, text)).toHaveCount(1);
  await expect(page.getByLabel('Write a message')).toHaveValue('');
  expect(await delivered(text)).toBe(1);
});

for (const when of ['before it reaches the service', 'after the service committed'] as const) {
  test(`the page is closed while a send is in flight (${when}) and opened again`, async ({ context, page }) => {
    const text = `Closed ${when}: fuel at 14:00`;
    let held = false;
    await signedIn(context, operator);
    await service.route(context, (method, path) => {
      if (method === 'POST' && path.endsWith('/messages') && !held) {
        held = true;
        return when === 'before it reaches the service' ? 'drop' : 'cutAfterCommit';
      }
      return 'pass';
    });
    await openConversation(page);
    // The send leaves; the page goes before any answer is read.
    await page.getByLabel('Write a message').fill(text);
    await Promise.all([
      page.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/messages')),
      page.getByRole('button', { name: /^Send/ }).click(),
    ]);
    await page.close({ runBeforeUnload: false });

    const again = await context.newPage();
    await openConversation(again);
    await expect(again.getByText('Waiting to send')).toHaveCount(0, { timeout: 15_000 });
    await expect(bubbles(again, text)).toHaveCount(1);
    expect(await delivered(text)).toBe(1);
  });
}

test('a message that waited more than a day is shown as expired and never sent late', async ({ context, page }) => {
  await setup(context, () => 'pass');
  // The page's clock is the test's from the start, so the queue's clock moves with it.
  await page.clock.install();
  await openConversation(page);
  await offline(context, true);
  const text = 'Expired: is anyone there?';
  await write(page, text);
  await expect(page.getByText('Waiting to send')).toBeVisible();
  await page.clock.setSystemTime(Date.now() + 25 * 60 * 60 * 1000);
  // Nothing left the device while it was down, and nothing leaves now.
  await offline(context, false);
  await expect(page.getByText('Not sent: it waited more than a day')).toBeVisible({ timeout: 15_000 });
  await expect(bubbles(page, text)).toHaveCount(1);
  expect(await delivered(text)).toBe(0);
});

test('two windows of the same account replay the same queue at once: delivered once', async ({ context, page }) => {
  await setup(context, () => 'pass');
  const other = await context.newPage();
  await openConversation(page);
  await openConversation(other);
  await offline(context, true);
  const text = 'Two windows: hangar 3, door B';
  await write(page, text);
  await expect(page.getByText('Waiting to send')).toBeVisible();
  // The other window shows what waits in the shared queue once it looks again.
  await other.evaluate(() => window.dispatchEvent(new Event('focus')));
  await expect(other.getByText('Waiting to send')).toBeVisible();
  await offline(context, false);
  for (const p of [page, other]) {
    await expect(p.getByText('Waiting to send')).toHaveCount(0, { timeout: 15_000 });
    await expect(bubbles(p, text)).toHaveCount(1);
  }
  expect(await delivered(text)).toBe(1);
});
