import { browserStorage, readKey, removeKey, writeKey, type StorageSource } from './storage';

/** The local-storage key of the bearer token in a browser. */
export const TOKEN_KEY = 'umbra.token';

/**
 * Where the bearer token lives. Synchronous so that the request pipeline can read it once at the
 * start of every call; a store backed by something asynchronous loads itself before the client starts.
 */
export interface TokenStore {
  /** The stored token, or null when there is none or it cannot be read. */
  get(): string | null;
  /** Stores a token; null removes it. */
  set(token: string | null): void;
  /** Removes the token (the same as `set(null)`). */
  clear(): void;
}

/** The token store of a browser: plain text under `umbra.token`; storage failures are ignored. */
export class LocalTokenStore implements TokenStore {
  constructor(private readonly storage: StorageSource = browserStorage) {}

  get(): string | null {
    const token = readKey(this.storage, TOKEN_KEY);
    return token === null || token === '' ? null : token;
  }

  set(token: string | null): void {
    if (token === null || token === '') removeKey(this.storage, TOKEN_KEY);
    else writeKey(this.storage, TOKEN_KEY, token);
  }

  clear(): void {
    this.set(null);
  }
}

/** A token store that keeps the token in memory only (tests, or a store with no persistence). */
export class MemoryTokenStore implements TokenStore {
  private token: string | null;

  constructor(token: string | null = null) {
    this.token = token;
  }

  get(): string | null {
    return this.token;
  }

  set(token: string | null): void {
    this.token = token === '' ? null : token;
  }

  clear(): void {
    this.token = null;
  }
}
