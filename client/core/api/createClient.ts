import { Cache } from '../storage/cache';
import { createClearDevice } from '../storage/clearDevice';
import { OfflineQueue } from '../storage/offlineQueue';
import { QueueStore } from '../storage/queueStore';
import { browserStorage, type StorageSource } from '../storage/storage';
import { LocalTokenStore, type TokenStore } from '../storage/tokenStore';
import { ApiClient } from './client';
import { createProofProvider } from './humanCheck';
import type { FetchFn, ProofProvider } from './types';

/** What the bootstrap may swap when building the client of this page. */
export interface BrowserApiClientOptions {
  /** The service base URL; the build's setting when absent. */
  baseUrl?: string;
  /** The token store; the local-storage store when absent (the desktop passes its host-backed one). */
  tokens?: TokenStore;
  /** Local storage; the web view's own when absent. */
  storage?: StorageSource;
  /** The transport; the web view's fetch when absent. */
  fetchFn?: FetchFn;
  /** The proof provider; the human-check dialog when absent. */
  proveHuman?: ProofProvider;
}

/**
 * Builds the page's one API client the way start-up does: the token store, a cache over local
 * storage, the offline queue over its store, a device clearing that also clears the token through
 * its store, and the human-check dialog as proof provider.
 */
export function createBrowserApiClient(options: BrowserApiClientOptions = {}): ApiClient {
  const storage = options.storage ?? browserStorage;
  const tokens = options.tokens ?? new LocalTokenStore(storage);
  return new ApiClient({
    baseUrl: options.baseUrl ?? __UMBRA_SETTINGS__.apiBaseUrl,
    tokens,
    cache: new Cache(storage),
    ...(options.fetchFn ? { fetchFn: options.fetchFn } : {}),
    queue: new OfflineQueue(new QueueStore(storage)),
    clearDevice: createClearDevice(storage, tokens),
    storage,
    proveHuman: options.proveHuman ?? createProofProvider(),
  });
}
