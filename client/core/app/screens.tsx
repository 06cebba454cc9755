import type { AccountRecord, ApiClient } from '../api';
import { lazyScreen } from './lazy';
import type { ScreenEntry } from './navigation';
import { isDeskRole, type Role } from './roles';

/** The actions the app root hands out, under the names screens receive them. */
export interface NavActions {
  onBack: () => void;
  onOpenJob: (id: string) => void;
  onOpenDeskJob: (id: string) => void;
  onOpenChat: (jobId: string) => void;
  onOpenMechanic: (id: string) => void;
  onCloseOut: (id: string, tail: string) => void;
  onCorrect: (id: string, tail: string, original: unknown) => void;
  onPost: () => void;
  onOpenLedger: (which: string) => void;
  onGo: (section: string) => void;
  onPosted: (id: string) => void;
  onFiled: (id: string) => void;
  onSignedOut: () => void;
  onMeChanged: (record: AccountRecord) => void;
}

type Api = { api: ApiClient };
type Back = { onBack: () => void };

// What each screen receives. Domain screens implement these props.
export type OperatorHomeProps = Api & { onOpen: (id: string) => void; onPost: () => void; onSignedOut: () => void };
export type MechanicBoardProps = Api & { onOpen: (id: string) => void; onSignedOut: () => void };
export type DeskHomeProps = Api & {
  owner: boolean;
  onGo: (section: string) => void;
  onOpen: (id: string) => void;
  onOpenChat: (jobId: string) => void;
  onSignedOut: () => void;
};
export type ListTabProps = Api & { onOpen: (id: string) => void; onOpenJob: (id: string) => void };
export type AccountProps = Api & {
  me: AccountRecord | null;
  onMeChanged: (record: AccountRecord) => void;
  onSignedOut: () => void;
  /** After the account is closed: the same as signing out. */
  onClosed: () => void;
  onOpenJob: (id: string) => void;
  onOpenDesk: (section: string) => void;
  onOpenLedger: (which: string) => void;
};
export type JobPageProps = Api &
  Back & {
    id: string;
    viewerIsMechanic: boolean;
    onCloseOut: (id: string, tail: string) => void;
    onCorrect: (id: string, tail: string, original: unknown) => void;
    onOpenMechanic: (id: string) => void;
    onOpenChat: (jobId: string) => void;
  };
export type ChatProps = Api & Back & { jobId: string };
export type DeskJobProps = Api & Back & { id: string; onOpenJob: (id: string) => void; onOpenChat: (jobId: string) => void };
export type DeskSectionProps = Api & {
  section: string;
  owner: boolean;
  onGo: (section: string) => void;
  onSignedOut: () => void;
  onOpenJob: (id: string) => void;
};
export type CloseOutProps = Api & Back & { id: string; tail: string; onDone: (id: string) => void };
export type CorrectionProps = Api & Back & { jobId: string; tail: string; original: unknown; onDone: (id: string) => void };
export type MechanicProfileProps = Api & Back & { id: string };
export type PostJobProps = Api & Back & { me: AccountRecord | null; onPosted: (id: string) => void };
export type LedgerProps = Api & Back & { which: string; onOpenJob: (id: string) => void };

/**
 * Where every later screen plugs in. Each is its own chunk, fetched when first shown, so the
 * first paint carries only the core; replace a stand-in's loader with the real screen's module.
 */
const later = () => import('./later');
const screens = {
  deskHome: lazyScreen<DeskHomeProps>(() => later().then((m) => m.DeskHomePage)),
  mechanicBoard: lazyScreen<MechanicBoardProps>(() => later().then((m) => m.MechanicBoardPage)),
  operatorHome: lazyScreen<OperatorHomeProps>(() => later().then((m) => m.OperatorHomePage)),
  aircraft: lazyScreen<ListTabProps>(() => later().then((m) => m.AircraftPage)),
  activity: lazyScreen<ListTabProps>(() => later().then((m) => m.ActivityPage)),
  account: lazyScreen<AccountProps>(() => later().then((m) => m.AccountPage)),
  job: lazyScreen<JobPageProps>(() => later().then((m) => m.JobPage)),
  chat: lazyScreen<ChatProps>(() => later().then((m) => m.ChatPage)),
  deskJob: lazyScreen<DeskJobProps>(() => later().then((m) => m.DeskJobPage)),
  deskSection: lazyScreen<DeskSectionProps>(() => later().then((m) => m.DeskSectionPage)),
  closeOut: lazyScreen<CloseOutProps>(() => later().then((m) => m.CloseOutPage)),
  correction: lazyScreen<CorrectionProps>(() => later().then((m) => m.CorrectionPage)),
  mechanicProfile: lazyScreen<MechanicProfileProps>(() => later().then((m) => m.MechanicProfilePage)),
  postJob: lazyScreen<PostJobProps>(() => later().then((m) => m.PostJobPage)),
  ledger: lazyScreen<LedgerProps>(() => later().then((m) => m.LedgerPage)),
};

