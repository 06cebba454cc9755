import { expect, test } from '@playwright/test';
import { expectNoViolations } from './axe';
import { account, mockService, withStoredToken } from './frame-service';

test.describe('signed-out screens have no WCAG 2.1 A/AA violations', () => {
  test('sign-in, its error and its second step', async ({ page }) => {
    await mockService(page, {
      'POST /auth/session': ({ body }) =>
        body!.password === 'wrong'
          ? { status: 401, error: { code: 'bad_credentials', message: 'That e-mail and password do not match.' } }
          : { data: { mfaRequired: true, challengeToken: 'c' } },
    });
    await page.goto('/index.html');
    await expect(page.getByLabel('Email')).toBeFocused();
    await expectNoViolations(page);

    await page.getByLabel('Email').fill('robin@example.com');
    await page.getByLabel('Password').fill('wrong');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await expect(page.getByRole('alert')).toBeVisible();
    await expectNoViolations(page);

    await page.getByLabel('Password').fill('right');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await expect(page.getByLabel('Authentication code')).toBeFocused();
    await expectNoViolations(page);
  });

  test('sign-up with field errors', async ({ page }) => {
    await mockService(page, {
      'POST /auth/signup': {
        status: 422,
        error: {
          code: 'invalid_request',
          message: 'Check the form.',
          details: { email: 'That address is taken.', password: 'Add a symbol.' },
        },
      },
    });
    await page.goto('/index.html');
    await page.getByRole('button', { name: 'Create an operator account' }).click();
    await expectNoViolations(page);
    await page.getByLabel('Your name').fill('Robin Ortega');
    await page.getByLabel('Email').fill('robin@example.com');
    await page.getByLabel('Password').fill('twelve chars long');
    await page.getByRole('button', { name: 'Create account' }).click();
    await expect(page.getByText('That address is taken.')).toBeVisible();
    await expectNoViolations(page);
  });

  test('password reset, before and after sending', async ({ page }) => {
    await mockService(page, { 'POST /auth/password-reset': { data: { message: 'A link is on its way.' } } });
    await page.goto('/index.html');
    await page.getByRole('button', { name: 'Forgot your password?' }).click();
    await expectNoViolations(page);
    await page.getByLabel('Email').fill('robin@example.com');
    await page.getByRole('button', { name: 'Email me a link' }).click();
    await expect(page.getByText('A link is on its way.')).toBeVisible();
    await expectNoViolations(page);
  });

  test('the mechanic application', async ({ page }) => {
    await mockService(page, {});
    await page.goto('/index.html');
    await page.getByRole('button', { name: 'Apply to take Umbra jobs' }).click();
    await expectNoViolations(page);
  });
});

for (const { role, home } of [
  { role: 'OPERATOR', home: 'Your jobs' },
  { role: 'MECHANIC', home: 'Open jobs' },
  { role: 'ADMIN', home: 'Desk' },
  { role: 'OWNER', home: 'Desk' },
]) {
  test(`the signed-in frame of ${role} has no WCAG 2.1 A/AA violations, wide and narrow`, async ({ page }) => {
    await withStoredToken(page);
    await mockService(page, {
      'GET /me': { data: account(role, { standing: 'stale', message: 'Update soon to keep working.' }) },
    });
    await page.goto('/index.html');
    await expect(page.getByRole('heading', { name: home })).toBeVisible();
    await expectNoViolations(page);
    await page.setViewportSize({ width: 600, height: 800 });
    await expectNoViolations(page);
  });
}

test('the frame while the account is being checked has no WCAG 2.1 A/AA violations', async ({ page }) => {
  await withStoredToken(page);
  await mockService(page, {});
  await page.goto('/index.html');
  await expect(page.getByText('Checking your account…')).toBeVisible();
  await expectNoViolations(page);
});
