import { expect, test } from '@playwright/test';
import { expectNoViolationsWide } from './axe';
import { serviceForFile } from './operator-service';

// "Join as a mechanic" against the real local dispatch service: reached from sign-in, refused
// field by field with the service's own sentences, then accepted; the new mechanic is signed in
// at once and reads the board with the notice that the certificate is still being checked.

const service = serviceForFile();
test.setTimeout(90_000);

test('a person applies from the sign-in screen and lands on the board, pending verification', async ({ page }) => {
  await service.route(page);
  await page.goto('/index.html');
  await expect(page.getByText('A mechanic?')).toBeVisible();
  await page.getByRole('button', { name: 'Apply to take Umbra jobs' }).click();
  await expect(page.getByRole('heading', { name: 'Join as a mechanic' })).toBeVisible();
  await expect(page.getByLabel('Full name')).toBeFocused();
  await expectNoViolationsWide(page);

  await page.getByLabel('Full name').fill('Kim Wrench');
  await page.getByLabel('Phone').fill('+1 303 555 0100');
  await page.getByLabel('Email').fill('kim@wrench.test');
  await page.getByLabel('Password').fill('too-short');
  await page.getByLabel('A&P certificate number').fill('3344556');
  await page.getByLabel('I also hold an Inspection Authorization (IA)').check();
  await page.getByLabel('IA expiry date').fill('2031-03-31');
  await page.getByLabel('Ratings').fill('Airframe, Powerplant');
  const airport = page.getByRole('combobox', { name: 'Home base airport' });
  await airport.fill('kbj');
  await page.getByRole('option', { name: /KBJC/ }).click();
  await expect(airport).toHaveValue('KBJC');
  await page.getByLabel('How far will you travel for a job?').fill('100 miles');
  await page.getByLabel('Years of experience').fill('7');
  await page.getByLabel('Carrier').fill('Skyward Mutual');

  // The service refuses the password: its sentence stands under the field in place of the hint.
  const submit = page.getByRole('button', { name: 'Submit application' });
  await submit.click();
  await expect(page.getByRole('alert').filter({ hasText: 'Please fix the highlighted fields.' })).toBeVisible();
  const password = page.getByLabel('Password');
  await expect(password).toHaveAttribute('aria-invalid', 'true');
  await expect(password).toHaveAccessibleDescription('Use at least 12 characters.');
  await expect(page.getByText(/This creates your login\./)).toHaveCount(0);
  await expectNoViolationsWide(page);
  expect(await page.evaluate(() => window.localStorage.getItem('umbra.token'))).toBeNull();

  // What was typed stays for another try.
  await expect(page.getByLabel('Full name')).toHaveValue('Kim Wrench');
  await password.fill('wrench-password!');
  await submit.click();

  await expect(page.getByRole('heading', { name: 'Thanks, Kim Wrench.' })).toBeVisible();
  await expect(page.getByText(/Vazovodo reviews every profile by hand before it goes live — we'll be in touch/)).toBeVisible();
  await expectNoViolationsWide(page);

  // Signed in from the moment the application was accepted: the service knows the new mechanic.
  const token = await page.evaluate(() => window.localStorage.getItem('umbra.token'));
  expect(token).toBeTruthy();
  const me = await service.call<{ user: { role: string }; mechanic: { verificationStatus: string; homeBaseAirport: string } }>(
    token,
    'GET',
    '/me',
  );
  expect(me.user.role).toBe('MECHANIC');
  expect(me.mechanic).toMatchObject({ verificationStatus: 'PENDING', homeBaseAirport: 'KBJC' });

  await page.getByRole('button', { name: 'Continue' }).click();
  await expect(page.getByRole('heading', { name: 'Open jobs', exact: true })).toBeVisible();
  await expect(
    page.getByText(
      'Your certificate is still being checked. You can read the board, but you cannot accept work until dispatch has verified it.',
    ),
  ).toBeVisible();
  await expectNoViolationsWide(page);
});
