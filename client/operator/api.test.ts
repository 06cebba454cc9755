import { ok, setupApi, BASE } from '../core/api/testing';
import type { ApiClient } from '../core/api';
import { activity, aircraft, spend, spendCsv, spendLedger } from './api';

/** An answer that fits the schema of every operation below, so each call completes. */
const ANSWER = {};

describe('operator operations', () => {
  type Row = { op: string; run: (api: ApiClient) => Promise<unknown>; method: string; path: string; body?: unknown; answer?: unknown };
  const rows: Row[] = [
    { op: 'activity', run: (a) => activity(a), method: 'GET', path: '/me/activity', answer: [] },
    { op: 'aircraft', run: (a) => aircraft(a), method: 'GET', path: '/me/aircraft' },
    { op: 'spend', run: (a) => spend(a), method: 'GET', path: '/me/spend' },
    { op: 'spendLedger', run: (a) => spendLedger(a), method: 'GET', path: '/me/spend/ledger' },
    { op: 'spendCsv', run: (a) => spendCsv(a), method: 'GET', path: '/me/spend/csv' },
  ];

  it.each(rows)('$op sends $method $path', async ({ run, method, path, body, answer = ANSWER }) => {
    const { api, requests } = setupApi({ token: 'tok', answers: [ok(answer)] });
    await run(api);
    expect(requests).toHaveLength(1);
    expect(requests[0]!.method).toBe(method);
    expect(requests[0]!.url).toBe(`${BASE}${path}`);
    if (body === undefined) expect(requests[0]!.hasBody).toBe(false);
    else expect(JSON.parse(requests[0]!.body!)).toEqual(body);
  });
});
