import { cacheAgeText } from './cacheAge';
import { formatMoney } from './money';
import { formatDateTime, formatTimeSince, formatTimeUntil } from './time';

describe('formatMoney', () => {
  it.each([
    [150000, '$1,500'],
    [150050, '$1,500.50'],
    [99, '$0.99'],
    [100, '$1'],
    [1, '$0.01'],
    [0, '$0'],
    [123456789, '$1,234,567.89'],
    [150010, '$1,500.10'],
    [-2500, '-$25'],
  ])('%i cents reads %s', (cents, text) => {
    expect(formatMoney(cents)).toBe(text);
  });
});

const NOW = Date.parse('2026-03-01T12:00:00Z');
const at = (offsetMs: number) => new Date(NOW + offsetMs).toISOString();
const now = () => NOW;
const MIN = 60_000;

describe('formatTimeSince', () => {
  it.each([
    { ago: 0, text: 'just now' },
    { ago: 29_000, text: 'just now' },
    { ago: 30_000, text: '1 min ago' },
    { ago: 59 * MIN + 29_000, text: '59 min ago' },
    { ago: 59 * MIN + 30_000, text: '1 h ago' },
    { ago: 89 * MIN, text: '1 h ago' },
    { ago: 90 * MIN, text: '2 h ago' },
    { ago: 23 * 60 * MIN + 29 * MIN, text: '23 h ago' },
    { ago: 23 * 60 * MIN + 30 * MIN, text: '1 d ago' },
    { ago: 60 * 60 * MIN, text: '3 d ago' },
    { ago: -5 * MIN, text: 'just now' },
  ])('$ago ms ago reads $text', ({ ago, text }) => {
    expect(formatTimeSince(at(-ago), now)).toBe(text);
  });
});

describe('formatTimeUntil', () => {
  it.each([
    { ahead: -10 * MIN, text: 'now' },
    { ahead: 0, text: 'now' },
    { ahead: 29_000, text: 'now' },
    { ahead: 30_000, text: 'in 1 min' },
    { ahead: 59 * MIN, text: 'in 59 min' },
    { ahead: 60 * MIN, text: 'in 1 h' },
    { ahead: 125 * MIN, text: 'in 2 h 5 min' },
    { ahead: 180 * MIN + 20_000, text: 'in 3 h' },
  ])('$ahead ms ahead reads $text', ({ ahead, text }) => {
    expect(formatTimeUntil(at(ahead), now)).toBe(text);
  });
});

describe('formatDateTime', () => {
  it('shows day, short month, two-digit hour and minute', () => {
    const iso = '2026-03-07T09:05:00';
    const expected = new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' }).format(
      new Date(iso),
    );
    expect(formatDateTime(iso, 'en-GB')).toBe(expected);
    expect(expected).toMatch(/7 Mar.*09:05/);
  });

  it('shows text that is not a time unchanged', () => {
    expect(formatDateTime('soon')).toBe('soon');
  });
});

describe('cacheAgeText', () => {
  it.each([
    { age: null, text: null },
    { age: 0, text: 'moments ago' },
    { age: 59_999, text: 'moments ago' },
    { age: 60_000, text: '1 minute ago' },
    { age: 119_999, text: '1 minute ago' },
    { age: 120_000, text: '2 minutes ago' },
    { age: 3_599_999, text: '59 minutes ago' },
    { age: 3_600_000, text: '1 hour ago' },
    { age: 7_200_000, text: '2 hours ago' },
    { age: 86_399_999, text: '23 hours ago' },
    { age: 86_400_000, text: 'yesterday' },
    { age: 172_799_999, text: 'yesterday' },
    { age: 172_800_000, text: '2 days ago' },
    { age: 30 * 86_400_000, text: '30 days ago' },
  ])('$age ms reads $text', ({ age, text }) => {
    expect(cacheAgeText(age)).toBe(text);
  });
});
