import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type ConfigEnv } from 'vite';
import preact from '@preact/preset-vite';
import { mapChunkFileName } from './jobs/map/chunkNames.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const configName = process.env.UMBRA_CONFIG ?? 'local';
/** The settings both halves share (config/README.md); the build reads the page's part of them. */
interface Settings {
  siteOrigin: string;
  apiBaseUrl: string;
  photoStoreHost: string;
  tileBaseUrl: string;
  webMapHost: string;
}
const settings = JSON.parse(readFileSync(`${here}../config/${configName}.json`, 'utf8')) as Settings;

// The service's web pages live on the origin of the base URL; the host's policy reads that origin
// from `siteOrigin`, so a file where the two disagree would frame one site and allow another.
if (new URL(settings.apiBaseUrl).origin !== settings.siteOrigin) {
  throw new Error(`config/${configName}.json: siteOrigin must be the origin of apiBaseUrl (${new URL(settings.apiBaseUrl).origin}).`);
}
const pkg = JSON.parse(readFileSync(`${here}package.json`, 'utf8')) as { version: string };

// Only what the page may know: the update key and endpoint stay with the host.
const clientSettings = {
  siteOrigin: settings.siteOrigin,
  apiBaseUrl: settings.apiBaseUrl,
  photoStoreHost: settings.photoStoreHost,
  tileBaseUrl: settings.tileBaseUrl,
  webMapHost: settings.webMapHost,
};

/** A policy source for the photo store: any subdomain over https, or the exact origin of a local store. */
function photoSource(host: string): string {
  return host.includes(':') ? `http://${host}` : `https://*.${host}`;
}

/** The page's own policy, written into the index document's meta element at build time. */
function pagePolicy(): string {
  const photos = photoSource(settings.photoStoreHost);
  const api = new URL(settings.apiBaseUrl).origin;
  const tiles = new URL(settings.tileBaseUrl).origin;
  return [
    "default-src 'self'",
    "script-src 'self'",
    "style-src 'self' 'unsafe-inline'",
    `img-src 'self' data: blob: ${photos}`,
    "font-src 'self'",
    `connect-src 'self' ${settings.siteOrigin} ${api} ${photos} ${tiles}`,
    "worker-src 'self' blob:",
    'child-src blob:',
    `frame-src ${settings.siteOrigin} ${api}`,
    "object-src 'none'",
    "base-uri 'self'",
    "form-action 'none'",
  ]
    .map((directive) => [...new Set(directive.split(' '))].join(' '))
    .join('; ');
}

export default defineConfig(({ command }: ConfigEnv) => ({
  root: `${here}public`,
  publicDir: `${here}public/static`,
  plugins: [
    preact(),
    {
      name: 'umbra-page-policy',
      // The development server injects inline scripts of its own, so the meta policy is a build-only guard.
      transformIndexHtml: (html: string) =>
        html.replace('%UMBRA_PAGE_POLICY%', command === 'build' ? pagePolicy() : "default-src * 'unsafe-inline' 'unsafe-eval' data: blob:"),
    },
    {
      name: 'umbra-first-frame',
      // The built page's style sheet would hold its first frame until the sheet arrives; as a
      // preload it loads just as early, and main.tsx applies it before the app first draws.
      apply: 'build',
      transformIndexHtml: {
        order: 'post',
        handler: (html: string) =>
          html.replace(/<link rel="stylesheet"( crossorigin)? href="([^"]+\.css)">/g, '<link rel="preload" as="style"$1 href="$2">'),
      },
    },
  ],
  define: {
    __UMBRA_SETTINGS__: JSON.stringify(clientSettings),
    __UMBRA_VERSION__: JSON.stringify(pkg.version),
  },
  server: { port: 5173, strictPort: true, host: '127.0.0.1' },
  preview: { port: 4173, strictPort: true, host: '127.0.0.1' },
  build: {
    outDir: process.env.UMBRA_CLIENT_OUT ?? `${here}dist`,
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rollupOptions: {
      // The app, and the street map page that the desktop host draws in a web process of its own.
      input: { index: `${here}public/index.html`, map: `${here}public/map.html` },
      output: {
        // A domain's screens chunk is named after its folder (jobs-…, desk-…), so the bundle report
        // says which domain each on-demand chunk is.
        chunkFileNames: (chunk) => {
          const map = mapChunkFileName(chunk.moduleIds);
          if (map) return map;
          const domain = /\/client\/(jobs|operator|mechanic|desk|account)\/screens\.tsx$/.exec(chunk.facadeModuleId ?? '')?.[1];
          return `assets/${domain ?? '[name]'}-[hash].js`;
        },
      },
    },
  },
}));
