import { fieldErrors, isApiError, isOffline, SOMETHING_WENT_WRONG } from '../api';
import type { FormFailure } from '../ui/useSubmit';

export type { FormFailure } from '../ui/useSubmit';

/**
 * The failure mapping of the account forms (operator sign-up, mechanic application, password
 * reset): no connection gives the form's offline line; a service error gives its `details` as
 * field errors and, only when it carries no details, its message as the line; anything else
 * gives "Something went wrong.".
 *
 * With `shownFields`, a refusal whose details name none of the fields the form shows falls back
 * to the service's message, so a refused form never shows nothing at all.
 */
export function formFailure(failure: unknown, offlineLine: string, shownFields?: readonly string[]): FormFailure {
  if (isOffline(failure)) return { fields: {}, line: offlineLine };
  if (!isApiError(failure)) return { fields: {}, line: SOMETHING_WENT_WRONG };
  const fields = fieldErrors(failure);
  if (failure.details === undefined || failure.details === null) return { fields, line: failure.message };
  if (shownFields && !shownFields.some((name) => Object.hasOwn(fields, name))) return { fields, line: failure.message };
  return { fields, line: null };
}

/** The offline line of the account forms. */
export const ACCOUNT_OFFLINE_LINE = 'No connection. Creating an account needs one.';
