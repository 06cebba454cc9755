import * as v from 'valibot';

/*
 * The desk's records as the dispatch service sends them. Enumerations stay text: a value the
 * client does not know is shown raw, never refused. Panels that other desk screens own
 * (re-checks, roster, revenue) are read by their own schemas and left loose here.
 */

const text = v.string();
const maybeText = v.nullish(v.string());
const count = v.number();

export const StatusLineSchema = v.looseObject({ key: text, label: text, state: text, detail: v.optional(text, '') });
export type StatusLine = v.InferOutput<typeof StatusLineSchema>;

export const OwedRowSchema = v.looseObject({
  id: text,
  tail: text,
  airport: text,
  contactName: text,
  cancelledAt: text,
  feeCents: count,
});

export const FoundJobSchema = v.looseObject({
  id: text,
  tail: text,
  airport: text,
  aircraft: text,
  mechanicName: maybeText,
  postedAt: text,
  status: text,
  paymentStatus: v.optional(text, 'UNPAID'),
});

export const QueueRowSchema = v.looseObject({
  id: text,
  tail: text,
  airport: text,
  urgency: text,
  issue: text,
  aircraft: text,
  postedAt: text,
  status: text,
  emailUnconfirmed: v.optional(v.boolean(), false),
  onHold: v.optional(v.boolean(), false),
  mechanicName: maybeText,
  notified: v.optional(count, 0),
});
export type QueueRow = v.InferOutput<typeof QueueRowSchema>;

export const OverviewSchema = v.looseObject({
  status: v.looseObject({ lines: v.array(StatusLineSchema) }),
  counts: v.looseObject({ open: count, unassigned: count, pendingMechanics: count, openReports: count }),
  // `count` is every fee still to invoice, where the service lists only some of them in `rows`.
  owed: v.looseObject({ totalCents: count, count: v.optional(count), rows: v.array(OwedRowSchema) }),
  find: v.optional(v.array(FoundJobSchema)),
  queue: v.looseObject({ rows: v.array(QueueRowSchema), total: count, next: maybeText }),
});
export type Overview = v.InferOutput<typeof OverviewSchema>;

export const CandidateSchema = v.looseObject({
  id: text,
  name: text,
  phone: v.optional(text, ''),
  homeBase: v.optional(text, ''),
  ratings: v.optional(text, ''),
  refusal: maybeText,
  assigned: v.optional(v.boolean(), false),
});
export type Candidate = v.InferOutput<typeof CandidateSchema>;

export const DeskTimelineEntrySchema = v.looseObject({ id: text, status: text, at: text, note: maybeText });

export const DeskJobSchema = v.looseObject({
  id: text,
  tail: text,
  airport: text,
  urgency: text,
  status: text,
  aircraft: text,
  issue: text,
  postedAt: text,
  certificationsNeeded: v.optional(text, ''),
  contact: v.looseObject({ name: text, phone: text, email: text }),
  operatorName: maybeText,
  mechanic: v.nullish(v.looseObject({ fullName: text, phone: v.optional(text, '') })),
  hold: v.nullish(v.looseObject({ at: text, reason: v.optional(text, '') })),
  messages: v.optional(count, 0),
  reports: v.optional(count, 0),
  payment: v.looseObject({
    status: text,
    priceCents: v.nullish(count),
    mechanicPayoutCents: v.nullish(count),
    canReconcile: v.optional(v.boolean(), false),
  }),
  workOrder: v.nullish(v.looseObject({ signedOffAt: text, totalCents: v.nullish(count) })),
  cancellationFee: v.nullish(v.looseObject({ cents: count, settled: v.boolean() })),
  timeline: v.array(DeskTimelineEntrySchema),
  match: v.looseObject({ closed: v.boolean(), candidates: v.array(CandidateSchema), total: count }),
  etaAt: maybeText,
  statusLocked: v.optional(v.boolean(), false),
});
export type DeskJob = v.InferOutput<typeof DeskJobSchema>;

export const ReconcileResultSchema = v.nullish(v.looseObject({ message: maybeText, status: maybeText }));
export const MatchResultSchema = v.looseObject({ mechanicName: text });
export const StatusResultSchema = v.nullish(
  v.looseObject({
    unchanged: v.optional(v.boolean(), false),
    refund: v.nullish(v.looseObject({ status: text, reason: maybeText })),
  }),
);
export type StatusResult = v.InferOutput<typeof StatusResultSchema>;

export const AuditRowSchema = v.looseObject({
  id: text,
  label: text,
  highImpact: v.optional(v.boolean(), false),
  createdAt: text,
  summary: text,
  adminName: text,
  adminEmail: text,
  targetType: text,
  targetId: text,
  targetLabel: maybeText,
});
export type AuditRow = v.InferOutput<typeof AuditRowSchema>;

export const AuditTrailSchema = v.looseObject({
  rows: v.array(AuditRowSchema),
  truncated: v.optional(v.boolean(), false),
  next: maybeText,
});
export type AuditTrail = v.InferOutput<typeof AuditTrailSchema>;
