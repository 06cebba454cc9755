// A page that shows the approach view alone, for the browser tests and the benchmarks: the job's
// points and the tile service come from the address; `window.__approach` moves the mechanic and
// reports when the street map first drew.
import '../../../core/style/index.css';
import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import type { Position } from '../geo';
import { loadMap } from '../index';

interface Harness {
  setMechanic(position: Position): void;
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
const harness: Harness = { setMechanic: () => undefined, paintedAt: null, startedAt: performance.now(), opened: [] };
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
  useEffect(() => {
    harness.setMechanic = setMechanic;
    void loadMap().then((v) => setView(() => v));
  }, []);
  return (
    <main class="frame">
      <h1>N906SR at KCOS</h1>
      {View && (
        <View
          mechanic={mechanic}
          aircraft={aircraft}
          airport={params.get('airport') ?? 'KCOS'}
          mechanicName={params.get('name') ?? 'Rafael Moreno'}
          tileBaseUrl={params.get('tiles') ?? undefined}
          onSeeOnMap={(point, label) => harness.opened.push({ ...point, label })}
          onMapPainted={() => (harness.paintedAt = performance.now())}
        />
      )}
    </main>
  );
}

render(<Page />, document.getElementById('root')!);
