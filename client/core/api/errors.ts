/** The sentence shown when an operation failed for a reason the client cannot name. */
export const SOMETHING_WENT_WRONG = 'Something went wrong.';

/** The message of an `ApiError` made when no answer came at all. */
export const NO_CONNECTION = 'No connection.';

/** The offline sentence a screen shows when it has none of its own. */
export const DEFAULT_OFFLINE_SENTENCE = 'No connection. This needs one.';

/** The message of the error made when the photo store refuses an upload. */
export const UPLOAD_REFUSED = 'The upload was refused. Try again, or pick a smaller photo.';

/**
 * The one failure type that API operations report.
 *
 * Built from the service's `error` (`code`, `message`, `details`) and the HTTP status, or made by
 * the client itself: "offline" (no answer, status 0), "internal" (an error answer without a code),
 * "invalid_request" (the photo store refused an upload), "bad_answer" (an answer that is not the
 * record the operation reads) and "session_ended" (the answer belongs to a session that has
 * since ended on this device).
 */
export class ApiError extends Error {
  /** The service's error code, or one the client made (see above). */
  declare readonly code: string;
  /** A sentence fit to show a person unchanged. */
  declare readonly message: string;
  /** The HTTP status; 0 when no answer came. */
  declare readonly status: number;
  /** The service's `details`, any JSON value; absent when the service gave none. */
  declare readonly details?: unknown;

  constructor(code: string, message: string, status: number, details?: unknown, options?: { cause?: unknown }) {
    super();
    // Own fields are defined in the order the rest of the client reads them.
    this.code = code;
    this.message = message;
    this.status = status;
    if (details !== undefined) this.details = details;
    Object.defineProperty(this, 'name', { value: 'ApiError', enumerable: false, configurable: true, writable: true });
    if (options && 'cause' in options) {
      Object.defineProperty(this, 'cause', { value: options.cause, enumerable: false, configurable: true, writable: true });
    }
  }

  /** True when the same request may succeed later: no connection, "rate_limited", or a 5xx answer. */
  get retryable(): boolean {
    if (this.code === 'bad_answer' || this.code === 'session_ended') return false;
    return this.code === 'offline' || this.code === 'rate_limited' || this.status >= 500;
  }

  /** The error for a request that got no answer at all; `cause` keeps the transport failure. */
  static offline(cause?: unknown): ApiError {
    return new ApiError('offline', NO_CONNECTION, 0, undefined, { cause });
  }

  /** The error for an answer that is not the record asked for; `cause` keeps what the check found. */
  static badAnswer(status: number, cause?: unknown): ApiError {
    return new ApiError('bad_answer', SOMETHING_WENT_WRONG, status, undefined, { cause });
  }

  /** The error for an answer that arrived after its session ended on this device; nothing was kept. */
  static sessionEnded(): ApiError {
    return new ApiError('session_ended', SOMETHING_WENT_WRONG, 0);
  }
}

/** True for an `ApiError`. */
export function isApiError(value: unknown): value is ApiError {
  return value instanceof ApiError;
}

/** True for an `ApiError` that means no answer came. */
export function isOffline(value: unknown): boolean {
  return isApiError(value) && value.code === 'offline';
}

/** What a failure means to a screen that must tell offline, signed-out and other failures apart. */
export type Outcome = { kind: 'offline' } | { kind: 'signedOut' } | { kind: 'error'; message: string };

/** Maps any thrown value to its outcome: offline first, then a 401, then any other failure. */
export function outcomeOf(failure: unknown): Outcome {
  if (isApiError(failure)) {
    if (failure.code === 'offline') return { kind: 'offline' };
    if (failure.status === 401) return { kind: 'signedOut' };
    return { kind: 'error', message: failure.message };
  }
  return { kind: 'error', message: SOMETHING_WENT_WRONG };
}

/**
 * The sentence a screen shows for a failure: its own offline sentence when there was no
 * connection, the service's message for other API errors, else "Something went wrong.".
 */
export function errorSentence(failure: unknown, offlineSentence: string = DEFAULT_OFFLINE_SENTENCE): string {
  if (isApiError(failure)) return failure.code === 'offline' ? offlineSentence : failure.message;
  return SOMETHING_WENT_WRONG;
}

/**
 * The per-field messages of a validation failure, keyed by the request's own field names.
 * Anything that is not an `ApiError` whose `details` is an object of texts yields an empty map;
 * entries whose message is not a non-empty text are left out.
 */
export function fieldErrors(failure: unknown): Record<string, string> {
  const fields: Record<string, string> = {};
  if (!isApiError(failure)) return fields;
  const details = failure.details;
  if (details === null || typeof details !== 'object' || Array.isArray(details)) return fields;
  for (const [name, message] of Object.entries(details as Record<string, unknown>)) {
    if (typeof message === 'string' && message.trim() !== '') fields[name] = message;
  }
  return fields;
}
