import { expect, test, type Page } from '@playwright/test';
import { expectNoViolations } from './axe';
import { mechanicAccepts, signInDispatcher } from './desk-signin';
import { serviceForFile } from './operator-service';

// The mechanic roster against the real local dispatch service: verifying a waiting mechanic who can
// then take work, rejecting one only once the question is answered yes, a suspension that stops
// the next accept, and clearing a register re-check with a note.
const local = serviceForFile();

const notice = (page: Page) => page.getByRole('status').locator('.notice');
const row = (page: Page, name: string) =>
  page.getByRole('region', { name: 'Mechanic roster' }).getByRole('row', { name: new RegExp(name) });

/** The id of an open job by its tail, from the demo mechanic's board. */
async function openJob(tail: string): Promise<string> {
  const token = await local.token('mechanic@demo.test');
  const board = await local.call<{ id: string; tail: string }[]>(token, 'GET', '/jobs');
  const job = board.find((j) => j.tail === tail);
  if (!job) throw new Error(`${tail} is not on the board`);
  return job.id;
}

test('a dispatcher verifies, rejects, suspends and clears a re-check from the roster', async ({ page }) => {
  test.setTimeout(120_000);
  await page.setViewportSize({ width: 1280, height: 900 });
  const decisions: string[] = [];
  page.on('request', (r) => {
    if (r.url().includes('/verification')) decisions.push(r.postData() ?? '');
  });
  await signInDispatcher(local, page);
  const roster = page.getByRole('region', { name: 'Mechanic roster' });
  await expect(roster.getByRole('button', { name: 'Waiting 4' })).toHaveAttribute('aria-current', 'true');
  await expect(page.getByRole('heading', { name: 'The FAA no longer lists 1 approved mechanic' })).toBeVisible();
  await expectNoViolations(page);

  await test.step('verify a waiting mechanic, who can then take work', async () => {
    const lena = row(page, 'Lena Fischer');
    await expect(lena.getByText('ID name: Helena Fischer')).toBeVisible();
    const job = await openJob('N412CJ');
    expect((await mechanicAccepts(local, job, 'lena@demo.test')).status).toBe(403);
    await lena.getByRole('button', { name: 'Verify' }).click();
    await expect(notice(page)).toHaveText('Helena Fischer is approved and can take work.');
    await expect(roster.getByRole('button', { name: 'Waiting 3' })).toBeVisible();
    expect((await mechanicAccepts(local, job, 'lena@demo.test')).status).toBe(200);
  });

  await test.step('reject another after declining the question once', async () => {
    const casey = row(page, 'Casey Lindqvist');
    page.once('dialog', (dialog) => void dialog.dismiss());
    await casey.getByRole('button', { name: 'Reject' }).click();
    await expect(casey).toBeVisible();
    expect(decisions).toHaveLength(1);
    page.once('dialog', (dialog) => {
      expect(dialog.message()).toBe('Reject Casey Lindqvist? They will not be able to accept work.');
      void dialog.accept();
    });
    await casey.getByRole('button', { name: 'Reject' }).click();
    await expect(notice(page)).toHaveText('Casey Lindqvist was rejected.');
    expect(decisions).toEqual(['{"status":"VERIFIED"}', '{"status":"REJECTED"}']);
    await expect(roster.getByRole('button', { name: 'Rejected 2' })).toBeVisible();
  });

  await test.step('suspend a mechanic, whose next accept is refused', async () => {
    await roster.getByRole('button', { name: /^Approved / }).click();
    const priya = row(page, 'Priya Natarajan');
    await priya.getByRole('button', { name: 'Suspend' }).click();
    const reason = page.getByRole('textbox', { name: 'Why suspend Priya Natarajan' });
    await expect(reason).toBeFocused();
    const send = page.getByRole('button', { name: 'Suspend Priya Natarajan' });
    await expect(send).toBeDisabled();
    await reason.fill('An operator reported tools left in the cowling; waiting on her account.');
    await send.click();
    await expect(notice(page)).toHaveText('Priya Natarajan is suspended pending review.');
    const refused = await mechanicAccepts(local, await openJob('N731GX'), 'mechanic2@demo.test');
    expect(refused.status).toBe(403);
    expect(refused.message).toContain('suspended');
  });

  await test.step('clear a re-check flag with a note', async () => {
    await page.getByRole('textbox', { name: 'What you checked about Theo Park' }).fill('Airmen Inquiry lists him, A&P, current.');
    await page.getByRole('button', { name: 'Still certificated — clear' }).click();
    await expect(notice(page)).toHaveText('Theo Park: flag cleared.');
    await expect(page.getByRole('heading', { name: /The FAA no longer lists/ })).toHaveCount(0);
  });

  await test.step('the roster has no accessibility faults in a narrow window', async () => {
    await roster.getByRole('button', { name: /^All / }).click();
    await expect(row(page, 'Theo Park')).toContainText('Still certificated: Airmen Inquiry lists him, A&P, current.');
    await page.setViewportSize({ width: 640, height: 900 });
    await expectNoViolations(page);
  });
});
