import { expect, test } from '@playwright/test';
import { account, mockService, withDesktopHost } from './frame-service';

const EMAIL = 'robin@example.com';
const PASSWORD = 'correct horse battery';

test.describe('sign-in', () => {
  test('signs in and shows the frame for the account', async ({ page }) => {
    const calls = await mockService(page, {
      'POST /auth/session': { data: { token: 'tok-1' } },
      'GET /me': { data: account('OPERATOR') },
    });
    await page.goto('/index.html');
    await expect(page.locator('.eyebrow')).toHaveText('Sign in');
    await page.getByLabel('Email').fill(EMAIL);
    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Sign in' }).click();

    await expect(page.getByRole('navigation', { name: 'Sections' })).toBeVisible();
    await expect(page.getByRole('button', { name: 'Aircraft' })).toBeVisible();
    const signIn = calls.find((c) => c.path === '/auth/session')!;
    expect(signIn.body).toEqual({ email: EMAIL, password: PASSWORD, deviceLabel: 'Umbra Vazovodo on this device' });
    expect(calls.find((c) => c.path === '/me')!.headers.authorization).toBe('Bearer tok-1');
  });

  test('inside the desktop host, the second step keeps a wrong code and sends the same device label', async ({ page }) => {
    await withDesktopHost(page);
    let attempts = 0;
    const calls = await mockService(page, {
      'POST /auth/session': { data: { mfaRequired: true, challengeToken: 'chal-9' } },
      'POST /auth/session/mfa': () =>
        ++attempts === 1
          ? { status: 400, error: { code: 'invalid_code', message: 'That code did not match. Try the newest one.' } }
          : { data: { token: 'tok-mfa' } },
      'GET /me': { data: account('MECHANIC') },
    });
    await page.goto('/index.html');
    await page.getByLabel('Email').fill(EMAIL);
    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Sign in' }).click();

    await expect(page.locator('.eyebrow')).toHaveText('Verify');
    await expect(page.getByText('Enter the code from your authenticator app.')).toBeVisible();
    const code = page.getByLabel('Authentication code');
    await expect(code).toBeFocused();
    await expect(code).toHaveAttribute('placeholder', '123456');
    await expect(page.getByRole('button', { name: 'Forgot your password?' })).toHaveCount(0);

    await code.fill('111111');
    await page.getByRole('button', { name: 'Verify' }).click();
    await expect(page.getByRole('alert')).toHaveText('That code did not match. Try the newest one.');
    await expect(page.locator('.eyebrow')).toHaveText('Verify');
    await expect(code).toHaveValue('111111');

    await code.fill('222222');
    await page.getByRole('button', { name: 'Verify' }).click();
    await expect(page.getByRole('button', { name: 'Jobs' })).toBeVisible();

    const first = calls.find((c) => c.path === '/auth/session')!;
    const mfa = calls.filter((c) => c.path === '/auth/session/mfa');
    expect(first.body!.deviceLabel).toBe('Umbra Vazovodo on Windows');
    expect(mfa.map((c) => c.body)).toEqual([
      { challengeToken: 'chal-9', code: '111111', deviceLabel: 'Umbra Vazovodo on Windows' },
      { challengeToken: 'chal-9', code: '222222', deviceLabel: 'Umbra Vazovodo on Windows' },
    ]);
    // Inside the host the token goes to the credential store, never to local storage.
    expect(await page.evaluate(() => (window as unknown as { __fakeSecret: string }).__fakeSecret)).toBe('tok-mfa');
    expect(await page.evaluate(() => localStorage.getItem('umbra.token'))).toBeNull();
  });

  test('without a connection it says so and keeps the form filled in', async ({ page }) => {
    await mockService(page, {});
    await page.goto('/index.html');
    await page.getByLabel('Email').fill(EMAIL);
    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await expect(page.getByRole('alert')).toHaveText('No connection. Signing in needs one.');
    await expect(page.getByLabel('Email')).toHaveValue(EMAIL);
    await expect(page.getByRole('button', { name: 'Sign in' })).toBeEnabled();
  });

  test('shows "Signing in…" and stays disabled while the service answers', async ({ page }) => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    await mockService(page, {
      'POST /auth/session': async () => (
        await gate,
        { status: 401, error: { code: 'bad_credentials', message: 'That e-mail and password do not match.' } }
      ),
    });
    await page.goto('/index.html');
    await page.getByLabel('Email').fill(EMAIL);
    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await expect(page.getByRole('button', { name: 'Signing in…' })).toBeDisabled();
    release();
    await expect(page.getByRole('alert')).toHaveText('That e-mail and password do not match.');
    await expect(page.getByRole('button', { name: 'Sign in' })).toBeEnabled();
  });

  test('works with the keyboard alone', async ({ page }) => {
    await mockService(page, {
      'POST /auth/session': { data: { token: 'tok-kb' } },
      'GET /me': { data: account('OPERATOR') },
    });
    await page.goto('/index.html');
    await expect(page.getByLabel('Email')).toBeFocused();
    await page.keyboard.type(EMAIL);
    await page.keyboard.press('Tab');
    await expect(page.getByLabel('Password')).toBeFocused();
    await page.keyboard.type(PASSWORD);
    await page.keyboard.press('Tab');
    await expect(page.getByRole('button', { name: 'Sign in' })).toBeFocused();
    await page.keyboard.press('Enter');
    await expect(page.getByRole('button', { name: 'Your jobs' })).toHaveAttribute('aria-current', 'page');

    // The tabs are reachable and work from the keyboard too.
    await page.getByRole('button', { name: 'Activity' }).focus();
    await page.keyboard.press('Enter');
    await expect(page.getByRole('button', { name: 'Activity' })).toHaveAttribute('aria-current', 'page');
    await expect(page.getByRole('heading', { name: 'Activity' })).toBeVisible();
  });
});

