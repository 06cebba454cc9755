import { registerScreens, registerTabs } from '../core/app/registry';

// The account domain's screen kind.
declare module '../core/app/registry' {
  interface ScreenParams {
    /** The Account tab. */
    account: object;
  }
}

/** The domain's screens module: one chunk, fetched the first time one of its screens shows. */
const screens = () => import('./screens');

registerScreens({ kind: 'account', frame: 'roomy', load: () => screens().then((m) => m.AccountPage) });

registerTabs({
  key: 'account',
  order: 3,
  label: 'Account',
  icon: 'user',
  roles: ['OPERATOR', 'MECHANIC', 'ADMIN', 'OWNER', null],
  screen: 'account',
});
