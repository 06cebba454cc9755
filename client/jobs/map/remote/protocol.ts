import type { Motion } from '../camera';
import type { Point } from '../geo';

/*
 * The messages between a street map drawn in the host's map view (its own web process) and the page
 * that shows it. The page owns everything the user sees and touches around the picture: markers,
 * controls, names and input; the map page owns the camera and draws.
 */

/** From the page to the map page. Offsets and points are CSS pixels in the map's frame. */
export type ToMapPage =
  | { kind: 'init'; pixelRatio: number; tileBaseUrl: string; aircraft: Point; mechanic: Point | null }
  | { kind: 'place'; aircraft: Point; mechanic: Point | null; motion: Motion }
  | { kind: 'reframe' }
  | { kind: 'pan'; dx: number; dy: number }
  | { kind: 'zoom'; x: number; y: number; by: number; animate: boolean };

/** From the map page to the page (checked when it arrives: `FromMapPageSchema`). */
export type FromMapPage =
  | { kind: 'ready' }
  /** A drawn picture (a data: URL) and where the aircraft and the mechanic are in it. */
  | { kind: 'frame'; image: string; aircraft: [number, number]; mechanic: [number, number] | null }
  | { kind: 'painted' }
  | { kind: 'failed' };

/** The name the map page's receiver has on its window. */
export const RECEIVER = '__umbraMapReceive';
/** The host's message channel the map page posts to. */
export const CHANNEL = 'umbraMap';
