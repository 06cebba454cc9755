import type { Point } from './geo';

/** Inner margins of the framed box: room for the markers, and for the controls at the right and bottom. */
export const FRAME_PADDING = { top: 44, left: 44, right: 64, bottom: 64 } as const;
/** How long a reframe on a new position or "Show both" takes. */
export const REFRAME_MS = 800;

/** The part of the map's camera the rule needs. */
export interface Camera {
  jumpTo(options: { center: [number, number]; zoom: number }): unknown;
  fitBounds(
    bounds: [[number, number], [number, number]],
    options: { padding: typeof FRAME_PADDING; maxZoom: number; duration: number },
  ): unknown;
}

export type Motion = 'animate' | 'at-once';

/**
 * Frames the camera: the aircraft alone at zoom 12, or the box spanned by the aircraft and the
 * mechanic, no closer than zoom 14.
 */
export function frameCamera(map: Camera, aircraft: Point, mechanic: Point | null, motion: Motion): void {
  if (!mechanic) {
    map.jumpTo({ center: [aircraft.longitude, aircraft.latitude], zoom: 12 });
    return;
  }
  const west = Math.min(aircraft.longitude, mechanic.longitude);
  const east = Math.max(aircraft.longitude, mechanic.longitude);
  const south = Math.min(aircraft.latitude, mechanic.latitude);
  const north = Math.max(aircraft.latitude, mechanic.latitude);
  map.fitBounds(
    [
      [west, south],
      [east, north],
    ],
    { padding: FRAME_PADDING, maxZoom: 14, duration: motion === 'animate' ? REFRAME_MS : 0 },
  );
}