test.describe('operator sign-up', () => {
  test('shows the service’s rule under the password field and no error line', async ({ page }) => {
    const calls = await mockService(page, {
      'POST /auth/signup': {
        status: 422,
        error: { code: 'invalid_request', message: 'Check the form.', details: { password: 'Add a symbol such as ! ? # or -.' } },
      },
    });
    await page.goto('/index.html');
    await page.getByRole('button', { name: 'Create an operator account' }).click();
    await expect(page.getByRole('heading', { name: 'Create an account' })).toBeVisible();
    await expect(page.getByLabel('Your name')).toBeFocused();
    await page.getByLabel('Your name').fill('Robin Ortega');
    await page.getByLabel('Email').fill(EMAIL);

    // Too short: the form's own check stops it before the service is asked.
    await page.getByLabel('Password').fill('short');
    await page.getByRole('button', { name: 'Create account' }).click();
    expect(calls).toHaveLength(0);

    await page.getByLabel('Password').fill('twelve chars long');
    await page.getByRole('button', { name: 'Create account' }).click();
    const password = page.getByLabel('Password');
    await expect(password).toHaveAccessibleDescription('Add a symbol such as ! ? # or -.');
    await expect(password).toHaveAttribute('aria-invalid', 'true');
    await expect(page.getByText('Check the form.')).toHaveCount(0);
    await expect(page.getByText('At least 12 characters, including a symbol such as ! ? # or -.')).toHaveCount(0);
    expect(calls[0]!.body).toEqual({
      fullName: 'Robin Ortega',
      email: EMAIL,
      password: 'twelve chars long',
      deviceLabel: 'Umbra Vazovodo on this device',
    });
  });

  test('signs in once the account is made, and links back', async ({ page }) => {
    await mockService(page, {
      'POST /auth/signup': { data: { token: 'tok-new' } },
      'GET /me': { data: account('OPERATOR') },
    });
    await page.goto('/index.html');
    await page.getByRole('button', { name: 'Create an operator account' }).click();
    await page.getByRole('button', { name: 'I already have an account' }).click();
    await expect(page.locator('.eyebrow')).toHaveText('Sign in');
    await page.getByRole('button', { name: 'Create an operator account' }).click();
    await page.getByLabel('Your name').fill('Robin Ortega');
    await page.getByLabel('Email').fill(EMAIL);
    await page.getByLabel('Password').fill('twelve chars long!');
    await page.getByRole('button', { name: 'Create account' }).click();
    await expect(page.getByRole('button', { name: 'Aircraft' })).toBeVisible();
  });
});

test.describe('password reset', () => {
  test('shows the service’s message and then the fixed line', async ({ page }) => {
    const calls = await mockService(page, {
      'POST /auth/password-reset': { data: { message: 'If that address has an account, a link is on its way.' } },
    });
    await page.goto('/index.html');
    await page.getByRole('button', { name: 'Forgot your password?' }).click();
    await expect(page.getByRole('heading', { name: 'Get back in' })).toBeVisible();
    await expect(page.getByLabel('Email')).toBeFocused();
    await page.getByLabel('Email').fill(EMAIL);
    await page.getByRole('button', { name: 'Email me a link' }).click();
    await expect(page.getByText('If that address has an account, a link is on its way.')).toBeVisible();
    await expect(page.getByText('The link opens on the website. Set a new password there, then sign in here with it.')).toBeVisible();
    await expect(page.getByLabel('Email')).toHaveCount(0);
    expect(calls[0]!.body).toEqual({ email: EMAIL });
    await page.getByRole('button', { name: 'Back to sign in' }).click();
    await expect(page.locator('.eyebrow')).toHaveText('Sign in');
  });

  for (const { name, reply, line } of [
    {
      name: 'a refusal with details',
      reply: { status: 422, error: { code: 'invalid_request', message: 'Check the form.', details: { email: 'Not an address.' } } },
      line: 'Enter a valid email.',
    },
    {
      name: 'a refusal without details',
      reply: { status: 429, error: { code: 'rate_limited', message: 'Too many tries. Wait a minute.' } },
      line: 'Too many tries. Wait a minute.',
    },
    { name: 'no connection', reply: 'offline' as const, line: 'No connection. Creating an account needs one.' },
  ]) {
    test(`shows the right line for ${name}`, async ({ page }) => {
      await mockService(page, { 'POST /auth/password-reset': reply });
      await page.goto('/index.html');
      await page.getByRole('button', { name: 'Forgot your password?' }).click();
      await page.getByLabel('Email').fill(EMAIL);
      await page.getByRole('button', { name: 'Email me a link' }).click();
      await expect(page.getByRole('alert')).toHaveText(line);
      await expect(page.getByLabel('Email')).toHaveValue(EMAIL);
    });
  }
});

test('the mechanic application offers only the way back for now', async ({ page }) => {
  await mockService(page, {});
  await page.goto('/index.html');
  await page.getByRole('button', { name: 'Apply to take Umbra jobs' }).click();
  await expect(page.getByRole('button')).toHaveCount(1);
  await page.getByRole('button', { name: 'Back to sign in' }).click();
  await expect(page.getByLabel('Email')).toBeFocused();
});
