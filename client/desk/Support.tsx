import { useRef, useState } from 'preact/hooks';
import type { ScreenProps } from '../core/app/registry';
import { formatDateTime } from '../core/format';
import { useNewestRead } from '../core/screen';
import { Field } from '../core/ui/Field';
import { fieldErrors } from '../core/api';
import { actionFailure, sectionLoadFailure } from './failure';
import { LoadBanner } from './pieces';
import { lockedText, lookupUser, reasonReady, supportAction, type Lookup, type SupportActionKey } from './support';

type SectionProps = Pick<ScreenProps, 'api' | 'nav'>;

/** What an action left beneath itself: the service's sentence (and link), or its failure. */
interface ActionResult {
  text: string;
  bad: boolean;
  link?: string | null;
}

const RUNNING: Record<SupportActionKey, string> = {
  clear_lockout: 'Clearing…',
  reset: 'Sending…',
  sign_out: 'Signing out…',
  clear_two_step: 'Removing…',
};

/*
 * User support: one account looked up by e-mail at a time, why it may not sign in, and the four
 * support actions. Any new look-up or finished action closes both confirmations.
 */
export function SupportSection({ api, nav }: SectionProps) {
  const [typed, setTyped] = useState('');
  const [looking, setLooking] = useState(false);
  const [account, setAccount] = useState<Lookup | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [results, setResults] = useState<Partial<Record<SupportActionKey, ActionResult>>>({});
  const [running, setRunning] = useState<SupportActionKey | null>(null);
  const [confirmSignOut, setConfirmSignOut] = useState(false);
  const [confirmTwoStep, setConfirmTwoStep] = useState(false);
  const [reason, setReason] = useState('');
  // The service's reasons per field for refusing the last action, shown beside their fields.
  const [refused, setRefused] = useState<Record<string, string>>({});
  const address = useRef('');
  // Look-ups overlap (a new one, the one after an action): only the newest one's answer is shown,
  // so neither another address nor an account read before the action comes back late.
  const reads = useNewestRead();

  const lookup = async (email: string, fresh: boolean) => {
    const newest = reads.begin();
    address.current = email;
    setFailure(null);
    if (fresh) setResults({});
    setConfirmSignOut(false);
    setConfirmTwoStep(false);
    setReason('');
    setRefused({});
    setLooking(true);
    try {
      const answer = await lookupUser(api, email);
      if (newest()) setAccount(answer);
    } catch (error) {
      const outcome = sectionLoadFailure(error, 'The look-up');
      if (outcome.kind === 'signedOut') nav.signedOut();
      else if (newest()) setFailure(outcome.text);
    } finally {
      if (newest()) setLooking(false);
    }
  };
  const lookUp = (email: string) => {
    const trimmed = email.trim();
    if (trimmed !== '') void lookup(trimmed, true);
  };

  const run = async (action: SupportActionKey) => {
    if (running !== null || !account?.user) return;
    setRunning(action);
    setRefused({});
    try {
      const result = await supportAction(api, action, account.user.email, reason);
      setResults((r) => ({ ...r, [action]: { text: result?.message ?? 'Done.', bad: false, link: result?.link } }));
      await lookup(address.current, false);
    } catch (error) {
      setResults((r) => ({ ...r, [action]: { text: actionFailure(error), bad: true } }));
      setRefused(fieldErrors(error));
    } finally {
      setRunning(null);
    }
  };

  return (
    <div class="stack-lg">
      <section class="panel stack" aria-labelledby="desk-support">
        <h2 id="desk-support" class="desk-heading">
          User support
        </h2>
        <p class="meta">Look up an account to find out why someone cannot sign in.</p>
        <form
          class="actions desk-lookup"
          onSubmit={(e) => {
            e.preventDefault();
            lookUp(typed);
          }}
        >
          <Field label="Their email address">
            <input
              type="email"
              autocomplete="off"
              autocapitalize="off"
              spellcheck={false}
              value={typed}
              onInput={(e) => setTyped(e.currentTarget.value)}
            />
          </Field>
          <button type="submit" disabled={looking || typed.trim() === ''}>
            {looking ? 'Looking…' : 'Look up'}
          </button>
        </form>
      </section>
      <LoadBanner text={failure} />
      {account === null && failure === null && <WhatThisCanDo />}
      {account && !account.found && (
        <NotFound
          account={account}
          onLookUp={(email) => {
            setTyped(email);
            lookUp(email);
          }}
        />
      )}
      {account?.found && account.user && (
        <>
          <Found account={account} onRoster={() => nav.home()} />
          <Actions
            account={account}
            running={running}
            results={results}
            run={(a) => void run(a)}
            confirmSignOut={confirmSignOut}
            setConfirmSignOut={setConfirmSignOut}
            confirmTwoStep={confirmTwoStep}
            setConfirmTwoStep={setConfirmTwoStep}
            reason={reason}
            setReason={setReason}
            refused={refused}
          />
        </>
      )}
    </div>
  );
}

