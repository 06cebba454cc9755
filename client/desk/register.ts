import { registerScreens, registerTabs } from '../core/app/registry';

// The desk's screen kinds and their parameters.
declare module '../core/app/registry' {
  interface ScreenParams {
    /** The desk overview, home of ADMIN and OWNER. */
    deskHome: object;
    /** One job as the desk sees it. */
    deskjob: { id: string };
    /** A desk section: "users", "reports", "audit", "business", or configuration for any other value. */
    desk: { section: string };
  }
}

/** The domain's screens module: one chunk, fetched the first time one of its screens shows. */
const screens = () => import('./screens');

registerScreens(
  { kind: 'deskHome', frame: 'wide', load: () => screens().then((m) => m.DeskHomePage) },
  { kind: 'deskjob', frame: 'wide', key: (e) => `deskjob:${e.id}`, load: () => screens().then((m) => m.DeskJobPage) },
  { kind: 'desk', frame: 'wide', key: (e) => `desk:${e.section}`, load: () => screens().then((m) => m.DeskSectionPage) },
);

registerTabs({ key: 'jobs', order: 0, label: 'Desk', icon: 'queue', roles: ['ADMIN', 'OWNER'], screen: 'deskHome' });
