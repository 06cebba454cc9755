/**
 * The slice of the web view's local storage the client uses. Anything with the same keys
 * and this shape can stand in for it (a memory store in tests).
 */
export interface KeyValueStorage {
  readonly length: number;
  key(index: number): string | null;
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/**
 * How the persistence pieces reach storage: called on every access, because merely touching
 * `window.localStorage` throws when the person has disabled site data.
 */
export type StorageSource = () => KeyValueStorage;

/** The web view's own local storage for the client's origin. */
export const browserStorage: StorageSource = () => window.localStorage;

/** Every local-storage key of the client begins with this. */
export const KEY_PREFIX = 'umbra.';

/** Reads a key; a storage that cannot be read behaves as if nothing were stored. */
export function readKey(source: StorageSource, key: string): string | null {
  try {
    return source().getItem(key);
  } catch {
    return null;
  }
}

/** Writes a key; a full or disabled storage skips the write silently. */
export function writeKey(source: StorageSource, key: string, value: string): void {
  try {
    source().setItem(key, value);
  } catch {
    // The client keeps working without persistence.
  }
}

/** Removes a key; failures are ignored. */
export function removeKey(source: StorageSource, key: string): void {
  try {
    source().removeItem(key);
  } catch {
    // Nothing to do: an unreadable store holds nothing we could remove.
  }
}
