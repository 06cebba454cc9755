import { clientPlatformHeader } from '../platform/platform';
import type { Cache, CachedView, Clock } from '../storage/cache';
import type { OfflineQueue, QueueSender, ReplayReport } from '../storage/offlineQueue';
import type { TokenStore } from '../storage/tokenStore';
import { ApiError, SOMETHING_WENT_WRONG, UPLOAD_REFUSED } from './errors';
import type {
  AccountRecord,
  AuditFilters,
  CsvExport,
  Device,
  FetchFn,
  JsonRecord,
  MessageAnswer,
  NotifyPrefs,
  OverviewFilters,
  PendingMessage,
  Position,
  ProofProvider,
  SendResult,
  SignInAnswer,
  TokenAnswer,
  TwoStepState,
  UrlAnswer,
} from './types';

/** How long a call to the service may wait for its whole answer before it counts as no connection. */
export const REQUEST_TIMEOUT_MS = 60_000;

/** How long a photo's bytes may take to reach the photo store. */
export const UPLOAD_TIMEOUT_MS = 300_000;

/** Everything the API client is built from, in the order the bootstrap provides it. */
export interface ApiClientOptions {
  /** The service base URL; every path is appended to it. */
  baseUrl: string;
  /** Where the bearer token lives. */
  tokens: TokenStore;
  /** The read cache. */
  cache: Cache;
  /** The HTTP transport; the web view's fetch when absent. */
  fetchFn?: FetchFn;
  /** The offline queue for messages; without one, nothing is queued. */
  queue?: OfflineQueue | null;
  /** Removes all device data at sign-out. */
  clearDevice?: (() => void) | null;
  /** Turns a human check into a proof. */
  proveHuman?: ProofProvider | null;
  /** The `X-Client-Platform` value, asked on every call; from the platform when absent. */
  clientPlatform?: () => string;
  /** The `X-Client-Version` value; the program's version when absent. */
  version?: string;
  /** Overrides `REQUEST_TIMEOUT_MS` (and the upload time-out). */
  timeoutMs?: number;
  /** Milliseconds since 1970; the device clock when absent. */
  now?: Clock;
  /** Makes write ids; a random UUID (or the fallback form) when absent. */
  makeWriteId?: () => string;
}

/** A fresh write id: a random version-4 UUID where the web view offers one, else "w-{ms}-{random}". */
export function makeWriteId(now: Clock = Date.now): string {
  const uuid = globalThis.crypto?.randomUUID;
  if (typeof uuid === 'function') return uuid.call(globalThis.crypto);
  return `w-${now()}-${Math.floor(Math.random() * 1_000_000_000)}`;
}

/** Builds a query string from the keys that are set, in the order given; empty text when none is. */
export function queryString(params: Record<string, string | number | boolean | null | undefined>): string {
  const parts: string[] = [];
  for (const [key, value] of Object.entries(params)) {
    if (value === undefined || value === null || value === '') continue;
    parts.push(`${encodeURIComponent(key)}=${encodeURIComponent(String(value))}`);
  }
  return parts.length === 0 ? '' : `?${parts.join('&')}`;
}

interface PipelineCall {
  method: string;
  path: string;
  body?: unknown;
  idempotencyKey?: string;
}

/** A request body that is no body at all (no `Content-Type` either). */
const NO_BODY = undefined;

/** The empty JSON object some writes send as their body. */
const EMPTY_OBJECT: JsonRecord = Object.freeze({}) as JsonRecord;

const defaultFetch: FetchFn = (input, init) => globalThis.fetch(input, init);

/**
 * The one object through which the client talks to the dispatch service. It adds the client
 * headers and the bearer token, unwraps the envelope, turns every failure into an `ApiError`,
 * forgets the token on 401, runs the human check when asked, writes the main reads into the cache
 * and parks messages in the offline queue when there is no connection.
 */
export class ApiClient {
  /** The service base URL. */
  readonly baseUrl: string;
  /** The token store. */
  readonly tokens: TokenStore;
  /** The read cache. */
  readonly cache: Cache;
  /** The HTTP transport. */
  readonly fetchFn: FetchFn;
  /** The offline queue, or null. */
  readonly queue: OfflineQueue | null;
  /** Removes all device data, or null. */
  readonly clearDevice: (() => void) | null;
  /** The human-check proof provider, or null. */
  readonly proveHuman: ProofProvider | null;

