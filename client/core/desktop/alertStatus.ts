/** What the mechanic's board says about desktop alerts; kept in a page global so the host's pages can read it too. */
export type AlertStatus = 'browser' | 'unavailable' | 'checking' | 'active' | 'denied' | 'ineligible';

declare global {
  interface Window {
    __umbraDesktopPoll?: () => void;
    __umbraClosedToTray?: () => void;
    __umbraAlertStatus?: AlertStatus;
  }
}

/** The current alert status; a page that never started alerts reads as a plain browser. */
export function alertStatus(): AlertStatus {
  return window.__umbraAlertStatus ?? 'browser';
}

export function setAlertStatus(status: AlertStatus): void {
  window.__umbraAlertStatus = status;
}
