import { localFieldValue, statusNotice } from './DeskJob';

describe('the notice after a status change', () => {
  it.each([
    { name: 'unchanged', result: { unchanged: true }, text: 'It already had that status. Nothing changed.', bad: false },
    {
      name: 'a refund that failed',
      result: { unchanged: false, refund: { status: 'failed', reason: 'card expired' } },
      text: 'Done — but THE REFUND FAILED (card expired). The operator has not been paid back; resolve it in the Stripe dashboard.',
      bad: true,
    },
    {
      name: 'a refund made',
      result: { unchanged: false, refund: { status: 'refunded' } },
      text: "Done. The payment was refunded and the mechanic's transfer reversed.",
      bad: false,
    },
    { name: 'a plain move', result: { unchanged: false }, text: 'Done.', bad: false },
    { name: 'an empty answer', result: null, text: 'Done.', bad: false },
  ])('$name', ({ result, text, bad }) => {
    expect(statusNotice(result)).toEqual({ text, bad });
  });
});

describe('the arrival-time field', () => {
  it.each([
    { name: 'none', iso: null, out: '' },
    { name: 'not a time', iso: 'soon', out: '' },
    { name: 'a time, to the minute in local time', iso: new Date(2026, 2, 5, 9, 7, 42).toISOString(), out: '2026-03-05T09:07' },
  ])('$name', ({ iso, out }) => {
    expect(localFieldValue(iso)).toBe(out);
  });
});
