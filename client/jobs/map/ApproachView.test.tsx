import { act, render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { ApproachView } from './ApproachView';
import { RangeCircle } from './RangeCircle';

// The street map needs WebGL, which jsdom does not have; the browser tests cover it. Here its
// chunk fails to load, which is one of the ways the view must fall back to the drawing.
vi.mock('./load', () => ({ loadStreetMap: () => Promise.reject(new Error('no map library')) }));

const KCOS = { latitude: 38.8058, longitude: -104.701 };
const NOW = Date.parse('2026-12-16T12:00:00.000Z');
const ago = (seconds: number) => new Date(NOW - seconds * 1000).toISOString();
const north = (miles: number) => ({ latitude: KCOS.latitude + miles / 69.0934, longitude: KCOS.longitude });
const east = (miles: number) => ({
  latitude: KCOS.latitude,
  longitude: KCOS.longitude + miles / (69.0934 * Math.cos((KCOS.latitude * Math.PI) / 180)),
});

function view(mechanic: { latitude: number; longitude: number }, at = ago(30), name = 'Rafael Moreno', onSeeOnMap = vi.fn()) {
  render(
    <ApproachView
      mechanic={{ ...mechanic, accuracyM: 12, at }}
      aircraft={KCOS}
      airport="KCOS"
      mechanicName={name}
      onSeeOnMap={onSeeOnMap}
      now={() => Date.now()}
    />,
  );
  return onSeeOnMap;
}

describe('the approach view', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  it('says how far and how fresh, names both dots and falls back to the drawing', async () => {
    view({ latitude: 39.1902, longitude: -104.8191 });
    expect(screen.getByText('27.3 mi out')).toBeInTheDocument();
    expect(screen.getByText('Rafael · updated just now')).toBeInTheDocument();
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['KCOS', 'Rafael']);
    expect(await screen.findByRole('img', { name: 'Rafael is 27.3 miles from KCOS' })).toBeInTheDocument();
  });

  it('is at the field within two tenths of a mile', async () => {
    view(north(0.1));
    expect(screen.getByText('At the field')).toBeInTheDocument();
    expect(await screen.findByRole('img', { name: 'Rafael is 0.1 miles from KCOS' })).toBeInTheDocument();
  });

  it('ages the position every 15 seconds without a new record', () => {
    view(north(5), ago(4 * 60 + 50));
    expect(screen.getByText('Rafael · updated 4 min ago')).toBeInTheDocument();
    void act(() => {
      vi.advanceTimersByTime(15_000);
    });
    expect(screen.getByText('Rafael · updated 5 min ago — may have lost signal')).toBeInTheDocument();
  });

  it('calls the mechanic "Your" when there is no name, as the first word of "Your mechanic"', () => {
    view(north(5), ago(10), 'Your mechanic');
    expect(screen.getByText('Your · updated just now')).toBeInTheDocument();
  });

  it("opens the mechanic's position, not the aircraft's, with the short name", async () => {
    const onSeeOnMap = view({ latitude: 39.1902, longitude: -104.8191 });
    vi.useRealTimers();
    await userEvent.click(screen.getByRole('button', { name: 'See on map' }));
    expect(onSeeOnMap).toHaveBeenCalledWith({ latitude: 39.1902, longitude: -104.8191 }, 'Rafael');
  });
});

describe('the range-circle drawing', () => {
  function spot(mechanic: { latitude: number; longitude: number }) {
    const { container } = render(<RangeCircle aircraft={KCOS} mechanic={mechanic} airport="KCOS" firstName="Rafael" />);
    const dot = container.querySelector('.range-mechanic')!;
    const labels = [...container.querySelectorAll('.range-label')].map((t) => t.textContent);
    return { x: Number(dot.getAttribute('cx')), y: Number(dot.getAttribute('cy')), labels };
  }

  it.each([
    { name: 'due north, straight above', mechanic: north(3), x: 120, y: 120 - 60, labels: ['2.5 mi', '5 mi'] },
    { name: 'due east, straight right', mechanic: east(3), x: 180, y: 120, labels: ['2.5 mi', '5 mi'] },
    { name: 'a tenth of a mile: a tenth of the radius', mechanic: north(0.1), x: 120, y: 110, labels: ['0.5 mi', '1 mi'] },
    { name: '9 miles: scale 25', mechanic: north(9), x: 120, y: 120 - 36, labels: ['12.5 mi', '25 mi'] },
    { name: '600 miles: scale 800', mechanic: north(600), x: 120, y: 120 - 75, labels: ['400 mi', '800 mi'] },
  ])('$name', ({ mechanic, x, y, labels }) => {
    const s = spot(mechanic);
    expect(s.x).toBeCloseTo(x, 0);
    expect(s.y).toBeCloseTo(y, 0);
    expect(s.labels).toEqual(labels);
  });
});
