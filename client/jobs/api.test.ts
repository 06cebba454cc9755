import { BASE, T0, expectSends, failure, header, ok, setupApi, type OperationCase, type StubAnswer } from '../core/api/testing';
import type { ApiClient } from '../core/api';
import {
  acceptJob,
  addPhoto,
  advanceJob,
  appendPendingMessage,
  cachedBoard,
  cachedJob,
  cachedMine,
  cancelJob,
  cancellationTerms,
  chooseMechanic,
  closeOut,
  closeOutTerms,
  correctSummary,
  incidents,
  jobChat,
  leaveReview,
  mechanicProfile,
  photos,
  postJob,
  records,
  refreshBoard,
  refreshJob,
  refreshMine,
  reportIncident,
  respondToJob,
  searchAirports,
  sendMessage,
  setEta,
  sharePosition,
  startPayment,
  stopSharingPosition,
  withdrawResponse,
} from './api';

/** A job list item. */
export const JOB = {
  id: 'j1',
  tail: 'N1',
  status: 'SUBMITTED',
  urgency: 'GROUNDED_NOW',
  matchMode: 'FIRST',
  airport: 'KAPA',
  aircraft: 'King Air',
  issue: 'Flat tyre',
  postedAt: '2026-03-01T12:00:00Z',
};

/** An answer that fits the schema of every operation below, so each call completes. */
const ANSWER = {
  ...JOB,
  message: 'm',
  notice: 'n',
  records: [],
  uploadUrl: 'https://store.test/u',
  photoId: 'p1',
  viewerRole: 'OPERATOR',
  open: true,
  messages: [],
  explanation: 'e',
  feeCents: 0,
  allowed: true,
  checkoutUrl: 'https://pay.test/x',
};

