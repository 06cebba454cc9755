import type { ApiClient, CsvExport } from '../../core/api';
import { EarningsLedgerSchema, EarningsSummarySchema, SpendLedgerSchema, SpendSummarySchema } from './records';

/* The money books: a mechanic's earnings and an operator's spend, each a summary, a ledger and a CSV. */

/** The mechanic's earnings summary. */
export function earnings(api: ApiClient) {
  return api.request('GET', '/me/earnings', EarningsSummarySchema);
}

/** The mechanic's earnings ledger. */
export function earningsLedger(api: ApiClient) {
  return api.request('GET', '/me/earnings/ledger', EarningsLedgerSchema);
}

/** The earnings ledger as CSV. */
export function earningsCsv(api: ApiClient): Promise<CsvExport> {
  return api.csv('/me/earnings/csv');
}

/** The operator's spend summary. */
export function spend(api: ApiClient) {
  return api.request('GET', '/me/spend', SpendSummarySchema);
}

/** The operator's spend ledger. */
export function spendLedger(api: ApiClient) {
  return api.request('GET', '/me/spend/ledger', SpendLedgerSchema);
}

/** The spend ledger as CSV. */
export function spendCsv(api: ApiClient): Promise<CsvExport> {
  return api.csv('/me/spend/csv');
}
