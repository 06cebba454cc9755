import { act, render, screen } from '@testing-library/preact';
import { ArrivalPanel } from './jobParts';
import { reportStatusLabel, roleLabel } from './photos/records';
import { answerDistance, cardDistance, JobCard, statusLabel, StatusSteps, stepStates } from './pieces';
import { makeJob } from './testing';
import { olderJobsLine, pollsJob, showsPay } from './view';

describe('status steps', () => {
  it.each([
    ['SUBMITTED', 'Submitted', ['now', 'next', 'next', 'next', 'next']],
    ['MATCHED', 'Matched', ['done', 'now', 'next', 'next', 'next']],
    ['EN_ROUTE', 'En route', ['done', 'done', 'now', 'next', 'next']],
    ['IN_PROGRESS', 'In progress', ['done', 'done', 'done', 'now', 'next']],
    ['COMPLETE', 'Complete', ['done', 'done', 'done', 'done', 'done']],
    ['CANCELLED', '', null],
    ['ON_ICE', '', null],
  ])('%s', (status, label, states) => {
    expect(stepStates(status)).toEqual(states);
    const { container } = render(<StatusSteps status={status} />);
    if (states === null) expect(container).toBeEmptyDOMElement();
    else expect(screen.getByRole('list')).toHaveAccessibleName(`Progress: ${label}`);
  });

  it('marks the current step for assistive technology', () => {
    render(<StatusSteps status="EN_ROUTE" />);
    expect(screen.getAllByRole('listitem').map((li) => li.getAttribute('aria-current'))).toEqual([null, null, 'step', null, null]);
  });
});

describe('labels of values the service sends', () => {
  // A value that names what every object inherits is as unknown as any other, and reads raw.
  it.each([
    { of: 'status', label: statusLabel, value: 'EN_ROUTE', reads: 'En route' },
    { of: 'status', label: statusLabel, value: 'ON_ICE', reads: 'ON_ICE' },
    { of: 'status', label: statusLabel, value: 'constructor', reads: 'constructor' },
    { of: 'status', label: statusLabel, value: 'toString', reads: 'toString' },
    { of: 'report status', label: reportStatusLabel, value: 'ACKNOWLEDGED', reads: 'Being looked at' },
    { of: 'report status', label: reportStatusLabel, value: 'hasOwnProperty', reads: 'hasOwnProperty' },
    { of: 'role', label: roleLabel, value: 'ADMIN', reads: 'Vazovodo' },
    { of: 'role', label: roleLabel, value: '__proto__', reads: '__proto__' },
    { of: 'role', label: roleLabel, value: 'valueOf', reads: 'valueOf' },
  ])('the $of "$value" reads "$reads"', ({ label, value, reads }) => expect(label(value)).toBe(reads));
});

describe('distance text', () => {
  it.each([
    [0.4, ' · under 1 mi away', ' · on the field'],
    [0.99, ' · under 1 mi away', ' · on the field'],
    [1, ' · 1 mi away', ' · 1 mi away'],
    [7.25, ' · 7 mi away', ' · 7.25 mi away'],
    [12.5, ' · 13 mi away', ' · 12.5 mi away'],
    [null, '', ''],
    [undefined, '', ''],
  ])('%s miles: card "%s", answer "%s"', (miles, card, answer) => {
    expect(cardDistance(miles)).toBe(card);
    expect(answerDistance(miles)).toBe(answer);
  });
});

describe('job card', () => {
  it.each([
    { status: 'SUBMITTED', mode: 'CHOOSE', tag: true },
    { status: 'MATCHED', mode: 'CHOOSE', tag: false },
    { status: 'SUBMITTED', mode: 'FIRST', tag: false },
  ])('"Operator choosing" on a $mode job that is $status: $tag', ({ status, mode, tag }) => {
    render(<JobCard job={makeJob({ status, matchMode: mode })} onOpen={() => undefined} />);
    expect(screen.queryByText('Operator choosing') !== null).toBe(tag);
  });

  it('shows the status in the head and the urgency in the foot only when asked, and a raw unknown status', () => {
    const open = vi.fn();
    const { rerender } = render(<JobCard job={makeJob({ status: 'ON_ICE', miles: 0.4 })} onOpen={open} showStatus />);
    expect(screen.getByText('ON_ICE')).toHaveClass('status-badge');
    expect(screen.getByText(/^Grounded now · Posted/)).toBeInTheDocument();
    expect(screen.getByText(/KAPA · King Air 350 · under 1 mi away/)).toBeInTheDocument();
    screen.getByRole('button', { name: 'N512AB' }).click();
    expect(open).toHaveBeenCalledWith('j1');
    rerender(<JobCard job={makeJob({ status: 'ON_ICE' })} onOpen={open} />);
    expect(screen.queryByText('ON_ICE')).toBeNull();
    expect(screen.getByText('Grounded now')).toHaveClass('urgency-badge');
  });
});

