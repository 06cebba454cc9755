import { expect, test } from '@playwright/test';

test('the built page mounts the client and carries its own policy', async ({ page }) => {
  await page.goto('/index.html');
  await expect(page).toHaveTitle('Umbra Vazovodo');
  await expect(page.getByRole('heading', { name: 'Umbra Vazovodo' })).toBeVisible();
  const policy = await page.locator('meta[http-equiv="Content-Security-Policy"]').getAttribute('content');
  expect(policy).toContain("object-src 'none'");
  expect(policy).not.toContain('%UMBRA');
});

test('the page paints its own first frame before its style sheet and scripts arrive, and the app draws only once the sheet applies', async ({
  page,
}) => {
  // Hold the built style sheet and the page's scripts until the test lets them through.
  const held: { css: (() => void)[]; js: (() => void)[] } = { css: [], js: [] };
  let open = false;
  await page.route(/\/assets\/.*\.(css|js)$/, (route) => {
    if (open) return route.continue();
    const kind = route.request().url().endsWith('.css') ? 'css' : 'js';
    held[kind].push(() => void route.continue());
  });
  await page.goto('/index.html', { waitUntil: 'commit' });
  await expect.poll(() => held.css.length > 0 && held.js.length > 0).toBe(true);

  // The first frame: the page's dark ground and the wordmark, painted from the document alone.
  await expect
    .poll(() => page.evaluate(() => performance.getEntriesByType('paint').map((e) => e.name)))
    .toContain('first-contentful-paint');
  expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(11, 20, 32)');
  await expect(page.locator('#root .wordmark')).toHaveText('Umbra Vazovodo');

  // The scripts alone: the app waits for its style sheet.
  for (const go of held.js.splice(0)) go();
  await page.waitForTimeout(500);
  await expect(page.locator('#root > main.shell')).toHaveCount(1);

  // The sheet arrives: it applies, then the app draws.
  open = true;
  for (const go of [...held.css.splice(0), ...held.js.splice(0)]) go();
  await expect(page.getByRole('heading', { name: 'Umbra Vazovodo' })).toBeVisible();
  await expect(page.locator('#root > main.shell')).toHaveCount(0);
  expect(await page.evaluate(() => [...document.styleSheets].some((s) => s.href?.includes('/assets/index-')))).toBe(true);
});
