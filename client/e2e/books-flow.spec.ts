import { readFile } from 'node:fs/promises';
import { expect, test, type Page } from '@playwright/test';
import { expectNoViolationsAtBothWidths } from './axe';
import { serviceForFile } from './operator-service';

// The operator's Aircraft tab and both money ledgers against the real local dispatch service and
// its demo books: an aircraft with an overdue recurring directive, the spend and earnings ledgers
// with their figures and notes, and a CSV saved through the browser's download whose bytes are read.

const service = serviceForFile();

/** Signs in and opens a tab once the home screen stands (a tab pressed before would be replaced by home). */
async function openTab(page: Page, email: string, tab: string): Promise<void> {
  await service.signIn(page, email);
  await expect(page.getByRole('main').getByRole('heading', { level: 1 })).toBeVisible();
  await page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: tab }).click();
}
test.describe.configure({ mode: 'serial' });
// Several screens are checked with axe at two widths on a busy machine.
test.setTimeout(120_000);

test('the Aircraft tab puts the aircraft with an overdue directive first and says so', async ({ page }) => {
  await openTab(page, 'operator@demo.test', 'Aircraft');
  await expect(page.getByRole('heading', { level: 1, name: 'Your aircraft' })).toBeVisible();
  await expect(page.getByRole('alert')).toContainText('1 recurring directive has passed the next-due date recorded here.');
  // Sections in the order delivered: the aircraft with an overdue directive first.
  const first = page.locator('.aircraft-section').first();
  await expect(first.getByRole('heading', { level: 2 })).toContainText('N620AK');
  await expect(page.getByRole('region', { name: /N620AK/ })).toBeVisible();
  await expect(first.getByText('Directive overdue')).toBeVisible();
  await expect(first.getByText(/^Was due: /)).toBeVisible();
  const caravan = page.getByRole('region', { name: /N17KD/ });
  await expect(caravan.getByText('Next due: 3150 hr in service')).toBeVisible();
  await expect(caravan.getByText(/^Hours-based/)).toBeVisible();
  await expect(caravan).toContainText('3042.6 hr, as last recorded');
  await expectNoViolationsAtBothWidths(page);
  await first.getByRole('button', { name: 'see the job' }).click();
  await expect(page.getByRole('heading', { level: 1, name: 'N620AK' })).toBeVisible();
});

test('the spend ledger adds up by aircraft and saves its CSV into Downloads', async ({ page }) => {
  await openTab(page, 'operator@demo.test', 'Account');
  const spend = page.getByRole('region', { name: 'Spend' });
  await expect(spend).toContainText('Completed jobs');
  await spend.getByRole('button', { name: 'Every job, and a CSV for your records' }).click();
  await expect(page.getByRole('heading', { level: 1, name: 'Maintenance spend' })).toBeVisible();
  const table = page.getByRole('table');
  await expect(table.getByRole('row')).not.toHaveCount(0);
  await expect(page.getByRole('list', { name: 'Spend by aircraft' })).toBeVisible();
  await expect(table.getByRole('row').filter({ hasText: 'N484RT' }).first()).toBeVisible();
  await expect(page.getByText(/card payment was refunded/)).toBeVisible();
  await expectNoViolationsAtBothWidths(page);

  const downloading = page.waitForEvent('download');
  await page.getByRole('button', { name: 'Save the CSV for your accountant' }).click();
  const download = await downloading;
  const name = download.suggestedFilename();
  expect(name).toMatch(/^umbra-spend-\d{4}-\d{2}-\d{2}\.csv$/);
  await expect(page.getByText(`Saved as ${name}, in your Downloads.`)).toBeVisible();
  const bytes = await readFile(await download.path());
  expect([...bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
  const text = bytes.subarray(3).toString('utf8');
  expect(text.startsWith('"Date","Job","Tail","Airport","Job type","Mechanic","Job total","Paid here","Payment"\r\n')).toBe(true);
  expect(text.endsWith('\r\n')).toBe(true);
  expect(text).toContain('"N620AK","KDEN","Annual inspection"');
});

test('the mechanic\u2019s earnings show the held card money and the fee as a deduction', async ({ page }) => {
  await openTab(page, 'mechanic2@demo.test', 'Account');
  const earnings = page.getByRole('region', { name: 'Earnings' });
  await expect(earnings).toContainText('Net to you');
  await earnings.getByRole('button', { name: 'Every job, and a CSV for your records' }).click();
  await expect(page.getByRole('heading', { level: 1, name: 'Your earnings' })).toBeVisible();
  await expect(page.getByText('$288 was paid by card but has not been sent to you')).toBeVisible();
  const row = page.getByRole('table').getByRole('row').filter({ hasText: 'N390HL' });
  await expect(row.getByRole('cell')).toHaveText([/2026|20\d\d/, /N390HLMaintenance/, '$320', '\u2212$32', '$288']);
  await expectNoViolationsAtBothWidths(page);
});
