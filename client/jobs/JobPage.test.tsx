import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { fail, ok, type SeenRequest } from '../core/api/testing';
import { JobPage } from './JobPage';
import type { Job } from './records';
import { account, makeJob, routedApi, spyNav } from './testing';

const MECHANIC = { id: 'm1', fullName: 'Sam Ortiz', homeBase: 'KBJC', phone: '+13035550100' };
const OFFLINE = () => Promise.reject(new TypeError('Failed to fetch'));

function openPage(routes: Record<string, unknown>, role: 'OPERATOR' | 'ADMIN' = 'OPERATOR') {
  const setup = routedApi(routes);
  const nav = spyNav();
  render(<JobPage api={setup.api} me={account(role)} nav={nav} entry={{ kind: 'job', id: 'j1' }} />);
  return { ...setup, nav };
}

/** A route that answers each call with the next job of a list (the last one repeats). */
function sequence(...jobs: Job[]) {
  let i = 0;
  return () => ok(jobs[Math.min(i++, jobs.length - 1)]);
}

const calls = (requests: SeenRequest[], what: string) =>
  requests.filter((r) => `${r.method} ${r.url.replace(/^.*\/api\/v1/, '')}` === what).length;

describe('job page: loading', () => {
  it('a first open that fails for want of a connection says so; once online it loads by itself', async () => {
    let online = false;
    openPage({ 'GET /jobs/j1': () => (online ? ok(makeJob()) : OFFLINE()) });
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'This job has not been opened on this device, and there is no connection to fetch it.',
    );
    online = true;
    await act(() => {
      window.dispatchEvent(new Event('online'));
    });
    expect(await screen.findByRole('heading', { name: 'N512AB' })).toBeInTheDocument();
  });

  it('a first open of a job that is not the viewer\u2019s shows the service\u2019s message, not the connection', async () => {
    openPage({ 'GET /jobs/j1': () => fail(404, 'not_found', 'This job does not exist or is not yours.') });
    expect(await screen.findByRole('alert')).toHaveTextContent('This job does not exist or is not yours.');
  });

  it('shows the cached job at once with its age, and keeps it when the fetch fails', async () => {
    const { api, storage } = routedApi({ 'GET /jobs/j1': () => OFFLINE() });
    storage.setItem(
      'umbra.cache.v1.job.j1',
      JSON.stringify({ value: makeJob({ issue: 'Cached issue' }), storedAt: Date.parse('2026-03-01T11:55:00Z') }),
    );
    render(<JobPage api={api} me={account('OPERATOR')} nav={spyNav()} entry={{ kind: 'job', id: 'j1' }} />);
    expect(screen.getByText('Cached issue')).toBeInTheDocument();
    expect(screen.getByText('Showing this job as of 5 minutes ago.')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });
});

describe('job page: polling', () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => vi.useRealTimers());

  it('asks every 20 s while a first-to-accept job waits and while the matched mechanic has not set off, and stops once work starts', async () => {
    const waiting = makeJob({ matchMode: 'FIRST' });
    const matched = makeJob({ matchMode: 'FIRST', status: 'MATCHED', mechanic: MECHANIC, isAssigned: true });
    const working = makeJob({ matchMode: 'FIRST', status: 'IN_PROGRESS', mechanic: MECHANIC, isAssigned: true });
    const { requests } = openPage({
      'GET /jobs/j1': sequence(waiting, matched, matched, working),
      'GET /mechanics/m1': { reviewCount: 0 },
    });
    await screen.findByText('N512AB');
    // Preact starts the page's timers in an effect after the paint (a 35 ms frame timeout at the latest).
    await act(async () => void (await vi.advanceTimersByTimeAsync(50)));
    expect(calls(requests, 'GET /jobs/j1')).toBe(1);
    await act(async () => void (await vi.advanceTimersByTimeAsync(20_000)));
    await screen.findByText('Your mechanic');
    expect(calls(requests, 'GET /jobs/j1')).toBe(2);
    await act(async () => void (await vi.advanceTimersByTimeAsync(40_000)));
    expect(calls(requests, 'GET /jobs/j1')).toBe(4);
    await act(async () => void (await vi.advanceTimersByTimeAsync(60_000)));
    expect(calls(requests, 'GET /jobs/j1')).toBe(4);
  });
});

