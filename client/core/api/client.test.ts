import { Cache } from '../storage/cache';
import { createClearDevice } from '../storage/clearDevice';
import { MemoryStorage } from '../storage/memoryStorage';
import { OfflineQueue } from '../storage/offlineQueue';
import { QueueStore, type QueuedWrite } from '../storage/queueStore';
import { LocalTokenStore, type TokenStore } from '../storage/tokenStore';
import { ApiClient, REQUEST_TIMEOUT_MS } from './client';
import { ApiError } from './errors';
import { createProofProvider } from './humanCheck';
import { fail, json, ok, stubFetch, type StubAnswer } from './testing';
import type { ProofProvider } from './types';

const BASE = 'https://svc.example.test/api/v1';
const T0 = Date.parse('2026-03-01T12:00:00Z');

interface Setup {
  token?: string | null;
  answers?: StubAnswer[];
  proveHuman?: ProofProvider | null;
  withQueue?: boolean;
  tokens?: TokenStore;
}

function setup({ token = null, answers = [], proveHuman = null, withQueue = true, tokens }: Setup = {}) {
  const storage = new MemoryStorage();
  let now = T0;
  const clock = () => now;
  const tokenStore = tokens ?? new LocalTokenStore(() => storage);
  if (token !== null) tokenStore.set(token);
  const transport = stubFetch(...answers);
  let ids = 0;
  const api = new ApiClient({
    baseUrl: BASE,
    tokens: tokenStore,
    cache: new Cache(() => storage, clock),
    fetchFn: transport.fetchFn,
    queue: withQueue ? new OfflineQueue(new QueueStore(() => storage), clock) : null,
    clearDevice: createClearDevice(() => storage, tokenStore),
    proveHuman,
    clientPlatform: () => 'windows',
    version: '0.2.2',
    now: clock,
    makeWriteId: () => `id-${++ids}`,
  });
  const queued = (): QueuedWrite[] => JSON.parse(storage.getItem('umbra.queue.v1') ?? '[]');
  return { api, storage, transport, requests: transport.requests, tokens: tokenStore, queued, setNow: (ms: number) => (now = ms) };
}

const headerNames = (headers: [string, string][]) => headers.map(([name]) => name);
const header = (headers: [string, string][], name: string) => headers.find(([n]) => n === name)?.[1];

async function failure(promise: Promise<unknown>): Promise<ApiError> {
  try {
    await promise;
  } catch (error) {
    if (error instanceof ApiError) return error;
    throw error;
  }
  throw new Error('expected the call to fail');
}

describe('request pipeline: headers and bodies', () => {
  it.each([
    {
      name: 'a read while signed out',
      token: null,
      run: (api: ApiClient) => api.activity(),
      names: ['X-Client-Platform', 'X-Client-Version'],
    },
    {
      name: 'a write with a body while signed in',
      token: 'tok',
      run: (api: ApiClient) => api.leaveReview('j1', 5, 'Great'),
      names: ['X-Client-Platform', 'X-Client-Version', 'Content-Type', 'Authorization'],
    },
    {
      name: 'a message send with its idempotency key',
      token: 'tok',
      run: (api: ApiClient) => api.sendMessage('j1', 'On my way'),
      names: ['X-Client-Platform', 'X-Client-Version', 'Content-Type', 'Authorization', 'Idempotency-Key'],
    },
    {
      name: 'a bodiless write while signed in',
      token: 'tok',
      run: (api: ApiClient) => api.acceptJob('j1'),
      names: ['X-Client-Platform', 'X-Client-Version', 'Authorization'],
    },
  ])('sends the headers in order: $name', async ({ token, run, names }) => {
    const { api, requests } = setup({ token, answers: [ok({ message: 'ok' })] });
    await run(api);
    const seen = requests[0]!;
    expect(headerNames(seen.headers)).toEqual(names);
    expect(header(seen.headers, 'X-Client-Platform')).toBe('windows');
    expect(header(seen.headers, 'X-Client-Version')).toBe('0.2.2');
    if (token) expect(header(seen.headers, 'Authorization')).toBe(`Bearer ${token}`);
    if (names.includes('Content-Type')) expect(header(seen.headers, 'Content-Type')).toBe('application/json');
  });

  it('reads the token once per request', async () => {
    const { api, tokens } = setup({ token: 'tok', answers: [ok({})] });
    const get = vi.spyOn(tokens, 'get');
    await api.activity();
    expect(get).toHaveBeenCalledTimes(1);
  });

  it('sends the text of an empty object with Content-Type, and neither for a call without a body', async () => {
    const { api, requests } = setup({ answers: [ok({}), ok({})] });
    await api.reconcileJob('j9');
    await api.cancelJob('j9');
    expect(requests[0]).toMatchObject({ method: 'POST', url: `${BASE}/admin/jobs/j9/reconcile`, body: '{}', hasBody: true });
    expect(header(requests[0]!.headers, 'Content-Type')).toBe('application/json');
    expect(requests[1]).toMatchObject({ method: 'POST', url: `${BASE}/jobs/j9/cancellation`, body: undefined, hasBody: false });
    expect(header(requests[1]!.headers, 'Content-Type')).toBeUndefined();
  });
});

