import { fireEvent, render, screen, within } from '@testing-library/preact';
import * as v from 'valibot';
import type { Navigator } from '../core/app/registry';
import { fail, ok, setupApi, type StubAnswer } from '../core/api/testing';
import { ConfigSection } from './Config';
import { ConfigLineSchema, lineStep, setupDisclosure, staleDevices, stateChip, summaryWords, type Build } from './config';
import { CONFIG } from './testing';

describe('configuration words', () => {
  it.each([
    {
      name: 'one broken',
      summary: { broken: 1, total: 4, working: 1, toDo: 1, onPurpose: 1 },
      out: { kind: 'warning', strong: '1 of 4 not working.', rest: ' Stop trusting those channels and pick up the phone.' },
    },
    {
      name: 'some to set up and some off on purpose',
      summary: { broken: 0, total: 5, working: 2, toDo: 2, onPurpose: 1 },
      out: {
        kind: 'callout',
        strong: '2 of 5 working',
        rest: ', 2 still to set up, 1 off on purpose. Nothing is broken. Each line below that is not on says how to turn it on.',
      },
    },
    {
      name: 'only some to set up',
      summary: { broken: 0, total: 5, working: 4, toDo: 1, onPurpose: 0 },
      out: {
        kind: 'callout',
        strong: '4 of 5 working',
        rest: ', 1 still to set up. Nothing is broken. Each line below that is not on says how to turn it on.',
      },
    },
    {
      name: 'only some off on purpose',
      summary: { broken: 0, total: 5, working: 4, toDo: 0, onPurpose: 1 },
      out: {
        kind: 'callout',
        strong: '4 of 5 working',
        rest: ', 1 off on purpose. Nothing is broken. Each line below that is not on says how to turn it on.',
      },
    },
    {
      name: 'everything working',
      summary: { broken: 0, total: 5, working: 5, toDo: 0, onPurpose: 0 },
      out: { kind: 'ok', strong: 'Everything is configured and working.', rest: '' },
    },
  ])('the summary with $name', ({ summary, out }) => {
    expect(summaryWords(summary)).toEqual(out);
  });

  it.each([
    { state: 'down', chip: { text: 'Down', tone: 'alert' } },
    { state: 'degraded', chip: { text: 'Degraded', tone: 'alert' } },
    { state: 'not_configured', chip: { text: 'Not configured', tone: 'plain' } },
    { state: 'ok', chip: { text: 'Working', tone: 'ok' } },
    { state: 'paused', chip: { text: 'paused', tone: 'plain' } },
  ])('the state $state has the chip $chip.text', ({ state, chip }) => {
    expect(stateChip(state)).toEqual(chip);
  });

  it.each([
    { key: 'airports', state: 'ok', button: 'Import every airport' },
    { key: 'faa', state: 'down', button: 'Check the FAA now' },
    { key: 'alerting', state: 'ok', button: 'Send a test alert' },
    { key: 'alerting', state: 'degraded', button: 'Send a test alert' },
    { key: 'alerting', state: 'not_configured', button: null },
    { key: 'mail', state: 'ok', button: null },
    { key: 'constructor', state: 'ok', button: null },
    { key: 'toString', state: 'down', button: null },
  ])('the $key line while $state has the button $button', ({ key, state, button }) => {
    const step = lineStep(v.parse(ConfigLineSchema, { key, label: key, state }));
    expect(step === null ? null : step.button).toBe(button);
  });

  it.each([
    { setup: { steps: ['a'] }, out: { title: 'How to turn it on', open: true } },
    { setup: { waitsOn: 'A contract.', steps: ['a'] }, out: { title: 'How to turn it on', open: false } },
    { setup: { onPurpose: 'Not wanted yet.', steps: ['a'] }, out: { title: 'If you decide to turn it on', open: false } },
  ])('the set-up disclosure of $setup', ({ setup, out }) => {
    expect(setupDisclosure({ onPurpose: null, waitsOn: null, ...setup })).toEqual(out);
  });

  const build = (devices: number, stale: boolean): Build => ({ platform: 'windows', version: '0.1.0', devices, stale });
  it.each([
    {
      name: 'two stale builds of 3 and 2 devices',
      builds: [build(3, true), build(2, true), build(9, false)],
      text: ' — 5 devices below it right now',
    },
    { name: 'one stale device', builds: [build(1, true)], text: ' — 1 device below it right now' },
    { name: 'no stale build', builds: [build(4, false)], text: '' },
  ])('$name', ({ builds, text }) => {
    expect(staleDevices(builds)).toBe(text);
  });
});

