import { useEffect, useMemo, useReducer, useRef, useState } from 'preact/hooks';
import type { AccountRecord, ApiClient } from '../api';
import { ApplyPending, ForgotPassword, SignIn, SignUp } from '../auth';
import { TabBar } from '../ui/TabBar';
import { activeTab, entryKey, HOME_STACK, navigate, topOf, type ScreenEntry } from './navigation';
import { frameWidth, tabsFor } from './roles';
import { screenFor, type NavActions } from './screens';
import { StandingBanner } from './StandingBanner';

/** Which signed-out screen shows. */
export type SignedOutMode = 'signin' | 'signup' | 'apply' | 'forgot';

interface AppRootProps {
  api: ApiClient;
}

/** A record worth keeping: the service answered with an account, not with nothing. */
function isAccountRecord(value: unknown): value is AccountRecord {
  return typeof value === 'object' && value !== null && typeof (value as AccountRecord).user === 'object' && (value as AccountRecord).user !== null;
}

/**
 * The app root: signed out it shows the screen of the current mode; signed in it draws the
 * standing banner, the tab bar and the screen of the top stack entry, all from the current
 * account record, which it fetches fresh every time it becomes signed in.
 */
export function AppRoot({ api }: AppRootProps) {
  const [signedIn, setSignedIn] = useState(() => api.signedIn);
  const [mode, setMode] = useState<SignedOutMode>('signin');
  const [me, setMe] = useState<AccountRecord | null>(() => (api.signedIn ? api.cachedMe() : null));
  const [stack, dispatch] = useReducer(navigate, HOME_STACK);
  // Each signed-in stretch gets a number; an account answer from an earlier one is not this person's.
  const session = useRef(0);

  function fetchMe() {
    const asked = session.current;
    api.me().then(
      (record) => {
        if (asked === session.current && isAccountRecord(record)) setMe(record);
      },
      () => {
        // The copy stays: the cached record, or none until a later fetch succeeds.
      },
    );
  }

  useEffect(() => {
    if (signedIn) fetchMe();
  }, []);

  function onSignedIn() {
    session.current += 1;
    setSignedIn(true);
    setMe(api.cachedMe());
    fetchMe();
  }

  function onSignedOut() {
    session.current += 1;
    setSignedIn(false);
    setMe(null);
    dispatch({ type: 'reset' });
    setMode('signin');
  }

  const nav = useMemo<NavActions>(() => {
    const open = (entry: ScreenEntry) => dispatch({ type: 'open', entry });
    return {
      onBack: () => dispatch({ type: 'back' }),
      onOpenJob: (id) => open({ kind: 'job', id }),
      onOpenDeskJob: (id) => open({ kind: 'deskjob', id }),
      onOpenChat: (jobId) => open({ kind: 'chat', jobId }),
      onOpenMechanic: (id) => open({ kind: 'mechanic', id }),
      onCloseOut: (id, tail) => open({ kind: 'closeout', id, tail }),
      onCorrect: (id, tail, original) => open({ kind: 'correct', id, tail, original }),
      onPost: () => open({ kind: 'post' }),
      onOpenLedger: (which) => open({ kind: 'ledger', which }),
      onGo: (section) => dispatch({ type: 'desk', section }),
      onPosted: (id) => dispatch({ type: 'landOnJob', id }),
      onFiled: (id) => dispatch({ type: 'landOnJob', id }),
      onSignedOut,
      onMeChanged: (record) => setMe(record),
    };
  }, []);

  if (!signedIn) {
    const toSignIn = () => setMode('signin');
    if (mode === 'signup') return <SignUp api={api} onSignedIn={onSignedIn} onApply={() => setMode('apply')} onBack={toSignIn} />;
    if (mode === 'apply') return <ApplyPending onBack={toSignIn} />;
    if (mode === 'forgot') return <ForgotPassword api={api} onBack={toSignIn} />;
    return (
      <SignIn
        api={api}
        onSignedIn={onSignedIn}
        onForgot={() => setMode('forgot')}
        onSignUp={() => setMode('signup')}
        onApply={() => setMode('apply')}
      />
    );
  }

  const role = me?.user.role ?? null;
  const top = topOf(stack);
  return (
    <div class={`frame ${frameWidth(stack, role)}`}>
      <div class="frame-top">
        <StandingBanner me={me} />
        <TabBar tabs={tabsFor(role)} active={activeTab(stack)} onSelect={(tab) => dispatch({ type: 'tab', tab })} />
      </div>
      <main class="screen" key={entryKey(top)}>
        {screenFor(top, { api, me, nav })}
      </main>
    </div>
  );
}
