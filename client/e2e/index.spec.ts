import { expect, test } from '@playwright/test';

test('the built page mounts the client and carries its own policy', async ({ page }) => {
  await page.goto('/index.html');
  await expect(page).toHaveTitle('Umbra Vazovodo');
  await expect(page.getByRole('heading', { name: 'Umbra Vazovodo' })).toBeVisible();
  const policy = await page.locator('meta[http-equiv="Content-Security-Policy"]').getAttribute('content');
  expect(policy).toContain("object-src 'none'");
  expect(policy).not.toContain('%UMBRA');
});
