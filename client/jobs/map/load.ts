import type { StreetMap } from './StreetMap';

let loading: Promise<typeof StreetMap> | null = null;

/**
 * Loads the street map and the map library with it, the first time a map is shown; the library's
 * worker comes as text in a chunk of its own. A failed load is tried again by the next map.
 */
export function loadStreetMap(): Promise<typeof StreetMap> {
  loading ??= Promise.all([import('./StreetMap'), import('./workerSource')]).then(
    ([mod, worker]) => {
      mod.installWorker(worker.default);
      return mod.StreetMap;
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}
