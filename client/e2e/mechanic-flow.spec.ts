import { expect, test, type Page } from '@playwright/test';
import { expectNoViolationsAtBothWidths } from './axe';
import { serviceForFile } from './operator-service';

// A mechanic's day against the real local dispatch service: the board, accepting and answering,
// travelling with the position shared, and starting work.

const service = serviceForFile();
test.describe.configure({ mode: 'serial' });
test.use({ geolocation: { latitude: 39.6, longitude: -104.9, accuracy: 20 }, permissions: ['geolocation'] });

async function jobIdOf(tail: string): Promise<string> {
  const token = await service.token('operator@demo.test');
  const mine = await service.call<{ id: string; tail: string }[]>(token, 'GET', '/me/jobs');
  return mine.find((j) => j.tail === tail)!.id;
}

async function openOwnJob(page: Page, tail: string) {
  await page.getByRole('complementary', { name: 'Your jobs' }).getByRole('button', { name: tail }).click();
  await expect(page.getByRole('heading', { name: tail })).toBeVisible();
}

test('a mechanic whose certificate is still being checked reads the board with the notice', async ({ page }) => {
  await service.signIn(page, 'newmechanic@demo.test');
  await expect(page.getByRole('heading', { name: 'Open jobs', exact: true })).toBeVisible();
  await expect(
    page.getByText(
      'Your certificate is still being checked. You can read the board, but you cannot accept work until dispatch has verified it.',
    ),
  ).toBeVisible();
  await expect(page.getByText('Off duty')).toBeVisible();
  await expectNoViolationsAtBothWidths(page);
});

test('a verified mechanic accepts a FIRST job while a second mechanic is refused', async ({ page, browser }) => {
  const other = await browser.newContext();
  const second = await other.newPage();
  await service.signIn(second, 'mechanic2@demo.test');
  const secondAccept = second.getByRole('button', { name: 'Accept N412CJ' });
  await expect(secondAccept).toBeVisible();

  await service.signIn(page, 'mechanic@demo.test');
  await expect(page.getByText('On duty')).toBeVisible();
  await expectNoViolationsAtBothWidths(page);
  await page.getByRole('button', { name: 'Accept N412CJ' }).click();
  await expect(page.getByRole('status').filter({ hasText: /./ }).first()).toBeVisible();
  await expect(page.getByRole('button', { name: 'Accept N412CJ' })).toHaveCount(0);
  await expect(page.getByRole('complementary', { name: 'Your jobs' }).getByRole('button', { name: 'N412CJ' })).toBeVisible();

  await secondAccept.click();
  await expect(second.getByText(/took this job|has this job/)).toBeVisible();
  await expect(second.getByRole('button', { name: 'Accept N412CJ' })).toHaveCount(0);
  await second.unrouteAll({ behavior: 'ignoreErrors' });
  await other.close();
});

test('a mechanic answers a CHOOSE job, and is on it once the operator chooses them', async ({ page }) => {
  await service.signIn(page, 'mechanic@demo.test');
  await page.getByRole('button', { name: 'Respond to N8823P' }).click();
  await expect(page.getByRole('heading', { name: 'The operator is choosing' })).toBeVisible();
  // The demo mechanic answered this job earlier: take that answer back and send a new one.
  await expect(page.getByRole('heading', { name: 'Your answer' })).toBeVisible();
  await page.getByRole('button', { name: 'Take it back' }).click();
  await expect(page.getByText('Answer taken back.')).toBeVisible();
  const send = page.getByRole('button', { name: 'Send my answer' });
  await expect(send).toBeDisabled();
  await page.getByRole('radio', { name: '2 hr' }).click();
  await page.getByLabel('Anything to ask or say? (optional)').fill('  Is it in a hangar?  ');
  await expectNoViolationsAtBothWidths(page);
  await send.click();
  await expect(page.getByText('Sent. The operator sees your answer now; you will be told if they choose you.')).toBeVisible();
  await expect(page.getByText('Can be there in 2 hr')).toBeVisible();
  await expect(page.getByText('Is it in a hangar?', { exact: true })).toBeVisible();

  const id = await jobIdOf('N8823P');
  const operator = await service.token('operator@demo.test');
  const job = await service.call<{ responses: { mechanicId: string; note: string }[] }>(operator, 'GET', `/jobs/${id}`);
  const ours = job.responses.find((r) => r.note === 'Is it in a hangar?');
  expect(ours).toBeDefined();
  await service.call(operator, 'POST', `/jobs/${id}/choice`, { mechanicId: ours!.mechanicId });

  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await expect(page.getByRole('heading', { name: 'Your job' })).toBeVisible();
  await expect(page.getByRole('button', { name: "I'm on my way" })).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Operator contact' })).toHaveCount(1);
});

test('on the way: the position is shared and the arrival time told; then work starts and sharing ends', async ({ page, browser }) => {
  await service.signIn(page, 'mechanic@demo.test');
  await openOwnJob(page, 'N55TW');
  await expect(page.getByRole('button', { name: 'Directions to KAPA' })).toBeVisible();
  await page.getByRole('button', { name: "I'm on my way" }).click();
  await expect(page.getByRole('heading', { name: 'Show the operator how far out you are' })).toBeVisible();
  await page.getByRole('button', { name: 'Share my location' }).click();
  await expect(page.getByText(/^Sent just now\. Keep the app open while you drive/)).toBeVisible();
  await page.getByRole('button', { name: '30 min', exact: true }).click();
  await expect(page.getByText(/You told the operator in (29|30) min/)).toBeVisible();
  await expectNoViolationsAtBothWidths(page);

  const id = await jobIdOf('N55TW');
  const operator = await service.token('operator@demo.test');
  const seen = await service.call<{ status: string; mechanicPosition: { latitude: number } | null }>(operator, 'GET', `/jobs/${id}`);
  expect(seen.status).toBe('EN_ROUTE');
  expect(seen.mechanicPosition?.latitude).toBeCloseTo(39.6, 3);

  // The operator's page of the same job shows when the mechanic will be there.
  const other = await browser.newContext();
  const operatorPage = await other.newPage();
  await service.signIn(operatorPage, 'operator@demo.test');
  await operatorPage.getByRole('button', { name: 'N55TW' }).first().click();
  await expect(operatorPage.getByRole('region', { name: 'Arrival' })).toContainText(/Mechanic expected in (29|30) min/);
  await operatorPage.unrouteAll({ behavior: 'ignoreErrors' });
  await other.close();

  await page.getByRole('button', { name: 'Start work' }).click();
  await expect(page.getByRole('button', { name: 'File the completion summary' })).toBeVisible();
  await expect(page.getByRole('heading', { name: /Sharing your location/ })).toHaveCount(0);
  await expectNoViolationsAtBothWidths(page);
});
