import { render, screen, within } from '@testing-library/preact';
import type { Navigator } from '../core/app/registry';
import { fail, ok, setupApi } from '../core/api/testing';
import { BusinessSection } from './Business';
import { BusinessFiguresSchema, figureGroups, type BusinessFigures } from './business';
import { METRICS } from './testing';
import * as v from 'valibot';

const figures = (patch: (m: typeof METRICS) => void = () => undefined): BusinessFigures => {
  const copy = structuredClone(METRICS);
  patch(copy);
  return v.parse(BusinessFiguresSchema, copy);
};

function mount(...answers: Response[]) {
  const setup = setupApi({ token: 't', answers });
  const nav = { signedOut: vi.fn() } as unknown as Navigator;
  render(<BusinessSection api={setup.api} nav={nav} />);
  return { ...setup, nav };
}

/** The tile of one figure, by its label. */
const tile = (label: string) => screen.getByText(label, { selector: 'dt' }).parentElement!;

describe('the business figures as laid out', () => {
  const byLabel = new Map(figureGroups(figures()).flatMap((g) => g.figures.map((f) => [f.label, f])));

  it.each([
    { label: 'Fill rate', value: '75%', beneath: '9 of 12 posted', comparison: { text: '▼ 12% vs previous', tone: 'bad' } },
    {
      label: 'Median time to accept',
      value: '2h 15m',
      beneath: 'posted → mechanic accepted',
      comparison: { text: '▼ 12% vs previous', tone: 'good' },
    },
    { label: 'Open right now', value: '3', beneath: 'oldest waiting 25h', style: 'alert' },
    { label: 'Jobs posted', value: '12', comparison: { text: '▲ 20% vs previous', tone: 'good' } },
    { label: 'GMV', value: '$12,500', beneath: '1 paid job', comparison: null },
    { label: 'Platform revenue', value: '$1,500', beneath: 'nominal fee 12%', comparison: { text: 'unchanged', tone: 'neutral' } },
    {
      label: 'Effective take rate',
      value: '8.3%',
      beneath: 'against all work done here',
      comparison: { text: '▲ 5% vs previous', tone: 'good' },
    },
    { label: 'Average order', value: '$12,500', comparison: null },
    { label: 'Repeat operators', value: '66.7%', beneath: '2 of 3 posted twice', style: 'highlight' },
    { label: 'Operators', value: '5', beneath: '3 have posted' },
    { label: 'Verified mechanics', value: '7', beneath: 'of 11 signed up' },
    { label: 'Active mechanics', value: '4', beneath: 'accepted a job this window', comparison: { text: 'unchanged', tone: 'neutral' } },
    { label: 'Cancelled', value: '8.3%', comparison: { text: '▼ 12% vs previous', tone: 'good' } },
    { label: 'Refunded', value: '0%', comparison: { text: '▲ 12% vs previous', tone: 'bad' } },
    { label: 'Average rating', value: '4.50', beneath: '1 review' },
    { label: 'On hold', value: '1', beneath: '1 job, 0 mechanics', style: 'alert' },
  ])('$label', ({ label, ...expected }) => {
    expect(byLabel.get(label)).toEqual({ label, ...expected });
  });

  it.each([
    { name: 'exactly 24 hours', hours: 24, style: undefined, beneath: 'oldest waiting 24h' },
    { name: '25 hours', hours: 25, style: 'alert', beneath: 'oldest waiting 25h' },
    { name: 'nothing waiting', hours: null, style: undefined, beneath: 'nothing waiting' },
  ])('the oldest open job at $name', ({ hours, style, beneath }) => {
    const open = figureGroups(figures((m) => (m.now.liquidity.oldestOpenHours = hours as number)))[0]!.figures[2]!;
    expect({ style: open.style, beneath: open.beneath }).toEqual({ style, beneath });
  });

  it('reads nulls as dashes and plurals for many', () => {
    const groups = figureGroups(
      figures((m) => {
        m.now.liquidity.fillRatePct = null as unknown as number;
        m.now.liquidity.medianTimeToAcceptMins = null as unknown as number;
        m.now.money.gmvCents = null as unknown as number;
        m.now.money.paidJobs = 2;
        m.now.quality.avgRating = null as unknown as number;
        m.now.quality.reviews = 0;
        m.now.quality.frozenJobs = 0;
        m.now.quality.suspendedMechanics = 2;
      }),
    );
    const [liquidity, money, , quality] = groups;
    expect([liquidity!.figures[0]!.value, liquidity!.figures[1]!.value, money!.figures[0]!.value]).toEqual(['—', '—', '—']);
    expect(money!.figures[0]!.beneath).toBe('2 paid jobs');
    expect(quality!.figures.slice(2).map((f) => [f.value, f.beneath])).toEqual([
      ['—', '0 reviews'],
      ['2', '0 jobs, 2 mechanics'],
    ]);
  });
});