function WhatThisCanDo() {
  return (
    <section class="panel stack" aria-labelledby="desk-can">
      <h2 id="desk-can" class="desk-heading">
        What this can and cannot do
      </h2>
      <p>
        <strong>Can</strong> clear a lockout, email a reset link, and sign every device out.
      </p>
      <p>
        <strong>Cannot</strong> read, set or check a password, or sign in as someone. Deliberately — talking a dispatcher into it would
        otherwise be easier than breaking the hashing.
      </p>
      <p>A reset link always goes to the address on the account, never to whoever is asking.</p>
    </section>
  );
}

function NotFound({ account, onLookUp }: { account: Lookup; onLookUp: (email: string) => void }) {
  return (
    <section class="panel stack" aria-labelledby="desk-notfound">
      <h2 id="desk-notfound" class="desk-heading">
        No account for {account.email}
      </h2>
      {account.findings.map((f) => (
        <p key={f.summary}>{f.summary}</p>
      ))}
      {account.suggestions.length > 0 && (
        <>
          <p class="meta">These look close. Check with them before opening one — an address is how somebody is identified here.</p>
          <ul class="stack" aria-label="Close addresses">
            {account.suggestions.map((s) => (
              <li key={s.email}>
                <button type="button" class="link" onClick={() => onLookUp(s.email)}>
                  {s.email}
                </button>{' '}
                <span class="meta">{s.fullName}</span>
              </li>
            ))}
          </ul>
          {account.more.suggestions && (
            <p class="meta">More addresses look close than are shown. Type more of the address to narrow them.</p>
          )}
        </>
      )}
    </section>
  );
}

function Found({ account, onRoster }: { account: Lookup; onRoster: () => void }) {
  const user = account.user!;
  return (
    <section class="panel stack" aria-labelledby="desk-found-user">
      <div class="desk-badges">
        <h2 id="desk-found-user" class="desk-heading">
          {user.fullName}
        </h2>
        <span class="meta">{user.email}</span>
        <span class="desk-chip">{account.roleLabel}</span>
      </div>
      {account.findings.map((f) =>
        f.likelyCause ? (
          <p key={f.summary} class="desk-callout">
            <strong>Likely: </strong>
            {f.summary}
          </p>
        ) : (
          <p key={f.summary}>{f.summary}</p>
        ),
      )}
      <dl class="desk-details" aria-label="Account facts">
        <div>
          <dt class="eyebrow">Account created</dt>
          <dd>{formatDateTime(user.createdAt)}</dd>
        </div>
        <div>
          <dt class="eyebrow">Sessions valid from</dt>
          <dd>{user.sessionsValidFrom ? formatDateTime(user.sessionsValidFrom) : '—'}</dd>
        </div>
        <div>
          <dt class="eyebrow">Outstanding reset links</dt>
          <dd>{account.outstandingResets}</dd>
        </div>
        <div>
          <dt class="eyebrow">Last reset link issued</dt>
          <dd>{account.lastResetIssuedAt ? formatDateTime(account.lastResetIssuedAt) : 'never'}</dd>
        </div>
      </dl>
      {account.lockouts.length > 0 && <Lockouts lockouts={account.lockouts} />}
      {account.mechanic && (
        <div class="notice stack" role="group" aria-label="Mechanic profile">
          <strong>Mechanic profile</strong>
          <p>
            Verification: {account.mechanic.verificationStatus}
            {account.mechanic.suspendedAt && <span class="error"> · suspended {formatDateTime(account.mechanic.suspendedAt)}</span>}
          </p>
          {account.mechanic.suspendedReason && <p>Internal reason: {account.mechanic.suspendedReason}</p>}
          <p>
            <button type="button" class="link" onClick={onRoster}>
              Open the roster
            </button>
          </p>
        </div>
      )}
      {account.securityEvents.length > 0 && <SecurityLog account={account} />}
    </section>
  );
}

