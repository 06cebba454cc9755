import { execFileSync } from 'node:child_process';
import { expect, test, type Page } from '@playwright/test';
import { expectNoViolationsAtBothWidths } from './axe';
import { PASSWORD, serviceForFile } from './operator-service';

// The desk's people work against the real local dispatch service: a report filed by a mechanic is
// acknowledged and closed, a locked-out operator is let back in, and two-step sign-in is removed
// from an operator, whose devices are then signed out.
const local = serviceForFile();
test.describe.configure({ mode: 'serial' });

const SECRET = 'JBSWY3DPEHPK3PXP';
const lastCodes = new Map<string, string>();

/** The authenticator's current code for a secret; the service takes each code once, so a second use waits for the next. */
async function freshCode(secret: string): Promise<string> {
  for (;;) {
    const code = execFileSync('oathtool', ['--totp', '--base32', secret], { encoding: 'utf8' }).trim();
    if (code !== lastCodes.get(secret)) {
      lastCodes.set(secret, code);
      return code;
    }
    await new Promise((resolve) => setTimeout(resolve, 1_000));
  }
}

/** Signs the dispatcher in with a code from oathtool and opens a desk section. */
async function openDeskSection(page: Page, section: string): Promise<void> {
  await local.signIn(page, 'dispatch@demo.test');
  await page.getByLabel('Authentication code').fill(await freshCode(SECRET));
  await page.getByRole('button', { name: 'Verify' }).click();
  await expect(page.getByRole('heading', { level: 1, name: 'Vazovodo desk' })).toBeVisible();
  await page.getByRole('navigation', { name: 'Desk sections' }).getByRole('button', { name: section }).click();
}

const notice = (page: Page, text: string) => page.getByRole('status').filter({ hasText: text });

test('a mechanic files a safety report and a dispatcher acknowledges and closes it', async ({ page, browser }) => {
  test.setTimeout(120_000);
  const mechanicContext = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const mechanic = await mechanicContext.newPage();
  await local.signIn(mechanic, 'mechanic@demo.test');
  await mechanic.getByRole('complementary', { name: 'Your jobs' }).getByRole('button', { name: 'N906SR' }).click();
  await mechanic.getByRole('button', { name: 'Something wrong with this job? Tell dispatch' }).click();
  await mechanic.getByLabel('Safety of the aircraft or the work').check();
  await mechanic.getByLabel('What happened?').fill('Fuel is leaking from the right wing root onto the ramp.');
  await mechanic.getByRole('button', { name: 'Send to dispatch' }).click();
  await expect(mechanic.getByRole('status').filter({ hasText: 'Reported. Vazovodo has it.' })).toBeVisible();

  await page.setViewportSize({ width: 1280, height: 900 });
  await openDeskSection(page, 'Reports');
  const report = page.getByRole('article', { name: 'N906SR report' }).filter({ hasText: 'Fuel is leaking' });
  await expect(report).toBeVisible();
  await expect(page.getByText(/open safety reports?\. Read (it|them) before anything else on this page\./)).toBeVisible();
  await expect(report.getByText(/Rafael Moreno \(mechanic\) · mechanic@demo\.test/)).toBeVisible();
  await expectNoViolationsAtBothWidths(page);

  await report.getByRole('button', { name: "I'm looking at this" }).click();
  await expect(notice(page, 'N906SR: marked as being looked at.')).toBeVisible();
  await expect(report.getByText('Being looked at')).toBeVisible();
  await expect(report.getByRole('button', { name: "I'm looking at this" })).toHaveCount(0);
  const close = report.getByRole('button', { name: 'Close' });
  await expect(close).toBeDisabled();
  await report.getByRole('textbox').fill('Operator grounded the aircraft; the leak was a loose B-nut, tightened and checked.');
  await close.click();
  await expect(notice(page, 'N906SR: report closed.')).toBeVisible();
  const closed = page.getByRole('region', { name: 'Recently closed' });
  await expect(closed.getByText('Operator grounded the aircraft; the leak was a loose B-nut, tightened and checked.')).toBeVisible();
  await expectNoViolationsAtBothWidths(page);

  // The mechanic sees the status dispatch set.
  await mechanic.reload();
  await mechanic.getByRole('complementary', { name: 'Your jobs' }).getByRole('button', { name: 'N906SR' }).click();
  await expect(mechanic.getByText(/Safety of the aircraft or the work · .* · Closed/)).toBeVisible();
  await mechanicContext.close();
});

