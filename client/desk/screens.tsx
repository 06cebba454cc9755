import type { ScreenProps } from '../core/app/registry';
import { AuditSection } from './Audit';
import { DeskOverviewPage } from './Overview';
import { DeskTitle } from './pieces';
import './desk.css';
// Overview panels register themselves with the overview when this chunk loads.
import './FaaRecheck';
import './Roster';
import './roster.css';

/* The desk's screens, loaded as one chunk. */

export { DeskJobPage } from './DeskJob';

export function DeskHomePage(props: ScreenProps<'deskHome'>) {
  return <DeskOverviewPage {...props} />;
}

/** A desk section under the desk's title and navigation; unknown keys are the configuration. */
export function DeskSectionPage({ api, me, nav, entry }: ScreenProps<'desk'>) {
  const known = ['users', 'reports', 'audit', 'business'];
  const current = known.includes(entry.section) ? entry.section : 'config';
  return (
    <div class="desk stack-lg">
      <DeskTitle current={current} owner={me?.user.role === 'OWNER'} nav={nav} />
      {current === 'audit' && <AuditSection api={api} nav={nav} />}
    </div>
  );
}
