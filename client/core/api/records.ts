import * as v from 'valibot';

/*
 * The records of the session and the account as the client reads them, checked at the boundary.
 * Objects are loose: fields the client does not read pass through untouched, fields it reads
 * must have their type. Optional fields the service may leave out are `nullish`.
 */

/** Any JSON object; used where a screen reads the fields itself through a schema of its own. */
export const JsonObject = v.record(v.string(), v.unknown());
/** An answer read loosely: one JSON object, or a list of them. */
export const JsonObjectOrList = v.union([JsonObject, v.array(JsonObject)]);

/** The four roles of an account. ADMIN and OWNER work the desk. */
export const RoleSchema = v.picklist(['OWNER', 'OPERATOR', 'MECHANIC', 'ADMIN']);
/** A role of an account (the one type every screen uses). */
export type Role = v.InferOutput<typeof RoleSchema>;

/** True for the roles that work the desk (a role as the service spells it, or none). */
export function isDeskRole(role: string | null | undefined): boolean {
  return role === 'ADMIN' || role === 'OWNER';
}

/** The account record of GET /me (cached as `me`). */
export const AccountSchema = v.looseObject({
  user: v.looseObject({
    // A role the client does not know yet is served like an operator's, as every other role is.
    role: v.union([
      RoleSchema,
      v.pipe(
        v.string(),
        v.transform((): Role => 'OPERATOR'),
      ),
    ]),
    fullName: v.string(),
    email: v.string(),
    emailConfirmed: v.nullish(v.boolean()),
  }),
  mechanic: v.nullish(JsonObject),
  textsAvailable: v.nullish(v.boolean()),
  client: v.nullish(v.looseObject({ standing: v.nullish(v.string()), message: v.nullish(v.string()) })),
});
export type AccountRecord = v.InferOutput<typeof AccountSchema>;

/** The answer of sign-in: a token, or a second step to take with the challenge token. */
export const SignInSchema = v.looseObject({
  token: v.nullish(v.string()),
  mfaRequired: v.nullish(v.boolean()),
  challengeToken: v.nullish(v.string()),
});
export type SignInAnswer = v.InferOutput<typeof SignInSchema>;

/** The answers that carry a fresh bearer token (second step, sign-up, mechanic application). */
export const TokenSchema = v.looseObject({ token: v.nullish(v.string()) });
export type TokenAnswer = v.InferOutput<typeof TokenSchema>;

/** An answer that carries a sentence to show; a missing sentence reads as empty text. */
export const MessageSchema = v.nullish(v.looseObject({ message: v.nullish(v.string()) }));

/** An answer that carries an address to open outside the client. */
export const UrlSchema = v.looseObject({ url: v.string() });

/** A CSV export: its file name and text. */
export const CsvSchema = v.looseObject({ filename: v.nullish(v.string()), csv: v.nullish(v.string()) });
export interface CsvExport {
  filename: string;
  csv: string;
}

/** One signed-in device of the account. */
export const DeviceSchema = v.looseObject({
  id: v.string(),
  label: v.string(),
  current: v.boolean(),
  lastSeenAt: v.string(),
  revokedAt: v.nullish(v.string()),
});
export type Device = v.InferOutput<typeof DeviceSchema>;
export const DevicesSchema = v.looseObject({ devices: v.array(DeviceSchema) });

/** Whether the account may be deleted, and why not. */
export const DeletionCheckSchema = v.looseObject({ allowed: v.boolean(), reason: v.nullish(v.string()) });
export type DeletionCheck = v.InferOutput<typeof DeletionCheckSchema>;

/** The two-step sign-in state of the account. */
export const TwoStepSchema = v.looseObject({
  enabled: v.boolean(),
  required: v.boolean(),
  setup: v.nullable(v.looseObject({ key: v.string(), uri: v.string() })),
  backupCodesRemaining: v.number(),
  backupCodes: v.nullish(v.array(v.string())),
});
export type TwoStepState = v.InferOutput<typeof TwoStepSchema>;

/** One job alert as `GET /me/alerts` lists it. */
export const JobAlertSchema = v.looseObject({
  title: v.nullish(v.string()),
  body: v.nullish(v.string()),
  urgency: v.nullish(v.string()),
  airport: v.nullish(v.string()),
  miles: v.nullish(v.number()),
  tail: v.nullish(v.string()),
  aircraft: v.nullish(v.string()),
  at: v.string(),
});
/** The answer of `GET /me/alerts`: `now` is the cursor to send back when the list is empty. */
export const AlertListSchema = v.looseObject({ now: v.string(), alerts: v.array(JobAlertSchema) });
