import './account.css';

/* The account domain's screens, loaded as one chunk. */

export { AccountPage } from './AccountPage';