  private readonly clientPlatform: () => string;
  private readonly version: string;
  private readonly timeoutMs: number;
  private readonly now: Clock;
  private readonly newWriteId: () => string;

  constructor(options: ApiClientOptions) {
    this.baseUrl = options.baseUrl.replace(/\/+$/, '');
    this.tokens = options.tokens;
    this.cache = options.cache;
    this.fetchFn = options.fetchFn ?? defaultFetch;
    this.queue = options.queue ?? null;
    this.clearDevice = options.clearDevice ?? null;
    this.proveHuman = options.proveHuman ?? null;
    this.clientPlatform = options.clientPlatform ?? (() => clientPlatformHeader());
    this.version = options.version ?? __UMBRA_VERSION__;
    this.timeoutMs = options.timeoutMs ?? REQUEST_TIMEOUT_MS;
    this.now = options.now ?? Date.now;
    this.newWriteId = options.makeWriteId ?? (() => makeWriteId(this.now));
  }

  /** True while the token store holds a token. */
  get signedIn(): boolean {
    return this.tokens.get() !== null;
  }

  /** The origin (scheme, host and port) of the base URL, which also serves the service's web pages. */
  get siteOrigin(): string {
    return new URL(this.baseUrl).origin;
  }

  // ---------------------------------------------------------------- session and account

  /** Signs in; stores the token when the answer carries one (else a second step is needed). */
  async signIn(email: string, password: string, deviceLabel: string): Promise<SignInAnswer> {
    const answer = await this.call<SignInAnswer>('POST', '/auth/session', { email, password, deviceLabel });
    this.keepToken(answer);
    return answer ?? {};
  }

  /** Completes sign-in with the second-step code; stores the token. */
  async completeMfa(challengeToken: string, code: string, deviceLabel: string): Promise<TokenAnswer> {
    const answer = await this.call<TokenAnswer>('POST', '/auth/session/mfa', { challengeToken, code, deviceLabel });
    this.keepToken(answer);
    return answer ?? {};
  }

  /** Ends the session; afterwards, even when the service could not be reached, the device is signed out and cleared. */
  async signOut(): Promise<void> {
    try {
      await this.call('DELETE', '/auth/session');
    } finally {
      this.endLocally();
    }
  }

  /** Creates an operator account; stores the token. */
  async signUp(fullName: string, email: string, password: string, deviceLabel: string): Promise<TokenAnswer> {
    const answer = await this.call<TokenAnswer>('POST', '/auth/signup', { fullName, email, password, deviceLabel });
    this.keepToken(answer);
    return answer ?? {};
  }

  /** Sends a mechanic application (every form field plus `deviceLabel`); stores the token. */
  async applyAsMechanic(form: JsonRecord, deviceLabel: string): Promise<TokenAnswer> {
    const answer = await this.call<TokenAnswer>('POST', '/auth/signup/mechanic', { ...form, deviceLabel });
    this.keepToken(answer);
    return answer ?? {};
  }

  /** Asks for a password-reset mail; yields the sentence to show. */
  async requestPasswordReset(email: string): Promise<string> {
    return messageOf(await this.call<MessageAnswer>('POST', '/auth/password-reset', { email }));
  }

  /** Fetches the account record and writes it to the cache as `me`. */
  async me(): Promise<AccountRecord> {
    const record = await this.call<AccountRecord>('GET', '/me');
    if (record !== undefined) this.cache.write('me', record);
    return record as AccountRecord;
  }

  /** The cached account record, or null; makes no call. */
  cachedMe(): AccountRecord | null {
    const entry = this.cache.read<AccountRecord>('me');
    return entry === null || entry.value === undefined || entry.value === null ? null : entry.value;
  }

  /** Changes the account's name (and a mechanic's home base and service radius). */
  async updateProfile(fields: { fullName: string; homeBaseAirport?: string; serviceRadius?: number | string }): Promise<void> {
    await this.call('PATCH', '/me', fields);
  }

  /** The account's signed-in devices. */
  async devices(): Promise<Device[]> {
    const answer = await this.call<{ devices?: Device[] }>('GET', '/me/devices');
    return answer?.devices ?? [];
  }

  /** Signs one device out. */
  async revokeDevice(id: string): Promise<void> {
    await this.call('DELETE', `/me/devices/${id}`);
  }

