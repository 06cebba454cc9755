export { AppRoot as App } from './app/AppRoot';
