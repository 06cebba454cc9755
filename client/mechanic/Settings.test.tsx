import { act, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { MechanicProfilePage, reviewsFact, stars } from './MechanicProfile';
import { deviceZone, GettingPaidSection, idState, JobAlertsSection, payoutState } from './Settings';
import { fail, fakeNav, mechanicRecord, ok, routedApi, type Call } from './testing';

describe('Job alerts', { timeout: 20_000 }, () => {
  it('ticking quiet hours sends 22 to 6 in the device zone, as whole numbers', async () => {
    const { api, calls } = routedApi({
      'GET /me/notifications': ok({ notify: false, quietHours: null, note: 'Quiet hours hold back the emails.' }),
      'PUT /me/notifications': (call: Call) => ok({ ...(call.body as object), note: 'Stored.' }),
    });
    render(<JobAlertsSection api={api} me={mechanicRecord()} nav={fakeNav()} />);
    const user = userEvent.setup();
    await user.click(await screen.findByRole('checkbox', { name: 'Quiet hours' }));
    await waitFor(() => expect(calls.filter((c) => c.method === 'PUT')).toHaveLength(1));
    expect(calls.at(-1)!.body).toEqual({ notify: false, quietHours: { start: 22, end: 6, timeZone: deviceZone() } });
    expect(await screen.findByText('Stored.')).toBeInTheDocument();
    expect(screen.getByRole('combobox', { name: 'From' })).toHaveValue('22');
  });

  it('stored in another zone: says so, ticking e-mail keeps that zone, changing an hour moves to this one', async () => {
    const other = deviceZone() === 'Pacific/Auckland' ? 'America/Denver' : 'Pacific/Auckland';
    const { api, calls } = routedApi({
      'GET /me/notifications': ok({ notify: false, quietHours: { start: 21, end: 7, timeZone: other } }),
      'PUT /me/notifications': (call: Call) => ok(call.body),
    });
    render(<JobAlertsSection api={api} me={mechanicRecord()} nav={fakeNav()} />);
    const user = userEvent.setup();
    expect(await screen.findByText(`Set in ${other} time. Change either hour to use this device's zone.`)).toBeInTheDocument();
    await user.click(screen.getByRole('checkbox', { name: 'Also email me about new jobs' }));
    await waitFor(() => expect(calls.at(-1)!.body).toEqual({ notify: true, quietHours: { start: 21, end: 7, timeZone: other } }));
    await user.selectOptions(screen.getByRole('combobox', { name: 'Until' }), '5');
    await waitFor(() => expect(calls.at(-1)!.body).toEqual({ notify: true, quietHours: { start: 21, end: 5, timeZone: deviceZone() } }));
    await waitFor(() => expect(screen.queryByText(/^Set in /)).toBeNull());
    // Both hours travel as whole numbers, as the service checks them.
    await user.selectOptions(screen.getByRole('combobox', { name: 'From' }), '20');
    await waitFor(() => expect(calls.at(-1)!.body).toEqual({ notify: true, quietHours: { start: 20, end: 5, timeZone: deviceZone() } }));
  });

  it('saves one at a time: a late failure of an older change does not undo the newer one', async () => {
    const answers: { resolve: (r: Response) => void; body: unknown }[] = [];
    const { api } = routedApi({
      'GET /me/notifications': ok({ notify: false, quietHours: null }),
      'PUT /me/notifications': (call: Call) => new Promise<Response>((resolve) => answers.push({ resolve, body: call.body })),
    });
    render(<JobAlertsSection api={api} me={mechanicRecord()} nav={fakeNav()} />);
    const user = userEvent.setup();
    const email = await screen.findByRole('checkbox', { name: 'Also email me about new jobs' });
    await user.click(email); // on
    await user.click(email); // off again, waits
    await user.click(email); // on: the latest, replaces the waiting one
    expect(answers).toHaveLength(1);
    answers[0]!.resolve(fail(500, 'internal', 'Something broke.'));
    await waitFor(() => expect(answers).toHaveLength(2));
    expect(answers[1]!.body).toMatchObject({ notify: true });
    expect(email).toBeChecked();
    expect(screen.queryByText('Something broke.')).toBeNull();
    answers[1]!.resolve(ok({ notify: true, quietHours: null }));
    await waitFor(() => expect(email).toBeChecked());
  });

  it('a failure of the latest change restores the stored values and says why', async () => {
    const { api } = routedApi({
      'GET /me/notifications': ok({ notify: false, quietHours: null }),
      'PUT /me/notifications': fail(422, 'validation_failed', 'Pick an hour from 0 to 23.'),
    });
    render(<JobAlertsSection api={api} me={mechanicRecord()} nav={fakeNav()} />);
    const user = userEvent.setup();
    const email = await screen.findByRole('checkbox', { name: 'Also email me about new jobs' });
    await user.click(email);
    expect(await screen.findByText('Pick an hour from 0 to 23.')).toBeInTheDocument();
    expect(email).not.toBeChecked();
  });
});

describe('Getting paid', { timeout: 20_000 }, () => {
  // A value that names what every object inherits is as unknown as any other.
  it.each([
    { value: 'ready', payouts: 'ready', id: 'UNVERIFIED' },
    { value: 'VERIFIED', payouts: 'not_started', id: 'VERIFIED' },
    { value: 'paused', payouts: 'not_started', id: 'UNVERIFIED' },
    { value: 'constructor', payouts: 'not_started', id: 'UNVERIFIED' },
    { value: 'toString', payouts: 'not_started', id: 'UNVERIFIED' },
    { value: '__proto__', payouts: 'not_started', id: 'UNVERIFIED' },
    { value: 'hasOwnProperty', payouts: 'not_started', id: 'UNVERIFIED' },
    { value: undefined, payouts: 'not_started', id: 'UNVERIFIED' },
    { value: 7, payouts: 'not_started', id: 'UNVERIFIED' },
  ])('$value reads as the payout state $payouts and the ID check $id', ({ value, payouts, id }) => {
    expect(payoutState(value)).toBe(payouts);
    expect(idState(value)).toBe(id);
  });

  it.each([
    [{}, "Set up payouts so operators' card payments reach your bank account.", 'Set up payouts', true],
    [
      { payouts: 'paused', idVerification: 'REVIEW' },
      "Set up payouts so operators' card payments reach your bank account.",
      'Set up payouts',
      true,
    ],
    [{ payouts: 'incomplete', idVerification: 'FAILED' }, 'Payout setup is not finished.', 'Finish payout setup', true],
    [{ payouts: 'ready', idVerification: 'PENDING' }, 'Payouts are set up.', null, false],
    [
      { payouts: 'constructor', idVerification: 'toString' },
      "Set up payouts so operators' card payments reach your bank account.",
      'Set up payouts',
      true,
    ],
  ])('%o', async (mechanic, line, button, checkId) => {
    const { api } = routedApi({});
    render(<GettingPaidSection api={api} me={mechanicRecord(mechanic)} nav={fakeNav()} />);
    expect(await screen.findByText(line, { exact: false })).toBeInTheDocument();
    if (button) expect(screen.getByRole('button', { name: button })).toBeInTheDocument();
    else expect(screen.queryByRole('button', { name: /payout/i })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Check my ID' }) !== null).toBe(checkId);
  });

  it('reloads the account when the window regains focus', async () => {
    const fresh = mechanicRecord({ payouts: 'ready', idVerification: 'VERIFIED' });
    const { api } = routedApi({ 'GET /me': ok(fresh) });
    const nav = fakeNav();
    render(<GettingPaidSection api={api} me={mechanicRecord({})} nav={nav} />);
    window.dispatchEvent(new Event('focus'));
    await waitFor(() => expect(nav.meChanged).toHaveBeenCalledWith(expect.objectContaining({ mechanic: fresh.mechanic })));
  });

  it('hands on only the newest fetch of the account when two focus fetches answer out of order', async () => {
    const earlier = mechanicRecord({ payouts: 'incomplete', idVerification: 'PENDING' });
    const newer = mechanicRecord({ payouts: 'ready', idVerification: 'VERIFIED' });
    let release = () => {};
    let fetches = 0;
    const { api } = routedApi({
      'GET /me': () => (++fetches === 1 ? new Promise<Response>((resolve) => (release = () => resolve(ok(earlier)))) : ok(newer)),
    });
    const nav = fakeNav();
    render(<GettingPaidSection api={api} me={mechanicRecord({})} nav={nav} />);
    window.dispatchEvent(new Event('focus'));
    window.dispatchEvent(new Event('focus'));
    await waitFor(() => expect(nav.meChanged).toHaveBeenCalledTimes(1));
    release();
    await act(() => new Promise((settled) => setTimeout(settled, 0)));
    expect(nav.meChanged.mock.calls).toEqual([[expect.objectContaining({ mechanic: newer.mechanic })]]);
  });

  it('opens the page the service names, marking the button while it runs', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const { api } = routedApi({ 'POST /me/identity': ok({ url: 'http://127.0.0.1:8787/identity/abc' }) });
    render(<GettingPaidSection api={api} me={mechanicRecord({})} nav={fakeNav()} />);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Check my ID' }));
    await waitFor(() => expect(open).toHaveBeenCalledWith('http://127.0.0.1:8787/identity/abc', '_blank', 'noopener,noreferrer'));
    open.mockRestore();
  });
});

describe('Public mechanic profile', { timeout: 20_000 }, () => {
  it.each([
    [4, '★★★★☆'],
    [-2, '☆☆☆☆☆'],
    [3.6, '★★★★☆'],
    [9, '★★★★★'],
    [Number.NaN, '☆☆☆☆☆'],
  ])('a rating of %d draws %s', (rating, drawn) => expect(stars(rating)).toBe(drawn));

  it('reads the reviews fact', () => {
    expect(reviewsFact(3, 14 / 3)).toBe('4.7 of 5 · 3 reviews');
    expect(reviewsFact(1, 4)).toBe('4.0 of 5 · 1 review');
    expect(reviewsFact(0, null)).toBe('None yet');
  });

  it('shows facts, claims, the caution and the reviews, and survives an out-of-range rating', async () => {
    const { api } = routedApi({
      'GET /mechanics/u_9': ok({
        fullName: 'Rafael Moreno',
        homeBase: 'KAPA',
        serviceRadius: '150mi',
        ratings: 'Airframe, Powerplant',
        isIA: true,
        isAvailable: false,
        yearsExperience: 1,
        reviewCount: 2,
        avgRating: 4.5,
        claims: [
          { label: 'Government ID checked', strong: true },
          { label: 'Holds an Inspection Authorization', strong: false },
        ],
        certificateVerified: false,
        reviews: [
          { id: 'r1', rating: 7, comment: 'Fast and careful.', at: '2026-03-01T12:00:00Z' },
          { id: 'r2', rating: 2, comment: '', at: '2026-02-01T12:00:00Z' },
        ],
      }),
    });
    render(<MechanicProfilePage api={api} me={null} nav={fakeNav()} entry={{ kind: 'mechanic', id: 'u_9' }} />);
    expect(await screen.findByRole('heading', { name: 'Rafael Moreno' })).toBeInTheDocument();
    expect(screen.getByText('KAPA · 150mi')).toBeInTheDocument();
    expect(screen.getByText('Airframe, Powerplant · Inspection Authorization')).toBeInTheDocument();
    expect(screen.getByText('Off duty')).toBeInTheDocument();
    expect(screen.getByText('1 year')).toBeInTheDocument();
    expect(screen.getByText('4.5 of 5 · 2 reviews')).toBeInTheDocument();
    expect(screen.getByText('Government ID checked · Holds an Inspection Authorization')).toBeInTheDocument();
    expect(screen.getByText('number').tagName).toBe('EM');
    expect(screen.getByText('★★★★★')).toBeInTheDocument();
    expect(screen.getByText('Fast and careful.')).toBeInTheDocument();
  });

  it.each([
    ['offline', 'No connection. The profile needs one to load.'],
    [fail(404, 'not_found', 'This profile is not available.'), 'This profile is not available.'],
    [fail(500, 'internal', 'Oops.'), 'The profile could not be loaded.'],
  ] as const)('a failed load says one line', async (answer, line) => {
    const { api } = routedApi({ 'GET /mechanics/u_1': answer });
    render(<MechanicProfilePage api={api} me={null} nav={fakeNav()} entry={{ kind: 'mechanic', id: 'u_1' }} />);
    expect(await screen.findByText(line)).toBeInTheDocument();
  });
});
