import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { fail, header, ok } from '../core/api/testing';
import { account, makeJob, routedApi, spyNav } from '../jobs/testing';
import { ActivityPage } from './Activity';
import { OperatorHomePage } from './OperatorHome';
import { PostJobPage } from './PostJob';

const OFFLINE = () => Promise.reject(new TypeError('Failed to fetch'));

describe('posting a job', () => {
  function openForm(answers: (() => Response | Promise<Response>)[], textsAvailable = false) {
    let i = 0;
    const setup = routedApi({ 'POST /jobs': () => answers[Math.min(i++, answers.length - 1)]!() });
    const nav = spyNav();
    render(<PostJobPage api={setup.api} me={{ ...account('OPERATOR'), textsAvailable }} nav={nav} entry={{ kind: 'post' }} />);
    const sent = () =>
      setup.requests
        .filter((r) => r.method === 'POST')
        .map((r) => ({ body: JSON.parse(r.body!) as Record<string, unknown>, key: header(r.headers, 'Idempotency-Key') }));
    return { ...setup, nav, sent };
  }
  const type = (label: string, value: string) => fireEvent.input(screen.getByLabelText(label), { target: { value } });
  const post = () => fireEvent.click(screen.getByRole('button', { name: 'Post to the board' }));

  it('sends the defaults untouched: empty texts, grounded now, first to accept, the contact from the account', async () => {
    const { sent } = openForm([() => fail(422, 'invalid_request', 'Check the form.', { tailNumber: 'Enter the tail number.' })]);
    expect(screen.queryByText('Text me updates about this job')).toBeNull();
    post();
    expect(await screen.findByText('Enter the tail number.')).toBeInTheDocument();
    expect(sent()[0]!.body).toEqual({
      tailNumber: '',
      airportCode: '',
      aircraftMakeModel: '',
      issueDescription: '',
      urgency: 'GROUNDED_NOW',
      certifications: [],
      requiresIA: false,
      matchMode: 'FIRST',
      budget: '',
      contactName: 'Dana Reyes',
      contactPhone: '',
      contactEmail: 'dana@example.test',
      operatorName: '',
      textUpdates: false,
    });
  });

  it('trims and upper-cases the tail and airport only, keeps certifications in the order ticked, then lands on the new job', async () => {
    const { sent, nav } = openForm([() => ok({ id: 'j9' }, 201)], true);
    type('Tail number', ' n172ab ');
    fireEvent.input(screen.getByRole('combobox', { name: 'Airport' }), { target: { value: ' kapa' } });
    type('Aircraft type', ' Cessna 172S ');
    type("What's wrong?", ' Oil on the cowling. ');
    fireEvent.click(screen.getByLabelText('Avionics'));
    fireEvent.click(screen.getByLabelText('Powerplant'));
    fireEvent.click(screen.getByLabelText('Airframe'));
    fireEvent.click(screen.getByLabelText('Powerplant'));
    fireEvent.click(screen.getByRole('radio', { name: /Within 24 hours/ }));
    fireEvent.click(screen.getByRole('radio', { name: /Let me choose/ }));
    fireEvent.click(screen.getByRole('checkbox', { name: /Text me updates/ }));
    post();
    await waitFor(() => expect(nav.land).toHaveBeenCalledWith({ kind: 'job', id: 'j9' }));
    expect(sent()[0]!.body).toMatchObject({
      tailNumber: 'N172AB',
      airportCode: 'KAPA',
      aircraftMakeModel: ' Cessna 172S ',
      issueDescription: ' Oil on the cowling. ',
      urgency: 'WITHIN_24H',
      certifications: ['Avionics', 'Airframe'],
      matchMode: 'CHOOSE',
      textUpdates: true,
    });
  });

  it('places the service\u2019s field messages, and clears them at the next press', async () => {
    let release: () => void = () => undefined;
    openForm([
      () =>
        fail(422, 'invalid_request', 'Check the form.', {
          budget: 'Enter the budget in dollars, like 450.',
          operatorName: 'Not shown anywhere.',
        }),
      () => new Promise<Response>((resolve) => (release = () => resolve(ok({ id: 'j9' })))),
    ]);
    expect(screen.getByText('You pay securely by card once a mechanic is matched.')).toBeInTheDocument();
    post();
    expect(await screen.findByText('Enter the budget in dollars, like 450.')).toBeInTheDocument();
    expect(screen.getByText('Some fields need fixing.')).toBeInTheDocument();
    expect(screen.queryByText('You pay securely by card once a mechanic is matched.')).toBeNull();
    expect(screen.queryByText('Not shown anywhere.')).toBeNull();
    post();
    expect(await screen.findByRole('button', { name: 'Posting…' })).toBeDisabled();
    expect(screen.queryByText('Enter the budget in dollars, like 450.')).toBeNull();
    release();
  });

  it.each([
    { why: 'no connection', answer: OFFLINE, line: /^No connection, so this has not been posted\./ },
    {
      why: 'a refusal without details',
      answer: () => fail(403, 'forbidden', 'Your account cannot post jobs.'),
      line: /^Your account cannot post jobs\.$/,
    },
    { why: 'an answer without an id', answer: () => ok({ tail: 'N1' }), line: /^Something went wrong\.$/ },
  ])('$why shows its line and keeps the values', async ({ answer, line }) => {
    openForm([answer]);
    type('Tail number', 'N1');
    post();
    expect(await screen.findByText(line)).toBeInTheDocument();
    expect(screen.getByLabelText('Tail number')).toHaveValue('N1');
  });

  it('a press after a lost answer sends the same idempotency key; changed content takes a new one', async () => {
    const { sent, nav } = openForm([OFFLINE, OFFLINE, () => ok({ id: 'j9' })]);
    type('Tail number', 'N1');
    post();
    await screen.findByText(/^No connection/);
    post();
    await waitFor(() => expect(sent()).toHaveLength(2));
    await screen.findByRole('button', { name: 'Post to the board' });
    type('Tail number', 'N2');
    post();
    await waitFor(() => expect(nav.land).toHaveBeenCalled());
    const keys = sent().map((s) => s.key);
    expect(keys[0]).toBeTruthy();
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[0]);
  });

  it('refuses a description longer than 4,000 characters at the field', () => {
    openForm([]);
    expect(screen.getByLabelText("What's wrong?")).toHaveAttribute('maxLength', '4000');
  });
});

