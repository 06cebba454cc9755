import type { ScreenProps } from '../core/app/registry';
import { Header } from '../core/ui/Header';
import '../jobs/jobs.css';
import './operator.css';

/* The operator domain's screens, loaded as one chunk. */

export { OperatorHomePage } from './OperatorHome';
export { ActivityPage } from './Activity';
export { PostJobPage } from './PostJob';

/** The Aircraft tab; its screen belongs to the aircraft work and stands titled until then. */
export function AircraftPage(_: ScreenProps<'aircraft'>) {
  return <Header title="Aircraft" />;
}
