import { expect, test, type Page } from '@playwright/test';
import { expectNoViolationsAtBothWidths } from './axe';
import { serviceForFile } from './operator-service';

const service = serviceForFile();
test.describe.configure({ mode: 'serial' });
// Each test checks several screens with axe at two widths, which takes a while on a busy machine.
test.setTimeout(120_000);

/** Opens the operator's home and, from it, the job with this tail number. */
async function openJob(page: Page, tail: string): Promise<void> {
  await page.getByRole('button', { name: tail, exact: true }).click();
  await expect(page.getByRole('heading', { level: 1, name: tail })).toBeVisible();
}

/** A job posted straight to the service by the demo operator; yields its id. */
async function postThroughService(token: string, tail: string, matchMode: 'FIRST' | 'CHOOSE'): Promise<string> {
  const job = await service.call<{ id: string }>(token, 'POST', '/jobs', {
    tailNumber: tail,
    airportCode: 'KAPA',
    aircraftMakeModel: 'Piper PA-28',
    issueDescription: 'Alternator light on after start.',
    urgency: 'GROUNDED_NOW',
    certifications: ['Airframe'],
    requiresIA: false,
    matchMode,
    budget: '300',
    contactName: 'Olive Operator',
    contactPhone: '+1 303 555 0101',
    contactEmail: 'operator@demo.test',
    operatorName: '',
    textUpdates: false,
  });
  return job.id;
}

test('posting: the service\u2019s field messages, then the new job on top of the home tab', async ({ page }) => {
  await service.openAs(page, 'operator@demo.test');
  await expect(page.getByRole('heading', { name: 'Active 6' })).toBeVisible();
  await expectNoViolationsAtBothWidths(page);

  await page.getByRole('button', { name: 'Post an Umbra' }).click();
  await expect(page.getByRole('heading', { level: 1, name: 'Post an Umbra' })).toBeVisible();
  await page.getByRole('button', { name: 'Post to the board' }).click();
  await expect(page.getByText('Some fields need fixing.')).toBeVisible();
  const tail = page.getByLabel('Tail number');
  await expect(tail).toHaveAttribute('aria-invalid', 'true');
  await expectNoViolationsAtBothWidths(page);

  await tail.fill(' n4471k ');
  const airport = page.getByRole('combobox', { name: 'Airport' });
  await airport.fill('kap');
  await page.getByRole('option', { name: /KAPA/ }).click();
  await expect(airport).toHaveValue('KAPA');
  await page.getByLabel('Aircraft type').fill('Cessna 182T');
  await page.getByLabel("What's wrong?").fill('Nose strut flat after landing.');
  await page.getByLabel('Avionics').check();
  await page.getByLabel('Airframe').check();
  await page.getByLabel('Budget (optional, USD)').fill('400');
  await page.getByLabel('Contact phone').fill('+1 303 555 0199');
  await page.getByRole('button', { name: 'Post to the board' }).click();

  await expect(page.getByRole('heading', { level: 1, name: 'N4471K' })).toBeVisible();
  await expect(page.getByText('Avionics, Airframe')).toBeVisible();
  await expect(page.getByRole('list', { name: 'Progress: Submitted' })).toBeVisible();
  await page.getByRole('button', { name: /Back/ }).click();
  await expect(page.getByRole('heading', { name: 'Active 7' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'N4471K' })).toBeVisible();
});

test('a second press after a lost answer finds the job of the first instead of posting another', async ({ page }) => {
  const token = await service.openAs(page, 'operator@demo.test');
  await page.getByRole('button', { name: 'Post an Umbra' }).click();
  await page.getByLabel('Tail number').fill('N2TWC');
  await page.getByRole('combobox', { name: 'Airport' }).fill('KAPA');
  await page.getByLabel('Aircraft type').fill('Cirrus SR22');
  await page.getByLabel("What's wrong?").fill('Flap motor stalls halfway.');
  await page.getByLabel('Airframe').check();
  await page.getByLabel('Contact phone').fill('+1 303 555 0199');

  // The first posting reaches the service, but its answer never comes back.
  let lost = false;
  await page.route('**/api/v1/jobs', async (route) => {
    if (lost || route.request().method() !== 'POST') return route.fallback();
    lost = true;
    await route.fetch({ url: `${service.origin}/api/v1/jobs` });
    return route.abort('internetdisconnected');
  });
  await page.getByRole('button', { name: 'Post to the board' }).click();
  await expect(page.getByText(/^No connection, so this has not been posted\./)).toBeVisible();
  await page.getByRole('button', { name: 'Post to the board' }).click();
  await expect(page.getByRole('heading', { level: 1, name: 'N2TWC' })).toBeVisible();

  const mine = await service.call<{ tail: string }[]>(token, 'GET', '/me/jobs');
  expect(mine.filter((job) => job.tail === 'N2TWC')).toHaveLength(1);
});

