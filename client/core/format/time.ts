/** A clock that gives milliseconds since 1970. */
export type Now = () => number;

function parse(iso: string): number | null {
  const ms = Date.parse(iso);
  return Number.isNaN(ms) ? null : ms;
}

/**
 * Local date and time in the device's language: day, short month, two-digit hour and minute.
 * Text that is not a time is shown as it stands.
 */
export function formatDateTime(iso: string, locale?: string | string[]): string {
  const ms = parse(iso);
  if (ms === null) return iso;
  return new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' }).format(ms);
}

/** "just now", "{n} min ago", "{n} h ago" or "{n} d ago" for a past time (each step rounded). */
export function formatTimeSince(iso: string, now: Now = Date.now): string {
  const ms = parse(iso);
  if (ms === null) return '';
  const minutes = Math.max(0, Math.round((now() - ms) / 60_000));
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours} h ago`;
  return `${Math.round(hours / 24)} d ago`;
}

/** "now", "in {n} min", "in {h} h" or "in {h} h {m} min" for a coming time (minutes rounded). */
export function formatTimeUntil(iso: string, now: Now = Date.now): string {
  const ms = parse(iso);
  if (ms === null) return '';
  const minutes = Math.round((ms - now()) / 60_000);
  if (minutes <= 0) return 'now';
  if (minutes < 60) return `in ${minutes} min`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m === 0 ? `in ${h} h` : `in ${h} h ${m} min`;
}
