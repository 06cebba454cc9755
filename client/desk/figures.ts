import { formatMoney } from '../core/format';

/*
 * How the desk writes its figures: percentages, durations in minutes, counts, ratings and money
 * that may be missing, and a figure's change against the window before, worded by whether a rise
 * is good for that figure. The service rounds its figures; these round again so that a value that
 * slipped through unrounded never reads "66.66666666666667%".
 */

const DASH = '—';
const COUNT = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });
const ONE_DECIMAL = new Intl.NumberFormat('en-US', { maximumFractionDigits: 1 });

/** A number rounded to one decimal, with no negative zero. */
export function oneDecimal(value: number): number {
  return Math.round(value * 10) / 10 + 0;
}

/** "{value}%" to one decimal at most, or "—" when there is none. */
export function formatPercent(value: number | null | undefined): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return DASH;
  return `${ONE_DECIMAL.format(oneDecimal(value))}%`;
}

/** Money from whole cents, or "—" when there is none. */
export function formatMaybeMoney(cents: number | null | undefined): string {
  return cents === null || cents === undefined || !Number.isFinite(cents) ? DASH : formatMoney(cents);
}

/** A whole count in en-US digits. */
export function formatCount(value: number): string {
  return COUNT.format(value);
}

/** A rating to two decimals, or "—" when there is none. */
export function formatRating(value: number | null | undefined): string {
  return value === null || value === undefined || !Number.isFinite(value) ? DASH : value.toFixed(2);
}

/**
 * A duration in minutes: "45 min" below an hour; "2h 15m", or "2h" on the hour, below a day; from a
 * day on, the hours divided by 24 and rounded, "2d". "—" when there is none.
 */
export function formatMinutes(value: number | null | undefined): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return DASH;
  const minutes = Math.max(0, Math.round(value));
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours < 24) return rest === 0 ? `${hours}h` : `${hours}h ${rest}m`;
  return `${Math.round(hours / 24)}d`;
}

/** Which way a figure should move: most are better higher, a few (cancellations) lower. */
export type Better = 'higher' | 'lower';

/** A figure's change against the previous window as shown: its words and whether it is good news. */
export interface Comparison {
  text: string;
  tone: 'good' | 'bad' | 'neutral';
}

/**
 * A change in percent against the previous window: none when the service has none (an empty
 * previous window); "unchanged" when it rounds to zero; else "▲ 12% vs previous" or
 * "▼ 12% vs previous", good when it moved the way that is better for the figure.
 */
export function comparison(change: number | null | undefined, better: Better = 'higher'): Comparison | null {
  if (change === null || change === undefined || !Number.isFinite(change)) return null;
  const rounded = oneDecimal(change);
  if (rounded === 0) return { text: 'unchanged', tone: 'neutral' };
  const rose = rounded > 0;
  const text = `${rose ? '▲' : '▼'} ${ONE_DECIMAL.format(Math.abs(rounded))}% vs previous`;
  return { text, tone: rose === (better === 'higher') ? 'good' : 'bad' };
}