describe('who sees what', () => {
  const roles = ['OPERATOR', 'ADMIN', 'MECHANIC', null];
  const statuses = ['SUBMITTED', 'MATCHED', 'EN_ROUTE', 'IN_PROGRESS', 'COMPLETE', 'CANCELLED'];
  const rows = roles.flatMap((viewerRole) =>
    statuses.flatMap((status) => ['FIRST', 'CHOOSE'].map((matchMode) => ({ viewerRole, status, matchMode }))),
  );
  const expected = ({ viewerRole, status }: (typeof rows)[number]) =>
    viewerRole !== 'MECHANIC' && (status === 'EN_ROUTE' || ((status === 'SUBMITTED' || status === 'MATCHED') && viewerRole !== null));

  it.each(rows)('polling for $viewerRole on a $matchMode job that is $status', (row) => {
    expect(pollsJob(makeJob(row))).toBe(expected(row));
  });

  it('polls exactly in these cases', () => {
    expect(rows.filter(expected).map((r) => `${r.viewerRole} ${r.status} ${r.matchMode}`)).toEqual([
      'OPERATOR SUBMITTED FIRST',
      'OPERATOR SUBMITTED CHOOSE',
      'OPERATOR MATCHED FIRST',
      'OPERATOR MATCHED CHOOSE',
      'OPERATOR EN_ROUTE FIRST',
      'OPERATOR EN_ROUTE CHOOSE',
      'ADMIN SUBMITTED FIRST',
      'ADMIN SUBMITTED CHOOSE',
      'ADMIN MATCHED FIRST',
      'ADMIN MATCHED CHOOSE',
      'ADMIN EN_ROUTE FIRST',
      'ADMIN EN_ROUTE CHOOSE',
      'null EN_ROUTE FIRST',
      'null EN_ROUTE CHOOSE',
    ]);
  });

  const mechanic = { id: 'm1', fullName: 'Sam Ortiz' };
  it.each([
    { why: 'unpaid, budget, mechanic', job: { paymentStatus: 'UNPAID', budgetCents: 45000, mechanic, status: 'MATCHED' }, pay: true },
    { why: 'complete and unpaid', job: { paymentStatus: 'UNPAID', budgetCents: 45000, mechanic, status: 'COMPLETE' }, pay: true },
    {
      why: 'assigned without the mechanic record',
      job: { paymentStatus: 'UNPAID', budgetCents: 45000, isAssigned: true, status: 'IN_PROGRESS' },
      pay: true,
    },
    { why: 'no budget', job: { paymentStatus: 'UNPAID', budgetCents: null, mechanic, status: 'MATCHED' }, pay: false },
    { why: 'already paid', job: { paymentStatus: 'PAID', budgetCents: 45000, mechanic, status: 'MATCHED' }, pay: false },
    { why: 'no payment status', job: { paymentStatus: null, budgetCents: 45000, mechanic, status: 'MATCHED' }, pay: false },
    { why: 'nobody assigned', job: { paymentStatus: 'UNPAID', budgetCents: 45000, status: 'SUBMITTED' }, pay: false },
    { why: 'cancelled', job: { paymentStatus: 'UNPAID', budgetCents: 45000, mechanic, status: 'CANCELLED' }, pay: false },
  ])('Pay shows: $why → $pay', ({ job, pay }) => {
    expect(showsPay(makeJob(job))).toBe(pay);
  });
});

describe('arrival panel', () => {
  afterEach(() => vi.useRealTimers());

  it('keeps counting down between refetches', async () => {
    vi.useFakeTimers({ now: new Date('2026-05-01T12:00:00Z') });
    render(<ArrivalPanel etaAt="2026-05-01T12:20:00Z" />);
    expect(screen.getByText('Mechanic expected in 20 min')).toBeTruthy();
    await act(() => {
      vi.advanceTimersByTime(6 * 60_000);
    });
    expect(screen.getByText('Mechanic expected in 14 min')).toBeTruthy();
  });
});

describe('the line under an own-jobs list the service cut short', () => {
  it.each([
    { count: 0, line: null },
    { count: 199, line: null },
    { count: 200, line: 'Only your newest 200 jobs are listed here; older ones are not shown. Look elsewhere.' },
  ])('$count jobs', ({ count, line }) => {
    expect(olderJobsLine(count, 'Look elsewhere.')).toBe(line);
  });
});
