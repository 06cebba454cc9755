import { expectSends, type OperationCase } from '../core/api/testing';
import {
  earnings,
  earningsCsv,
  earningsLedger,
  mechanicProfile,
  notifyPrefs,
  setAvailability,
  setNotifyPrefs,
  startIdCheck,
  startPayoutSetup,
} from './api';

/** An answer that fits the schema of every operation below, so each call completes. */
const ANSWER = {
  isAvailable: true,
  url: 'https://id.test/x',
  filename: 'e.csv',
  csv: 'a',
  notify: true,
  quietHours: null,
  fullName: 'Max',
  totals: {},
  lines: [],
};

describe('mechanic operations', () => {
  const rows: OperationCase[] = [
    { op: 'earnings', run: (a) => earnings(a), method: 'GET', path: '/me/earnings' },
    { op: 'earningsLedger', run: (a) => earningsLedger(a), method: 'GET', path: '/me/earnings/ledger' },
    { op: 'earningsCsv', run: (a) => earningsCsv(a), method: 'GET', path: '/me/earnings/csv' },
    { op: 'notifyPrefs', run: (a) => notifyPrefs(a), method: 'GET', path: '/me/notifications' },
    {
      op: 'setNotifyPrefs',
      run: (a) => setNotifyPrefs(a, { notify: true, quietHours: { start: 22, end: 6, timeZone: 'America/Denver' } }),
      method: 'PUT',
      path: '/me/notifications',
      body: { notify: true, quietHours: { start: 22, end: 6, timeZone: 'America/Denver' } },
    },
    { op: 'setAvailability', run: (a) => setAvailability(a, true), method: 'PUT', path: '/me/availability', body: { available: true } },
    { op: 'startIdCheck', run: (a) => startIdCheck(a), method: 'POST', path: '/me/identity' },
    { op: 'mechanicProfile', run: (a) => mechanicProfile(a, 'u_1'), method: 'GET', path: '/mechanics/u_1' },
    { op: 'startPayoutSetup', run: (a) => startPayoutSetup(a), method: 'POST', path: '/me/payouts' },
  ];

  it.each(rows)('$op sends $method $path', (row) => expectSends(row, ANSWER));
});
