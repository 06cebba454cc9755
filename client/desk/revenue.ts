import * as v from 'valibot';
import { plural } from '../jobs/books/words';

/*
 * What completed jobs came to, as the overview carries it: sums of the costs recorded at close-out,
 * in whole cents, overall and by job type, and the indicative platform fee on those totals.
 */

const cents = v.number();
const maybeCents = v.nullish(v.number());

export const RevenueTypeSchema = v.looseObject({
  inspectionType: v.nullish(v.string()),
  jobs: v.number(),
  totalCents: cents,
  averageCents: maybeCents,
});
export type RevenueType = v.InferOutput<typeof RevenueTypeSchema>;

export const RevenueSchema = v.looseObject({
  summary: v.looseObject({
    jobs: v.number(),
    jobsWithCost: v.number(),
    totalCents: cents,
    labourCents: cents,
    partsCents: cents,
    averageCents: maybeCents,
  }),
  byType: v.optional(v.array(RevenueTypeSchema), []),
  feeCents: cents,
});
export type Revenue = v.InferOutput<typeof RevenueSchema>;

/** The overview's revenue, or null when it carries none (or none that reads as revenue). */
export function readRevenue(raw: unknown): Revenue | null {
  if (raw === undefined || raw === null) return null;
  const parsed = v.safeParse(RevenueSchema, raw);
  return parsed.success ? parsed.output : null;
}

/** "from {jobsWithCost} of {jobs} job{s}", beneath the total. */
export function totalBeneath(summary: Revenue['summary']): string {
  return `from ${summary.jobsWithCost} of ${summary.jobs} job${plural(summary.jobs).s}`;
}

/** The sentence about completed jobs without a cost, or null when every one has one. */
export function withoutCostSentence(summary: Revenue['summary']): string | null {
  const k = summary.jobs - summary.jobsWithCost;
  if (k <= 0) return null;
  const w = plural(k);
  return `${k} completed job${w.s} ${w.have} no cost recorded, so ${w.theyAre} not counted in these figures.`;
}