test('a locked-out operator is looked up, unlocked, and can then sign in', async ({ page, browser }) => {
  test.setTimeout(120_000);
  await page.setViewportSize({ width: 1280, height: 900 });
  await openDeskSection(page, 'User support');
  await expect(page.getByRole('heading', { name: 'What this can and cannot do' })).toBeVisible();
  await page.getByLabel('Their email address').fill('Locked@Demo.test');
  await page.getByRole('button', { name: 'Look up' }).click();
  await expect(page.getByRole('heading', { name: 'Casey Lindqvist' })).toBeVisible();
  await expect(page.getByText(/^Likely: Locked out after 10 failed sign-ins/)).toBeVisible();
  await expect(page.getByText(/^\d+ min left$/)).toBeVisible();
  await expect(page.getByText('locked@demo.test', { exact: true }).and(page.locator('strong'))).toBeVisible();
  await expectNoViolationsAtBothWidths(page);

  await page.getByRole('button', { name: 'Clear the lockout' }).click();
  await expect(notice(page, 'The lockout on locked@demo.test is cleared.')).toBeVisible();
  await expect(page.getByText('Rate-limit counters')).toHaveCount(0);
  await expect(page.getByRole('cell', { name: /^Lockout cleared · by Morgan Reyes/ })).toBeVisible();

  const operatorContext = await browser.newContext();
  const operator = await operatorContext.newPage();
  await local.signIn(operator, 'locked@demo.test');
  await expect(operator.getByRole('button', { name: 'Post an Umbra' }).first()).toBeVisible();
  await operatorContext.close();
});

test('two-step sign-in is removed from an operator after the confirmation, and their devices are signed out', async ({ page }) => {
  test.setTimeout(120_000);
  // The operator has two-step sign-in, and a device signed in.
  const token = await local.token('ops2@demo.test');
  const setup = await local.call<{ setup: { key: string } }>(token, 'POST', '/me/two-step', { action: 'start' });
  await local.call(token, 'POST', '/me/two-step', { action: 'confirm', code: await freshCode(setup.setup.key) });

  await page.setViewportSize({ width: 1280, height: 900 });
  await openDeskSection(page, 'User support');
  await page.getByLabel('Their email address').fill('ops2@demo.test');
  await page.getByRole('button', { name: 'Look up' }).click();
  const panel = page.getByRole('group', { name: 'Two-step sign-in is on' });
  await expect(panel).toBeVisible();
  await panel.getByRole('button', { name: 'Remove two-step sign-in' }).click();
  const reason = panel.getByLabel('How did you confirm this is them?');
  const remove = panel.getByRole('button', { name: 'Remove two-step sign-in' });
  await reason.fill('123456789');
  await expect(remove).toBeDisabled();
  await expectNoViolationsAtBothWidths(page);
  await reason.fill('Called back on the number on file; confirmed the last two jobs.');
  await remove.click();
  await expect(notice(page, 'Two-step sign-in is off for ops2@demo.test')).toBeVisible();
  await expect(page.getByRole('group', { name: 'Two-step sign-in is on' })).toHaveCount(0);
  await expect(page.getByRole('cell', { name: /^Two-step sign-in removed · by Morgan Reyes/ })).toBeVisible();

  // Every device of the operator is signed out; the password alone signs in again.
  await expect(local.call(token, 'GET', '/me')).rejects.toThrow(/401/);
  const again = await local.call<{ token?: string; mfaRequired: boolean }>(null, 'POST', '/auth/session', {
    email: 'ops2@demo.test',
    password: PASSWORD,
    deviceLabel: 'Test',
  });
  expect(again.mfaRequired).toBe(false);

  await page.getByRole('navigation', { name: 'Desk sections' }).getByRole('button', { name: 'Audit trail' }).click();
  await expect(page.getByRole('list', { name: 'Audit entries' }).locator('> li strong').first()).toHaveText('Removed two-step sign-in');
});
