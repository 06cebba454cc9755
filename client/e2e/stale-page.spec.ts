import { expect, test } from '@playwright/test';
import { API } from './frame-service';
import { serviceForFile } from './operator-service';

// A refresh asked for before an action may answer after the action's own refresh. Against the real
// local service, the answer to the earlier read is held back until the operator has chosen: the page
// must stay on what the newest read said.

const service = serviceForFile();
test.setTimeout(90_000);

test('a late answer to a read asked before choosing does not put the job back to Submitted', async ({ page }) => {
  const operator = await service.token('operator@demo.test');
  const jobs = await service.call<{ id: string; tail: string }[]>(operator, 'GET', '/me/jobs');
  const job = jobs.find((j) => j.tail === 'N8823P')!;
  await service.openAs(page, 'operator@demo.test');
  await page.getByRole('button', { name: 'N8823P' }).first().click();
  const choose = page.getByRole('button', { name: /^Choose / }).first();
  await expect(choose).toBeVisible();

  // From now on, the next read of the job reaches the service at once, but its answer is held.
  let release!: () => void;
  const released = new Promise<void>((resolve) => (release = resolve));
  let holding = true;
  const apiOrigin = new URL(API).origin;
  await page.route(`${apiOrigin}/api/v1/jobs/${job.id}`, async (route) => {
    if (!holding || route.request().method() !== 'GET') return route.fallback();
    holding = false;
    const response = await route.fetch({ url: service.origin + route.request().url().slice(apiOrigin.length) });
    await released;
    await route.fulfill({ response });
  });
  // Regaining focus asks for the job: the answer (still Submitted) is held back.
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await expect.poll(() => holding).toBe(false);

  await choose.click();
  await expect(page.getByRole('heading', { name: 'Your mechanic' })).toBeVisible();
  release();
  // The earlier read's answer has arrived by now; the page still shows the choice.
  await page.waitForTimeout(1_000);
  await expect(page.getByRole('heading', { name: 'Your mechanic' })).toBeVisible();
  await expect(page.getByRole('button', { name: /^Choose / })).toHaveCount(0);
});