test('a choose-mode job answered by a mechanic through the service is chosen on the page', async ({ page }) => {
  const operator = await service.token('operator@demo.test');
  const id = await postThroughService(operator, 'N77CH', 'CHOOSE');
  await service.openAs(page, 'operator@demo.test');
  await openJob(page, 'N77CH');
  await expect(
    page.getByText('No answers yet. Verified mechanics near the aircraft have been told; this updates on its own.'),
  ).toBeVisible();

  const mechanic = await service.token('mechanic@demo.test');
  await service.call(mechanic, 'PUT', `/jobs/${id}/responses`, { etaMinutes: 45, note: 'Have a spare alternator' });
  // The page polls every 20 seconds while answers come in.
  const answers = page.getByRole('region', { name: /Mechanics who answered 1/ });
  await expect(answers).toBeVisible({ timeout: 25_000 });
  await expect(answers.getByText('“Have a spare alternator”')).toBeVisible();
  await expectNoViolationsAtBothWidths(page);

  await answers.getByRole('button', { name: /^Choose / }).click();
  await expect(page.getByRole('list', { name: 'Progress: Matched' })).toBeVisible();
  await expect(page.getByRole('region', { name: 'Your mechanic' })).toBeVisible();
  await expect(page.getByRole('region', { name: /Mechanics who answered/ })).toHaveCount(0);
});

test('paying on the card page: the job page reads Paid when the window has the focus again', async ({ page, context }) => {
  await service.openAs(page, 'operator@demo.test');
  await openJob(page, 'N55TW');
  await expect(page.getByText('Not paid yet')).toBeVisible();
  await expectNoViolationsAtBothWidths(page);

  const [payPage] = await Promise.all([context.waitForEvent('page'), page.getByRole('button', { name: 'Pay $450 by card' }).click()]);
  await expect(page.getByText('Opened the secure card payment. This page updates when you come back.')).toBeVisible();
  await payPage.waitForLoadState();
  await payPage.getByRole('button', { name: 'Pay' }).click();
  await expect(payPage.getByText(/paid/i).first()).toBeVisible();
  await payPage.close();

  await page.bringToFront();
  // Headless windows get no focus from a window manager; the event is what the window system sends.
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await expect(page.getByText('Paid', { exact: true })).toBeVisible();
  await expect(page.getByRole('button', { name: /by card/ })).toHaveCount(0);
});

test('cancelling after the mechanic set off shows the new fee and cancels nothing until confirmed again', async ({ page }) => {
  const operator = await service.token('operator@demo.test');
  const id = await postThroughService(operator, 'N88FE', 'FIRST');
  const mechanic = await service.token('mechanic@demo.test');
  await service.call(mechanic, 'POST', `/jobs/${id}/acceptance`);
  await service.openAs(page, 'operator@demo.test');
  await openJob(page, 'N88FE');

  await page.getByRole('button', { name: 'Cancel this job…' }).click();
  const terms = page.getByRole('group', { name: 'Cancellation terms' });
  await expect(terms.getByRole('button', { name: 'Yes, cancel it' })).toBeVisible();
  await expect(terms.getByText(/Cancellation fee/)).toHaveCount(0);
  await expectNoViolationsAtBothWidths(page);

  await service.call(mechanic, 'POST', `/jobs/${id}/progress`, { status: 'EN_ROUTE' });
  await terms.getByRole('button', { name: 'Yes, cancel it' }).click();
  await expect(page.getByText(/The cancellation terms have changed, so nothing was cancelled/)).toBeVisible();
  await expect(terms.getByText('Cancellation fee: $75')).toBeVisible();
  await expect(page.getByRole('list', { name: 'Progress: En route' })).toBeVisible();
  expect((await service.call<{ status: string }>(operator, 'GET', `/jobs/${id}`)).status).toBe('EN_ROUTE');

  await terms.getByRole('button', { name: 'Yes, cancel it' }).click();
  await expect(page.getByText('Cancelled.', { exact: true })).toBeVisible();
  await expect(page.getByRole('heading', { level: 1, name: 'N88FE' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Cancel this job…' })).toHaveCount(0);
  expect((await service.call<{ status: string }>(operator, 'GET', `/jobs/${id}`)).status).toBe('CANCELLED');
});

test('rating a complete job, its summary with the superseded record, and a second rating refused', async ({ page }) => {
  await service.openAs(page, 'operator@demo.test');
  await openJob(page, 'N17KD');
  await page.getByRole('button', { name: 'Show the summary' }).click();
  await expect(page.getByText('Superseded by a correction.')).toBeVisible();
  await expect(page.getByRole('heading', { name: /^Rate / })).toBeVisible();
  await expectNoViolationsAtBothWidths(page);

  const leave = page.getByRole('button', { name: 'Leave rating' });
  await expect(leave).toBeDisabled();
  await page.getByRole('radio', { name: '5 stars' }).click();
  await page.getByPlaceholder('What should the next operator know? (optional)').fill('Found the fault fast.');
  await leave.click();
  await expect(page.getByText('Thanks — your rating is on the mechanic\u2019s profile.')).toBeVisible();
  await leave.click();
  await expect(page.getByText('You have already rated this job. Each job takes one rating.')).toBeVisible();
});

test('Activity lists the changes on the operator\u2019s jobs and opens them', async ({ page }) => {
  await service.openAs(page, 'operator@demo.test');
  await page.getByRole('button', { name: 'Activity' }).click();
  await expect(page.getByRole('heading', { level: 1, name: 'Activity' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'N88FE' }).first()).toBeVisible();
  await expectNoViolationsAtBothWidths(page);
  await page.getByRole('button', { name: 'N88FE' }).first().click();
  await expect(page.getByRole('heading', { level: 1, name: 'N88FE' })).toBeVisible();
});
