/// <reference types="vite/client" />

/** The settings file the build was made with (config/<UMBRA_CONFIG>.json). */
interface UmbraSettings {
  siteOrigin: string;
  apiBaseUrl: string;
  photoStoreHost: string;
  tileBaseUrl: string;
  webMapHost: string;
}

declare const __UMBRA_SETTINGS__: UmbraSettings;
declare const __UMBRA_VERSION__: string;
