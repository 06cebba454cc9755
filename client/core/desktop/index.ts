// The page halves of the desktop integration: alerts, the update checker and the host-backed token store.
export { startAlerts, TRAY_NOTICE, type AlertsApi } from './alerts';
export { alertStatus, type AlertStatus } from './alertStatus';
export { alertNotificationText, type AlertList, type JobAlert } from './alertText';
export { AlertStatusLine, alertStatusText } from './AlertStatusLine';
export { startUpdateChecker, type UpdateChecker, type UpdateState } from './updateChecker';
export { UpdateLine, useUpdateChecker, downloadPageUrl } from './UpdateLine';
export { createTokenStore, HostTokenStore } from './hostTokenStore';
