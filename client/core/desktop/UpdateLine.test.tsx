import { act, cleanup, render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { installFakeHost, removeFakeHost } from './fakeHost';
import { downloadPageUrl, UpdateLine, useUpdateChecker } from './UpdateLine';
import type { UpdateState } from './updateChecker';

// Fake timers throughout, so that no effect scheduled by a render outlives its test.
beforeEach(() => {
  vi.useFakeTimers();
});

const user = () => userEvent.setup({ advanceTimers: vi.advanceTimersByTime });

afterEach(() => {
  // Unmount while the clock is still fake, so the renderer's after-paint timer dies with it.
  cleanup();
  removeFakeHost();
  vi.useRealTimers();
});

describe('UpdateLine', () => {
  it('says nothing while there is nothing to say', () => {
    const { container } = render(<UpdateLine state={{ kind: 'none' }} onRestart={() => {}} />);
    expect(container).toBeEmptyDOMElement();
  });

  it.each<[UpdateState, string]>([
    [{ kind: 'ready', version: '0.2.3' }, 'Version 0.2.3 is ready. Restart to update'],
    [{ kind: 'installing', version: '0.2.3' }, 'Installing version 0.2.3. The app will reopen in a moment.'],
    [{ kind: 'failed', version: '0.2.3' }, 'Version 0.2.3 could not be installed. Get it'],
  ])('announces %o as a status', (state, text) => {
    render(<UpdateLine state={state} onRestart={() => {}} />);
    const line = screen.getByRole('status');
    expect(line).toHaveClass('stale');
    expect(line).toHaveTextContent(text, { normalizeWhitespace: true });
  });

  it('restarts from the button', async () => {
    const onRestart = vi.fn();
    render(<UpdateLine state={{ kind: 'ready', version: '0.2.3' }} onRestart={onRestart} />);
    const button = screen.getByRole('button', { name: 'Restart to update' });
    expect(button).toHaveClass('link-tail');
    await user().click(button);
    expect(onRestart).toHaveBeenCalledOnce();
  });

  it("sends Get it to the service's download page in the system browser, once", async () => {
    const host = installFakeHost({ 'opener.openUrl': () => null });
    render(<UpdateLine state={{ kind: 'failed', version: '0.2.3' }} onRestart={() => {}} />);
    const link = screen.getByRole('link', { name: 'Get it' });
    expect(link).toHaveAttribute('href', `${__UMBRA_SETTINGS__.siteOrigin}/download`);
    await user().click(link);
    expect(host.callsTo('opener.openUrl')).toEqual([{ url: `${__UMBRA_SETTINGS__.siteOrigin}/download` }]);
  });

  it('leaves the click to the window guard when the guard has already routed it', async () => {
    const host = installFakeHost({ 'opener.openUrl': () => null });
    // The host's guard listens on the document in the capture phase, cancels external links and opens them itself.
    const guard = (event: Event) => event.preventDefault();
    document.addEventListener('click', guard, true);
    try {
      render(<UpdateLine state={{ kind: 'failed', version: '0.2.3' }} onRestart={() => {}} />);
      await user().click(screen.getByRole('link', { name: 'Get it' }));
      expect(host.callsTo('opener.openUrl')).toEqual([]);
    } finally {
      document.removeEventListener('click', guard, true);
    }
  });

  it.each([
    ['https://umbra.example', 'https://umbra.example/download'],
    ['https://umbra.example/', 'https://umbra.example/download'],
  ])('builds the download address from the site origin %s', (origin, url) => {
    expect(downloadPageUrl(origin)).toBe(url);
  });
});

describe('useUpdateChecker', () => {
  function Board() {
    const { state, restart } = useUpdateChecker();
    return <UpdateLine state={state} onRestart={restart} />;
  }

  it('runs a checker while shown and ends it when the screen goes away', async () => {
    const host = installFakeHost({
      'updater.check': () => ({ rid: 3, version: '0.2.3' }),
      'updater.download': () => null,
      'updater.install': () => {
        throw new Error('updater.install: the archive would not unpack');
      },
    });
    const { unmount } = render(<Board />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByRole('status')).toHaveTextContent('Version 0.2.3 is ready.');

    await act(async () => {
      screen.getByRole('button', { name: 'Restart to update' }).click();
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByRole('status')).toHaveTextContent('Version 0.2.3 could not be installed.');

    unmount();
    await vi.advanceTimersByTimeAsync(6 * 60 * 60 * 1000);
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(host.callsTo('updater.check')).toHaveLength(1);
  });

  it('shows nothing in a plain browser', async () => {
    const { container } = render(<Board />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(container).toBeEmptyDOMElement();
  });
});
