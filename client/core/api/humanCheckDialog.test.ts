import { HUMAN_CHECK_TIMEOUT_MS, humanCheckUrl, showHumanCheck } from './humanCheckDialog';

const SITE = 'https://svc.example.test';

const dialogs = () => [...document.querySelectorAll<HTMLElement>('[role="dialog"]')];
const dialog = () => dialogs().at(-1) ?? null;
const frameWindow = (root: Element | null = dialog()) => root?.querySelector('iframe')?.contentWindow ?? null;

/** Posts a message to the window as if sent by `source` (the newest dialog's frame by default). */
function post(data: unknown, origin = SITE, source: Window | null = frameWindow()) {
  window.dispatchEvent(new MessageEvent('message', { data, origin, source }));
}

describe('the human-check dialog', () => {
  let before: HTMLButtonElement;
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = '<main id="page"><button>Post</button></main>';
    before = document.querySelector('button')!;
    before.focus();
  });
  afterEach(() => {
    // Close any dialog a test left open, so its timer and listeners go with it.
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    vi.useRealTimers();
    document.body.innerHTML = '';
  });

  it('frames /human-check on the service origin with action and origin, as an accessible modal', () => {
    void showHumanCheck({ siteOrigin: `${SITE}/api/v1`, action: 'sign in' });
    const root = dialog()!;
    expect(root).toHaveAttribute('aria-modal', 'true');
    expect(root).toHaveAccessibleName("Checking you're a person");
    expect(root).toHaveTextContent("Checking you're a person…");
    const frame = root.querySelector('iframe')!;
    expect(frame.title).toBe("Checking you're a person");
    expect(frame.src).toBe(`${SITE}/human-check?action=sign+in&origin=${encodeURIComponent(window.location.origin)}`);
    expect(frame.style.height).toBe('90px');
    expect(document.activeElement).toHaveTextContent('Cancel');
    expect(document.getElementById('page')).toHaveAttribute('inert');
  });

  type Posted = { data: unknown; origin?: string };
  it.each<{ name: string; messages: Posted[]; result: string | null }>([
    { name: 'a token from the service origin', messages: [{ data: { type: 'umbra-human-proof', token: 'tok-1' } }], result: 'tok-1' },
    { name: '"off" from the service origin', messages: [{ data: { type: 'umbra-human-proof', off: true } }], result: null },
    { name: '"error" from the service origin', messages: [{ data: { type: 'umbra-human-proof', error: 'widget failed' } }], result: null },
    {
      name: 'a token after ignored messages from another origin, of another type, and without a token',
      messages: [
        { data: { type: 'umbra-human-proof', token: 'forged' }, origin: 'https://evil.example.test' },
        { data: { type: 'umbra-human-proof', token: 'forged' }, origin: 'https://svc.example.test:8443' },
        { data: { type: 'other', token: 'x' } },
        { data: 'umbra-human-proof' },
        { data: null },
        { data: { type: 'umbra-human-proof', token: '' } },
        { data: { type: 'umbra-human-proof', token: 'real' } },
      ],
      result: 'real',
    },
  ])('yields for $name and cleans up', async ({ messages, result }) => {
    const answer = showHumanCheck({ siteOrigin: SITE, action: 'post' });
    post({ type: 'umbra-human-proof', token: 'from-another-window' }, SITE, window);
    for (const m of messages) post(m.data, m.origin);
    await expect(answer).resolves.toBe(result);
    expect(dialog()).toBeNull();
    expect(document.getElementById('page')).not.toHaveAttribute('inert');
    expect(document.activeElement).toBe(before);
  });

  it('stays open for messages it must ignore', async () => {
    let settled = false;
    void showHumanCheck({ siteOrigin: SITE, action: 'post' }).then(() => (settled = true));
    post({ type: 'umbra-human-proof', token: 'forged' }, 'https://evil.example.test');
    await vi.advanceTimersByTimeAsync(1000);
    expect(settled).toBe(false);
    expect(dialog()).not.toBeNull();
  });

  it.each([
    { name: 'Cancel', act: () => (dialog()!.querySelector('button') as HTMLButtonElement).click() },
    { name: 'Escape', act: () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })) },
  ])('$name yields none', async ({ act }) => {
    const answer = showHumanCheck({ siteOrigin: SITE, action: 'post' });
    act();
    await expect(answer).resolves.toBeNull();
    expect(dialog()).toBeNull();
  });

  it('gives up after two minutes, not before, and later messages change nothing', async () => {
    let result: string | null | undefined;
    void showHumanCheck({ siteOrigin: SITE, action: 'post' }).then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(HUMAN_CHECK_TIMEOUT_MS - 1);
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(result).toBeNull();
    expect(dialog()).toBeNull();
    post({ type: 'umbra-human-proof', token: 'late' });
    expect(result).toBeNull();
  });

  it('gives two dialogs open at once each the answer of its own frame and keeps the page inert until both close', async () => {
    const first = showHumanCheck({ siteOrigin: SITE, action: 'post' });
    const [firstRoot] = dialogs();
    const second = showHumanCheck({ siteOrigin: SITE, action: 'send' });
    const [, secondRoot] = dialogs();
    expect(firstRoot).toHaveAttribute('inert');
    expect(secondRoot).not.toHaveAttribute('inert');

    post({ type: 'umbra-human-proof', token: 'for-second' }, SITE, frameWindow(secondRoot));
    await expect(second).resolves.toBe('for-second');
    expect(dialogs()).toEqual([firstRoot]);
    expect(firstRoot).not.toHaveAttribute('inert');
    expect(document.getElementById('page')).toHaveAttribute('inert');

    post({ type: 'umbra-human-proof', token: 'for-first' }, SITE, frameWindow(firstRoot));
    await expect(first).resolves.toBe('for-first');
    expect(document.getElementById('page')).not.toHaveAttribute('inert');
  });

  it('builds the address with the keys encoded', () => {
    expect(humanCheckUrl('http://127.0.0.1:8787', 'a&b', 'umbra://localhost')).toBe(
      'http://127.0.0.1:8787/human-check?action=a%26b&origin=umbra%3A%2F%2Flocalhost',
    );
  });
});
