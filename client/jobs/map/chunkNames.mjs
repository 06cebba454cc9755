// The file names of the map library's chunks, for the client's build and the map's test page: the
// library, and its worker carried as text, under the library's own names.

/** `assets/maplibre-gl-[hash].js` or `assets/maplibre-gl-worker-[hash].js` for a chunk holding one of them, else null. */
export function mapChunkFileName(moduleIds) {
  if (moduleIds.some((id) => /maplibre-gl[\\/]dist[\\/]maplibre-gl-worker\.mjs\?raw$/.test(id))) {
    return 'assets/maplibre-gl-worker-[hash].js';
  }
  if (moduleIds.some((id) => /maplibre-gl[\\/]dist[\\/]maplibre-gl(-dev)?\.m?js$/.test(id))) {
    return 'assets/maplibre-gl-[hash].js';
  }
  return null;
}
