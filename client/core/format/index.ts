export { formatMoney } from './money';
export { formatDateTime, formatTimeSince, formatTimeUntil, type Now } from './time';
export { cacheAgeText } from './cacheAge';
