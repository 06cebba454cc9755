// Builds the approach-view page with the production settings of the client's own build, so the
// browser tests and benchmarks load the map chunks as the program does.
import { fileURLToPath } from 'node:url';
import preact from '@preact/preset-vite';
import { build } from 'vite';

const here = fileURLToPath(new URL('.', import.meta.url));

export async function buildHarness(outDir: string, tileBaseUrl: string): Promise<void> {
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
      rollupOptions: { input: `${here}harness.html` },
    },
  });
}
