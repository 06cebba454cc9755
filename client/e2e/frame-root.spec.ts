import { expect, test, type Page } from '@playwright/test';
import { account, held, mockService, withStoredToken } from './frame-service';

async function tabLabels(page: Page): Promise<string[]> {
  return page.getByRole('navigation', { name: 'Sections', exact: true }).getByRole('button').allTextContents();
}

test('a stored token shows the frame at once, even with no connection', async ({ page }) => {
  await withStoredToken(page);
  const calls = await mockService(page, {});
  await page.goto('/index.html');
  await expect(page.getByText('Checking your account…')).toBeVisible();
  expect(await tabLabels(page)).toEqual(['Your jobs', 'Activity', 'Account']);
  await expect(page.getByRole('button', { name: 'Your jobs' })).toHaveAttribute('aria-current', 'page');
  expect(calls.map((c) => `${c.method} ${c.path}`)).toEqual(['GET /me']);

  // The other tabs stay usable while the record is unknown.
  await page.getByRole('button', { name: 'Account' }).click();
  await expect(page.getByRole('heading', { name: 'Account', exact: true })).toBeVisible();
});

for (const { role, tabs, home } of [
  { role: 'OWNER', tabs: ['Desk', 'Activity', 'Account'], home: 'Desk' },
  { role: 'ADMIN', tabs: ['Desk', 'Activity', 'Account'], home: 'Desk' },
  { role: 'MECHANIC', tabs: ['Jobs', 'Activity', 'Account'], home: 'Open jobs' },
  { role: 'OPERATOR', tabs: ['Your jobs', 'Aircraft', 'Activity', 'Account'], home: 'Your jobs' },
]) {
  test(`${role} gets the tabs ${tabs.join(', ')}`, async ({ page }) => {
    await withStoredToken(page);
    await mockService(page, { 'GET /me': { data: account(role) } });
    await page.goto('/index.html');
    await expect(page.getByRole('heading', { name: home })).toBeVisible();
    expect(await tabLabels(page)).toEqual(tabs);
  });
}

test('the Aircraft tab appears when the account record arrives', async ({ page }) => {
  await withStoredToken(page);
  const me = held({ data: account('OPERATOR') });
  await mockService(page, { 'GET /me': me.reply });
  await page.goto('/index.html');
  await expect(page.getByText('Checking your account…')).toBeVisible();
  expect(await tabLabels(page)).toEqual(['Your jobs', 'Activity', 'Account']);
  me.release();
  await expect(page.getByRole('button', { name: 'Aircraft' })).toBeVisible();
  expect(await tabLabels(page)).toEqual(['Your jobs', 'Aircraft', 'Activity', 'Account']);
  await expect(page.getByText('Checking your account…')).toHaveCount(0);
});

test.describe('standing banner', () => {
  test('shows the message of a stale standing as an alert', async ({ page }) => {
    await withStoredToken(page);
    await mockService(page, {
      'GET /me': { data: account('OPERATOR', { standing: 'stale', message: 'This version is old. Update soon to keep posting.' }) },
      'GET /me/jobs': { data: [] },
    });
    await page.goto('/index.html');
    await expect(page.getByRole('alert')).toHaveText('This version is old. Update soon to keep posting.');
    // It stands above the tab bar.
    const banner = await page.getByRole('alert').boundingBox();
    const tabs = await page.getByRole('navigation', { name: 'Sections', exact: true }).boundingBox();
    expect(banner!.y + banner!.height).toBeLessThanOrEqual(tabs!.y);
  });

  test('shows nothing for a stale standing without a message', async ({ page }) => {
    await withStoredToken(page);
    await mockService(page, {
      'GET /me': { data: account('OPERATOR', { standing: 'stale' }) },
      'GET /me/jobs': { data: [] },
    });
    await page.goto('/index.html');
    await expect(page.getByRole('button', { name: 'Aircraft' })).toBeVisible();
    await expect(page.getByText('Post an Umbra')).toBeVisible();
    await expect(page.getByRole('alert')).toHaveCount(0);
  });
});

test.describe('width rules', () => {
  for (const { width, atBottom } of [
    { width: 640, atBottom: true },
    { width: 641, atBottom: false },
  ]) {
    test(`at ${width} px the tab bar ${atBottom ? 'is fixed along the bottom' : 'stands under the header'}`, async ({ page }) => {
      await page.setViewportSize({ width, height: 800 });
      await withStoredToken(page);
      await mockService(page, { 'GET /me': { data: account('OPERATOR') } });
      await page.goto('/index.html');
      const bar = page.getByRole('navigation', { name: 'Sections', exact: true });
      await expect(page.getByRole('button', { name: 'Aircraft' })).toBeVisible();
      const box = (await bar.boundingBox())!;
      const position = await bar.evaluate((el) => getComputedStyle(el).position);
      if (atBottom) {
        expect(position).toBe('fixed');
        expect(box.y + box.height).toBe(800);
        expect(box.width).toBe(width);
      } else {
        expect(position).toBe('static');
        expect(box.y).toBeLessThan(100);
      }
    });
  }

  for (const { width, column } of [
    { width: 999, column: 780 },
    { width: 1000, column: 1240 },
  ]) {
    test(`at ${width} px a roomy frame is ${column} px wide`, async ({ page }) => {
      await page.setViewportSize({ width, height: 800 });
      await withStoredToken(page);
      await mockService(page, { 'GET /me': { data: account('OPERATOR') } });
      await page.goto('/index.html');
      await expect(page.getByRole('button', { name: 'Aircraft' })).toBeVisible();
      const columnOf = (name: 'main' | 'navigation') =>
        page.getByRole(name, name === 'navigation' ? { name: 'Sections' } : {}).evaluate((el) => el.getBoundingClientRect().width);
      // The screen and its tab bar widen together; 20 px of padding stay on each side.
      expect(await columnOf('main')).toBe(Math.min(column, width));
      expect(await columnOf('navigation')).toBe(Math.min(column, width) - 40);
    });
  }

  test('desk screens are wide whatever the window', async ({ page }) => {
    await page.setViewportSize({ width: 900, height: 800 });
    await withStoredToken(page);
    await mockService(page, { 'GET /me': { data: account('ADMIN') } });
    await page.goto('/index.html');
    await expect(page.getByRole('heading', { name: 'Desk' })).toBeVisible();
    expect(await page.getByRole('main').evaluate((el) => getComputedStyle(el).maxWidth)).toBe('1240px');
    await page.getByRole('button', { name: 'Activity' }).click();
    expect(await page.getByRole('main').evaluate((el) => getComputedStyle(el).maxWidth)).toBe('780px');
  });
});

test('signing out from Account returns to sign-in with the home tab next time', async ({ page }) => {
  await withStoredToken(page);
  const calls = await mockService(page, {
    'GET /me': { data: account('OPERATOR') },
    'DELETE /auth/session': { status: 204 },
    'POST /auth/session': { data: { token: 'again' } },
  });
  await page.goto('/index.html');
  await page.getByRole('button', { name: 'Account' }).click();
  await page.getByRole('button', { name: 'Sign out', exact: true }).click();
  await expect(page.locator('.eyebrow')).toHaveText('Sign in');
  expect(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('umbra.')))).toEqual([]);
  expect(calls.some((c) => c.method === 'DELETE' && c.path === '/auth/session')).toBe(true);

  await page.getByLabel('Email').fill('robin@example.com');
  await page.getByLabel('Password').fill('correct horse battery');
  await page.getByRole('button', { name: 'Sign in' }).click();
  await expect(page.getByRole('button', { name: 'Your jobs' })).toHaveAttribute('aria-current', 'page');
});
