import { ok, setupApi, BASE } from '../core/api/testing';
import type { ApiClient } from '../core/api';
import { earnings, earningsCsv, earningsLedger, notifyPrefs, setAvailability, setNotifyPrefs, startIdCheck, startPayoutSetup } from './api';

/** An answer that fits the schema of every operation below, so each call completes. */
const ANSWER = { isAvailable: true, url: 'https://id.test/x', filename: 'e.csv', csv: 'a' };

describe('mechanic operations', () => {
  type Row = { op: string; run: (api: ApiClient) => Promise<unknown>; method: string; path: string; body?: unknown; answer?: unknown };
  const rows: Row[] = [
    { op: 'earnings', run: (a) => earnings(a), method: 'GET', path: '/me/earnings' },
    { op: 'earningsLedger', run: (a) => earningsLedger(a), method: 'GET', path: '/me/earnings/ledger' },
    { op: 'earningsCsv', run: (a) => earningsCsv(a), method: 'GET', path: '/me/earnings/csv' },
    { op: 'notifyPrefs', run: (a) => notifyPrefs(a), method: 'GET', path: '/me/notifications' },
    {
      op: 'setNotifyPrefs',
      run: (a) => setNotifyPrefs(a, { notify: 'ALL', quietHours: null }),
      method: 'PUT',
      path: '/me/notifications',
      body: { notify: 'ALL', quietHours: null },
    },
    { op: 'setAvailability', run: (a) => setAvailability(a, true), method: 'PUT', path: '/me/availability', body: { available: true } },
    { op: 'startIdCheck', run: (a) => startIdCheck(a), method: 'POST', path: '/me/identity' },
    { op: 'startPayoutSetup', run: (a) => startPayoutSetup(a), method: 'POST', path: '/me/payouts' },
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
