import { desktopHostPresent, host, hostBridge } from '../host/bridge';

/** Where the client runs. "Phone" means "ios" or "android". */
export type Platform = 'windows' | 'mac' | 'ios' | 'android' | 'browser';

/** What a file save came to. */
export type SaveResult = 'saved' | 'shared' | 'unsupported';

/** What the platform decision looks at; every part can be swapped in tests. */
export interface PlatformProbe {
  /** The window that may carry the host bridge. */
  win?: Window;
  /** The native platform a phone runtime reports, if the client runs inside one. */
  nativePlatform?: () => string | null;
  /** The browser engine's platform text. */
  enginePlatform?: () => string;
}

const DEVICE_NAMES: Record<Platform, string> = {
  windows: 'Windows',
  mac: 'macOS',
  ios: 'iPhone',
  android: 'Android',
  browser: 'this device',
};

const NOTIFICATION_PLACES: Record<Platform, string> = {
  windows: 'Windows Settings → Notifications',
  mac: 'macOS System Settings → Notifications',
  ios: 'iPhone Settings → Umbra Vazovodo',
  android: 'Android Settings → Apps → Umbra Vazovodo',
  browser: "your browser's site settings",
};

function defaultEnginePlatform(): string {
  const nav = globalThis.navigator as (Navigator & { userAgentData?: { platform?: string } }) | undefined;
  return nav?.userAgentData?.platform || nav?.platform || '';
}

/** True when the desktop host's bridge is on the window. */
export function hostPresent(win?: Window): boolean {
  return desktopHostPresent(win);
}

/**
 * The platform, decided on every call: a phone runtime's own answer first; inside the desktop
 * host "mac" when the engine's platform text begins with "Mac", otherwise "windows"; else "browser".
 */
export function platform(probe: PlatformProbe = {}): Platform {
  const native = probe.nativePlatform?.() ?? null;
  if (native === 'ios' || native === 'android') return native;
  if (desktopHostPresent(probe.win)) {
    const engine = (probe.enginePlatform ?? defaultEnginePlatform)();
    return engine.toLowerCase().startsWith('mac') ? 'mac' : 'windows';
  }
  return 'browser';
}

/** True on "ios" and "android". */
export function isPhone(probe?: PlatformProbe): boolean {
  const p = platform(probe);
  return p === 'ios' || p === 'android';
}

/** How this install names itself to the service, e.g. "Umbra Vazovodo on Windows". */
export function deviceLabel(probe?: PlatformProbe): string {
  return `Umbra Vazovodo on ${DEVICE_NAMES[platform(probe)]}`;
}

/** Where the person turns notifications on for this platform. */
export function notificationPlace(probe?: PlatformProbe): string {
  return NOTIFICATION_PLACES[platform(probe)];
}

/** The `X-Client-Platform` value: the platform's name, with "web" for a browser. */
export function clientPlatformHeader(probe?: PlatformProbe): string {
  const p = platform(probe);
  return p === 'browser' ? 'web' : p;
}

/** The longest address handed outside the client, as the host allows. */
const MAX_OPENED_URL = 8192;

/**
 * Whether an address may be opened outside the client, by the host's own rule: http and https
 * with a host part, mailto and tel with something after the scheme; no control characters, at
 * most 8,192 characters.
 */
export function isOpenableUrl(url: string): boolean {
  if (url === '' || url.length > MAX_OPENED_URL) return false;
  // eslint-disable-next-line no-control-regex -- control characters are exactly what is refused
  if (/[\u0000-\u001f\u007f]/.test(url)) return false;
  const colon = url.indexOf(':');
  if (colon < 0) return false;
  const scheme = url.slice(0, colon).toLowerCase();
  const rest = url.slice(colon + 1);
  if (scheme === 'http' || scheme === 'https') return rest.startsWith('//') && rest.length > 2;
  return (scheme === 'mailto' || scheme === 'tel') && rest !== '';
}

/**
 * Opens an address outside the client: through the host (the system's default handler) when
 * the bridge is there, otherwise in a new browser window that gets no handle back to the client.
 * Without the host the client refuses what the host would refuse (a `javascript:` or `file:`
 * address must not open in a browser either).
 */
