import * as v from 'valibot';

/* The records the mechanic domain reads from the dispatch service, checked at the boundary. */

const maybeText = v.nullish(v.string());
const maybeNumber = v.nullish(v.number());

/** The parts of the account's `mechanic` profile that the board reads; anything missing reads as not yet. */
export const MechanicStandingSchema = v.looseObject({
  isAvailable: v.nullish(v.boolean()),
  verificationStatus: maybeText,
  idVerification: maybeText,
  payouts: maybeText,
});
export type MechanicStanding = v.InferOutput<typeof MechanicStandingSchema>;

/** The mechanic profile of an account record, or null when it has none or it does not fit. */
export function mechanicStanding(profile: unknown): MechanicStanding | null {
  if (profile === null || profile === undefined) return null;
  const checked = v.safeParse(MechanicStandingSchema, profile);
  return checked.success ? checked.output : null;
}

/** What the close-out and correction forms are given before they show (GET /jobs/{id}/close-out). */
export const CloseOutTermsSchema = v.looseObject({
  approver: v.looseObject({
    name: v.string(),
    kindLabel: v.string(),
    ratings: maybeText,
    heldIA: v.nullish(v.boolean()),
    certificateNumber: v.string(),
    iaClaimedButLapsed: v.nullish(v.boolean()),
  }),
  attestation: v.string(),
  maxAdRows: v.pipe(v.number(), v.integer()),
});
export type CloseOutTerms = v.InferOutput<typeof CloseOutTermsSchema>;

/** The fields of a filed summary that a correction starts from. */
export const SummaryRecordSchema = v.looseObject({
  id: v.string(),
  summary: v.string(),
  inspectionType: maybeText,
  aircraftTimeInService: maybeNumber,
  workCompletedAt: maybeText,
  signedOffAt: v.string(),
  performedByName: maybeText,
  hoursLabor: maybeNumber,
  partsUsed: maybeText,
  labourCents: maybeNumber,
  partsCents: maybeNumber,
  totalCents: maybeNumber,
  canCorrect: v.nullish(v.boolean()),
});
export type SummaryRecord = v.InferOutput<typeof SummaryRecordSchema>;

/** Quiet hours: whole hours 0–23 on the wall clock of `timeZone`, an IANA zone name. */
export interface QuietHours {
  start: number;
  end: number;
  timeZone: string;
}

/** What the job-alert settings send. */
export interface NotifyPrefsChange {
  notify: boolean;
  quietHours: QuietHours | null;
}

const HourSchema = v.pipe(v.number(), v.integer(), v.minValue(0), v.maxValue(23));

/** The alert preferences as the service stores them, with its note. */
export const NotifyPrefsSchema = v.looseObject({
  notify: v.boolean(),
  quietHours: v.nullish(v.looseObject({ start: HourSchema, end: HourSchema, timeZone: maybeText })),
  note: maybeText,
});
export type NotifyPrefs = v.InferOutput<typeof NotifyPrefsSchema>;

/** A mechanic's public profile. */
export const MechanicProfileSchema = v.looseObject({
  fullName: v.string(),
  homeBase: maybeText,
  serviceRadius: maybeText,
  ratings: maybeText,
  isIA: v.nullish(v.boolean()),
  isAvailable: v.nullish(v.boolean()),
  yearsExperience: maybeNumber,
  reviewCount: maybeNumber,
  avgRating: maybeNumber,
  claims: v.nullish(v.array(v.looseObject({ label: v.string(), strong: v.nullish(v.boolean()) }))),
  certificateVerified: v.nullish(v.boolean()),
  reviews: v.nullish(
    v.array(v.looseObject({ id: v.union([v.string(), v.number()]), rating: v.number(), comment: maybeText, at: v.string() })),
  ),
});
export type MechanicProfile = v.InferOutput<typeof MechanicProfileSchema>;