function Lockouts({ lockouts }: { lockouts: Lookup['lockouts'] }) {
  return (
    <div class="stack">
      <h3 class="desk-subheading">Rate-limit counters</h3>
      <p class="meta">
        Counters for this email only. Sign-in is also limited per IP address, and those cannot be looked up from an email — so a caller can
        be locked out with nothing showing here.
      </p>
      <table class="desk-table">
        <thead>
          <tr>
            <th scope="col">Counter</th>
            <th scope="col" class="n">
              Attempts
            </th>
            <th scope="col">Locked</th>
          </tr>
        </thead>
        <tbody>
          {lockouts.map((l) => (
            <tr key={l.key}>
              <td data-label="Counter">{l.label}</td>
              <td data-label="Attempts" class="n">
                {l.attempts}
              </td>
              <td data-label="Locked">
                {l.retryAfterSeconds > 0 ? <strong class="error">{lockedText(l.retryAfterSeconds)}</strong> : 'no'}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function SecurityLog({ account }: { account: Lookup }) {
  const events = account.securityEvents;
  return (
    <div class="stack">
      <h3 class="desk-subheading">Security log</h3>
      <p class="meta">
        The last {events.length} sign-ins, failures and account-security changes. Kept a year, and the database refuses edits to it.
        {account.more.securityEvents && ' Older ones are kept but not shown here.'}
      </p>
      <table class="desk-table">
        <thead>
          <tr>
            <th scope="col">When</th>
            <th scope="col">What</th>
            <th scope="col">From</th>
          </tr>
        </thead>
        <tbody>
          {events.map((e) => (
            <tr key={e.id}>
              <td data-label="When">{formatDateTime(e.createdAt)}</td>
              <td data-label="What">
                {e.type}
                {e.detail ? ` · ${e.detail}` : ''}
              </td>
              <td data-label="From">{e.ip ?? '—'}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

interface ActionsProps {
  account: Lookup;
  running: SupportActionKey | null;
  results: Partial<Record<SupportActionKey, ActionResult>>;
  run: (action: SupportActionKey) => void;
  confirmSignOut: boolean;
  setConfirmSignOut: (open: boolean) => void;
  confirmTwoStep: boolean;
  setConfirmTwoStep: (open: boolean) => void;
  reason: string;
  setReason: (text: string) => void;
  /** The service's reasons per field for refusing the last action. */
  refused: Record<string, string>;
}

function Result({ result }: { result: ActionResult | undefined }) {
  return (
    <div role="status" aria-live="polite">
      {result && (
        <div class={result.bad ? 'notice bad stack' : 'notice stack'}>
          <p>{result.text}</p>
          {result.link && <pre class="mono desk-link">{result.link}</pre>}
        </div>
      )}
    </div>
  );
}

function Actions(props: ActionsProps) {
  const { account, running, results, run, reason } = props;
  const user = account.user!;
  const busy = running !== null;
  const locked = account.lockouts.some((l) => l.retryAfterSeconds > 0);
  return (
    <section class="stack-lg" aria-label="Support actions">
      <div class="panel stack">
        <div class="actions">
          <button type="button" class={locked ? undefined : 'secondary'} disabled={busy} onClick={() => run('clear_lockout')}>
            {running === 'clear_lockout' ? RUNNING.clear_lockout : 'Clear the lockout'}
          </button>
        </div>
        <p class="meta">
          Lets them try again immediately. The password is still required, so there is no risk in doing this — only the per-address counter
          is cleared, never the shared per-IP one.
        </p>
        <Result result={results.clear_lockout} />
      </div>
      <div class="panel stack">
        <div class="actions">
          <button type="button" class="secondary" disabled={busy} onClick={() => run('reset')}>
            {running === 'reset' ? RUNNING.reset : 'Email a reset link'}
          </button>
        </div>
        <p class="meta">
          Goes to <strong>{user.email}</strong> — the address on the account, never to whoever is on the phone. A caller pretending to be
          someone else gains nothing from this.
        </p>
        <Result result={results.reset} />
      </div>
      <div class="panel stack">
        <div class="actions">
          {props.confirmSignOut ? (
            <>
              <button type="button" class="danger" disabled={busy} onClick={() => run('sign_out')}>
                {running === 'sign_out' ? RUNNING.sign_out : 'Yes, sign out every device'}
              </button>
              <button type="button" class="secondary" disabled={busy} onClick={() => props.setConfirmSignOut(false)}>
                Cancel
              </button>
            </>
          ) : (
            <button type="button" class="link error" disabled={busy} onClick={() => props.setConfirmSignOut(true)}>
              Sign out every device
            </button>
          )}
        </div>
        <p class="meta">
          For a reported compromise. They can sign back in with the same password, so pair it with a reset link if the password is the
          problem. To stop someone <em>working</em>, suspend the mechanic instead.
        </p>
        <Result result={results.sign_out} />
      </div>
      {user.mfaEnabledAt && (
        <div class="desk-alert stack" role="group" aria-labelledby="desk-two-step">
          <h3 id="desk-two-step" class="desk-alert-head">
            Two-step sign-in is on
          </h3>
          <p>
            Everything above restores access without weakening the account. Removing this does the opposite — it turns a two-factor account
            back into a password-only one. Do it only when they have lost both their phone and their recovery codes,{' '}
            <strong>and only after confirming who they are some other way</strong> — a callback to the number on file, or a colleague who
            knows them. Every device is signed out at the same time, so if this is run on a caller who was not really them, the real owner
            finds out.
          </p>
          {props.confirmTwoStep ? (
            <form
              class="stack"
              onSubmit={(e) => {
                e.preventDefault();
                if (reasonReady(reason)) run('clear_two_step');
              }}
            >
              <Field label="How did you confirm this is them?" error={props.refused.reason}>
                <textarea
                  maxLength={1000}
                  placeholder="Called back on the number on file; confirmed last two jobs."
                  value={reason}
                  onInput={(e) => props.setReason(e.currentTarget.value)}
                />
              </Field>
              <div class="actions">
                <button type="submit" class="danger" disabled={busy || !reasonReady(reason)}>
                  {running === 'clear_two_step' ? RUNNING.clear_two_step : 'Remove two-step sign-in'}
                </button>
                <button type="button" class="secondary" disabled={busy} onClick={() => props.setConfirmTwoStep(false)}>
                  Cancel
                </button>
              </div>
            </form>
          ) : (
            <div class="actions">
              <button type="button" class="link error" disabled={busy} onClick={() => props.setConfirmTwoStep(true)}>
                Remove two-step sign-in
              </button>
            </div>
          )}
        </div>
      )}
      {/* Beneath the two-step panel, and kept when the look-up after it shows the panel gone. */}
      <Result result={results.clear_two_step} />
    </section>
  );
}