export interface ScreenContext {
  api: ApiClient;
  me: AccountRecord | null;
  nav: NavActions;
}

/** The line the home tab shows while the account record is not known yet. */
function CheckingAccount() {
  return (
    <p class="lede" role="status">
      Checking your account…
    </p>
  );
}

function homeScreen({ api, me, nav }: ScreenContext) {
  const role: Role | null = me?.user.role ?? null;
  if (isDeskRole(role)) {
    return (
      <screens.deskHome
        api={api}
        owner={role === 'OWNER'}
        onGo={nav.onGo}
        onOpen={nav.onOpenDeskJob}
        onOpenChat={nav.onOpenChat}
        onSignedOut={nav.onSignedOut}
      />
    );
  }
  if (role === 'MECHANIC') return <screens.mechanicBoard api={api} onOpen={nav.onOpenJob} onSignedOut={nav.onSignedOut} />;
  if (role === null) return <CheckingAccount />;
  return <screens.operatorHome api={api} onOpen={nav.onOpenJob} onPost={nav.onPost} onSignedOut={nav.onSignedOut} />;
}

/** The screen of a stack entry, with the inputs and actions it is owed. */
export function screenFor(entry: ScreenEntry, context: ScreenContext) {
  const { api, me, nav } = context;
  const owner = me?.user.role === 'OWNER';
  switch (entry.kind) {
    case 'tab':
      if (entry.tab === 'jobs') return homeScreen(context);
      if (entry.tab === 'aircraft') return <screens.aircraft api={api} onOpen={nav.onOpenJob} onOpenJob={nav.onOpenJob} />;
      if (entry.tab === 'activity') return <screens.activity api={api} onOpen={nav.onOpenJob} onOpenJob={nav.onOpenJob} />;
      return (
        <screens.account
          api={api}
          me={me}
          onMeChanged={nav.onMeChanged}
          onSignedOut={nav.onSignedOut}
          onClosed={nav.onSignedOut}
          onOpenJob={nav.onOpenJob}
          onOpenDesk={nav.onGo}
          onOpenLedger={nav.onOpenLedger}
        />
      );
    case 'job':
      return (
        <screens.job
          api={api}
          id={entry.id}
          viewerIsMechanic={me?.user.role === 'MECHANIC'}
          onBack={nav.onBack}
          onCloseOut={nav.onCloseOut}
          onCorrect={nav.onCorrect}
          onOpenMechanic={nav.onOpenMechanic}
          onOpenChat={nav.onOpenChat}
        />
      );
    case 'chat':
      return <screens.chat api={api} jobId={entry.jobId} onBack={nav.onBack} />;
    case 'deskjob':
      return <screens.deskJob api={api} id={entry.id} onBack={nav.onBack} onOpenJob={nav.onOpenJob} onOpenChat={nav.onOpenChat} />;
    case 'desk':
      return (
        <screens.deskSection
          api={api}
          section={entry.section}
          owner={owner}
          onGo={nav.onGo}
          onSignedOut={nav.onSignedOut}
          onOpenJob={nav.onOpenDeskJob}
        />
      );
    case 'closeout':
      return <screens.closeOut api={api} id={entry.id} tail={entry.tail} onBack={nav.onBack} onDone={nav.onFiled} />;
    case 'correct':
      return (
        <screens.correction api={api} jobId={entry.id} tail={entry.tail} original={entry.original} onBack={nav.onBack} onDone={nav.onFiled} />
      );
    case 'mechanic':
      return <screens.mechanicProfile api={api} id={entry.id} onBack={nav.onBack} />;
    case 'post':
      return <screens.postJob api={api} me={me} onBack={nav.onBack} onPosted={nav.onPosted} />;
    case 'ledger':
      return <screens.ledger api={api} which={entry.which} onBack={nav.onBack} onOpenJob={nav.onOpenJob} />;
  }
}
