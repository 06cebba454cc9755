import * as v from 'valibot';
import type { ApiClient } from '../core/api';
import { daysUntil, dueIn, formatCalendarDate } from '../jobs/books/words';

/* The operator's aircraft overview: the answer's shape and the words of its directive items. */

export const DirectiveSchema = v.looseObject({
  id: v.string(),
  adNumber: v.string(),
  description: v.optional(v.string(), ''),
  method: v.optional(v.nullable(v.string()), null),
  compliedAt: v.optional(v.nullable(v.string()), null),
  nextDueAt: v.optional(v.nullable(v.string()), null),
  nextDueAtHours: v.optional(v.nullable(v.number()), null),
  /** Next-due hours stored as text that is not a number (older records), shown as typed. */
  nextDueNote: v.optional(v.nullable(v.string()), null),
  overdueByDate: v.optional(v.boolean(), false),
  requestId: v.string(),
});
export type Directive = v.InferOutput<typeof DirectiveSchema>;

export const AircraftSchema = v.looseObject({
  tail: v.string(),
  makeModel: v.optional(v.string(), ''),
  jobs: v.optional(v.number(), 0),
  costedJobs: v.optional(v.number(), 0),
  totalCents: v.optional(v.number(), 0),
  lastWorkedAt: v.optional(v.nullable(v.string()), null),
  latestTimeInService: v.optional(v.nullable(v.number()), null),
  upcomingAds: v.optional(v.array(DirectiveSchema), []),
});
export type Aircraft = v.InferOutput<typeof AircraftSchema>;

export const AircraftOverviewSchema = v.looseObject({
  aircraft: v.array(AircraftSchema),
  scopeNotice: v.optional(v.string(), ''),
  truncated: v.optional(v.boolean(), false),
});
export type AircraftOverview = v.InferOutput<typeof AircraftOverviewSchema>;

/** The operator's aircraft. */
export function aircraftOverview(api: ApiClient) {
  return api.request('GET', '/me/aircraft', AircraftOverviewSchema);
}

/** Recurring directives overdue by date, over every aircraft. */
export function overdueCount(overview: Pick<AircraftOverview, 'aircraft'>): number {
  return overview.aircraft.reduce((n, a) => n + a.upcomingAds.filter((d) => d.overdueByDate).length, 0);
}

/** The alert's bold sentence for c overdue directives. */
export function overdueSentence(c: number): string {
  return c === 1
    ? `${c} recurring directive has passed the next-due date recorded here.`
    : `${c} recurring directives have passed the next-due date recorded here.`;
}

/** A number of hours as typed, without a trailing ".0". */
function hours(n: number): string {
  return String(Math.round(n * 10) / 10);
}

/** The due parts of a directive, in order: its date, then its hours in service. */
export function dueParts(d: Directive, locale?: string | string[]): string[] {
  const parts: string[] = [];
  if (d.nextDueAt) parts.push(formatCalendarDate(d.nextDueAt, locale));
  if (d.nextDueAtHours !== null) parts.push(`${hours(d.nextDueAtHours)} hr in service`);
  else if (d.nextDueNote) parts.push(d.nextDueNote);
  return parts;
}

/** "Was due: …", "Next due: …" or "Next due not stated". */
export function dueText(d: Directive, locale?: string | string[]): string {
  const parts = dueParts(d, locale);
  if (parts.length === 0) return 'Next due not stated';
  return `${d.overdueByDate ? 'Was due' : 'Next due'}: ${parts.join(' or ')}`;
}

/**
 * How far the due date is from today ("due in 12 days"), or null without a date. Whether a
 * directive is overdue is the service's word, decided on its own calendar day: on the evenings
 * and mornings when the local day differs, a distance that would say otherwise is left out.
 */
export function dueDistance(d: Directive, now: Date = new Date()): string | null {
  if (!d.nextDueAt) return null;
  const days = daysUntil(d.nextDueAt, now);
  if (days === null || (d.overdueByDate ? days >= 0 : days < 0)) return null;
  return dueIn(days);
}

/** Due by hours only: the item asks the operator to compare with the aircraft's current time. */
export function hoursOnly(d: Directive): boolean {
  return !d.nextDueAt && (d.nextDueAtHours !== null || !!d.nextDueNote);
}
