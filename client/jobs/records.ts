import * as v from 'valibot';

/*
 * The job record and its pieces as the client reads them from the dispatch service. A list item
 * carries only the fields marked for lists; every other field may be missing, and a missing field
 * reads like null or false. Status, urgency and the other enumerations stay text: a value the
 * client does not know is shown raw, never refused.
 */

const text = v.string();
const maybeText = v.nullish(v.string());
const maybeNumber = v.nullish(v.number());
const maybeFlag = v.nullish(v.boolean());

export const PositionSchema = v.looseObject({
  latitude: v.number(),
  longitude: v.number(),
  accuracyM: maybeNumber,
  at: text,
});
export type Position = v.InferOutput<typeof PositionSchema>;

export const LocationSchema = v.looseObject({ latitude: v.number(), longitude: v.number() });

/** A message of the conversation; `pending` only on messages written on this device and not sent yet. */
export const MessageSchema = v.looseObject({
  id: text,
  senderRole: text,
  senderName: text,
  body: text,
  at: text,
  mine: maybeFlag,
  pending: maybeFlag,
});
export type Message = v.InferOutput<typeof MessageSchema>;

export const AnswerSchema = v.looseObject({
  mechanicId: text,
  name: text,
  homeBase: maybeText,
  miles: maybeNumber,
  isIA: maybeFlag,
  reviewCount: maybeNumber,
  avgRating: maybeNumber,
  arrivesBy: maybeText,
  note: maybeText,
});

export const OwnAnswerSchema = v.looseObject({ etaMinutes: v.number(), note: maybeText, at: maybeText });

export const TimelineEntrySchema = v.looseObject({ id: text, status: text, note: maybeText, at: text });

/** One job: the full record of GET /jobs/{id}, or a list item of the board and of the own jobs. */
export const JobSchema = v.looseObject({
  id: text,
  tail: text,
  status: text,
  urgency: text,
  matchMode: text,
  airport: text,
  airportName: maybeText,
  aircraft: text,
  issue: text,
  postedAt: text,
  miles: maybeNumber,
  viewerRole: maybeText,
  held: maybeFlag,
  onHold: maybeFlag,
  onHoldMessage: maybeText,
  etaAt: maybeText,
  mechanicPosition: v.nullish(PositionSchema),
  aircraftLocation: v.nullish(LocationSchema),
  certs: maybeText,
  requiresIA: maybeFlag,
  budgetCents: maybeNumber,
  paymentStatus: maybeText,
  contact: v.nullish(v.looseObject({ name: maybeText, phone: maybeText })),
  mechanic: v.nullish(v.looseObject({ id: text, fullName: maybeText, homeBase: maybeText, phone: maybeText })),
  messages: v.optional(v.array(MessageSchema)),
  chatUnread: maybeNumber,
  isAssigned: maybeFlag,
  responses: v.nullish(v.array(AnswerSchema)),
  myResponse: v.nullish(OwnAnswerSchema),
  canAddPhotos: maybeFlag,
  canReadRecords: maybeFlag,
  closedOut: maybeFlag,
  timeline: v.nullish(v.array(TimelineEntrySchema)),
});
export type Job = v.InferOutput<typeof JobSchema>;

/** The open board and the own jobs: lists of jobs. */
export const JobListSchema = v.array(JobSchema);
export type JobList = v.InferOutput<typeof JobListSchema>;

/** The conversation of GET /jobs/{id}/chat. */
export const ConversationSchema = v.looseObject({
  viewerRole: text,
  tail: text,
  airport: text,
  status: text,
  operatorName: maybeText,
  mechanic: v.nullish(v.looseObject({ name: maybeText })),
  seen: v.nullish(v.looseObject({ operator: maybeText, mechanic: maybeText })),
  notice: maybeText,
  open: v.boolean(),
  messages: v.array(MessageSchema),
});
export type Conversation = v.InferOutput<typeof ConversationSchema>;

/** One completion summary of GET /jobs/{id}/records. */
export const SummarySchema = v.looseObject({
  id: text,
  summary: text,
  signedOffAt: text,
  approver: v.looseObject({ name: text, certificateNumber: text, heldIA: maybeFlag }),
  partsUsed: maybeText,
  totalCents: maybeNumber,
  superseded: maybeFlag,
  correctionReason: maybeText,
  canCorrect: maybeFlag,
});
export type Summary = v.InferOutput<typeof SummarySchema>;

/** The completion records of a job. */
export const RecordsSchema = v.looseObject({ notice: maybeText, records: v.array(SummarySchema) });
export type Records = v.InferOutput<typeof RecordsSchema>;

/** The answer of posting a job: the new job, at least its id. */
export const PostedJobSchema = v.looseObject({ id: text });

/** An airport suggestion of GET /airports. */
export const AirportSchema = v.looseObject({ ident: text, name: text, place: maybeText });
export const AirportListSchema = v.array(AirportSchema);

/** The cancellation terms of GET /jobs/{id}/cancellation: what cancelling now would cost, and whether it may be done. */
export const TermsSchema = v.looseObject({ explanation: text, feeCents: v.number(), allowed: v.boolean() });
export type Terms = v.InferOutput<typeof TermsSchema>;

/** The answer of cancelling: whether a card payment is being refunded. */
export const CancelledSchema = v.looseObject({ refunded: maybeFlag });

/** The answer of starting a card payment: the hosted payment page. */
export const PaymentStartSchema = v.looseObject({ checkoutUrl: text });

/** The parts of a mechanic's public profile that the job page shows. */
export const ProfileSummarySchema = v.looseObject({
  reviewCount: maybeNumber,
  avgRating: maybeNumber,
  isIA: maybeFlag,
  claims: v.nullish(v.array(v.looseObject({ label: text, strong: maybeFlag }))),
});
export type ProfileSummary = v.InferOutput<typeof ProfileSummarySchema>;

/** What the photo endpoint hands back for an upload. */
export const UploadSlotSchema = v.looseObject({ uploadUrl: text, contentType: maybeText, photoId: text });
