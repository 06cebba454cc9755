// Test fixtures of the desk's figures and configuration, small and as the service sends them. Used only by tests.

/** Business figures for a busy window, every compared figure with a change. */
export const METRICS = {
  windowDays: 30,
  feePct: 12,
  now: {
    liquidity: { posted: 12, accepted: 9, fillRatePct: 75, medianTimeToAcceptMins: 135, openNow: 3, oldestOpenHours: 25 },
    money: {
      gmvCents: 1_250_000,
      paidJobs: 1,
      platformFeeCents: 150_000,
      takeRatePct: 8.3,
      avgOrderValueCents: 1_250_000,
      leakageCents: 550_000,
      recordedWorkCents: 1_800_000,
    },
    marketplace: {
      repeatRatePct: 66.66666666666667,
      repeatOperators: 2,
      operatorsWhoPosted: 3,
      operators: 5,
      mechanicsVerified: 7,
      mechanics: 11,
      mechanicsActive: 4,
    },
    quality: {
      cancelledPct: 8.3,
      refundedPct: 0,
      avgRating: 4.5,
      reviews: 1,
      frozenJobs: 1,
      suspendedMechanics: 0,
      closedOutWithoutCost: 2,
      closedOutTotal: 6,
    },
  },
  change: {
    posted: 20,
    fillRatePct: -12,
    medianTimeToAcceptMins: -12,
    gmvCents: null,
    platformFeeCents: 0.0000001,
    takeRatePct: 5,
    avgOrderValueCents: null,
    mechanicsActive: 0,
    cancelledPct: -12,
    refundedPct: 12,
  },
};

/** A configuration with one broken line, lines to set up, a stale build and one e-mail that gave up. */
export const CONFIG = {
  summary: { broken: 2, total: 5, working: 1, toDo: 1, onPurpose: 1 },
  lines: [
    { key: 'mail', label: 'Email', state: 'down', detail: '2 e-mails have waited more than an hour.', setup: null },
    {
      key: 'airports',
      label: 'Airports',
      state: 'ok',
      detail: '4,100 airports imported.',
      setup: null,
    },
    { key: 'faa', label: 'FAA registry', state: 'degraded', detail: 'The last registry file is 40 days old.', setup: null },
    {
      key: 'alerting',
      label: 'Alerting',
      state: 'not_configured',
      detail: 'No alert sink is set.',
      setup: { waitsOn: 'A chat workspace to post into.', steps: ['Create an incoming webhook.', 'Set ALERT_WEBHOOK_URL.'] },
    },
    {
      key: 'sms',
      label: 'Text messages',
      state: 'not_configured',
      detail: 'Texts are not sent.',
      setup: { onPurpose: 'Operators are e-mailed instead.', steps: ['Buy a number.'] },
    },
  ],
  builds: [
    { platform: 'windows', version: '0.2.2', devices: 4, stale: false },
    { platform: 'windows', version: '0.1.0', devices: 3, stale: true },
    { platform: null, version: null, devices: 2, stale: true },
  ],
  minimumVersion: '0.2.0',
  deadLetters: [
    {
      id: 'm1',
      subject: 'Your job N412CJ is matched',
      kind: 'job_matched',
      recipient: 'ops@fail.test',
      attempts: 5,
      createdAt: '2026-03-01T10:00:00Z',
      lastError: 'mailbox unavailable',
    },
  ],
};
