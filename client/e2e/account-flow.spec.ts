import { execFileSync } from 'node:child_process';
import { expect, test, type Page } from '@playwright/test';
import { expectNoViolationsAtBothWidths } from './axe';
import { PASSWORD, serviceForFile } from './operator-service';

// The Account screen against the real local dispatch service: two-step sign-in with real
// authenticator codes, signing another device out, closing an account, a mechanic finishing payouts
// and the ID check on the service's pages, and quiet hours read back in another time zone.

const service = serviceForFile();
test.describe.configure({ mode: 'serial' });

const codesUsed = new Set<string>();

/** The authenticator's current code for `secret`; each code is good once, so a second use waits for the next. */
async function freshCode(secret: string): Promise<string> {
  for (;;) {
    const code = execFileSync('oathtool', ['--totp', '--base32', secret], { encoding: 'utf8' }).trim();
    if (!codesUsed.has(`${secret}:${code}`)) {
      codesUsed.add(`${secret}:${code}`);
      return code;
    }
    await new Promise((resolve) => setTimeout(resolve, 1_000));
  }
}

/**
 * Opens the Account tab once signed in. The names are exact: the sign-in screen's "Create an
 * operator account" button and the sign-up screen's "Create an account" heading also hold the word,
 * and a click on them while the sign-in is still on its way would be taken for the tab.
 */
async function openAccount(page: Page) {
  await page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: 'Account', exact: true }).click();
  await expect(page.getByRole('heading', { name: 'Account', exact: true, level: 1 })).toBeVisible();
}

async function signInWith(page: Page, email: string, code: string) {
  await service.signIn(page, email);
  await page.getByLabel('Authentication code').fill(code);
  await page.getByRole('button', { name: 'Verify' }).click();
}

test('two-step sign-in: on with a real code, a code at sign-in, a recovery code once, then off', async ({ page }) => {
  test.setTimeout(180_000);
  const email = 'ops2@demo.test';
  await service.signIn(page, email);
  await openAccount(page);
  await page.getByRole('button', { name: 'Set up two-step sign-in' }).click();
  const key = (await page.locator('.setup-key').textContent())!.trim();
  await expect(page.getByRole('img', { name: /QR code/ })).toBeVisible();
  await expectNoViolationsAtBothWidths(page);
  await page.getByLabel('Code from your authenticator app').fill(await freshCode(key));
  await page.getByRole('button', { name: 'Turn it on' }).click();
  await expect(page.getByText('Two-step sign-in is on.')).toBeVisible();
  const codes = (await page.locator('.recovery-codes').textContent())!.split(/\s+/).filter(Boolean);
  expect(codes).toHaveLength(10);
  const stored = await page.evaluate(() => Object.keys(localStorage).map((k) => localStorage.getItem(k) ?? ''));
  expect(stored.join(' ')).not.toContain(codes[0]);

  await page.getByRole('button', { name: 'Sign out', exact: true }).click();
  await expect(page.getByRole('button', { name: 'Sign in' })).toBeVisible();
  await signInWith(page, email, await freshCode(key));
  await openAccount(page);
  await expect(page.getByText('10 recovery codes left.')).toBeVisible();
  await expect(page.locator('.recovery-codes')).toHaveCount(0);

  await page.getByRole('button', { name: 'Sign out', exact: true }).click();
  await signInWith(page, email, codes[0]!);
  await openAccount(page);
  await expect(page.getByText('9 recovery codes left.')).toBeVisible();
  await page.getByRole('button', { name: 'Sign out', exact: true }).click();
  await signInWith(page, email, codes[0]!);
  await expect(page.getByRole('alert')).toBeVisible();
  await expect(page.getByRole('navigation', { name: 'Sections' })).toHaveCount(0);

  await page.getByLabel('Authentication code').fill(await freshCode(key));
  await page.getByRole('button', { name: 'Verify' }).click();
  await openAccount(page);
  await page.getByLabel('Code from your authenticator app').fill(codes[1]!);
  await page.getByRole('button', { name: 'Turn it off' }).click();
  await expect(page.getByText('Two-step sign-in is off.')).toBeVisible();
  await expect(page.getByText(/^Off\. /)).toBeVisible();
});

test('signing a second device out refuses that device its next request', async ({ page, browser }) => {
  const laptop = await browser.newContext();
  const other = await laptop.newPage();
  await service.signIn(other, 'operator@demo.test');
  await expect(other.getByRole('navigation', { name: 'Sections' })).toBeVisible();

  await service.signIn(page, 'operator@demo.test');
  await openAccount(page);
  const link = page.getByRole('button', { name: 'Sign this device out' });
  await expect(link).toHaveCount(1);
  await link.click();
  await expect(link).toHaveCount(0);
  await expect(page.getByText('· this device', { exact: false })).toBeVisible();

  // The other device's next request is refused and its token is gone; its home screen, opened next,
  // returns it to the sign-in screen.
  const refused = other.waitForResponse((r) => r.url().endsWith('/api/v1/me/two-step'));
  await openAccount(other);
  expect((await refused).status()).toBe(401);
  await expect.poll(() => other.evaluate(() => localStorage.getItem('umbra.token'))).toBeNull();
  await other.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: 'Your jobs', exact: true }).click();
  await expect(other.getByRole('button', { name: 'Sign in', exact: true })).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Account', exact: true, level: 1 })).toBeVisible();
  await other.unrouteAll({ behavior: 'ignoreErrors' });
  await laptop.close();
});

