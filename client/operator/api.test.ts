import { expectSends, type OperationCase } from '../core/api/testing';
import { activity, aircraft, spend, spendCsv, spendLedger } from './api';

/** An answer that fits the schema of every operation below, so each call completes. */
const ANSWER = { aircraft: [], totals: {}, lines: [] };

describe('operator operations', () => {
  const rows: OperationCase[] = [
    { op: 'activity', run: (a) => activity(a), method: 'GET', path: '/me/activity', answer: [] },
    { op: 'aircraft', run: (a) => aircraft(a), method: 'GET', path: '/me/aircraft' },
    { op: 'spend', run: (a) => spend(a), method: 'GET', path: '/me/spend', answer: {} },
    { op: 'spendLedger', run: (a) => spendLedger(a), method: 'GET', path: '/me/spend/ledger' },
    { op: 'spendCsv', run: (a) => spendCsv(a), method: 'GET', path: '/me/spend/csv' },
  ];

  it.each(rows)('$op sends $method $path', (row) => expectSends(row, ANSWER));
});