describe('jobs operations', () => {
  const rows: OperationCase[] = [
    { op: 'refreshBoard', run: (a) => refreshBoard(a), method: 'GET', path: '/jobs', answer: [] },
    { op: 'refreshMine', run: (a) => refreshMine(a), method: 'GET', path: '/me/jobs', answer: [] },
    { op: 'refreshJob', run: (a) => refreshJob(a, 'j1'), method: 'GET', path: '/jobs/j1' },
    { op: 'postJob', run: (a) => postJob(a, { tail: 'N1' }), method: 'POST', path: '/jobs', body: { tail: 'N1' } },
    { op: 'acceptJob', run: (a) => acceptJob(a, 'j1'), method: 'POST', path: '/jobs/j1/acceptance' },
    {
      op: 'respondToJob',
      run: (a) => respondToJob(a, 'j1', 45, 'soon'),
      method: 'PUT',
      path: '/jobs/j1/responses',
      body: { etaMinutes: 45, note: 'soon' },
    },
    { op: 'withdrawResponse', run: (a) => withdrawResponse(a, 'j1'), method: 'DELETE', path: '/jobs/j1/responses' },
    {
      op: 'chooseMechanic',
      run: (a) => chooseMechanic(a, 'j1', 'm1'),
      method: 'POST',
      path: '/jobs/j1/choice',
      body: { mechanicId: 'm1' },
    },
    { op: 'cancellationTerms', run: (a) => cancellationTerms(a, 'j1'), method: 'GET', path: '/jobs/j1/cancellation' },
    { op: 'cancelJob', run: (a) => cancelJob(a, 'j1'), method: 'POST', path: '/jobs/j1/cancellation' },
    { op: 'startPayment', run: (a) => startPayment(a, 'j1'), method: 'POST', path: '/jobs/j1/payment' },
    {
      op: 'leaveReview',
      run: (a) => leaveReview(a, 'j1', 4, 'ok'),
      method: 'POST',
      path: '/jobs/j1/reviews',
      body: { rating: 4, comment: 'ok' },
    },
    { op: 'records', run: (a) => records(a, 'j1'), method: 'GET', path: '/jobs/j1/records' },
    {
      op: 'advanceJob',
      run: (a) => advanceJob(a, 'j1', 'EN_ROUTE'),
      method: 'POST',
      path: '/jobs/j1/progress',
      body: { status: 'EN_ROUTE' },
    },
    {
      op: 'sharePosition',
      run: (a) => sharePosition(a, 'j1', { latitude: 1, longitude: 2, accuracyM: 5, at: 'T' }),
      method: 'PUT',
      path: '/jobs/j1/position',
      body: { latitude: 1, longitude: 2, accuracyM: 5, at: 'T' },
    },
    { op: 'stopSharingPosition', run: (a) => stopSharingPosition(a, 'j1'), method: 'DELETE', path: '/jobs/j1/position' },
    {
      op: 'setEta with a time',
      run: (a) => setEta(a, 'j1', '2026-03-01T13:00:00Z'),
      method: 'PUT',
      path: '/jobs/j1/eta',
      body: { eta: '2026-03-01T13:00:00Z' },
    },
    { op: 'setEta with none', run: (a) => setEta(a, 'j1', null), method: 'DELETE', path: '/jobs/j1/eta' },
    { op: 'closeOutTerms', run: (a) => closeOutTerms(a, 'j1'), method: 'GET', path: '/jobs/j1/close-out' },
    { op: 'closeOut', run: (a) => closeOut(a, 'j1', { summary: 's' }), method: 'POST', path: '/jobs/j1/close-out', body: { summary: 's' } },
    {
      op: 'correctSummary',
      run: (a) => correctSummary(a, 'j1', 'r1', 'typo', { summary: 's' }),
      method: 'POST',
      path: '/jobs/j1/corrections',
      body: { summary: 's', supersedesId: 'r1', correctionReason: 'typo' },
    },
    { op: 'jobChat', run: (a) => jobChat(a, 'j1'), method: 'GET', path: '/jobs/j1/chat' },
    { op: 'sendMessage', run: (a) => sendMessage(a, 'j1', 'hi'), method: 'POST', path: '/jobs/j1/messages', body: { body: 'hi' } },
    { op: 'photos', run: (a) => photos(a, 'j1'), method: 'GET', path: '/jobs/j1/photos' },
    { op: 'incidents', run: (a) => incidents(a, 'j1'), method: 'GET', path: '/jobs/j1/incidents' },
    {
      op: 'reportIncident',
      run: (a) => reportIncident(a, 'j1', 'SAFETY', 'd'),
      method: 'POST',
      path: '/jobs/j1/incidents',
      body: { category: 'SAFETY', description: 'd' },
    },
    { op: 'searchAirports', run: (a) => searchAirports(a, 'den ver&x'), method: 'GET', path: '/airports?q=den%20ver%26x', answer: [] },
    { op: 'mechanic', run: (a) => mechanicProfile(a, 'm1'), method: 'GET', path: '/mechanics/m1' },
  ];

  it.each(rows)('$op sends $method $path', (row) => expectSends(row, ANSWER));
});

