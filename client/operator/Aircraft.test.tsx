import { render, screen, within } from '@testing-library/preact';
import { afterAll, beforeAll } from 'vitest';
import { fail } from '../core/api/testing';
import { account, routedApi, spyNav } from '../jobs/testing';
import { AircraftPage } from './Aircraft';
import { dueDistance } from './aircraft';

function open(overview: unknown) {
  const { api } = routedApi({ 'GET /me/aircraft': overview });
  const nav = spyNav();
  render(<AircraftPage api={api} me={account('OPERATOR')} nav={nav} entry={{ kind: 'aircraft' }} />);
  return nav;
}

const ad = (id: string, extra: Record<string, unknown>) => ({
  id,
  adNumber: id,
  description: 'Trim cable wear',
  method: null,
  compliedAt: '2026-06-01',
  nextDueAt: null,
  nextDueAtHours: null,
  overdueByDate: false,
  requestId: `job-${id}`,
  ...extra,
});

const plane = (tail: string, extra: Record<string, unknown>) => ({
  tail,
  makeModel: 'Cessna 208B',
  jobs: 3,
  costedJobs: 3,
  totalCents: 150000,
  lastWorkedAt: '2026-11-30T18:00:00Z',
  latestTimeInService: 3042.6,
  upcomingAds: [],
  ...extra,
});

describe('the Aircraft tab (in America/Denver)', () => {
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = 'America/Denver';
  });
  afterAll(() => {
    process.env.TZ = zone;
  });

  it('counts overdue directives over every aircraft and words each item', async () => {
    open({
      scopeNotice: 'Only what went through here.',
      truncated: true,
      aircraft: [
        plane('N17KD', {
          costedJobs: 2,
          upcomingAds: [
            ad('2020-18-03', { nextDueAt: '2026-01-01', overdueByDate: true, method: 'Visual' }),
            ad('2021-07-02', { nextDueAt: '2027-01-01', nextDueAtHours: 3300 }),
            ad('2019-24-51', { nextDueAtHours: 1912.3, compliedAt: null }),
            ad('2018-01-01', {}),
          ],
        }),
        plane('N240EA', { upcomingAds: [ad('2022-02-02', { nextDueAt: '2025-05-05', overdueByDate: true })] }),
        plane('N8823P', { jobs: 1, costedJobs: 0, totalCents: 0, lastWorkedAt: null, latestTimeInService: null }),
      ],
    });
    expect((await screen.findByRole('alert')).textContent).toMatch(/^2 recurring directives have passed the next-due date recorded here\./);
    expect(screen.getByText(/^You have more jobs than this reads at once/)).toBeTruthy();
    const [caravan, phenom, malibu] = screen.getAllByRole('region');
    expect(within(caravan!).getByText('Directive overdue')).toBeTruthy();
    expect(within(phenom!).getByText('Directive overdue')).toBeTruthy();
    expect(within(malibu!).queryByText('Directive overdue')).toBeNull();
    expect(caravan!.textContent).toContain('$1,500 (2 of 3 costed)');
    expect(phenom!.textContent).not.toContain('costed)');
    expect(caravan!.textContent).toContain('3042.6 hr, as last recorded');
    // Calendar dates are the days recorded, not the evening before.
    expect(within(caravan!).getByText('Was due: Jan 1, 2026')).toBeTruthy();
    expect(within(caravan!).getByText('Next due: Jan 1, 2027 or 3300 hr in service')).toBeTruthy();
    expect(within(caravan!).getByText('Next due: 1912.3 hr in service')).toBeTruthy();
    expect(within(caravan!).getByText('Next due not stated')).toBeTruthy();
    expect(within(caravan!).getAllByText(/^Hours-based/)).toHaveLength(1);
    expect(caravan!.textContent).toContain('Complied with Jun 1, 2026 · see the job');
    expect(caravan!.textContent).toContain('Complied with on an earlier job · see the job');
    expect(caravan!.textContent).toContain('Method: Visual');
    expect(malibu!.textContent).toContain('Last worked—');
    expect(malibu!.textContent).toContain('Time in service—');
    expect(within(malibu!).getByText('That does not mean none are due.').tagName).toBe('STRONG');
  }, 30_000);

  it('takes the singular for one overdue directive, and says when there are no aircraft', async () => {
    open({
      scopeNotice: '',
      truncated: false,
      aircraft: [plane('N1', { upcomingAds: [ad('A', { nextDueAt: '2020-01-01', overdueByDate: true })] })],
    });
    expect((await screen.findByRole('alert')).textContent).toMatch(/^1 recurring directive has passed/);
  });

  it('shows the load failure and no aircraft', async () => {
    open(() => fail(500, 'internal', 'Boom.'));
    expect(await screen.findByText('Your aircraft could not be loaded.')).toBeTruthy();
  });
});

describe('the distance to a due date', () => {
  const d = (nextDueAt: string, overdueByDate: boolean) => ad('X', { nextDueAt, overdueByDate }) as Parameters<typeof dueDistance>[0];
  const evening = new Date(2027, 0, 3, 20, 0);
  it.each([
    ['2027-01-15', false, 'due in 12 days'],
    ['2027-01-03', false, 'due today'],
    // The service's day has already moved on: it is overdue there, and "due today" would contradict it.
    ['2027-01-03', true, null],
    ['2027-01-01', true, '2 days ago'],
    // Not yet overdue for the service, while the local day is past it.
    ['2027-01-02', false, null],
  ])('due %s, overdue %s: %s', (date, overdue, words) => {
    const text = dueDistance(d(date, overdue), evening);
    if (words === null) expect(text).toBeNull();
    else expect(text).toContain(words);
  });
});
