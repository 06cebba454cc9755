import { formatMoney } from '../../core/format/money';

export interface Bar {
  key: string;
  label: string;
  /** The words beside the label, e.g. "3 jobs". */
  detail: string;
  cents: number;
}

/**
 * A breakdown as a list with a simple bar per row, scaled to the largest amount; the bar is drawn
 * only for the eye, the amount is in the text.
 */
export function BarList({ label, bars }: { label: string; bars: Bar[] }) {
  const most = Math.max(1, ...bars.map((b) => b.cents));
  return (
    <ul class="bar-list" aria-label={label}>
      {bars.map((b) => (
        <li key={b.key}>
          <span class="bar-label">{b.label}</span>
          <span class="meta">{b.detail}</span>
          <span class="amount">{formatMoney(b.cents)}</span>
          <span class="bar" aria-hidden="true">
            <span class="bar-fill" style={{ width: `${Math.max(0, Math.round((b.cents / most) * 100))}%` }} />
          </span>
        </li>
      ))}
    </ul>
  );
}
