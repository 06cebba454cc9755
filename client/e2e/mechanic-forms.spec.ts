import { expect, test } from '@playwright/test';
import { account, mockService, withStoredToken, type ServiceCall } from './frame-service';
import { expectNoViolationsAtBothWidths } from './axe';

// The close-out and correction forms in Chromium, the service mocked so that every field of the
// bodies they send can be read; mechanic-closeout.spec.ts runs the same flow against the real service.

const TERMS = {
  approver: {
    name: 'Robin Ortega',
    kindLabel: 'A&P mechanic',
    ratings: 'Airframe, Powerplant',
    heldIA: false,
    certificateNumber: '3478120',
    iaClaimedButLapsed: true,
  },
  attestation: 'I have made the matching entries in the aircraft logs.',
  maxAdRows: 3,
};

function job(id: string, tail: string, extra: Record<string, unknown>) {
  return {
    id,
    tail,
    status: 'IN_PROGRESS',
    urgency: 'GROUNDED_NOW',
    matchMode: 'FIRST',
    airport: 'KEGE',
    aircraft: 'King Air 350',
    issue: 'Left brake dragging.',
    postedAt: new Date(Date.now() - 3_600_000).toISOString(),
    viewerRole: 'MECHANIC',
    isAssigned: true,
    ...extra,
  };
}

const mechanic = { ...account('MECHANIC'), mechanic: { isAvailable: true, verificationStatus: 'VERIFIED', idVerification: 'VERIFIED' } };

test.afterEach(async ({ page }) => {
  await page.unrouteAll({ behavior: 'ignoreErrors' });
});

test('a mechanic closes out a job in progress and lands on the job over the board', async ({ page }) => {
  let filed = false;
  const calls: ServiceCall[] = await mockService(page, {
    'GET /me': { data: mechanic },
    'GET /jobs': { data: [] },
    'GET /me/jobs': () => ({ data: [job('j1', 'N240EA', { closedOut: filed })] }),
    'GET /jobs/j1': () => ({ data: job('j1', 'N240EA', { closedOut: filed }) }),
    'GET /jobs/j1/close-out': { data: TERMS },
    'POST /jobs/j1/close-out': () => ((filed = true), { data: null }),
  });
  await withStoredToken(page);
  await page.goto('/index.html');
  await page.getByRole('button', { name: 'N240EA' }).click();
  await page.getByRole('button', { name: 'File the completion summary' }).click();
  await expect(page.getByRole('heading', { name: 'Close out N240EA' })).toBeVisible();
  await expect(page.getByText(/Your Inspection Authorization has lapsed/)).toBeVisible();
  await page.getByLabel('Work performed', { exact: true }).fill('Replaced the left brake pads and checked the disc.');
  await page.getByLabel('Labour hours (optional)').fill('2.5');
  await page.getByRole('button', { name: '+ Add a directive' }).click();
  await page.getByRole('button', { name: '+ Add another directive' }).click();
  await page.getByRole('group', { name: 'Directive 1' }).getByLabel('AD number').fill('2024-13-05');
  await page.getByRole('group', { name: 'Directive 1' }).getByLabel('Recurring — comes due again').check();
  await page.getByRole('group', { name: 'Directive 1' }).getByLabel('Next due (date)').fill('2027-06-01');
  await expectNoViolationsAtBothWidths(page);
  const send = page.getByRole('button', { name: 'Close out job' });
  await expect(send).toBeDisabled();
  await page.getByLabel(TERMS.attestation).check();
  await send.click();

  await expect(page.getByText('Your completion summary is filed. Vazovodo closes the job from here.')).toBeVisible();
  const post = calls.find((c) => c.method === 'POST')!;
  expect(post.headers['idempotency-key']).toBeTruthy();
  expect(post.body).not.toHaveProperty('inspectionType');
  expect(post.body).toMatchObject({ hoursLabor: '2.5', confirmLogbookEntries: true });
  expect(post.body!.adCompliance).toEqual([
    { adNumber: '2024-13-05', method: '', description: '', recurring: true, nextDueAt: '2027-06-01', nextDueAtHours: null },
  ]);
  await page.getByRole('button', { name: /Back/ }).first().click();
  await expect(page.getByRole('heading', { name: 'Open jobs', exact: true })).toBeVisible();
});

test('a mechanic signs a correction of a filed summary, prefilled from the record', async ({ page }) => {
  const record = {
    id: 'r1',
    summary: 'Replaced the starter.',
    signedOffAt: '2026-12-10T17:45:00Z',
    approver: { name: 'Robin Ortega', certificateNumber: '3478120', heldIA: false },
    partsUsed: 'Starter',
    totalCents: 48000,
    labourCents: 12550,
    partsCents: 35450,
    hoursLabor: 2.5,
    superseded: false,
    canCorrect: true,
  };
  const calls = await mockService(page, {
    'GET /me': { data: mechanic },
    'GET /jobs': { data: [] },
    'GET /me/jobs': { data: [job('j2', 'N17KD', { status: 'COMPLETE', closedOut: true, canReadRecords: true })] },
    'GET /jobs/j2': { data: job('j2', 'N17KD', { status: 'COMPLETE', closedOut: true, canReadRecords: true }) },
    'GET /jobs/j2/records': { data: { notice: 'Summaries are kept for the aircraft’s records.', records: [record] } },
    'GET /jobs/j2/close-out': { data: TERMS },
    'POST /jobs/j2/corrections': { data: null },
  });
  await withStoredToken(page);
  await page.goto('/index.html');
  await page.getByRole('button', { name: 'N17KD' }).click();
  await page.getByRole('button', { name: 'Show the summary' }).click();
  await page.getByRole('button', { name: 'Something wrong with this summary? Sign a correction' }).click();
  await expect(page.getByRole('heading', { name: 'Correct N17KD' })).toBeVisible();
  await expect(page.getByLabel('Work performed (corrected)')).toHaveValue('Replaced the starter.');
  await expect(page.getByLabel('Labour', { exact: true })).toHaveValue('125.50');
  await expect(page.getByLabel('Date completed')).toHaveValue('2026-12-10');
  await expect(page.getByText(/Your Inspection Authorization has lapsed/)).toHaveCount(0);
  await page.getByLabel(TERMS.attestation).check();
  const sign = page.getByRole('button', { name: 'Sign the correction' });
  await expect(sign).toBeDisabled();
  await page.getByLabel('What are you correcting?').fill('Part number was recorded incorrectly ');
  await expectNoViolationsAtBothWidths(page);
  await sign.click();
  // Exactly the job's heading: the form's own "Correct N17KD" would match at once.
  await expect(page.getByRole('heading', { name: 'N17KD', exact: true })).toBeVisible();
  expect(calls.find((c) => c.method === 'POST')!.body).toMatchObject({
    supersedesId: 'r1',
    correctionReason: 'Part number was recorded incorrectly',
    labourCost: '125.50',
    partsCost: '354.50',
    totalCost: '',
  });
});
