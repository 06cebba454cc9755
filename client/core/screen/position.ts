/** A position fix as the client sends it. */
export interface PositionFix {
  latitude: number;
  longitude: number;
  /** Whole metres, or null when the device gives none. */
  accuracyM: number | null;
  /** When the fix was taken, ISO 8601. */
  at: string;
}

/** Why a watch failed: refused by the person, or no position found. */
export type WatchFailure = 'denied' | 'unavailable';

/** A running position watch: a stream of fixes and failures until stopped. Tests drive a fake one. */
export interface PositionSource {
  watch(onFix: (fix: PositionFix) => void, onFailure: (failure: WatchFailure) => void): () => void;
}

/** High accuracy, 30 s for each fix, cached fixes up to 15 s old. */
export const WATCH_OPTIONS: PositionOptions = { enableHighAccuracy: true, timeout: 30_000, maximumAge: 15_000 };

/** The web view's own position watch, or null when the device has no location service. */
export function browserPositionSource(nav: Navigator = navigator): PositionSource | null {
  const geo = (nav as Partial<Navigator>).geolocation;
  if (!geo) return null;
  return {
    watch(onFix, onFailure) {
      const id = geo.watchPosition(
        (position) =>
          onFix({
            latitude: position.coords.latitude,
            longitude: position.coords.longitude,
            accuracyM: Number.isFinite(position.coords.accuracy) ? Math.round(position.coords.accuracy) : null,
            at: new Date(position.timestamp).toISOString(),
          }),
        (error) => onFailure(error.code === error.PERMISSION_DENIED ? 'denied' : 'unavailable'),
        WATCH_OPTIONS,
      );
      return () => geo.clearWatch(id);
    },
  };
}

/** How a start ended: a running watch, or the sentence that says why not. */
export type WatchStart = { ok: true; stop: () => void } | { ok: false; reason: string };

export const NO_LOCATION_SERVICE = 'This device cannot share its location.';
export const LOCATION_DENIED = 'Location was not allowed on this device.';
export const LOCATION_NOT_FOUND = 'This device could not find its location.';

/**
 * Starts a watch; the first fix decides success (the watch keeps running and every fix, the first
 * included, goes to `onFix`), the first failure decides failure (the watch is stopped).
 */
export function startPositionWatch(source: PositionSource | null, onFix: (fix: PositionFix) => void): Promise<WatchStart> {
  if (source === null) return Promise.resolve({ ok: false, reason: NO_LOCATION_SERVICE });
  return new Promise((resolve) => {
    let decided = false;
    let stopped = false;
    let stopWatch: (() => void) | null = null;
    const stop = () => {
      stopped = true;
      stopWatch?.();
    };
    stopWatch = source.watch(
      (fix) => {
        if (stopped) return;
        if (!decided) {
          decided = true;
          resolve({ ok: true, stop });
        }
        onFix(fix);
      },
      (failure) => {
        if (decided) return;
        decided = true;
        stop();
        resolve({ ok: false, reason: failure === 'denied' ? LOCATION_DENIED : LOCATION_NOT_FOUND });
      },
    );
    // A source that failed inside watch() is stopped now that its stop is known.
    if (stopped) stopWatch();
  });
}
