import * as v from 'valibot';
import type { ApiClient } from '../core/api';

/* User support: an account looked up by e-mail, and the actions on it, as the service sends them. */

const text = v.string();
const maybeText = v.nullish(v.string());

export const LookupSchema = v.looseObject({
  found: v.boolean(),
  email: v.optional(text, ''),
  findings: v.optional(v.array(v.looseObject({ summary: text, likelyCause: v.optional(v.boolean(), false) })), []),
  suggestions: v.optional(v.array(v.looseObject({ email: text, fullName: v.optional(text, '') })), []),
  user: v.nullish(v.looseObject({ fullName: text, email: text, createdAt: text, sessionsValidFrom: maybeText, mfaEnabledAt: maybeText })),
  roleLabel: v.optional(text, ''),
  outstandingResets: v.optional(v.number(), 0),
  lastResetIssuedAt: maybeText,
  lockouts: v.optional(
    v.array(v.looseObject({ key: text, label: text, attempts: v.number(), retryAfterSeconds: v.optional(v.number(), 0) })),
    [],
  ),
  mechanic: v.nullish(v.looseObject({ verificationStatus: text, suspendedAt: maybeText, suspendedReason: maybeText })),
  securityEvents: v.optional(v.array(v.looseObject({ id: text, createdAt: text, type: text, detail: v.nullish(text), ip: maybeText })), []),
  // Whether the service holds more events or near misses than it sent.
  more: v.optional(v.looseObject({ securityEvents: v.optional(v.boolean(), false), suggestions: v.optional(v.boolean(), false) }), {
    securityEvents: false,
    suggestions: false,
  }),
});
export type Lookup = v.InferOutput<typeof LookupSchema>;

export const SupportResultSchema = v.nullish(v.looseObject({ message: v.optional(text, ''), link: maybeText }));
export type SupportResult = v.InferOutput<typeof SupportResultSchema>;

export type SupportActionKey = 'clear_lockout' | 'reset' | 'sign_out' | 'clear_two_step';

/** Finds an account by email. */
export function lookupUser(api: ApiClient, email: string): Promise<Lookup> {
  return api.request('GET', `/admin/users?email=${encodeURIComponent(email)}`, LookupSchema);
}

/** Runs a support action on an account; the reason is empty text when not given. */
export function supportAction(api: ApiClient, action: SupportActionKey, email: string, reason?: string | null): Promise<SupportResult> {
  return api.request('POST', '/admin/users/support', SupportResultSchema, { body: { action, email, reason: reason ?? '' } });
}

/** "{minutes} min left", the seconds rounded up to whole minutes, or "no" when not locked. */
export function lockedText(retryAfterSeconds: number): string {
  return retryAfterSeconds > 0 ? `${Math.ceil(retryAfterSeconds / 60)} min left` : 'no';
}

/** Removing two-step sign-in needs a confirmation of at least this many characters, trimmed. */
export const MIN_REASON = 10;

export function reasonReady(reason: string): boolean {
  return reason.trim().length >= MIN_REASON;
}