export async function openUrl(url: string, win: Window = window): Promise<void> {
  if (hostBridge(win)) {
    await host.opener.openUrl(url);
    return;
  }
  if (!isOpenableUrl(url)) throw new Error('opener.openUrl refused: only http, https, mailto and tel addresses are opened.');
  win.open(url, '_blank', 'noopener,noreferrer');
}

/** A point on the map. */
export interface MapPoint {
  latitude: number;
  longitude: number;
}

/** The web-map address for a point: directions to it, or a search for it. */
export function mapUrl(point: MapPoint, directions: boolean, webMapHost: string = __UMBRA_SETTINGS__.webMapHost): string {
  const position = `${decimal(point.latitude)},${decimal(point.longitude)}`;
  const base = webMapHost.replace(/\/+$/, '');
  return directions ? `${base}/maps/dir/?api=1&destination=${position}` : `${base}/maps/search/?api=1&query=${position}`;
}

function decimal(value: number): string {
  if (!Number.isFinite(value)) throw new RangeError('A map position needs finite coordinates.');
  // Plain decimal notation even for tiny values that would otherwise print as 1e-7.
  return Math.abs(value) < 1e-6 && value !== 0 ? value.toFixed(7).replace(/0+$/, '') : String(value);
}

/**
 * Opens a map of a point on the public web map service. The label names the place on phones'
 * own map applications; the web map is given only the position.
 */
export async function openMap(point: MapPoint, _label: string, directions: boolean, win: Window = window): Promise<void> {
  await openUrl(mapUrl(point, directions), win);
}

/** How long a download object is kept before it is released. */
export const DOWNLOAD_RELEASE_MS = 10_000;

/**
 * Hands a text file to the person: a download under the file name (the web view puts it in the
 * Downloads folder). Yields "saved" at once; the object is released 10 seconds later.
 */
export function saveFile(fileName: string, text: string, mediaType = 'text/csv', doc: Document = document): Promise<SaveResult> {
  const blob = new Blob([text], { type: `${mediaType};charset=utf-8` });
  const url = URL.createObjectURL(blob);
  const link = doc.createElement('a');
  link.href = url;
  link.download = fileName;
  link.rel = 'noopener';
  link.style.display = 'none';
  doc.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_RELEASE_MS);
  }
  return Promise.resolve('saved');
}

/** What a save came to and the file name it went under. */
export interface SaveOutcome {
  result: SaveResult;
  /** The name the file was saved under: the host's own when it reports one ("ledger (1).csv" next to an earlier "ledger.csv"). */
  name: string;
}

/** How long a save waits for the desktop host to say which name it used before assuming the one asked for. */
export const SAVED_NAME_WAIT_MS = 3_000;

/** The page global through which the desktop host reports the name a page-made download was saved under. */
type SavedNameHook = (name: string) => void;
type WithSavedHook = Window & { __umbraFileSaved?: SavedNameHook };

/**
 * Saves a file as saveFile does and, inside the desktop host, waits briefly for the host to report
 * the name it actually used in the Downloads folder (it never overwrites, so a second export of the
 * same name gets a number). Elsewhere, or when no report comes, the name asked for.
 */
export async function saveFileNamed(
  fileName: string,
  text: string,
  mediaType = 'text/csv',
  win: Window = window,
  waitMs = SAVED_NAME_WAIT_MS,
): Promise<SaveOutcome> {
  if (!hostBridge(win)) return { result: await saveFile(fileName, text, mediaType, win.document), name: fileName };
  const hooked = win as WithSavedHook;
  const reported = new Promise<string>((resolve) => {
    const timer = setTimeout(() => resolve(fileName), waitMs);
    hooked.__umbraFileSaved = (name: string) => {
      clearTimeout(timer);
      resolve(typeof name === 'string' && name !== '' ? name : fileName);
    };
  });
  const result = await saveFile(fileName, text, mediaType, win.document);
  try {
    return { result, name: await reported };
  } finally {
    delete hooked.__umbraFileSaved;
  }
}
