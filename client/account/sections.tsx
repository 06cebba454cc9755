import { useState } from 'preact/hooks';
import { ApiError, errorSentence, type AccountRecord, type ApiClient } from '../core/api';
import type { Navigator } from '../core/app/registry';
import { openUrl } from '../core/platform';
import { Icon } from '../core/ui';

/* The small sections of the Account screen: e-mail confirmation, password, the desk's way in, and About. */

export const NEEDS_CONNECTION = 'No connection. This needs one.';

/** "Confirm your email": shown while the address is known to be unconfirmed. */
export function ConfirmEmailSection({ api, me }: { api: ApiClient; me: AccountRecord }) {
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  async function resend() {
    setBusy(true);
    try {
      setResult(await api.resendEmailConfirmation());
    } catch (failure) {
      setResult(failure instanceof ApiError ? errorSentence(failure, 'No connection.') : 'Could not send it. Try again in a minute.');
    } finally {
      setBusy(false);
    }
  }
  return (
    <section class="section" aria-labelledby="acct-confirm">
      <h2 id="acct-confirm">Confirm your email</h2>
      <p class="notice">We sent a link to {me.user.email}. Until you open it, any job you post is saved but not sent to mechanics.</p>
      {result !== null && (
        <p class="meta" role="status">
          {result}
        </p>
      )}
      <p class="actions">
        <button type="button" class="secondary" disabled={busy} onClick={() => void resend()}>
          {busy ? 'Sending…' : 'Send the link again'}
        </button>
      </p>
    </section>
  );
}

/** "Password": a reset link by e-mail. */
export function PasswordSection({ api, me }: { api: ApiClient; me: AccountRecord }) {
  const [busy, setBusy] = useState(false);
  const [sent, setSent] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  async function send() {
    setBusy(true);
    setError(null);
    try {
      setSent(await api.requestPasswordReset(me.user.email));
    } catch (failure) {
      setError(errorSentence(failure, NEEDS_CONNECTION));
    } finally {
      setBusy(false);
    }
  }
  return (
    <section class="section" aria-labelledby="acct-password">
      <h2 id="acct-password">Password</h2>
      <p class="meta">We email {me.user.email} a link to set a new one. Setting it signs you out everywhere, this device included.</p>
      {sent !== null ? (
        <p role="status">{sent}</p>
      ) : (
        <p class="actions">
          <button type="button" class="secondary" disabled={busy} onClick={() => void send()}>
            {busy ? 'Sending…' : 'Email me a reset link'}
          </button>
        </p>
      )}
      {error && (
        <p class="error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}

/** "Running Umbra Vazovodo": the desk's configuration and the desk itself, for staff. */
export function RunningSection({ nav }: { nav: Navigator }) {
  return (
    <section class="section" aria-labelledby="acct-running">
      <h2 id="acct-running">Running Umbra Vazovodo</h2>
      <p class="actions">
        <button type="button" class="secondary" onClick={() => nav.land({ kind: 'desk', section: 'config' })}>
          <Icon name="gear" size={18} />
          Configuration
        </button>
        <button type="button" class="secondary" onClick={() => nav.home()}>
          <Icon name="queue" size={18} />
          The dispatch desk
        </button>
      </p>
    </section>
  );
}

/** "About": the service's own pages, in the system browser. */
export function AboutSection({ api }: { api: ApiClient }) {
  const open = (path: string) => {
    // Opening is best effort: a refusal by the host changes nothing on this screen.
    openUrl(`${api.siteOrigin}${path}`).catch(() => {});
  };
  return (
    <section class="section" aria-labelledby="acct-about">
      <h2 id="acct-about">About</h2>
      <p class="actions">
        <button type="button" class="link" onClick={() => open('/privacy')}>
          Privacy policy
        </button>
        <button type="button" class="link" onClick={() => open('/terms')}>
          Terms
        </button>
        <button type="button" class="link" onClick={() => open('/contact')}>
          Contact dispatch
        </button>
      </p>
    </section>
  );
}
