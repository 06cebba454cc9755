import { formatMoney } from '../core/format';
import { breakdownTypeLabel } from '../jobs/books/words';
import { formatCount, formatMaybeMoney } from './figures';
import { registerOverviewPanel, type OverviewPanelProps } from './overviewPanels';
import { readRevenue, totalBeneath, withoutCostSentence, type Revenue, type RevenueType } from './revenue';

/*
 * The revenue panel on the overview, under the register re-checks: what completed jobs came to
 * from the costs recorded at close-out, and the same by job type as a table with a bar per type
 * beside it. Absent when the overview carries no revenue.
 */

export function RevenuePanel({ data }: OverviewPanelProps) {
  const revenue = readRevenue(data.revenue);
  if (revenue === null) return null;
  return (
    <section class="section stack" aria-labelledby="desk-revenue">
      <h2 id="desk-revenue" class="desk-heading">
        Revenue from completed jobs
      </h2>
      {revenue.summary.jobs === 0 ? <p class="desk-empty">No jobs have been closed out yet.</p> : <RevenueFigures revenue={revenue} />}
    </section>
  );
}

function RevenueFigures({ revenue }: { revenue: Revenue }) {
  const { summary } = revenue;
  const withoutCost = withoutCostSentence(summary);
  const figures = [
    { label: 'Total', value: formatMoney(summary.totalCents), beneath: totalBeneath(summary) },
    { label: 'Average job', value: formatMaybeMoney(summary.averageCents) },
    { label: 'Labour', value: formatMoney(summary.labourCents) },
    { label: 'Parts', value: formatMoney(summary.partsCents) },
  ];
  return (
    <>
      <dl class="biz-stats">
        {figures.map((f) => (
          <div key={f.label} class="biz-stat">
            <dt class="biz-stat-label">{f.label}</dt>
            <dd class="biz-stat-value">{f.value}</dd>
            {f.beneath && <dd class="biz-stat-line">{f.beneath}</dd>}
          </div>
        ))}
      </dl>
      {withoutCost && <p class="meta">{withoutCost}</p>}
      <p class="meta">
        Indicative platform fee: <strong>{formatMoney(revenue.feeCents)}</strong>. Derived from recorded totals, not from settled payments —
        not an accounting figure.
      </p>
      {revenue.byType.length > 0 && <ByType rows={revenue.byType} />}
    </>
  );
}

/** Revenue by job type: the table, and beside it a bar per type for the eye only. */
function ByType({ rows }: { rows: RevenueType[] }) {
  const most = Math.max(1, ...rows.map((r) => r.totalCents));
  const key = (r: RevenueType) => r.inspectionType ?? '';
  return (
    <div class="rev-types">
      <table class="desk-table rev-table">
        <thead>
          <tr>
            <th scope="col">Job type</th>
            <th scope="col" class="n">
              Jobs
            </th>
            <th scope="col" class="n">
              Total
            </th>
            <th scope="col" class="n">
              Average
            </th>
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr key={key(r)}>
              <td data-label="Job type">{breakdownTypeLabel(r.inspectionType)}</td>
              <td data-label="Jobs" class="n">
                {formatCount(r.jobs)}
              </td>
              <td data-label="Total" class="n">
                {formatMoney(r.totalCents)}
              </td>
              <td data-label="Average" class="n">
                {formatMaybeMoney(r.averageCents)}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <ul class="rev-bars" aria-hidden="true">
        {rows.map((r) => (
          <li key={key(r)}>
            <span class="rev-bar-label">{breakdownTypeLabel(r.inspectionType)}</span>
            <span class="rev-bar">
              <span class="rev-bar-fill" style={{ width: `${Math.max(0, Math.round((r.totalCents / most) * 100))}%` }} />
            </span>
          </li>
        ))}
      </ul>
    </div>
  );
}

registerOverviewPanel({ key: 'revenue', slot: 'afterTiles', order: 20, Panel: RevenuePanel });
