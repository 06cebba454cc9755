import type { ScreenProps } from '../core/app/registry';
import { Header } from '../core/ui/Header';
import '../jobs/jobs.css';
import './mechanic.css';

/* The mechanic domain's screens, loaded as one chunk. */

export { ApplyPage } from './Apply';
export { BoardPage } from './Board';
export { MechanicAnswer, MechanicSection } from './JobSections';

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
