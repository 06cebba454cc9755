import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { installFakeHost, removeFakeHost } from '../../../core/desktop/fakeHost';
import type { ToMapPage } from './protocol';
import { RemoteStreetMap } from './RemoteStreetMap';

const KCOS = { latitude: 38.8058, longitude: -104.701 };
const CAR = { latitude: 39.1, longitude: -104.86 };
const PICTURE = 'data:image/png;base64,iVBORw0KGgo=';

/** Lets the bridge's answers and what they start run to their end. */
const settle = (ms = 0) => act(() => new Promise<void>((resolve) => setTimeout(resolve, ms)));

let views = 0;

/** The host's map view with a map page behind it that says what each test tells it to. */
function mapView(open?: () => unknown) {
  const id = ++views;
  const waiting: ((message: unknown) => void)[] = [];
  const queued: unknown[] = [];
  const say = (message: unknown) => {
    const next = waiting.shift();
    if (next) next(message);
    else queued.push(message);
  };
  const host = installFakeHost({
    'mapView.open': open ?? (() => ({ id })),
    'mapView.next': () => (queued.length > 0 ? queued.shift() : new Promise((resolve) => waiting.push(resolve))),
    'mapView.send': () => null,
    'mapView.resize': () => null,
    // A view that closes ends its page's messages; a stray call for another view (a map of an
    // earlier test going) changes nothing here.
    'mapView.close': (args) => {
      if ((args as { id: number }).id === id) say(null);
      return null;
    },
  });
  const sent = () => host.callsTo('mapView.send').map((args) => (args as { message: ToMapPage }).message);
  return {
    id,
    host,
    say: async (message: unknown) => {
      say(message);
      await settle();
    },
    sent,
  };
}

function streetMap(props: Partial<Parameters<typeof RemoteStreetMap>[0]> = {}) {
  const all = {
    aircraft: KCOS,
    mechanic: CAR,
    aircraftLabel: 'KCOS',
    mechanicLabel: 'Rafael',
    fallback: <p>The range circle</p>,
    tileBaseUrl: 'http://tiles.test',
    onPainted: vi.fn(),
    onUnavailable: vi.fn(),
    ...props,
  };
  const view = render(<RemoteStreetMap {...all} />);
  return { ...view, props: all, again: (more: Partial<typeof all>) => view.rerender(<RemoteStreetMap {...all} {...more} />) };
}

describe('the street map the desktop host draws', () => {
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(365);
    HTMLElement.prototype.setPointerCapture = vi.fn();
    vi.stubGlobal(
      'ResizeObserver',
      class {
        observe() {}
        disconnect() {}
      },
    );
  });
  afterEach(() => {
    cleanup();
    removeFakeHost();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('opens a view of the frame, starts the map once its page listens, shows its pictures with the markers, and closes it', async () => {
    const { id, host, say, sent } = mapView();
    const { props, unmount } = streetMap();
    await settle();
    expect(host.callsTo('mapView.open')).toEqual([{ width: 365, height: 280 }]);
    expect(sent()).toEqual([]);

    await say({ kind: 'ready' });
    expect(sent()).toEqual([{ kind: 'init', pixelRatio: 1, tileBaseUrl: 'http://tiles.test', aircraft: KCOS, mechanic: CAR }]);

    await say({ kind: 'frame', image: PICTURE, aircraft: [180, 200], mechanic: [120, 60] });
    const region = screen.getByRole('region', { name: 'Map: Rafael and the aircraft at KCOS' });
    expect(region.querySelector('img')?.getAttribute('src')).toBe(PICTURE);
    expect(screen.getByRole('img', { name: 'KCOS' }).style.transform).toContain('translate(180px, 200px)');
    expect(screen.getByRole('img', { name: 'Rafael' }).style.transform).toMatch(/translate\(120px, 60px\).*rotate\(/);

    // What does not read as a message from the map page is dropped: no picture from elsewhere.
    await say({ kind: 'frame', image: 'javascript:alert(1)', aircraft: [0, 0], mechanic: null });
    await say({ kind: 'painted' });
    expect(region.querySelector('img')?.getAttribute('src')).toBe(PICTURE);
    expect(props.onPainted).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('group')).not.toHaveAttribute('open');

    unmount();
    await settle();
    expect(host.callsTo('mapView.close')).toContainEqual({ id });
  });

  it('reframes on a new position only, and hands "Show both", keys, the wheel and dragging to the map', async () => {
    const { say, sent } = mapView();
    const { again } = streetMap();
    await settle();
    await say({ kind: 'ready' });
    await say({ kind: 'frame', image: PICTURE, aircraft: [180, 200], mechanic: [120, 60] });
    const since = () => sent().slice(1);

    again({ mechanic: { ...CAR } });
    await settle();
    expect(since()).toEqual([]);
    const moved = { latitude: 39, longitude: -104.8 };
    again({ mechanic: moved });
    await settle();
    expect(since()).toEqual([{ kind: 'place', aircraft: KCOS, mechanic: moved, motion: 'animate' }]);

    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Show both on the map' }));
    const region = screen.getByRole('region');
    region.focus();
    await user.keyboard('{ArrowLeft}+');
    fireEvent.wheel(region, { deltaY: -450, deltaMode: 0, clientX: 40, clientY: 30 });
    await settle(20);
    fireEvent.pointerDown(region, { button: 0, clientX: 10, clientY: 10, pointerId: 1 });
    fireEvent.pointerMove(region, { clientX: 30, clientY: 25, pointerId: 1 });
    fireEvent.pointerUp(region, { pointerId: 1 });
    fireEvent.pointerMove(region, { clientX: 90, clientY: 90, pointerId: 1 });
    await settle(20);
    expect(since().slice(1)).toEqual([
      { kind: 'reframe' },
      { kind: 'pan', dx: 100, dy: 0 },
      expect.objectContaining({ kind: 'zoom', by: 1, animate: true }),
      { kind: 'zoom', x: 40, y: 30, by: 1, animate: false },
      { kind: 'pan', dx: 20, dy: 15 },
    ]);
  });

  it('shows the fallback and closes the view when the map cannot be made', async () => {
    const { id, host, say } = mapView();
    streetMap();
    await settle();
    await say({ kind: 'ready' });
    await say({ kind: 'failed' });
    expect(screen.getByText('The range circle')).toBeInTheDocument();
    expect(screen.queryByRole('region')).toBeNull();
    expect(host.callsTo('mapView.close')).toContainEqual({ id });
  });

  it('hands over to the page’s own map when the host has no map view to give', async () => {
    mapView(() => {
      throw new Error('mapView.open is not allowed.');
    });
    const { props } = streetMap();
    await settle();
    expect(props.onUnavailable).toHaveBeenCalledTimes(1);
  });
});
