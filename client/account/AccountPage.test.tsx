import { act, render, screen, waitFor, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { fail, ok, type SeenRequest } from '../core/api/testing';
import { clearAccountSlots, registerAccountSlot, type AccountSlot, type AccountSlotProps } from '../core/app/accountSlots';
import type { AccountRecord } from '../core/api';
import { routedApi, spyNav } from '../jobs/testing';
import { AccountPage } from './AccountPage';

const SLOT_TITLES: Record<AccountSlot, string> = {
  duty: 'You are on duty',
  jobAlerts: 'Job alerts',
  gettingPaid: 'Getting paid',
  earnings: 'Earnings',
  spend: 'Spend',
};

beforeAll(() => {
  clearAccountSlots();
  for (const [slot, title] of Object.entries(SLOT_TITLES) as [AccountSlot, string][]) {
    const Section = (_: AccountSlotProps) => (
      <section class="section">
        <h2>{title}</h2>
      </section>
    );
    registerAccountSlot(slot, () => Promise.resolve(Section));
  }
});
afterAll(() => clearAccountSlots());

const OFF = { enabled: false, required: false, setup: null, backupCodesRemaining: 0 };

function record(role: AccountRecord['user']['role'], extra: Partial<AccountRecord['user']> = {}, mechanic = false): AccountRecord {
  return {
    user: { role, fullName: 'Dana Reyes', email: 'dana@example.test', ...extra },
    ...(mechanic ? { mechanic: { isAvailable: true, verificationStatus: 'VERIFIED', homeBaseAirport: 'KAPA' } } : {}),
  };
}

function renderPage(me: AccountRecord | null, routes: Record<string, unknown> = {}) {
  const { api, requests } = routedApi({
    'GET /me/two-step': OFF,
    'GET /me/devices': { devices: [] },
    ...routes,
  });
  const nav = spyNav();
  render(<AccountPage api={api} me={me} nav={nav} entry={{ kind: 'account' }} />);
  return { api, nav, requests };
}

function sectionTitles(): string[] {
  return screen.queryAllByRole('heading', { level: 2 }).map((h) => h.textContent ?? '');
}

const SLOW = { timeout: 20_000 };

describe('Account screen order', { timeout: 20_000 }, () => {
  it.each([
    [
      'a mechanic with an unconfirmed address',
      record('MECHANIC', { emailConfirmed: false }, true),
      [
        'Confirm your email',
        'You are on duty',
        'Job alerts',
        'Profile',
        'Getting paid',
        'Earnings',
        'Password',
        'Two-step sign-in',
        'Signed in',
        'About',
        'Close account',
      ],
    ],
    ['an operator', record('OPERATOR'), ['Profile', 'Spend', 'Password', 'Two-step sign-in', 'Signed in', 'About', 'Close account']],
    [
      'staff',
      record('OWNER', { emailConfirmed: true }),
      ['Profile', 'Password', 'Two-step sign-in', 'Signed in', 'Running Umbra Vazovodo', 'About', 'Close account'],
    ],
  ])(
    '%s sees the sections in order',
    async (_name, me, titles) => {
      renderPage(me);
      await waitFor(() => expect(sectionTitles()).toEqual(titles), { timeout: 10_000 });
    },
    SLOW.timeout,
  );

  it('an unknown record shows only what needs no record, and an absent confirmation shows no notice', async () => {
    renderPage(null);
    await waitFor(() => expect(sectionTitles()).toEqual(['Signed in', 'About', 'Close account']));
  });

  it('leaves the two-step section out when its state does not load', async () => {
    renderPage(record('OPERATOR'), { 'GET /me/two-step': () => fail(500, 'internal', 'Something broke.') });
    await screen.findByRole('heading', { name: 'About', level: 2 });
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByRole('heading', { name: 'Two-step sign-in' })).toBeNull();
  });
});

