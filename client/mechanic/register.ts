import { registerAccountSlot } from '../core/app/accountSlots';
import { registerScreens, registerSignedOut, registerTabs } from '../core/app/registry';
import { registerJobSlot } from '../jobs/slots';

// The mechanic domain's screen kinds and their parameters.
declare module '../core/app/registry' {
  interface ScreenParams {
    /** The mechanic's board, "Open jobs". */
    board: object;
    /** The close-out form of a job. */
    closeout: { id: string; tail: string };
    /** The correction of a filed summary. */
    correct: { id: string; tail: string; original: unknown };
    /** A mechanic's profile. */
    mechanic: { id: string };
    /** The earnings ledger ("earnings") or the spend ledger (anything else). */
    ledger: { which: string };
  }
}

/** The domain's screens module: one chunk, fetched the first time one of its screens shows. */
const screens = () => import('./screens');

registerScreens(
  { kind: 'board', frame: 'roomy', load: () => screens().then((m) => m.BoardPage) },
  { kind: 'closeout', frame: 'roomy', key: (e) => `closeout:${e.id}`, load: () => screens().then((m) => m.CloseOutPage) },
  { kind: 'correct', frame: 'roomy', key: (e) => `correct:${e.id}`, load: () => screens().then((m) => m.CorrectionPage) },
  { kind: 'mechanic', frame: 'roomy', key: (e) => `mechanic:${e.id}`, load: () => screens().then((m) => m.MechanicProfilePage) },
  { kind: 'ledger', frame: 'wide', key: (e) => `ledger:${e.which}`, load: () => screens().then((m) => m.LedgerPage) },
);

registerTabs({ key: 'jobs', order: 0, label: 'Jobs', icon: 'wrench', roles: ['MECHANIC'], screen: 'board' });

// The job page's sections that belong to the mechanic: working one's own job, and answering an open one.
registerJobSlot('mechanicSection', () => screens().then((m) => m.MechanicSection));
registerJobSlot('mechanicAnswer', () => screens().then((m) => m.MechanicAnswer));

// "Join as a mechanic" is a signed-out screen: applying makes the account and signs it in.
registerSignedOut('apply', () => screens().then((m) => m.ApplySignedOut));

// The mechanic's sections of the Account screen.
registerAccountSlot('duty', () => screens().then((m) => m.DutySection));
registerAccountSlot('jobAlerts', () => screens().then((m) => m.JobAlertsSection));
registerAccountSlot('gettingPaid', () => screens().then((m) => m.GettingPaidSection));
registerAccountSlot('earnings', () => import('../jobs/books/Summaries').then((m) => m.EarningsSlot));
