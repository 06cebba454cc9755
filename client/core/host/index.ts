export { desktopHostPresent, host, hostBridge, invokeHost, NoHostError, type HostBridge, type HostUpdate } from './bridge';
