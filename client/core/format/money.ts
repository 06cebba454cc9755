const WHOLE_DOLLARS = new Intl.NumberFormat('en-US', {
  style: 'currency',
  currency: 'USD',
  minimumFractionDigits: 0,
  maximumFractionDigits: 0,
});
const WITH_CENTS = new Intl.NumberFormat('en-US', {
  style: 'currency',
  currency: 'USD',
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});

/**
 * Whole US cents as dollars in the en-US currency style: no decimals for a whole number of
 * dollars ($1,500), two otherwise ($1,500.50, $0.99).
 */
export function formatMoney(cents: number): string {
  const whole = Math.round(cents);
  return whole % 100 === 0 ? WHOLE_DOLLARS.format(whole / 100) : WITH_CENTS.format(whole / 100);
}
