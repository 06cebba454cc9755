import { comparison, formatMaybeMoney, formatMinutes, formatPercent, formatRating } from './figures';

describe('figure formats', () => {
  it.each([
    { minutes: 0, text: '0 min' },
    { minutes: 45, text: '45 min' },
    { minutes: 59, text: '59 min' },
    { minutes: 60, text: '1h' },
    { minutes: 120, text: '2h' },
    { minutes: 135, text: '2h 15m' },
    { minutes: 1439, text: '23h 59m' },
    { minutes: 1440, text: '1d' },
    { minutes: 3000, text: '2d' },
    // 60 hours is two and a half days, rounded up.
    { minutes: 3600, text: '3d' },
    { minutes: null, text: '—' },
  ])('$minutes minutes read "$text"', ({ minutes, text }) => {
    expect(formatMinutes(minutes)).toBe(text);
  });

  it.each([
    { value: 75, text: '75%' },
    { value: 8.3, text: '8.3%' },
    { value: 66.66666666666667, text: '66.7%' },
    { value: 0.0000001, text: '0%' },
    { value: -0.01, text: '0%' },
    { value: 0, text: '0%' },
    { value: null, text: '—' },
    { value: undefined, text: '—' },
  ])('the percentage $value reads "$text"', ({ value, text }) => {
    expect(formatPercent(value)).toBe(text);
  });

  it.each([
    { cents: 150000, text: '$1,500' },
    { cents: 99, text: '$0.99' },
    { cents: 0, text: '$0' },
    { cents: null, text: '—' },
  ])('money of $cents cents reads "$text"', ({ cents, text }) => {
    expect(formatMaybeMoney(cents)).toBe(text);
  });

  it.each([
    { rating: 4.5, text: '4.50' },
    { rating: 4.666, text: '4.67' },
    { rating: null, text: '—' },
  ])('the rating $rating reads "$text"', ({ rating, text }) => {
    expect(formatRating(rating)).toBe(text);
  });
});

describe('a change against the previous window', () => {
  it.each([
    // A fall is bad for most figures and good where lower is better; a rise the other way round.
    { name: 'a fall in fill rate', change: -12, better: 'higher', text: '▼ 12% vs previous', tone: 'bad' },
    { name: 'a rise in fill rate', change: 12, better: 'higher', text: '▲ 12% vs previous', tone: 'good' },
    { name: 'a fall in cancellations', change: -12, better: 'lower', text: '▼ 12% vs previous', tone: 'good' },
    { name: 'a rise in refunds', change: 12, better: 'lower', text: '▲ 12% vs previous', tone: 'bad' },
    { name: 'a faster median time to accept', change: -25.5, better: 'lower', text: '▼ 25.5% vs previous', tone: 'good' },
    { name: 'an unrounded change', change: 33.33333333333333, better: 'higher', text: '▲ 33.3% vs previous', tone: 'good' },
    { name: 'no change', change: 0, better: 'higher', text: 'unchanged', tone: 'neutral' },
    { name: 'a change that rounds to zero', change: 0.0000001, better: 'higher', text: 'unchanged', tone: 'neutral' },
    { name: 'a fall that rounds to zero', change: -0.04, better: 'lower', text: 'unchanged', tone: 'neutral' },
  ] as const)('$name reads "$text", drawn $tone', ({ change, better, text, tone }) => {
    expect(comparison(change, better)).toEqual({ text, tone });
  });

  it.each([null, undefined, Infinity, NaN])('%s shows no comparison at all', (change) => {
    expect(comparison(change)).toBeNull();
  });
});
