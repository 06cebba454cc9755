import { useEffect, useRef, useState } from 'preact/hooks';
import { errorSentence, type ApiClient } from '../api';
import { deviceLabel } from '../platform';
import { ErrorLine } from '../ui/StatusLines';
import { useSubmit } from '../ui/useSubmit';
import { SignedOutPanel } from './SignedOutPanel';

const OFFLINE = 'No connection. Signing in needs one.';

/**
 * What the sign-in screen tells the person whose session ended while messages they wrote offline
 * still waited: those stay for their own account and go if another account signs in here.
 */
export function keptMessagesNotice(n: number): string | null {
  if (n <= 0) return null;
  if (n === 1)
    return 'A message written offline waits on this device. It is sent when its writer signs in here again, and discarded if another account signs in.';
  return `${n} messages written offline wait on this device. They are sent when their writer signs in here again, and discarded if another account signs in.`;
}

interface SignInProps {
  api: ApiClient;
  onSignedIn: () => void;
  onForgot: () => void;
  onSignUp: () => void;
  onApply: () => void;
}

/** The two steps of sign-in: the credentials, then the authenticator code when the account asks for one. */
type Phase = { step: 'credentials' } | { step: 'code'; challengeToken: string };

/** Sign-in, with the authenticator code as a second step when the account asks for one. */
export function SignIn({ api, onSignedIn, onForgot, onSignUp, onApply }: SignInProps) {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [phase, setPhase] = useState<Phase>({ step: 'credentials' });
  const [code, setCode] = useState('');
  const [kept] = useState(() => keptMessagesNotice(api.pendingWrites()));
  const { busy, line: error, submit } = useSubmit((failure) => ({ fields: {}, line: errorSentence(failure, OFFLINE) }));
  const emailRef = useRef<HTMLInputElement>(null);
  const codeRef = useRef<HTMLInputElement>(null);
  const verifying = phase.step === 'code';

  useEffect(() => {
    (verifying ? codeRef : emailRef).current?.focus();
  }, [verifying]);

  const signIn = (event: Event) =>
    submit(event, async () => {
      if (phase.step === 'code') {
        await api.completeMfa(phase.challengeToken, code, deviceLabel());
        onSignedIn();
        return;
      }
      const answer = await api.signIn(email, password, deviceLabel());
      if (answer.mfaRequired && answer.challengeToken) setPhase({ step: 'code', challengeToken: answer.challengeToken });
      else onSignedIn();
    });

  return (
    <SignedOutPanel
      mark
      eyebrow={verifying ? 'Verify' : 'Sign in'}
      title="Umbra Vazovodo"
      lede="Get a certificated A&P mechanic to a grounded aircraft."
      links={
        verifying
          ? undefined
          : [
              { label: 'Forgot your password?', onClick: onForgot },
              { lead: 'New here?', label: 'Create an operator account', onClick: onSignUp },
              { lead: 'A mechanic?', label: 'Apply to take Umbra jobs', onClick: onApply },
            ]
      }
    >
      {kept && !verifying && <p class="notice">{kept}</p>}
      <form onSubmit={signIn}>
        {verifying ? (
          <>
            <p id="code-help">Enter the code from your authenticator app.</p>
            <input
              ref={codeRef}
              type="text"
              inputMode="numeric"
              autoComplete="one-time-code"
              placeholder="123456"
              aria-label="Authentication code"
              aria-describedby="code-help"
              required
              value={code}
              onInput={(e) => setCode(e.currentTarget.value)}
            />
          </>
        ) : (
          <>
            <input
              ref={emailRef}
              type="email"
              inputMode="email"
              autoComplete="username"
              placeholder="you@operator.com"
              aria-label="Email"
              required
              value={email}
              onInput={(e) => setEmail(e.currentTarget.value)}
            />
            <input
              type="password"
              autoComplete="current-password"
              placeholder="Password"
              aria-label="Password"
              required
              value={password}
              onInput={(e) => setPassword(e.currentTarget.value)}
            />
          </>
        )}
        <ErrorLine text={error} />
        <button type="submit" disabled={busy}>
          {busy ? 'Signing in…' : verifying ? 'Verify' : 'Sign in'}
        </button>
      </form>
    </SignedOutPanel>
  );
}
