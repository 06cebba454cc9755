import { expect, test, type Page } from '@playwright/test';
import { expectNoViolationsWide } from './axe';
import { serviceForFile } from './operator-service';

// Closing a job out and correcting the summary against the real local dispatch service: the
// mechanic files the summary on the terms the service gives, then signs a correction of it; the
// operator's page of the job shows both, the first one faded as superseded.

const service = serviceForFile();
test.describe.configure({ mode: 'serial' });
// Several screens are checked with axe on a busy machine.
test.setTimeout(120_000);

const TAIL = 'N240EA';
const ATTESTATION = /^I performed or supervised this work/;

/** The panels of the completion summary, in the order the service gives them. */
function summaries(page: Page) {
  return page.getByRole('region', { name: 'Completion summary' }).getByRole('article');
}

async function openJob(page: Page): Promise<void> {
  await page.getByRole('complementary', { name: 'Your jobs' }).getByRole('button', { name: TAIL }).click();
  await expect(page.getByRole('heading', { level: 1, name: TAIL })).toBeVisible();
}

test('the mechanic files the completion summary on the service\u2019s terms, and going back lands on the board', async ({ page }) => {
  await service.signIn(page, 'mechanic@demo.test');
  await openJob(page);
  await page.getByRole('button', { name: 'File the completion summary' }).click();
  await expect(page.getByRole('heading', { level: 1, name: `Close out ${TAIL}` })).toBeVisible();

  // The terms come from the service: the signing mechanic as recorded and the attestation to tick.
  const performer = page.getByRole('region', { name: 'Recorded as performed by' });
  await expect(performer).toContainText(/ · Inspection Authorization · Certificate \d+/);
  await expect(page.getByText(/Your Inspection Authorization has lapsed/)).toHaveCount(0);
  const attestation = page.getByRole('checkbox', { name: ATTESTATION });
  await expect(attestation).not.toBeChecked();

  await page.getByLabel('Work performed', { exact: true }).fill('Replaced the left brake pads.\nChecked the disc for wear.');
  await page.getByLabel('Job type').selectOption({ label: '100-hour inspection' });
  await page.getByLabel('Aircraft total time in service (hours, optional)').fill('4211.3');
  await page.getByLabel('Labour hours (optional)').fill('2.5');
  await page.getByLabel('Parts used (optional)').fill('2x brake pad, P/N 066-10500');
  await page.getByLabel('Labour', { exact: true }).fill('250');
  await page.getByLabel('Parts', { exact: true }).fill('80');
  await page.getByRole('button', { name: '+ Add a directive' }).click();
  const directive = page.getByRole('group', { name: 'Directive 1' });
  await directive.getByLabel('AD number').fill('2024-13-05');
  await directive.getByLabel('What it concerns').fill('Brake caliper inspection');
  await expectNoViolationsWide(page);

  const send = page.getByRole('button', { name: 'Close out job' });
  await expect(send).toBeDisabled();
  await attestation.check();
  await send.click();

  // Back on the job page, over the board: the section says the summary is filed.
  await expect(page.getByText('Your completion summary is filed. Vazovodo closes the job from here.')).toBeVisible();
  await expect(page.getByRole('button', { name: 'File the completion summary' })).toHaveCount(0);
  await page.getByRole('button', { name: 'Show the summary' }).click();
  await expect(summaries(page)).toHaveCount(1);
  // A blank total is labour plus parts, worked out by the service.
  await expect(summaries(page).first()).toContainText('$330');
  await expect(summaries(page).first()).toContainText('Replaced the left brake pads.\nChecked the disc for wear.', { useInnerText: true });
  await expectNoViolationsWide(page);

  await page.getByRole('button', { name: /Back/ }).first().click();
  await expect(page.getByRole('heading', { name: 'Open jobs', exact: true })).toBeVisible();
});

