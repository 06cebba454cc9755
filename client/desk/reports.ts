import * as v from 'valibot';
import type { ApiClient } from '../core/api';

/*
 * The reports the desk handles: their records as the service sends them, the operations on them,
 * and the words that depend only on the records.
 */

const text = v.string();
const maybeText = v.nullish(v.string());

export const ReporterSchema = v.looseObject({ name: text, role: text, email: v.optional(text, '') });

export const OpenReportSchema = v.looseObject({
  id: text,
  jobId: text,
  tail: text,
  airport: v.optional(text, ''),
  category: text,
  safety: v.optional(v.boolean(), false),
  status: text,
  statusLabel: v.optional(text, ''),
  reporter: v.nullish(ReporterSchema),
  createdAt: text,
  description: v.optional(text, ''),
});
export type OpenReport = v.InferOutput<typeof OpenReportSchema>;

export const ClosedReportSchema = v.looseObject({
  id: text,
  jobId: text,
  tail: text,
  category: text,
  resolvedAt: maybeText,
  resolutionNote: v.nullish(text),
});
export type ClosedReport = v.InferOutput<typeof ClosedReportSchema>;

export const DeskReportsSchema = v.looseObject({
  open: v.array(OpenReportSchema),
  closed: v.optional(v.array(ClosedReportSchema), []),
  limits: v.optional(v.looseObject({ open: v.number(), closed: v.optional(v.number()) }), { open: 50 }),
  // Whether the service holds more than it sent; a service that does not say is read by the limit.
  more: v.optional(v.looseObject({ open: v.optional(v.boolean()), closed: v.optional(v.boolean()) }), {}),
});
export type DeskReports = v.InferOutput<typeof DeskReportsSchema>;

/** The incident reports on the desk. */
export function deskReports(api: ApiClient): Promise<DeskReports> {
  return api.request('GET', '/admin/incidents', DeskReportsSchema);
}

/** Acknowledges or closes a report; the note is empty text when not given. */
export function resolveReport(api: ApiClient, id: string, status: 'ACKNOWLEDGED' | 'CLOSED', note?: string | null): Promise<void> {
  return api.write('POST', `/admin/incidents/${id}`, { body: { status, note: note ?? '' } });
}

/** "{n} open safety report{s}. Read {them} before anything else on this page.", or null with none. */
export function safetyWarning(reports: readonly OpenReport[]): string | null {
  const n = reports.filter((r) => r.safety).length;
  if (n === 0) return null;
  return n === 1
    ? '1 open safety report. Read it before anything else on this page.'
    : `${n} open safety reports. Read them before anything else on this page.`;
}

/** Whether the open reports stop at the service's limit with more behind them. */
export function moreOpen(reports: DeskReports): boolean {
  return reports.more.open ?? reports.open.length >= reports.limits.open;
}

/** "just now", "1 minute ago", "{n} hours ago", "3 days ago": how long a report has waited. */
export function ageText(iso: string, now: number = Date.now()): string {
  const ms = Date.parse(iso);
  if (Number.isNaN(ms)) return '';
  const minutes = Math.max(0, Math.floor((now - ms) / 60_000));
  const unit = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'} ago`;
  if (minutes < 1) return 'just now';
  if (minutes < 60) return unit(minutes, 'minute');
  if (minutes < 24 * 60) return unit(Math.floor(minutes / 60), 'hour');
  return unit(Math.floor(minutes / (24 * 60)), 'day');
}
