import { act, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import type { Navigator } from '../core/app/registry';
import { fail, ok, setupApi, type StubAnswer } from '../core/api/testing';
import { SupportSection } from './Support';
import { lockedText, reasonReady } from './support';

const FOUND = {
  found: true,
  email: 'dana@ops.test',
  findings: [{ summary: 'Locked out after 10 failed sign-ins.', likelyCause: true }],
  suggestions: [],
  user: {
    fullName: 'Dana Whitfield',
    email: 'dana@ops.test',
    createdAt: '2026-01-01T00:00:00Z',
    sessionsValidFrom: '2026-01-01T00:00:00Z',
    mfaEnabledAt: '2026-02-01T00:00:00Z',
  },
  roleLabel: 'Operator',
  outstandingResets: 0,
  lastResetIssuedAt: null,
  lockouts: [{ key: 'signin:dana@ops.test', label: 'Wrong passwords for this email', attempts: 10, retryAfterSeconds: 61 }],
  mechanic: null,
  securityEvents: [{ id: '1', createdAt: '2026-03-01T11:00:00Z', type: 'Locked out', detail: '', ip: null }],
};

function mount(...answers: StubAnswer[]) {
  const setup = setupApi({ token: 't', answers });
  const nav = { open: vi.fn(), signedOut: vi.fn(), home: vi.fn() } as unknown as Navigator;
  render(<SupportSection api={setup.api} nav={nav} />);
  return setup;
}

async function lookUp(typed: string) {
  fireEvent.input(screen.getByLabelText('Their email address'), { target: { value: typed } });
  fireEvent.click(screen.getByRole('button', { name: 'Look up' }));
  await screen.findByRole('heading', { name: 'Dana Whitfield' });
}

describe('support words', () => {
  it.each([
    { seconds: 0, text: 'no' },
    { seconds: 60, text: '1 min left' },
    { seconds: 61, text: '2 min left' },
  ])('$seconds seconds locked reads "$text"', ({ seconds, text }) => expect(lockedText(seconds)).toBe(text));

  it.each([
    { reason: '123456789', ready: false },
    { reason: '  123456789   ', ready: false },
    { reason: '1234567890', ready: true },
  ])('a reason of "$reason" is ready: $ready', ({ reason, ready }) => expect(reasonReady(reason)).toBe(ready));
});

describe('the user support section', () => {
  it('explains itself before any look-up and looks up the trimmed address', async () => {
    const { requests } = mount(ok(FOUND));
    expect(screen.getByRole('heading', { name: 'What this can and cannot do' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Look up' })).toBeDisabled();
    await lookUp('  DANA@ops.test ');
    expect(requests[0]!.url).toContain('/admin/users?email=DANA%40ops.test');
    expect(screen.queryByRole('heading', { name: 'What this can and cannot do' })).toBeNull();
    expect(screen.getByText('2 min left')).toBeInTheDocument();
    // The reset link goes to the account's own address, whatever was typed.
    expect(screen.getByText('dana@ops.test', { selector: 'strong' })).toBeInTheDocument();
  });

  it('keeps removing two-step sign-in disabled for a 9-character confirmation, and sends the reason with it', async () => {
    const { requests } = mount(
      ok(FOUND),
      ok({ message: 'Two-step sign-in is off.' }),
      ok({ ...FOUND, user: { ...FOUND.user, mfaEnabledAt: null } }),
    );
    await lookUp('dana@ops.test');
    fireEvent.click(screen.getByRole('button', { name: 'Remove two-step sign-in' }));
    const reason = screen.getByLabelText('How did you confirm this is them?');
    const remove = screen.getByRole('button', { name: 'Remove two-step sign-in' });
    fireEvent.input(reason, { target: { value: '123456789' } });
    expect(remove).toBeDisabled();
    fireEvent.input(reason, { target: { value: 'Called back on file.' } });
    fireEvent.click(remove);
    expect(await screen.findByText('Two-step sign-in is off.')).toBeInTheDocument();
    expect(JSON.parse(requests[1]!.body!)).toEqual({ action: 'clear_two_step', email: 'dana@ops.test', reason: 'Called back on file.' });
    // Looked up again: the account no longer has two-step sign-in, and the notice stays.
    await waitFor(() => expect(screen.queryByRole('heading', { name: 'Two-step sign-in is on' })).toBeNull());
    expect(screen.getByText('Two-step sign-in is off.')).toBeInTheDocument();
  });

  it.each([
    { name: 'the account as it was', late: ok(FOUND) },
    { name: 'a failure', late: fail(500, 'internal', 'The database is resting.') },
  ])('shows the account after clearing its lockout when a look-up sent before answers late with $name', async ({ late }) => {
    let release = () => {};
    const earlier = () => new Promise<Response>((resolve) => (release = () => resolve(late)));
    const cleared = { ...FOUND, lockouts: [{ ...FOUND.lockouts[0]!, attempts: 0, retryAfterSeconds: 0 }] };
    const { requests } = mount(ok(FOUND), earlier, ok({ message: 'The lockout is cleared.' }), ok(cleared));
    await lookUp('dana@ops.test');
    fireEvent.click(screen.getByRole('button', { name: 'Look up' }));
    await waitFor(() => expect(requests).toHaveLength(2));
    fireEvent.click(screen.getByRole('button', { name: 'Clear the lockout' }));
    expect(await screen.findByText('The lockout is cleared.')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByText('2 min left')).toBeNull());
    release();
    await act(() => new Promise((settled) => setTimeout(settled, 0)));
    expect(screen.queryByText('2 min left')).toBeNull();
    expect(screen.queryByText('The look-up did not load. Come back to it to try again.')).toBeNull();
    expect(screen.getByRole('button', { name: 'Look up' })).toBeEnabled();
  });

  it("shows the service's reason for refusing the confirmation beside it, and keeps what was typed", async () => {
    const why = 'Say how you confirmed it is them, in at least 10 characters.';
    mount(ok(FOUND), fail(422, 'validation_failed', why, { reason: why }));
    await lookUp('dana@ops.test');
    fireEvent.click(screen.getByRole('button', { name: 'Remove two-step sign-in' }));
    const reason = screen.getByLabelText('How did you confirm this is them?');
    expect(reason).not.toHaveAttribute('aria-invalid');
    fireEvent.input(reason, { target: { value: '😀😀😀😀😀' } });
    fireEvent.click(screen.getByRole('button', { name: 'Remove two-step sign-in' }));
    await waitFor(() => expect(reason).toHaveAccessibleDescription(why));
    expect(reason).toHaveAttribute('aria-invalid', 'true');
    expect(reason).toHaveValue('😀😀😀😀😀');
  });

  it('offers near misses when nothing matches', async () => {
    mount(
      ok({
        found: false,
        email: 'dana@ops.tst',
        findings: [{ summary: 'No account uses this address.' }],
        suggestions: [{ email: 'dana@ops.test', fullName: 'Dana Whitfield' }],
      }),
    );
    fireEvent.input(screen.getByLabelText('Their email address'), { target: { value: 'dana@ops.tst' } });
    fireEvent.click(screen.getByRole('button', { name: 'Look up' }));
    expect(await screen.findByRole('heading', { name: 'No account for dana@ops.tst' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'dana@ops.test' })).toBeInTheDocument();
  });
});
