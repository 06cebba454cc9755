import { useEffect, useState } from 'preact/hooks';
import { alertStatus, type AlertStatus } from './alertStatus';
import { Icon } from '../ui';

/** How often the line reads the alert status again while it is shown. */
export const ALERT_STATUS_READ_MS = 2000;

const TEXTS: Partial<Record<AlertStatus, string>> = {
  active: 'Alerts on',
  checking: 'Checking alerts…',
  denied: 'Alerts blocked by Windows',
  ineligible: 'This account does not get job alerts',
};

/** The words for a status; nothing in a plain browser, where there are no desktop alerts to speak of. */
export function alertStatusText(status: AlertStatus): string | null {
  if (status === 'browser') return null;
  return TEXTS[status] ?? 'Alerts unavailable';
}

/**
 * The small label under the mechanic board's title that says whether desktop alerts reach this person. The poller
 * changes the status without telling anyone, so the line reads it again every two seconds while it is shown.
 */
export function AlertStatusLine() {
  const [status, setStatus] = useState<AlertStatus>(alertStatus);
  useEffect(() => {
    setStatus(alertStatus());
    const timer = setInterval(() => setStatus(alertStatus()), ALERT_STATUS_READ_MS);
    return () => clearInterval(timer);
  }, []);
  const text = alertStatusText(status);
  if (text === null) return null;
  return (
    <span class="who with-icon">
      <Icon name="bell" size={14} />
      {text}
    </span>
  );
}
