import type { KeyValueStorage } from './storage';

/**
 * A key-value store in memory with the shape of local storage, for tests and for running without
 * persistence. `failing` makes every call throw, like a disabled or full store.
 */
export class MemoryStorage implements KeyValueStorage {
  private readonly items = new Map<string, string>();
  failing = false;

  constructor(initial: Record<string, string> = {}) {
    for (const [key, value] of Object.entries(initial)) this.items.set(key, value);
  }

  get length(): number {
    this.check();
    return this.items.size;
  }

  key(index: number): string | null {
    this.check();
    return [...this.items.keys()][index] ?? null;
  }

  getItem(key: string): string | null {
    this.check();
    return this.items.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    this.check();
    this.items.set(key, String(value));
  }

  removeItem(key: string): void {
    this.check();
    this.items.delete(key);
  }

  /** Everything stored, as a plain object (tests read it). */
  snapshot(): Record<string, string> {
    return Object.fromEntries(this.items);
  }

  private check(): void {
    if (this.failing) throw new DOMException('The storage is not available.', 'SecurityError');
  }
}
