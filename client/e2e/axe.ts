import AxeBuilder from '@axe-core/playwright';
import { expect, test, type Page } from '@playwright/test';

// The accessibility checks of the browser tests: axe in the page, against WCAG 2.1 A and AA.
const WCAG_21_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

/** Checks the page against WCAG 2.1 A and AA. */
export async function expectNoViolations(page: Page): Promise<void> {
  const result = await new AxeBuilder({ page }).withTags(WCAG_21_AA).analyze();
  expect(result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)).toEqual([]);
}

/** Checks the page as shown in a wide window. */
export async function expectNoViolationsWide(page: Page): Promise<void> {
  await page.setViewportSize({ width: 1280, height: 900 });
  await expectNoViolations(page);
}

/** Checks the page at the two widths of the frame: wide windows and the phone-like width. */
export async function expectNoViolationsAtBothWidths(page: Page): Promise<void> {
  for (const width of [1280, 640]) {
    await page.setViewportSize({ width, height: 900 });
    await test.step(`axe at ${width} px`, () => expectNoViolations(page));
  }
  await page.setViewportSize({ width: 1280, height: 900 });
}
