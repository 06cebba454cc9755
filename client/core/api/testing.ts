// Test helpers: a stand-in for the remote service's transport. Used only by tests.
import { Cache } from '../storage/cache';
import { createClearDevice } from '../storage/clearDevice';
import { MemoryStorage } from '../storage/memoryStorage';
import { OfflineQueue } from '../storage/offlineQueue';
import { QueueStore, type QueuedWrite } from '../storage/queueStore';
import { LocalTokenStore, type TokenStore } from '../storage/tokenStore';
import { ApiClient } from './client';
import { ApiError } from './errors';
import type { FetchFn, ProofProvider } from './types';

/** One request as the transport saw it. */
export interface SeenRequest {
  url: string;
  method: string;
  /** Header names and values in the order they were set. */
  headers: [string, string][];
  /** The body text, or undefined when none was sent. */
  body: string | undefined;
  /** Whether the request carried a body key at all. */
  hasBody: boolean;
  signal: AbortSignal | undefined;
}

/** What the stub answers: a response, a thrown failure, or a function of the request. */
export type StubAnswer = Response | Error | ((request: SeenRequest) => Response | Promise<Response>);

/** A JSON answer with the given status. */
export function json(status: number, value: unknown): Response {
  return new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });
}

/** A success envelope around `data`. */
export function ok(data: unknown, status = 200): Response {
  return json(status, { data });
}

/** An error envelope. */
export function fail(status: number, code: string | undefined, message: string | undefined, details?: unknown): Response {
  const error: Record<string, unknown> = {};
  if (code !== undefined) error.code = code;
  if (message !== undefined) error.message = message;
  if (details !== undefined) error.details = details;
  return json(status, { error });
}

/** A transport that answers each request with the next queued answer and records what it saw. */
export function stubFetch(...answers: StubAnswer[]): { fetchFn: FetchFn; requests: SeenRequest[]; queue: (...more: StubAnswer[]) => void } {
  const pending = [...answers];
  const requests: SeenRequest[] = [];
  const fetchFn: FetchFn = async (url, init) => {
    const rawHeaders = init.headers;
    const headers: [string, string][] =
      rawHeaders === undefined ? [] : Array.isArray(rawHeaders) ? rawHeaders : Object.entries(rawHeaders as Record<string, string>);
    const seen: SeenRequest = {
      url,
      method: init.method ?? 'GET',
      headers,
      body: typeof init.body === 'string' ? init.body : init.body === undefined || init.body === null ? undefined : '[binary]',
      hasBody: 'body' in init,
      signal: init.signal ?? undefined,
    };
    requests.push(seen);
    const answer = pending.shift();
    if (answer === undefined) throw new Error(`No answer queued for ${seen.method} ${url}`);
    if (answer instanceof Error) throw answer;
    if (typeof answer === 'function') return answer(seen);
    return answer;
  };
  return { fetchFn, requests, queue: (...more) => pending.push(...more) };
}

/** The base URL of the client that `setupApi` builds. */
export const BASE = 'https://svc.example.test/api/v1';
/** The clock's start in `setupApi`. */
export const T0 = Date.parse('2026-03-01T12:00:00Z');

/** What `setupApi` may be given. */
export interface Setup {
  token?: string | null;
  answers?: StubAnswer[];
  proveHuman?: ProofProvider | null;
  withQueue?: boolean;
  tokens?: TokenStore;
}

/** An API client over memory storage and a stub transport, with a settable clock and numbered write ids. */
export function setupApi({ token = null, answers = [], proveHuman = null, withQueue = true, tokens }: Setup = {}) {
  const storage = new MemoryStorage();
  let now = T0;
  const clock = () => now;
  const tokenStore = tokens ?? new LocalTokenStore(() => storage);
  if (token !== null) tokenStore.set(token);
  const transport = stubFetch(...answers);
  let ids = 0;
  const api = new ApiClient({
    baseUrl: BASE,
    tokens: tokenStore,
    cache: new Cache(() => storage, clock),
    fetchFn: transport.fetchFn,
    queue: withQueue ? new OfflineQueue(new QueueStore(() => storage), clock) : null,
    clearDevice: createClearDevice(() => storage, tokenStore),
    storage: () => storage,
    proveHuman,
    clientPlatform: () => 'windows',
    version: '0.2.2',
    now: clock,
    makeWriteId: () => `id-${++ids}`,
  });
  const queued = (): QueuedWrite[] => JSON.parse(storage.getItem('umbra.queue.v1') ?? '[]');
  return { api, storage, transport, requests: transport.requests, tokens: tokenStore, queued, setNow: (ms: number) => (now = ms) };
}

/** The names of the headers a request carried, in order. */
export const headerNames = (headers: [string, string][]) => headers.map(([name]) => name);
/** One header's value. */
export const header = (headers: [string, string][], name: string) => headers.find(([n]) => n === name)?.[1];

/** The `ApiError` a call fails with; fails the test when the call succeeds. */
export async function failure(promise: Promise<unknown>): Promise<ApiError> {
  try {
    await promise;
  } catch (error) {
    if (error instanceof ApiError) return error;
    throw error;
  }
  throw new Error('expected the call to fail');
}

/** One row of a table of operations: the call, and the request it must send. */
export interface OperationCase {
  op: string;
  run: (api: ApiClient) => Promise<unknown>;
  method: string;
  path: string;
  /** The JSON body the request carries; left out, the request must carry none. */
  body?: unknown;
  /** The answer the call gets, where the table's common one does not fit its schema. */
  answer?: unknown;
}

/**
 * Runs one row's call, signed in and answered with the row's answer or else `answer`, and checks
 * that it sent exactly one request, with the row's method, path and body.
 */
export async function expectSends({ run, method, path, body, answer: own }: OperationCase, answer: unknown): Promise<void> {
  const { api, requests } = setupApi({ token: 'tok', answers: [ok(own === undefined ? answer : own)] });
  await run(api);
  expect(requests).toHaveLength(1);
  expect(requests[0]!.method).toBe(method);
  expect(requests[0]!.url).toBe(`${BASE}${path}`);
  if (body === undefined) expect(requests[0]!.hasBody).toBe(false);
  else expect(JSON.parse(requests[0]!.body!)).toEqual(body);
}