  /** Signs every device out; afterwards this device is signed out and cleared whatever the answer. */
  async signOutEverywhere(): Promise<void> {
    try {
      await this.call('DELETE', '/me/devices');
    } finally {
      this.endLocally();
    }
  }

  /** Whether the account may be deleted, and why not. */
  async deletionCheck(): Promise<{ allowed: boolean; reason?: string | null }> {
    return (await this.call<{ allowed: boolean; reason?: string | null }>('GET', '/me/deletion')) ?? { allowed: false };
  }

  /** Deletes the account; on success the device is signed out and cleared. Yields the sentence to show. */
  async deleteAccount(password: string): Promise<string> {
    const answer = await this.call<MessageAnswer>('POST', '/me/deletion', { password });
    this.endLocally();
    return messageOf(answer);
  }

  /** The two-step sign-in state. */
  async twoStep(): Promise<TwoStepState> {
    return (await this.call<TwoStepState>('GET', '/me/two-step')) as TwoStepState;
  }

  /** Runs a two-step action; `code` is sent only when it is non-empty. Yields the new state. */
  async twoStepAction(action: string, code?: string | null): Promise<TwoStepState> {
    const body: JsonRecord = code ? { action, code } : { action };
    return (await this.call<TwoStepState>('POST', '/me/two-step', body)) as TwoStepState;
  }

  /** Sends the email confirmation again; yields the sentence to show. */
  async resendEmailConfirmation(): Promise<string> {
    return messageOf(await this.call<MessageAnswer>('POST', '/me/email-confirmation'));
  }

  /** The mechanic's notification preferences. */
  async notifyPrefs<T = JsonRecord>(): Promise<T> {
    return (await this.call<T>('GET', '/me/notifications')) as T;
  }

  /** Stores notification preferences; yields them as stored. */
  async setNotifyPrefs<T = JsonRecord>(prefs: NotifyPrefs): Promise<T> {
    const { notify, quietHours } = prefs;
    return (await this.call<T>('PUT', '/me/notifications', { notify, quietHours })) as T;
  }

  /** Switches the mechanic's duty; yields the stored `isAvailable`. */
  async setAvailability(available: boolean): Promise<boolean> {
    const answer = await this.call<{ isAvailable?: boolean }>('PUT', '/me/availability', { available });
    return answer?.isAvailable === true;
  }

  /** Starts the identity check; yields the address to open. */
  async startIdCheck(): Promise<string> {
    return urlOf(await this.call<UrlAnswer>('POST', '/me/identity'));
  }

  /** Starts payout set-up; yields the address to open. */
  async startPayoutSetup(): Promise<string> {
    return urlOf(await this.call<UrlAnswer>('POST', '/me/payouts'));
  }

  /** New desktop alerts since the cursor (all when there is none). */
  async desktopAlerts<T = JsonRecord>(since?: string | null): Promise<T> {
    return (await this.call<T>('GET', `/me/alerts${queryString({ since })}`)) as T;
  }

  /** The account's activity. */
  async activity<T = JsonRecord>(): Promise<T> {
    return (await this.call<T>('GET', '/me/activity')) as T;
  }

  /** The operator's aircraft. */
  async aircraft<T = JsonRecord>(): Promise<T> {
    return (await this.call<T>('GET', '/me/aircraft')) as T;
  }

  /** The mechanic's earnings summary. */
  async earnings<T = JsonRecord>(): Promise<T> {
    return (await this.call<T>('GET', '/me/earnings')) as T;
  }

  /** The mechanic's earnings ledger. */
  async earningsLedger<T = JsonRecord>(): Promise<T> {
    return (await this.call<T>('GET', '/me/earnings/ledger')) as T;
  }

  /** The earnings ledger as CSV. */
  async earningsCsv(): Promise<CsvExport> {
    return csvOf(await this.call<CsvExport>('GET', '/me/earnings/csv'));
  }

  /** The operator's spend summary. */
  async spend<T = JsonRecord>(): Promise<T> {
    return (await this.call<T>('GET', '/me/spend')) as T;
  }

  /** The operator's spend ledger. */
  async spendLedger<T = JsonRecord>(): Promise<T> {
    return (await this.call<T>('GET', '/me/spend/ledger')) as T;
  }

