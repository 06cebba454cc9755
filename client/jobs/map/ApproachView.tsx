import './map.css';
import { useEffect, useState } from 'preact/hooks';
import { openMap } from '../../core/platform';
import { Icon } from '../../core/ui/Icon';
import { ageText, distanceMiles, distanceText, firstWord, type Point, type Position } from './geo';
import { loadStreetMap } from './load';
import { LazyStreetMap } from './LazyStreetMap';
import { RangeCircle } from './RangeCircle';

/** How often the age of the position is worked out again between fetches. */
export const AGE_TICK_MS = 15_000;

export interface ApproachViewProps {
  /** The mechanic's latest position (the job's `mechanicPosition`). */
  mechanic: Position;
  /** Where the aircraft stands (the job's `aircraftLocation`). */
  aircraft: Point;
  /** The job's `airport`, labelling the aircraft. */
  airport: string;
  /** The mechanic's full name, or "Your mechanic". */
  mechanicName: string;
  /** The vector-tile service's base address; the build's setting unless given. */
  tileBaseUrl?: string;
  /** Opens the mechanic's position elsewhere; the platform's web map unless given. */
  onSeeOnMap?: (point: Point, label: string) => void;
  /** Called once when the street map has first drawn (not called for the drawing). */
  onMapPainted?: () => void;
  /** The clock; tests give their own. */
  now?: () => number;
}

/**
 * The approach view: the street map of the mechanic driving to the aircraft (or the range-circle
 * drawing when no map can be made), with the distance left, the position's age and a way to open
 * the position in a web map.
 */
export function ApproachView(props: ApproachViewProps) {
  const { mechanic, aircraft, airport, mechanicName, now = Date.now } = props;
  const first = firstWord(mechanicName);
  const distance = distanceMiles(mechanic, aircraft);
  const [time, setTime] = useState(now);
  useEffect(() => {
    setTime(now());
    const timer = setInterval(() => setTime(now()), AGE_TICK_MS);
    return () => clearInterval(timer);
  }, [now, mechanic.at]);

  const drawing = <RangeCircle aircraft={aircraft} mechanic={mechanic} airport={airport} firstName={first} />;
  const seeOnMap = () => {
    const point = { latitude: mechanic.latitude, longitude: mechanic.longitude };
    if (props.onSeeOnMap) props.onSeeOnMap(point, first);
    else void openMap(point, first, false).catch(() => undefined);
  };
  return (
    <div class="approach approach-view">
      <div class="approach-map">
        <LazyStreetMap
          load={loadStreetMap}
          aircraft={aircraft}
          mechanic={mechanic}
          aircraftLabel={airport}
          mechanicLabel={first}
          fallback={drawing}
          tileBaseUrl={props.tileBaseUrl ?? __UMBRA_SETTINGS__.tileBaseUrl}
          onPainted={props.onMapPainted}
        />
      </div>
      <div class="approach-text">
        <p class="figure-approach">{distanceText(distance)}</p>
        <p class="meta approach-age">{ageText(first, mechanic.at, time)}</p>
        <ul class="approach-legend">
          <li>
            <span class="legend-dot aircraft" aria-hidden="true" />
            {airport}
          </li>
          <li>
            <span class="legend-dot mechanic" aria-hidden="true" />
            {first}
          </li>
        </ul>
        <button type="button" class="secondary" onClick={seeOnMap}>
          <Icon name="pin" size={18} />
          See on map
        </button>
      </div>
    </div>
  );
}
