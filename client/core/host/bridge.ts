import * as v from 'valibot';

/**
 * The host bridge: the object the desktop host places on the page's window. The page reaches the
 * shell only through it, and only for what the window's permission set admits; a refused or unknown
 * call rejects with an Error naming the facility and operation.
 */
export interface HostBridge {
  invoke(facility: string, operation: string, args?: object): Promise<unknown>;
}

declare global {
  interface Window {
    /** Present only inside the desktop host. */
    __umbraHost?: HostBridge;
  }
}

/** The host bridge of this window, or null outside the desktop host. */
export function hostBridge(win: Window | undefined = globalThis.window): HostBridge | null {
  const bridge = win?.__umbraHost;
  return bridge && typeof bridge.invoke === 'function' ? bridge : null;
}

/** True when the page runs inside the desktop host (the host bridge exists). */
export function desktopHostPresent(win?: Window): boolean {
  return hostBridge(win) !== null;
}

/** Thrown by `invokeHost` when there is no host bridge to call. */
export class NoHostError extends Error {
  constructor(facility: string, operation: string) {
    super(`No desktop host for ${facility}.${operation}.`);
    this.name = 'NoHostError';
  }
}

/**
 * Calls the host bridge; rejects with `NoHostError` outside the desktop host. The answer is whatever
 * the host sent: each typed call below checks it before handing it on.
 */
export async function invokeHost(facility: string, operation: string, args?: object, win?: Window): Promise<unknown> {
  const bridge = hostBridge(win);
  if (!bridge) throw new NoHostError(facility, operation);
  return args === undefined ? bridge.invoke(facility, operation) : bridge.invoke(facility, operation, args);
}

const HostUpdateSchema = v.object({
  rid: v.union([v.number(), v.string()]),
  version: v.string(),
  notes: v.optional(v.string()),
  pubDate: v.optional(v.string()),
});

/** A release the update facility found: its handle for the later steps and what it is. */
export type HostUpdate = v.InferOutput<typeof HostUpdateSchema>;

/** Thrown when the host answers a call with something other than what the call promises. */
export class HostAnswerError extends Error {
  constructor(facility: string, operation: string) {
    super(`The desktop host gave a malformed answer to ${facility}.${operation}.`);
    this.name = 'HostAnswerError';
  }
}

function checkedUpdate(answer: unknown): HostUpdate | null {
  if (answer === null || answer === undefined) return null;
  const parsed = v.safeParse(HostUpdateSchema, answer);
  if (!parsed.success) throw new HostAnswerError('updater', 'check');
  return parsed.output;
}

/** Typed calls of the facilities the client uses. Each rejects when the host refuses it. */
export const host = {
  notification: {
    /** Whether desktop notifications may be shown. */
    isPermissionGranted: (): Promise<boolean> => invokeHost('notification', 'isPermissionGranted').then((granted) => granted === true),
    /** Asks for permission; yields the host's answer ("granted", "denied", "default"). */
    requestPermission: (): Promise<string> => invokeHost('notification', 'requestPermission').then(String),
    /** Raises a desktop notification. */
    notify: (title: string, body?: string): Promise<void> =>
      invokeHost('notification', 'notify', body === undefined ? { title } : { title, body }).then(() => undefined),
  },
  opener: {
    /** Opens an http(s), mailto or tel address in the system's handler. */
    openUrl: (url: string): Promise<void> => invokeHost('opener', 'openUrl', { url }).then(() => undefined),
  },
  updater: {
    /** Asks the update feed; null when there is nothing newer. */
    check: (): Promise<HostUpdate | null> => invokeHost('updater', 'check').then(checkedUpdate),
    download: (rid: HostUpdate['rid']): Promise<void> => invokeHost('updater', 'download', { rid }).then(() => undefined),
    install: (rid: HostUpdate['rid']): Promise<void> => invokeHost('updater', 'install', { rid }).then(() => undefined),
    downloadAndInstall: (rid: HostUpdate['rid']): Promise<void> =>
      invokeHost('updater', 'downloadAndInstall', { rid }).then(() => undefined),
  },
  process: {
    /** Restarts the program (after an update install). */
    relaunch: (): Promise<void> => invokeHost('process', 'relaunch').then(() => undefined),
  },
  app: {
    /** The program's version as the host knows it. */
    version: (): Promise<string> => invokeHost('app', 'version').then(String),
  },
  secrets: {
    /** The stored credential (the bearer token), or null. */
    get: (): Promise<string | null> => invokeHost('secrets', 'get').then((v) => (typeof v === 'string' && v !== '' ? v : null)),
    set: (value: string): Promise<void> => invokeHost('secrets', 'set', { value }).then(() => undefined),
    delete: (): Promise<void> => invokeHost('secrets', 'delete').then(() => undefined),
  },
} as const;