  /** The spend ledger as CSV. */
  async spendCsv(): Promise<CsvExport> {
    return csvOf(await this.call<CsvExport>('GET', '/me/spend/csv'));
  }

  /** Registers a phone's push token (phones only; not used on the desktop). */
  async registerPushToken(platform: string, token: string): Promise<void> {
    await this.call('PUT', '/me/push-token', { platform, token });
  }

  /** Removes the phone's push token (phones only). */
  async unregisterPushToken(): Promise<void> {
    await this.call('DELETE', '/me/push-token');
  }

  // ---------------------------------------------------------------- jobs

  /** Fetches the open board, caches it as `board` and yields it as a fresh view. */
  refreshBoard<T = JsonRecord>(): Promise<CachedView<T>> {
    return this.refreshCached<T>('board', '/jobs');
  }

  /** The cached board as a stale view, or null; makes no call. */
  cachedBoard<T = JsonRecord>(): CachedView<T> | null {
    return this.cache.view<T>('board');
  }

  /** Fetches the account's own jobs, caches them as `mine` and yields a fresh view. */
  refreshMine<T = JsonRecord>(): Promise<CachedView<T>> {
    return this.refreshCached<T>('mine', '/me/jobs');
  }

  /** The cached own jobs as a stale view, or null; makes no call. */
  cachedMine<T = JsonRecord>(): CachedView<T> | null {
    return this.cache.view<T>('mine');
  }

  /** Fetches one job, caches it as `job.{id}` and yields a fresh view. */
  refreshJob<T = JsonRecord>(id: string): Promise<CachedView<T>> {
    return this.refreshCached<T>(`job.${id}`, `/jobs/${id}`);
  }

  /** The cached job as a stale view, or null; makes no call. */
  cachedJob<T = JsonRecord>(id: string): CachedView<T> | null {
    return this.cache.view<T>(`job.${id}`);
  }

  /** Posts a job from the form's fields; yields the new job (with its `id`). */
  async postJob<T extends { id: string } = { id: string } & JsonRecord>(job: JsonRecord): Promise<T> {
    return (await this.call<T>('POST', '/jobs', job)) as T;
  }

  /** Accepts a first-come job; yields the sentence to show. */
  async acceptJob(id: string): Promise<string> {
    return messageOf(await this.call<MessageAnswer>('POST', `/jobs/${id}/acceptance`));
  }

  /** Answers a choose-mode job with how soon the mechanic can be there. */
  async respondToJob(id: string, etaMinutes: number, note: string): Promise<void> {
    await this.call('PUT', `/jobs/${id}/responses`, { etaMinutes, note });
  }

  /** Takes the mechanic's answer back. */
  async withdrawResponse(id: string): Promise<void> {
    await this.call('DELETE', `/jobs/${id}/responses`);
  }

  /** Chooses a mechanic among the answers; yields only the answer's sentence. */
  async chooseMechanic(id: string, mechanicId: string): Promise<string> {
    return messageOf(await this.call<MessageAnswer>('POST', `/jobs/${id}/choice`, { mechanicId }));
  }

  /** What cancelling the job would cost and whether it is allowed. */
  async cancellationTerms<T = JsonRecord>(id: string): Promise<T> {
    return (await this.call<T>('GET', `/jobs/${id}/cancellation`)) as T;
  }

  /** Cancels the job. */
  async cancelJob<T = JsonRecord>(id: string): Promise<T> {
    return (await this.call<T>('POST', `/jobs/${id}/cancellation`)) as T;
  }

  /** Starts the card payment; the answer carries the hosted page's address. */
  async startPayment<T = JsonRecord>(id: string): Promise<T> {
    return (await this.call<T>('POST', `/jobs/${id}/payment`)) as T;
  }

  /** Reviews the mechanic. */
  async leaveReview(id: string, rating: number, comment: string): Promise<void> {
    await this.call('POST', `/jobs/${id}/reviews`, { rating, comment });
  }

  /** The job's completion records. */
  async records<T = JsonRecord>(id: string): Promise<T> {
    return (await this.call<T>('GET', `/jobs/${id}/records`)) as T;
  }

  /** Moves the job on (on the way, start work). */
  async advanceJob(id: string, status: string): Promise<void> {
    await this.call('POST', `/jobs/${id}/progress`, { status });
  }

