import * as v from 'valibot';
import { clientPlatformHeader } from '../platform/platform';
import type { Cache, CachedView, Clock } from '../storage/cache';
import type { OfflineQueue, QueueSender, ReplayReport } from '../storage/offlineQueue';
import type { QueuedWrite, QueuedWriteKind } from '../storage/queueStore';
import { MemoryStorage } from '../storage/memoryStorage';
import { accountOf, endSessionKeys, readDeviceAccount, writeDeviceAccount } from '../storage/owner';
import type { StorageSource } from '../storage/storage';
import type { TokenStore } from '../storage/tokenStore';
import { ApiError, SOMETHING_WENT_WRONG, UPLOAD_REFUSED } from './errors';
import {
  AccountSchema,
  AlertListSchema,
  CsvSchema,
  DeletionCheckSchema,
  DevicesSchema,
  MessageSchema,
  SignInSchema,
  TokenSchema,
  TwoStepSchema,
  type AccountRecord,
  type CsvExport,
  type DeletionCheck,
  type Device,
  type SignInAnswer,
  type TokenAnswer,
  type TwoStepState,
} from './records';
import type { FetchFn, JsonRecord, ProofProvider, SendResult } from './types';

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
  /**
   * The local storage that records whose data the device holds and the wishes of the session
   * (position sharing); memory when absent.
   */
  storage?: StorageSource;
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

/** What a call sends besides its method and path. */
export interface RequestOptions {
  /** The JSON body; none (and no `Content-Type`) when absent. */
  body?: unknown;
  /** Sent as `Idempotency-Key`. */
  idempotencyKey?: string;
}

/** The schema of an answer whose content is not read (writes that "yield nothing"). */
export const IgnoredAnswer = v.unknown();

