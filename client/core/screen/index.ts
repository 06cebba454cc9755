export { staleLine, useCachedRead, type CachedRead, type CachedReadOptions, type CachedSource } from './cachedRead';
export { confirmYesNo } from './confirm';
export { NewestRead, useNewestRead } from './newestRead';
export { discardedNotice, signOutWhenSignedOut, waitingNotice } from './notices';
export { usePageAction, type ActionWork, type PageActions } from './pageAction';
export {
  browserPositionSource,
  LOCATION_DENIED,
  LOCATION_NOT_FOUND,
  NO_LOCATION_SERVICE,
  startPositionWatch,
  WATCH_OPTIONS,
  type PositionFix,
  type PositionSource,
  type WatchFailure,
  type WatchStart,
} from './position';
export { repeatWhileVisible, useRepeatWhileVisible } from './repeat';