  /** Sends the mechanic's position. */
  async sharePosition(id: string, position: Position): Promise<void> {
    const { latitude, longitude, accuracyM, at } = position;
    await this.call('PUT', `/jobs/${id}/position`, { latitude, longitude, accuracyM, at });
  }

  /** Stops sharing the position. */
  async stopSharingPosition(id: string): Promise<void> {
    await this.call('DELETE', `/jobs/${id}/position`);
  }

  /** Sets the arrival time (ISO 8601 text), or removes it when the time is null. */
  async setEta(id: string, time: string | null): Promise<void> {
    if (time === null || time === undefined || time === '') await this.call('DELETE', `/jobs/${id}/eta`);
    else await this.call('PUT', `/jobs/${id}/eta`, { eta: time });
  }

  /** What the close-out form needs to know. */
  async closeOutTerms<T = JsonRecord>(id: string): Promise<T> {
    return (await this.call<T>('GET', `/jobs/${id}/close-out`)) as T;
  }

  /** Files the signed completion summary. */
  async closeOut(id: string, form: JsonRecord): Promise<void> {
    await this.call('POST', `/jobs/${id}/close-out`, form);
  }

  /** Files a correction of a summary: the form's fields, then `supersedesId` and `correctionReason`. */
  async correctSummary(id: string, supersedesId: string, reason: string, form: JsonRecord): Promise<void> {
    await this.call('POST', `/jobs/${id}/corrections`, { ...form, supersedesId, correctionReason: reason });
  }

  /** The job's conversation. */
  async jobChat<T = JsonRecord>(id: string): Promise<T> {
    return (await this.call<T>('GET', `/jobs/${id}/chat`)) as T;
  }

  /**
   * Sends a message with a fresh idempotency key. Without a connection the message waits in the
   * offline queue under that same key and the result says it was not delivered.
   */
  async sendMessage(id: string, text: string): Promise<SendResult> {
    const writeId = this.newWriteId();
    const path = `/jobs/${id}/messages`;
    const body = { body: text };
    try {
      await this.call('POST', path, body, writeId);
      return { delivered: true };
    } catch (failure) {
      if (!(failure instanceof ApiError) || failure.code !== 'offline' || !this.queue) throw failure;
      this.queue.enqueue({ id: writeId, kind: 'message', method: 'POST', path, body });
      return { delivered: false };
    }
  }

  /** Adds a pending message to the cached job so the conversation shows it at once; nothing when the job is not cached. */
  appendPendingMessage(id: string, text: string, senderName: string): void {
    const key = `job.${id}`;
    const entry = this.cache.read<JsonRecord>(key);
    if (entry === null || entry.value === null || typeof entry.value !== 'object') return;
    const job = entry.value;
    const messages = Array.isArray(job.messages) ? job.messages : [];
    const pending: PendingMessage = {
      id: `pending-${this.newWriteId()}`,
      senderRole: 'YOU',
      senderName,
      body: text,
      at: new Date(this.now()).toISOString(),
      pending: true,
    };
    this.cache.write(key, { ...job, messages: [...messages, pending] });
  }

  /** The job's photos. */
  async photos<T = JsonRecord>(id: string): Promise<T> {
    return (await this.call<T>('GET', `/jobs/${id}/photos`)) as T;
  }

  /** Uploads a photo: asks for an upload address, puts the bytes there, then confirms it. */
  async addPhoto(id: string, file: Blob): Promise<void> {
    const slot = await this.call<{ uploadUrl?: string; contentType?: string; photoId?: string }>(
      'POST',
      `/jobs/${id}/photos`,
      { contentType: file.type, sizeBytes: file.size },
    );
    if (!slot || typeof slot.uploadUrl !== 'string' || typeof slot.photoId !== 'string') {
      throw new ApiError('internal', SOMETHING_WENT_WRONG, 200);
    }
    await this.putToStore(slot.uploadUrl, slot.contentType ?? file.type, file);
    await this.call('PATCH', `/jobs/${id}/photos`, { photoId: slot.photoId });
  }

  /** The job's incident reports. */
  async incidents<T = JsonRecord>(id: string): Promise<T> {
    return (await this.call<T>('GET', `/jobs/${id}/incidents`)) as T;
  }

