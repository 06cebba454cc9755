import { useEffect, useState, type Dispatch, type StateUpdater } from 'preact/hooks';
import { loadMap } from '../jobs/map';
import { destinationPoint, distanceMiles, type Point, type Position } from '../jobs/map/geo';

/** The sample airports of the preview, in the order the selector lists them; the first is the default. */
export const SAMPLE_AIRPORTS = [
  { ident: 'KAPA', name: 'Centennial, Denver', latitude: 39.5701, longitude: -104.8494 },
  { ident: 'KTEB', name: 'Teterboro, New Jersey', latitude: 40.8501, longitude: -74.0608 },
  { ident: 'KVNY', name: 'Van Nuys, Los Angeles', latitude: 34.2098, longitude: -118.4899 },
  { ident: 'KFXE', name: 'Fort Lauderdale Executive', latitude: 26.1973, longitude: -80.1707 },
] as const;

/** Where the pretend mechanic starts, how far it comes each step and how often it steps. */
export const START_MILES = 14;
export const STEP_MILES = 0.35;
export const STEP_MS = 1_500;

/**
 * The pretend mechanic `miles` from the airport: south-west of it at the start, its bearing from the
 * airport swinging from 225° to 260° as it arrives.
 */
export function pretendPoint(airport: Point, miles: number): Point {
  return destinationPoint(airport, 225 + (1 - miles / START_MILES) * 35, miles);
}

type Mode = 'driving' | 'paused' | 'arrived';

interface Drive {
  airport: number;
  miles: number;
  /** The time of the last step, ISO 8601. */
  at: string;
  mode: Mode;
}

const fresh = (airport: number, now: number): Drive => ({
  airport,
  miles: START_MILES,
  at: new Date(now).toISOString(),
  mode: 'driving',
});

/** One step nearer; the drive ends on reaching the airport. Hundredths keep 40 steps of 0.35 at exactly 0. */
function step(drive: Drive, now: number): Drive {
  const miles = Math.max(0, Math.round((drive.miles - STEP_MILES) * 100) / 100);
  return { ...drive, miles, at: new Date(now).toISOString(), mode: miles === 0 ? 'arrived' : drive.mode };
}

export interface MapPreviewProps {
  /** The clock; tests give their own. */
  now?: () => number;
}

/**
 * The customer map preview: the operator's approach view with a pretend mechanic driving in, so the
 * desk can see how it looks and works. Off each time the overview opens; nothing is fetched or saved.
 */
export function MapPreview({ now = Date.now }: MapPreviewProps) {
  const [drive, setDrive] = useState<Drive | null>(null);
  return (
    <section class="panel stack desk-preview" aria-labelledby="desk-preview-title">
      <div class="desk-preview-head">
        <h2 id="desk-preview-title" class="desk-heading">
          Customer map preview
        </h2>
        <button
          type="button"
          role="switch"
          class="switch"
          aria-labelledby="desk-preview-title"
          aria-checked={drive !== null}
          onClick={() => setDrive(drive ? null : fresh(0, now()))}
        />
      </div>
      <p class="meta">
        The street map an operator sees while their mechanic drives in, with a pretend mechanic, so you can check how it looks and works.
        Nothing real is shown or saved.
      </p>
      {drive && <PreviewDrive drive={drive} setDrive={setDrive} now={now} />}
    </section>
  );
}

interface PreviewDriveProps {
  drive: Drive;
  setDrive: Dispatch<StateUpdater<Drive | null>>;
  now: () => number;
}

function PreviewDrive({ drive, setDrive, now }: PreviewDriveProps) {
  const [View, setView] = useState<Awaited<ReturnType<typeof loadMap>> | null>(null);
  useEffect(() => {
    let live = true;
    loadMap().then(
      (view) => live && setView(() => view),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  const driving = drive.mode === 'driving';
  useEffect(() => {
    if (!driving) return;
    const timer = setInterval(() => setDrive((d) => d && (d.mode === 'driving' ? step(d, now()) : d)), STEP_MS);
    return () => clearInterval(timer);
  }, [driving, now, setDrive]);

  const airport = SAMPLE_AIRPORTS[drive.airport] ?? SAMPLE_AIRPORTS[0];
  const point = pretendPoint(airport, drive.miles);
  const mechanic: Position = { ...point, accuracyM: 12, at: drive.at };
  const restart = (index = drive.airport) => setDrive(fresh(index, now()));
  const [label, press] =
    drive.mode === 'driving'
      ? ['Pause', () => setDrive({ ...drive, mode: 'paused' })]
      : drive.mode === 'paused'
        ? ['Resume', () => setDrive({ ...drive, mode: 'driving' })]
        : ['Drive again', () => restart()];

  return (
    <div class="stack">
      <div class="actions desk-preview-controls">
        <label class="field">
          <span class="field-label">Airport</span>
          <select value={String(drive.airport)} onChange={(e) => restart(Number(e.currentTarget.value))}>
            {SAMPLE_AIRPORTS.map((a, i) => (
              <option key={a.ident} value={String(i)}>
                {a.ident} — {a.name}
              </option>
            ))}
          </select>
        </label>
        <button type="button" class="secondary" onClick={press}>
          {label}
        </button>
        <button type="button" class="link" onClick={() => restart()}>
          Start over
        </button>
      </div>
      <p class="meta">A pretend mechanic, {distanceMiles(point, airport).toFixed(1)} mi out. Nothing here is real or saved.</p>
      {/* Another airport makes a new map: the view keeps its aircraft where it was first made. */}
      {View && (
        <View key={airport.ident} mechanic={mechanic} aircraft={airport} airport={airport.ident} mechanicName="Sample Mechanic" now={now} />
      )}
    </div>
  );
}
