import '../jobs/jobs.css';
import './operator.css';

/* The operator domain's screens, loaded as one chunk. */

export { OperatorHomePage } from './OperatorHome';
export { ActivityPage } from './Activity';
export { PostJobPage } from './PostJob';
export { AircraftPage } from './Aircraft';