describe('Two-step sign-in', { timeout: 20_000 }, () => {
  it('goes from off through set-up to on, showing the recovery codes once and only on this screen', async () => {
    const sent: unknown[] = [];
    const answers: Record<string, unknown> = {
      start: { ...OFF, setup: { key: 'JBSWY3DPEHPK3PXP', uri: 'otpauth://totp/Umbra:dana?secret=JBSWY3DPEHPK3PXP' } },
      confirm: { enabled: true, required: false, setup: null, backupCodesRemaining: 10, backupCodes: ['abcd-efgh', 'ijkl-mnop'] },
    };
    renderPage(record('OPERATOR'), {
      'POST /me/two-step': async (request: SeenRequest) => {
        const body = JSON.parse(String(request.body)) as { action: string };
        sent.push(body);
        return ok(answers[body.action]);
      },
    });
    const user = userEvent.setup();
    expect(
      await screen.findByText(/^Off\. A six-digit code from your phone, on top of your password\. Optional, and recommended\.$/),
    ).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Set up two-step sign-in' }));
    expect(await screen.findByText('JBSWY3DPEHPK3PXP')).toBeInTheDocument();
    expect(screen.getByRole('img', { name: /QR code/ })).toBeInTheDocument();
    const turnOn = screen.getByRole('button', { name: 'Turn it on' });
    const field = screen.getByLabelText('Code from your authenticator app');
    await user.type(field, '   ');
    expect(turnOn).toBeDisabled();
    await user.type(field, ' 123456 ');
    await user.click(turnOn);
    expect(await screen.findByText('Two-step sign-in is on.')).toBeInTheDocument();
    expect(sent).toEqual([{ action: 'start' }, { action: 'confirm', code: '123456' }]);
    const codes = screen.getByText((_, el) => el?.textContent === 'abcd-efgh  ijkl-mnop');
    expect(codes).toHaveClass('mono');
    expect(screen.getByText('10 recovery codes left.')).toBeInTheDocument();
    expect(screen.getByLabelText('Code from your authenticator app')).toHaveValue('');
    for (let i = 0; i < localStorage.length; i++) expect(localStorage.getItem(localStorage.key(i)!)).not.toContain('abcd-efgh');
  });

  it('shows the service sentence when an action is refused', async () => {
    renderPage(record('ADMIN'), {
      'GET /me/two-step': { enabled: true, required: true, setup: null, backupCodesRemaining: 3 },
      'POST /me/two-step': () => fail(403, 'forbidden', 'Dispatch accounts keep two-step sign-in on.'),
    });
    const user = userEvent.setup();
    expect(await screen.findByText(/^On\..*Required for dispatch accounts\.$/)).toBeInTheDocument();
    await user.type(screen.getByLabelText('Code from your authenticator app'), '123456');
    await user.click(screen.getByRole('button', { name: 'Turn it off' }));
    expect(await screen.findByText('Dispatch accounts keep two-step sign-in on.')).toBeInTheDocument();
  });
});

describe('Signed in and closing the account', { timeout: 20_000 }, () => {
  it('lists live devices, offers no way to sign out this one by link, and reloads after signing one out', async () => {
    let listed = [
      { id: 'd1', label: 'This laptop', current: true, lastSeenAt: '2026-03-01T12:00:00Z', revokedAt: null },
      { id: 'd2', label: 'Hangar PC', current: false, lastSeenAt: '2026-03-01T11:00:00Z', revokedAt: null },
      { id: 'd3', label: 'Old phone', current: false, lastSeenAt: '2026-02-01T11:00:00Z', revokedAt: '2026-02-02T11:00:00Z' },
    ];
    renderPage(record('OPERATOR'), {
      'GET /me/devices': () => ok({ devices: listed }),
      'DELETE /me/devices/d2': () => {
        listed = listed.filter((d) => d.id !== 'd2');
        return new Response(null, { status: 204 });
      },
    });
    const user = userEvent.setup();
    expect(await screen.findByText('Hangar PC')).toBeInTheDocument();
    expect(screen.queryByText('Old phone')).toBeNull();
    expect(screen.getByText('· this device', { exact: false })).toBeInTheDocument();
    expect(screen.getAllByRole('button', { name: 'Sign this device out' })).toHaveLength(1);
    await user.click(screen.getByRole('button', { name: 'Sign this device out' }));
    await waitFor(() => expect(screen.queryByText('Hangar PC')).toBeNull());
  });

  it('a blocked closing shows only the reason and OK', async () => {
    renderPage(record('OPERATOR'), { 'GET /me/deletion': { allowed: false, reason: 'You have jobs that are still open.' } });
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Close my account…' }));
    expect(await screen.findByText('You have jobs that are still open.')).toBeInTheDocument();
    expect(screen.queryByLabelText('Password', { selector: 'input' })).toBeNull();
    await user.click(screen.getByRole('button', { name: 'OK' }));
    expect(screen.getByRole('button', { name: 'Close my account…' })).toBeInTheDocument();
  });

  it('closing needs the password, stays on confirm when it is wrong, and ends signed out', async () => {
    const { nav } = renderPage(record('OPERATOR'), {
      'GET /me/deletion': { allowed: true, reason: null },
      'POST /me/deletion': (request: SeenRequest) =>
        JSON.parse(String(request.body)).password === 'right-password!'
          ? ok({ message: 'Your account is closed.' })
          : fail(422, 'validation_failed', 'That password is not right.', { password: 'That password is not right.' }),
    });
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Close my account…' }));
    const close = await screen.findByRole('button', { name: 'Close my account' });
    expect(close).toBeDisabled();
    await user.type(screen.getByLabelText('Password', { selector: 'input' }), 'wrong-password!');
    await user.click(close);
    expect(await screen.findByText('That password is not right.')).toBeInTheDocument();
    expect(screen.getByLabelText('Password', { selector: 'input' })).toBeInTheDocument();
    await user.clear(screen.getByLabelText('Password', { selector: 'input' }));
    await user.type(screen.getByLabelText('Password', { selector: 'input' }), 'right-password!');
    await user.click(screen.getByRole('button', { name: 'Close my account' }));
    const done = await screen.findByText('Your account is closed.');
    await user.click(within(done.closest('.panel') as HTMLElement).getByRole('button', { name: 'Done' }));
    expect(nav.signedOut).toHaveBeenCalled();
  });
});

