/** What both street maps show around the map itself: its name, its credits and its one control's icon. */

export const ATTRIBUTION_LINKS = [
  ['https://openfreemap.org', 'OpenFreeMap'],
  ['https://www.openmaptiles.org/', '© OpenMapTiles'],
  ['https://www.openstreetmap.org/copyright', '© OpenStreetMap contributors'],
] as const;

export function mapName(aircraftLabel: string, mechanicLabel: string, withMechanic: boolean): string {
  return withMechanic ? `Map: ${mechanicLabel} and the aircraft at ${aircraftLabel}` : `Map: the aircraft at ${aircraftLabel}`;
}

/** The "Show both" button's icon: four corners round a dot. */
export const SHOW_BOTH_ICON =
  '<svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.6">' +
  '<path d="M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5"/><circle cx="12" cy="12" r="2.5"/></svg>';
