import { expect, test, type Page } from '@playwright/test';
import { expectNoViolationsAtBothWidths } from './axe';
import { LocalService, SERVICE_BUILT, signedIn } from './operator-service';

// Photos and incident reports on the job page against the real service and its photo store: a
// real upload in three steps, a file the store refuses by its first bytes, a photo over the store's
// cap (413), and reports of 19 and 20 characters.
const service = new LocalService();
let operator = '';
let tail = '';

test.skip(!SERVICE_BUILT, 'the local dispatch service is not built (make build)');
test.describe.configure({ mode: 'serial' });
test.setTimeout(90_000);
test.beforeAll(async () => {
  await service.start(['--photo-max-bytes', '200000']);
  operator = await service.token('operator@demo.test');
  const jobs = await service.call<{ tail: string; status: string }[]>(operator, 'GET', '/me/jobs');
  tail = jobs.find((j) => j.status === 'MATCHED')!.tail;
});
test.afterAll(() => service.stop());

/** A tiny real PNG (1×1). */
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC', 'base64');

async function openJob(page: Page): Promise<void> {
  await signedIn(page.context(), operator);
  await service.route(page.context());
  await page.goto('/index.html');
  await page.getByRole('button', { name: tail, exact: true }).click();
  await expect(page.getByRole('heading', { name: 'Photos' })).toBeVisible();
}

async function choose(page: Page, name: string, mimeType: string, buffer: Buffer): Promise<void> {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Add a photo' }).click()]);
  await chooser.setFiles({ name, mimeType, buffer });
}

test('uploading a photo, a file the store refuses, and one over its cap', async ({ page }) => {
  await openJob(page);
  const photos = page.locator('section.photos');
  const tiles = photos.locator('.photo-tile');
  // The demo job comes with two photos.
  await expect(tiles).toHaveCount(2);
  const before = 2;
  await expectNoViolationsAtBothWidths(page);

  const confirms: string[] = [];
  page.on('request', (r) => {
    if (r.method() === 'PATCH' && r.url().endsWith('/photos')) confirms.push(r.url());
  });
  await choose(page, 'gear.png', 'image/png', PNG);
  await expect(tiles).toHaveCount(before + 1);
  expect(confirms).toHaveLength(1);

  await choose(page, 'not-a-photo.png', 'image/png', Buffer.from('GIF89a this is not a PNG at all'));
  await expect(photos.getByRole('alert')).toHaveText('The upload was refused. Try again, or pick a smaller photo.');
  await choose(page, 'huge.png', 'image/png', Buffer.concat([PNG, Buffer.alloc(250_000)]));
  await expect(photos.getByRole('alert')).toHaveText('The upload was refused. Try again, or pick a smaller photo.');
  expect(confirms).toHaveLength(1);
  await expect(tiles).toHaveCount(before + 1);

  await tiles.last().getByRole('button').click();
  const viewer = page.getByRole('dialog', { name: 'Photo' });
  await expect(viewer).toBeVisible();
  await expect(viewer.getByRole('button', { name: 'Close' })).toBeFocused();
  await expectNoViolationsAtBothWidths(page);
  await page.keyboard.press('Escape');
  await expect(viewer).toHaveCount(0);
});

test('an incident of 19 characters cannot be sent; one of 20 is reported', async ({ page }) => {
  await openJob(page);
  await page.getByRole('button', { name: 'Something wrong with this job? Tell dispatch' }).click();
  await page.getByLabel("Someone's conduct").check();
  const text = page.getByLabel('What happened?');
  const send = page.getByRole('button', { name: 'Send to dispatch' });
  await text.fill(`  ${'x'.repeat(19)}  `);
  await expect(send).toBeDisabled();
  await expectNoViolationsAtBothWidths(page);
  await text.fill(`  ${'y'.repeat(20)}  `);
  await expect(send).toBeEnabled();
  await send.click();
  await expect(page.getByRole('status').filter({ hasText: 'Reported. Vazovodo has it.' })).toBeVisible();
  await expect(page.getByText('y'.repeat(20), { exact: true })).toBeVisible();
  await expect(page.getByRole('button', { name: /Tell dispatch/ })).toHaveCount(0);
  await expectNoViolationsAtBothWidths(page);
});
