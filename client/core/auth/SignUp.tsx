import { useEffect, useRef, useState } from 'preact/hooks';
import type { ApiClient } from '../api';
import { deviceLabel } from '../platform';
import { Field } from '../ui/Field';
import { ErrorLine } from '../ui/StatusLines';
import { useSubmit } from '../ui/useSubmit';
import { ACCOUNT_OFFLINE_LINE, formFailure } from './failure';
import { SignedOutPanel } from './SignedOutPanel';

const FIELDS = ['fullName', 'email', 'password'] as const;

interface SignUpProps {
  api: ApiClient;
  onSignedIn: () => void;
  onApply: () => void;
  onBack: () => void;
}

/** The operator sign-up: name, e-mail and password; the service's rules come back under the fields. */
export function SignUp({ api, onSignedIn, onApply, onBack }: SignUpProps) {
  const [fullName, setFullName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const { busy, line, fields, submit } = useSubmit((failure) => formFailure(failure, ACCOUNT_OFFLINE_LINE, FIELDS));
  const nameRef = useRef<HTMLInputElement>(null);

  useEffect(() => nameRef.current?.focus(), []);

  const signUp = (event: Event) =>
    submit(event, async () => {
      await api.signUp(fullName, email, password, deviceLabel());
      onSignedIn();
    });

  return (
    <SignedOutPanel
      eyebrow="Operators"
      title="Create an account"
      lede="For aircraft operators and flight departments posting Umbra jobs."
      links={[
        { lead: 'A mechanic?', label: 'Apply to take Umbra jobs', onClick: onApply },
        { label: 'I already have an account', onClick: onBack },
      ]}
    >
      <form onSubmit={signUp}>
        <Field label="Your name" error={fields.fullName}>
          <input
            ref={nameRef}
            type="text"
            autoComplete="name"
            required
            value={fullName}
            onInput={(e) => setFullName(e.currentTarget.value)}
          />
        </Field>
        <Field label="Email" error={fields.email}>
          <input
            type="email"
            inputMode="email"
            autoComplete="email"
            required
            value={email}
            onInput={(e) => setEmail(e.currentTarget.value)}
          />
        </Field>
        <Field label="Password" error={fields.password} hint="At least 12 characters, including a symbol such as ! ? # or -.">
          <input
            type="password"
            autoComplete="new-password"
            minLength={12}
            required
            value={password}
            onInput={(e) => setPassword(e.currentTarget.value)}
          />
        </Field>
        <ErrorLine text={line} />
        <button type="submit" disabled={busy}>
          {busy ? 'Creating account…' : 'Create account'}
        </button>
      </form>
    </SignedOutPanel>
  );
}
