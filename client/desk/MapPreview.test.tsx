import { act, render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { bearingDegrees, distanceMiles } from '../jobs/map/geo';
import { MapPreview, pretendPoint, SAMPLE_AIRPORTS, START_MILES } from './MapPreview';

// The street map needs WebGL, which jsdom does not have: the view falls back to its drawing here,
// which still names the pretend mechanic and the airport.
vi.mock('../jobs/map/load', () => ({ loadStreetMap: () => Promise.reject(new Error('no map library')) }));

const KAPA = SAMPLE_AIRPORTS[0];
const line = (miles: string) => `A pretend mechanic, ${miles} mi out. Nothing here is real or saved.`;

describe('the pretend mechanic', () => {
  it.each([
    { miles: 14, bearing: 225 },
    { miles: 7, bearing: 242.5 },
    { miles: 0.7, bearing: 258.25 },
  ])('at $miles mi is that far from the airport on the bearing $bearing', ({ miles, bearing }) => {
    const point = pretendPoint(KAPA, miles);
    expect(distanceMiles(KAPA, point)).toBe(Math.round(miles * 10) / 10);
    expect(bearingDegrees(KAPA, point)).toBeCloseTo(bearing, 2);
  });

  it('stands at the airport on arrival', () => {
    const point = pretendPoint(KAPA, 0);
    expect(point.latitude).toBeCloseTo(KAPA.latitude, 9);
    expect(point.longitude).toBeCloseTo(KAPA.longitude, 9);
  });
});

describe('the customer map preview', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
    vi.setSystemTime(Date.parse('2026-12-16T12:00:00.000Z'));
  });
  afterEach(() => vi.useRealTimers());

  const user = () => userEvent.setup({ advanceTimers: (ms) => vi.advanceTimersByTime(ms) });
  const steps = (n: number) =>
    act(() => {
      vi.advanceTimersByTime(n * 1_500);
    });
  const toggle = () => screen.getByRole('switch', { name: 'Customer map preview' });

  it('is off when the overview opens and drives in from 14 miles once switched on', async () => {
    render(<MapPreview />);
    expect(toggle()).toHaveAttribute('aria-checked', 'false');
    expect(screen.queryByRole('combobox', { name: 'Airport' })).toBeNull();

    await user().click(toggle());
    expect(toggle()).toHaveAttribute('aria-checked', 'true');
    expect(screen.getByRole('combobox', { name: 'Airport' })).toHaveDisplayValue('KAPA — Centennial, Denver');
    expect(screen.getByText(line('14.0'))).toBeInTheDocument();
    expect(await screen.findByRole('img', { name: 'Sample is 14 miles from KAPA' })).toBeInTheDocument();

    await steps(2);
    expect(screen.getByText(line('13.3'))).toBeInTheDocument();
    expect(screen.getByText('Sample · updated just now')).toBeInTheDocument();
  });

  it('pauses, resumes, arrives and drives again', async () => {
    const u = user();
    render(<MapPreview />);
    await u.click(toggle());
    await u.click(screen.getByRole('button', { name: 'Pause' }));
    await steps(4);
    expect(screen.getByText(line('14.0'))).toBeInTheDocument();

    await u.click(screen.getByRole('button', { name: 'Resume' }));
    await steps(START_MILES / 0.35 + 3);
    expect(screen.getByText(line('0.0'))).toBeInTheDocument();
    expect(screen.getByText('At the field')).toBeInTheDocument();

    await u.click(screen.getByRole('button', { name: 'Drive again' }));
    expect(screen.getByText(line('14.0'))).toBeInTheDocument();
    await steps(2);
    expect(screen.getByText(line('13.3'))).toBeInTheDocument();
  });

  it('starts over at 14 miles on another airport, on "Start over" and after switching off and on', async () => {
    const u = user();
    render(<MapPreview />);
    await u.click(toggle());
    await steps(3);
    await u.selectOptions(screen.getByRole('combobox', { name: 'Airport' }), 'KTEB — Teterboro, New Jersey');
    expect(screen.getByText(line('14.0'))).toBeInTheDocument();
    expect(await screen.findByRole('img', { name: 'Sample is 14 miles from KTEB' })).toBeInTheDocument();

    await steps(3);
    await u.click(screen.getByRole('button', { name: 'Start over' }));
    expect(screen.getByText(line('14.0'))).toBeInTheDocument();

    await steps(3);
    await u.click(toggle());
    expect(screen.queryByText(/A pretend mechanic/)).toBeNull();
    await u.click(toggle());
    expect(screen.getByRole('combobox', { name: 'Airport' })).toHaveDisplayValue('KAPA — Centennial, Denver');
    expect(screen.getByText(line('14.0'))).toBeInTheDocument();
  });
});
