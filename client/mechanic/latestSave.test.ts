import { describe, expect, it } from 'vitest';
import { LatestSave } from './latestSave';

/** A fake service whose answers the test releases one by one, in any order. */
function fakeService() {
  const pending: { value: number; resolve: (v: number) => void; reject: (e: unknown) => void }[] = [];
  const send = (value: number) => new Promise<number>((resolve, reject) => pending.push({ value, resolve, reject }));
  return { pending, send };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('LatestSave', { timeout: 20_000 }, () => {
  it('sends one change at a time and only the latest of those that waited', async () => {
    const service = fakeService();
    const shown: number[] = [];
    const saver = new LatestSave(service.send, { show: (v) => shown.push(v), stored: (v) => shown.push(v), failed: () => {} }, 0);
    saver.change(1);
    saver.change(2);
    saver.change(3);
    expect(service.pending.map((p) => p.value)).toEqual([1]);
    service.pending[0]!.resolve(1);
    await settle();
    expect(service.pending.map((p) => p.value)).toEqual([1, 3]);
    expect(shown.at(-1)).toBe(3);
    service.pending[1]!.resolve(3);
    await settle();
    expect(shown.at(-1)).toBe(3);
    expect(saver.confirmed).toBe(3);
  });

  it('a late failure does not put the old value back over a newer change', async () => {
    const service = fakeService();
    const shown: number[] = [];
    const failures: unknown[] = [];
    const saver = new LatestSave(
      service.send,
      { show: (v) => shown.push(v), stored: (v) => shown.push(v), failed: (f) => failures.push(f) },
      0,
    );
    saver.change(5);
    saver.change(6);
    service.pending[0]!.reject(new Error('late'));
    await settle();
    expect(failures).toEqual([]);
    expect(shown.at(-1)).toBe(6);
    service.pending[1]!.resolve(6);
    await settle();
    expect(shown.at(-1)).toBe(6);
  });

  it('an answer overtaken by a newer change is not shown', async () => {
    const service = fakeService();
    const shown: number[] = [];
    const saver = new LatestSave(service.send, { show: (v) => shown.push(v), stored: (v) => shown.push(v), failed: () => {} }, 0);
    saver.change(7);
    saver.change(8);
    service.pending[0]!.resolve(70);
    await settle();
    expect(shown).not.toContain(70);
  });

  it('a failure of the latest change restores the last stored value', async () => {
    const service = fakeService();
    const restored: (number | null)[] = [];
    const saver = new LatestSave(service.send, { show: () => {}, stored: () => {}, failed: (_f, stored) => restored.push(stored) }, 4);
    saver.change(9);
    service.pending[0]!.resolve(9);
    await settle();
    saver.change(10);
    service.pending[1]!.reject(new Error('refused'));
    await settle();
    expect(restored).toEqual([9]);
  });
});
