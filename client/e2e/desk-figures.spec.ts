import { expect, test, type Page } from '@playwright/test';
import { expectNoViolationsAtBothWidths } from './axe';
import { signInDispatcher } from './desk-signin';
import { serviceForFile, type LocalService } from './operator-service';

// The desk's numbers and health against the real local dispatch service: the owner reads the
// business figures, which a dispatcher is refused; a dispatcher drains the e-mail queue by hand,
// finds a mail to the refusing domain among those that gave up, and puts it back in the queue.
const local = serviceForFile();
test.describe.configure({ mode: 'serial' });

const sections = (page: Page) => page.getByRole('navigation', { name: 'Desk sections' }).getByRole('button');

/** What the service answers a signed-in call, envelope and all: its status and error code. */
async function answerTo(service: LocalService, token: string, path: string): Promise<{ status: number; code: string | undefined }> {
  const response = await fetch(`${service.origin}/api/v1${path}`, {
    headers: { Authorization: `Bearer ${token}`, 'X-Client-Platform': 'web', 'X-Client-Version': '0.2.2' },
  });
  const body = (await response.json()) as { error?: { code?: string } };
  return { status: response.status, code: body.error?.code };
}

test('the owner reads the revenue and the business figures', async ({ page }) => {
  test.setTimeout(120_000);
  await page.setViewportSize({ width: 1280, height: 900 });
  await signInDispatcher(local, page, 'owner@demo.test');
  await expect(page.getByRole('heading', { level: 1, name: 'Vazovodo desk' })).toBeVisible();

  await test.step('the revenue panel on the overview', async () => {
    const revenue = page.getByRole('region', { name: 'Revenue from completed jobs' });
    await expect(revenue).toBeVisible();
    await expect(revenue.getByText(/^Indicative platform fee: \$[\d,.]+\. Derived from recorded totals/)).toBeVisible();
    await expect(revenue.getByRole('columnheader')).toHaveText(['Job type', 'Jobs', 'Total', 'Average']);
  });

  await test.step('the business section, for the owner only', async () => {
    await expect(sections(page)).toHaveText(['Overview', 'User support', 'Reports', 'Audit trail', 'Business', 'Configuration']);
    await sections(page).filter({ hasText: 'Business' }).click();
    await expect(
      page.getByText(/^Last \d+ days, compared with the \d+ before\. Owner-only — dispatchers do not see this page\.$/),
    ).toBeVisible();
    await expect(page.getByRole('heading', { level: 2 })).toHaveText(['Liquidity', 'Money', 'Marketplace', 'Quality and risk']);
    // Every figure has a value: a number, money, a percentage, a duration or a dash.
    const values = page.locator('.biz-stat-value');
    await expect(values).toHaveCount(16);
    const figure = /^(—|\$[\d,]+(\.\d\d)?|[\d,]+(\.\d)?%?|\d+ min|\d+h( \d+m)?|\d+d|\d\.\d\d)$/;
    for (const value of await values.allTextContents()) expect(value).toMatch(figure);
    await expect(
      page.getByText(
        'Figures come from completion summaries and Stripe payment status. GMV counts only money that moved through the platform.',
      ),
    ).toBeVisible();
    await expectNoViolationsAtBothWidths(page);
  });
});

test('a dispatcher is refused the business figures', async ({ page }) => {
  test.setTimeout(120_000);
  await page.setViewportSize({ width: 1280, height: 900 });
  await signInDispatcher(local, page);
  await expect(page.getByRole('heading', { level: 1, name: 'Vazovodo desk' })).toBeVisible();
  await expect(sections(page)).toHaveText(['Overview', 'User support', 'Reports', 'Audit trail', 'Configuration']);
  await expect(page.getByRole('region', { name: 'Revenue from completed jobs' })).toBeVisible();
  // Asked by hand with the dispatcher's own session, the service refuses as it does an unknown page.
  const token = await page.evaluate(() => window.localStorage.getItem('umbra.token'));
  expect(token).toBeTruthy();
  expect(await answerTo(local, token!, '/admin/metrics')).toEqual({ status: 404, code: 'not_found' });
  expect((await answerTo(local, token!, '/admin/config')).status).toBe(200);
});

test('a dispatcher drains the queue by hand, finds a mail that gave up and retries it once', async ({ page }) => {
  test.setTimeout(120_000);
  await page.setViewportSize({ width: 1280, height: 900 });
  await signInDispatcher(local, page);
  await expect(page.getByRole('heading', { level: 1, name: 'Vazovodo desk' })).toBeVisible();

  await test.step('the way in from the Account screen', async () => {
    await page.getByRole('button', { name: 'Account' }).click();
    await page.getByRole('region', { name: 'Running Umbra Vazovodo' }).getByRole('button', { name: 'Configuration' }).click();
    await expect(sections(page).filter({ hasText: 'Configuration' })).toHaveAttribute('aria-current', 'page');
    await expect(page.getByText(/^Every third party this app depends on/)).toBeVisible();
    await expect(page.getByRole('list', { name: 'Outside services' })).toBeVisible();
  });

  // The demo's mail to the refusing domain has been through every attempt of the schedule.
  const recipient = 'hangar.desk@fail.test';
  const gaveUp = page.getByRole('list', { name: 'Messages that gave up' }).getByRole('listitem').filter({ hasText: recipient });

  await test.step('"Send queued email now" answers, and the page reloads', async () => {
    const drainPanel = page.getByRole('region', { name: 'Queued email' });
    const drain = drainPanel.getByRole('button', { name: 'Send queued email now' });
    const reloaded = page.waitForResponse((r) => r.request().method() === 'GET' && r.url().endsWith('/admin/config'));
    await drain.click();
    await reloaded;
    await expect(drainPanel.getByRole('status')).toHaveText(/^(Nothing was due to be sent\.|Sent \d+ e-mails?\..*)$/);
    await expect(drain).toBeEnabled();
    await expect(gaveUp).toContainText(`email confirmation · ${recipient} · 5 attempts · `);
    await expect(gaveUp.locator('.desk-dead-error')).toContainText('accepts no mail for this address');
    await expectNoViolationsAtBothWidths(page);
  });

  const token = (await page.evaluate(() => window.localStorage.getItem('umbra.token')))!;
  const config = await local.call<{ deadLetters: { id: string; recipient: string }[] }>(token, 'GET', '/admin/config');
  const letter = config.deadLetters.find((d) => d.recipient === recipient)!;
  expect(letter).toBeTruthy();

  await test.step('retry it once', async () => {
    await gaveUp.getByRole('button', { name: /^Retry/ }).click();
    const revived = page.getByText('Back in the queue. It sends on the next drain.');
    await expect(revived).toBeVisible();
    await expect(revived).not.toHaveClass(/bad/);
    // The page reloaded after the answer: the mail is back in the queue, no longer among those that gave up.
    await expect(gaveUp).toHaveCount(0);
    await expect(revived).toBeVisible();
  });

  // A second retry of the same mail finds it back in the queue (or tried again since) and leaves it alone.
  expect(await local.call(token, 'POST', `/admin/outbox/${letter.id}/retry`, {})).toEqual({ revived: false });
});
