import { useEffect, useRef } from 'preact/hooks';
import type { Point } from './geo';

/**
 * Calls `moved` after every render in which the mechanic's latitude or longitude changed (not on
 * the first): a new position moves the vehicle and reframes; the same coordinates again do not.
 */
export function usePositionChange(mechanic: Point | null, moved: () => void): void {
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    moved();
  }, [mechanic?.latitude, mechanic?.longitude]);
}