describe('airport field', () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => vi.useRealTimers());

  it('looks up only after 250 ms of quiet, never for one letter, and fills the field from a suggestion without looking again', async () => {
    const airports = [{ ident: 'KAPA', name: 'Centennial', place: 'Denver, CO' }];
    const { api, requests } = routedApi({ 'GET /airports?q=KAP': airports, 'GET /airports?q=KA': [{ ident: 'KA', name: 'x' }] });
    render(<PostJobPage api={api} me={account('OPERATOR')} nav={spyNav()} entry={{ kind: 'post' }} />);
    const input = screen.getByRole('combobox', { name: 'Airport' });
    fireEvent.input(input, { target: { value: 'K' } });
    await act(async () => void (await vi.advanceTimersByTimeAsync(300)));
    expect(requests).toHaveLength(0);
    fireEvent.input(input, { target: { value: 'KA' } });
    await act(async () => void (await vi.advanceTimersByTimeAsync(200)));
    fireEvent.input(input, { target: { value: 'KAP' } });
    await act(async () => void (await vi.advanceTimersByTimeAsync(260)));
    expect(requests.map((r) => r.url.replace(/^.*\/api\/v1/, ''))).toEqual(['/airports?q=KAP']);
    const option = await screen.findByRole('option', { name: /KAPA.*Centennial.*Denver, CO/ });
    expect(input).toHaveAttribute('aria-expanded', 'true');
    fireEvent.pointerDown(option);
    expect(input).toHaveValue('KAPA');
    expect(input).toHaveAttribute('aria-expanded', 'false');
    await act(async () => void (await vi.advanceTimersByTimeAsync(1000)));
    expect(requests).toHaveLength(1);
  });

  it('drops an answer for text that has changed since', async () => {
    let releaseOld: () => void = () => undefined;
    const { api } = routedApi({
      'GET /airports?q=DEN': () =>
        new Promise<Response>((resolve) => (releaseOld = () => resolve(ok([{ ident: 'KDEN', name: 'Denver International' }])))),
      'GET /airports?q=DENT': [{ ident: 'KDTN', name: 'Dentonville' }],
    });
    render(<PostJobPage api={api} me={account('OPERATOR')} nav={spyNav()} entry={{ kind: 'post' }} />);
    const input = screen.getByRole('combobox', { name: 'Airport' });
    fireEvent.input(input, { target: { value: 'DEN' } });
    await act(async () => void (await vi.advanceTimersByTimeAsync(260)));
    fireEvent.input(input, { target: { value: 'DENT' } });
    await act(async () => void (await vi.advanceTimersByTimeAsync(260)));
    await screen.findByRole('option', { name: /KDTN/ });
    releaseOld();
    await act(async () => void (await vi.advanceTimersByTimeAsync(10)));
    expect(screen.queryByRole('option', { name: /KDEN/ })).toBeNull();
    expect(screen.getByRole('option', { name: /KDTN/ })).toBeInTheDocument();
  });
});

