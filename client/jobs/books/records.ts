import * as v from 'valibot';

/* What the service answers about money: the earnings and spend summaries and ledgers. */

/** A count or an amount in cents that may be missing: a missing one counts as 0. */
const Count = v.pipe(
  v.optional(v.nullable(v.number()), 0),
  v.transform((n) => n ?? 0),
);
/** An amount that is null when nothing was recorded. */
const MaybeCents = v.optional(v.nullable(v.number()), null);
/** A job type value; null for ordinary work. */
const JobType = v.optional(v.nullable(v.string()), null);

export const EarningsSummarySchema = v.looseObject({
  grossCents: Count,
  feeCents: Count,
  netCents: Count,
  jobs: Count,
  jobsWithAmount: Count,
  feePct: Count,
});
export type EarningsSummary = v.InferOutput<typeof EarningsSummarySchema>;

export const SpendSummarySchema = v.looseObject({
  lines: Count,
  recordedCents: Count,
  settledCents: Count,
  linesRefunded: Count,
});
export type SpendSummary = v.InferOutput<typeof SpendSummarySchema>;

export const EarningsLineSchema = v.looseObject({
  jobId: v.string(),
  date: v.string(),
  tail: v.string(),
  inspectionType: JobType,
  counterparty: v.optional(v.string(), ''),
  grossCents: MaybeCents,
  feeCents: Count,
  netCents: MaybeCents,
  heldCents: Count,
});
export type EarningsLine = v.InferOutput<typeof EarningsLineSchema>;

export const EarningsLedgerSchema = v.looseObject({
  totals: v.looseObject({
    jobs: Count,
    jobsWithAmount: Count,
    grossCents: Count,
    feeCents: Count,
    netCents: Count,
    jobsSettledDirectly: Count,
    jobsRefunded: Count,
    jobsAwaitingPayment: Count,
  }),
  feePct: Count,
  lines: v.array(EarningsLineSchema),
  byType: v.optional(v.array(v.looseObject({ inspectionType: JobType, jobs: Count, grossCents: Count })), []),
  truncated: v.optional(v.boolean(), false),
});
export type EarningsLedger = v.InferOutput<typeof EarningsLedgerSchema>;

export const SpendLineSchema = v.looseObject({
  jobId: v.string(),
  date: v.string(),
  tail: v.string(),
  airport: v.optional(v.string(), ''),
  inspectionType: JobType,
  counterparty: v.optional(v.string(), ''),
  totalCents: MaybeCents,
  paidCents: MaybeCents,
  paymentStatus: v.optional(v.nullable(v.string()), null),
});
export type SpendLine = v.InferOutput<typeof SpendLineSchema>;

export const SpendLedgerSchema = v.looseObject({
  totals: v.looseObject({
    lines: Count,
    linesWithRecorded: Count,
    recordedCents: Count,
    settledCents: Count,
    linesSettled: Count,
    linesRefunded: Count,
    linesAwaitingPayment: Count,
  }),
  byAircraft: v.optional(v.array(v.looseObject({ tail: v.string(), jobs: Count, totalCents: Count })), []),
  lines: v.array(SpendLineSchema),
  truncated: v.optional(v.boolean(), false),
});
export type SpendLedger = v.InferOutput<typeof SpendLedgerSchema>;
