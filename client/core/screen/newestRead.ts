import { useEffect, useRef } from 'preact/hooks';

/**
 * Reads of one thing overlap (opening, focus, the poll, the reload after an action) and their
 * answers may come back in any order. Each read takes a turn when it is asked for, and its answer
 * applies only while that turn is still the newest: a late answer to an earlier read never puts an
 * older state back.
 */
export class NewestRead {
  private asked = 0;

  /** Starts a read: the check it returns holds until a newer read is asked for (or `drop` runs). */
  begin(): () => boolean {
    this.asked += 1;
    const mine = this.asked;
    return () => mine === this.asked;
  }

  /** Lets no read on its way apply any more (what they read no longer matters, or the screen closed). */
  drop(): void {
    this.asked += 1;
  }
}

/** A screen's newest-read turns; a read still on its way when the screen closes never applies. */
export function useNewestRead(): NewestRead {
  const reads = useRef<NewestRead | null>(null);
  reads.current ??= new NewestRead();
  const current = reads.current;
  useEffect(() => () => current.drop(), [current]);
  return current;
}
