/*
 * The pager of the desk's paged lists. The rows shown are always one page of the cursor, never
 * an accumulation, so the way back is to drop the cursor.
 */

interface PagerProps {
  /** The cursor in use, or null for the first page. */
  cursor: string | null | undefined;
  /** The cursor of the page after this one, or null. */
  next: string | null | undefined;
  onChange: (cursor: string | null) => void;
  /** Names the pager for assistive technology. */
  label: string;
  disabled?: boolean;
}

export function Pager({ cursor, next, onChange, label, disabled }: PagerProps) {
  if (!cursor && !next) return null;
  return (
    <nav class="actions desk-pager" aria-label={label}>
      {cursor && (
        <button type="button" class="secondary" disabled={disabled} onClick={() => onChange(null)}>
          Back to start
        </button>
      )}
      {next && (
        <button type="button" class="secondary" disabled={disabled} onClick={() => onChange(next)}>
          Show more
        </button>
      )}
    </nav>
  );
}
