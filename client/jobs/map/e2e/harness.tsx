// A page that shows the approach view alone, for the browser tests, the desktop test and the
// benchmarks: the job's points and the tile service come from the address; `window.__approach`
// moves the mechanic and reports when the street map first drew. With `api`, `job` and `token` it
// follows a job of the real service as the job page does (faster, every second); with `report` it
// writes what happened to the console, where the desktop host's test build prints it.
import '../../../core/style/index.css';
import '../../jobs.css';
import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import type { Position } from '../geo';
import { loadMap } from '../index';

interface Harness {
  setMechanic(position: Position): void;
  /** Shows or closes the view, as opening a job page and going back do. */
  setShown(shown: boolean): void;
  paintedAt: number | null;
  startedAt: number;
  opened: { latitude: number; longitude: number; label: string }[];
}

declare global {
  interface Window {
    __approach: Harness;
  }
}

const params = new URLSearchParams(location.search);
const num = (name: string, fallback: number) => Number(params.get(name) ?? fallback);
const report = params.has('report');
const log = (line: string) => report && console.log(`umbra-map ${line}`);
const harness: Harness = {
  setMechanic: () => undefined,
  setShown: () => undefined,
  paintedAt: null,
  startedAt: performance.now(),
  opened: [],
};
window.__approach = harness;

const aircraft = { latitude: num('alat', 38.8058), longitude: num('alng', -104.701) };
const first: Position = {
  latitude: num('mlat', 39.1902),
  longitude: num('mlng', -104.8191),
  accuracyM: 12,
  at: params.get('at') ?? new Date(Date.now() - 20_000).toISOString(),
};

function Page() {
  const [mechanic, setMechanic] = useState(first);
  const [View, setView] = useState<Awaited<ReturnType<typeof loadMap>> | null>(null);
  // With `closed` the page starts as the home would, no view shown until `setShown(true)`.
  const [shown, setShown] = useState(!params.has('closed'));
  useEffect(() => {
    harness.setMechanic = setMechanic;
    harness.setShown = setShown;
    if (params.has('nomap')) return;
    void loadMap().then((v) => setView(() => v));
    follow(setMechanic);
    watchMarker();
  }, []);
  const view = View && shown && (
    <View
      mechanic={mechanic}
      aircraft={aircraft}
      airport={params.get('airport') ?? 'KCOS'}
      mechanicName={params.get('name') ?? 'Rafael Moreno'}
      tileBaseUrl={params.get('tiles') ?? undefined}
      onSeeOnMap={(point, label) => harness.opened.push({ ...point, label })}
      onMapPainted={() => {
        harness.paintedAt = performance.now();
        log(`painted ${Math.round(harness.paintedAt)}`);
        if (params.has('profile')) logResources();
        if (params.has('frames')) setTimeout(() => void measureReframe(setMechanic), 1000);
      }}
    />
  );
  // With `layout=job` the view sits where the job page puts it (its main column, so the map has
  // the size it has there); otherwise it spans the window.
  if (params.get('layout') === 'job') {
    return (
      <main class="frame roomy">
        <div class="screen">
          <h1>N906SR at KCOS</h1>
          <div class="job-split">
            <div class="job-main stack-lg">{view}</div>
            <div />
          </div>
        </div>
      </main>
    );
  }
  return (
    <main class="frame">
      <h1>N906SR at KCOS</h1>
      {view}
    </main>
  );
}

/** Fetches the job every second and hands its position on, as the job page does every 20 s. */
function follow(set: (p: Position) => void) {
  const api = params.get('api');
  const job = params.get('job');
  const token = params.get('token');
  if (!api || !job || !token) return;
  let last = '';
  const tick = async () => {
    try {
      const res = await fetch(`${api}/jobs/${encodeURIComponent(job)}`, {
        headers: { Authorization: `Bearer ${token}`, 'X-Client-Platform': 'windows', 'X-Client-Version': '0.2.2' },
      });
      const body = (await res.json()) as { data?: { mechanicPosition?: Position | null } };
      const p = body.data?.mechanicPosition;
      if (p && `${p.latitude},${p.longitude},${p.at}` !== last) {
        last = `${p.latitude},${p.longitude},${p.at}`;
        set(p);
      }
    } catch (error) {
      log(`fetch-failed ${String(error)}`);
    }
  };
  void tick();
  setInterval(() => void tick(), 1000);
}

/** Reports where the vehicle is on screen whenever it settles somewhere new, and whether the drawing showed. */
function watchMarker() {
  let last = '';
  let fellBack = false;
  setInterval(() => {
    if (!fellBack && document.querySelector('.range-circle')) {
      fellBack = true;
      log('fallback');
    }
    const car = document.querySelector('.map-marker-mechanic');
    if (!car) return;
    const r = car.getBoundingClientRect();
    const at = `${Math.round(r.x + r.width / 2)} ${Math.round(r.y + r.height / 2)}`;
    if (at !== last) log(`marker ${at}`);
    last = at;
  }, 500);
}

/** Where the time to the first painted map went: each loaded resource's start and end (ms since the page opened). */
function logResources() {
  for (const e of performance.getEntriesByType('resource') as PerformanceResourceTiming[]) {
    const name = e.name.replace(/^.*\/(assets|tiles|fonts)\//, '$1/').replace(/\?.*$/, '');
    log(`resource ${Math.round(e.startTime)} ${Math.round(e.responseEnd)} ${name}`);
  }
}

/** Frame times while the camera reframes on a new position: median and 95th percentile. */
async function measureReframe(set: (p: Position) => void) {
  set({ latitude: 39.05, longitude: -104.76, accuracyM: 10, at: new Date().toISOString() });
  const times: number[] = [];
  let prev = performance.now();
  const start = prev;
  while (performance.now() - start < 1000) {
    await new Promise((r) => requestAnimationFrame(r));
    const t = performance.now();
    times.push(t - prev);
    prev = t;
  }
  times.sort((a, b) => a - b);
  const at = (q: number) => times[Math.min(times.length - 1, Math.floor(q * times.length))]!.toFixed(1);
  const canvas = document.querySelector<HTMLCanvasElement>('.street-map canvas');
  log(`frames ${times.length} median ${at(0.5)} p95 ${at(0.95)} canvas ${canvas?.width ?? 0}x${canvas?.height ?? 0}`);
}

render(<Page />, document.getElementById('root')!);
