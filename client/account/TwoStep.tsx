import QRCode from 'qrcode';
import { useMemo, useState } from 'preact/hooks';
import { ApiError, type ApiClient, type TwoStepState } from '../core/api';

/* "Two-step sign-in": off → set-up under way → on, with recovery codes shown once. */

/** The first line of the section. */
export function twoStepLine(state: TwoStepState): string {
  return (
    (state.enabled ? 'On.' : 'Off.') +
    ' A six-digit code from your phone, on top of your password.' +
    (state.required ? ' Required for dispatch accounts.' : ' Optional, and recommended.')
  );
}

/** The set-up address as a QR code for a phone's authenticator app: one path of dark modules. */
export function QrCode({ text, label }: { text: string; label: string }) {
  const drawn = useMemo(() => {
    try {
      const { modules } = QRCode.create(text, { errorCorrectionLevel: 'M' });
      let path = '';
      for (let row = 0; row < modules.size; row++)
        for (let col = 0; col < modules.size; col++) if (modules.get(row, col)) path += `M${col + 4} ${row + 4}h1v1h-1z`;
      return { size: modules.size + 8, path };
    } catch {
      return null;
    }
  }, [text]);
  if (!drawn) return null;
  return (
    <svg
      class="qr"
      viewBox={`0 0 ${drawn.size} ${drawn.size}`}
      width="176"
      height="176"
      role="img"
      aria-label={label}
      shape-rendering="crispEdges"
    >
      <rect width={drawn.size} height={drawn.size} fill="#fff" />
      <path d={drawn.path} fill="#000" />
    </svg>
  );
}

/** A button that copies a text to the clipboard and says so. */
function CopyButton({ text, what }: { text: string; what: string }) {
  const [done, setDone] = useState<string | null>(null);
  async function copy() {
    try {
      await navigator.clipboard.writeText(text);
      setDone('Copied.');
    } catch {
      setDone('Could not copy. Select it and copy by hand.');
    }
  }
  return (
    <>
      <button type="button" class="secondary" aria-label={`Copy ${what}`} onClick={() => void copy()}>
        Copy
      </button>
      {done && (
        <span class="meta" role="status">
          {done}
        </span>
      )}
    </>
  );
}

interface TwoStepProps {
  api: ApiClient;
  state: TwoStepState;
  onState: (state: TwoStepState) => void;
  /** The recovery codes just made; kept by the Account screen while it stays open, never stored. */
  codes: string[] | null;
  onCodes: (codes: string[]) => void;
}

export function TwoStepSection({ api, state, onState, codes, onCodes }: TwoStepProps) {
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const blank = code.trim() === '';

  async function act(action: string) {
    setBusy(true);
    setResult(null);
    try {
      const trimmed = code.trim();
      const next = await api.twoStepAction(action, trimmed === '' ? null : trimmed);
      const { backupCodes, ...rest } = next;
      onState(rest);
      setCode('');
      if (backupCodes && backupCodes.length > 0) onCodes(backupCodes);
      if (action === 'confirm') setResult('Two-step sign-in is on.');
      else if (action === 'disable') setResult('Two-step sign-in is off.');
    } catch (failure) {
      setResult(failure instanceof ApiError ? failure.message : 'That did not work. Try again.');
    } finally {
      setBusy(false);
    }
  }

  const codeField = (
    <div class="field">
      <label class="field-box">
        <span class="field-label">Code from your authenticator app</span>
        <input
          name="twoStepCode"
          inputMode="numeric"
          autocomplete="one-time-code"
          value={code}
          onInput={(e) => setCode(e.currentTarget.value)}
        />
      </label>
    </div>
  );

  return (
    <section class="section" aria-labelledby="acct-two-step">
      <h2 id="acct-two-step">Two-step sign-in</h2>
      <p>{twoStepLine(state)}</p>
      {codes && (
        <div class="notice stack">
          <p>Recovery codes — each works once if you lose your phone. Write them down now; they will not be shown again.</p>
          <p class="mono recovery-codes">{codes.join('  ')}</p>
          <p class="actions">
            <CopyButton text={codes.join('\n')} what="the recovery codes" />
          </p>
        </div>
      )}
      {!state.enabled && !state.setup && (
        <p class="actions">
          <button type="button" disabled={busy} onClick={() => void act('start')}>
            {busy ? 'Starting…' : 'Set up two-step sign-in'}
          </button>
        </p>
      )}
      {!state.enabled && state.setup && (
        <div class="stack">
          <p>
            Open an authenticator app — Google Authenticator, Microsoft Authenticator, 1Password or Authy — add an account, and enter this
            key:
          </p>
          <div class="two-step-key">
            <QrCode text={state.setup.uri} label="The same key as a QR code, for an authenticator app on your phone" />
            <div class="stack">
              <p class="mono setup-key">{state.setup.key}</p>
              <p class="actions">
                <CopyButton text={state.setup.key} what="the key" />
              </p>
            </div>
          </div>
          {codeField}
          <p class="actions">
            <button type="button" disabled={busy || blank} onClick={() => void act('confirm')}>
              Turn it on
            </button>
            <button type="button" class="secondary" disabled={busy} onClick={() => void act('cancel')}>
              Cancel
            </button>
          </p>
        </div>
      )}
      {state.enabled && (
        <div class="stack">
          <p>{state.backupCodesRemaining} recovery codes left.</p>
          {codeField}
          <p class="actions">
            <button type="button" class="secondary" disabled={busy || blank} onClick={() => void act('regenerate')}>
              New recovery codes
            </button>
            <button type="button" class="secondary" disabled={busy || blank} onClick={() => void act('disable')}>
              Turn it off
            </button>
          </p>
        </div>
      )}
      {result && (
        <p class="meta" role="status">
          {result}
        </p>
      )}
    </section>
  );
}