test('the mechanic signs a correction, started from the filed record', async ({ page }) => {
  await service.signIn(page, 'mechanic@demo.test');
  await openJob(page);
  await page.getByRole('button', { name: 'Show the summary' }).click();
  await page.getByRole('button', { name: 'Something wrong with this summary? Sign a correction' }).click();
  await expect(page.getByRole('heading', { level: 1, name: `Correct ${TAIL}` })).toBeVisible();

  // The form starts from the record as the service stored it.
  await expect(page.getByLabel('Work performed (corrected)')).toHaveValue('Replaced the left brake pads.\nChecked the disc for wear.');
  await expect(page.getByLabel('Job type')).toHaveValue('HUNDRED_HOUR');
  await expect(page.getByLabel('Aircraft total time in service (hours, optional)')).toHaveValue('4211.3');
  await expect(page.getByLabel('Labour hours (optional)')).toHaveValue('2.5');
  await expect(page.getByLabel('Labour', { exact: true })).toHaveValue('250.00');
  await expect(page.getByLabel('Parts', { exact: true })).toHaveValue('80.00');
  await expect(page.getByLabel('Total', { exact: true })).toHaveValue('');
  await expect(page.getByLabel('Date completed')).toHaveValue(new Date().toISOString().slice(0, 10));
  await expect(page.getByRole('group', { name: 'Directive 1' })).toHaveCount(0);

  await page.getByLabel('Parts used (optional)').fill('2x brake pad, P/N 066-10600');
  await page.getByLabel('Parts', { exact: true }).fill('95');
  await page.getByLabel('Total', { exact: true }).fill('');
  const sign = page.getByRole('button', { name: 'Sign the correction' });
  await page.getByRole('checkbox', { name: ATTESTATION }).check();
  await page.getByLabel('What are you correcting?').fill('   ');
  await expect(sign).toBeDisabled();
  await page.getByLabel('What are you correcting?').fill(' Part number was recorded incorrectly ');
  await expectNoViolationsWide(page);
  await sign.click();

  await expect(page.getByRole('heading', { level: 1, name: TAIL })).toBeVisible();
  await page.getByRole('button', { name: 'Show the summary' }).click();
  await expect(summaries(page)).toHaveCount(2);
  // Only the newest summary can be corrected again.
  await expect(page.getByRole('button', { name: 'Something wrong with this summary? Sign a correction' })).toHaveCount(1);
});

test('the operator\u2019s page shows the superseded summary faded beside its correction', async ({ page }) => {
  await service.openAs(page, 'operator@demo.test');
  await page.getByRole('button', { name: TAIL, exact: true }).click();
  await expect(page.getByRole('heading', { level: 1, name: TAIL })).toBeVisible();
  await page.getByRole('button', { name: 'Show the summary' }).click();

  const panels = summaries(page);
  await expect(panels).toHaveCount(2);
  const superseded = panels.filter({ has: page.getByRole('heading', { name: 'Superseded by a correction.' }) });
  const correction = panels.filter({ hasText: 'Correction: Part number was recorded incorrectly' });
  await expect(superseded).toHaveCount(1);
  await expect(correction).toHaveCount(1);
  await expect(superseded).toHaveCSS('opacity', '0.6');
  await expect(correction).toHaveCSS('opacity', '1');
  await expect(correction.getByRole('heading', { name: 'Superseded by a correction.' })).toHaveCount(0);

  // The first summary stays exactly as it was signed; the correction carries the new figures.
  await expect(superseded).toContainText('2x brake pad, P/N 066-10500');
  await expect(superseded).toContainText('$330');
  await expect(correction).toContainText('2x brake pad, P/N 066-10600');
  await expect(correction).toContainText('$345');
  await expect(correction).toContainText(/ · Certificate \d+ · IA/);
  // The operator reads the summaries; only the mechanic who signed them corrects them.
  await expect(page.getByRole('button', { name: 'Something wrong with this summary? Sign a correction' })).toHaveCount(0);
  await expectNoViolationsWide(page);
});
