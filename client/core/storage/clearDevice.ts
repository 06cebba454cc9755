import { KEY_PREFIX, browserStorage, type StorageSource } from './storage';
import type { TokenStore } from './tokenStore';

/**
 * Builds the action that removes all device data: the token through its own store (which may
 * live outside local storage), then every local-storage key beginning with "umbra." — the keys are
 * collected first and removed afterwards, since removing while walking shifts the indexes.
 */
export function createClearDevice(storage: StorageSource = browserStorage, tokens?: TokenStore): () => void {
  return () => {
    try {
      tokens?.clear();
    } catch {
      // A token store that cannot be cleared must not keep the rest of the device data alive.
    }
    let store;
    try {
      store = storage();
    } catch {
      return;
    }
    const keys: string[] = [];
    try {
      for (let i = 0; i < store.length; i++) {
        const key = store.key(i);
        if (key !== null && key.startsWith(KEY_PREFIX)) keys.push(key);
      }
    } catch {
      // Remove what could be listed.
    }
    for (const key of keys) {
      try {
        store.removeItem(key);
      } catch {
        // Ignored: the next sign-out tries again.
      }
    }
  };
}
