import { render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { vi } from 'vitest';
import { deviceLabel } from '../core/platform';
import { APPLY_OFFLINE, ApplyPage, FIX_FIELDS } from './Apply';
import { fail, ok, routedApi, type Route } from './testing';

function showForm(answer: Route) {
  const made = routedApi({ 'POST /auth/signup/mechanic': answer }, null);
  const onDone = vi.fn();
  render(<ApplyPage api={made.api} onDone={onDone} onBack={vi.fn()} />);
  return { ...made, onDone };
}

describe('Join as a mechanic', () => {
  it('sends every field as typed, the IA date even once unticked, and stays signed in on the thank-you panel', async () => {
    const { calls, api, onDone } = showForm(ok({ token: 'fresh' }));
    expect(screen.getByLabelText('Full name')).toHaveFocus();
    await userEvent.type(screen.getByLabelText('Full name'), 'Jo Wrench');
    await userEvent.type(screen.getByLabelText('Password'), 'long-enough-pass!');
    await userEvent.click(screen.getByLabelText('I also hold an Inspection Authorization (IA)'));
    await userEvent.type(screen.getByLabelText('IA expiry date'), '2027-05-01');
    await userEvent.click(screen.getByLabelText('I also hold an Inspection Authorization (IA)'));
    expect(screen.queryByLabelText('IA expiry date')).toBeNull();
    await userEvent.type(screen.getByLabelText('Years of experience'), '7');
    const insurance = screen.getByRole('group', { name: 'Liability insurance (optional)' });
    expect(insurance).toHaveTextContent('Not an FAA requirement.');
    await userEvent.type(screen.getByLabelText('Carrier'), 'Avemco');
    await userEvent.click(screen.getByRole('button', { name: 'Submit application' }));
    expect(await screen.findByRole('heading', { name: 'Thanks, Jo Wrench.' })).toBeInTheDocument();
    expect(calls[0]!.body).toEqual({
      fullName: 'Jo Wrench',
      phone: '',
      email: '',
      password: 'long-enough-pass!',
      certificateNumber: '',
      isIA: false,
      iaExpiresAt: '2027-05-01',
      ratings: '',
      homeBaseAirport: '',
      serviceRadius: '',
      yearsExperience: '7',
      insuranceCarrier: 'Avemco',
      insurancePolicyNumber: '',
      insuranceExpiresAt: '',
      insuranceNotes: '',
      deviceLabel: deviceLabel(),
    });
    expect(api.signedIn).toBe(true);
    await userEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect(onDone).toHaveBeenCalled();
  });

  it.each([
    {
      name: 'details naming a field',
      answer: fail(422, 'invalid_request', 'Check the form.', { password: 'Add a symbol.' }),
      line: FIX_FIELDS,
      under: 'Add a symbol.',
    },
    { name: 'empty details', answer: fail(422, 'invalid_request', 'Check the form.', {}), line: null, under: null },
    {
      name: 'no details',
      answer: fail(409, 'conflict', 'That e-mail already has an account.'),
      line: 'That e-mail already has an account.',
      under: null,
    },
    { name: 'no connection', answer: 'offline' as const, line: APPLY_OFFLINE, under: null },
  ])('a refusal with $name', async ({ answer, line, under }) => {
    const { api } = showForm(answer);
    await userEvent.type(screen.getByLabelText('Full name'), 'Jo');
    await userEvent.click(screen.getByRole('button', { name: 'Submit application' }));
    await screen.findByRole('button', { name: 'Submit application' });
    if (line) expect(await screen.findByText(line, { selector: 'p' })).toBeInTheDocument();
    else expect(screen.queryByText(FIX_FIELDS)).toBeNull();
    if (under) {
      expect(await screen.findByText(under)).toBeInTheDocument();
      expect(screen.queryByText(/This creates your login\./)).toBeNull();
    }
    expect(screen.getByLabelText('Full name')).toHaveValue('Jo');
    expect(api.signedIn).toBe(false);
  });
});
