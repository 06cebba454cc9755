export * from './errors';
export * from './types';
export * from './records';
export {
  ApiClient,
  IgnoredAnswer,
  makeWriteId,
  queryString,
  REQUEST_TIMEOUT_MS,
  UPLOAD_TIMEOUT_MS,
  type ApiClientOptions,
  type RequestOptions,
} from './client';
export { createProofProvider, type HumanCheckDialog } from './humanCheck';
export { showHumanCheck, humanCheckUrl, HUMAN_CHECK_TIMEOUT_MS, HUMAN_PROOF_MESSAGE } from './humanCheckDialog';
export { createBrowserApiClient, type BrowserApiClientOptions } from './createClient';