describe('request pipeline: answers', () => {
  it('yields nothing for a 204 without reading a body', async () => {
    const text = vi.fn(async () => '{"data":1}');
    const jsonFn = vi.fn(async () => ({ data: 1 }));
    const noContent = { status: 204, ok: true, text, json: jsonFn } as unknown as Response;
    const { api } = setup({ answers: [noContent] });
    await expect(api.activity()).resolves.toBeUndefined();
    expect(text).not.toHaveBeenCalled();
    expect(jsonFn).not.toHaveBeenCalled();
  });

  it.each([
    { name: 'a 2xx that is not JSON', answer: new Response('<html>ok</html>', { status: 200 }) },
    { name: 'a 2xx with an empty body', answer: new Response('', { status: 200 }) },
    { name: 'a 2xx without data', answer: json(200, { other: 1 }) },
    { name: 'a 2xx whose JSON is not an object', answer: json(200, 'text') },
  ])('yields nothing for $name', async ({ answer }) => {
    const { api } = setup({ answers: [answer] });
    await expect(api.activity()).resolves.toBeUndefined();
  });

  it('yields the data of the envelope', async () => {
    const { api } = setup({ answers: [ok({ items: [1, 2] })] });
    await expect(api.activity()).resolves.toEqual({ items: [1, 2] });
  });

  it.each([
    {
      name: 'a service error',
      answer: fail(409, 'conflict', 'Someone else took this job.', { jobId: 'j1' }),
      expected: { code: 'conflict', message: 'Someone else took this job.', status: 409, details: { jobId: 'j1' }, retryable: false },
    },
    {
      name: 'an error without a code',
      answer: fail(400, undefined, 'Check the form.'),
      expected: { code: 'internal', message: 'Check the form.', status: 400, retryable: false },
    },
    {
      name: 'an error answer without a JSON body',
      answer: new Response('Bad gateway', { status: 502 }),
      expected: { code: 'internal', message: 'Something went wrong.', status: 502, retryable: true },
    },
    {
      name: 'rate limited',
      answer: fail(429, 'rate_limited', 'Slow down.'),
      expected: { code: 'rate_limited', message: 'Slow down.', status: 429, retryable: true },
    },
  ])('fails with an ApiError for $name', async ({ answer, expected }) => {
    const { api } = setup({ answers: [answer] });
    const error = await failure(api.activity());
    expect({ code: error.code, message: error.message, status: error.status, retryable: error.retryable, ...('details' in error ? { details: error.details } : {}) }).toEqual(expected);
  });

  it('fails "offline" with status 0 and the transport failure as cause when no answer comes', async () => {
    const cause = new TypeError('Failed to fetch');
    const { api } = setup({ answers: [cause] });
    const error = await failure(api.activity());
    expect([error.code, error.message, error.status, error.cause]).toEqual(['offline', 'No connection.', 0, cause]);
  });
});

