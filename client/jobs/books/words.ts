import { formatMoney } from '../../core/format/money';

/* The books' words: plurals, job type labels, deducted amounts and the dates of ledgers and aircraft. */

/** The words of a sentence that follow a count: singular for exactly one. */
export function plural(n: number) {
  const one = n === 1;
  return {
    s: one ? '' : 's',
    were: one ? 'was' : 'were',
    have: one ? 'has' : 'have',
    theyAre: one ? 'it is' : 'they are',
    theyAppear: one ? 'it appears' : 'they appear',
    them: one ? 'it' : 'them',
  };
}

const TYPE_LABELS: Record<string, string> = {
  ANNUAL: 'Annual inspection',
  HUNDRED_HOUR: '100-hour inspection',
  PROGRESSIVE: 'Progressive inspection',
};

/** A job type on a ledger line: "Maintenance" for ordinary work, an unknown value as it comes. */
export function lineTypeLabel(type: string | null | undefined): string {
  if (!type) return 'Maintenance';
  return Object.hasOwn(TYPE_LABELS, type) ? TYPE_LABELS[type]! : type;
}

/** A job type in a breakdown by type: "Ordinary maintenance" for ordinary work. */
export function breakdownTypeLabel(type: string | null | undefined): string {
  if (!type) return 'Ordinary maintenance';
  return Object.hasOwn(TYPE_LABELS, type) ? TYPE_LABELS[type]! : type;
}

/** A deducted amount: the money with a leading minus sign U+2212 (for the screen only). */
export function deducted(cents: number): string {
  return `\u2212${formatMoney(cents)}`;
}

const DATE_PARTS: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', year: 'numeric' };

/**
 * A calendar date ("2026-03-14") in the user's words, with the year. It is a day, not a moment:
 * read as UTC midnight it would show the day before anywhere west of Greenwich.
 */
export function formatCalendarDate(date: string, locale?: string | string[]): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(date);
  if (!m) return date;
  const local = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return new Intl.DateTimeFormat(locale, DATE_PARTS).format(local);
}

/** The local date of a moment, with the year. */
export function formatMomentDate(iso: string, locale?: string | string[]): string {
  const ms = Date.parse(iso);
  if (Number.isNaN(ms)) return iso;
  return new Intl.DateTimeFormat(locale, DATE_PARTS).format(ms);
}

/** The local date and time of a moment, with the year (ledgers span years). */
export function formatLedgerDateTime(iso: string, locale?: string | string[]): string {
  const ms = Date.parse(iso);
  if (Number.isNaN(ms)) return iso;
  return new Intl.DateTimeFormat(locale, { ...DATE_PARTS, hour: '2-digit', minute: '2-digit' }).format(ms);
}

/** Whole calendar days from today (local) to a calendar date; null when it is not a date. */
export function daysUntil(date: string, now: Date = new Date()): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(date);
  if (!m) return null;
  const due = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  const today = Date.UTC(now.getFullYear(), now.getMonth(), now.getDate());
  return Math.round((due - today) / 86_400_000);
}

/** "due in 12 days", "due tomorrow", "due today", or how long ago it was due. */
export function dueIn(days: number): string {
  if (days > 1) return `due in ${days} days`;
  if (days === 1) return 'due tomorrow';
  if (days === 0) return 'due today';
  return days === -1 ? '1 day ago' : `${-days} days ago`;
}
