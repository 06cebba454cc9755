/* The money books shared by the operator's and the mechanic's screens and the Account screen. */
export * from './api';
export * from './records';
export * from './words';
export * from './notes';
export { CsvButton, saveSentence, failureSentence } from './CsvButton';
export { BarList, type Bar } from './Bars';
export {
  EarningsSlot,
  EarningsSummarySection,
  SpendSlot,
  SpendSummarySection,
  earningsAcross,
  earningsMissing,
  type AccountSectionProps,
} from './Summaries';