describe('request time-out', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  /** A transport that never answers but gives up when its signal aborts, as fetch does. */
  const hanging: StubAnswer = (request) =>
    new Promise<Response>((_, reject) => request.signal!.addEventListener('abort', () => reject(request.signal!.reason)));

  it('turns a missing answer into the "offline" error after its time-out', async () => {
    const { api } = setup({ answers: [hanging] });
    const result = failure(api.activity());
    await vi.advanceTimersByTimeAsync(REQUEST_TIMEOUT_MS - 1);
    let settled = false;
    void result.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const error = await result;
    expect(error.code).toBe('offline');
    expect((error.cause as DOMException).name).toBe('TimeoutError');
  });

  it('turns a body that stops arriving into the "offline" error', async () => {
    const stalled: StubAnswer = (request) =>
      ({
        status: 200,
        text: () => new Promise<string>((_, reject) => request.signal!.addEventListener('abort', () => reject(request.signal!.reason))),
      }) as unknown as Response;
    const { api } = setup({ answers: [stalled] });
    const result = failure(api.activity());
    await vi.advanceTimersByTimeAsync(REQUEST_TIMEOUT_MS);
    expect((await result).code).toBe('offline');
  });

  it('leaves no timer behind after an answer', async () => {
    const { api } = setup({ answers: [ok({})] });
    await api.activity();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('401', () => {
  it('clears the token on any call, keeping cache and queue, and the caller still gets the error', async () => {
    const { api, storage, queued } = setup({ token: 'tok', answers: [ok({ id: 'b' }), new TypeError('offline'), fail(401, 'unauthorized', 'Please sign in again.')] });
    await api.refreshBoard();
    await api.sendMessage('j1', 'hello');
    const error = await failure(api.activity());
    expect([error.status, error.message]).toEqual([401, 'Please sign in again.']);
    expect(api.signedIn).toBe(false);
    expect(Object.keys(storage.snapshot()).sort()).toEqual(['umbra.cache.v1.board', 'umbra.queue.v1']);
    expect(queued()).toHaveLength(1);
  });

  it('clears any stored token on the sign-in call itself and reports the service message', async () => {
    const { api } = setup({ token: 'old', answers: [fail(401, 'bad_credentials', 'That email and password do not match.')] });
    const error = await failure(api.signIn('a@b.c', 'wrong', 'Umbra Vazovodo on Windows'));
    expect(error.message).toBe('That email and password do not match.');
    expect(api.signedIn).toBe(false);
  });
});

describe('human check', () => {
  const check = (layers: string, extra: Record<string, unknown> = {}) =>
    fail(403, 'human_check_required', 'Please confirm you are a person.', { action: 'signin', layers, ...extra });

  it('asks the provider, repeats with the proof and yields the repeat', async () => {
    const provider = vi.fn<ProofProvider>(async () => 'ts:proof-1');
    const { api, requests } = setup({ proveHuman: provider, answers: [check('turnstile', { cloudProjectNumber: 42 }), ok({ token: 't1' })] });
    await expect(api.signIn('a@b.c', 'pw', 'dev')).resolves.toEqual({ token: 't1' });
    expect(provider).toHaveBeenCalledWith({
      action: 'signin',
      layers: ['turnstile'],
      cloudProjectNumber: '42',
      siteOrigin: 'https://svc.example.test',
      body: JSON.stringify({ email: 'a@b.c', password: 'pw', deviceLabel: 'dev' }),
    });
    expect(requests).toHaveLength(2);
    expect(requests[1]!.body).toBe(requests[0]!.body);
    expect(headerNames(requests[1]!.headers)).toEqual(['X-Client-Platform', 'X-Client-Version', 'Content-Type', 'X-Human-Proof']);
    expect(header(requests[1]!.headers, 'X-Human-Proof')).toBe('ts:proof-1');
    expect(api.signedIn).toBe(true);
  });

  it('keeps the idempotency key on the repeat and gives the provider "null" for a bodiless call', async () => {
    const provider = vi.fn<ProofProvider>(async () => 'ts:p');
    const { api, requests } = setup({ proveHuman: provider, answers: [check('turnstile'), ok({ message: 'ok' })] });
    await api.acceptJob('j1');
    expect(provider.mock.calls[0]![0].body).toBe('null');
    expect(requests[1]!.hasBody).toBe(false);
  });

  it('answers two checks in a row and fails the third without a dialog', async () => {
    const provider = vi.fn<ProofProvider>(async () => 'ts:p');
    const { api, requests } = setup({ proveHuman: provider, answers: [check('turnstile'), check('turnstile'), check('turnstile')] });
    const error = await failure(api.activity());
    expect(error.code).toBe('human_check_required');
    expect(error.message).toBe('Please confirm you are a person.');
    expect(provider).toHaveBeenCalledTimes(2);
    expect(requests).toHaveLength(3);
  });

  it('succeeds on the second repeat', async () => {
    const provider = vi.fn<ProofProvider>(async () => 'ts:p');
    const { api } = setup({ proveHuman: provider, answers: [check('turnstile'), check('turnstile'), ok({ done: true })] });
    await expect(api.activity()).resolves.toEqual({ done: true });
  });

  it.each([
    { name: 'empty layers', layers: ' , ,', provider: vi.fn<ProofProvider>(async () => 'ts:p'), calls: 0 },
    { name: 'a declined dialog', layers: 'turnstile', provider: vi.fn<ProofProvider>(async () => null), calls: 1 },
    { name: 'a provider that breaks', layers: 'turnstile', provider: vi.fn<ProofProvider>(async () => { throw new Error('x'); }), calls: 1 },
    { name: 'no turnstile layer on this host', layers: 'attest,integrity', provider: vi.fn(createProofProvider(async () => 'never')), calls: 1 },
  ])('fails at once with the service error for $name', async ({ layers, provider, calls }) => {
    const { api, requests } = setup({ proveHuman: provider, answers: [check(layers)] });
    const error = await failure(api.activity());
    expect([error.code, error.status, error.message]).toEqual(['human_check_required', 403, 'Please confirm you are a person.']);
    expect(provider).toHaveBeenCalledTimes(calls);
    expect(requests).toHaveLength(1);
  });

  it('fails with the service error when no provider is configured', async () => {
    const { api } = setup({ answers: [check('turnstile')] });
    expect((await failure(api.activity())).code).toBe('human_check_required');
  });

  it('fails normally when the repeat fails for another reason', async () => {
    const { api } = setup({ proveHuman: async () => 'ts:p', answers: [check('turnstile'), fail(400, 'validation', 'Check the form.')] });
    expect((await failure(api.activity())).message).toBe('Check the form.');
  });

  it('builds "ts:" proofs from the dialog for turnstile checks', async () => {
    const dialog = vi.fn(async () => 'tok-9');
    const provider = createProofProvider(dialog);
    await expect(provider({ action: 'post', layers: ['turnstile'], siteOrigin: 'https://s.test', body: 'null' })).resolves.toBe('ts:tok-9');
    expect(dialog).toHaveBeenCalledWith({ siteOrigin: 'https://s.test', action: 'post' });
    dialog.mockResolvedValueOnce(null as unknown as string);
    await expect(provider({ action: 'post', layers: ['turnstile'], siteOrigin: 'https://s.test', body: 'null' })).resolves.toBeNull();
  });
});

describe('operations', () => {
  type Row = { op: string; run: (api: ApiClient) => Promise<unknown>; method: string; path: string; body?: unknown };
  const rows: Row[] = [
    { op: 'signIn', run: (a) => a.signIn('e', 'p', 'd'), method: 'POST', path: '/auth/session', body: { email: 'e', password: 'p', deviceLabel: 'd' } },
    { op: 'completeMfa', run: (a) => a.completeMfa('c', '123456', 'd'), method: 'POST', path: '/auth/session/mfa', body: { challengeToken: 'c', code: '123456', deviceLabel: 'd' } },
    { op: 'signUp', run: (a) => a.signUp('N', 'e', 'p', 'd'), method: 'POST', path: '/auth/signup', body: { fullName: 'N', email: 'e', password: 'p', deviceLabel: 'd' } },
    { op: 'applyAsMechanic', run: (a) => a.applyAsMechanic({ fullName: 'N', certNumber: '1' }, 'd'), method: 'POST', path: '/auth/signup/mechanic', body: { fullName: 'N', certNumber: '1', deviceLabel: 'd' } },
    { op: 'requestPasswordReset', run: (a) => a.requestPasswordReset('e'), method: 'POST', path: '/auth/password-reset', body: { email: 'e' } },
    { op: 'me', run: (a) => a.me(), method: 'GET', path: '/me' },
    { op: 'updateProfile', run: (a) => a.updateProfile({ fullName: 'N', homeBaseAirport: 'KDEN', serviceRadius: 50 }), method: 'PATCH', path: '/me', body: { fullName: 'N', homeBaseAirport: 'KDEN', serviceRadius: 50 } },
    { op: 'devices', run: (a) => a.devices(), method: 'GET', path: '/me/devices' },
    { op: 'revokeDevice', run: (a) => a.revokeDevice('d1'), method: 'DELETE', path: '/me/devices/d1' },
    { op: 'deletionCheck', run: (a) => a.deletionCheck(), method: 'GET', path: '/me/deletion' },
    { op: 'deleteAccount', run: (a) => a.deleteAccount('pw'), method: 'POST', path: '/me/deletion', body: { password: 'pw' } },
    { op: 'twoStep', run: (a) => a.twoStep(), method: 'GET', path: '/me/two-step' },
    { op: 'twoStepAction with code', run: (a) => a.twoStepAction('enable', '123456'), method: 'POST', path: '/me/two-step', body: { action: 'enable', code: '123456' } },
    { op: 'twoStepAction without code', run: (a) => a.twoStepAction('setup', ''), method: 'POST', path: '/me/two-step', body: { action: 'setup' } },
    { op: 'resendEmailConfirmation', run: (a) => a.resendEmailConfirmation(), method: 'POST', path: '/me/email-confirmation' },
    { op: 'notifyPrefs', run: (a) => a.notifyPrefs(), method: 'GET', path: '/me/notifications' },
    { op: 'setNotifyPrefs', run: (a) => a.setNotifyPrefs({ notify: 'ALL', quietHours: null }), method: 'PUT', path: '/me/notifications', body: { notify: 'ALL', quietHours: null } },
    { op: 'setAvailability', run: (a) => a.setAvailability(true), method: 'PUT', path: '/me/availability', body: { available: true } },
    { op: 'startIdCheck', run: (a) => a.startIdCheck(), method: 'POST', path: '/me/identity' },
    { op: 'startPayoutSetup', run: (a) => a.startPayoutSetup(), method: 'POST', path: '/me/payouts' },
    { op: 'desktopAlerts without cursor', run: (a) => a.desktopAlerts(), method: 'GET', path: '/me/alerts' },
    { op: 'desktopAlerts with empty cursor', run: (a) => a.desktopAlerts(''), method: 'GET', path: '/me/alerts' },
    { op: 'desktopAlerts with cursor', run: (a) => a.desktopAlerts('2026-03-01T12:00:00+01:00'), method: 'GET', path: '/me/alerts?since=2026-03-01T12%3A00%3A00%2B01%3A00' },
    { op: 'activity', run: (a) => a.activity(), method: 'GET', path: '/me/activity' },
    { op: 'aircraft', run: (a) => a.aircraft(), method: 'GET', path: '/me/aircraft' },
    { op: 'earnings', run: (a) => a.earnings(), method: 'GET', path: '/me/earnings' },
    { op: 'earningsLedger', run: (a) => a.earningsLedger(), method: 'GET', path: '/me/earnings/ledger' },
    { op: 'earningsCsv', run: (a) => a.earningsCsv(), method: 'GET', path: '/me/earnings/csv' },
    { op: 'spend', run: (a) => a.spend(), method: 'GET', path: '/me/spend' },
    { op: 'spendLedger', run: (a) => a.spendLedger(), method: 'GET', path: '/me/spend/ledger' },
    { op: 'spendCsv', run: (a) => a.spendCsv(), method: 'GET', path: '/me/spend/csv' },
    { op: 'registerPushToken', run: (a) => a.registerPushToken('ios', 'pt'), method: 'PUT', path: '/me/push-token', body: { platform: 'ios', token: 'pt' } },
    { op: 'unregisterPushToken', run: (a) => a.unregisterPushToken(), method: 'DELETE', path: '/me/push-token' },
    { op: 'refreshBoard', run: (a) => a.refreshBoard(), method: 'GET', path: '/jobs' },
    { op: 'refreshMine', run: (a) => a.refreshMine(), method: 'GET', path: '/me/jobs' },
    { op: 'refreshJob', run: (a) => a.refreshJob('j1'), method: 'GET', path: '/jobs/j1' },
    { op: 'postJob', run: (a) => a.postJob({ tail: 'N1' }), method: 'POST', path: '/jobs', body: { tail: 'N1' } },
    { op: 'acceptJob', run: (a) => a.acceptJob('j1'), method: 'POST', path: '/jobs/j1/acceptance' },
    { op: 'respondToJob', run: (a) => a.respondToJob('j1', 45, 'soon'), method: 'PUT', path: '/jobs/j1/responses', body: { etaMinutes: 45, note: 'soon' } },
    { op: 'withdrawResponse', run: (a) => a.withdrawResponse('j1'), method: 'DELETE', path: '/jobs/j1/responses' },
    { op: 'chooseMechanic', run: (a) => a.chooseMechanic('j1', 'm1'), method: 'POST', path: '/jobs/j1/choice', body: { mechanicId: 'm1' } },
    { op: 'cancellationTerms', run: (a) => a.cancellationTerms('j1'), method: 'GET', path: '/jobs/j1/cancellation' },
    { op: 'cancelJob', run: (a) => a.cancelJob('j1'), method: 'POST', path: '/jobs/j1/cancellation' },
    { op: 'startPayment', run: (a) => a.startPayment('j1'), method: 'POST', path: '/jobs/j1/payment' },
    { op: 'leaveReview', run: (a) => a.leaveReview('j1', 4, 'ok'), method: 'POST', path: '/jobs/j1/reviews', body: { rating: 4, comment: 'ok' } },
    { op: 'records', run: (a) => a.records('j1'), method: 'GET', path: '/jobs/j1/records' },
    { op: 'advanceJob', run: (a) => a.advanceJob('j1', 'EN_ROUTE'), method: 'POST', path: '/jobs/j1/progress', body: { status: 'EN_ROUTE' } },
    { op: 'sharePosition', run: (a) => a.sharePosition('j1', { latitude: 1, longitude: 2, accuracyM: 5, at: 'T' }), method: 'PUT', path: '/jobs/j1/position', body: { latitude: 1, longitude: 2, accuracyM: 5, at: 'T' } },
    { op: 'stopSharingPosition', run: (a) => a.stopSharingPosition('j1'), method: 'DELETE', path: '/jobs/j1/position' },
    { op: 'setEta with a time', run: (a) => a.setEta('j1', '2026-03-01T13:00:00Z'), method: 'PUT', path: '/jobs/j1/eta', body: { eta: '2026-03-01T13:00:00Z' } },
    { op: 'setEta with none', run: (a) => a.setEta('j1', null), method: 'DELETE', path: '/jobs/j1/eta' },
    { op: 'closeOutTerms', run: (a) => a.closeOutTerms('j1'), method: 'GET', path: '/jobs/j1/close-out' },
    { op: 'closeOut', run: (a) => a.closeOut('j1', { summary: 's' }), method: 'POST', path: '/jobs/j1/close-out', body: { summary: 's' } },
    { op: 'correctSummary', run: (a) => a.correctSummary('j1', 'r1', 'typo', { summary: 's' }), method: 'POST', path: '/jobs/j1/corrections', body: { summary: 's', supersedesId: 'r1', correctionReason: 'typo' } },
    { op: 'jobChat', run: (a) => a.jobChat('j1'), method: 'GET', path: '/jobs/j1/chat' },
    { op: 'sendMessage', run: (a) => a.sendMessage('j1', 'hi'), method: 'POST', path: '/jobs/j1/messages', body: { body: 'hi' } },
    { op: 'photos', run: (a) => a.photos('j1'), method: 'GET', path: '/jobs/j1/photos' },
    { op: 'incidents', run: (a) => a.incidents('j1'), method: 'GET', path: '/jobs/j1/incidents' },
    { op: 'reportIncident', run: (a) => a.reportIncident('j1', 'SAFETY', 'd'), method: 'POST', path: '/jobs/j1/incidents', body: { category: 'SAFETY', description: 'd' } },
    { op: 'searchAirports', run: (a) => a.searchAirports('den ver&x'), method: 'GET', path: '/airports?q=den%20ver%26x' },
    { op: 'mechanic', run: (a) => a.mechanic('m1'), method: 'GET', path: '/mechanics/m1' },
    { op: 'overview without filters', run: (a) => a.overview({}), method: 'GET', path: '/admin/overview' },
    { op: 'overview with unset filters', run: (a) => a.overview({ q: '', r: null, find: undefined }), method: 'GET', path: '/admin/overview' },
    { op: 'overview with filters', run: (a) => a.overview({ search: 'N1 2', q: 'c1', tab: 'open' }), method: 'GET', path: '/admin/overview?q=c1&tab=open&search=N1%202' },
    { op: 'monitoredChats', run: (a) => a.monitoredChats(), method: 'GET', path: '/admin/conversations' },
    { op: 'deskJob', run: (a) => a.deskJob('j1'), method: 'GET', path: '/admin/jobs/j1' },
    { op: 'matchJob', run: (a) => a.matchJob('j1', 'm1'), method: 'POST', path: '/admin/jobs/j1/match', body: { mechanicId: 'm1' } },
    { op: 'holdJob without reason', run: (a) => a.holdJob('j1', true), method: 'POST', path: '/admin/jobs/j1/hold', body: { freeze: true, reason: '' } },
    { op: 'setJobStatus', run: (a) => a.setJobStatus('j1', 'COMPLETE', 'n'), method: 'POST', path: '/admin/jobs/j1/status', body: { status: 'COMPLETE', note: 'n' } },
    { op: 'reconcileJob', run: (a) => a.reconcileJob('j1'), method: 'POST', path: '/admin/jobs/j1/reconcile', body: {} },
    { op: 'auditTrail without filters', run: (a) => a.auditTrail(), method: 'GET', path: '/admin/audit' },
    { op: 'auditTrail with filters', run: (a) => a.auditTrail({ after: 'c2', type: 'job' }), method: 'GET', path: '/admin/audit?type=job&after=c2' },
    { op: 'decideMechanic', run: (a) => a.decideMechanic('m1', 'VERIFIED'), method: 'POST', path: '/admin/mechanics/m1/verification', body: { status: 'VERIFIED' } },
    { op: 'checkCertificate', run: (a) => a.checkCertificate('m1'), method: 'POST', path: '/admin/mechanics/m1/cert-check', body: {} },
    { op: 'setSuspension without reason', run: (a) => a.setSuspension('m1', false), method: 'POST', path: '/admin/mechanics/m1/suspension', body: { suspend: false, reason: '' } },
    { op: 'clearFaaRecheck', run: (a) => a.clearFaaRecheck('m1', 'checked'), method: 'DELETE', path: '/admin/mechanics/m1/faa-recheck', body: { note: 'checked' } },
    { op: 'lookupUser', run: (a) => a.lookupUser('a+b@c.d'), method: 'GET', path: '/admin/users?email=a%2Bb%40c.d' },
    { op: 'supportAction', run: (a) => a.supportAction('unlock', 'e'), method: 'POST', path: '/admin/users/support', body: { action: 'unlock', email: 'e', reason: '' } },
    { op: 'deskReports', run: (a) => a.deskReports(), method: 'GET', path: '/admin/incidents' },
    { op: 'resolveReport', run: (a) => a.resolveReport('r1', 'CLOSED'), method: 'POST', path: '/admin/incidents/r1', body: { status: 'CLOSED', note: '' } },
    { op: 'businessFigures', run: (a) => a.businessFigures(), method: 'GET', path: '/admin/metrics' },
    { op: 'deskConfig', run: (a) => a.deskConfig(), method: 'GET', path: '/admin/config' },
    { op: 'runConfigStep', run: (a) => a.runConfigStep('seed'), method: 'POST', path: '/admin/config/seed', body: {} },
    { op: 'retryMessage', run: (a) => a.retryMessage('o1'), method: 'POST', path: '/admin/outbox/o1/retry', body: {} },
  ];

  it.each(rows)('$op sends $method $path', async ({ run, method, path, body }) => {
    const { api, requests } = setup({ token: 'tok', answers: [ok({ message: 'm', url: 'u', filename: 'f.csv', csv: 'a,b' })] });
    await run(api);
    expect(requests).toHaveLength(1);
    expect(requests[0]!.method).toBe(method);
    expect(requests[0]!.url).toBe(`${BASE}${path}`);
    if (body === undefined) expect(requests[0]!.hasBody).toBe(false);
    else expect(JSON.parse(requests[0]!.body!)).toEqual(body);
  });

  it.each([
    { name: 'signIn', run: (a: ApiClient) => a.signIn('e', 'p', 'd') },
    { name: 'completeMfa', run: (a: ApiClient) => a.completeMfa('c', '1', 'd') },
    { name: 'signUp', run: (a: ApiClient) => a.signUp('n', 'e', 'p', 'd') },
    { name: 'applyAsMechanic', run: (a: ApiClient) => a.applyAsMechanic({}, 'd') },
  ])('$name stores the token of the answer', async ({ run }) => {
    const { api, tokens } = setup({ answers: [ok({ token: 'fresh' })] });
    await run(api);
    expect(tokens.get()).toBe('fresh');
  });

  it('signIn without a token (second step needed) stores none', async () => {
    const { api } = setup({ answers: [ok({ mfaRequired: true, challengeToken: 'ch' })] });
    await expect(api.signIn('e', 'p', 'd')).resolves.toEqual({ mfaRequired: true, challengeToken: 'ch' });
    expect(api.signedIn).toBe(false);
  });

  it('yields the message, url, csv and devices parts of answers', async () => {
    const { api } = setup({
      answers: [ok({ message: 'Check your mail.' }), ok({ url: 'https://id.test/x' }), ok({ filename: 'e.csv', csv: 'a' }), ok({ devices: [{ id: 'd' }] }), ok({ isAvailable: true })],
    });
    await expect(api.requestPasswordReset('e')).resolves.toBe('Check your mail.');
    await expect(api.startIdCheck()).resolves.toBe('https://id.test/x');
    await expect(api.earningsCsv()).resolves.toEqual({ filename: 'e.csv', csv: 'a' });
    await expect(api.devices()).resolves.toEqual([{ id: 'd' }]);
    await expect(api.setAvailability(true)).resolves.toBe(true);
  });

  it('knows whether it is signed in and the service origin', () => {
    const { api, tokens } = setup();
    expect(api.signedIn).toBe(false);
    tokens.set('t');
    expect(api.signedIn).toBe(true);
    expect(api.siteOrigin).toBe('https://svc.example.test');
    const local = new ApiClient({ baseUrl: 'http://127.0.0.1:8787/api/v1/', tokens, cache: new Cache(() => new MemoryStorage()) });
    expect(local.siteOrigin).toBe('http://127.0.0.1:8787');
  });
});

describe('signing out and device data', () => {
  function seeded(answers: StubAnswer[]) {
    const s = setup({ token: 'tok', answers });
    s.storage.setItem('umbra.cache.v1.me', JSON.stringify({ value: {}, storedAt: T0 }));
    s.storage.setItem('umbra.queue.v1', '[]');
    s.storage.setItem('umbra.alerts.cursor', 'c');
    s.storage.setItem('umbra.shareLocation', 'on');
    s.storage.setItem('unrelated', 'kept');
    return s;
  }

  it.each([
    { name: 'signOut that succeeds', run: (a: ApiClient) => a.signOut(), answer: new Response(null, { status: 204 }) as StubAnswer },
    { name: 'signOut while offline', run: (a: ApiClient) => a.signOut(), answer: new TypeError('Failed to fetch') as StubAnswer },
    { name: 'signOut refused', run: (a: ApiClient) => a.signOut(), answer: fail(500, 'internal', 'Down.') as StubAnswer },
    { name: 'signOutEverywhere while offline', run: (a: ApiClient) => a.signOutEverywhere(), answer: new TypeError('Failed to fetch') as StubAnswer },
    { name: 'deleteAccount that succeeds', run: (a: ApiClient) => a.deleteAccount('pw'), answer: ok({ message: 'Deleted.' }) as StubAnswer },
  ])('$name leaves no umbra. key behind', async ({ run, answer }) => {
    const { api, storage } = seeded([answer]);
    await run(api).catch(() => undefined);
    expect(storage.snapshot()).toEqual({ unrelated: 'kept' });
    expect(api.signedIn).toBe(false);
  });

  it('a refused account deletion keeps the session and the device data', async () => {
    const { api, storage } = seeded([fail(400, 'wrong_password', 'That password is not right.')]);
    expect((await failure(api.deleteAccount('x'))).message).toBe('That password is not right.');
    expect(api.signedIn).toBe(true);
    expect(Object.keys(storage.snapshot())).toContain('umbra.cache.v1.me');
  });

  it('a 401 leaves everything but umbra.token', async () => {
    const { api, storage } = seeded([fail(401, 'unauthorized', 'Sign in again.')]);
    await failure(api.activity());
    expect(Object.keys(storage.snapshot()).sort()).toEqual(['umbra.alerts.cursor', 'umbra.cache.v1.me', 'umbra.queue.v1', 'umbra.shareLocation', 'unrelated']);
  });

  it('signOut without clearDevice still forgets the token', async () => {
    const storage = new MemoryStorage();
    const tokens = new LocalTokenStore(() => storage);
    tokens.set('tok');
    const api = new ApiClient({ baseUrl: BASE, tokens, cache: new Cache(() => storage), fetchFn: stubFetch(new TypeError('x')).fetchFn });
    await api.signOut().catch(() => undefined);
    expect(api.signedIn).toBe(false);
  });
});

describe('cached reads', () => {
  it.each([
    { name: 'board', refresh: (a: ApiClient) => a.refreshBoard(), cached: (a: ApiClient) => a.cachedBoard(), key: 'board' },
    { name: 'mine', refresh: (a: ApiClient) => a.refreshMine(), cached: (a: ApiClient) => a.cachedMine(), key: 'mine' },
    { name: 'job', refresh: (a: ApiClient) => a.refreshJob('j7'), cached: (a: ApiClient) => a.cachedJob('j7'), key: 'job.j7' },
  ])('$name: refresh caches a fresh view, cached reads it stale with its age, a failed refresh keeps it', async ({ refresh, cached, key }) => {
    const { api, storage, setNow } = setup({ answers: [ok({ v: 1 }), fail(500, 'internal', 'Down.')] });
    expect(cached(api)).toBeNull();
    await expect(refresh(api)).resolves.toEqual({ data: { v: 1 }, ageMs: null, stale: false });
    expect(JSON.parse(storage.getItem(`umbra.cache.v1.${key}`)!)).toEqual({ value: { v: 1 }, storedAt: T0 });
    setNow(T0 + 90_000);
    expect(cached(api)).toEqual({ data: { v: 1 }, ageMs: 90_000, stale: true });
    await failure(refresh(api));
    expect(cached(api)).toEqual({ data: { v: 1 }, ageMs: 90_000, stale: true });
  });

  it('me writes the account record to the cache and cachedMe reads it', async () => {
    const record = { user: { role: 'OPERATOR', fullName: 'Ada', email: 'a@b.c' } };
    const { api } = setup({ answers: [ok(record)] });
    expect(api.cachedMe()).toBeNull();
    await expect(api.me()).resolves.toEqual(record);
    expect(api.cachedMe()).toEqual(record);
  });
});

describe('messages', () => {
  it('sendMessage yields delivered true on success', async () => {
    const { api, queued } = setup({ answers: [ok({})] });
    await expect(api.sendMessage('j1', 'hi')).resolves.toEqual({ delivered: true });
    expect(queued()).toEqual([]);
  });

  it('offline leaves exactly one queued write whose id is the Idempotency-Key the replay sends', async () => {
    const { api, requests, queued } = setup({ token: 'tok', answers: [new TypeError('Failed to fetch'), ok({})] });
    await expect(api.sendMessage('j1', 'On my way')).resolves.toEqual({ delivered: false });
    const writes = queued();
    expect(writes).toEqual([
      { id: 'id-1', kind: 'message', method: 'POST', path: '/jobs/j1/messages', body: { body: 'On my way' }, queuedAt: T0, attempts: 0 },
    ]);
    expect(header(requests[0]!.headers, 'Idempotency-Key')).toBe('id-1');
    expect(api.pendingWrites()).toBe(1);

    const report = await api.flushQueue();
    expect(report?.sent.map((w) => w.id)).toEqual(['id-1']);
    expect(requests[1]).toMatchObject({ method: 'POST', url: `${BASE}/jobs/j1/messages`, body: '{"body":"On my way"}' });
    expect(header(requests[1]!.headers, 'Idempotency-Key')).toBe('id-1');
    expect(header(requests[1]!.headers, 'Authorization')).toBe('Bearer tok');
    expect(api.pendingWrites()).toBe(0);
  });

  it('passes other failures on and queues nothing', async () => {
    const { api, queued } = setup({ answers: [fail(403, 'forbidden', 'The job is on hold.')] });
    expect((await failure(api.sendMessage('j1', 'x'))).message).toBe('The job is on hold.');
    expect(queued()).toEqual([]);
  });

  it('without a queue an offline send fails', async () => {
    const { api } = setup({ withQueue: false, answers: [new TypeError('x')] });
    expect((await failure(api.sendMessage('j1', 'x'))).code).toBe('offline');
    expect(api.pendingWrites()).toBe(0);
    await expect(api.flushQueue()).resolves.toBeNull();
  });

  it('replay maps answers: rate limited stays, a refusal is rejected with its status', async () => {
    const { api, queued } = setup({ answers: [new TypeError('x'), new TypeError('x'), fail(400, 'validation', 'Too long.'), fail(429, 'rate_limited', 'Slow down.')] });
    await api.sendMessage('j1', 'a');
    await api.sendMessage('j1', 'b');
    const report = await api.flushQueue();
    expect(report?.rejected.map((r) => [r.write.id, r.status])).toEqual([['id-1', 400]]);
    expect(report?.retained.map((w) => [w.id, w.attempts])).toEqual([['id-2', 1]]);
    expect(queued().map((w) => w.id)).toEqual(['id-2']);
  });

  it('appendPendingMessage adds a pending message to a cached job and ignores a job never cached', async () => {
    const { api, storage } = setup({ answers: [ok({ id: 'j1', tail: 'N1' })] });
    api.appendPendingMessage('j1', 'hello', 'Ada');
    expect(storage.snapshot()).toEqual({});
    await api.refreshJob('j1');
    api.appendPendingMessage('j1', 'hello', 'Ada');
    api.appendPendingMessage('j1', 'again', 'Ada');
    const job = api.cachedJob<{ messages: unknown[] }>('j1')!.data;
    expect(job.messages).toEqual([
      { id: 'pending-id-1', senderRole: 'YOU', senderName: 'Ada', body: 'hello', at: new Date(T0).toISOString(), pending: true },
      { id: 'pending-id-2', senderRole: 'YOU', senderName: 'Ada', body: 'again', at: new Date(T0).toISOString(), pending: true },
    ]);
  });
});

describe('photo upload', () => {
  const photo = new Blob([new Uint8Array([1, 2, 3, 4])], { type: 'image/jpeg' });
  const slot = () => ok({ uploadUrl: 'https://store.example.test/up/abc?sig=1', contentType: 'image/jpeg', photoId: 'p1' });

  it('asks for an address, puts the bytes with only Content-Type, then confirms', async () => {
    const { api, requests } = setup({ token: 'tok', answers: [slot(), new Response(null, { status: 200 }), ok({})] });
    await api.addPhoto('j1', photo);
    expect(requests.map((r) => `${r.method} ${r.url}`)).toEqual([
      `POST ${BASE}/jobs/j1/photos`,
      'PUT https://store.example.test/up/abc?sig=1',
      `PATCH ${BASE}/jobs/j1/photos`,
    ]);
    expect(JSON.parse(requests[0]!.body!)).toEqual({ contentType: 'image/jpeg', sizeBytes: 4 });
    expect(requests[1]!.headers).toEqual([['Content-Type', 'image/jpeg']]);
    expect(requests[1]!.body).toBe('[binary]');
    expect(JSON.parse(requests[2]!.body!)).toEqual({ photoId: 'p1' });
  });

  it.each([
    { name: 'a 413 from the store', put: new Response('too big', { status: 413 }) as StubAnswer, expected: ['invalid_request', 'The upload was refused. Try again, or pick a smaller photo.', 413] },
    { name: 'no connection to the store', put: new TypeError('Failed to fetch') as StubAnswer, expected: ['offline', 'No connection.', 0] },
  ])('fails for $name and confirms nothing', async ({ put, expected }) => {
    const { api, requests } = setup({ answers: [slot(), put] });
    const error = await failure(api.addPhoto('j1', photo));
    expect([error.code, error.message, error.status]).toEqual(expected);
    expect(requests).toHaveLength(2);
  });
});
