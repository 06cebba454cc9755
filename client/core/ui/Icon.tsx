/** A circle as path data, so that every icon is one list of paths. */
function ring(cx: number, cy: number, r: number): string {
  return `M${cx - r} ${cy}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0`;
}

/** A cog with eight teeth round the centre of the grid. */
function cog(): string {
  const at = (r: number, deg: number) => {
    const rad = (deg * Math.PI) / 180;
    return `${(12 + r * Math.sin(rad)).toFixed(2)} ${(12 - r * Math.cos(rad)).toFixed(2)}`;
  };
  const points: string[] = [];
  for (let tooth = 0; tooth < 8; tooth++) {
    const a = tooth * 45;
    points.push(at(7, a - 14), at(9.5, a - 8), at(9.5, a + 8), at(7, a + 14));
  }
  return `M${points.join('L')}Z`;
}

/** Twenty outline icons on a 24 by 24 grid, drawn with a 1.5 stroke. */
const PATHS = {
  plus: ['M12 5v14M5 12h14'],
  clipboard: [
    'M9 4.5H7A2 2 0 0 0 5 6.5v12.5a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V6.5a2 2 0 0 0-2-2h-2',
    'M10 3h4a1 1 0 0 1 1 1v1.5a1 1 0 0 1-1 1h-4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z',
    'M9 11.5h6M9 15.5h4',
  ],
  wrench: [
    'M14.5 4.3a4.6 4.6 0 0 0-4.2 6.1L4.1 16.6a2 2 0 0 0 2.8 2.8l6.2-6.2a4.6 4.6 0 0 0 6.1-4.2l-2.8 2.8-2.6-.5-.5-2.6 2.8-2.8a4.6 4.6 0 0 0-1.6-.4z',
  ],
  bell: ['M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 1.5h-15L6 16.5z', 'M10 20.5a2.2 2.2 0 0 0 4 0'],
  user: [ring(12, 8, 4), 'M4.5 20.5a7.5 7.5 0 0 1 15 0'],
  plane: [
    'M12 2.5c.9 0 1.5 1 1.5 2.5v4.3l7 4.2v2l-7-2.1v4.2l2.2 1.7v1.8L12 20l-3.7 1.1v-1.8l2.2-1.7v-4.2l-7 2.1v-2l7-4.2V5c0-1.5.6-2.5 1.5-2.5z',
  ],
  queue: ['M9 6.5h11M9 12h11M9 17.5h11', 'M4.5 6.5h.01M4.5 12h.01M4.5 17.5h.01'],
  gear: [cog(), ring(12, 12, 3)],
  phone: ['M5.5 3.5h3l1.5 4.2-2 1.4a11 11 0 0 0 6.9 6.9l1.4-2 4.2 1.5v3a2 2 0 0 1-2 2A16.5 16.5 0 0 1 3.5 5.5a2 2 0 0 1 2-2z'],
  chat: [
    'M5.5 4h13A1.5 1.5 0 0 1 20 5.5v9a1.5 1.5 0 0 1-1.5 1.5H10l-4 4v-4h-.5A1.5 1.5 0 0 1 4 14.5v-9A1.5 1.5 0 0 1 5.5 4z',
    'M8 8.5h8M8 11.5h5',
  ],
  clock: [ring(12, 12, 9), 'M12 7v5l3.2 2'],
  pin: ['M12 21s-6.5-6-6.5-11a6.5 6.5 0 0 1 13 0c0 5-6.5 11-6.5 11z', ring(12, 10, 2.5)],
  check: ['M5 12.5l4.5 4.5L19 7.5'],
  shield: ['M12 3l7.5 3v5.5c0 4.6-3.2 8.3-7.5 9.5-4.3-1.2-7.5-4.9-7.5-9.5V6L12 3z', 'M9 12l2.2 2.2L15.5 10'],
  alert: ['M12 3.8l9 15.7H3l9-15.7z', 'M12 10v4.2M12 17h.01'],
  chevronRight: ['M9.5 5.5L16 12l-6.5 6.5'],
  chevronLeft: ['M14.5 5.5L8 12l6.5 6.5'],
  star: ['M12 3.5l2.6 5.3 5.9.9-4.2 4.1 1 5.8L12 16.9l-5.3 2.7 1-5.8-4.2-4.1 5.9-.9L12 3.5z'],
  send: ['M20.5 3.5L3.5 10.5l7 3 3 7 7-17z', 'M10.5 13.5l10-10'],
  camera: [
    'M5.5 7H8l1.6-2.5h4.8L16 7h2.5A1.5 1.5 0 0 1 20 8.5v9a1.5 1.5 0 0 1-1.5 1.5h-13A1.5 1.5 0 0 1 4 17.5v-9A1.5 1.5 0 0 1 5.5 7z',
    ring(12, 12.8, 3.5),
  ],
} satisfies Record<string, string[]>;

export type IconName = keyof typeof PATHS;

/** Every icon name, for pickers and for the test that draws them all. */
export const ICON_NAMES = Object.keys(PATHS) as IconName[];

interface IconProps {
  name: IconName;
  size?: number;
  filled?: boolean;
  class?: string;
}

/** An outline icon in the current text colour; hidden from assistive technology. */
export function Icon({ name, size = 20, filled = false, class: extra }: IconProps) {
  return (
    <svg
      class={extra ? `icon ${extra}` : 'icon'}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={filled ? 'currentColor' : 'none'}
      stroke="currentColor"
      stroke-width="1.5"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {PATHS[name].map((d) => (
        <path key={d} d={d} />
      ))}
    </svg>
  );
}
