// Test helpers: a stand-in for the remote service's transport. Used only by tests.
import type { FetchFn } from './types';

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
      rawHeaders === undefined ? [] : Array.isArray(rawHeaders) ? (rawHeaders as [string, string][]) : Object.entries(rawHeaders as Record<string, string>);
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