/** A fresh write id: a random version-4 UUID where the web view offers one, else "w-{ms}-{random}". */
export function makeWriteId(now: Clock = Date.now): string {
  const crypto = globalThis.crypto as Crypto | undefined;
  if (typeof crypto?.randomUUID === 'function') return crypto.randomUUID();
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

/** What the pipeline hands back: the status and the envelope's `data` (undefined when none). */
interface PipelineAnswer {
  status: number;
  data: unknown;
}

/** A request body that is no body at all (no `Content-Type` either). */
const NO_BODY = undefined;

const defaultFetch: FetchFn = (input, init) => globalThis.fetch(input, init);

/**
 * The one object through which the client talks to the dispatch service. It adds the client
 * headers and the bearer token, unwraps the envelope, checks every answer against the schema of
 * the record asked for, turns every failure into an `ApiError`, forgets the token on 401, runs the
 * human check when asked, writes the main reads into the cache and parks messages in the offline
 * queue when there is no connection.
 *
 * Sessions never cross: each sign-in and each sign-out starts a new session number, and an answer
 * to a request of an earlier session writes nothing (no token, no cache entry) and reaches its
 * caller as a "session_ended" error, so a late answer never lands in the next person's session.
 *
 * Domain folders add their own operations as plain functions over `request` (see
 * client/README.md); the operations here are the ones the core itself needs.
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
  private readonly device: StorageSource;
  /** The number of the newest read asked for, per cache key. */
  private readonly cacheReads = new Map<string, number>();
  private sessionNumber = 0;
  /** The e-mail of a sign-in waiting for its second step. */
  private signingInAs: string | null = null;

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
    const memory = new MemoryStorage();
    this.device = options.storage ?? (() => memory);
  }

  /** True while the token store holds a token. */
  get signedIn(): boolean {
    return this.tokens.get() !== null;
  }

  /** The origin (scheme, host and port) of the base URL, which also serves the service's web pages. */
  get siteOrigin(): string {
    return new URL(this.baseUrl).origin;
  }

  /** The number of the current session; it changes at every sign-in and sign-out. */
  get session(): number {
    return this.sessionNumber;
  }

  /** A fresh write id (an idempotency key). */
  writeId(): string {
    return this.newWriteId();
  }

  // ---------------------------------------------------------------- the one request

  /**
   * One call through the whole request pipeline, its answer checked against `schema`: the
   * operation of every domain is built on this. An answer that does not fit the schema fails
   * with "bad_answer"; an answer that arrives after its session ended fails with "session_ended".
   */
  async request<S extends v.GenericSchema>(
    method: string,
    path: string,
    schema: S,
    options: RequestOptions = {},
  ): Promise<v.InferOutput<S>> {
    const call: PipelineCall = { method, path, body: 'body' in options ? options.body : NO_BODY };
    if (options.idempotencyKey !== undefined) call.idempotencyKey = options.idempotencyKey;
    const answer = await this.send(call, undefined, 0, this.sessionNumber);
    return checked(schema, answer.data, answer.status);
  }

  /** A write whose answer is not read. */
  async write(method: string, path: string, options: RequestOptions = {}): Promise<void> {
    await this.request(method, path, IgnoredAnswer, options);
  }

  /** Fetches a read, checks it, writes it to the cache under `key` (same session only) and yields a fresh view. */
  async refreshCached<S extends v.GenericSchema>(key: string, path: string, schema: S): Promise<CachedView<v.InferOutput<S>>> {
    const session = this.sessionNumber;
    const read = (this.cacheReads.get(key) ?? 0) + 1;
    this.cacheReads.set(key, read);
    const data = await this.request('GET', path, schema);
    if (session !== this.sessionNumber) throw ApiError.sessionEnded();
    // A late answer to an earlier read of the same key does not overwrite a newer one in the cache.
    if (this.cacheReads.get(key) === read) this.cache.write(key, data);
    return { data, ageMs: null, stale: false };
  }

  /** The cached entry as a stale view, or null; a cached value that does not fit the schema is dropped. */
  cachedView<S extends v.GenericSchema>(key: string, schema: S): CachedView<v.InferOutput<S>> | null {
    const view = this.cache.view(key);
    if (view === null) return null;
    const result = v.safeParse(schema, view.data);
    if (!result.success) {
      this.cache.forget(key);
      return null;
    }
    return { ...view, data: result.output };
  }

  /**
   * Changes a cached entry in place, keeping when it was stored, so that a local addition never
   * makes an old entry look fresh; nothing when the key is not cached or does not fit the schema.
   */
  updateCached<S extends v.GenericSchema>(key: string, schema: S, change: (value: v.InferOutput<S>) => unknown): void {
    const entry = this.cache.read(key);
    if (entry === null) return;
    const result = v.safeParse(schema, entry.value);
    if (!result.success) {
      this.cache.forget(key);
      return;
    }
    this.cache.write(key, change(result.output), entry.storedAt);
  }

  /**
   * Sends a write with a fresh idempotency key. Without a connection the write waits in the
   * offline queue under that same key and the result says it was not delivered.
   */
  async writeOrQueue(kind: QueuedWriteKind, method: string, path: string, body: unknown): Promise<SendResult> {
    const writeId = this.newWriteId();
    try {
      await this.write(method, path, { body, idempotencyKey: writeId });
      return { delivered: true };
    } catch (failure) {
      if (!(failure instanceof ApiError) || failure.code !== 'offline' || !this.queue) throw failure;
      this.queue.enqueue({ id: writeId, kind, method, path, body });
      return { delivered: false };
    }
  }

  // ---------------------------------------------------------------- session and account

  /** Signs in; stores the token when the answer carries one (else a second step is needed). */
  async signIn(email: string, password: string, deviceLabel: string): Promise<SignInAnswer> {
    const answer = await this.request('POST', '/auth/session', v.nullish(SignInSchema, {}), { body: { email, password, deviceLabel } });
    this.signingInAs = email;
    return this.keepToken(answer, email);
  }

  /** Completes sign-in with the second-step code; stores the token. */
  async completeMfa(challengeToken: string, code: string, deviceLabel: string): Promise<TokenAnswer> {
    return this.keepToken(
      await this.request('POST', '/auth/session/mfa', v.nullish(TokenSchema, {}), { body: { challengeToken, code, deviceLabel } }),
      this.signingInAs,
    );
  }

  /**
   * Ends the session: the request is sent with the token, then the device is cleared at once,
   * without waiting for the answer, so the next person never waits on the network.
   */
  signOut(): Promise<void> {
    this.tellAndEnd('/auth/session');
    return Promise.resolve();
  }

  /** Creates an operator account; stores the token. */
  async signUp(fullName: string, email: string, password: string, deviceLabel: string): Promise<TokenAnswer> {
    return this.keepToken(
      await this.request('POST', '/auth/signup', v.nullish(TokenSchema, {}), { body: { fullName, email, password, deviceLabel } }),
      email,
    );
  }

  /** Sends a mechanic application (every form field plus `deviceLabel`); stores the token. */
  async applyAsMechanic(form: JsonRecord, deviceLabel: string): Promise<TokenAnswer> {
    return this.keepToken(
      await this.request('POST', '/auth/signup/mechanic', v.nullish(TokenSchema, {}), { body: { ...form, deviceLabel } }),
      typeof form.email === 'string' ? form.email : null,
    );
  }

  /** Asks for a password-reset mail; yields the sentence to show. */
  async requestPasswordReset(email: string): Promise<string> {
    return (await this.request('POST', '/auth/password-reset', MessageSchema, { body: { email } }))?.message ?? '';
  }

  /**
   * Fetches the account record and writes it to the cache as `me` (same session only). The record
   * names the account the device's data now belongs to (its address may have changed since sign-in).
   */
  async me(): Promise<AccountRecord> {
    const record = (await this.refreshCached('me', '/me', AccountSchema)).data;
    writeDeviceAccount(this.device, accountOf(record.user.email));
    return record;
  }

  /** The cached account record, or null; a cached record that is not an account is dropped. */
  cachedMe(): AccountRecord | null {
    return this.cachedView('me', AccountSchema)?.data ?? null;
  }

  /** Changes the account's name (and a mechanic's home base and service radius). */
  async updateProfile(fields: { fullName: string; homeBaseAirport?: string; serviceRadius?: number | string }): Promise<void> {
    await this.write('PATCH', '/me', { body: fields });
  }

  /** The account's signed-in devices. */
  async devices(): Promise<Device[]> {
    return (await this.request('GET', '/me/devices', DevicesSchema)).devices;
  }

  /** Signs one device out. */
  async revokeDevice(id: string): Promise<void> {
    await this.write('DELETE', `/me/devices/${id}`);
  }

  /** Signs every device out; like `signOut`, this device is cleared as soon as the request is sent. */
  signOutEverywhere(): Promise<void> {
    this.tellAndEnd('/me/devices');
    return Promise.resolve();
  }

  /** Whether the account may be deleted, and why not. */
  async deletionCheck(): Promise<DeletionCheck> {
    return this.request('GET', '/me/deletion', DeletionCheckSchema);
  }

  /** Deletes the account; on success the device is signed out and cleared. Yields the sentence to show. */
  async deleteAccount(password: string): Promise<string> {
    const answer = await this.request('POST', '/me/deletion', MessageSchema, { body: { password } });
    this.endLocally();
    return answer?.message ?? '';
  }

  /** The two-step sign-in state. */
  async twoStep(): Promise<TwoStepState> {
    return this.request('GET', '/me/two-step', TwoStepSchema);
  }

  /** Runs a two-step action; `code` is sent only when it is non-empty. Yields the new state. */
  async twoStepAction(action: string, code?: string | null): Promise<TwoStepState> {
    return this.request('POST', '/me/two-step', TwoStepSchema, { body: code ? { action, code } : { action } });
  }

  /** Sends the email confirmation again; yields the sentence to show. */
  async resendEmailConfirmation(): Promise<string> {
    return (await this.request('POST', '/me/email-confirmation', MessageSchema))?.message ?? '';
  }

  /** New desktop alerts since the cursor (all when there is none). */
  async desktopAlerts(since?: string | null): Promise<v.InferOutput<typeof AlertListSchema>> {
    return this.request('GET', `/me/alerts${queryString({ since })}`, AlertListSchema);
  }

  /** Fetches a CSV export; a missing file name reads "export.csv". */
  async csv(path: string): Promise<CsvExport> {
    const answer = await this.request('GET', path, v.nullish(CsvSchema, {}));
    return { filename: answer.filename ?? 'export.csv', csv: answer.csv ?? '' };
  }

  // ---------------------------------------------------------------- the offline queue

  /** How many writes wait in the offline queue; 0 without a queue. */
  pendingWrites(): number {
    return this.queue ? this.queue.pending().length : 0;
  }

  /**
   * Replays the offline queue through the request pipeline, each write with its id as idempotency
   * key; null without a queue. `onFailure` hears each write that failed and whether it stays
   * queued to try again. A replay that is running when the session ends stops there: the next
   * write is not sent with the next person's token.
   */
  async flushQueue(onFailure?: (write: QueuedWrite, failure: unknown, retryable: boolean) => void): Promise<ReplayReport | null> {
    if (!this.queue) return null;
    const session = this.sessionNumber;
    const sender: QueueSender = async (write) => {
      // Without this session's token nothing is sent: the writes wait for their own account.
      if (session !== this.sessionNumber || !this.signedIn) return { ok: false, status: 0, retryable: true };
      try {
        await this.write(write.method, write.path, { body: write.body, idempotencyKey: write.id });
        return { ok: true };
      } catch (failure) {
        const known = failure instanceof ApiError;
        // A 401 keeps the write too: it waits for its own account to sign in again.
        const retryable = known ? failure.retryable || failure.code === 'session_ended' || failure.status === 401 : true;
        onFailure?.(write, failure, retryable);
        return { ok: false, status: known ? failure.status : 0, retryable };
      }
    };
    return this.queue.flush(sender);
  }

  // ---------------------------------------------------------------- uploads

  /** Puts bytes to an upload address: only `Content-Type`, no client headers, no token, no human check. */
  async upload(uploadUrl: string, contentType: string, file: Blob): Promise<void> {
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

  // ---------------------------------------------------------------- the pipeline

  /**
   * One request and its repeats. Everything up to handing the request to the transport runs
   * before the first `await`, so a caller that ends the session right after calling has already
   * sent the request with the session's token.
   */
  private async send(call: PipelineCall, proof: string | undefined, attempt: number, session: number): Promise<PipelineAnswer> {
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
    if (session !== this.sessionNumber) throw ApiError.sessionEnded();
    if (answer.status === 204) return { status: 204, data: undefined };
    const envelope = answer.json;
    if (answer.status >= 200 && answer.status < 300) {
      const data = envelope !== null && typeof envelope === 'object' ? (envelope as { data?: unknown }).data : undefined;
      return { status: answer.status, data };
    }
    // Only the token this request carried is forgotten: a 401 to a request sent before a fresh
    // sign-in (the alert poller's, say) must not sign the new session out.
    if (answer.status === 401 && token !== null && this.tokens.get() === token) this.sessionLost();
    const error = errorOf(envelope);
    if (error.code === 'human_check_required' && attempt < 2 && this.proveHuman) {
      const nextProof = await this.askForProof(error.details, call.body);
      if (session !== this.sessionNumber) throw ApiError.sessionEnded();
      if (nextProof !== null) return this.send(call, nextProof, attempt + 1, session);
    }
    throw new ApiError(error.code ?? 'internal', error.message ?? SOMETHING_WENT_WRONG, answer.status, error.details);
  }

  /**
   * Sends one request and reads its whole answer under a time-out. No answer, or none in time, or
   * a body cut off in transit, is the "offline" error; only a whole body that is not JSON counts as
   * no body (`json` undefined). A 204's body is never read.
   */
  private async exchange(url: string, init: RequestInit, timeoutMs: number): Promise<{ status: number; json: unknown }> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(new DOMException('The service did not answer in time.', 'TimeoutError')), timeoutMs);
    try {
      let response: Response;
      let text: string | null = null;
      try {
        response = await this.fetchFn(url, { ...init, signal: controller.signal });
        if (response.status !== 204) text = await response.text();
      } catch (failure) {
        throw ApiError.offline(controller.signal.aborted ? controller.signal.reason : failure);
      }
      if (text === null) return { status: response.status, json: undefined };
      let json: unknown;
      try {
        json = JSON.parse(text);
      } catch {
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
    const project = d.cloudProjectNumber;
    if (typeof project === 'string' || typeof project === 'number') request.cloudProjectNumber = String(project);
    try {
      const proof = await this.proveHuman(request);
      return typeof proof === 'string' && proof !== '' ? proof : null;
    } catch {
      // A check that breaks counts as declined: the caller gets the service's own error.
      return null;
    }
  }

  /**
   * Stores the answer's token, which starts a new session; yields the answer. When the account
   * signing in (named by the address it signed in with) is not the one whose data the device
   * holds, or either is unknown, the device is cleared first: the previous account's cached
   * records and lists and its messages waiting offline go, and are never shown to or sent as this one.
   */
  private keepToken<A extends { token?: string | null | undefined }>(answer: A, email: string | null): A {
    if (typeof answer.token === 'string' && answer.token !== '') {
      const account = email === null ? null : accountOf(email);
      const holder = readDeviceAccount(this.device) ?? this.cachedAccount();
      this.sessionNumber += 1;
      if (account === null || account !== holder) this.clearDevice?.();
      endSessionKeys(this.device);
      this.signingInAs = null;
      this.tokens.set(answer.token);
      writeDeviceAccount(this.device, account);
    }
    return answer;
  }

  /** The account of the cached record, for a device that holds data from before accounts were recorded. */
  private cachedAccount(): string | null {
    const me = this.cachedMe();
    return me === null ? null : accountOf(me.user.email);
  }

  /**
   * The service no longer takes this session's token: it is forgotten, and so are the session's
   * wishes (position sharing). The account's cache and queue stay for when it signs in again.
   */
  private sessionLost(): void {
    this.tokens.set(null);
    endSessionKeys(this.device);
  }

  /** Sends a DELETE that ends the session on the service, then ends it here without waiting for the answer. */
  private tellAndEnd(path: string): void {
    // The request leaves with the token before the device is cleared; its answer is not awaited.
    this.write('DELETE', path).catch(() => {
      // Nothing to do: this device is signed out whatever the service answers.
    });
    this.endLocally();
  }

  /** Ends the session on this device: a new session number, the token, then everything else the device holds. */
  private endLocally(): void {
    this.sessionNumber += 1;
    this.tokens.set(null);
    endSessionKeys(this.device);
    this.clearDevice?.();
  }
}

/** The answer's data checked against the schema; a mismatch is the "bad_answer" error. */
function checked<S extends v.GenericSchema>(schema: S, data: unknown, status: number): v.InferOutput<S> {
  const result = v.safeParse(schema, data);
  if (!result.success) throw ApiError.badAnswer(status, result.issues);
  return result.output;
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
