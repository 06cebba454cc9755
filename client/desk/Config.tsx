import type { ComponentChildren } from 'preact';
import { useCallback, useEffect, useState } from 'preact/hooks';
import type { ScreenProps } from '../core/app/registry';
import { formatDateTime } from '../core/format';
import { useNewestRead } from '../core/screen';
import {
  buildName,
  deskConfig,
  deviceCount,
  DRAIN_STEP,
  isUrgent,
  lineStep,
  NOT_REVIVED,
  retryMessage,
  REVIVED,
  runConfigStep,
  setupDisclosure,
  staleDevices,
  stateChip,
  summaryWords,
  type Build,
  type ConfigLine,
  type DeadLetter,
  type DeskConfig,
  type HandStep,
} from './config';
import { sectionLoadFailure } from './failure';
import { useDeskAction } from './hooks';
import { ActionNotice, LoadBanner, type Notice } from './pieces';

/*
 * Configuration: every outside service the dispatch service depends on, with its state and how to
 * set it up, the jobs run by hand, the client builds in use and the e-mails that gave up. Loaded on
 * opening and on every window focus. Actions run one at a time; each that got an answer, whatever
 * it said, reloads the page so that its effect shows; a request that failed does not.
 */
export function ConfigSection({ api, nav }: Pick<ScreenProps, 'api' | 'nav'>) {
  const [config, setConfig] = useState<DeskConfig | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  // Only the newest load's answer is shown: a focus may overtake the reload after an action.
  const reads = useNewestRead();

  const load = useCallback(() => {
    const newest = reads.begin();
    deskConfig(api).then(
      (answer) => {
        if (!newest()) return;
        setConfig(answer);
        setFailure(null);
      },
      (error: unknown) => {
        if (!newest()) return;
        const outcome = sectionLoadFailure(error, 'Configuration');
        if (outcome.kind === 'signedOut') nav.signedOut();
        else setFailure(outcome.text);
      },
    );
  }, [api, nav, reads]);

  useEffect(() => {
    load();
    window.addEventListener('focus', load);
    return () => window.removeEventListener('focus', load);
  }, [load]);

  const actions = useDeskAction(load);
  // Where the last action's notice shows: under its line, under the drain, or above the dead letters.
  const [place, setPlace] = useState<string | null>(null);
  const run = (key: string, perform: () => Promise<Notice>) => {
    if (actions.busy !== null) return;
    setPlace(key);
    void actions.run(key, perform);
  };
  const step = (hand: HandStep) => () =>
    run(`step:${hand.step}`, async () => {
      const result = await runConfigStep(api, hand.step);
      return { text: result.message, bad: !result.ok };
    });
  const retry = (letter: DeadLetter) =>
    run(`retry:${letter.id}`, async () => {
      const { revived } = await retryMessage(api, letter.id);
      return revived ? { text: REVIVED, bad: false } : { text: NOT_REVIVED, bad: true };
    });
  const noticeAt = (key: (k: string) => boolean) => <ActionNotice notice={place !== null && key(place) ? actions.notice : null} />;
  const controls: Controls = { busy: actions.busy, run: step };

  return (
    <div class="stack-lg">
      <p class="lede">
        Every third party this app depends on, and what it is doing right now. Nothing here is probed — each line is evidence from real
        work, so a queue that is not draining is what proves email is broken.
      </p>
      <LoadBanner text={failure} />
      {config === null ? (
        failure === null && <p class="lede">Loading configuration…</p>
      ) : (
        <>
          <Summary summary={config.summary} />
          <ul class="stack" aria-label="Outside services">
            {config.lines.map((line) => {
              const hand = lineStep(line);
              return (
                <ConfigPanel key={line.key} line={line} hand={hand} controls={controls}>
                  {hand && noticeAt((k) => k === `step:${hand.step}`)}
                </ConfigPanel>
              );
            })}
          </ul>
          <section class="panel stack" aria-label="Queued email">
            <p>Queued email is retried on a schedule. This runs the drain immediately.</p>
            <div class="actions">
              <StepButton hand={DRAIN_STEP} controls={controls} />
            </div>
            {noticeAt((k) => k === `step:${DRAIN_STEP.step}`)}
          </section>
          <InstalledApps builds={config.builds} minimumVersion={config.minimumVersion ?? null} />
          {noticeAt((k) => k.startsWith('retry:'))}
          {config.deadLetters.length > 0 && <DeadLetters letters={config.deadLetters} busy={actions.busy} onRetry={retry} />}
        </>
      )}
      <p class="meta">
        Set these in your host's environment and redeploy — see DEPLOY.md. Values are never shown here: this page reports whether a thing
        works, not what its key is.
      </p>
    </div>
  );
}

