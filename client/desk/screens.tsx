import type { ScreenProps } from '../core/app/registry';
import { AuditSection } from './Audit';
import { BusinessSection } from './Business';
import { ConfigSection } from './Config';
import { DeskOverviewPage } from './Overview';
import { DESK_NEEDS_TWO_STEP } from './failure';
import { DeskTitle, LoadBanner } from './pieces';
import { ReportsSection } from './Reports';
import { SupportSection } from './Support';
import './desk.css';
// Overview panels register themselves with the overview when this chunk loads.
import './FaaRecheck';
import './Revenue';
import './Roster';
import './roster.css';
import './people.css';
import './figures.css';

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
  business: BusinessSection,
  config: ConfigSection,
};

/**
 * A desk section under the desk's title and navigation; unknown keys are the configuration. The
 * business figures are the owner's: the business screen draws the navigation as for an owner, and
 * an account known not to be the owner gets the refusal the service would give, without asking.
 */
export function DeskSectionPage({ api, me, nav, entry }: ScreenProps<'desk'>) {
  const current = Object.hasOwn(SECTION_SCREENS, entry.section) ? entry.section : 'config';
  const owner = me?.user.role === 'OWNER';
  const refused = current === 'business' && me !== null && !owner;
  const Section = SECTION_SCREENS[current]!;
  return (
    <div class="desk stack-lg">
      <DeskTitle current={current} owner={owner || (current === 'business' && !refused)} nav={nav} />
      {refused ? <LoadBanner text={DESK_NEEDS_TWO_STEP} /> : <Section api={api} nav={nav} />}
    </div>
  );
}
