import { outcomeOf } from '../api';

/** "{n} message waiting to send." / "{n} messages waiting to send."; null when none waits. */
export function waitingNotice(pending: number): string | null {
  if (pending <= 0) return null;
  return pending === 1 ? '1 message waiting to send.' : `${pending} messages waiting to send.`;
}

/** The notice after a replay that discarded writes too old to send; null when none was. */
export function discardedNotice(dropped: number): string | null {
  if (dropped <= 0) return null;
  return dropped === 1
    ? '1 message waited too long to send and was discarded.'
    : `${dropped} messages waited too long to send and were discarded.`;
}

/**
 * For home and desk screens: a failure whose outcome is `signedOut` (a 401) goes back to sign-in.
 * Yields whether it did.
 */
export function signOutWhenSignedOut(failure: unknown, signedOut: () => void): boolean {
  if (outcomeOf(failure).kind !== 'signedOut') return false;
  signedOut();
  return true;
}
