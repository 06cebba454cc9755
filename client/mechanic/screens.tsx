import type { ScreenProps } from '../core/app/registry';
import { Header, HomeHeader } from '../core/ui/Header';

/* The mechanic domain's screens, loaded as one chunk. Titled stand-ins until the real screens land. */

export function BoardPage(_: ScreenProps<'board'>) {
  return <HomeHeader title="Open jobs" />;
}

export function CloseOutPage({ nav }: ScreenProps<'closeout'>) {
  return <Header title="Completion summary" onBack={nav.back} />;
}

export function CorrectionPage({ nav }: ScreenProps<'correct'>) {
  return <Header title="Correct the summary" onBack={nav.back} />;
}

export function MechanicProfilePage({ nav }: ScreenProps<'mechanic'>) {
  return <Header title="Mechanic" onBack={nav.back} />;
}

export function LedgerPage({ entry, nav }: ScreenProps<'ledger'>) {
  return <Header title={entry.which === 'earnings' ? 'Earnings' : 'Spend'} onBack={nav.back} />;
}
