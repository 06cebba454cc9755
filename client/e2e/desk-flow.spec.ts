import { expect, test, type Page } from '@playwright/test';
import { expectNoViolations } from './axe';
import { mechanicAccepts, signInDispatcher } from './desk-signin';
import { serviceForFile } from './operator-service';

// The dispatch desk against the real local dispatch service, signed in as the demo dispatcher
// with a code from oathtool: every intervention on a job, and the audit trail that records them.
const local = serviceForFile();
test.describe.configure({ mode: 'serial' });

async function findAndOpen(page: Page, text: string, link: string): Promise<string> {
  await page.getByRole('searchbox', { name: 'Find a job' }).fill(text);
  await page.getByRole('button', { name: 'Search' }).click();
  const answer = page.waitForResponse((r) => r.url().includes('/admin/jobs/'));
  await page.getByRole('list', { name: 'Jobs found' }).getByRole('button', { name: link }).click();
  const url = (await answer).url();
  await expect(page.getByRole('heading', { level: 1, name: link })).toBeVisible();
  return url.slice(url.lastIndexOf('/') + 1);
}

const notice = (page: Page) => page.getByRole('status').locator('.notice');

test('a dispatcher works jobs from the desk and every action is on the audit trail', async ({ page }) => {
  test.setTimeout(120_000);
  await page.setViewportSize({ width: 1280, height: 900 });
  page.on('dialog', (dialog) => void dialog.accept());
  await signInDispatcher(local, page);

  await test.step('the overview pages its open requests', async () => {
    await expect(page.getByRole('heading', { level: 1, name: 'Vazovodo desk' })).toBeVisible();
    await expect(page.getByText('showing 12 of 15 open')).toBeVisible();
    await expect(page.getByText('All systems working')).toBeVisible();
    await expectNoViolations(page);
    await page.getByRole('button', { name: 'Show more' }).click();
    await expect(page.getByRole('button', { name: 'Back to start' })).toBeVisible();
    await expect(page.getByText('showing 3 of 15 open')).toBeVisible();
    await page.getByRole('button', { name: 'Back to start' }).click();
    await expect(page.getByText('showing 12 of 15 open')).toBeVisible();
  });

  const jobId = await findAndOpen(page, 'N412CJ', 'N412CJ · KBJC');
  await expectNoViolations(page);

  await test.step('freeze and release', async () => {
    await page.getByRole('textbox', { name: 'Reason for the hold' }).fill('Bird strike reported by the operator');
    await page.getByRole('button', { name: 'Freeze this job' }).click();
    await expect(notice(page)).toHaveText('This job is frozen pending review.');
    await expect(page.getByText('— Bird strike reported by the operator')).toBeVisible();
    // Frozen, the job is off the board: the mechanic's accept is refused and nothing is assigned.
    expect([404, 409]).toContain((await mechanicAccepts(local, jobId)).status);
    await expect(page.getByText('Assigned mechanic')).toHaveCount(0);
    await page.getByRole('button', { name: 'Release the hold' }).click();
    await expect(notice(page)).toHaveText('The hold is released; the job can move again.');
  });

  await test.step('match a mechanic', async () => {
    await page.getByRole('button', { name: 'Match this mechanic: Rafael Moreno' }).click();
    await expect(notice(page)).toHaveText('Matched Rafael Moreno. They and the operator have been told.');
    await expect(page.getByRole('button', { name: 'Re-match: Rafael Moreno' })).toBeVisible();
  });

  await test.step('en route, in progress and complete with the default notes', async () => {
    for (const [button, note] of [
      ['Mark en route', 'Mechanic en route'],
      ['Mark in progress', 'Work in progress'],
      ['Mark complete', 'Job complete'],
    ] as const) {
      await page.getByRole('button', { name: button }).click();
      await expect(notice(page)).toHaveText('Done.');
      await expect(page.locator('.timeline > li').last()).toContainText(note);
    }
    await expect(page.getByText('This job is complete, so it cannot be matched.')).toBeVisible();
    await expectNoViolations(page);
  });

  await test.step('cancel a paid job and see it refunded', async () => {
    await page.getByRole('button', { name: 'Desk' }).first().click();
    await findAndOpen(page, 'N240EA', 'N240EA · KEGE');
    await expect(
      page.getByText('This job is paid ($1,800). Cancelling refunds the operator and reverses the transfer to the mechanic.'),
    ).toBeVisible();
    await page.getByRole('button', { name: 'Cancel request' }).click();
    await expect(notice(page)).toHaveText("Done. The payment was refunded and the mechanic's transfer reversed.");
    await expect(page.getByText('Refunded', { exact: true })).toBeVisible();
    await expect(page.getByText(/its status cannot be changed/)).toBeVisible();
  });

  await test.step('the audit trail shows each action, newest first', async () => {
    await page.getByRole('button', { name: 'Desk' }).first().click();
    await page.getByRole('button', { name: 'Audit trail' }).click();
    const labels = page.getByRole('list', { name: 'Audit entries' }).locator('> li strong');
    await expect(labels.first()).toHaveText('Cancelled a job');
    expect((await labels.allTextContents()).slice(0, 7)).toEqual([
      'Cancelled a job',
      "Changed a job's status",
      "Changed a job's status",
      "Changed a job's status",
      'Matched a job',
      'Released a hold',
      'Froze a job',
    ]);
    await expectNoViolations(page);
    await page.getByRole('button', { name: 'N412CJ · KBJC — see everything for this' }).first().click();
    await expect(page.getByText('Showing one target only.')).toBeVisible();
    await expect(labels).toHaveCount(6);
  });
});

test('the customer map preview drives a pretend mechanic in on the operator view', async ({ page }) => {
  test.setTimeout(90_000);
  await page.setViewportSize({ width: 1280, height: 900 });
  await signInDispatcher(local, page);
  const toggle = page.getByRole('switch', { name: 'Customer map preview' });
  await expect(toggle).toHaveAttribute('aria-checked', 'false');
  await toggle.press('Space');
  await expect(page.getByText('A pretend mechanic, 14.0 mi out. Nothing here is real or saved.')).toBeVisible();
  // The street map, or its drawing where the map cannot be made: the operator's view either way.
  await expect(page.getByText('Sample · updated just now')).toBeVisible();
  await expect(page.getByText('A pretend mechanic, 13.3 mi out. Nothing here is real or saved.')).toBeVisible({ timeout: 10_000 });
  await page.getByRole('combobox', { name: 'Airport' }).selectOption({ label: 'KVNY — Van Nuys, Los Angeles' });
  await expect(page.getByText('A pretend mechanic, 14.0 mi out. Nothing here is real or saved.')).toBeVisible();
  await page.getByRole('button', { name: 'Pause' }).click();
  await expect(page.getByRole('button', { name: 'Resume' })).toBeVisible();
  await expectNoViolations(page);
  await toggle.click();
  await expect(page.getByText(/A pretend mechanic/)).toHaveCount(0);
});