test('closing an account: a wrong password stays on confirm, the right one signs out for good', async ({ page }) => {
  await service.signIn(page, 'newoperator@demo.test');
  await openAccount(page);
  await expect(page.getByRole('heading', { name: 'Confirm your email' })).toBeVisible();
  await expectNoViolationsAtBothWidths(page);
  await page.getByRole('button', { name: 'Close my account…' }).click();
  const password = page.getByLabel('Password', { exact: true }).and(page.locator('input'));
  await password.fill('not-the-password!');
  await page.getByRole('button', { name: 'Close my account', exact: true }).click();
  await expect(page.getByText('That password is not right.')).toBeVisible();
  await expect(password).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Account', exact: true, level: 1 })).toBeVisible();
  expect(await page.evaluate(() => localStorage.getItem('umbra.token'))).not.toBeNull();
  await password.fill(PASSWORD);
  await page.getByRole('button', { name: 'Close my account', exact: true }).click();
  await page.getByRole('button', { name: 'Done' }).click();
  await expect(page.getByRole('button', { name: 'Sign in' })).toBeVisible();
  const left = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('umbra.')));
  expect(left).toEqual([]);
  await expect(service.token('newoperator@demo.test')).rejects.toThrow(/401/);
});

test('a mechanic finishes payouts and the ID check on the service pages and sees them after focus', async ({ page }) => {
  await service.signIn(page, 'mechanic3@demo.test');
  await openAccount(page);
  await expect(page.getByText('Payout setup is not finished.', { exact: false })).toBeVisible();
  await expectNoViolationsAtBothWidths(page);

  const payouts = page.waitForEvent('popup');
  await page.getByRole('button', { name: 'Finish payout setup' }).click();
  const payoutPage = await payouts;
  await payoutPage.getByRole('button', { name: 'Complete' }).click();
  await expect(payoutPage.getByRole('heading', { name: 'Payouts are set up' })).toBeVisible();
  await payoutPage.close();

  const identity = page.waitForEvent('popup');
  await page.getByRole('button', { name: 'Check my ID' }).click();
  const idPage = await identity;
  await expect(idPage.getByLabel('Name on your ID')).toHaveValue('Jordan Ellis');
  await idPage.getByRole('button', { name: 'Start the check' }).click();
  await idPage.getByRole('button', { name: 'Pass' }).click();
  await expect(idPage.getByRole('heading', { name: 'Your ID has been checked' })).toBeVisible();
  await idPage.close();

  await page.bringToFront();
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await expect(page.getByText('Payouts are set up. Card payments for your jobs go to your bank account.')).toBeVisible();
  await expect(page.getByText('Your ID has been checked.')).toBeVisible();
  await expect(page.getByRole('button', { name: 'Check my ID' })).toHaveCount(0);
});

test('quiet hours saved in Denver read back in Auckland with the zone sentence', async ({ browser }) => {
  const denver = await browser.newContext({ timezoneId: 'America/Denver' });
  const first = await denver.newPage();
  await service.signIn(first, 'mechanic2@demo.test');
  await openAccount(first);
  await first.getByRole('checkbox', { name: 'Quiet hours' }).check();
  await expect(first.getByRole('combobox', { name: 'From' })).toHaveValue('22');
  await first.getByRole('combobox', { name: 'Until' }).selectOption('7');
  await expect(first.getByText(/Quiet hours hold back/)).toBeVisible();
  await expectNoViolationsAtBothWidths(first);
  await expect
    .poll(async () => {
      const token = await service.token('mechanic2@demo.test');
      return service.call<{ quietHours: unknown }>(token, 'GET', '/me/notifications');
    })
    .toMatchObject({ quietHours: { start: 22, end: 7, timeZone: 'America/Denver' } });
  await first.unrouteAll({ behavior: 'ignoreErrors' });
  await denver.close();

  const auckland = await browser.newContext({ timezoneId: 'Pacific/Auckland' });
  const second = await auckland.newPage();
  await service.signIn(second, 'mechanic2@demo.test');
  await openAccount(second);
  await expect(second.getByText("Set in America/Denver time. Change either hour to use this device's zone.")).toBeVisible();
  await expect(second.getByRole('combobox', { name: 'Until' })).toHaveValue('7');
  await second.unrouteAll({ behavior: 'ignoreErrors' });
  await auckland.close();
});
