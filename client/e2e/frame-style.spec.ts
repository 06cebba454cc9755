import { expect, test, type Page } from '@playwright/test';
import { account, mockService, withStoredToken } from './frame-service';

/** Adds a fixture under the body. */
async function addFixture(page: Page, html: string) {
  await page.evaluate((markup) => {
    const holder = document.createElement('div');
    holder.id = 'fixture';
    holder.innerHTML = markup;
    document.body.append(holder);
  }, html);
}

/** Opens the signed-out page (which carries the core style sheet) and adds a fixture under the body. */
async function withFixture(page: Page, html: string) {
  await mockService(page, {});
  await page.goto('/index.html');
  await expect(page.getByLabel('Email')).toBeVisible();
  await addFixture(page, html);
}

/** Opens the desk home, whose chunk brings the desk's style sheet, and adds a fixture under the body. */
async function withDeskFixture(page: Page, html: string) {
  await withStoredToken(page);
  await mockService(page, { 'GET /me': { data: account('ADMIN') } });
  await page.goto('/index.html');
  await expect(page.getByRole('heading', { name: 'Desk' })).toBeVisible();
  await addFixture(page, html);
}

test('the three faces load from the carried files', async ({ page }) => {
  await mockService(page, {});
  await page.goto('/index.html');
  await expect(page.getByLabel('Email')).toBeVisible();
  const loaded = await page.evaluate(async () => {
    await document.fonts.ready;
    return [...document.fonts].filter((face) => face.status === 'loaded').map((face) => `${face.family.replace(/"/g, '')} ${face.weight}`);
  });
  expect(loaded).toEqual(expect.arrayContaining(['Archivo 400', 'Newsreader 500', 'IBM Plex Mono 500']));
});

test('the page declares one dark colour scheme and the tokens', async ({ page }) => {
  await mockService(page, {});
  await page.goto('/index.html');
  const root = await page.evaluate(() => {
    const style = getComputedStyle(document.documentElement);
    return {
      scheme: style.colorScheme,
      canvas: style.getPropertyValue('--canvas').trim(),
      brass: style.getPropertyValue('--brass').trim(),
      body: getComputedStyle(document.body).backgroundColor,
    };
  });
  expect(root).toEqual({ scheme: 'dark', canvas: '#0b1420', brass: '#c9a86a', body: 'rgb(11, 20, 32)' });
});

test('the sharing pulse runs, and stays still when less motion is asked for', async ({ page }) => {
  await withFixture(page, '<span class="live-dot on"></span>');
  const animation = () => page.locator('.live-dot').evaluate((el) => getComputedStyle(el, '::after').animationName);
  expect(await animation()).toBe('umbra-pulse');
  await page.emulateMedia({ reducedMotion: 'reduce' });
  expect(await animation()).toBe('none');
});

test('a disabled brass button keeps its colours at 55 % and does not react to the pointer', async ({ page }) => {
  await withFixture(page, '<button id="on">Go</button> <button id="off" disabled>Go</button>');
  const look = (id: string) =>
    page.locator(`#${id}`).evaluate((el) => {
      const s = getComputedStyle(el);
      return { background: s.backgroundColor, opacity: s.opacity };
    });
  const resting = await look('off');
  expect(resting).toEqual({ background: 'rgb(201, 168, 106)', opacity: '0.55' });
  await page.locator('#off').hover({ force: true });
  expect(await look('off')).toEqual(resting);
  await page.locator('#on').hover();
  // The hover colour arrives through a short transition, so wait for it to settle.
  await expect.poll(async () => (await look('on')).background).toBe('rgb(224, 196, 140)');
});

for (const { width, stacked } of [
  { width: 760, stacked: true },
  { width: 761, stacked: false },
]) {
  test(`desk tables ${stacked ? 'stack into cards' : 'stay tables'} at ${width} px`, async ({ page }) => {
    await page.setViewportSize({ width, height: 700 });
    await withDeskFixture(
      page,
      `<table class="desk-table"><thead><tr><th>Tail</th><th class="n">Fee</th></tr></thead>
       <tbody><tr><td data-label="Tail">N1</td><td data-label="Fee" class="n">$1</td></tr></tbody></table>`,
    );
    const head = await page.locator('.desk-table thead').evaluate((el) => getComputedStyle(el).display);
    const cell = await page
      .locator('.desk-table td')
      .first()
      .evaluate((el) => ({
        display: getComputedStyle(el).display,
        label: getComputedStyle(el, '::before').content,
      }));
    expect(head).toBe(stacked ? 'none' : 'table-header-group');
    expect(cell).toEqual(stacked ? { display: 'flex', label: '"Tail"' } : { display: 'table-cell', label: 'none' });
  });
}

test('an icon in running text sits on the text line instead of a line of its own', async ({ page }) => {
  await withFixture(page, '<p id="line" class="meta"><svg class="icon" width="16" height="16" aria-hidden="true"></svg> Based at KAPA</p>');
  const line = page.locator('#line');
  const [icon, paragraph] = await Promise.all([line.locator('svg').boundingBox(), line.boundingBox()]);
  expect(await line.locator('svg').evaluate((el) => getComputedStyle(el).display)).toBe('inline-block');
  // One line: the paragraph is no taller than a line with the icon in it.
  expect(paragraph!.height).toBeLessThan(icon!.height * 2);
});
