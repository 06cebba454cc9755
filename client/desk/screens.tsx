import type { ScreenProps } from '../core/app/registry';
import { Header, HomeHeader } from '../core/ui/Header';
import './desk.css';

/* The desk's screens, loaded as one chunk. Titled stand-ins until the real screens land. */

export function DeskHomePage(_: ScreenProps<'deskHome'>) {
  return <HomeHeader title="Desk" />;
}

export function DeskJobPage({ nav }: ScreenProps<'deskjob'>) {
  return <Header title="Job" onBack={nav.back} />;
}

const DESK_TITLES: Record<string, string> = { users: 'Users', reports: 'Reports', audit: 'Audit', business: 'Business' };

export function DeskSectionPage({ entry }: ScreenProps<'desk'>) {
  return <Header title={DESK_TITLES[entry.section] ?? 'Configuration'} />;
}
