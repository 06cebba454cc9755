import { desktopHostPresent, host, type HostUpdate } from '../host';

/** What the update line shows. */
export type UpdateState =
  { kind: 'none' } | { kind: 'ready'; version: string } | { kind: 'installing'; version: string } | { kind: 'failed'; version: string };

export interface UpdateChecker {
  /** Looks for an update now, unless a check is running or a package is already waiting. */
  check(): Promise<void>;
  /** Installs the waiting package and starts the program again. */
  restart(): Promise<void>;
  /** Ends the schedule and the focus listener; nothing is reported afterwards. */
  stop(): void;
}

export const CHECK_EVERY_MS = 6 * 60 * 60 * 1000;
export const FOCUS_CHECK_AFTER_MS = 60 * 60 * 1000;

const idle: UpdateChecker = { check: async () => {}, restart: async () => {}, stop: () => {} };

/** The update the host offers; an answer without a handle or a version is a bad answer, not an update. */
function offered(answer: HostUpdate | null): HostUpdate | null {
  if (answer === null) return null;
  const { rid, version } = answer;
  if ((typeof rid !== 'number' && typeof rid !== 'string') || typeof version !== 'string' || version === '') {
    throw new Error('The update facility answered without an update handle.');
  }
  return answer;
}

/**
 * Starts the update checker of the mechanic's board: a check at once, one every six hours, and one when the window
 * regains focus an hour or more after the last check began. Outside the desktop host there is nothing to update.
 */
export function startUpdateChecker(report: (state: UpdateState) => void, win: Window = window): UpdateChecker {
  if (!desktopHostPresent(win)) return idle;
  let running = false;
  let stopped = false;
  let lastBegunAt = -Infinity;
  let pending: HostUpdate | null = null;
  let installing = false;

  const tell = (state: UpdateState) => {
    if (!stopped) report(state);
  };

  async function check(): Promise<void> {
    if (stopped || running || pending) return;
    running = true;
    lastBegunAt = Date.now();
    try {
      const update = offered(await host.updater.check());
      if (!update) return;
      await host.updater.download(update.rid);
      if (stopped) return;
      pending = update;
      tell({ kind: 'ready', version: update.version });
    } catch {
      // Offline, a feed error or a refused signature: the next scheduled check tries again.
    } finally {
      running = false;
    }
  }

  async function restart(): Promise<void> {
    const update = pending;
    if (!update || installing) return;
    installing = true;
    tell({ kind: 'installing', version: update.version });
    try {
      await host.updater.install(update.rid);
      await host.process.relaunch();
    } catch {
      pending = null;
      tell({ kind: 'failed', version: update.version });
    } finally {
      installing = false;
    }
  }

  const onFocus = () => {
    if (Date.now() - lastBegunAt >= FOCUS_CHECK_AFTER_MS) void check();
  };
  const timer = win.setInterval(() => void check(), CHECK_EVERY_MS);
  win.addEventListener('focus', onFocus);
  void check();

  return {
    check,
    restart,
    stop() {
      stopped = true;
      win.clearInterval(timer);
      win.removeEventListener('focus', onFocus);
    },
  };
}
