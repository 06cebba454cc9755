import type { SummaryRecord } from './records';

/*
 * The close-out and correction forms as data: what the mechanic typed, and the bodies sent from it.
 * Text is sent as typed (the service reads amounts, hours and dates); optional fields go only when
 * something was typed, and the job type only once the selector was touched.
 */

/** Job types in the order every selector offers them: value sent, label shown. */
export const JOB_TYPES: readonly { value: string; label: string }[] = [
  { value: '', label: 'Ordinary maintenance or repair' },
  { value: 'ANNUAL', label: 'Annual inspection' },
  { value: 'HUNDRED_HOUR', label: '100-hour inspection' },
  { value: 'PROGRESSIVE', label: 'Progressive inspection' },
];

/** One Airworthiness Directive row as typed. */
export interface AdRow {
  adNumber: string;
  method: string;
  description: string;
  recurring: boolean;
  nextDueAt: string;
  nextDueAtHours: string;
}

export const EMPTY_AD_ROW: AdRow = { adNumber: '', method: '', description: '', recurring: false, nextDueAt: '', nextDueAtHours: '' };

/** What both forms hold. */
export interface SummaryForm {
  workPerformed: string;
  inspectionType: string;
  /** The job-type selector was changed at least once. */
  typeTouched: boolean;
  aircraftTimeInService: string;
  workCompletedAt: string;
  performedByName: string;
  hoursLabor: string;
  partsUsed: string;
  labourCost: string;
  partsCost: string;
  totalCost: string;
  confirmLogbookEntries: boolean;
  adRows: AdRow[];
}

/**
 * The device's calendar date, `YYYY-MM-DD`. The work is dated where it was done: a UTC date would
 * offer tomorrow in Denver in the evening and refuse today in Auckland in the morning.
 */
export function localDate(now: Date = new Date(), timeZone?: string): string {
  const parts = new Intl.DateTimeFormat('en-CA', { timeZone, year: 'numeric', month: '2-digit', day: '2-digit' }).formatToParts(now);
  const get = (type: string) => parts.find((p) => p.type === type)?.value ?? '';
  return `${get('year')}-${get('month')}-${get('day')}`;
}

/** A blank close-out dated today. */
export function blankForm(today: string): SummaryForm {
  return {
    workPerformed: '',
    inspectionType: '',
    typeTouched: false,
    aircraftTimeInService: '',
    workCompletedAt: today,
    performedByName: '',
    hoursLabor: '',
    partsUsed: '',
    labourCost: '',
    partsCost: '',
    totalCost: '',
    confirmLogbookEntries: false,
    adRows: [],
  };
}

/** Cents as dollars with exactly two decimals (12550 → "125.50"); empty for none. */
export function dollars(cents: number | null | undefined): string {
  if (cents === null || cents === undefined) return '';
  const sign = cents < 0 ? '-' : '';
  const abs = Math.abs(Math.round(cents));
  return `${sign}${Math.floor(abs / 100)}.${String(abs % 100).padStart(2, '0')}`;
}

const plain = (n: number | null | undefined) => (n === null || n === undefined ? '' : String(n));

/**
 * The total a correction starts with: only one that was typed, which is one that differs from
 * labour plus parts. A total the service worked out from the lines is left blank, so that it is
 * worked out again from the corrected lines instead of standing as if typed and disagreeing with them.
 */
export function typedTotal(record: Pick<SummaryRecord, 'labourCents' | 'partsCents' | 'totalCents'>): string {
  const total = record.totalCents;
  if (total === null || total === undefined) return '';
  return total === (record.labourCents ?? 0) + (record.partsCents ?? 0) ? '' : dollars(total);
}

/** A correction's starting form: the record as filed, the attestation unticked. */
export function formFromRecord(record: SummaryRecord): SummaryForm {
  return {
    workPerformed: record.summary,
    inspectionType: record.inspectionType ?? '',
    typeTouched: false,
    aircraftTimeInService: plain(record.aircraftTimeInService),
    workCompletedAt: (record.workCompletedAt ?? record.signedOffAt).slice(0, 10),
    performedByName: record.performedByName ?? '',
    hoursLabor: plain(record.hoursLabor),
    partsUsed: record.partsUsed ?? '',
    labourCost: dollars(record.labourCents),
    partsCost: dollars(record.partsCents),
    totalCost: typedTotal(record),
    confirmLogbookEntries: false,
    adRows: [],
  };
}

/** Whether the time-in-service field shows: only for an inspection. */
export const asksTimeInService = (form: SummaryForm) => form.inspectionType !== '';

/** A directive row is sent only when it names a directive or says what it concerns. */
export const rowFilled = (row: AdRow) => row.adNumber.trim() !== '' || row.description.trim() !== '';

/**
 * A directive's next-due time in service as a number of hours; null when blank. Text that is not a
 * plain number goes as typed, so the service refuses it with its field error rather than the form
 * sending something else than was typed.
 */
export function dueHours(text: string): number | string | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  return /^\d+(\.\d+)?$/.test(trimmed) ? Number(trimmed) : trimmed;
}

/** The body of a close-out. */
export function closeOutBody(form: SummaryForm): Record<string, unknown> {
  const body: Record<string, unknown> = {
    workPerformed: form.workPerformed,
    workCompletedAt: form.workCompletedAt,
    confirmLogbookEntries: form.confirmLogbookEntries,
  };
  if (form.typeTouched) body.inspectionType = form.inspectionType;
  const typed = (key: keyof SummaryForm, shown = true) => {
    const value = form[key];
    if (shown && typeof value === 'string' && value !== '') body[key] = value;
  };
  typed('aircraftTimeInService', asksTimeInService(form));
  typed('performedByName');
  typed('hoursLabor');
  typed('partsUsed');
  typed('labourCost');
  typed('partsCost');
  typed('totalCost');
  body.adCompliance = form.adRows.filter(rowFilled).map((row) => ({ ...row, nextDueAtHours: dueHours(row.nextDueAtHours) }));
  return body;
}

/** The body of a correction: every summary field, the record it supersedes and the trimmed reason. */
export function correctionBody(form: SummaryForm, supersedesId: string, reason: string): Record<string, unknown> {
  return {
    workPerformed: form.workPerformed,
    workCompletedAt: form.workCompletedAt,
    confirmLogbookEntries: form.confirmLogbookEntries,
    inspectionType: form.inspectionType,
    aircraftTimeInService: asksTimeInService(form) ? form.aircraftTimeInService : '',
    performedByName: form.performedByName,
    hoursLabor: form.hoursLabor,
    partsUsed: form.partsUsed,
    labourCost: form.labourCost,
    partsCost: form.partsCost,
    totalCost: form.totalCost,
    supersedesId,
    correctionReason: reason.trim(),
  };
}

/**
 * One idempotency key per content: a form sent twice unchanged (a retry after a lost answer, a
 * double press) carries the same key, so the service files it once; changed content gets a new key.
 */
export class KeyPerContent {
  private content: string | null = null;
  private key = '';

  constructor(private readonly makeKey: () => string) {}

  keyFor(body: unknown): string {
    const content = JSON.stringify(body);
    if (content !== this.content) {
      this.content = content;
      this.key = this.makeKey();
    }
    return this.key;
  }
}
