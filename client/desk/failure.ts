import { isApiError } from '../core/api';

/*
 * How the desk words its failures. The desk is a live picture: nothing is shown from a cache,
 * so every failure says plainly what did not load or that nothing was changed.
 */

export const DESK_OFFLINE = 'No connection. The desk needs one — it is a live picture, not a saved one.';
export const DESK_NEEDS_TWO_STEP = 'This account cannot open this page. Vazovodo needs two-step sign-in turned on, under Account.';
export const OVERVIEW_NEEDS_TWO_STEP =
  'This account cannot open the dispatch desk. Vazovodo needs two-step sign-in turned on, under Account.';
export const OVERVIEW_DID_NOT_LOAD = 'The desk did not load. Come back to it to try again.';

/** A failed desk load: sign out (a 401), or the sentence of the banner. */
export type LoadFailure = { kind: 'signedOut' } | { kind: 'banner'; text: string };

function sorted(failure: unknown, needsTwoStep: string, otherwise: string): LoadFailure {
  if (isApiError(failure)) {
    if (failure.status === 401) return { kind: 'signedOut' };
    if (failure.code === 'offline') return { kind: 'banner', text: DESK_OFFLINE };
    if (failure.code === 'not_found') return { kind: 'banner', text: needsTwoStep };
  }
  return { kind: 'banner', text: otherwise };
}

/** A desk section's failed load, given the screen's name ("The audit trail"). */
export function sectionLoadFailure(failure: unknown, name: string): LoadFailure {
  return sorted(failure, DESK_NEEDS_TWO_STEP, `${name} did not load. Come back to it to try again.`);
}

/** The overview's failed load. */
export function overviewLoadFailure(failure: unknown): LoadFailure {
  return sorted(failure, OVERVIEW_NEEDS_TWO_STEP, OVERVIEW_DID_NOT_LOAD);
}

/** True for a failure the service answered with a sentence of its own. */
function fromService(failure: unknown): failure is { message: string } {
  return isApiError(failure) && failure.status > 0 && failure.code !== 'bad_answer' && failure.code !== 'session_ended';
}

/** A desk action that failed: always says that nothing was changed, unless the service said why. */
export function actionFailure(failure: unknown): string {
  if (isApiError(failure) && failure.code === 'offline') return 'No connection. Nothing was changed.';
  if (fromService(failure)) return failure.message;
  return 'That did not go through. Nothing was changed.';
}

/** The desk job screen's failed load (it has no sign-out: a 401 shows the service's message). */
export function deskJobLoadFailure(failure: unknown): string {
  if (isApiError(failure) && failure.code === 'offline') return 'No connection. The desk needs one.';
  if (fromService(failure)) return failure.message;
  return 'This job did not load.';
}
