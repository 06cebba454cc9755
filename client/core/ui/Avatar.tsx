/** The first letters of a name's first two words, upper-cased; "?" when the name has no words. */
export function initials(name: string | null | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean).slice(0, 2);
  if (words.length === 0) return '?';
  return words.map((word) => Array.from(word)[0]!.toUpperCase()).join('');
}

interface AvatarProps {
  name: string | null | undefined;
  size?: number;
}

/** Initials in a round badge; the name itself stands beside it, so the badge is decorative. */
export function Avatar({ name, size = 44 }: AvatarProps) {
  return (
    <span
      class="avatar"
      aria-hidden="true"
      style={{ width: `${size}px`, height: `${size}px`, fontSize: `${Math.round(size * 0.38 * 10) / 10}px` }}
    >
      {initials(name)}
    </span>
  );
}