describe('job page: the assigned mechanic', () => {
  it('shows the arrival time told near the top, above the operator contact, which carries an avatar', async () => {
    const etaAt = new Date(Date.now() + 20 * 60_000).toISOString();
    const job = makeJob({ status: 'MATCHED', viewerRole: 'MECHANIC', etaAt, contact: { name: 'Olive Operator', phone: '+13035550101' } });
    const setup = routedApi({ 'GET /jobs/j1': job });
    render(<JobPage api={setup.api} me={account('MECHANIC')} nav={spyNav()} entry={{ kind: 'job', id: 'j1' }} />);
    const arrival = await screen.findByRole('region', { name: 'Arrival' });
    expect(arrival).toHaveTextContent(/You told the operator in (19|20) min/);
    const contact = screen.getByRole('heading', { name: 'Operator contact' });
    expect(arrival.compareDocumentPosition(contact) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(contact.closest('section')!.querySelector('.avatar')).not.toBeNull();
  });
});

describe('job page: the operator', () => {
  it('lists the answers, marks the soonest, and chooses one with all buttons reading "Assigning…"', async () => {
    let release: () => void = () => undefined;
    const answers = [
      {
        mechanicId: 'm1',
        name: 'Sam Ortiz',
        homeBase: 'KBJC',
        miles: 0.3,
        isIA: true,
        reviewCount: 12,
        avgRating: 4.84,
        arrivesBy: '2026-03-01T13:00:00Z',
        note: 'Bringing a jack',
      },
      {
        mechanicId: 'm2',
        name: 'Lee Park',
        homeBase: 'KFNL',
        miles: 7.25,
        isIA: false,
        reviewCount: 0,
        avgRating: null,
        arrivesBy: '2026-03-01T14:00:00Z',
        note: null,
      },
    ];
    const { requests } = openPage({
      'GET /jobs/j1': makeJob({ matchMode: 'CHOOSE', responses: answers }),
      'POST /jobs/j1/choice': () =>
        new Promise<Response>((resolve) => (release = () => resolve(ok({ message: 'Lee Park is on the job.' })))),
    });
    const list = await screen.findByRole('region', { name: 'Mechanics who answered 2' });
    const cards = within(list).getAllByRole('listitem');
    expect(cards[0]).toHaveClass('soonest');
    expect(within(cards[0]!).getByText('KBJC · on the field · IA')).toBeInTheDocument();
    expect(within(cards[0]!).getByText('4.8 · 12 reviews')).toBeInTheDocument();
    expect(within(cards[0]!).getByText('“Bringing a jack”')).toBeInTheDocument();
    expect(within(cards[1]!).getByText('KFNL · 7.25 mi away')).toBeInTheDocument();
    expect(within(cards[1]!).getByText('No reviews yet')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Choose Lee' }));
    await waitFor(() => expect(screen.getAllByRole('button', { name: 'Assigning…' })).toHaveLength(2));
    expect(screen.getByRole('button', { name: 'Cancel this job…' })).toBeDisabled();
    release();
    expect(await screen.findByText('Lee Park is on the job.')).toBeInTheDocument();
    expect(JSON.parse(requests.find((r) => r.url.endsWith('/choice'))!.body!)).toEqual({ mechanicId: 'm2' });
  });

  it('a held job with no answers says nobody can answer yet', async () => {
    openPage({ 'GET /jobs/j1': makeJob({ matchMode: 'CHOOSE', held: true, responses: [] }) });
    expect(await screen.findByText('Nobody can answer until you confirm your email.')).toBeInTheDocument();
    expect(screen.getByText(/^Confirm your email to send this to mechanics/)).toBeInTheDocument();
  });

  it('shows the mechanic panel with the profile line and claims; a job without budget offers no payment', async () => {
    openPage({
      'GET /jobs/j1': makeJob({ status: 'MATCHED', mechanic: MECHANIC, isAssigned: true, messages: [], budgetCents: null }),
      'GET /mechanics/m1': {
        reviewCount: 1,
        avgRating: 5,
        isIA: true,
        claims: [
          { label: 'Identity checked', strong: true },
          { label: 'A&P since 2011', strong: false },
        ],
      },
    });
    expect(await screen.findByText('5.0 · 1 review · IA')).toBeInTheDocument();
    expect(screen.getByText('Identity checked').tagName).toBe('STRONG');
    expect(screen.getByRole('button', { name: 'Call +13035550100' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Message' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /by card/ })).toBeNull();
    expect(screen.queryByText('Payment')).toBeNull();
  });

  it('Pay opens the hosted page outside the client and says so', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    openPage({
      'GET /jobs/j1': makeJob({ status: 'MATCHED', mechanic: MECHANIC, isAssigned: true }),
      'GET /mechanics/m1': {},
      'POST /jobs/j1/payment': { checkoutUrl: 'https://pay.example.test/pay/abc' },
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Pay $450 by card' }));
    expect(await screen.findByText('Opened the secure card payment. This page updates when you come back.')).toBeInTheDocument();
    expect(open).toHaveBeenCalledWith('https://pay.example.test/pay/abc', '_blank', 'noopener,noreferrer');
  });

  it.each([
    { terms: { explanation: 'The mechanic is on the way.', feeCents: 0, allowed: false }, fee: null, yes: false },
    { terms: { explanation: 'Free to cancel.', feeCents: 0, allowed: true }, fee: null, yes: true },
    { terms: { explanation: 'The mechanic set off.', feeCents: 7500, allowed: true }, fee: 'Cancellation fee: $75', yes: true },
  ])('cancel terms: $terms.explanation', async ({ terms, fee, yes }) => {
    openPage({ 'GET /jobs/j1': makeJob(), 'GET /jobs/j1/cancellation': terms });
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel this job…' }));
    const panel = await screen.findByRole('group', { name: 'Cancellation terms' });
    expect(within(panel).getByText(terms.explanation)).toBeInTheDocument();
    expect(within(panel).queryByText(/Cancellation fee/)?.textContent ?? null).toBe(fee);
    expect(within(panel).queryByRole('button', { name: 'Yes, cancel it' }) !== null).toBe(yes);
    fireEvent.click(within(panel).getByRole('button', { name: 'Keep the job' }));
    expect(screen.getByRole('button', { name: 'Cancel this job…' })).toBeInTheDocument();
  });

  it('cancels only on the terms the operator saw: a fee that appeared meanwhile shows the new terms and cancels nothing', async () => {
    const terms = sequence(
      { explanation: 'Free to cancel.', feeCents: 0, allowed: true } as never,
      { explanation: 'The mechanic set off.', feeCents: 7500, allowed: true } as never,
    );
    const { requests } = openPage({
      'GET /jobs/j1': makeJob(),
      'GET /jobs/j1/cancellation': terms,
      'POST /jobs/j1/cancellation': { refunded: false },
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel this job…' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Yes, cancel it' }));
    expect(await screen.findByText(/The cancellation terms have changed, so nothing was cancelled/)).toBeInTheDocument();
    expect(screen.getByText('Cancellation fee: $75')).toBeInTheDocument();
    expect(calls(requests, 'POST /jobs/j1/cancellation')).toBe(0);
    fireEvent.click(screen.getByRole('button', { name: 'Yes, cancel it' }));
    expect(await screen.findByText('Cancelled.')).toBeInTheDocument();
    expect(calls(requests, 'POST /jobs/j1/cancellation')).toBe(1);
    expect(screen.queryByRole('group', { name: 'Cancellation terms' })).toBeNull();
  });

  it('a paid job cancelled says the payment is being refunded', async () => {
    const terms = { explanation: 'Free to cancel.', feeCents: 0, allowed: true };
    openPage({
      'GET /jobs/j1': makeJob({ paymentStatus: 'PAID' }),
      'GET /jobs/j1/cancellation': terms,
      'POST /jobs/j1/cancellation': { refunded: true },
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel this job…' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Yes, cancel it' }));
    expect(await screen.findByText('Cancelled. Your payment is being refunded.')).toBeInTheDocument();
  });

  it('an action without a connection says nothing was changed', async () => {
    openPage({ 'GET /jobs/j1': makeJob(), 'GET /jobs/j1/cancellation': () => OFFLINE() });
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel this job…' }));
    expect(await screen.findByText('No connection. This needs one, and nothing was changed.')).toBeInTheDocument();
  });

  it.each([
    { role: 'OPERATOR' as const, answer: () => ok(null), notice: 'Thanks — your rating is on the mechanic\u2019s profile.' },
    {
      role: 'ADMIN' as const,
      answer: () => fail(403, 'forbidden', 'Only the operator of this job can rate it.'),
      notice: 'Only the operator of this job can rate it.',
    },
  ])('rating a complete job as $role', async ({ role, answer, notice }) => {
    const { requests } = openPage(
      {
        'GET /jobs/j1': makeJob({ status: 'COMPLETE', mechanic: MECHANIC, isAssigned: true, viewerRole: role }),
        'GET /mechanics/m1': {},
        'POST /jobs/j1/reviews': answer,
      },
      role,
    );
    const submit = await screen.findByRole('button', { name: 'Leave rating' });
    expect(screen.getByRole('heading', { name: 'Rate Sam Ortiz' })).toBeInTheDocument();
    expect(submit).toBeDisabled();
    fireEvent.click(screen.getByRole('radio', { name: '4 stars' }));
    expect(screen.getByRole('radio', { name: '4 stars' })).toBeChecked();
    fireEvent.input(screen.getByPlaceholderText('What should the next operator know? (optional)'), { target: { value: '  Quick fix ' } });
    fireEvent.click(submit);
    expect(await screen.findByText(notice)).toBeInTheDocument();
    expect(JSON.parse(requests.find((r) => r.url.endsWith('/reviews'))!.body!)).toEqual({ rating: 4, comment: '  Quick fix ' });
    expect(screen.queryByRole('button', { name: 'Cancel this job…' })).toBeNull();
  });
});

describe('job page: completion summary', () => {
  it('loads on request and fades the superseded record', async () => {
    const record = (fields: object) => ({
      summary: 'Replaced tyre.\nTorqued.',
      signedOffAt: '2026-03-01T15:00:00Z',
      approver: { name: 'Sam Ortiz', certificateNumber: '3512345', heldIA: true },
      partsUsed: null,
      totalCents: 52000,
      ...fields,
    });
    const { nav } = openPage({
      'GET /jobs/j1': makeJob({ status: 'COMPLETE', canReadRecords: true, closedOut: true, mechanic: MECHANIC, isAssigned: true }),
      'GET /mechanics/m1': {},
      'GET /jobs/j1/records': {
        notice: 'Keep this with the aircraft records.',
        records: [record({ id: 'r1', superseded: true }), record({ id: 'r2', correctionReason: 'Wrong part number', canCorrect: true })],
      },
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Show the summary' }));
    expect(await screen.findByText('Keep this with the aircraft records.')).toBeInTheDocument();
    const panels = document.querySelectorAll('article.summary');
    expect(panels).toHaveLength(2);
    expect(panels[0]).toHaveClass('superseded');
    expect(within(panels[0] as HTMLElement).getByText('Superseded by a correction.')).toBeInTheDocument();
    expect(within(panels[1] as HTMLElement).getByText('Correction: Wrong part number')).toBeInTheDocument();
    expect(within(panels[1] as HTMLElement).getByText('Sam Ortiz · Certificate 3512345 · IA')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Something wrong with this summary? Sign a correction' }));
    expect(nav.open).toHaveBeenCalledWith(expect.objectContaining({ kind: 'correct', id: 'j1', tail: 'N512AB' }));
  });

  it('says so when the summary cannot load offline', async () => {
    openPage({ 'GET /jobs/j1': makeJob({ status: 'COMPLETE', canReadRecords: true }), 'GET /jobs/j1/records': () => OFFLINE() });
    fireEvent.click(await screen.findByRole('button', { name: 'Show the summary' }));
    expect(await screen.findByText('No connection. The summary needs one to load.')).toBeInTheDocument();
  });
});

describe('job page: facts and timeline', () => {
  it.each([
    { status: 'IN_PROGRESS', eta: true, panel: false },
    { status: 'COMPLETE', eta: true, panel: false },
    { status: 'MATCHED', eta: false, panel: true },
    { status: 'EN_ROUTE', eta: false, panel: true },
  ])('$status with a stated arrival: ETA fact $eta, arrival panel $panel', async ({ status, eta, panel }) => {
    openPage({
      'GET /jobs/j1': makeJob({ status, etaAt: '2026-03-01T13:00:00Z', mechanic: MECHANIC, isAssigned: true }),
      'GET /mechanics/m1': {},
    });
    await screen.findByRole('heading', { name: 'N512AB' });
    expect(screen.queryByText('Mechanic ETA') !== null).toBe(eta);
    expect(screen.queryByRole('region', { name: 'Arrival' }) !== null).toBe(panel);
  });

  it('lists what has happened with raw unknown statuses', async () => {
    openPage({
      'GET /jobs/j1': makeJob({
        timeline: [
          { id: 't1', status: 'SUBMITTED', note: null, at: '2026-03-01T11:30:00Z' },
          { id: 't2', status: 'ON_ICE', note: 'Weather', at: '2026-03-01T11:40:00Z' },
        ],
      }),
    });
    const timeline = await screen.findByRole('region', { name: 'What has happened' });
    expect(
      within(timeline)
        .getAllByRole('listitem')
        .map((li) => li.firstChild?.textContent),
    ).toEqual(['Submitted', 'ON_ICE — Weather']);
  });
});
