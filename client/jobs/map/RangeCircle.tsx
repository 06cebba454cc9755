import { useId } from 'preact/hooks';
import { bearingDegrees, distanceMiles, scaleMiles, type Point } from './geo';

export interface RangeCircleProps {
  aircraft: Point;
  mechanic: Point;
  airport: string;
  firstName: string;
}

const C = 120;

/** Where the mechanic is drawn: along the bearing from the aircraft, at most on the outer circle. */
export function mechanicSpot(aircraft: Point, mechanic: Point): { x: number; y: number; scale: number; distance: number } {
  const distance = distanceMiles(aircraft, mechanic);
  const scale = scaleMiles(distance);
  const r = Math.min(1, distance / scale) * 100;
  const b = (bearingDegrees(aircraft, mechanic) * Math.PI) / 180;
  return { x: C + r * Math.sin(b), y: C - r * Math.cos(b), scale, distance };
}

/** The range-circle drawing: north up, the aircraft at the centre, the mechanic on the scale. */
export function RangeCircle({ aircraft, mechanic, airport, firstName }: RangeCircleProps) {
  const wash = `range-wash-${useId()}`;
  const { x, y, scale, distance } = mechanicSpot(aircraft, mechanic);
  return (
    <svg
      class="range-circle approach-drawing"
      width="240"
      height="240"
      viewBox="0 0 240 240"
      role="img"
      aria-label={`${firstName} is ${distance} miles from ${airport}`}
    >
      <defs>
        <radialGradient id={wash}>
          <stop offset="0" class="range-wash-centre" />
          <stop offset="1" class="range-wash-edge" />
        </radialGradient>
      </defs>
      <circle cx={C} cy={C} r="110" fill={`url(#${wash})`} />
      {[25, 50, 100].map((r) => (
        <circle key={r} class="range-ring" cx={C} cy={C} r={r} />
      ))}
      <path class="range-tick" d="M120 16v8M120 216v8M16 120h8M216 120h8" />
      <text class="range-north" x={C} y="12" text-anchor="middle">
        N
      </text>
      <text class="range-label" x={C} y={C + 50 + 12} text-anchor="middle">
        {`${scale / 2} mi`}
      </text>
      <text class="range-label" x={C} y={C + 100 + 12} text-anchor="middle">
        {`${scale} mi`}
      </text>
      <line class="range-track" x1={C} y1={C} x2={x} y2={y} />
      <circle class="range-mechanic-pulse" cx={x} cy={y} r="12" />
      <circle class="range-mechanic" cx={x} cy={y} r="6" data-testid="range-mechanic" />
      <circle class="range-aircraft" cx={C} cy={C} r="6" />
    </svg>
  );
}
