import type { ScreenProps } from '../core/app/registry';
import { Header, HomeHeader } from '../core/ui/Header';

/* The operator domain's screens, loaded as one chunk. Titled stand-ins until the real screens land. */

export function OperatorHomePage(_: ScreenProps<'operatorHome'>) {
  return <HomeHeader title="Your jobs" />;
}

export function ActivityPage(_: ScreenProps<'activity'>) {
  return <Header title="Activity" />;
}

export function AircraftPage(_: ScreenProps<'aircraft'>) {
  return <Header title="Aircraft" />;
}

export function PostJobPage({ nav }: ScreenProps<'post'>) {
  return <Header title="Post an Umbra" onBack={nav.back} />;
}
