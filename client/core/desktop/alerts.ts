import { isApiError, type ApiClient } from '../api';
import { browserStorage, readKey, writeKey, type StorageSource } from '../storage';
import { alertNotificationText, type NotificationText } from './alertText';
import { alertStatus, setAlertStatus } from './alertStatus';
import { desktopHostPresent, host } from '../host';

/** What the poller needs of the host's notification facility. */
export type NotificationFacility = typeof host.notification;

/** Loads the notification facility; it counts as loaded once the host has answered a harmless question. */
async function loadNotificationFacility(): Promise<NotificationFacility> {
  await host.notification.isPermissionGranted();
  return host.notification;
}

/** The one API operation the poller needs. */
export type AlertsApi = Pick<ApiClient, 'desktopAlerts'>;

export const CURSOR_KEY = 'umbra.alerts.cursor';
export const TRAY_EXPLAINED_KEY = 'umbra.tray.explained';

export const TRAY_NOTICE: NotificationText = {
  title: 'Umbra Vazovodo is still running',
  body: 'It stays in the tray so it can tell you about nearby work. Quit it from the tray icon.',
};

/** The poller of one page: single-flight polls, and one permission request per page load. */
class AlertPoller {
  private polling = false;
  private permissionAsked = false;
  stopped = false;

  constructor(
    private readonly api: AlertsApi,
    private readonly notifications: NotificationFacility,
    private readonly storage: StorageSource,
    private readonly signedIn: () => boolean,
  ) {}

  /**
   * Fetches the alerts since the stored cursor and shows them; a call while one runs is dropped, not queued.
   * Nobody is asked while signed out: the service would only refuse it.
   */
  async poll(): Promise<void> {
    if (this.polling || !this.signedIn()) return;
    this.polling = true;
    try {
      const list = await this.api.desktopAlerts(readKey(this.storage, CURSOR_KEY) || null);
      // An answer that is not an alert list is a failed fetch: nothing changes and the next poll retries.
      if (this.stopped || list === null || typeof list !== 'object') return;
      if (alertStatus() !== 'denied') setAlertStatus('active');
      if (typeof list.now === 'string') writeKey(this.storage, CURSOR_KEY, list.now);
      const alerts = Array.isArray(list.alerts) ? list.alerts : [];
      const last = alerts.at(-1);
      if (!last) return;
      // Refused alerts are not offered again: the cursor has already moved past them.
      if (!(await this.permission())) return;
      for (const alert of alerts) await this.send(alertNotificationText(alert));
      if (typeof last.at === 'string') writeKey(this.storage, CURSOR_KEY, last.at);
    } catch (error) {
      // Offline, signed out and server errors leave status and cursor alone; the host polls again soon.
      if (isApiError(error) && error.code === 'forbidden') setAlertStatus('ineligible');
    } finally {
      this.polling = false;
    }
  }

  /** Whether notifications may be shown; the person is asked at most once per page load. */
  private async permission(): Promise<boolean> {
    if (await this.notifications.isPermissionGranted()) {
      setAlertStatus('active');
      return true;
    }
    if (!this.permissionAsked) {
      this.permissionAsked = true;
      if ((await this.notifications.requestPermission()) === 'granted') {
        setAlertStatus('active');
        return true;
      }
    }
    setAlertStatus('denied');
    return false;
  }

  /** Sends one notification; one the host fails to show does not hold back the rest of the list. */
  private async send(text: NotificationText): Promise<void> {
    try {
      await this.notifications.notify(text.title, text.body);
    } catch {
      // Nothing on the page can do better than the host.
    }
  }

  /**
   * The first close to the tray explains why the program keeps running. The notice bypasses the permission
   * question, and while storage fails it is shown on every close: better said twice than never.
   */
  closedToTray(): void {
    if (readKey(this.storage, TRAY_EXPLAINED_KEY)) return;
    writeKey(this.storage, TRAY_EXPLAINED_KEY, '1');
    void this.send(TRAY_NOTICE);
  }
}

/**
 * Starts the desktop alerts of this page. Inside the desktop host it installs the two window functions the host
 * calls and polls at once while someone is signed in (`signedIn`); in a plain browser it only records that.
 * Returns the routine that removes the window functions again (nothing is shown after it ran).
 */
export function startAlerts(api: AlertsApi, storage: StorageSource = browserStorage, signedIn: () => boolean = () => true): () => void {
  let poller: AlertPoller | null = null;
  let stopped = false;
  // The window can be closed before the host has answered the first question: that close is kept and
  // explained once the notification facility is there.
  let closedEarly = false;
  const poll = () => void poller?.poll();
  const closedToTray = () => {
    if (poller) poller.closedToTray();
    else closedEarly = true;
  };

  const stop = () => {
    stopped = true;
    if (poller) poller.stopped = true;
    if (window.__umbraDesktopPoll === poll) delete window.__umbraDesktopPoll;
    if (window.__umbraClosedToTray === closedToTray) delete window.__umbraClosedToTray;
  };

  if (!desktopHostPresent()) {
    setAlertStatus('browser');
    return stop;
  }
  window.__umbraClosedToTray = closedToTray;
  loadNotificationFacility().then(
    (notifications) => {
      if (stopped) return;
      poller = new AlertPoller(api, notifications, storage, signedIn);
      setAlertStatus('checking');
      window.__umbraDesktopPoll = poll;
      if (closedEarly) poller.closedToTray();
      poll();
    },
    () => {
      if (stopped) return;
      setAlertStatus('unavailable');
      if (window.__umbraClosedToTray === closedToTray) delete window.__umbraClosedToTray;
    },
  );
  return stop;
}
