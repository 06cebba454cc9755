import { browserStorage, readKey, removeKey, writeKey, type StorageSource } from './storage';

/** What the cache keeps for one key: the service's answer and when it was written (ms since 1970). */
export interface CacheEntry<T = unknown> {
  value: T;
  storedAt: number;
}

/**
 * What cached and refreshed reads hand to screens: the data, its age (null for a fresh answer)
 * and whether it came from the cache.
 */
export interface CachedView<T = unknown> {
  data: T;
  ageMs: number | null;
  stale: boolean;
}

/** The age part of a cached view for an entry, or for none. */
export interface Freshness {
  ageMs: number | null;
  stale: boolean;
}

/** A clock that gives milliseconds since 1970. */
export type Clock = () => number;

/** The storage key of a cache key, e.g. `umbra.cache.v1.board`. */
export function cacheStorageKey(key: string): string {
  return `umbra.cache.v1.${key}`;
}

/**
 * The read cache over local storage. Entries never expire; a screen shows one at once marked
 * stale with its age, and replaces it when its own refresh succeeds.
 */
export class Cache {
  constructor(
    private readonly storage: StorageSource = browserStorage,
    private readonly now: Clock = Date.now,
  ) {}

  /** The entry, or null when absent, unreadable or without a numeric `storedAt`; a corrupt entry is removed. */
  read(key: string): CacheEntry | null {
    const storageKey = cacheStorageKey(key);
    const text = readKey(this.storage, storageKey);
    if (text === null) return null;
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      removeKey(this.storage, storageKey);
      return null;
    }
    if (parsed === null || typeof parsed !== 'object') return null;
    const entry = parsed as { value?: unknown; storedAt?: unknown };
    if (typeof entry.storedAt !== 'number' || !Number.isFinite(entry.storedAt)) return null;
    return { value: entry.value, storedAt: entry.storedAt };
  }

  /** Stores `value` with `storedAt` = now (or the given time); a full or disabled storage skips it. */
  write(key: string, value: unknown, storedAt: number = this.now()): void {
    let text: string;
    try {
      text = JSON.stringify({ value, storedAt });
    } catch {
      return;
    }
    writeKey(this.storage, cacheStorageKey(key), text);
  }

  /** Removes the entry; failures are ignored. */
  forget(key: string): void {
    removeKey(this.storage, cacheStorageKey(key));
  }

  /** The age of an entry (never below 0, stale), or of none (null, not stale). */
  freshness(entry: CacheEntry | null): Freshness {
    if (entry === null) return { ageMs: null, stale: false };
    return { ageMs: Math.max(0, this.now() - entry.storedAt), stale: true };
  }

  /** The cached view of a key, or null when nothing usable is cached; its data is unchecked (the API client checks it). */
  view(key: string): CachedView | null {
    const entry = this.read(key);
    if (entry === null) return null;
    const { ageMs, stale } = this.freshness(entry);
    return { data: entry.value, ageMs, stale };
  }
}
