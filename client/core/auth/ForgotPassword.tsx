import { useEffect, useRef, useState } from 'preact/hooks';
import type { ApiClient } from '../api';
import { Field } from '../ui/Field';
import { ErrorLine } from '../ui/StatusLines';
import { useSubmit } from '../ui/useSubmit';
import { ACCOUNT_OFFLINE_LINE, formFailure } from './failure';
import { SignedOutPanel } from './SignedOutPanel';

const AFTER_SENDING = 'The link opens on the website. Set a new password there, then sign in here with it.';

interface ForgotPasswordProps {
  api: ApiClient;
  onBack: () => void;
}

/** Asks the service to mail a reset link; the new password is set on the website. */
export function ForgotPassword({ api, onBack }: ForgotPasswordProps) {
  const [email, setEmail] = useState('');
  // A refusal always gives a line here: the form has one field, so its message stands for it.
  const {
    busy,
    line: error,
    submit,
  } = useSubmit((failure) => ({ fields: {}, line: formFailure(failure, ACCOUNT_OFFLINE_LINE).line ?? 'Enter a valid email.' }));
  const [sent, setSent] = useState<string | null>(null);
  const emailRef = useRef<HTMLInputElement>(null);

  useEffect(() => emailRef.current?.focus(), []);

  const send = (event: Event) =>
    submit(event, async () => {
      setSent(await api.requestPasswordReset(email));
    });

  const links = [{ label: 'Back to sign in', onClick: onBack }];

  if (sent !== null) {
    return (
      <SignedOutPanel eyebrow="Reset password" title="Get back in" lede={sent} links={links}>
        <p role="status">{AFTER_SENDING}</p>
      </SignedOutPanel>
    );
  }
  return (
    <SignedOutPanel eyebrow="Reset password" title="Get back in" links={links}>
      <form onSubmit={send}>
        <Field label="Email">
          <input
            ref={emailRef}
            type="email"
            inputMode="email"
            autoComplete="email"
            required
            value={email}
            onInput={(e) => setEmail(e.currentTarget.value)}
          />
        </Field>
        <ErrorLine text={error} />
        <button type="submit" disabled={busy}>
          {busy ? 'Sending…' : 'Email me a link'}
        </button>
      </form>
    </SignedOutPanel>
  );
}
