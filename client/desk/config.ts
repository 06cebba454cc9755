import * as v from 'valibot';
import type { ApiClient } from '../core/api';
import { plural } from '../jobs/books/words';

/*
 * The desk's view of the service's own health: every outside service with its state and how to set
 * it up, the client builds in use and the e-mails that gave up; the steps run by hand and the retry
 * of one e-mail; and the words that depend only on these records.
 */

const text = v.string();
const maybeText = v.nullish(v.string());
const count = v.number();

export const ConfigLineSchema = v.looseObject({
  key: text,
  label: text,
  state: text,
  detail: v.optional(text, ''),
  setup: v.nullish(
    v.looseObject({
      onPurpose: maybeText,
      waitsOn: maybeText,
      steps: v.optional(v.array(text), []),
    }),
  ),
});
export type ConfigLine = v.InferOutput<typeof ConfigLineSchema>;

export const BuildSchema = v.looseObject({
  platform: maybeText,
  version: maybeText,
  devices: count,
  stale: v.optional(v.boolean(), false),
});
export type Build = v.InferOutput<typeof BuildSchema>;

export const DeadLetterSchema = v.looseObject({
  id: text,
  subject: v.optional(text, ''),
  kind: v.optional(text, ''),
  recipient: v.optional(text, ''),
  attempts: v.optional(count, 0),
  createdAt: text,
  lastError: maybeText,
});
export type DeadLetter = v.InferOutput<typeof DeadLetterSchema>;

export const ConfigSummarySchema = v.looseObject({
  broken: v.optional(count, 0),
  total: count,
  working: count,
  toDo: v.optional(count, 0),
  onPurpose: v.optional(count, 0),
});
export type ConfigSummary = v.InferOutput<typeof ConfigSummarySchema>;

export const DeskConfigSchema = v.looseObject({
  summary: ConfigSummarySchema,
  lines: v.array(ConfigLineSchema),
  builds: v.optional(v.array(BuildSchema), []),
  minimumVersion: maybeText,
  deadLetters: v.optional(v.array(DeadLetterSchema), []),
});
export type DeskConfig = v.InferOutput<typeof DeskConfigSchema>;

export const StepResultSchema = v.looseObject({ ok: v.boolean(), message: text });
export type StepResult = v.InferOutput<typeof StepResultSchema>;

export const RetryResultSchema = v.looseObject({ revived: v.boolean() });

/** What the desk knows of every outside service, the builds in use and the e-mails that gave up. */
export function deskConfig(api: ApiClient): Promise<DeskConfig> {
  return api.request('GET', '/admin/config', DeskConfigSchema);
}

/** Runs one service job by hand ("airports", "faa", "alert", "drain"): whether it worked, in a sentence. */
export function runConfigStep(api: ApiClient, step: string): Promise<StepResult> {
  return api.request('POST', `/admin/config/${step}`, StepResultSchema, { body: {} });
}

/** Puts an e-mail that gave up back in the queue: whether it was (not when it was queued or sent already). */
export function retryMessage(api: ApiClient, id: string): Promise<{ revived: boolean }> {
  return api.request('POST', `/admin/outbox/${id}/retry`, RetryResultSchema, { body: {} });
}

/** The chip of a line's state: its words and tone; a state the client does not know reads as it comes. */
export function stateChip(state: string): { text: string; tone: 'alert' | 'plain' | 'ok' } {
  switch (state) {
    case 'down':
      return { text: 'Down', tone: 'alert' };
    case 'degraded':
      return { text: 'Degraded', tone: 'alert' };
    case 'not_configured':
      return { text: 'Not configured', tone: 'plain' };
    case 'ok':
      return { text: 'Working', tone: 'ok' };
    default:
      return { text: state, tone: 'plain' };
  }
}

/** A line that is down or degraded is drawn urgent. */
export function isUrgent(line: ConfigLine): boolean {
  return line.state === 'down' || line.state === 'degraded';
}

/** A step the desk runs by hand: the step sent, its button and the label while it runs. */
export interface HandStep {
  step: string;
  button: string;
  running: string;
}

/** The hand-run step of each line that has one, by line key. */
export const LINE_STEPS: Readonly<Record<string, HandStep>> = {
  airports: { step: 'airports', button: 'Import every airport', running: 'Importing… (a minute or two)' },
  faa: { step: 'faa', button: 'Check the FAA now', running: 'Checking… (a new file takes a minute or two)' },
  alerting: { step: 'alert', button: 'Send a test alert', running: 'Sending…' },
};

/** The drain of queued e-mail, on a panel of its own. */
export const DRAIN_STEP: HandStep = { step: 'drain', button: 'Send queued email now', running: 'Sending…' };

/** The line's hand-run step, if it shows one: alerting has nothing to test while it is not configured. */
export function lineStep(line: ConfigLine): HandStep | null {
  if (line.key === 'alerting' && line.state === 'not_configured') return null;
  return Object.hasOwn(LINE_STEPS, line.key) ? LINE_STEPS[line.key]! : null;
}

/**
 * The summary over the lines: a warning while any is broken, a callout while some are not working
 * but none is broken, and plain good news when everything works. `strong` is drawn bold.
 */
export function summaryWords(s: ConfigSummary): { kind: 'warning' | 'callout' | 'ok'; strong: string; rest: string } {
  if (s.broken > 0) {
    return {
      kind: 'warning',
      strong: `${s.broken} of ${s.total} not working.`,
      rest: ' Stop trusting those channels and pick up the phone.',
    };
  }
  if (s.working < s.total) {
    const toDo = s.toDo > 0 ? `, ${s.toDo} still to set up` : '';
    const onPurpose = s.onPurpose > 0 ? `, ${s.onPurpose} off on purpose` : '';
    return {
      kind: 'callout',
      strong: `${s.working} of ${s.total} working`,
      rest: `${toDo}${onPurpose}. Nothing is broken. Each line below that is not on says how to turn it on.`,
    };
  }
  return { kind: 'ok', strong: 'Everything is configured and working.', rest: '' };
}

/** The setup's disclosure: its title, and whether it starts open. */
export function setupDisclosure(setup: NonNullable<ConfigLine['setup']>): { title: string; open: boolean } {
  return {
    title: setup.onPurpose ? 'If you decide to turn it on' : 'How to turn it on',
    open: !setup.onPurpose && !setup.waitsOn,
  };
}

/** " — {n} device{s} below it right now" over every stale build, or empty when none is in use. */
export function staleDevices(builds: readonly Build[]): string {
  const n = builds.filter((b) => b.stale).reduce((sum, b) => sum + b.devices, 0);
  return n > 0 ? ` — ${n} device${plural(n).s} below it right now` : '';
}

/** "{platform} · {version}", with words for the builds that did not say. */
export function buildName(build: Build): string {
  return `${build.platform ?? 'Unknown platform'} · ${build.version ?? 'from before builds reported a version'}`;
}

/** "{n} device{s}". */
export function deviceCount(n: number): string {
  return `${n} device${plural(n).s}`;
}

export const REVIVED = 'Back in the queue. It sends on the next drain.';
export const NOT_REVIVED = 'It was already back in the queue, or sent.';
