/**
 * How old a cached view is, in words ("moments ago", "3 minutes ago", "yesterday", …); null for
 * a fresh answer. Minutes, hours and days are each rounded down.
 */
export function cacheAgeText(ageMs: number | null | undefined): string | null {
  if (ageMs === null || ageMs === undefined || Number.isNaN(ageMs)) return null;
  const minutes = Math.floor(Math.max(0, ageMs) / 60_000);
  if (minutes < 1) return 'moments ago';
  if (minutes < 60) return minutes === 1 ? '1 minute ago' : `${minutes} minutes ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return hours === 1 ? '1 hour ago' : `${hours} hours ago`;
  const days = Math.floor(hours / 24);
  return days === 1 ? 'yesterday' : `${days} days ago`;
}