function Summary({ summary }: { summary: DeskConfig['summary'] }) {
  const words = summaryWords(summary);
  if (words.kind === 'ok') {
    return (
      <p class="desk-callout">
        <strong>{words.strong}</strong>
      </p>
    );
  }
  return (
    <p class={words.kind === 'warning' ? 'desk-warning' : 'desk-callout'} role={words.kind === 'warning' ? 'alert' : undefined}>
      <strong>{words.strong}</strong>
      {words.rest}
    </p>
  );
}

/** The action in progress, if any, and how to start a hand-run step. */
interface Controls {
  busy: string | null;
  run: (hand: HandStep) => () => void;
}

function StepButton({ hand, controls }: { hand: HandStep; controls: Controls }) {
  const running = controls.busy === `step:${hand.step}`;
  return (
    <button type="button" class="secondary" disabled={controls.busy !== null} onClick={controls.run(hand)}>
      {running ? hand.running : hand.button}
    </button>
  );
}

interface ConfigPanelProps {
  line: ConfigLine;
  hand: HandStep | null;
  controls: Controls;
  children?: ComponentChildren;
}

function ConfigPanel({ line, hand, controls, children }: ConfigPanelProps) {
  const chip = stateChip(line.state);
  const id = `config-${line.key}`;
  return (
    <li class={isUrgent(line) ? 'panel stack desk-config-line urgent' : 'panel stack desk-config-line'}>
      <div class="desk-config-head">
        <strong id={id}>{line.label}</strong>
        <span class={chip.tone === 'plain' ? 'desk-chip' : `desk-chip ${chip.tone}`}>{chip.text}</span>
      </div>
      {line.detail && <p>{line.detail}</p>}
      {line.setup && <Setup setup={line.setup} />}
      {hand && (
        <div class="actions">
          <StepButton hand={hand} controls={controls} />
        </div>
      )}
      {children}
    </li>
  );
}

function Setup({ setup }: { setup: NonNullable<ConfigLine['setup']> }) {
  const disclosure = setupDisclosure(setup);
  return (
    <>
      {setup.onPurpose && (
        <p>
          <strong>Off on purpose.</strong> {setup.onPurpose}
        </p>
      )}
      {setup.waitsOn && (
        <p>
          <strong>Waits on:</strong> {setup.waitsOn}
        </p>
      )}
      {setup.steps.length > 0 && (
        <details class="desk-setup" open={disclosure.open}>
          <summary>{disclosure.title}</summary>
          <ol>
            {setup.steps.map((s, i) => (
              <li key={i}>{s}</li>
            ))}
          </ol>
        </details>
      )}
    </>
  );
}

function InstalledApps({ builds, minimumVersion }: { builds: Build[]; minimumVersion: string | null }) {
  return (
    <section class="section stack" aria-labelledby="config-builds">
      <h2 id="config-builds" class="desk-heading">
        Installed apps
      </h2>
      <p class="meta">Signed-in app builds used in the last 30 days. The only way to tell whether an update reached anybody.</p>
      {minimumVersion ? (
        <p>
          Builds older than <strong>{minimumVersion}</strong> (CLIENT_MIN_VERSION) can read but cannot accept, close out, correct or cancel
          {staleDevices(builds)}.
        </p>
      ) : (
        <p>No oldest-build line is drawn (CLIENT_MIN_VERSION), so every build is trusted with everything.</p>
      )}
      {builds.length === 0 ? (
        <p class="desk-empty">No app has been used in that time.</p>
      ) : (
        <ul class="desk-builds" aria-label="App builds">
          {builds.map((b) => (
            <li key={`${b.platform ?? ''}|${b.version ?? ''}`}>
              <span>
                {buildName(b)}
                {b.stale && <span class="error"> · refused irreversible operations</span>}
              </span>
              <span class="meta">{deviceCount(b.devices)}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

interface DeadLettersProps {
  letters: DeadLetter[];
  busy: string | null;
  onRetry: (letter: DeadLetter) => void;
}

function DeadLetters({ letters, busy, onRetry }: DeadLettersProps) {
  return (
    <section class="desk-alert stack" aria-labelledby="config-dead">
      <h2 id="config-dead" class="desk-alert-head">
        Messages that gave up
      </h2>
      <p>
        These were retried until the schedule stopped trying. Each one is somebody who was not told something. Fix whatever broke, then
        retry — or contact them directly.
      </p>
      <ul class="stack" aria-label="Messages that gave up">
        {letters.map((m) => (
          <li key={m.id} class="desk-dead-letter">
            <div class="stack-xs">
              <strong>{m.subject}</strong>
              <span class="meta">
                {m.kind} · {m.recipient} · {m.attempts} attempts · {formatDateTime(m.createdAt)}
              </span>
              {m.lastError && <span class="desk-dead-error">{m.lastError}</span>}
            </div>
            <button
              type="button"
              class="secondary"
              disabled={busy !== null}
              aria-label={busy === `retry:${m.id}` ? undefined : `Retry: ${m.subject}`}
              onClick={() => onRetry(m)}
            >
              {busy === `retry:${m.id}` ? 'Retrying…' : 'Retry'}
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
