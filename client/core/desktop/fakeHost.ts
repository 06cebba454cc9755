// A stand-in for the desktop host's bridge in tests: each facility operation answers through a handler, and
// every call is recorded. An operation without a handler is refused, as the host refuses what it does not offer.

export type FakeHandler = (args?: object) => unknown;

export interface FakeHostCall {
  name: string;
  args?: object;
}

export interface FakeHost {
  calls: FakeHostCall[];
  /** The argument lists of the calls to one operation, e.g. "notification.notify". */
  callsTo(name: string): (object | undefined)[];
  handlers: Record<string, FakeHandler>;
}

export function installFakeHost(handlers: Record<string, FakeHandler> = {}): FakeHost {
  const fake: FakeHost = {
    calls: [],
    handlers,
    callsTo: (name) => fake.calls.filter((call) => call.name === name).map((call) => call.args),
  };
  window.__umbraHost = {
    invoke: async (facility, operation, args) => {
      const name = `${facility}.${operation}`;
      fake.calls.push({ name, args });
      const handler = fake.handlers[name];
      if (!handler) throw new Error(`${name} is not allowed.`);
      return handler(args);
    },
  };
  return fake;
}

export function removeFakeHost(): void {
  delete window.__umbraHost;
}

/** A promise with its settling functions at hand, for answers a test releases when it wants. */
export function deferred<T>(): { promise: Promise<T>; resolve: (value: T) => void; reject: (reason: unknown) => void } {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
