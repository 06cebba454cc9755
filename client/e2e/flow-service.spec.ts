import { createHmac } from 'node:crypto';
import { expect, test } from '@playwright/test';
import { serviceForFile } from './operator-service';

// Whole flows against the real local dispatch service: the client as built, the service as
// built, so a field that one side names differently from the other shows up here.
const local = serviceForFile();
test.describe.configure({ mode: 'serial' });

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

test('an operator signs in and gets the operator sections once the account arrives', async ({ page }) => {
  await local.signIn(page, 'operator@demo.test');
  await expect(page.getByRole('navigation', { name: 'Sections' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Aircraft' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Your jobs' })).toBeVisible();
});

test('a mechanic signs in to the mechanic sections', async ({ page }) => {
  await local.signIn(page, 'mechanic@demo.test');
  await expect(page.getByRole('button', { name: 'Jobs' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Aircraft' })).toHaveCount(0);
});

test('a dispatcher passes the second step with an authenticator code', async ({ page }) => {
  await local.signIn(page, 'dispatch@demo.test');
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
  await local.route(page);
  await page.goto('/index.html');
  await page.getByLabel('Email').fill('operator@demo.test');
  await page.getByLabel('Password').fill('not-the-password-1!');
  await page.getByRole('button', { name: 'Sign in' }).click();
  await expect(page.getByRole('alert')).not.toBeEmpty();
  await expect(page.getByRole('navigation', { name: 'Sections' })).toHaveCount(0);
});