describe('operator home', () => {
  function openHome(routes: Record<string, unknown>, cached?: unknown) {
    const setup = routedApi(routes);
    if (cached !== undefined)
      setup.storage.setItem('umbra.cache.v1.mine', JSON.stringify({ value: cached, storedAt: Date.parse('2026-03-01T11:00:00Z') }));
    const nav = spyNav();
    render(<OperatorHomePage api={setup.api} me={account('OPERATOR')} nav={nav} entry={{ kind: 'operatorHome' }} />);
    return { ...setup, nav };
  }

  it('splits the jobs into Active and Finished, keeping the service\u2019s order', async () => {
    const jobs = [
      makeJob({ id: 'a', tail: 'N1', status: 'MATCHED' }),
      makeJob({ id: 'b', tail: 'N2', status: 'COMPLETE' }),
      makeJob({ id: 'c', tail: 'N3', status: 'SUBMITTED' }),
      makeJob({ id: 'd', tail: 'N4', status: 'CANCELLED' }),
    ];
    const { nav } = openHome({ 'GET /me/jobs': jobs });
    const active = await screen.findByRole('region', { name: 'Active 2' });
    const finished = screen.getByRole('region', { name: 'Finished 2' });
    expect(
      within(active)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['N1', 'N3']);
    expect(
      within(finished)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['N2', 'N4']);
    fireEvent.click(screen.getByRole('button', { name: 'N3' }));
    expect(nav.open).toHaveBeenCalledWith({ kind: 'job', id: 'c' });
    fireEvent.click(screen.getByRole('button', { name: 'Post an Umbra' }));
    expect(nav.open).toHaveBeenCalledWith({ kind: 'post' });
  });

  it('a single finished job shows only Finished, with the count 1', async () => {
    openHome({ 'GET /me/jobs': [makeJob({ status: 'COMPLETE' })] });
    expect(await screen.findByRole('region', { name: 'Finished 1' })).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: /Active/ })).toBeNull();
  });

  it('never loaded and offline: nothing saved yet, and no connection', async () => {
    openHome({ 'GET /me/jobs': OFFLINE });
    expect(screen.getByText('Nothing saved on this device yet. Checking…')).toBeInTheDocument();
    expect(await screen.findByRole('alert')).toHaveTextContent('No connection. You are seeing what this device already knows.');
  });

  it('keeps the cached list with its age when the refresh is refused, and says why', async () => {
    openHome({ 'GET /me/jobs': () => fail(500, 'internal', 'The service is busy.') }, [makeJob({ tail: 'N7' })]);
    expect(screen.getByText('Showing your jobs as of 1 hour ago.')).toBeInTheDocument();
    expect(await screen.findByRole('alert')).toHaveTextContent('Your jobs are not updating. The service is busy.');
    expect(screen.getByRole('button', { name: 'N7' })).toBeInTheDocument();
  });

  it('an empty list shows the empty state; a 401 goes to sign-in', async () => {
    openHome({ 'GET /me/jobs': [] });
    expect(await screen.findByText('No jobs yet')).toBeInTheDocument();
    const { nav } = openHome({ 'GET /me/jobs': () => fail(401, 'unauthorized', 'Sign in again.') });
    await waitFor(() => expect(nav.signedOut).toHaveBeenCalled());
  });
});

describe('activity', () => {
  it.each([
    {
      why: 'entries',
      answer: () =>
        ok([{ id: 'a1', at: '2026-03-01T11:00:00Z', jobId: 'j1', tail: 'N512AB', airport: 'KAPA', status: 'MATCHED', note: 'Sam Ortiz' }]),
      text: /KAPA · Matched — Sam Ortiz/,
    },
    { why: 'nothing', answer: () => ok([]), text: /^Nothing yet\. Every change on your jobs shows up here\.$/ },
    { why: 'offline', answer: OFFLINE, text: /^No connection\. Activity needs one to load\.$/ },
    { why: 'an error', answer: () => fail(500, 'internal', 'Boom'), text: /^Activity could not be loaded\.$/ },
  ])('$why', async ({ answer, text }) => {
    const { api } = routedApi({ 'GET /me/activity': answer });
    const nav = spyNav();
    render(<ActivityPage api={api} me={account('OPERATOR')} nav={nav} entry={{ kind: 'activity' }} />);
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    expect(await screen.findByText(text)).toBeInTheDocument();
    const tail = screen.queryByRole('button', { name: 'N512AB' });
    if (tail) {
      fireEvent.click(tail);
      expect(nav.open).toHaveBeenCalledWith({ kind: 'job', id: 'j1' });
    }
  });
});
