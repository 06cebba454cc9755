import { registerAccountSlot } from '../core/app/accountSlots';
import { registerScreens, registerTabs } from '../core/app/registry';

// The operator domain's screen kinds; none takes parameters.
declare module '../core/app/registry' {
  interface ScreenParams {
    /** The operator's home, "Your jobs". */
    operatorHome: object;
    /** The Activity tab. */
    activity: object;
    /** The Aircraft tab. */
    aircraft: object;
    /** The post-a-job form. */
    post: object;
  }
}

/** The domain's screens module: one chunk, fetched the first time one of its screens shows. */
const screens = () => import('./screens');

registerScreens(
  { kind: 'operatorHome', frame: 'roomy', load: () => screens().then((m) => m.OperatorHomePage) },
  { kind: 'activity', frame: 'roomy', load: () => screens().then((m) => m.ActivityPage) },
  { kind: 'aircraft', frame: 'roomy', load: () => screens().then((m) => m.AircraftPage) },
  { kind: 'post', frame: 'roomy', load: () => screens().then((m) => m.PostJobPage) },
);

registerTabs(
  // Every account that is neither staff nor mechanic is an operator; so is one whose record is not known yet.
  { key: 'jobs', order: 0, label: 'Your jobs', icon: 'clipboard', roles: ['OPERATOR', null], screen: 'operatorHome' },
  // Aircraft only once the record says the account owns aircraft.
  { key: 'aircraft', order: 1, label: 'Aircraft', icon: 'plane', roles: ['OPERATOR'], screen: 'aircraft' },
  {
    key: 'activity',
    order: 2,
    label: 'Activity',
    icon: 'bell',
    roles: ['OPERATOR', 'MECHANIC', 'ADMIN', 'OWNER', null],
    screen: 'activity',
  },
);

// The Account screen's "Spend" summary, which opens the spend ledger.
registerAccountSlot('spend', () => import('../jobs/books/Summaries').then((m) => m.SpendSlot));
