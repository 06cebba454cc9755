import { render } from 'preact';
import { createBrowserApiClient, type ApiClient } from '../api';
import { startAlerts } from '../desktop/alerts';
import { browserStorage, type TokenStore } from '../storage';
import { createTokenStore } from '../desktop/hostTokenStore';
import { AppRoot } from './AppRoot';

/**
 * Start-up, once per page: the token store (the credential store inside the desktop host, local
 * storage in a browser; given when its reading began earlier), then the API client over the service base URL with its cache, offline
 * queue, device clearing and human check, then the desktop alerts (polled while a token is held),
 * then the app root in place of the static shell.
 */
export async function bootstrap(
  root: HTMLElement | null = document.getElementById('root'),
  tokenStore: Promise<TokenStore> = createTokenStore(),
): Promise<ApiClient> {
  const tokens = await tokenStore;
  const api = createBrowserApiClient({ baseUrl: __UMBRA_SETTINGS__.apiBaseUrl, tokens });
  startAlerts(api, browserStorage, () => api.signedIn);
  if (root) {
    root.replaceChildren();
    render(<AppRoot api={api} />, root);
  }
  return api;
}
