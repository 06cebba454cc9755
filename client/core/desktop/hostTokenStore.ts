import { browserStorage, LocalTokenStore, readKey, removeKey, TOKEN_KEY, type StorageSource, type TokenStore } from '../storage';
import { desktopHostPresent, host } from '../host';

/** The operating system's credential store as the host bridge offers it: one stored bearer token. */
export type SecretsFacility = typeof host.secrets;

/**
 * How long start-up waits for the credential store. A locked keyring may hold the answer back behind an unlock
 * prompt; past this the client starts signed out rather than stay on its start-up shell, and a sign-in is still
 * written through to the store.
 */
export const SECRETS_LOAD_WAIT_MS = 10_000;

/** The stored credential, or null when the store has not answered within `waitMs`; rejects when the store refuses. */
function storedWithin(secrets: SecretsFacility, waitMs: number): Promise<string | null> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => resolve(null), waitMs);
    secrets.get().then(
      (token) => {
        clearTimeout(timer);
        resolve(token);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error instanceof Error ? error : new Error(String(error)));
      },
    );
  });
}

/**
 * The token store inside the desktop host. The web view writes local storage to disk in the clear, so the bearer
 * token lives in the operating system's credential store instead. It is read once before the client starts so
 * that the request pipeline can keep reading it synchronously from memory; changes are written through in the
 * background. When no credential store answers, the token is kept in memory only and the person signs in again
 * at the next start: never on disk in the clear.
 */
export class HostTokenStore implements TokenStore {
  /** Writes go out one after another, so a sign-out's delete can never be overtaken by an earlier set. */
  private writes: Promise<void> = Promise.resolve();

  private constructor(
    private token: string | null,
    private readonly secrets: SecretsFacility | null,
  ) {}

  /**
   * Reads the stored credential once. A token left under `umbra.token` by a build that kept it in local storage
   * is removed from there, and moved into the credential store when that holds none yet.
   */
  static async load(
    secrets: SecretsFacility,
    storage: StorageSource = browserStorage,
    waitMs: number = SECRETS_LOAD_WAIT_MS,
  ): Promise<HostTokenStore> {
    const leftover = readKey(storage, TOKEN_KEY) || null;
    if (leftover !== null) removeKey(storage, TOKEN_KEY);
    let stored: string | null;
    try {
      stored = await storedWithin(secrets, waitMs);
    } catch {
      return new HostTokenStore(leftover, null);
    }
    const store = new HostTokenStore(stored, secrets);
    if (stored === null && leftover !== null) store.set(leftover);
    return store;
  }

  /** True when the token only lives for this session because no credential store answered. */
  get memoryOnly(): boolean {
    return this.secrets === null;
  }

  get(): string | null {
    return this.token;
  }

  set(token: string | null): void {
    this.token = token === '' ? null : token;
    const secrets = this.secrets;
    if (secrets === null) return;
    const value = this.token;
    this.writes = this.writes
      .then(() => (value === null ? secrets.delete() : secrets.set(value)))
      // A locked or vanished credential store must not break the page; memory still holds the session.
      .catch(() => {});
  }

  clear(): void {
    this.set(null);
  }

  /** Settles once every write asked for so far has reached the credential store (or failed). */
  settled(): Promise<void> {
    return this.writes;
  }
}

/**
 * The token store for this page: the credential store inside the desktop host, local storage in a plain browser.
 * The bootstrap awaits it before building the API client.
 */
export async function createTokenStore(storage: StorageSource = browserStorage): Promise<TokenStore> {
  if (!desktopHostPresent()) return new LocalTokenStore(storage);
  return HostTokenStore.load(host.secrets, storage);
}
