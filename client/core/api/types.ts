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

/** The answer of sign-in: a token, or a second step to take with the challenge token. */
export interface SignInAnswer {
  token?: string;
  mfaRequired?: boolean;
  challengeToken?: string;
}

/** The answers that carry a fresh bearer token (second step, sign-up, mechanic application). */
export interface TokenAnswer {
  token?: string;
  [field: string]: unknown;
}

/** A role of an account. ADMIN and OWNER work the desk. */
export type Role = 'OWNER' | 'OPERATOR' | 'MECHANIC' | 'ADMIN';

/** The account record of GET /me (cached as `me`). */
export interface AccountRecord {
  user: { role: Role; fullName: string; email: string; emailConfirmed?: boolean; [field: string]: unknown };
  mechanic?: JsonRecord;
  textsAvailable?: boolean;
  client?: { standing?: string; message?: string };
  [field: string]: unknown;
}

/** One signed-in device of the account. */
export interface Device {
  id: string;
  label: string;
  current: boolean;
  lastSeenAt: string;
  revokedAt?: string | null;
}

/** The two-step sign-in state of the account. */
export interface TwoStepState {
  enabled: boolean;
  required: boolean;
  setup: { key: string; uri: string } | null;
  backupCodesRemaining: number;
  backupCodes?: string[];
  [field: string]: unknown;
}

/** An answer that carries a sentence to show. */
export interface MessageAnswer {
  message: string;
  [field: string]: unknown;
}

/** An answer that carries an address to open outside the client. */
export interface UrlAnswer {
  url: string;
  [field: string]: unknown;
}

/** A CSV export: its file name and text. */
export interface CsvExport {
  filename: string;
  csv: string;
}

/** Quiet hours of the notification preferences, or null for none. */
export interface QuietHours {
  start: string;
  end: string;
  timeZone: string;
}

/** The notification preferences sent with `setNotifyPrefs`. */
export interface NotifyPrefs {
  notify: unknown;
  quietHours: QuietHours | null;
  [field: string]: unknown;
}

/** A position sent while sharing the way to a job. */
export interface Position {
  latitude: number;
  longitude: number;
  accuracyM: number;
  at: string;
}

/** Filters of the desk overview; each is sent only when set. */
export interface OverviewFilters {
  q?: string | null;
  r?: string | null;
  find?: string | null;
  tab?: string | null;
  search?: string | null;
}

/** Filters of the audit trail; each is sent only when set. */
export interface AuditFilters {
  type?: string | null;
  target?: string | null;
  after?: string | null;
}

/** The answer of `sendMessage`: false when the message waits in the offline queue. */
export interface SendResult {
  delivered: boolean;
}

/** A message added to a cached job while it waits to be sent. */
export interface PendingMessage {
  id: string;
  senderRole: 'YOU';
  senderName: string;
  body: string;
  at: string;
  pending: true;
}
