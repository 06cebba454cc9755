import { useState } from 'preact/hooks';
import { errorSentence, type ApiClient, type Device } from '../core/api';
import { formatDateTime } from '../core/format';
import { NEEDS_CONNECTION } from './sections';

/* "Signed in": the account's devices, and the ways to sign out. */

interface DevicesProps {
  api: ApiClient;
  /** The list as loaded; null when it has not loaded or failed. */
  devices: Device[] | null;
  reload: () => Promise<void>;
  onSignedOut: () => void;
}

export function DevicesSection({ api, devices, reload, onSignedOut }: DevicesProps) {
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  async function revoke(id: string) {
    setBusy(id);
    setError(null);
    try {
      await api.revokeDevice(id);
      await reload();
    } catch (failure) {
      setError(errorSentence(failure, NEEDS_CONNECTION));
    } finally {
      setBusy(null);
    }
  }

  // Both ways out end on the sign-in screen whether or not the service heard of it.
  async function signOut(everywhere: boolean) {
    try {
      await (everywhere ? api.signOutEverywhere() : api.signOut());
    } catch {
      // The device is cleared either way.
    }
    onSignedOut();
  }

  const live = (devices ?? []).filter((d) => !d.revokedAt);
  return (
    <section class="section" aria-labelledby="acct-devices">
      <h2 id="acct-devices">Signed in</h2>
      {devices && (
        <ul class="device-list">
          {live.map((d) => (
            <li key={d.id}>
              <p>
                <strong>{d.label}</strong>
                {d.current && ' · this device'}
              </p>
              <p class="meta">Last seen {formatDateTime(d.lastSeenAt)}</p>
              {!d.current && (
                <button type="button" class="link" disabled={busy !== null} onClick={() => void revoke(d.id)}>
                  Sign this device out
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {error && (
        <p class="error" role="alert">
          {error}
        </p>
      )}
      <p class="actions">
        <button type="button" class="secondary" onClick={() => void signOut(false)}>
          Sign out
        </button>
        <button type="button" class="link" onClick={() => void signOut(true)}>
          Sign out everywhere
        </button>
      </p>
    </section>
  );
}
