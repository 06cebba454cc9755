import { useState } from 'preact/hooks';
import { errorSentence, type ApiClient } from '../core/api';
import { NEEDS_CONNECTION } from './sections';

/* "Close account": idle → blocked or confirm → done → signed out. */

export type CloseStep = { step: 'idle' } | { step: 'blocked'; reason: string } | { step: 'confirm' } | { step: 'done'; message: string };

export function CloseAccountSection({ api, onSignedOut }: { api: ApiClient; onSignedOut: () => void }) {
  const [flow, setFlow] = useState<CloseStep>({ step: 'idle' });
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  async function check() {
    setBusy(true);
    setError(null);
    try {
      const answer = await api.deletionCheck();
      setFlow(answer.allowed ? { step: 'confirm' } : { step: 'blocked', reason: answer.reason ?? '' });
    } catch (failure) {
      setError(errorSentence(failure, NEEDS_CONNECTION));
    } finally {
      setBusy(false);
    }
  }

  async function close(event: Event) {
    event.preventDefault();
    if (password === '') return;
    setBusy(true);
    setError(null);
    try {
      const message = await api.deleteAccount(password);
      setPassword('');
      setFlow({ step: 'done', message });
    } catch (failure) {
      setError(errorSentence(failure, 'No connection. Your account has not been closed.'));
    } finally {
      setBusy(false);
    }
  }

  function back() {
    setError(null);
    setPassword('');
    setFlow({ step: 'idle' });
  }

  return (
    <section class="section" aria-labelledby="acct-close">
      <h2 id="acct-close">Close account</h2>
      {flow.step === 'idle' && (
        <>
          <p class="meta">
            Removes your sign-in, your devices and your alerts. Records of jobs you took part in are kept for tax, accounting and dispute
            purposes, as the privacy policy says.
          </p>
          <p class="actions">
            <button type="button" class="danger" disabled={busy} onClick={() => void check()}>
              {busy ? 'Checking…' : 'Close my account…'}
            </button>
          </p>
        </>
      )}
      {flow.step === 'blocked' && (
        <div class="panel stack">
          <p>{flow.reason}</p>
          <p class="actions">
            <button type="button" class="secondary" onClick={back}>
              OK
            </button>
          </p>
        </div>
      )}
      {flow.step === 'confirm' && (
        <form class="panel stack" onSubmit={(e) => void close(e)}>
          <p>This cannot be undone. Enter your password to close the account.</p>
          <div class="field">
            <label class="field-box">
              <span class="field-label">Password</span>
              <input
                type="password"
                name="password"
                autocomplete="current-password"
                value={password}
                onInput={(e) => setPassword(e.currentTarget.value)}
              />
            </label>
          </div>
          <p class="actions">
            <button type="submit" class="danger" disabled={busy || password === ''}>
              {busy ? 'Closing…' : 'Close my account'}
            </button>
            <button type="button" class="secondary" disabled={busy} onClick={back}>
              Keep it
            </button>
          </p>
        </form>
      )}
      {flow.step === 'done' && (
        <div class="panel stack">
          <p role="status">{flow.message}</p>
          <p class="actions">
            <button type="button" onClick={onSignedOut}>
              Done
            </button>
          </p>
        </div>
      )}
      {error && (
        <p class="error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
