import { showHumanCheck, type HumanCheckDialogOptions } from './humanCheckDialog';
import type { HumanCheckRequest, ProofProvider } from './types';

/** Shows the dialog and yields the token, or null. */
export type HumanCheckDialog = (options: HumanCheckDialogOptions) => Promise<string | null>;

/**
 * The proof provider of this host: for a check that includes the "turnstile" layer, the dialog's
 * token as "ts:{token}"; anything else gets no proof (and the call fails with the service's error).
 * The phones' own attestation layers are not taken here.
 */
export function createProofProvider(dialog: HumanCheckDialog = showHumanCheck): ProofProvider {
  return async (request: HumanCheckRequest) => {
    if (!request.layers.includes('turnstile')) return null;
    const token = await dialog({ siteOrigin: request.siteOrigin, action: request.action });
    return token ? `ts:${token}` : null;
  };
}
