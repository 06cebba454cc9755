import type { ApiClient, AccountRecord } from '../api';
import { Header, HomeHeader } from '../ui/Header';

/**
 * Plain titled pages for the screens that are still to come, loaded as their own chunk like the
 * real screens will be. Each export takes the props its real screen receives.
 */

interface BackProps {
  onBack: () => void;
}

function Plain({ title, onBack }: { title: string; onBack?: () => void }) {
  return <Header title={title} onBack={onBack} />;
}

export function DeskHomePage() {
  return <HomeHeader title="Desk" />;
}

export function MechanicBoardPage() {
  return <HomeHeader title="Open jobs" />;
}

export function OperatorHomePage() {
  return <HomeHeader title="Your jobs" />;
}

export function AircraftPage() {
  return <Plain title="Aircraft" />;
}

export function ActivityPage() {
  return <Plain title="Activity" />;
}

interface AccountPageProps {
  api: ApiClient;
  me: AccountRecord | null;
  onSignedOut: () => void;
}

/** Until the Account screen lands, it offers at least the way out. */
export function AccountPage({ api, me, onSignedOut }: AccountPageProps) {
  async function signOut() {
    try {
      await api.signOut();
    } catch {
      // Signing out ends the session on this device even when the service cannot be told.
    }
    onSignedOut();
  }
  return (
    <>
      <Plain title="Account" />
      {me && <p class="lede">{me.user.fullName}</p>}
      <p class="actions" style={{ marginTop: '16px' }}>
        <button type="button" class="secondary" onClick={signOut}>
          Sign out
        </button>
      </p>
    </>
  );
}

export function JobPage({ onBack }: BackProps) {
  return <Plain title="Job" onBack={onBack} />;
}

export function ChatPage({ onBack }: BackProps) {
  return <Plain title="Conversation" onBack={onBack} />;
}

export function DeskJobPage({ onBack }: BackProps) {
  return <Plain title="Job" onBack={onBack} />;
}

const DESK_TITLES: Record<string, string> = { users: 'Users', reports: 'Reports', audit: 'Audit', business: 'Business' };

export function DeskSectionPage({ section }: { section: string }) {
  return <Plain title={DESK_TITLES[section] ?? 'Configuration'} />;
}

export function CloseOutPage({ onBack }: BackProps) {
  return <Plain title="Completion summary" onBack={onBack} />;
}

export function CorrectionPage({ onBack }: BackProps) {
  return <Plain title="Correct the summary" onBack={onBack} />;
}

export function MechanicProfilePage({ onBack }: BackProps) {
  return <Plain title="Mechanic" onBack={onBack} />;
}

export function PostJobPage({ onBack }: BackProps) {
  return <Plain title="Post an Umbra" onBack={onBack} />;
}

export function LedgerPage({ which, onBack }: BackProps & { which: string }) {
  return <Plain title={which === 'earnings' ? 'Earnings' : 'Spend'} onBack={onBack} />;
}
