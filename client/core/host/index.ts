export { desktopHostPresent, host, hostBridge, HostAnswerError, invokeHost, NoHostError, type HostBridge, type HostUpdate } from './bridge';
