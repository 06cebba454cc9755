// The map library's worker, carried as text inside its own chunk.
export { default } from 'maplibre-gl/dist/maplibre-gl-worker.mjs?raw';
