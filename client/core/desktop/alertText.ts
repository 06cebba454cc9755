/** One job alert as `GET /me/alerts` lists it. */
export interface JobAlert {
  title?: string | null;
  body?: string | null;
  urgency?: string | null;
  airport?: string | null;
  miles?: number | null;
  tail?: string | null;
  aircraft?: string | null;
  at: string;
}

/** The answer of `GET /me/alerts`: `now` is the cursor to send back when the list is empty. */
export interface AlertList {
  now: string;
  alerts: JobAlert[];
}

export interface NotificationText {
  title: string;
  body: string;
}

function filled(text: string | null | undefined): text is string {
  return typeof text === 'string' && text !== '';
}

/** " · 13 mi" for 12.5 miles; nothing when the service does not know the distance. */
function distancePart(miles: number | null | undefined): string {
  if (typeof miles !== 'number' || !Number.isFinite(miles)) return '';
  // Math.round takes halves up: 12.5 miles read as 13.
  return ` · ${Math.round(miles)} mi`;
}

/**
 * The words of the desktop notification for one alert. The service's own title and body win only when both
 * are there; otherwise the wording is built from the job so that a half-filled alert never shows a blank line.
 */
export function alertNotificationText(alert: JobAlert): NotificationText {
  if (filled(alert.title) && filled(alert.body)) return { title: alert.title, body: alert.body };
  const where = `${alert.airport ?? ''}${distancePart(alert.miles)}`;
  const title = alert.urgency === 'GROUNDED_NOW' ? `Aircraft grounded at ${where}` : `Work at ${where}`;
  return { title, body: `${alert.tail ?? ''} — ${alert.aircraft ?? ''}` };
}
