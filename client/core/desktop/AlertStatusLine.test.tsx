import { act, cleanup, render, screen } from '@testing-library/preact';
import { AlertStatusLine, ALERT_STATUS_READ_MS } from './AlertStatusLine';
import type { AlertStatus } from './alertStatus';

// Fake timers throughout, so that no effect scheduled by a render outlives its test.
beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  // Unmount while the clock is still fake, so the renderer's after-paint timer dies with it.
  cleanup();
  delete window.__umbraAlertStatus;
  vi.useRealTimers();
});

describe('AlertStatusLine', () => {
  it.each<[AlertStatus, string]>([
    ['active', 'Alerts on'],
    ['checking', 'Checking alerts…'],
    ['denied', 'Alerts blocked by Windows'],
    ['ineligible', 'This account does not get job alerts'],
    ['unavailable', 'Alerts unavailable'],
  ])('reads %s as "%s" beside a small bell', (status, text) => {
    window.__umbraAlertStatus = status;
    const { container } = render(<AlertStatusLine />);
    const label = screen.getByText(text);
    expect(label).toHaveClass('who', 'with-icon');
    const bell = container.querySelector('svg');
    expect(bell).toHaveAttribute('width', '14');
    expect(bell).toHaveAttribute('aria-hidden', 'true');
  });

  it('shows nothing in a plain browser, also when no alerts were ever started', () => {
    const { container } = render(<AlertStatusLine />);
    expect(container).toBeEmptyDOMElement();
  });

  it('follows the status every two seconds while shown', async () => {
    window.__umbraAlertStatus = 'checking';
    render(<AlertStatusLine />);
    window.__umbraAlertStatus = 'active';
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ALERT_STATUS_READ_MS - 1);
    });
    expect(screen.getByText('Checking alerts…')).toBeInTheDocument();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(screen.getByText('Alerts on')).toBeInTheDocument();
  });
});
