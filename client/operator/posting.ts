import type { AccountRecord } from '../core/api';

/* The posting form's values and the posting it sends. */

/** The certifications a posting may ask for, in the order offered; the contract's values are their labels. */
export const CERTIFICATIONS = [
  { value: 'Airframe', label: 'Airframe' },
  { value: 'Powerplant', label: 'Powerplant' },
  { value: 'Avionics', label: 'Avionics' },
] as const;

/** The form's values as typed and chosen. */
export interface PostForm {
  tailNumber: string;
  airportCode: string;
  aircraftMakeModel: string;
  issueDescription: string;
  urgency: string;
  certifications: string[];
  requiresIA: boolean;
  matchMode: 'FIRST' | 'CHOOSE';
  budget: string;
  contactName: string;
  contactPhone: string;
  contactEmail: string;
  operatorName: string;
  textUpdates: boolean;
}

/** The fields whose refusals the form shows; a message for any other field is not shown. */
export const ERROR_FIELDS = [
  'tailNumber',
  'airportCode',
  'aircraftMakeModel',
  'issueDescription',
  'urgency',
  'certifications',
  'budget',
  'contactName',
  'contactPhone',
  'contactEmail',
] as const;
export type ErrorField = (typeof ERROR_FIELDS)[number];

/** The longest description the form takes. */
export const ISSUE_MAX = 4000;

/** The form as it opens: empty, grounded now, first to accept, contact from the account. */
export function initialForm(me: AccountRecord | null): PostForm {
  return {
    tailNumber: '',
    airportCode: '',
    aircraftMakeModel: '',
    issueDescription: '',
    urgency: 'GROUNDED_NOW',
    certifications: [],
    requiresIA: false,
    matchMode: 'FIRST',
    budget: '',
    contactName: me?.user.fullName ?? '',
    contactPhone: '',
    contactEmail: me?.user.email ?? '',
    operatorName: '',
    textUpdates: false,
  };
}

/** Ticking adds a certification at the end of the list; unticking removes it. */
export function tickCertification(list: readonly string[], value: string, on: boolean): string[] {
  const rest = list.filter((item) => item !== value);
  return on ? [...rest, value] : rest;
}

/**
 * The posting as sent: every field, the tail number and airport trimmed and upper-cased, all else
 * as typed; text updates only when the account can have them.
 */
export function postingBody(form: PostForm, textsAvailable: boolean): Record<string, unknown> {
  return {
    tailNumber: form.tailNumber.trim().toUpperCase(),
    airportCode: form.airportCode.trim().toUpperCase(),
    aircraftMakeModel: form.aircraftMakeModel,
    issueDescription: form.issueDescription,
    urgency: form.urgency,
    certifications: [...form.certifications],
    requiresIA: form.requiresIA,
    matchMode: form.matchMode === 'CHOOSE' ? 'CHOOSE' : 'FIRST',
    budget: form.budget,
    contactName: form.contactName,
    contactPhone: form.contactPhone,
    contactEmail: form.contactEmail,
    operatorName: form.operatorName,
    textUpdates: textsAvailable && form.textUpdates,
  };
}

/**
 * One idempotency key per content: the same posting sent again (a press after an answer that
 * never arrived) carries the same key, so the service hands back the job the first press made;
 * any change to the content takes a new key.
 */
export function postingKeys(newKey: () => string) {
  let content: string | null = null;
  let key = '';
  return (body: Record<string, unknown>): string => {
    const text = JSON.stringify(body);
    if (text !== content) {
      content = text;
      key = newKey();
    }
    return key;
  };
}