describe('the business section', () => {
  it('shows the four groups with the leakage and no-cost callouts, changes marked good or bad', async () => {
    const { requests } = mount(ok(METRICS));
    expect(
      await screen.findByText('Last 30 days, compared with the 30 before. Owner-only — dispatchers do not see this page.'),
    ).toBeVisible();
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent)).toEqual([
      'Liquidity',
      'Money',
      'Marketplace',
      'Quality and risk',
    ]);
    expect(within(tile('Cancelled')).getByText('▼ 12% vs previous')).toHaveClass('delta-good');
    expect(within(tile('Fill rate')).getByText('▼ 12% vs previous')).toHaveClass('delta-bad');
    expect(within(tile('Fill rate')).getByText('▼ 12% vs previous')).toHaveTextContent('▼ 12% vs previous (bad)');
    expect(within(tile('GMV')).queryByText(/vs previous|unchanged/)).toBeNull();
    expect(tile('Open right now')).toHaveClass('alert');
    expect(tile('Repeat operators')).toHaveClass('highlight');
    expect(screen.getByText('$5,500 of work was done here but settled elsewhere').parentElement).toHaveTextContent(
      '$5,500 of work was done here but settled elsewhere — mechanics recorded $18,000 of work while $12,500 went through the platform.',
    );
    expect(screen.getByText('2 of 6 closed-out jobs have no cost recorded.').parentElement).toHaveTextContent(
      '2 of 6 closed-out jobs have no cost recorded. Those are invisible to revenue and to the rate data behind the estimates operators see before posting.',
    );
    expect(screen.queryByText(/No activity in this window yet/)).toBeNull();
    expect(
      screen.getByText(
        'Figures come from completion summaries and Stripe payment status. GMV counts only money that moved through the platform.',
      ),
    ).toBeVisible();
    expect(requests.map((r) => `${r.method} ${new URL(r.url).pathname}`)).toEqual(['GET /api/v1/admin/metrics']);
  });

  it('says an empty window is zero rather than bad, with no leakage or no-cost callout', async () => {
    mount(
      ok(
        figures((m) => {
          m.now.liquidity.posted = 0;
          m.now.money.paidJobs = 0;
          m.now.money.leakageCents = 0;
          m.now.quality.closedOutWithoutCost = 0;
        }),
      ),
    );
    const callout = await screen.findByText(/No activity in this window yet/);
    expect(callout).toHaveTextContent(
      'No activity in this window yet, so the figures below are zero rather than bad. The two worth watching first are fill rate and median time to accept — everything else is downstream of whether a grounded aircraft actually gets a mechanic.',
    );
    expect(screen.queryByText(/settled elsewhere/)).toBeNull();
    expect(screen.queryByText(/closed-out jobs have no cost/)).toBeNull();
  });

  it.each([
    {
      name: 'a dispatcher (not_found)',
      answer: () => fail(404, 'not_found', 'Not found.'),
      text: 'This account cannot open this page. Vazovodo needs two-step sign-in turned on, under Account.',
    },
    {
      name: 'a service fault',
      answer: () => fail(500, 'internal', 'Boom.'),
      text: 'The business figures did not load. Come back to it to try again.',
    },
  ])('words the refusal of $name', async ({ answer, text }) => {
    mount(answer());
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.queryByText('Loading the figures…')).toBeNull();
  });

  it('signs out on a 401', async () => {
    const { nav } = mount(fail(401, 'unauthorized', 'Sign in again.'));
    await vi.waitFor(() => expect(nav.signedOut).toHaveBeenCalled());
  });
});
