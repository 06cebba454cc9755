import type { ScreenProps } from '../core/app/registry';
import { AuditSection } from './Audit';
import { DeskOverviewPage } from './Overview';
import { DeskTitle } from './pieces';
import { ReportsSection } from './Reports';
import { SupportSection } from './Support';
import './desk.css';
// Overview panels register themselves with the overview when this chunk loads.
import './FaaRecheck';
import './Roster';
import './roster.css';
import './people.css';

/* The desk's screens, loaded as one chunk. */

export { DeskJobPage } from './DeskJob';

export function DeskHomePage(props: ScreenProps<'deskHome'>) {
  return <DeskOverviewPage {...props} />;
}

type SectionScreen = (props: Pick<ScreenProps, 'api' | 'nav'>) => preact.JSX.Element;

/** Each section's screen by its key, one line per section. */
const SECTION_SCREENS: Record<string, SectionScreen> = {
  users: SupportSection,
  reports: ReportsSection,
  audit: AuditSection,
};

/** A desk section under the desk's title and navigation; unknown keys are the configuration. */
export function DeskSectionPage({ api, me, nav, entry }: ScreenProps<'desk'>) {
  const known = ['users', 'reports', 'audit', 'business'];
  const current = known.includes(entry.section) ? entry.section : 'config';
  const Section = SECTION_SCREENS[current];
  return (
    <div class="desk stack-lg">
      <DeskTitle current={current} owner={me?.user.role === 'OWNER'} nav={nav} />
      {Section && <Section api={api} nav={nav} />}
    </div>
  );
}