  /** Reports an incident on the job. */
  async reportIncident<T = JsonRecord>(id: string, category: string, description: string): Promise<T> {
    return (await this.call<T>('POST', `/jobs/${id}/incidents`, { category, description })) as T;
  }

  /** Airports matching a text. */
  async searchAirports<T = JsonRecord>(text: string): Promise<T> {
    return (await this.call<T>('GET', `/airports?q=${encodeURIComponent(text)}`)) as T;
  }

  /** A mechanic's public profile. */
  async mechanic<T = JsonRecord>(id: string): Promise<T> {
    return (await this.call<T>('GET', `/mechanics/${id}`)) as T;
  }

  /** How many writes wait in the offline queue; 0 without a queue. */
  pendingWrites(): number {
    return this.queue ? this.queue.pending().length : 0;
  }

  /** Replays the offline queue through the request pipeline; null without a queue. */
  async flushQueue(): Promise<ReplayReport | null> {
    if (!this.queue) return null;
    const sender: QueueSender = async (write) => {
      try {
        await this.call(write.method, write.path, write.body, write.id);
        return { ok: true };
      } catch (failure) {
        if (failure instanceof ApiError) return { ok: false, status: failure.status, retryable: failure.retryable };
        return { ok: false, status: 0, retryable: true };
      }
    };
    return this.queue.flush(sender);
  }

  // ---------------------------------------------------------------- desk

  /** The desk overview; each filter is sent only when set, and no "?" when none is. */
  async overview<T = JsonRecord>(filters: OverviewFilters = {}): Promise<T> {
    const { q, r, find, tab, search } = filters;
    return (await this.call<T>('GET', `/admin/overview${queryString({ q, r, find, tab, search })}`)) as T;
  }

  /** The conversations the desk watches. */
  async monitoredChats<T = JsonRecord>(): Promise<T> {
    return (await this.call<T>('GET', '/admin/conversations')) as T;
  }

  /** One job as the desk sees it. */
  async deskJob<T = JsonRecord>(id: string): Promise<T> {
    return (await this.call<T>('GET', `/admin/jobs/${id}`)) as T;
  }

  /** Matches a verified mechanic to the job. */
  async matchJob<T = JsonRecord>(id: string, mechanicId: string): Promise<T> {
    return (await this.call<T>('POST', `/admin/jobs/${id}/match`, { mechanicId })) as T;
  }

  /** Freezes or releases the job; the reason is empty text when not given. */
  async holdJob(id: string, freeze: boolean, reason?: string | null): Promise<void> {
    await this.call('POST', `/admin/jobs/${id}/hold`, { freeze, reason: reason ?? '' });
  }

  /** Moves the job's status by hand, with a note. */
  async setJobStatus<T = JsonRecord>(id: string, status: string, note: string): Promise<T> {
    return (await this.call<T>('POST', `/admin/jobs/${id}/status`, { status, note })) as T;
  }

  /** Asks the card-payment provider about the job's checkout. */
  async reconcileJob<T = JsonRecord>(id: string): Promise<T> {
    return (await this.call<T>('POST', `/admin/jobs/${id}/reconcile`, EMPTY_OBJECT)) as T;
  }

  /** The audit trail; each filter is sent only when set. */
  async auditTrail<T = JsonRecord>(filters: AuditFilters = {}): Promise<T> {
    const { type, target, after } = filters;
    return (await this.call<T>('GET', `/admin/audit${queryString({ type, target, after })}`)) as T;
  }

  /** Verifies or rejects a mechanic's certificate. */
  async decideMechanic(id: string, status: string): Promise<void> {
    await this.call('POST', `/admin/mechanics/${id}/verification`, { status });
  }

  /** Checks the mechanic's certificate against the register. */
  async checkCertificate<T = JsonRecord>(id: string): Promise<T> {
    return (await this.call<T>('POST', `/admin/mechanics/${id}/cert-check`, EMPTY_OBJECT)) as T;
  }

  /** Suspends or reinstates a mechanic; the reason is empty text when not given. */
  async setSuspension(id: string, suspend: boolean, reason?: string | null): Promise<void> {
    await this.call('POST', `/admin/mechanics/${id}/suspension`, { suspend, reason: reason ?? '' });
  }

  /** Clears the register re-check flag (a DELETE that carries a body). */
  async clearFaaRecheck(id: string, note: string): Promise<void> {
    await this.call('DELETE', `/admin/mechanics/${id}/faa-recheck`, { note });
  }

