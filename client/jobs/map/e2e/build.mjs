// Builds the approach-view page with the production settings of the client's own build, so the
// browser tests, the desktop test and the benchmarks load the map chunks as the program does.
//
//   node jobs/map/e2e/build.mjs OUT_DIR [TILE_BASE_URL]
import { fileURLToPath } from 'node:url';
import preact from '@preact/preset-vite';
import { build } from 'vite';
import { mapChunkFileName } from '../chunkNames.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));

/** Builds the page into `outDir`; the page's default tile service is `tileBaseUrl`. */
export async function buildHarness(outDir, tileBaseUrl) {
  await build({
    configFile: false,
    logLevel: 'warn',
    root: here,
    base: './',
    plugins: [preact()],
    define: {
      __UMBRA_SETTINGS__: JSON.stringify({ tileBaseUrl, webMapHost: 'https://maps.example.test' }),
      __UMBRA_VERSION__: JSON.stringify('0.0.0'),
    },
    build: {
      outDir,
      emptyOutDir: true,
      target: 'es2022',
      assetsInlineLimit: 0,
      modulePreload: { polyfill: false },
      reportCompressedSize: false,
      // The map library is one large chunk by design; it loads only with a map.
      chunkSizeWarningLimit: 2000,
      rollupOptions: {
        input: `${here}harness.html`,
        output: { chunkFileNames: (chunk) => mapChunkFileName(chunk.moduleIds) ?? 'assets/[name]-[hash].js' },
      },
    },
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const [outDir, tiles = 'http://127.0.0.1:8787/tiles'] = process.argv.slice(2);
  if (!outDir) {
    console.error('usage: node build.mjs OUT_DIR [TILE_BASE_URL]');
    process.exit(2);
  }
  await buildHarness(outDir, tiles);
}
