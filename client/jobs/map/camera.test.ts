import { frameCamera, type Camera } from './camera';

function recorder() {
  const calls: unknown[][] = [];
  const map: Camera = {
    jumpTo: (...args) => calls.push(['jumpTo', ...args]),
    fitBounds: (...args) => calls.push(['fitBounds', ...args]),
  };
  return { map, calls };
}

const aircraft = { latitude: 38.8058, longitude: -104.701 };
const padding = { top: 44, left: 44, right: 64, bottom: 64 };

describe('the camera rule', () => {
  it('shows the aircraft alone at zoom 12', () => {
    const { map, calls } = recorder();
    frameCamera(map, aircraft, null, 'animate');
    expect(calls).toEqual([['jumpTo', { center: [-104.701, 38.8058], zoom: 12 }]]);
  });

  it.each([
    { motion: 'animate' as const, duration: 800 },
    { motion: 'at-once' as const, duration: 0 },
  ])('fits both points, whichever is north-west, $motion', ({ motion, duration }) => {
    const { map, calls } = recorder();
    frameCamera(map, aircraft, { latitude: 39.1902, longitude: -104.8191 }, motion);
    frameCamera(map, { latitude: 39.1902, longitude: -104.8191 }, aircraft, motion);
    const expected = [
      'fitBounds',
      [
        [-104.8191, 38.8058],
        [-104.701, 39.1902],
      ],
      { padding, maxZoom: 14, duration },
    ];
    expect(calls).toEqual([expected, expected]);
  });
});
