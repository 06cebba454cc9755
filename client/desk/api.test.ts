import { expectSends, type OperationCase } from '../core/api/testing';
import {
  auditTrail,
  businessFigures,
  checkCertificate,
  clearFaaRecheck,
  decideMechanic,
  deskConfig,
  deskJob,
  deskReports,
  holdJob,
  lookupUser,
  matchJob,
  monitoredChats,
  overview,
  reconcileJob,
  resolveReport,
  retryMessage,
  runConfigStep,
  setJobStatus,
  setSuspension,
  supportAction,
} from './api';
import { CONFIG, METRICS } from './testing';

/** An answer that fits the schema of every operation below, so each call completes. */
const ANSWER = {};
const OVERVIEW = {
  status: { lines: [] },
  counts: { open: 0, unassigned: 0, pendingMechanics: 0, openReports: 0 },
  owed: { totalCents: 0, rows: [] },
  queue: { rows: [], total: 0, next: null },
};
const DESK_JOB = {
  id: 'j1',
  tail: 'N1',
  airport: 'KAPA',
  urgency: 'GROUNDED_NOW',
  status: 'SUBMITTED',
  aircraft: 'A',
  issue: 'I',
  postedAt: '2026-01-01T00:00:00Z',
  contact: { name: 'n', phone: 'p', email: 'e' },
  payment: { status: 'UNPAID' },
  timeline: [],
  match: { closed: false, candidates: [], total: 0 },
};

describe('desk operations', () => {
  const rows: OperationCase[] = [
    { op: 'overview without filters', run: (a) => overview(a, {}), method: 'GET', path: '/admin/overview', answer: OVERVIEW },
    {
      op: 'overview with unset filters',
      run: (a) => overview(a, { q: '', r: null, find: undefined }),
      method: 'GET',
      path: '/admin/overview',
      answer: OVERVIEW,
    },
    {
      op: 'overview with filters',
      run: (a) => overview(a, { search: 'N1 2', q: 'c1', tab: 'open' }),
      method: 'GET',
      path: '/admin/overview?q=c1&tab=open&search=N1%202',
      answer: OVERVIEW,
    },
    { op: 'monitoredChats', run: (a) => monitoredChats(a), method: 'GET', path: '/admin/conversations', answer: [] },
    { op: 'deskJob', run: (a) => deskJob(a, 'j1'), method: 'GET', path: '/admin/jobs/j1', answer: DESK_JOB },
    {
      op: 'matchJob',
      run: (a) => matchJob(a, 'j1', 'm1'),
      method: 'POST',
      path: '/admin/jobs/j1/match',
      body: { mechanicId: 'm1' },
      answer: { mechanicName: 'M' },
    },
    {
      op: 'holdJob without reason',
      run: (a) => holdJob(a, 'j1', true),
      method: 'POST',
      path: '/admin/jobs/j1/hold',
      body: { freeze: true, reason: '' },
    },
    {
      op: 'setJobStatus',
      run: (a) => setJobStatus(a, 'j1', 'COMPLETE', 'n'),
      method: 'POST',
      path: '/admin/jobs/j1/status',
      body: { status: 'COMPLETE', note: 'n' },
    },
    { op: 'reconcileJob', run: (a) => reconcileJob(a, 'j1'), method: 'POST', path: '/admin/jobs/j1/reconcile', body: {} },
    { op: 'auditTrail without filters', run: (a) => auditTrail(a), method: 'GET', path: '/admin/audit', answer: { rows: [] } },
    {
      op: 'auditTrail with filters',
      run: (a) => auditTrail(a, { after: 'c2', type: 'job' }),
      method: 'GET',
      path: '/admin/audit?type=job&after=c2',
      answer: { rows: [] },
    },
    {
      op: 'decideMechanic',
      run: (a) => decideMechanic(a, 'm1', 'VERIFIED'),
      method: 'POST',
      path: '/admin/mechanics/m1/verification',
      body: { status: 'VERIFIED' },
    },
    { op: 'checkCertificate', run: (a) => checkCertificate(a, 'm1'), method: 'POST', path: '/admin/mechanics/m1/cert-check', body: {} },
    {
      op: 'setSuspension without reason',
      run: (a) => setSuspension(a, 'm1', false),
      method: 'POST',
      path: '/admin/mechanics/m1/suspension',
      body: { suspend: false, reason: '' },
    },
    {
      op: 'clearFaaRecheck',
      run: (a) => clearFaaRecheck(a, 'm1', 'checked'),
      method: 'DELETE',
      path: '/admin/mechanics/m1/faa-recheck',
      body: { note: 'checked' },
    },
    {
      op: 'lookupUser',
      run: (a) => lookupUser(a, 'a+b@c.d'),
      method: 'GET',
      path: '/admin/users?email=a%2Bb%40c.d',
      answer: { found: false },
    },
    {
      op: 'supportAction',
      run: (a) => supportAction(a, 'clear_lockout', 'e'),
      method: 'POST',
      path: '/admin/users/support',
      body: { action: 'clear_lockout', email: 'e', reason: '' },
    },
    { op: 'deskReports', run: (a) => deskReports(a), method: 'GET', path: '/admin/incidents', answer: { open: [] } },
    {
      op: 'resolveReport',
      run: (a) => resolveReport(a, 'r1', 'CLOSED'),
      method: 'POST',
      path: '/admin/incidents/r1',
      body: { status: 'CLOSED', note: '' },
    },
    { op: 'businessFigures', run: (a) => businessFigures(a), method: 'GET', path: '/admin/metrics', answer: METRICS },
    { op: 'deskConfig', run: (a) => deskConfig(a), method: 'GET', path: '/admin/config', answer: CONFIG },
    {
      op: 'runConfigStep',
      run: (a) => runConfigStep(a, 'drain'),
      method: 'POST',
      path: '/admin/config/drain',
      body: {},
      answer: { ok: true, message: 'Sent 2.' },
    },
    {
      op: 'retryMessage',
      run: (a) => retryMessage(a, 'o1'),
      method: 'POST',
      path: '/admin/outbox/o1/retry',
      body: {},
      answer: { revived: true },
    },
  ];

  it.each(rows)('$op sends $method $path', (row) => expectSends(row, ANSWER));
});
