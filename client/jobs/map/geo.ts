/** A place on the map in decimal degrees. */
export interface Point {
  latitude: number;
  longitude: number;
}

/** Where the mechanic's device last said it was: a point with its accuracy and when it was taken. */
export interface Position extends Point {
  accuracyM?: number | null;
  /** ISO 8601 time of the fix. */
  at: string;
}

const EARTH_RADIUS_MILES = 3958.8;
const RAD = Math.PI / 180;

/** Great-circle distance in statute miles, to one decimal place. */
export function distanceMiles(a: Point, b: Point): number {
  const dLat = (b.latitude - a.latitude) * RAD;
  const dLon = (b.longitude - a.longitude) * RAD;
  const h = Math.sin(dLat / 2) ** 2 + Math.cos(a.latitude * RAD) * Math.cos(b.latitude * RAD) * Math.sin(dLon / 2) ** 2;
  const miles = 2 * EARTH_RADIUS_MILES * Math.asin(Math.min(1, Math.sqrt(h)));
  return Math.round(miles * 10) / 10;
}

/** The initial great-circle bearing from one point to another, degrees clockwise from north in [0, 360). */
export function bearingDegrees(from: Point, to: Point): number {
  const lat1 = from.latitude * RAD;
  const lat2 = to.latitude * RAD;
  const dLon = (to.longitude - from.longitude) * RAD;
  const y = Math.sin(dLon) * Math.cos(lat2);
  const x = Math.cos(lat1) * Math.sin(lat2) - Math.sin(lat1) * Math.cos(lat2) * Math.cos(dLon);
  const degrees = (Math.atan2(y, x) / RAD + 360) % 360;
  // -0 and values a rounding step below 360 both mean due north.
  return degrees >= 360 - 1e-9 || Object.is(degrees, -0) ? 0 : degrees;
}

/**
 * The point `miles` away from `from` on the initial bearing `bearing` (degrees clockwise from north),
 * along a great circle; longitudes stay in [-180, 180).
 */
export function destinationPoint(from: Point, bearing: number, miles: number): Point {
  const angle = miles / EARTH_RADIUS_MILES;
  const theta = bearing * RAD;
  const lat1 = from.latitude * RAD;
  const lon1 = from.longitude * RAD;
  const lat2 = Math.asin(Math.sin(lat1) * Math.cos(angle) + Math.cos(lat1) * Math.sin(angle) * Math.cos(theta));
  const lon2 = lon1 + Math.atan2(Math.sin(theta) * Math.sin(angle) * Math.cos(lat1), Math.cos(angle) - Math.sin(lat1) * Math.sin(lat2));
  const longitude = ((((lon2 / RAD + 180) % 360) + 360) % 360) - 180;
  return { latitude: lat2 / RAD, longitude };
}

const SCALES = [1, 2, 5, 10, 25, 50, 100, 250, 500];

/** The range drawing's outer circle in miles: room for the mechanic with a fifth to spare. */
export function scaleMiles(distance: number): number {
  const needed = 1.2 * Math.max(distance, 0.1);
  return SCALES.find((s) => s >= needed) ?? Math.ceil((1.2 * distance) / 100) * 100;
}

/** The first word of a name ("Rafael" of "Rafael Moreno"). */
export function firstWord(name: string): string {
  return name.trim().split(/\s+/)[0] ?? '';
}

/** Whole minutes since a time, never negative; null when the time cannot be read. */
export function ageMinutes(at: string, now: number): number | null {
  const taken = Date.parse(at);
  if (Number.isNaN(taken)) return null;
  return Math.max(0, Math.floor((now - taken) / 60_000));
}

/** Minutes after which a position is flagged as possibly lost. */
export const LOST_SIGNAL_MINUTES = 5;

/** "{first name} · updated …", with the warning once the position is 5 minutes old. */
export function ageText(firstName: string, at: string, now: number): string {
  const minutes = ageMinutes(at, now) ?? 0;
  const updated = minutes < 1 ? 'updated just now' : `updated ${minutes} min ago`;
  const warning = minutes >= LOST_SIGNAL_MINUTES ? ' — may have lost signal' : '';
  return `${firstName} · ${updated}${warning}`;
}

/** The large line of the approach view. */
export function distanceText(distance: number): string {
  return distance < 0.2 ? 'At the field' : `${distance} mi out`;
}
