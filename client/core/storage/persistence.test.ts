import { cacheAgeText } from '../format/cacheAge';
import { Cache } from './cache';
import { createClearDevice } from './clearDevice';
import { MemoryStorage } from './memoryStorage';
import { QueueStore } from './queueStore';
import { LocalTokenStore, MemoryTokenStore } from './tokenStore';

const T0 = 1_700_000_000_000;

describe('LocalTokenStore', () => {
  it('stores, reads and removes the token under umbra.token', () => {
    const storage = new MemoryStorage();
    const tokens = new LocalTokenStore(() => storage);
    expect(tokens.get()).toBeNull();
    tokens.set('tok-1');
    expect(storage.snapshot()).toEqual({ 'umbra.token': 'tok-1' });
    expect(tokens.get()).toBe('tok-1');
    tokens.set(null);
    expect(storage.snapshot()).toEqual({});
    tokens.set('tok-2');
    tokens.clear();
    expect(tokens.get()).toBeNull();
  });

  it('behaves as empty and ignores writes when storage fails, also when reaching storage throws', () => {
    const storage = new MemoryStorage({ 'umbra.token': 'tok' });
    storage.failing = true;
    const tokens = new LocalTokenStore(() => storage);
    expect(tokens.get()).toBeNull();
    expect(() => tokens.set('x')).not.toThrow();
    const unreachable = new LocalTokenStore(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(unreachable.get()).toBeNull();
    expect(() => unreachable.clear()).not.toThrow();
  });
});

describe('Cache', () => {
  let now = T0;
  const clock = () => now;
  beforeEach(() => {
    now = T0;
  });

  it('writes entries with storedAt and reads them back under umbra.cache.v1.{key}', () => {
    const storage = new MemoryStorage();
    const cache = new Cache(() => storage, clock);
    cache.write('job.j1', { id: 'j1', tail: 'N123' });
    expect(JSON.parse(storage.getItem('umbra.cache.v1.job.j1')!)).toEqual({ value: { id: 'j1', tail: 'N123' }, storedAt: T0 });
    now = T0 + 5_000;
    const entry = cache.read('job.j1');
    expect(entry).toEqual({ value: { id: 'j1', tail: 'N123' }, storedAt: T0 });
    expect(cache.freshness(entry)).toEqual({ ageMs: 5_000, stale: true });
    cache.forget('job.j1');
    expect(cache.read('job.j1')).toBeNull();
  });

  it.each([
    { name: 'corrupt JSON is removed', text: '{nope', kept: false },
    { name: 'missing storedAt is ignored but kept', text: '{"value":1}', kept: true },
    { name: 'text storedAt is ignored', text: '{"value":1,"storedAt":"1700000000000"}', kept: true },
    { name: 'a bare number is ignored', text: '42', kept: true },
    { name: 'null is ignored', text: 'null', kept: true },
  ])('$name', ({ text, kept }) => {
    const storage = new MemoryStorage({ 'umbra.cache.v1.board': text });
    const cache = new Cache(() => storage, clock);
    expect(cache.read('board')).toBeNull();
    expect(storage.getItem('umbra.cache.v1.board') !== null).toBe(kept);
  });

  it('reads an entry stored in the future as age 0', () => {
    const storage = new MemoryStorage({ 'umbra.cache.v1.board': JSON.stringify({ value: [], storedAt: T0 + 3_600_000 }) });
    const cache = new Cache(() => storage, clock);
    const view = cache.view('board');
    expect(view).toEqual({ data: [], ageMs: 0, stale: true });
    expect(cacheAgeText(view!.ageMs)).toBe('moments ago');
  });

  it('gives no age and not stale for none', () => {
    expect(new Cache(() => new MemoryStorage(), clock).freshness(null)).toEqual({ ageMs: null, stale: false });
  });

  it('skips writes to a full store and reads nothing from a failing one', () => {
    const storage = new MemoryStorage({ 'umbra.cache.v1.me': JSON.stringify({ value: 1, storedAt: T0 }) });
    storage.failing = true;
    const cache = new Cache(() => storage, clock);
    expect(() => cache.write('me', { a: 1 })).not.toThrow();
    expect(cache.read('me')).toBeNull();
    expect(() => cache.forget('me')).not.toThrow();
  });
});

describe('QueueStore', () => {
  const write = { id: 'w1', kind: 'message', method: 'POST', path: '/jobs/j/messages', body: { body: 'hi' }, queuedAt: T0, attempts: 0 };
  it.each([
    { name: 'absent', stored: undefined, out: [] },
    { name: 'not JSON', stored: '[{', out: [] },
    { name: 'an object', stored: '{"a":1}', out: [] },
    { name: 'an array of writes', stored: JSON.stringify([write]), out: [write] },
    {
      name: 'malformed elements left out',
      stored: JSON.stringify([write, 3, { id: 'x' }, { ...write, id: 'w2', kind: 'payment' }]),
      out: [write],
    },
  ])('reads $name', ({ stored, out }) => {
    const storage = new MemoryStorage(stored === undefined ? {} : { 'umbra.queue.v1': stored });
    expect(new QueueStore(() => storage).read()).toEqual(out);
  });
});

describe('device clearing', () => {
  it('removes every umbra. key and the token through its own store, leaving other keys', () => {
    const storage = new MemoryStorage({
      'umbra.token': 't',
      'umbra.cache.v1.me': '{}',
      'umbra.cache.v1.job.1': '{}',
      'umbra.queue.v1': '[]',
      'umbra.alerts.cursor': 'c',
      'umbra.tray.explained': '1',
      'umbra.shareLocation': 'on',
      'other.key': 'kept',
      umbrella: 'kept',
    });
    const tokens = new MemoryTokenStore('held-elsewhere');
    createClearDevice(() => storage, tokens)();
    expect(storage.snapshot()).toEqual({ 'other.key': 'kept', umbrella: 'kept' });
    expect(tokens.get()).toBeNull();
  });

  it('ignores a failing storage and a failing token store', () => {
    const storage = new MemoryStorage({ 'umbra.token': 't' });
    storage.failing = true;
    const tokens = {
      get: () => null,
      set: () => undefined,
      clear: () => {
        throw new Error('keyring locked');
      },
    };
    expect(() => createClearDevice(() => storage, tokens)()).not.toThrow();
  });
});
