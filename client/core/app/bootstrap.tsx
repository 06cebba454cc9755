import { render } from 'preact';
import { createBrowserApiClient, type ApiClient } from '../api';
import { LocalTokenStore, type TokenStore } from '../storage/tokenStore';
import { AppRoot } from './AppRoot';

/** The token store of this page. The desktop host's credential-store backed one plugs in here. */
async function createTokenStore(): Promise<TokenStore> {
  return new LocalTokenStore();
}

/**
 * Start-up, once per page: the token store, then the API client over the service base URL with
 * its cache, offline queue, device clearing and human check, then (inside the desktop host) the
 * desktop alerts, then the app root in place of the static shell.
 */
export async function bootstrap(root: HTMLElement | null = document.getElementById('root')): Promise<ApiClient> {
  const tokens = await createTokenStore();
  const api = createBrowserApiClient({ baseUrl: __UMBRA_SETTINGS__.apiBaseUrl, tokens });
  if (root) {
    root.replaceChildren();
    render(<AppRoot api={api} />, root);
  }
  return api;
}