/** The answers of the service in the order asked; the config's own reloads included. */
function mount(...answers: StubAnswer[]) {
  const setup = setupApi({ token: 't', answers });
  const nav = { signedOut: vi.fn() } as unknown as Navigator;
  render(<ConfigSection api={setup.api} nav={nav} />);
  const asked = () => setup.requests.map((r) => `${r.method} ${new URL(r.url).pathname.replace('/api/v1', '')}`);
  return { ...setup, nav, asked };
}

/** An answer that waits until the test lets it go. */
function held(response: () => Response) {
  let release = () => {};
  const answer: StubAnswer = () => new Promise<Response>((resolve) => (release = () => resolve(response())));
  return { answer, release: () => release() };
}

const panelOf = (label: string) => screen.getByText(label, { selector: 'strong' }).closest('li')!;

describe('the configuration section', () => {
  it('shows the summary, a panel per line with its chip and set-up, the builds and the e-mails that gave up', async () => {
    mount(ok(CONFIG));
    expect(await screen.findByText('2 of 5 not working.')).toBeVisible();
    expect(within(panelOf('Email')).getByText('Down')).toHaveClass('alert');
    expect(panelOf('Email')).toHaveClass('urgent');
    expect(within(panelOf('Airports')).getByText('Working')).toHaveClass('ok');
    expect(within(panelOf('Airports')).getByRole('button', { name: 'Import every airport' })).toBeEnabled();
    // Alerting waits on something and has no test while it is not configured.
    const alerting = panelOf('Alerting');
    expect(within(alerting).queryByRole('button')).toBeNull();
    expect(alerting).toHaveTextContent('Waits on: A chat workspace to post into.');
    expect(alerting.querySelector('details')).not.toHaveAttribute('open');
    expect(within(alerting).getByText('How to turn it on')).toBeInTheDocument();
    const sms = panelOf('Text messages');
    expect(sms).toHaveTextContent('Off on purpose. Operators are e-mailed instead.');
    expect(within(sms).getByText('If you decide to turn it on')).toBeInTheDocument();
    expect(screen.getByText('Builds older than', { exact: false })).toHaveTextContent(
      'Builds older than 0.2.0 (CLIENT_MIN_VERSION) can read but cannot accept, close out, correct or cancel — 5 devices below it right now.',
    );
    expect(
      within(screen.getByRole('list', { name: 'App builds' }))
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual([
      'windows · 0.2.24 devices',
      'windows · 0.1.0 · refused irreversible operations3 devices',
      'Unknown platform · from before builds reported a version · refused irreversible operations2 devices',
    ]);
    const dead = within(screen.getByRole('list', { name: 'Messages that gave up' })).getByRole('listitem');
    expect(dead).toHaveTextContent(/^Your job N412CJ is matchedjob_matched · ops@fail.test · 5 attempts · .+mailbox unavailableRetry$/);
  });

  it.each([
    {
      name: 'no minimum version and no builds',
      patch: { minimumVersion: null, builds: [] },
      lines: [
        'No oldest-build line is drawn (CLIENT_MIN_VERSION), so every build is trusted with everything.',
        'No app has been used in that time.',
      ],
    },
    {
      name: 'a minimum version nobody is below',
      patch: { builds: [{ platform: 'windows', version: '0.2.2', devices: 1, stale: false }] },
      lines: ['Builds older than 0.2.0 (CLIENT_MIN_VERSION) can read but cannot accept, close out, correct or cancel.'],
    },
  ])('installed apps with $name', async ({ patch, lines }) => {
    mount(ok({ ...CONFIG, ...patch }));
    for (const line of lines) expect(await screen.findByText((_, el) => el?.tagName === 'P' && el.textContent === line)).toBeVisible();
  });

  it('reloads on every window focus, keeping what it showed meanwhile', async () => {
    const { asked } = mount(ok(CONFIG), ok({ ...CONFIG, summary: { broken: 0, total: 4, working: 4, toDo: 0, onPurpose: 0 } }));
    await screen.findByText('2 of 5 not working.');
    fireEvent.focus(window);
    expect(screen.getByText('2 of 5 not working.')).toBeVisible();
    expect(await screen.findByText('Everything is configured and working.')).toBeVisible();
    expect(asked()).toEqual(['GET /admin/config', 'GET /admin/config']);
  });

  it('runs one action at a time: every action button is disabled and the running one shows its label', async () => {
    const step = held(() => ok({ ok: true, message: 'Imported 4,100 airports.' }));
    const { asked } = mount(ok(CONFIG), step.answer, ok(CONFIG));
    fireEvent.click(await screen.findByRole('button', { name: 'Import every airport' }));
    expect(await screen.findByRole('button', { name: 'Importing… (a minute or two)' })).toBeDisabled();
    const buttons = screen.getAllByRole('button');
    expect(buttons.map((b) => b.textContent)).toEqual([
      'Importing… (a minute or two)',
      'Check the FAA now',
      'Send queued email now',
      'Retry',
    ]);
    expect(buttons.filter((b) => !(b as HTMLButtonElement).disabled)).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Send queued email now' }));
    step.release();
    expect(await within(panelOf('Airports')).findByText('Imported 4,100 airports.')).not.toHaveClass('bad');
    await vi.waitFor(() => expect(asked()).toEqual(['GET /admin/config', 'POST /admin/config/airports', 'GET /admin/config']));
    expect(screen.getByRole('button', { name: 'Send queued email now' })).toBeEnabled();
  });

  it.each([
    {
      name: 'a step that worked',
      button: 'Send queued email now',
      answer: () => ok({ ok: true, message: 'Sent 2, 1 gave up.' }),
      notice: 'Sent 2, 1 gave up.',
      bad: false,
      reloads: true,
    },
    {
      name: 'a step that answered it did not work',
      button: 'Check the FAA now',
      answer: () => ok({ ok: false, message: 'The registry file is missing.' }),
      notice: 'The registry file is missing.',
      bad: true,
      reloads: true,
    },
    {
      name: 'a step the service refused',
      button: 'Send queued email now',
      answer: () => fail(409, 'conflict', 'A drain is already running.'),
      notice: 'A drain is already running.',
      bad: true,
      reloads: false,
    },
    {
      name: 'a step with no connection',
      button: 'Import every airport',
      answer: () => new TypeError('Failed to fetch'),
      notice: 'No connection. Nothing was changed.',
      bad: true,
      reloads: false,
    },
    {
      name: 'a retry that revived the e-mail',
      button: 'Retry: Your job N412CJ is matched',
      answer: () => ok({ revived: true }),
      notice: 'Back in the queue. It sends on the next drain.',
      bad: false,
      reloads: true,
    },
    {
      name: 'a retry of an e-mail already requeued',
      button: 'Retry: Your job N412CJ is matched',
      answer: () => ok({ revived: false }),
      notice: 'It was already back in the queue, or sent.',
      bad: true,
      reloads: true,
    },
  ])('$name: the notice, and a reload only after an answer', async ({ button, answer, notice, bad, reloads }) => {
    const { asked } = mount(ok(CONFIG), answer(), ok(CONFIG));
    fireEvent.click(await screen.findByRole('button', { name: button }));
    const shown = await screen.findByText(notice);
    expect(shown.classList.contains('bad')).toBe(bad);
    await vi.waitFor(() => expect(screen.getByRole('button', { name: button })).toBeEnabled());
    expect(asked().filter((r) => r === 'GET /admin/config')).toHaveLength(reloads ? 2 : 1);
  });

  it('shows a step notice under its own line and a retry notice above the e-mails that gave up', async () => {
    mount(ok(CONFIG), ok({ ok: true, message: 'Test alert sent.' }), ok(CONFIG), ok({ revived: true }), ok({ ...CONFIG, deadLetters: [] }));
    fireEvent.click(await screen.findByRole('button', { name: 'Import every airport' }));
    expect(await within(panelOf('Airports')).findByText('Test alert sent.')).toBeVisible();
    await vi.waitFor(() => expect(screen.getByRole('button', { name: /^Retry/ })).toBeEnabled());
    fireEvent.click(screen.getByRole('button', { name: /^Retry/ }));
    const revived = await screen.findByText('Back in the queue. It sends on the next drain.');
    expect(screen.queryByText('Test alert sent.')).toBeNull();
    // The reload found no e-mail left; the notice stays where the list was.
    await vi.waitFor(() => expect(screen.queryByText('Messages that gave up')).toBeNull());
    expect(revived).toBeVisible();
    expect(revived.closest('section')).toBeNull();
  });

  it.each([
    {
      name: 'a dispatcher without two-step',
      answer: () => fail(404, 'not_found', 'Not found.'),
      text: 'This account cannot open this page. Vazovodo needs two-step sign-in turned on, under Account.',
    },
    {
      name: 'no connection',
      answer: () => new TypeError('Failed to fetch'),
      text: 'No connection. The desk needs one — it is a live picture, not a saved one.',
    },
    {
      name: 'a service fault',
      answer: () => fail(500, 'internal', 'Boom.'),
      text: 'Configuration did not load. Come back to it to try again.',
    },
  ])('words a failed load for $name', async ({ answer, text }) => {
    mount(answer());
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.queryByText('Loading configuration…')).toBeNull();
  });
});