describe('job reads and messages', () => {
  it.each([
    {
      name: 'board',
      refresh: (a: ApiClient) => refreshBoard(a),
      cached: (a: ApiClient) => cachedBoard(a),
      key: 'board',
      value: [JOB] as unknown,
    },
    {
      name: 'mine',
      refresh: (a: ApiClient) => refreshMine(a),
      cached: (a: ApiClient) => cachedMine(a),
      key: 'mine',
      value: [JOB] as unknown,
    },
    {
      name: 'job',
      refresh: (a: ApiClient) => refreshJob(a, 'j1'),
      cached: (a: ApiClient) => cachedJob(a, 'j1'),
      key: 'job.j1',
      value: JOB,
    },
  ])(
    '$name: caches a checked answer; a malformed answer is "bad_answer" and a malformed cache entry is dropped',
    async ({ refresh, cached, key, value }) => {
      const { api, storage, setNow } = setupApi({ answers: [ok(value), ok({ id: 'j1' })] });
      await expect(refresh(api)).resolves.toEqual({ data: value, ageMs: null, stale: false });
      setNow(T0 + 60_000);
      expect(cached(api)).toEqual({ data: value, ageMs: 60_000, stale: true });
      const error = await failure(refresh(api));
      expect([error.code, error.message, error.retryable]).toEqual(['bad_answer', 'Something went wrong.', false]);
      expect(cached(api)?.data).toEqual(value);
      storage.setItem(`umbra.cache.v1.${key}`, JSON.stringify({ value: { tail: 'no id' }, storedAt: T0 }));
      expect(cached(api)).toBeNull();
      expect(storage.getItem(`umbra.cache.v1.${key}`)).toBeNull();
    },
  );

  it('sendMessage queues offline under the idempotency key it sent', async () => {
    const { api, requests, queued } = setupApi({ token: 'tok', answers: [new TypeError('Failed to fetch')] });
    await expect(sendMessage(api, 'j1', 'On my way')).resolves.toEqual({ delivered: false });
    expect(queued()).toEqual([
      { id: 'id-1', kind: 'message', method: 'POST', path: '/jobs/j1/messages', body: { body: 'On my way' }, queuedAt: T0, attempts: 0 },
    ]);
    expect(header(requests[0]!.headers, 'Idempotency-Key')).toBe('id-1');
  });

  it('appendPendingMessage adds to a cached job, keeps when the job was stored, and ignores a job never cached', async () => {
    const { api, storage, setNow } = setupApi({ answers: [ok(JOB)] });
    appendPendingMessage(api, 'j1', 'hello', 'Ada', T0);
    expect(storage.snapshot()).toEqual({});
    await refreshJob(api, 'j1');
    const later = T0 + 3 * 86_400_000;
    setNow(later);
    appendPendingMessage(api, 'j1', 'hello', 'Ada', later);
    appendPendingMessage(api, 'j1', 'again', 'Ada', later);
    const view = cachedJob(api, 'j1')!;
    expect(view.ageMs).toBe(3 * 86_400_000);
    expect(view.data.messages).toEqual([
      { id: 'pending-id-1', senderRole: 'YOU', senderName: 'Ada', body: 'hello', at: new Date(later).toISOString(), pending: true },
      { id: 'pending-id-2', senderRole: 'YOU', senderName: 'Ada', body: 'again', at: new Date(later).toISOString(), pending: true },
    ]);
  });

  it('postJob never yields a job without an id: a body cut off in transit is "offline"', async () => {
    const cut: StubAnswer = () => ({ status: 201, text: () => Promise.reject(new TypeError('network error')) }) as unknown as Response;
    const { api } = setupApi({ answers: [cut, ok({ tail: 'N1' })] });
    expect((await failure(postJob(api, { tail: 'N1' }))).code).toBe('offline');
    expect((await failure(postJob(api, { tail: 'N1' }))).code).toBe('bad_answer');
  });
});

describe('photo upload', () => {
  const photo = new Blob([new Uint8Array([1, 2, 3, 4])], { type: 'image/jpeg' });
  const slot = () => ok({ uploadUrl: 'https://store.example.test/up/abc?sig=1', contentType: 'image/jpeg', photoId: 'p1' });

  it('asks for an address, puts the bytes with only Content-Type, then confirms', async () => {
    const { api, requests } = setupApi({ token: 'tok', answers: [slot(), new Response(null, { status: 200 }), ok({})] });
    await addPhoto(api, 'j1', photo);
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
    {
      name: 'a 413 from the store',
      put: new Response('too big', { status: 413 }) as StubAnswer,
      expected: ['invalid_request', 'The upload was refused. Try again, or pick a smaller photo.', 413],
    },
    { name: 'no connection to the store', put: new TypeError('Failed to fetch') as StubAnswer, expected: ['offline', 'No connection.', 0] },
    { name: 'a slot without an address', put: null, expected: ['bad_answer', 'Something went wrong.', 200] },
  ])('fails for $name and confirms nothing', async ({ put, expected }) => {
    const answers: StubAnswer[] = put === null ? [ok({ photoId: 'p1' })] : [slot(), put];
    const { api, requests } = setupApi({ answers });
    const error = await failure(addPhoto(api, 'j1', photo));
    expect([error.code, error.message, error.status]).toEqual(expected);
    expect(requests).toHaveLength(answers.length);
  });
});
