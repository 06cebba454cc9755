import { execFileSync } from 'node:child_process';
import type { Page } from '@playwright/test';
import { PASSWORD, type LocalService } from './operator-service';

// Signing in to the desk against the real local service: the dispatcher's second step takes a code
// from oathtool, as a person's authenticator would; and a mechanic's accept sent as another device.

let lastCode = '';

/** The authenticator's current code; the service takes each code once, so a second sign-in waits for the next one. */
export async function freshCode(): Promise<string> {
  for (;;) {
    const code = execFileSync('oathtool', ['--totp', '--base32', 'JBSWY3DPEHPK3PXP'], { encoding: 'utf8' }).trim();
    if (code !== lastCode) return (lastCode = code);
    await new Promise((resolve) => setTimeout(resolve, 1_000));
  }
}

/** Signs the demo dispatcher (or another desk account of the demo, such as its owner) in through the sign-in screen and its second step. */
export async function signInDispatcher(local: LocalService, page: Page, email = 'dispatch@demo.test'): Promise<void> {
  await local.signIn(page, email);
  await page.getByLabel('Authentication code').fill(await freshCode());
  await page.getByRole('button', { name: 'Verify' }).click();
}

/** A mechanic accepting a job, straight to the service: the answer's status and sentence. */
export async function mechanicAccepts(local: LocalService, jobId: string, email = 'mechanic@demo.test') {
  const headers = { 'Content-Type': 'application/json', 'X-Client-Platform': 'windows', 'X-Client-Version': '0.2.2' };
  const session = await fetch(`${local.origin}/api/v1/auth/session`, {
    method: 'POST',
    headers,
    body: JSON.stringify({ email, password: PASSWORD, deviceLabel: 'desk test' }),
  });
  const { data } = (await session.json()) as { data: { token: string } };
  const answer = await fetch(`${local.origin}/api/v1/jobs/${jobId}/acceptance`, {
    method: 'POST',
    headers: { ...headers, Authorization: `Bearer ${data.token}` },
  });
  const body = (await answer.json()) as { error?: { message: string } };
  return { status: answer.status, message: body.error?.message ?? '' };
}
