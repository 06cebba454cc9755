import { render, screen, within } from '@testing-library/preact';
import type { ApiClient } from '../core/api';
import type { Navigator } from '../core/app/registry';
import type { OverviewPanelProps } from './overviewPanels';
import type { Overview } from './records';
import { RevenuePanel } from './Revenue';
import { withoutCostSentence } from './revenue';

const REVENUE = {
  summary: { jobs: 4, jobsWithCost: 3, totalCents: 480_000, labourCents: 300_000, partsCents: 180_000, averageCents: 160_000 },
  byType: [
    { inspectionType: null, jobs: 2, totalCents: 320_000, averageCents: 160_000 },
    { inspectionType: 'ANNUAL', jobs: 1, totalCents: 160_000, averageCents: 160_000 },
    { inspectionType: 'HUNDRED_HOUR', jobs: 1, totalCents: 0, averageCents: null },
    { inspectionType: 'CUSTOM_CHECK', jobs: 0, totalCents: 0, averageCents: null },
  ],
  feeCents: 57_600,
};

function show(revenue: unknown) {
  const data = { revenue } as unknown as Overview;
  const props = {
    api: {} as ApiClient,
    nav: {} as Navigator,
    data,
    query: {},
    change: () => {},
    actions: { busy: null, run: vi.fn(), reasonsOf: () => ({}) },
  };
  return render(<RevenuePanel {...(props as OverviewPanelProps)} />);
}

describe('the revenue panel', () => {
  it.each([
    { name: 'no revenue', revenue: undefined },
    { name: 'a revenue that does not read as one', revenue: { summary: 'soon' } },
  ])('is absent with $name', ({ revenue }) => {
    const { container } = show(revenue);
    expect(container.innerHTML).toBe('');
  });

  it('says so when no job has been closed out', () => {
    show({ ...REVENUE, summary: { ...REVENUE.summary, jobs: 0, jobsWithCost: 0 }, byType: [] });
    expect(screen.getByRole('heading', { name: 'Revenue from completed jobs' })).toBeVisible();
    expect(screen.getByText('No jobs have been closed out yet.')).toBeVisible();
    expect(screen.queryByText(/Indicative platform fee/)).toBeNull();
  });

  it('shows the four figures, the fee and the table by job type with a bar per type beside it', () => {
    show(REVENUE);
    const figures = screen.getAllByRole('term').map((dt) => `${dt.textContent}: ${dt.nextElementSibling?.textContent}`);
    expect(figures).toEqual(['Total: $4,800', 'Average job: $1,600', 'Labour: $3,000', 'Parts: $1,800']);
    expect(screen.getByText('from 3 of 4 jobs')).toBeVisible();
    expect(screen.getByText('1 completed job has no cost recorded, so it is not counted in these figures.')).toBeVisible();
    expect(screen.getByText(/^Indicative platform fee:/)).toHaveTextContent(
      'Indicative platform fee: $576. Derived from recorded totals, not from settled payments — not an accounting figure.',
    );
    const table = screen.getByRole('table');
    expect(
      within(table)
        .getAllByRole('row')
        .map((r) => r.textContent),
    ).toEqual([
      'Job typeJobsTotalAverage',
      'Ordinary maintenance2$3,200$1,600',
      'Annual inspection1$1,600$1,600',
      '100-hour inspection1$0—',
      'CUSTOM_CHECK0$0—',
    ]);
    const bars = [...document.querySelectorAll<HTMLElement>('.rev-bar-fill')].map((b) => b.style.width);
    expect(bars).toEqual(['100%', '50%', '0%', '0%']);
    expect(document.querySelector('.rev-bars')).toHaveAttribute('aria-hidden', 'true');
  });

  it('leaves the table out when there is no breakdown by type', () => {
    show({ ...REVENUE, byType: [] });
    expect(screen.queryByRole('table')).toBeNull();
  });
});

describe('completed jobs without a cost', () => {
  const summary = (jobs: number, jobsWithCost: number) => ({ ...REVENUE.summary, jobs, jobsWithCost });
  it.each([
    { jobs: 4, withCost: 4, text: null },
    { jobs: 4, withCost: 3, text: '1 completed job has no cost recorded, so it is not counted in these figures.' },
    { jobs: 4, withCost: 1, text: '3 completed jobs have no cost recorded, so they are not counted in these figures.' },
  ])('$withCost of $jobs with a cost', ({ jobs, withCost, text }) => {
    expect(withoutCostSentence(summary(jobs, withCost))).toBe(text);
  });
});