  /** Finds an account by email. */
  async lookupUser<T = JsonRecord>(email: string): Promise<T> {
    return (await this.call<T>('GET', `/admin/users?email=${encodeURIComponent(email)}`)) as T;
  }

  /** Runs a support action on an account; the reason is empty text when not given. */
  async supportAction<T = JsonRecord>(action: string, email: string, reason?: string | null): Promise<T> {
    return (await this.call<T>('POST', '/admin/users/support', { action, email, reason: reason ?? '' })) as T;
  }

  /** The incident reports on the desk. */
  async deskReports<T = JsonRecord>(): Promise<T> {
    return (await this.call<T>('GET', '/admin/incidents')) as T;
  }

  /** Acknowledges or closes a report; the note is empty text when not given. */
  async resolveReport(id: string, status: string, note?: string | null): Promise<void> {
    await this.call('POST', `/admin/incidents/${id}`, { status, note: note ?? '' });
  }

  /** The business figures. */
  async businessFigures<T = JsonRecord>(): Promise<T> {
    return (await this.call<T>('GET', '/admin/metrics')) as T;
  }

  /** The desk's configuration state. */
  async deskConfig<T = JsonRecord>(): Promise<T> {
    return (await this.call<T>('GET', '/admin/config')) as T;
  }

  /** Runs one configuration step. */
  async runConfigStep<T = JsonRecord>(step: string): Promise<T> {
    return (await this.call<T>('POST', `/admin/config/${step}`, EMPTY_OBJECT)) as T;
  }

  /** Sends an outbox message again. */
  async retryMessage<T = JsonRecord>(id: string): Promise<T> {
    return (await this.call<T>('POST', `/admin/outbox/${id}/retry`, EMPTY_OBJECT)) as T;
  }

  // ---------------------------------------------------------------- the pipeline

  /** One call through the request pipeline; yields the answer's `data`, or undefined. */
  private call<T>(method: string, path: string, body: unknown = NO_BODY, idempotencyKey?: string): Promise<T | undefined> {
    const call: PipelineCall = { method, path, body };
    if (idempotencyKey !== undefined) call.idempotencyKey = idempotencyKey;
    return this.send<T>(call, undefined, 0);
  }

  private async send<T>(call: PipelineCall, proof: string | undefined, attempt: number): Promise<T | undefined> {
    const token = this.tokens.get();
    const headers: Record<string, string> = {
      'X-Client-Platform': this.clientPlatform(),
      'X-Client-Version': this.version,
    };
    if (call.body !== NO_BODY) headers['Content-Type'] = 'application/json';
    if (token !== null) headers.Authorization = `Bearer ${token}`;
    if (call.idempotencyKey !== undefined) headers['Idempotency-Key'] = call.idempotencyKey;
    if (proof !== undefined) headers['X-Human-Proof'] = proof;
    const init: RequestInit = { method: call.method, headers };
    if (call.body !== NO_BODY) init.body = JSON.stringify(call.body);

    const answer = await this.exchange(`${this.baseUrl}${call.path}`, init, this.timeoutMs);
    if (answer.status === 204) return undefined;
    const envelope = answer.json as { data?: T; error?: unknown } | undefined;
    if (answer.status >= 200 && answer.status < 300) {
      return envelope !== null && typeof envelope === 'object' ? envelope.data : undefined;
    }
    if (answer.status === 401) this.tokens.set(null);
    const error = errorOf(envelope);
    if (error.code === 'human_check_required' && attempt < 2 && this.proveHuman) {
      const nextProof = await this.askForProof(error.details, call.body);
      if (nextProof !== null) return this.send<T>(call, nextProof, attempt + 1);
    }
    throw new ApiError(error.code ?? 'internal', error.message ?? SOMETHING_WENT_WRONG, answer.status, error.details);
  }

