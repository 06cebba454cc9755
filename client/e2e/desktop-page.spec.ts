import { expect, test, type Page } from '@playwright/test';
import { account, mockService } from './frame-service';

// The page halves of the desktop integration in real Chromium, with a stand-in for the host's bridge. The stand-in
// keeps its "keyring" in session storage, so that it outlives a reload the way the real one outlives a restart.

interface FakeHostOptions {
  /** What the notification facility says about permission. */
  permission?: 'granted' | 'denied';
  /** Whether a credential store answers at all. */
  keyring?: boolean;
  /** A sign-in the credential store holds when the test starts (a signed-in person). */
  token?: string;
}

interface FakeHostWindow {
  __umbraHost: unknown;
  __notified: { title: string; body: string }[];
}

async function withFakeHost(page: Page, options: FakeHostOptions = {}): Promise<void> {
  await page.addInitScript(
    ({ permission, keyring, token }) => {
      const w = window as unknown as FakeHostWindow;
      if (token && !sessionStorage.getItem('fake.seeded')) {
        sessionStorage.setItem('fake.seeded', '1');
        sessionStorage.setItem('fake.keyring', token);
      }
      w.__notified = [];
      const secret = {
        get: () => sessionStorage.getItem('fake.keyring'),
        set: (value: string) => sessionStorage.setItem('fake.keyring', value),
        delete: () => sessionStorage.removeItem('fake.keyring'),
      };
      w.__umbraHost = {
        invoke: async (facility: string, operation: string, args?: { value?: string; title?: string; body?: string }) => {
          const name = `${facility}.${operation}`;
          if (name === 'notification.isPermissionGranted') return permission === 'granted';
          if (name === 'notification.requestPermission') return permission;
          if (name === 'notification.notify') return void w.__notified.push({ title: args?.title ?? '', body: args?.body ?? '' });
          if (keyring && name === 'secrets.get') return secret.get();
          if (keyring && name === 'secrets.set') return void secret.set(args?.value ?? '');
          if (keyring && name === 'secrets.delete') return void secret.delete();
          throw new Error(`${name} is not allowed.`);
        },
      };
    },
    { permission: options.permission ?? 'granted', keyring: options.keyring ?? true, token: options.token ?? '' },
  );
}

const notified = (page: Page) => page.evaluate(() => (window as unknown as FakeHostWindow).__notified);
const alertStatus = (page: Page) => page.evaluate(() => window.__umbraAlertStatus ?? 'browser');
const keyring = (page: Page) => page.evaluate(() => sessionStorage.getItem('fake.keyring'));
const storedToken = (page: Page) => page.evaluate(() => localStorage.getItem('umbra.token'));

const alert = (tail: string, at: string, extra: Record<string, unknown> = {}) => ({
  urgency: 'GROUNDED_NOW',
  airport: 'KTEB',
  miles: 12.5,
  tail,
  aircraft: 'Citation CJ3',
  at,
  ...extra,
});

