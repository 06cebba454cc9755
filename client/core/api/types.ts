/** A JSON object as the service sends it; screens narrow it to the fields their Part reads. */
export type JsonRecord = Record<string, unknown>;

/** The HTTP transport: the web view's fetch by default. */
export type FetchFn = (input: string, init: RequestInit) => Promise<Response>;

/** What the pipeline hands the proof provider when the service asks for a human check. */
export interface HumanCheckRequest {
  /** The `action` of the error's details (empty text when absent). */
  action: string;
  /** The non-empty layer names of the error's `layers`. */
  layers: string[];
  /** Phones only; passed on when the service gives it. */
  cloudProjectNumber?: string;
  /** The origin of the service (scheme, host and port of the base URL). */
  siteOrigin: string;
  /** The JSON text of the request body, "null" when there is none. */
  body: string;
}

/** Turns a human check into a proof for `X-Human-Proof`, or null when none could be had. */
export type ProofProvider = (request: HumanCheckRequest) => Promise<string | null>;

/** The answer of `sendMessage`: false when the message waits in the offline queue. */
export interface SendResult {
  delivered: boolean;
}