  /**
   * Sends one request and reads its whole answer under a time-out. No answer, or none in time,
   * is the "offline" error; an answer whose body is not JSON has `json` undefined. A 204's body is
   * never read.
   */
  private async exchange(url: string, init: RequestInit, timeoutMs: number): Promise<{ status: number; json: unknown }> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(new DOMException('The service did not answer in time.', 'TimeoutError')), timeoutMs);
    try {
      let response: Response;
      try {
        response = await this.fetchFn(url, { ...init, signal: controller.signal });
      } catch (failure) {
        throw ApiError.offline(controller.signal.aborted ? controller.signal.reason : failure);
      }
      if (response.status === 204) return { status: 204, json: undefined };
      let json: unknown;
      try {
        json = JSON.parse(await response.text());
      } catch (failure) {
        if (controller.signal.aborted) throw ApiError.offline(controller.signal.reason ?? failure);
        json = undefined;
      }
      return { status: response.status, json };
    } finally {
      clearTimeout(timer);
    }
  }

  private async askForProof(details: unknown, body: unknown): Promise<string | null> {
    const d = details !== null && typeof details === 'object' && !Array.isArray(details) ? (details as JsonRecord) : {};
    const layers = (typeof d.layers === 'string' ? d.layers : '')
      .split(',')
      .map((layer) => layer.trim())
      .filter((layer) => layer !== '');
    if (layers.length === 0 || !this.proveHuman) return null;
    const request: Parameters<ProofProvider>[0] = {
      action: typeof d.action === 'string' ? d.action : '',
      layers,
      siteOrigin: this.siteOrigin,
      body: body === NO_BODY ? 'null' : JSON.stringify(body),
    };
    if (d.cloudProjectNumber !== undefined && d.cloudProjectNumber !== null) request.cloudProjectNumber = String(d.cloudProjectNumber);
    try {
      const proof = await this.proveHuman(request);
      return typeof proof === 'string' && proof !== '' ? proof : null;
    } catch {
      // A check that breaks counts as declined: the caller gets the service's own error.
      return null;
    }
  }

  /** Puts a photo's bytes to the store: only `Content-Type`, no client headers, no token, no human check. */
  private async putToStore(uploadUrl: string, contentType: string, file: Blob): Promise<void> {
    const controller = new AbortController();
    const timeout = Math.max(this.timeoutMs, UPLOAD_TIMEOUT_MS);
    const timer = setTimeout(() => controller.abort(new DOMException('The upload did not finish in time.', 'TimeoutError')), timeout);
    let response: Response;
    try {
      response = await this.fetchFn(uploadUrl, {
        method: 'PUT',
        headers: { 'Content-Type': contentType },
        body: file,
        signal: controller.signal,
      });
    } catch (failure) {
      throw ApiError.offline(controller.signal.aborted ? controller.signal.reason : failure);
    } finally {
      clearTimeout(timer);
    }
    if (response.status < 200 || response.status >= 300) {
      throw new ApiError('invalid_request', UPLOAD_REFUSED, response.status);
    }
  }

  private async refreshCached<T>(key: string, path: string): Promise<CachedView<T>> {
    const data = await this.call<T>('GET', path);
    if (data !== undefined) this.cache.write(key, data);
    return { data: data as T, ageMs: null, stale: false };
  }

  private keepToken(answer: { token?: unknown } | undefined): void {
    if (answer && typeof answer.token === 'string' && answer.token !== '') this.tokens.set(answer.token);
  }

  /** Ends the session on this device: the token, then everything else the device holds. */
  private endLocally(): void {
    this.tokens.set(null);
    this.clearDevice?.();
  }
}

/** The parts of a service error the pipeline reads; missing or mistyped parts are left out. */
function errorOf(envelope: unknown): { code?: string; message?: string; details?: unknown } {
  if (envelope === null || typeof envelope !== 'object') return {};
  const error = (envelope as { error?: unknown }).error;
  if (error === null || typeof error !== 'object') return {};
  const e = error as JsonRecord;
  const out: { code?: string; message?: string; details?: unknown } = {};
  if (typeof e.code === 'string' && e.code !== '') out.code = e.code;
  if (typeof e.message === 'string' && e.message !== '') out.message = e.message;
  if (e.details !== undefined) out.details = e.details;
  return out;
}

function messageOf(answer: MessageAnswer | undefined): string {
  return typeof answer?.message === 'string' ? answer.message : '';
}

function urlOf(answer: UrlAnswer | undefined): string {
  return typeof answer?.url === 'string' ? answer.url : '';
}

function csvOf(answer: CsvExport | undefined): CsvExport {
  return { filename: answer?.filename ?? 'export.csv', csv: answer?.csv ?? '' };
}
