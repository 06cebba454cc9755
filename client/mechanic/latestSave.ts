/*
 * Settings that save as they change: the screen shows each new value at once, and the service
 * hears the changes one at a time. While a save is on its way, further changes wait, and only the
 * latest of them is sent once the first answer is in. An answer that a newer change has overtaken
 * is not shown, and a failure restores the last stored value only when nothing newer is waiting,
 * so a late failure never puts an old value back over a newer change.
 */

export interface LatestSaveHooks<T, R> {
  /** The value wanted, shown at once. */
  show: (value: T) => void;
  /** The stored value the service answered for the latest change. */
  stored: (value: R) => void;
  /** The save of the latest value failed and nothing newer waits: put `stored` back and say why. */
  failed: (failure: unknown, stored: R | null) => void;
  /** Whether a save is on its way (for a busy mark). */
  busy?: (busy: boolean) => void;
}

export class LatestSave<T, R> {
  private inFlight = false;
  private waiting: { value: T } | null = null;
  private stored: R | null;

  constructor(
    private readonly send: (value: T) => Promise<R>,
    private readonly hooks: LatestSaveHooks<T, R>,
    stored: R | null = null,
  ) {
    this.stored = stored;
  }

  /** The last value the service confirmed. */
  get confirmed(): R | null {
    return this.stored;
  }

  /** Takes a loaded value as the stored one. */
  loaded(value: R): void {
    this.stored = value;
  }

  /** The user changed the setting: show it, and send it now or after the save on its way. */
  change(value: T): void {
    this.hooks.show(value);
    if (this.inFlight) {
      this.waiting = { value };
      return;
    }
    void this.run(value);
  }

  private async run(value: T): Promise<void> {
    this.inFlight = true;
    this.hooks.busy?.(true);
    let answer: { ok: true; stored: R } | { ok: false; failure: unknown };
    try {
      answer = { ok: true, stored: await this.send(value) };
    } catch (failure) {
      answer = { ok: false, failure };
    }
    this.inFlight = false;
    if (answer.ok) this.stored = answer.stored;
    const next = this.waiting;
    this.waiting = null;
    if (next) {
      void this.run(next.value);
      return;
    }
    this.hooks.busy?.(false);
    if (answer.ok) this.hooks.stored(answer.stored);
    else this.hooks.failed(answer.failure, this.stored);
  }
}
