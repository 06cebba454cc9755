const BRASS = '#c9a86a';
const CREAM = '#f2ece0';

/** A point on a circle round the centre of the 100 grid, the angle clockwise from the top. */
function point(radius: number, degrees: number): string {
  const rad = (degrees * Math.PI) / 180;
  const x = 50 + radius * Math.sin(rad);
  const y = 50 - radius * Math.cos(rad);
  return `${x.toFixed(2)} ${y.toFixed(2)}`;
}

function arc(radius: number, from: number, to: number): string {
  return `M${point(radius, from)}A${radius} ${radius} 0 0 1 ${point(radius, to)}`;
}

const QUARTERS = [0, 90, 180, 270];
const INNER = QUARTERS.map((q) => arc(26, q + 22, q + 68));
const OUTER = QUARTERS.map((q) => arc(39, q + 28, q + 62));

/** The aircraft seen from above, nose up: fuselage, two wings, two tailplanes. */
const AIRCRAFT =
  'M50 6C54 6 55.5 12 55.5 20V39L94 56V63L55.5 54.5 55 76 68 84V90L50 86 32 90V84L45 76 44.5 54.5 6 63V56L44.5 39V20C44.5 12 46 6 50 6Z';

interface LogoMarkProps {
  size?: number;
}

/** The mark: eight brass arcs round a cream aircraft; small marks get heavier strokes to stay legible. */
export function LogoMark({ size = 44 }: LogoMarkProps) {
  const weight = size < 40 ? 1.5 : 1;
  return (
    <svg class="logo-mark" width={size} height={size} viewBox="0 0 100 100" aria-hidden="true" focusable="false">
      <g fill="none" stroke={BRASS} stroke-linecap="round">
        {INNER.map((d) => (
          <path key={d} d={d} stroke-width={4.5 * weight} />
        ))}
        {OUTER.map((d) => (
          <path key={d} d={d} stroke-width={3.5 * weight} stroke-opacity="0.55" />
        ))}
      </g>
      <path d={AIRCRAFT} fill={CREAM} transform="translate(50 50) scale(0.36) translate(-50 -50)" />
    </svg>
  );
}
