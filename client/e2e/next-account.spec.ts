import { expect, test, type Page } from '@playwright/test';
import { PASSWORD, serviceForFile } from './operator-service';

// Two accounts on one browser profile, against the real local service: the first account's
// session ends with a 401 (revoked from elsewhere), and the next person signs in on the same
// storage. Nothing of the first account is shown to, or sent as, the next one.

const service = serviceForFile();
test.describe.configure({ mode: 'serial' });
test.setTimeout(120_000);
test.use({ geolocation: { latitude: 39.6, longitude: -104.9, accuracy: 20 }, permissions: ['geolocation'] });

/** Signs in through the sign-in screen on the page as it stands (no reload, same storage). */
async function signInHere(page: Page, email: string): Promise<void> {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

/** Ends the page's session from the service's side, as signing it out from another device does. */
async function revokeFromElsewhere(page: Page): Promise<void> {
  const token = await page.evaluate(() => window.localStorage.getItem('umbra.token'));
  expect(token).not.toBeNull();
  await service.call(token, 'DELETE', '/auth/session');
  // The board's refresh on focus meets the 401 and goes back to sign-in.
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await expect(page.getByRole('button', { name: 'Sign in' })).toBeVisible();
}

test('a mechanic who shared position and queued a message; after a 401 the next mechanic inherits neither', async ({ page }) => {
  // Mechanic B gets an en-route job of their own, straight through the service.
  const operator = await service.token('operator@demo.test');
  const jobs = await service.call<{ id: string; tail: string; status: string; matchMode: string }[]>(operator, 'GET', '/me/jobs');
  const open = jobs.find((j) => j.status === 'SUBMITTED' && j.matchMode === 'FIRST' && j.tail === 'N412CJ')!;
  const b = await service.token('mechanic2@demo.test');
  await service.call(b, 'POST', `/jobs/${open.id}/acceptance`);
  await service.call(b, 'POST', `/jobs/${open.id}/progress`, { status: 'EN_ROUTE' });

  // Mechanic A shares position on their en-route job and writes a message offline.
  await service.signIn(page, 'mechanic@demo.test');
  await page.getByRole('complementary', { name: 'Your jobs' }).getByRole('button', { name: 'N906SR' }).click();
  await page.getByRole('button', { name: 'Share my location' }).click();
  await expect(page.getByText(/^Sent just now\./)).toBeVisible();
  expect(await page.evaluate(() => window.localStorage.getItem('umbra.shareLocation'))).toBe('on');
  const aJob = jobs.find((j) => j.tail === 'N906SR')!;
  await page.goto('/index.html');
  await expect(page.getByRole('heading', { name: 'Open jobs', exact: true })).toBeVisible();
  await page.evaluate(
    ({ id }) =>
      window.localStorage.setItem(
        'umbra.queue.v1',
        JSON.stringify([
          {
            id: 'a-offline-1',
            kind: 'message',
            method: 'POST',
            path: `/jobs/${id}/messages`,
            body: { body: 'A: written offline' },
            queuedAt: Date.now(),
            attempts: 0,
          },
        ]),
      ),
    { id: aJob.id },
  );

  await revokeFromElsewhere(page);
  expect(await page.evaluate(() => window.localStorage.getItem('umbra.shareLocation'))).toBeNull();
  await expect(page.getByText(/A message written offline waits on this device/)).toBeVisible();

  // Mechanic B signs in on the same storage and opens their own en-route job.
  const positions: string[] = [];
  const sentAsB: string[] = [];
  page.on('request', (request) => {
    const url = request.url();
    if (request.method() === 'PUT' && url.endsWith('/position')) positions.push(url);
    if (request.method() === 'POST' && url.endsWith('/messages')) sentAsB.push(url);
  });
  await signInHere(page, 'mechanic2@demo.test');
  await page.getByRole('complementary', { name: 'Your jobs' }).getByRole('button', { name: 'N412CJ' }).click();
  await expect(page.getByRole('button', { name: 'Share my location' })).toBeVisible();
  await page.waitForTimeout(3_000);
  expect(positions).toEqual([]);
  expect(sentAsB).toEqual([]);
  expect(await page.evaluate(() => window.localStorage.getItem('umbra.queue.v1'))).toBeNull();
  const job = await service.call<{ mechanicPosition: unknown }>(operator, 'GET', `/jobs/${open.id}`);
  expect(job.mechanicPosition ?? null).toBeNull();
  const chat = await service.call<{ messages: { body: string }[] }>(operator, 'GET', `/jobs/${aJob.id}/chat`);
  expect(chat.messages.filter((m) => m.body === 'A: written offline')).toHaveLength(0);
});

test("an operator signing in after a mechanic's 401 never sees the mechanic's tabs, duty or lists, even while /me fails", async ({
  page,
}) => {
  let meFails = false;
  await service.route(page, (method, path) => (meFails && method === 'GET' && path === '/me' ? 'fail503' : 'pass'));
  await page.goto('/index.html');
  await signInHere(page, 'mechanic@demo.test');
  await expect(page.getByText('On duty')).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Open jobs', exact: true })).toBeVisible();
  await revokeFromElsewhere(page);
  meFails = true;
  await signInHere(page, 'operator@demo.test');
  await expect(page.getByText('Checking your account…')).toBeVisible();
  await expect(page.getByText('On duty')).toHaveCount(0);
  await expect(page.getByRole('heading', { name: 'Open jobs', exact: true })).toHaveCount(0);
  const nav = page.getByRole('navigation', { name: 'Sections' });
  await expect(nav.getByRole('button', { name: 'Jobs', exact: true })).toHaveCount(0);
  const keys = await page.evaluate(() => Object.keys(window.localStorage).filter((k) => k.startsWith('umbra.cache.')));
  expect(keys).toEqual([]);

  // Once the record arrives the operator's own frame shows.
  meFails = false;
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await expect(page.getByRole('button', { name: 'Post an Umbra' })).toBeVisible();
});

test('the same account signing in again after a 401 keeps its own cached lists', async ({ page }) => {
  await service.signIn(page, 'operator@demo.test');
  await expect(page.getByRole('button', { name: 'Post an Umbra' })).toBeVisible();
  // The frame shows before the operator's list has answered; the session ends once it is cached.
  await expect.poll(() => page.evaluate(() => window.localStorage.getItem('umbra.cache.v1.mine'))).not.toBeNull();
  await revokeFromElsewhere(page);
  const before = await page.evaluate(() => window.localStorage.getItem('umbra.cache.v1.mine'));
  expect(before).not.toBeNull();
  await signInHere(page, 'Operator@Demo.test');
  await expect(page.getByRole('button', { name: 'Post an Umbra' })).toBeVisible();
  expect(await page.evaluate(() => window.localStorage.getItem('umbra.cache.v1.mine'))).not.toBeNull();
});
