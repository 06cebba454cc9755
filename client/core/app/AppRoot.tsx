import { useEffect, useMemo, useReducer, useState } from 'preact/hooks';
import type { AccountRecord, ApiClient } from '../api';
import { ApplyPending, ForgotPassword, SignIn, SignUp } from '../auth';
import { TabBar } from '../ui/TabBar';
import { activeTab, HOME_STACK, navigate, topOf } from './navigation';
import { registry as pageRegistry, type Navigator, type ScreenRegistry } from './registry';
import { shownScreen } from './shown';
import { StandingBanner } from './StandingBanner';

/** Which signed-out screen shows. */
export type SignedOutMode = 'signin' | 'signup' | 'apply' | 'forgot';

interface AppRootProps {
  api: ApiClient;
  /** Where the screens come from; the page's registry, which the domains filled at start-up. */
  registry?: ScreenRegistry;
}

/** The line the home tab shows while the account record is not known yet. */
function CheckingAccount() {
  return (
    <p class="lede" role="status">
      Checking your account…
    </p>
  );
}

/**
 * The app root: signed out it shows the screen of the current mode; signed in it draws the
 * standing banner, the tab bar and the screen of the top stack entry, all from the current
 * account record, which it fetches fresh every time it becomes signed in. Screens come from the
 * registry, so the root knows no domain.
 */
export function AppRoot({ api, registry = pageRegistry }: AppRootProps) {
  const [signedIn, setSignedIn] = useState(() => api.signedIn);
  const [mode, setMode] = useState<SignedOutMode>('signin');
  const [me, setMe] = useState<AccountRecord | null>(() => (api.signedIn ? api.cachedMe() : null));
  const [stack, dispatch] = useReducer(navigate, HOME_STACK);

  function fetchMe() {
    const asked = api.session;
    api.me().then(
      (record) => {
        // An answer of an earlier session is not this person's record.
        if (asked === api.session) setMe(record);
      },
      () => {
        // The copy stays: the cached record, or none until a later fetch succeeds.
      },
    );
  }

  useEffect(() => {
    if (signedIn) fetchMe();
  }, []);

  // Without any record, "Checking your account…" would stay until the next start: ask again when
  // the window comes back into focus or the device comes back online.
  const recordMissing = signedIn && me === null;
  useEffect(() => {
    if (!recordMissing) return;
    const again = () => fetchMe();
    window.addEventListener('focus', again);
    window.addEventListener('online', again);
    return () => {
      window.removeEventListener('focus', again);
      window.removeEventListener('online', again);
    };
  }, [recordMissing]);

  function onSignedIn() {
    setSignedIn(true);
    setMe(api.cachedMe());
    fetchMe();
  }

  function onSignedOut() {
    setSignedIn(false);
    setMe(null);
    dispatch({ type: 'reset' });
    setMode('signin');
  }

  const nav = useMemo<Navigator>(
    () => ({
      back: () => dispatch({ type: 'back' }),
      open: (entry) => dispatch({ type: 'open', entry }),
      tab: (tab) => dispatch({ type: 'tab', tab }),
      land: (entry) => dispatch({ type: 'land', entry }),
      home: () => dispatch({ type: 'reset' }),
      signedOut: onSignedOut,
      meChanged: (record) => setMe(record),
    }),
    [],
  );

  if (!signedIn) {
    const toSignIn = () => setMode('signin');
    if (mode === 'signup') return <SignUp api={api} onSignedIn={onSignedIn} onApply={() => setMode('apply')} onBack={toSignIn} />;
    if (mode === 'apply') {
      // The application belongs to the mechanic domain; without it the page says where to apply.
      const Apply = registry.signedOutScreen('apply');
      return Apply ? <Apply api={api} onSignedIn={onSignedIn} onBack={toSignIn} /> : <ApplyPending onBack={toSignIn} />;
    }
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
  const shown = shownScreen(registry, topOf(stack), me);
  return (
    <div class={`frame ${shown.frame}`}>
      <div class="frame-top">
        <StandingBanner me={me} />
        <TabBar tabs={registry.tabsFor(role)} active={activeTab(stack)} onSelect={(tab) => dispatch({ type: 'tab', tab })} />
      </div>
      <main class="screen" key={shown.key}>
        {shown.Screen ? <shown.Screen api={api} me={me} nav={nav} entry={shown.entry} /> : me === null ? <CheckingAccount /> : null}
      </main>
    </div>
  );
}