describe('Profile', { timeout: 20_000 }, () => {
  it('a save whose follow-up fetch fails is still saved: edit mode ends and the record is fetched again on focus', async () => {
    let meAnswers = 0;
    const fresh = { user: { role: 'OPERATOR', fullName: 'Dana Q. Reyes', email: 'dana@example.test' } };
    const { nav } = renderPage(record('OPERATOR'), {
      'PATCH /me': () => new Response(null, { status: 204 }),
      'GET /me': () => (++meAnswers === 1 ? fail(503, 'unavailable', 'Try again shortly.') : ok(fresh)),
    });
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Edit' }));
    const name = screen.getByRole('textbox', { name: 'Name' });
    await user.clear(name);
    await user.type(name, 'Dana Q. Reyes');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByRole('button', { name: 'Edit' })).toBeInTheDocument();
    expect(screen.getByText('Dana Q. Reyes')).toBeInTheDocument();
    expect(screen.queryByText('Try again shortly.')).toBeNull();
    window.dispatchEvent(new Event('focus'));
    await waitFor(() => expect(nav.meChanged).toHaveBeenCalledWith(fresh));
  });

  it('a focus fetch asked before a second save never hands on the record from before it', async () => {
    const named = (fullName: string) => ({ user: { role: 'OPERATOR', fullName, email: 'dana@example.test' } });
    let release = () => {};
    let fetches = 0;
    const { nav } = renderPage(record('OPERATOR'), {
      'PATCH /me': () => new Response(null, { status: 204 }),
      'GET /me': () => {
        fetches += 1;
        if (fetches === 1) return fail(503, 'unavailable', 'Try again shortly.');
        if (fetches === 2) return new Promise<Response>((resolve) => (release = () => resolve(ok(named('Dana Q. Reyes')))));
        return ok(named('Dana R. Reyes'));
      },
    });
    const user = userEvent.setup();
    const rename = async (to: string) => {
      await user.click(await screen.findByRole('button', { name: 'Edit' }));
      const name = screen.getByRole('textbox', { name: 'Name' });
      await user.clear(name);
      await user.type(name, to);
      await user.click(screen.getByRole('button', { name: 'Save' }));
      await screen.findByRole('button', { name: 'Edit' });
    };
    await rename('Dana Q. Reyes');
    window.dispatchEvent(new Event('focus'));
    await waitFor(() => expect(fetches).toBe(2));
    await rename('Dana R. Reyes');
    await waitFor(() => expect(nav.meChanged).toHaveBeenCalledWith(named('Dana R. Reyes')));
    release();
    await act(() => new Promise((settled) => setTimeout(settled, 0)));
    expect(vi.mocked(nav.meChanged).mock.calls).toEqual([[named('Dana R. Reyes')]]);
  });

  it('a refusal with details shows each sentence under its field', async () => {
    renderPage(record('MECHANIC', {}, true), {
      'PATCH /me': () =>
        fail(422, 'validation_failed', 'Some fields need fixing.', {
          homeBaseAirport: 'We do not know that airport. Pick one from the suggestions.',
        }),
    });
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Edit' }));
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('We do not know that airport. Pick one from the suggestions.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Save' })).toBeInTheDocument();
  });
});
