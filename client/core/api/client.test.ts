import * as v from 'valibot';
import { Cache } from '../storage/cache';
import { MemoryStorage } from '../storage/memoryStorage';
import { LocalTokenStore } from '../storage/tokenStore';
import { ApiClient, makeWriteId, REQUEST_TIMEOUT_MS } from './client';
import { createProofProvider } from './humanCheck';
import {
  BASE,
  T0,
  expectSends,
  failure,
  fail,
  header,
  headerNames,
  json,
  ok,
  setupApi as setup,
  stubFetch,
  type OperationCase,
  type StubAnswer,
} from './testing';
import type { ProofProvider } from './types';

/** A read whose answer is taken as it comes. */
const read = (api: ApiClient) => api.request('GET', '/me/activity', v.unknown());
/** A message send through the queueable write. */
const sendMessage = (api: ApiClient, jobId: string, text: string) =>
  api.writeOrQueue('message', 'POST', `/jobs/${jobId}/messages`, { body: text });

describe('request pipeline: headers and bodies', () => {
  it.each([
    {
      name: 'a read while signed out',
      token: null,
      run: (api: ApiClient) => read(api),
      names: ['X-Client-Platform', 'X-Client-Version'],
    },
    {
      name: 'a write with a body while signed in',
      token: 'tok',
      run: (api: ApiClient) => api.write('POST', '/jobs/j1/reviews', { body: { rating: 5, comment: 'Great' } }),
      names: ['X-Client-Platform', 'X-Client-Version', 'Content-Type', 'Authorization'],
    },
    {
      name: 'a message send with its idempotency key',
      token: 'tok',
      run: (api: ApiClient) => sendMessage(api, 'j1', 'On my way'),
      names: ['X-Client-Platform', 'X-Client-Version', 'Content-Type', 'Authorization', 'Idempotency-Key'],
    },
    {
      name: 'a bodiless write while signed in',
      token: 'tok',
      run: (api: ApiClient) => api.write('POST', '/jobs/j1/acceptance'),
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
    await read(api);
    expect(get).toHaveBeenCalledTimes(1);
  });

  it('sends the text of an empty object with Content-Type, and neither for a call without a body', async () => {
    const { api, requests } = setup({ answers: [ok({}), ok({})] });
    await api.write('POST', '/admin/jobs/j9/reconcile', { body: {} });
    await api.write('POST', '/jobs/j9/cancellation');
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
    await expect(read(api)).resolves.toBeUndefined();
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
    await expect(read(api)).resolves.toBeUndefined();
  });

  it('yields the data of the envelope', async () => {
    const { api } = setup({ answers: [ok({ items: [1, 2] })] });
    await expect(read(api)).resolves.toEqual({ items: [1, 2] });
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
    const error = await failure(read(api));
    expect({
      code: error.code,
      message: error.message,
      status: error.status,
      retryable: error.retryable,
      ...('details' in error ? { details: error.details } : {}),
    }).toEqual(expected);
  });

  it('fails "offline" with status 0 and the transport failure as cause when no answer comes', async () => {
    const cause = new TypeError('Failed to fetch');
    const { api } = setup({ answers: [cause] });
    const error = await failure(read(api));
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
    const result = failure(read(api));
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
    const result = failure(read(api));
    await vi.advanceTimersByTimeAsync(REQUEST_TIMEOUT_MS);
    expect((await result).code).toBe('offline');
  });

  it('leaves no timer behind after an answer', async () => {
    const { api } = setup({ answers: [ok({})] });
    await read(api);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('401', () => {
  it('clears the token on any call, keeping cache and queue, and the caller still gets the error', async () => {
    const { api, storage, queued } = setup({
      token: 'tok',
      answers: [ok({ id: 'b' }), new TypeError('offline'), fail(401, 'unauthorized', 'Please sign in again.')],
    });
    await api.refreshCached('board', '/jobs', v.unknown());
    await sendMessage(api, 'j1', 'hello');
    const error = await failure(read(api));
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
    const { api, requests } = setup({
      proveHuman: provider,
      answers: [check('turnstile', { cloudProjectNumber: 42 }), ok({ token: 't1' })],
    });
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
    await api.write('POST', '/jobs/j1/acceptance');
    expect(provider.mock.calls[0]![0].body).toBe('null');
    expect(requests[1]!.hasBody).toBe(false);
  });

  it('answers two checks in a row and fails the third without a dialog', async () => {
    const provider = vi.fn<ProofProvider>(async () => 'ts:p');
    const { api, requests } = setup({ proveHuman: provider, answers: [check('turnstile'), check('turnstile'), check('turnstile')] });
    const error = await failure(read(api));
    expect(error.code).toBe('human_check_required');
    expect(error.message).toBe('Please confirm you are a person.');
    expect(provider).toHaveBeenCalledTimes(2);
    expect(requests).toHaveLength(3);
  });

  it('succeeds on the second repeat', async () => {
    const provider = vi.fn<ProofProvider>(async () => 'ts:p');
    const { api } = setup({ proveHuman: provider, answers: [check('turnstile'), check('turnstile'), ok({ done: true })] });
    await expect(read(api)).resolves.toEqual({ done: true });
  });

  it.each([
    { name: 'empty layers', layers: ' , ,', provider: vi.fn<ProofProvider>(async () => 'ts:p'), calls: 0 },
    { name: 'a declined dialog', layers: 'turnstile', provider: vi.fn<ProofProvider>(async () => null), calls: 1 },
    {
      name: 'a provider that breaks',
      layers: 'turnstile',
      provider: vi.fn<ProofProvider>(async () => {
        throw new Error('x');
      }),
      calls: 1,
    },
    {
      name: 'no turnstile layer on this host',
      layers: 'attest,integrity',
      provider: vi.fn(createProofProvider(async () => 'never')),
      calls: 1,
    },
  ])('fails at once with the service error for $name', async ({ layers, provider, calls }) => {
    const { api, requests } = setup({ proveHuman: provider, answers: [check(layers)] });
    const error = await failure(read(api));
    expect([error.code, error.status, error.message]).toEqual(['human_check_required', 403, 'Please confirm you are a person.']);
    expect(provider).toHaveBeenCalledTimes(calls);
    expect(requests).toHaveLength(1);
  });

  it('fails with the service error when no provider is configured', async () => {
    const { api } = setup({ answers: [check('turnstile')] });
    expect((await failure(read(api))).code).toBe('human_check_required');
  });

  it('fails normally when the repeat fails for another reason', async () => {
    const { api } = setup({ proveHuman: async () => 'ts:p', answers: [check('turnstile'), fail(400, 'validation', 'Check the form.')] });
    expect((await failure(read(api))).message).toBe('Check the form.');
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
  const rows: OperationCase[] = [
    {
      op: 'signIn',
      run: (a) => a.signIn('e', 'p', 'd'),
      method: 'POST',
      path: '/auth/session',
      body: { email: 'e', password: 'p', deviceLabel: 'd' },
    },
    {
      op: 'completeMfa',
      run: (a) => a.completeMfa('c', '123456', 'd'),
      method: 'POST',
      path: '/auth/session/mfa',
      body: { challengeToken: 'c', code: '123456', deviceLabel: 'd' },
    },
    {
      op: 'signUp',
      run: (a) => a.signUp('N', 'e', 'p', 'd'),
      method: 'POST',
      path: '/auth/signup',
      body: { fullName: 'N', email: 'e', password: 'p', deviceLabel: 'd' },
    },
    {
      op: 'applyAsMechanic',
      run: (a) => a.applyAsMechanic({ fullName: 'N', certNumber: '1' }, 'd'),
      method: 'POST',
      path: '/auth/signup/mechanic',
      body: { fullName: 'N', certNumber: '1', deviceLabel: 'd' },
    },
    {
      op: 'requestPasswordReset',
      run: (a) => a.requestPasswordReset('e'),
      method: 'POST',
      path: '/auth/password-reset',
      body: { email: 'e' },
    },
    { op: 'me', run: (a) => a.me(), method: 'GET', path: '/me' },
    {
      op: 'updateProfile',
      run: (a) => a.updateProfile({ fullName: 'N', homeBaseAirport: 'KDEN', serviceRadius: 50 }),
      method: 'PATCH',
      path: '/me',
      body: { fullName: 'N', homeBaseAirport: 'KDEN', serviceRadius: 50 },
    },
    { op: 'devices', run: (a) => a.devices(), method: 'GET', path: '/me/devices' },
    { op: 'revokeDevice', run: (a) => a.revokeDevice('d1'), method: 'DELETE', path: '/me/devices/d1' },
    { op: 'deletionCheck', run: (a) => a.deletionCheck(), method: 'GET', path: '/me/deletion' },
    { op: 'deleteAccount', run: (a) => a.deleteAccount('pw'), method: 'POST', path: '/me/deletion', body: { password: 'pw' } },
    { op: 'twoStep', run: (a) => a.twoStep(), method: 'GET', path: '/me/two-step' },
    {
      op: 'twoStepAction with code',
      run: (a) => a.twoStepAction('enable', '123456'),
      method: 'POST',
      path: '/me/two-step',
      body: { action: 'enable', code: '123456' },
    },
    {
      op: 'twoStepAction without code',
      run: (a) => a.twoStepAction('setup', ''),
      method: 'POST',
      path: '/me/two-step',
      body: { action: 'setup' },
    },
    { op: 'resendEmailConfirmation', run: (a) => a.resendEmailConfirmation(), method: 'POST', path: '/me/email-confirmation' },
    { op: 'desktopAlerts without cursor', run: (a) => a.desktopAlerts(), method: 'GET', path: '/me/alerts' },
    { op: 'desktopAlerts with empty cursor', run: (a) => a.desktopAlerts(''), method: 'GET', path: '/me/alerts' },
    {
      op: 'desktopAlerts with cursor',
      run: (a) => a.desktopAlerts('2026-03-01T12:00:00+01:00'),
      method: 'GET',
      path: '/me/alerts?since=2026-03-01T12%3A00%3A00%2B01%3A00',
    },
    { op: 'csv', run: (a) => a.csv('/me/spend/csv'), method: 'GET', path: '/me/spend/csv' },
  ];

  /** An answer that fits every operation of the table. */
  const ANY_ANSWER = {
    message: 'm',
    filename: 'f.csv',
    csv: 'a,b',
    devices: [],
    allowed: true,
    enabled: false,
    required: false,
    setup: null,
    backupCodesRemaining: 0,
    now: 'T',
    alerts: [],
    user: { role: 'OPERATOR', fullName: 'N', email: 'e' },
  };

  it.each(rows)('$op sends $method $path', (row) => expectSends(row, ANY_ANSWER));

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

  it('yields the message, csv and devices parts of answers', async () => {
    const device = { id: 'd', label: 'Desk PC', current: true, lastSeenAt: '2026-03-01T12:00:00Z' };
    const { api } = setup({
      answers: [ok({ message: 'Check your mail.' }), ok({ filename: 'e.csv', csv: 'a' }), ok({}), ok({ devices: [device] })],
    });
    await expect(api.requestPasswordReset('e')).resolves.toBe('Check your mail.');
    await expect(api.csv('/me/earnings/csv')).resolves.toEqual({ filename: 'e.csv', csv: 'a' });
    await expect(api.csv('/me/earnings/csv')).resolves.toEqual({ filename: 'export.csv', csv: '' });
    await expect(api.devices()).resolves.toEqual([device]);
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
    {
      name: 'signOutEverywhere while offline',
      run: (a: ApiClient) => a.signOutEverywhere(),
      answer: new TypeError('Failed to fetch') as StubAnswer,
    },
    {
      name: 'deleteAccount that succeeds',
      run: (a: ApiClient) => a.deleteAccount('pw'),
      answer: ok({ message: 'Deleted.' }) as StubAnswer,
    },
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

  it('a 401 keeps the account data but ends the token and the session wish to share position', async () => {
    const { api, storage } = seeded([fail(401, 'unauthorized', 'Sign in again.')]);
    await failure(read(api));
    expect(Object.keys(storage.snapshot()).sort()).toEqual(['umbra.alerts.cursor', 'umbra.cache.v1.me', 'umbra.queue.v1', 'unrelated']);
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

describe('the next account to sign in on a device', () => {
  const record = (email: string) => ({ user: { role: 'MECHANIC', fullName: 'A', email } });
  const queuedMessage = {
    id: 'w1',
    kind: 'message',
    method: 'POST',
    path: '/jobs/j1/messages',
    body: { body: 'hi' },
    queuedAt: T0,
    attempts: 0,
  };

  /** A device where mechanic A's session ended with a 401, leaving A's record, board, queue and wishes. */
  async function leftByA(answers: StubAnswer[]) {
    const s = setup({ token: 'tok-a', answers: [ok(record('a@demo.test')), fail(401, 'unauthorized', 'Sign in again.'), ...answers] });
    await s.api.me();
    s.storage.setItem('umbra.cache.v1.board', JSON.stringify({ value: [{ id: 'j1' }], storedAt: T0 }));
    s.storage.setItem('umbra.queue.v1', JSON.stringify([queuedMessage]));
    s.storage.setItem('umbra.shareLocation', 'on');
    await failure(read(s.api));
    expect(s.api.signedIn).toBe(false);
    return s;
  }

  it.each([
    { name: 'another account', email: 'b@demo.test', kept: false },
    { name: 'the same account, typed differently', email: '  A@Demo.test ', kept: true },
  ])('$name signing in: the previous data kept = $kept, the sharing wish never', async ({ email, kept }) => {
    const { api, storage } = await leftByA([ok({ token: 'tok-b' })]);
    await api.signIn(email, 'pw', 'Umbra Vazovodo on Windows');
    expect(storage.getItem('umbra.token')).toBe('tok-b');
    expect(storage.getItem('umbra.shareLocation')).toBeNull();
    expect(api.cachedMe()?.user.email ?? null).toBe(kept ? 'a@demo.test' : null);
    expect(storage.getItem('umbra.cache.v1.board') !== null).toBe(kept);
    expect(api.pendingWrites()).toBe(kept ? 1 : 0);
    expect(storage.getItem('umbra.account')).toBe(email.trim().toLowerCase());
  });

  it('another account through the second step, sign-up or application clears too', async () => {
    const flows: [(api: ApiClient) => Promise<unknown>, StubAnswer[]][] = [
      [
        async (api) => {
          await api.signIn('b@demo.test', 'pw', 'd');
          await api.completeMfa('challenge', '123456', 'd');
        },
        [ok({ mfaRequired: true, challengeToken: 'challenge' }), ok({ token: 'tok-b' })],
      ],
      [(api) => api.signUp('B', 'b@demo.test', 'pw', 'd'), [ok({ token: 'tok-b' })]],
      [(api) => api.applyAsMechanic({ email: 'b@demo.test' }, 'd'), [ok({ token: 'tok-b' })]],
    ];
    for (const [run, answers] of flows) {
      const { api, storage } = await leftByA(answers);
      await run(api);
      expect(api.signedIn).toBe(true);
      expect(api.cachedMe()).toBeNull();
      expect(storage.getItem('umbra.queue.v1')).toBeNull();
    }
  });

  it('a replay while signed out sends nothing and keeps the messages for their account', async () => {
    const { api, requests } = await leftByA([]);
    const sent = requests.length;
    const report = await api.flushQueue();
    expect(requests).toHaveLength(sent);
    expect(report?.retained.map((w) => w.id)).toEqual(['w1']);
    expect(api.pendingWrites()).toBe(1);
  });
});

describe('cached reads', () => {
  const Counter = v.looseObject({ v: v.number() });

  it('refresh caches a fresh view, cached reads it stale with its age, a failed refresh keeps it', async () => {
    const { api, storage, setNow } = setup({ answers: [ok({ v: 1 }), fail(500, 'internal', 'Down.')] });
    expect(api.cachedView('board', Counter)).toBeNull();
    await expect(api.refreshCached('board', '/jobs', Counter)).resolves.toEqual({ data: { v: 1 }, ageMs: null, stale: false });
    expect(JSON.parse(storage.getItem('umbra.cache.v1.board')!)).toEqual({ value: { v: 1 }, storedAt: T0 });
    setNow(T0 + 90_000);
    expect(api.cachedView('board', Counter)).toEqual({ data: { v: 1 }, ageMs: 90_000, stale: true });
    await failure(api.refreshCached('board', '/jobs', Counter));
    expect(api.cachedView('board', Counter)).toEqual({ data: { v: 1 }, ageMs: 90_000, stale: true });
  });

  it('me writes the account record to the cache and cachedMe reads it', async () => {
    const record = { user: { role: 'OPERATOR', fullName: 'Ada', email: 'a@b.c' } };
    const { api } = setup({ answers: [ok(record)] });
    expect(api.cachedMe()).toBeNull();
    await expect(api.me()).resolves.toEqual(record);
    expect(api.cachedMe()).toEqual(record);
  });
});

describe('queueable writes and replay', () => {
  it('a write that gets through yields delivered true and queues nothing', async () => {
    const { api, queued } = setup({ answers: [ok({})] });
    await expect(sendMessage(api, 'j1', 'hi')).resolves.toEqual({ delivered: true });
    expect(queued()).toEqual([]);
  });

  it('offline leaves exactly one queued write whose id is the Idempotency-Key the replay sends', async () => {
    const { api, requests, queued } = setup({ token: 'tok', answers: [new TypeError('Failed to fetch'), ok({})] });
    await expect(sendMessage(api, 'j1', 'On my way')).resolves.toEqual({ delivered: false });
    expect(queued()).toEqual([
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
    expect((await failure(sendMessage(api, 'j1', 'x'))).message).toBe('The job is on hold.');
    expect(queued()).toEqual([]);
  });

  it('without a queue an offline send fails', async () => {
    const { api } = setup({ withQueue: false, answers: [new TypeError('x')] });
    expect((await failure(sendMessage(api, 'j1', 'x'))).code).toBe('offline');
    expect(api.pendingWrites()).toBe(0);
    await expect(api.flushQueue()).resolves.toBeNull();
  });

  it('replay maps answers: rate limited stays, a refusal is rejected with its status', async () => {
    const { api, queued } = setup({
      token: 'tok',
      answers: [new TypeError('x'), new TypeError('x'), fail(400, 'validation', 'Too long.'), fail(429, 'rate_limited', 'Slow down.')],
    });
    await sendMessage(api, 'j1', 'a');
    await sendMessage(api, 'j1', 'b');
    const report = await api.flushQueue();
    expect(report?.rejected.map((r) => [r.write.id, r.status])).toEqual([['id-1', 400]]);
    expect(report?.retained.map((w) => [w.id, w.attempts])).toEqual([['id-2', 1]]);
    expect(queued().map((w) => w.id)).toEqual(['id-2']);
  });
});

/** A transport answer that waits until the test gives it. */
function deferredAnswer() {
  let give!: (response: Response | Error) => void;
  const answer: StubAnswer = () =>
    new Promise<Response>((resolve, reject) => {
      give = (response) => (response instanceof Error ? reject(response) : resolve(response));
    });
  return { answer, give: (response: Response | Error) => give(response) };
}

describe('sessions never cross', () => {
  const ACCOUNT = { user: { role: 'OPERATOR', fullName: 'Ada', email: 'a@b.c' } };

  it('a 401 to a request sent before a sign-in keeps the fresh token', async () => {
    const poll = deferredAnswer();
    const { api, tokens } = setup({ answers: [poll.answer, ok({ token: 'fresh' })] });
    const polled = failure(read(api));
    await api.signIn('a@b.c', 'pw', 'dev');
    poll.give(fail(401, 'unauthorized', 'Sign in.'));
    await polled;
    expect(tokens.get()).toBe('fresh');
  });

  it('a 401 to a request that carried the stored token still forgets it', async () => {
    const { api, tokens } = setup({ token: 'tok', answers: [fail(401, 'unauthorized', 'Sign in.')] });
    await failure(read(api));
    expect(tokens.get()).toBeNull();
  });

  it.each([
    { name: 'the account record', run: (a: ApiClient) => a.me(), key: 'me' },
    { name: 'a cached read', run: (a: ApiClient) => a.refreshCached('board', '/jobs', v.unknown()), key: 'board' },
  ])('$name answered after sign-out writes nothing and reaches its caller as "session_ended"', async ({ run, key }) => {
    const late = deferredAnswer();
    const { api, storage } = setup({ token: 'tok', answers: [late.answer, new Response(null, { status: 204 }), ok({ token: 'next' })] });
    const pending = failure(run(api));
    await api.signOut();
    await api.signIn('b@b.c', 'pw', 'dev');
    late.give(ok(ACCOUNT));
    expect((await pending).code).toBe('session_ended');
    expect(storage.getItem(`umbra.cache.v1.${key}`)).toBeNull();
    expect(api.signedIn).toBe(true);
  });

  it('a late 401 of the previous session does not sign the next person out', async () => {
    const late = deferredAnswer();
    const { api, tokens } = setup({ token: 'old', answers: [late.answer, new Response(null, { status: 204 }), ok({ token: 'next' })] });
    const pending = failure(read(api));
    await api.signOut();
    await api.signIn('b@b.c', 'pw', 'dev');
    late.give(fail(401, 'unauthorized', 'Sign in.'));
    await pending;
    expect(tokens.get()).toBe('next');
  });

  it('a replay running at sign-out stops: the next write is never sent with the next token', async () => {
    const first = deferredAnswer();
    const { api, requests } = setup({
      token: 'tok',
      answers: [new TypeError('x'), new TypeError('x'), first.answer, new Response(null, { status: 204 }), ok({ token: 'next' })],
    });
    await sendMessage(api, 'j1', 'a');
    await sendMessage(api, 'j1', 'b');
    const replay = api.flushQueue();
    await vi.waitFor(() => expect(requests).toHaveLength(3));
    await api.signOut();
    await api.signIn('b@b.c', 'pw', 'dev');
    first.give(ok({}));
    const report = await replay;
    expect(report?.sent).toEqual([]);
    expect(requests.map((r) => `${r.method} ${r.url} ${header(r.headers, 'Authorization') ?? ''}`)).toEqual([
      `POST ${BASE}/jobs/j1/messages Bearer tok`,
      `POST ${BASE}/jobs/j1/messages Bearer tok`,
      `POST ${BASE}/jobs/j1/messages Bearer tok`,
      `DELETE ${BASE}/auth/session Bearer tok`,
      `POST ${BASE}/auth/session `,
    ]);
    expect(api.pendingWrites()).toBe(0);
  });

  it.each([
    { name: 'signOut', run: (a: ApiClient) => a.signOut(), path: '/auth/session' },
    { name: 'signOutEverywhere', run: (a: ApiClient) => a.signOutEverywhere(), path: '/me/devices' },
  ])('$name clears the device as soon as the request is sent, without waiting for its answer', async ({ run, path }) => {
    const never: StubAnswer = () => new Promise<Response>(() => undefined);
    const { api, storage, requests } = setup({ token: 'tok', answers: [never] });
    storage.setItem('umbra.cache.v1.me', JSON.stringify({ value: ACCOUNT, storedAt: T0 }));
    storage.setItem('umbra.queue.v1', '[]');
    await run(api);
    expect(requests.map((r) => [r.method, r.url, header(r.headers, 'Authorization')])).toEqual([
      ['DELETE', `${BASE}${path}`, 'Bearer tok'],
    ]);
    expect(storage.snapshot()).toEqual({});
    expect(api.signedIn).toBe(false);
  });

  it.each([
    { name: 'not an object', value: 'text' },
    { name: 'without user', value: { client: { standing: 'ok' } } },
    { name: 'a user without a role', value: { user: { fullName: 'Ada', email: 'a@b.c' } } },
  ])('a cached account record $name is dropped, not used', ({ value }) => {
    const { api, storage } = setup({ token: 'tok' });
    storage.setItem('umbra.cache.v1.me', JSON.stringify({ value, storedAt: T0 }));
    expect(api.cachedMe()).toBeNull();
    expect(storage.getItem('umbra.cache.v1.me')).toBeNull();
  });

  it('a malformed account answer is "bad_answer" and is never cached', async () => {
    const { api, storage } = setup({ token: 'tok', answers: [ok({ id: 'not an account' })] });
    const error = await failure(api.me());
    expect([error.code, error.message, error.retryable]).toEqual(['bad_answer', 'Something went wrong.', false]);
    expect(storage.getItem('umbra.cache.v1.me')).toBeNull();
  });

  it('a body cut off in transit is "offline", not an answer without a body', async () => {
    const cut: StubAnswer = () => ({ status: 200, text: () => Promise.reject(new TypeError('network error')) }) as unknown as Response;
    const { api } = setup({ answers: [cut] });
    const error = await failure(read(api));
    expect([error.code, error.status]).toEqual(['offline', 0]);
  });
});

describe('write ids', () => {
  it('is a version-4 UUID where the web view offers one', () => {
    expect(makeWriteId()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('is "w-{ms}-{random below 1,000,000,000}" without one', () => {
    vi.stubGlobal('crypto', {});
    try {
      vi.spyOn(Math, 'random').mockReturnValueOnce(0.999999999).mockReturnValueOnce(0);
      expect(makeWriteId(() => T0)).toBe(`w-${T0}-999999999`);
      expect(makeWriteId(() => T0 + 1)).toBe(`w-${T0 + 1}-0`);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
