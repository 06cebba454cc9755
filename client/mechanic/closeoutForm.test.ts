import { blankForm, closeOutBody, correctionBody, dollars, formFromRecord, KeyPerContent, localDate, EMPTY_AD_ROW } from './closeoutForm';
import type { SummaryRecord } from './records';

describe('the work date', () => {
  it.each([
    { name: '23:00 in Denver', now: '2026-12-17T06:00:00Z', zone: 'America/Denver', date: '2026-12-16' },
    { name: '08:00 in Auckland', now: '2026-12-16T19:00:00Z', zone: 'Pacific/Auckland', date: '2026-12-17' },
    { name: 'noon in London', now: '2026-12-16T12:00:00Z', zone: 'Europe/London', date: '2026-12-16' },
  ])('at $name is the local date ($date), not the UTC one', ({ now, zone, date }) => {
    expect(localDate(new Date(now), zone)).toBe(date);
  });
});

describe('the close-out body', () => {
  it('sends the three fields always, optional text only when typed, and no job type until the selector was touched', () => {
    const form = {
      ...blankForm('2026-12-16'),
      workPerformed: 'Replaced the starter.',
      confirmLogbookEntries: true,
      hoursLabor: '2.5',
      aircraftTimeInService: '1234.5',
    };
    expect(closeOutBody(form)).toEqual({
      workPerformed: 'Replaced the starter.',
      workCompletedAt: '2026-12-16',
      confirmLogbookEntries: true,
      hoursLabor: '2.5',
      adCompliance: [],
    });
    expect(closeOutBody({ ...form, typeTouched: true, inspectionType: '' })).toMatchObject({ inspectionType: '' });
    expect(closeOutBody({ ...form, typeTouched: true, inspectionType: 'ANNUAL' })).toMatchObject({
      inspectionType: 'ANNUAL',
      aircraftTimeInService: '1234.5',
    });
  });

  it('leaves out directive rows that name nothing, blanks included', () => {
    const filled = { ...EMPTY_AD_ROW, adNumber: '2024-13-05', method: 'Inspection' };
    const described = { ...EMPTY_AD_ROW, description: 'Fuel selector valve', recurring: true, nextDueAt: '2027-06-01' };
    const rows = [{ ...EMPTY_AD_ROW }, { ...EMPTY_AD_ROW, adNumber: '   ', description: ' ', method: 'ignored' }, filled, described];
    expect(closeOutBody({ ...blankForm('2026-12-16'), adRows: rows }).adCompliance).toEqual([
      { ...filled, nextDueAtHours: null },
      { ...described, nextDueAtHours: null },
    ]);
  });

  it.each([
    { name: 'blank', typed: '  ', sent: null },
    { name: 'whole hours', typed: '3150', sent: 3150 },
    { name: 'a tenth', typed: ' 3150.5 ', sent: 3150.5 },
    { name: 'words, left for the service to refuse', typed: '100 hours', sent: '100 hours' },
  ])('sends the next-due hours as a number: $name', ({ typed, sent }) => {
    const row = { ...EMPTY_AD_ROW, adNumber: '2024-13-05', recurring: true, nextDueAtHours: typed };
    expect(closeOutBody({ ...blankForm('2026-12-16'), adRows: [row] }).adCompliance).toEqual([{ ...row, nextDueAtHours: sent }]);
  });
});

describe('a correction', () => {
  const record: SummaryRecord = {
    id: 'r1',
    summary: 'Replaced the starter.',
    inspectionType: null,
    aircraftTimeInService: null,
    workCompletedAt: null,
    signedOffAt: '2026-12-10T17:45:00Z',
    performedByName: null,
    hoursLabor: 2.5,
    partsUsed: 'Starter',
    labourCents: 12550,
    partsCents: 0,
    totalCents: null,
  };

  it('starts from the record: the date from signedOffAt when none, cents as dollars, nothing ticked', () => {
    expect(formFromRecord(record)).toMatchObject({
      workPerformed: 'Replaced the starter.',
      inspectionType: '',
      workCompletedAt: '2026-12-10',
      hoursLabor: '2.5',
      labourCost: '125.50',
      partsCost: '0.00',
      totalCost: '',
      confirmLogbookEntries: false,
    });
  });

  it.each([
    { name: 'worked out from the lines', labourCents: 40000, partsCents: 12550, totalCents: 52550, total: '' },
    { name: 'worked out from labour alone', labourCents: 40000, partsCents: null, totalCents: 40000, total: '' },
    { name: 'typed, differing from the lines', labourCents: 40000, partsCents: 12550, totalCents: 50000, total: '500.00' },
    { name: 'typed with no lines', labourCents: null, partsCents: null, totalCents: 30000, total: '300.00' },
    { name: 'none', labourCents: 40000, partsCents: 12550, totalCents: null, total: '' },
  ])('pre-fills the total only when it was typed: $name', ({ labourCents, partsCents, totalCents, total }) => {
    expect(formFromRecord({ ...record, labourCents, partsCents, totalCents }).totalCost).toBe(total);
  });

  it('sends every field, the record it supersedes and the trimmed reason', () => {
    const body = correctionBody({ ...formFromRecord(record), confirmLogbookEntries: true }, 'r1', '  Wrong part number \n');
    expect(Object.keys(body).sort()).toEqual(
      [
        'workPerformed',
        'workCompletedAt',
        'confirmLogbookEntries',
        'inspectionType',
        'aircraftTimeInService',
        'performedByName',
        'hoursLabor',
        'partsUsed',
        'labourCost',
        'partsCost',
        'totalCost',
        'supersedesId',
        'correctionReason',
      ].sort(),
    );
    expect(body).toMatchObject({ supersedesId: 'r1', correctionReason: 'Wrong part number', labourCost: '125.50' });
  });

  it.each([
    [12550, '125.50'],
    [5, '0.05'],
    [100000, '1000.00'],
    [null, ''],
  ])('%s cents read "%s"', (cents, text) => expect(dollars(cents)).toBe(text));
});

describe('one idempotency key per content', () => {
  it('keeps the key while the content is unchanged and takes a new one when it changes', () => {
    let n = 0;
    const keys = new KeyPerContent(() => `k${++n}`);
    expect(keys.keyFor({ a: 1 })).toBe('k1');
    expect(keys.keyFor({ a: 1 })).toBe('k1');
    expect(keys.keyFor({ a: 2 })).toBe('k2');
    expect(keys.keyFor({ a: 1 })).toBe('k3');
  });
});