test.describe('desktop alerts', () => {
  test('turn the first poll into notifications in list order and poll again from the last alert', async ({ page }) => {
    await withFakeHost(page, { token: 'tok-mechanic' });
    const calls = await mockService(page, {
      'GET /me': { data: account('MECHANIC') },
      'GET /me/alerts': {
        data: {
          now: 'n-1',
          alerts: [
            alert('N1AB', '2026-12-16T05:00:01+00:00'),
            alert('N2AB', '2026-12-16T05:00:02+00:00', { urgency: 'WITHIN_24H', miles: null }),
          ],
        },
      },
      'GET /me/alerts?since=2026-12-16T05%3A00%3A02%2B00%3A00': { data: { now: 'n-2', alerts: [] } },
    });
    await page.goto('/index.html');
    await expect
      .poll(() => notified(page))
      .toEqual([
        { title: 'Aircraft grounded at KTEB · 13 mi', body: 'N1AB — Citation CJ3' },
        { title: 'Work at KTEB', body: 'N2AB — Citation CJ3' },
      ]);
    expect(await alertStatus(page)).toBe('active');

    await page.evaluate(() => window.__umbraDesktopPoll?.());
    await expect.poll(() => page.evaluate(() => localStorage.getItem('umbra.alerts.cursor'))).toBe('n-2');
    const alertCalls = calls.filter((c) => c.path.startsWith('/me/alerts')).map((c) => c.path);
    expect(alertCalls).toEqual(['/me/alerts', '/me/alerts?since=2026-12-16T05%3A00%3A02%2B00%3A00']);
  });

  test('show nothing when notifications are refused, and read as blocked', async ({ page }) => {
    await withFakeHost(page, { permission: 'denied', token: 'tok-mechanic' });
    await mockService(page, {
      'GET /me': { data: account('MECHANIC') },
      'GET /me/alerts': { data: { now: 'n-1', alerts: [alert('N1AB', 'a-1')] } },
    });
    await page.goto('/index.html');
    await expect.poll(() => alertStatus(page)).toBe('denied');
    expect(await notified(page)).toEqual([]);
  });

  test('explain the tray once, and not again after a restart, and ask for no alerts while signed out', async ({ page }) => {
    await withFakeHost(page, { permission: 'denied' });
    const calls = await mockService(page, { 'GET /me/alerts': { data: { now: 'n-1', alerts: [] } } });
    await page.goto('/index.html');
    await expect.poll(() => page.evaluate(() => typeof window.__umbraClosedToTray)).toBe('function');
    await page.evaluate(() => {
      window.__umbraClosedToTray?.();
      window.__umbraClosedToTray?.();
    });
    await expect
      .poll(() => notified(page))
      .toEqual([
        {
          title: 'Umbra Vazovodo is still running',
          body: 'It stays in the tray so it can tell you about nearby work. Quit it from the tray icon.',
        },
      ]);

    await page.reload();
    await expect.poll(() => page.evaluate(() => typeof window.__umbraClosedToTray)).toBe('function');
    await page.evaluate(() => window.__umbraClosedToTray?.());
    await page.evaluate(() => window.__umbraDesktopPoll?.());
    expect(await notified(page)).toEqual([]);
    expect(calls.filter((c) => c.path.startsWith('/me/alerts'))).toEqual([]);
  });

  test('stay out of a plain browser', async ({ page }) => {
    const calls = await mockService(page, {});
    await page.goto('/index.html');
    await expect(page.locator('.eyebrow')).toHaveText('Sign in');
    expect(await alertStatus(page)).toBe('browser');
    expect(await page.evaluate(() => [typeof window.__umbraDesktopPoll, typeof window.__umbraClosedToTray])).toEqual([
      'undefined',
      'undefined',
    ]);
    expect(calls.filter((c) => c.path.startsWith('/me/alerts'))).toEqual([]);
  });
});

test.describe('the bearer token inside the desktop host', () => {
  async function signIn(page: Page) {
    await page.getByLabel('Email').fill('robin@example.com');
    await page.getByLabel('Password').fill('correct horse battery');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await expect(page.getByRole('navigation', { name: 'Sections' })).toBeVisible();
  }

  test('lives in the credential store, survives a restart and never touches local storage', async ({ page }) => {
    await withFakeHost(page);
    const calls = await mockService(page, {
      'POST /auth/session': { data: { token: 'tok-keyring' } },
      'GET /me': { data: account('OPERATOR') },
      'GET /me/alerts': { data: { now: 'n-1', alerts: [] } },
    });
    await page.goto('/index.html');
    await signIn(page);
    await expect.poll(() => keyring(page)).toBe('tok-keyring');
    expect(await storedToken(page)).toBeNull();

    await page.reload();
    await expect(page.getByRole('navigation', { name: 'Sections' })).toBeVisible();
    expect(calls.filter((c) => c.path === '/me').at(-1)!.headers.authorization).toBe('Bearer tok-keyring');
    expect(await storedToken(page)).toBeNull();
  });

  test('is deleted from the credential store when the service no longer knows it', async ({ page }) => {
    await withFakeHost(page, { token: 'tok-revoked' });
    const calls = await mockService(page, {
      'GET /me': { status: 401, error: { code: 'unauthorized', message: 'Sign in again.' } },
      'GET /me/alerts': { status: 401, error: { code: 'unauthorized', message: 'Sign in again.' } },
    });
    await page.goto('/index.html');
    await expect.poll(() => keyring(page)).toBeNull();
    // The account read and the alert poll start together; whichever is refused first carried the stored token.
    const refused = calls.filter((c) => c.path === '/me' || c.path === '/me/alerts');
    expect(refused.map((c) => c.headers.authorization)).toContain('Bearer tok-revoked');
    expect(await storedToken(page)).toBeNull();
  });

  test('stays in memory only when no credential store answers, so a restart signs out', async ({ page }) => {
    await withFakeHost(page, { keyring: false });
    await mockService(page, {
      'POST /auth/session': { data: { token: 'tok-memory' } },
      'GET /me': { data: account('OPERATOR') },
      'GET /me/alerts': { data: { now: 'n-1', alerts: [] } },
    });
    await page.goto('/index.html');
    await signIn(page);
    expect(await storedToken(page)).toBeNull();

    await page.reload();
    await expect(page.locator('.eyebrow')).toHaveText('Sign in');
  });
});
