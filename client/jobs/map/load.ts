import { desktopHostPresent } from '../../core/host';
import type { StreetMap } from './StreetMap';

type StreetMapComponent = typeof StreetMap;

let loading: Promise<StreetMapComponent> | null = null;
let hosted: Promise<StreetMapComponent> | null = null;

/**
 * Loads the street map that draws in this page, and the map library with it, the first time such
 * a map is shown; the library's worker comes as text in a chunk of its own. A failed load is tried
 * again by the next map.
 */
export function loadInPageStreetMap(): Promise<StreetMapComponent> {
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

/**
 * The street map for this page: inside the desktop host, the one the host draws in a web process of
 * its own (which falls back to the page's own when the host has no map view to give); elsewhere the
 * page's own.
 */
export function loadStreetMap(): Promise<StreetMapComponent> {
  if (!desktopHostPresent()) return loadInPageStreetMap();
  hosted ??= import('./remote/RemoteStreetMap').then(
    (mod) => mod.HostedStreetMap,
    (error: unknown) => {
      hosted = null;
      throw error;
    },
  );
  return hosted;
}
