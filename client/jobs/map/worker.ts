import { setWorkerCount, setWorkerUrl } from 'maplibre-gl';

let workerUrl: string | null = null;

/**
 * Hands the carried worker text to the library as an in-memory script, once for every map. One worker:
 * the library would start up to three in this web view (it takes it for Safari), each with its own script
 * engine, for a map of a few tiles that one worker parses at once.
 */
export function installWorker(source: string): void {
  if (workerUrl) return;
  workerUrl = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  setWorkerUrl(workerUrl);
  setWorkerCount(1);
}
