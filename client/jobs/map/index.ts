// The map of a mechanic driving to an aircraft. The approach view is light; the street map and the
// map library load only when a view is shown. `loadMap` gives the view itself as a chunk of its own.
import type { ApproachView } from './ApproachView';

export type { ApproachViewProps } from './ApproachView';
export type { Point, Position } from './geo';

/** Loads the approach view (and, once shown, the map library). */
export async function loadMap(): Promise<typeof ApproachView> {
  return (await import('./ApproachView')).ApproachView;
}
