import * as v from 'valibot';

/*
 * The mechanic roster and the register re-checks as the overview carries them, and how the
 * roster words and colours what the service says. Status values stay text: one the desk does not
 * know is drawn neutral with the service's words.
 */

const text = v.string();
const maybeText = v.nullish(v.string());

const CheckSchema = v.looseObject({ status: text, label: v.optional(text, '') });

export const RosterRowSchema = v.looseObject({
  id: text,
  fullName: text,
  verifiedName: maybeText,
  lastNote: maybeText,
  available: v.optional(v.boolean(), false),
  suspended: v.optional(v.boolean(), false),
  suspendedReason: maybeText,
  duplicateCertificates: v.optional(v.number(), 0),
  rating: v.nullish(v.looseObject({ avg: v.number(), count: v.number() })),
  joinedAt: text,
  homeBase: v.optional(text, ''),
  ratings: v.optional(text, ''),
  isIA: v.optional(v.boolean(), false),
  verification: text,
  idCheck: CheckSchema,
  faa: v.looseObject({ status: text, label: v.optional(text, ''), detail: maybeText }),
  certificateNumber: v.optional(text, ''),
  certCheck: v.looseObject({ status: text, label: v.optional(text, ''), note: maybeText }),
});
export type RosterRow = v.InferOutput<typeof RosterRowSchema>;

export const RosterSchema = v.looseObject({
  rows: v.array(RosterRowSchema),
  total: v.number(),
  tab: text,
  search: maybeText,
  counts: v.looseObject({
    pending: v.optional(v.number(), 0),
    verified: v.optional(v.number(), 0),
    suspended: v.optional(v.number(), 0),
    rejected: v.optional(v.number(), 0),
    all: v.optional(v.number(), 0),
  }),
  pending: v.optional(v.number(), 0),
  next: maybeText,
});
export type Roster = v.InferOutput<typeof RosterSchema>;

export const RecheckSchema = v.array(v.looseObject({ id: text, name: text, homeBase: v.optional(text, ''), flaggedAt: maybeText }));
export type Recheck = v.InferOutput<typeof RecheckSchema>[number];

/** The roster's tabs in their order: the key sent as `tab` and the label. */
export const ROSTER_TABS = [
  { key: 'pending', label: 'Waiting' },
  { key: 'verified', label: 'Approved' },
  { key: 'suspended', label: 'Suspended' },
  { key: 'rejected', label: 'Rejected' },
  { key: 'all', label: 'All' },
] as const;
export type RosterTab = (typeof ROSTER_TABS)[number]['key'];

/** The label of a tab key; an unknown key is shown as sent. */
export function tabLabel(key: string): string {
  return ROSTER_TABS.find((t) => t.key === key)?.label ?? key;
}

/** The four checks of a roster row. */
export type Check = 'verification' | 'idCheck' | 'faa' | 'certCheck';
/** How a chip is drawn; `neutral` is the plain chip. */
export type Tone = 'ok' | 'warn' | 'alert' | 'neutral';

const TONES: Record<Check, Record<string, Tone>> = {
  verification: { VERIFIED: 'ok', PENDING: 'warn', REJECTED: 'alert' },
  idCheck: { VERIFIED: 'ok', PENDING: 'warn', FAILED: 'alert' },
  faa: { MATCH_AP: 'ok', MATCH_NO_AP: 'warn', MATCH_STALE: 'alert', NO_MATCH: 'neutral' },
  certCheck: { MATCH: 'ok', UNAVAILABLE: 'warn', MISMATCH: 'alert', NOT_FOUND: 'alert' },
};

/** The tone of a check's status; any value not listed is neutral. */
export function chipTone(check: Check, status: string): Tone {
  return (Object.hasOwn(TONES[check], status) && TONES[check][status]) || 'neutral';
}

/** The class of a chip of that tone. */
export function chipClass(tone: Tone): string {
  return tone === 'neutral' ? 'desk-chip' : `desk-chip ${tone}`;
}

/** Vazovodo's decision in words: the status with only its first letter in capitals ("Pending"). */
export function verificationWords(status: string): string {
  return status.charAt(0).toUpperCase() + status.slice(1).toLowerCase();
}

/** The name a decision is announced under: the one on the verified ID when there is one. */
export function knownAs(row: Pick<RosterRow, 'fullName' | 'verifiedName'>): string {
  return row.verifiedName || row.fullName;
}

/** "{n} {one}" or "{n} {many}". */
export function plural(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}
