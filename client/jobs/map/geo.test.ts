import { ageText, bearingDegrees, destinationPoint, distanceMiles, distanceText, firstWord, scaleMiles } from './geo';

const KCOS = { latitude: 38.8058, longitude: -104.701 };

describe('distance and bearing', () => {
  it.each([
    { name: 'due north', to: { latitude: 39.8058, longitude: -104.701 }, miles: 69.1, bearing: 0 },
    { name: 'due south', to: { latitude: 37.8058, longitude: -104.701 }, miles: 69.1, bearing: 180 },
    { name: 'due east on the equator', from: { latitude: 0, longitude: 10 }, to: { latitude: 0, longitude: 11 }, miles: 69.1, bearing: 90 },
    { name: 'due west on the equator', from: { latitude: 0, longitude: 10 }, to: { latitude: 0, longitude: 9 }, miles: 69.1, bearing: 270 },
    // Across the antimeridian the short way round: two tenths of a degree, heading east.
    {
      name: 'east across the antimeridian',
      from: { latitude: 0, longitude: 179.9 },
      to: { latitude: 0, longitude: -179.9 },
      miles: 13.8,
      bearing: 90,
    },
    {
      name: 'west across the antimeridian',
      from: { latitude: 0, longitude: -179.9 },
      to: { latitude: 0, longitude: 179.9 },
      miles: 13.8,
      bearing: 270,
    },
    { name: 'the same point', to: KCOS, miles: 0, bearing: 0 },
    { name: 'Colorado Springs to Denver', to: { latitude: 39.7392, longitude: -104.9903 }, miles: 66.3, bearing: 346.6 },
  ])('$name', ({ from = KCOS, to, miles, bearing }) => {
    expect(distanceMiles(from, to)).toBe(miles);
    const b = bearingDegrees(from, to);
    expect(b).toBeGreaterThanOrEqual(0);
    expect(b).toBeLessThan(360);
    expect(b).toBeCloseTo(bearing, 0);
  });

  it.each([
    { name: 'north from Colorado Springs', from: KCOS, bearing: 0, miles: 14 },
    { name: 'south-west of Centennial', from: { latitude: 39.5701, longitude: -104.8494 }, bearing: 225, miles: 14 },
    { name: 'east across the antimeridian', from: { latitude: 0, longitude: 179.9 }, bearing: 90, miles: 13.8 },
    { name: 'no distance at all', from: KCOS, bearing: 260, miles: 0 },
  ])('the destination point $name is that far on that bearing', ({ from, bearing, miles }) => {
    const to = destinationPoint(from, bearing, miles);
    expect(distanceMiles(from, to)).toBe(miles);
    expect(to.longitude).toBeGreaterThanOrEqual(-180);
    expect(to.longitude).toBeLessThan(180);
    if (miles > 0) expect(bearingDegrees(from, to)).toBeCloseTo(bearing, 3);
  });

  it('rounds to one decimal place, not truncates', () => {
    // 0.15 miles north is 0.2 after rounding, 0.14 is 0.1.
    const north = (miles: number) => ({ latitude: KCOS.latitude + miles / 69.0934, longitude: KCOS.longitude });
    expect(distanceMiles(KCOS, north(0.151))).toBe(0.2);
    expect(distanceMiles(KCOS, north(0.14))).toBe(0.1);
  });
});

describe('the range scale', () => {
  it.each([
    { d: 0, scale: 1 },
    { d: 0.1, scale: 1 },
    { d: 0.84, scale: 2 },
    { d: 4.1, scale: 5 },
    { d: 8.3, scale: 10 },
    { d: 8.4, scale: 25 },
    { d: 9, scale: 25 },
    { d: 416.6, scale: 500 },
    { d: 416.7, scale: 600 },
    { d: 600, scale: 800 },
    { d: 1000, scale: 1200 },
  ])('$d mi → $scale mi', ({ d, scale }) => {
    expect(scaleMiles(d)).toBe(scale);
  });
});

describe('the approach text', () => {
  const at = '2026-12-16T12:00:00.000Z';
  const t = (seconds: number) => Date.parse(at) + seconds * 1000;
  it.each([
    { name: 'a position from the future', now: t(-90), text: 'Rafael · updated just now' },
    { name: 'fresh', now: t(59), text: 'Rafael · updated just now' },
    { name: 'one minute', now: t(60), text: 'Rafael · updated 1 min ago' },
    { name: '4 minutes', now: t(4 * 60 + 59), text: 'Rafael · updated 4 min ago' },
    { name: '5 minutes', now: t(5 * 60), text: 'Rafael · updated 5 min ago — may have lost signal' },
    { name: 'an hour', now: t(3600), text: 'Rafael · updated 60 min ago — may have lost signal' },
  ])('$name', ({ now, text }) => {
    expect(ageText('Rafael', at, now)).toBe(text);
  });

  it.each([
    { d: 0, text: 'At the field' },
    { d: 0.1, text: 'At the field' },
    { d: 0.2, text: '0.2 mi out' },
    { d: 27.4, text: '27.4 mi out' },
    { d: 9, text: '9 mi out' },
  ])('distance $d', ({ d, text }) => {
    expect(distanceText(d)).toBe(text);
  });

  it.each([
    ['Rafael Moreno', 'Rafael'],
    ['  Priya  Natarajan ', 'Priya'],
    ['Your mechanic', 'Your'],
    ['Cher', 'Cher'],
  ])('first word of %j', (name, word) => {
    expect(firstWord(name)).toBe(word);
  });
});
