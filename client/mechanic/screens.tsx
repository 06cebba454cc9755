import type { SignedOutProps } from '../core/app/registry';
import '../jobs/jobs.css';
import './mechanic.css';

/* The mechanic domain's screens, loaded as one chunk. */

import { ApplyPage } from './Apply';

export { ApplyPage };

/** The application as the app root's signed-out screen. */
export function ApplySignedOut({ api, onSignedIn, onBack }: SignedOutProps) {
  return <ApplyPage api={api} onDone={onSignedIn} onBack={onBack} />;
}
export { BoardPage } from './Board';
export { CloseOutPage, CorrectionPage } from './CloseOut';
export { MechanicAnswer, MechanicSection } from './JobSections';
export { MechanicProfilePage } from './MechanicProfile';
export { DutySection, GettingPaidSection, JobAlertsSection } from './Settings';

export { LedgerPage } from './Ledger';
