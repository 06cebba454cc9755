import { readKey, removeKey, writeKey, type StorageSource } from './storage';

/**
 * The local-storage key naming the account whose data this device holds: its e-mail address in
 * lower case. A sign-in of another account clears the device before its token is stored, so no
 * record, list or queued message of one account is ever shown to or sent as another.
 */
export const ACCOUNT_KEY = 'umbra.account';

/** The local-storage key that holds "on" while the signed-in mechanic wants their position shared. */
export const SHARE_LOCATION_KEY = 'umbra.shareLocation';

/**
 * Keys that hold a wish of the session itself rather than data of the account: they go whenever
 * the session ends, a 401 included, so that nobody signing in next (the same person included)
 * finds them switched on.
 */
export const SESSION_KEYS: readonly string[] = [SHARE_LOCATION_KEY];

/** How an e-mail address names an account on this device: trimmed and in lower case. */
export function accountOf(email: string): string {
  return email.trim().toLowerCase();
}

/** The account whose data the device holds, or null when none is recorded. */
export function readDeviceAccount(storage: StorageSource): string | null {
  const account = readKey(storage, ACCOUNT_KEY);
  return account === null || account === '' ? null : account;
}

/** Records the account whose data the device holds; null forgets it. */
export function writeDeviceAccount(storage: StorageSource, account: string | null): void {
  if (account === null || account === '') removeKey(storage, ACCOUNT_KEY);
  else writeKey(storage, ACCOUNT_KEY, account);
}

/** Removes the keys that live only as long as one session. */
export function endSessionKeys(storage: StorageSource): void {
  for (const key of SESSION_KEYS) removeKey(storage, key);
}
