import 'maplibre-gl/dist/maplibre-gl.css';
import { AttributionControl, LngLat, Map as MapLibreMap, Marker, type IControl } from 'maplibre-gl';
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { frameCamera } from './camera';
import { usePositionChange } from './positionChange';
import { bearingDegrees, type Point } from './geo';
import { aircraftElement, labelMarker, mechanicElement } from './markers';
import { ATTRIBUTION_LINKS, mapName, SHOW_BOTH_ICON } from './frame';
import { mapStyle } from './style';

export { installWorker } from './worker';

export interface StreetMapProps {
  aircraft: Point;
  /** The mechanic's latest position, or null when there is none. */
  mechanic: Point | null;
  aircraftLabel: string;
  mechanicLabel: string;
  /** Shown instead of the map whenever the map cannot be made. */
  fallback: ComponentChildren;
  /** The vector-tile service's base address. */
  tileBaseUrl: string;
  /** Called once, when the map has first drawn its style with its tiles. */
  onPainted?: () => void;
}

/**
 * Removes the map with no stack kept on the errors raised meanwhile. When the last map goes, the
 * library ends its worker and aborts the messages in flight with an error that its page-wide
 * dispatcher keeps until a later map starts a worker again; an error holds on to the stack it was
 * raised on (the functions, and in some engines the objects they ran on), and through it the
 * removed map with its style, tiles and canvas.
 */
function removeWithoutStacks(map: MapLibreMap): void {
  const errors = Error as { stackTraceLimit?: number };
  const limit = errors.stackTraceLimit;
  errors.stackTraceLimit = 0;
  try {
    map.remove();
  } finally {
    errors.stackTraceLimit = limit;
  }
}

const ATTRIBUTION = ATTRIBUTION_LINKS.map(([href, text]) => `<a href="${href}" target="_blank" rel="noopener noreferrer">${text}</a>`);

/** The square "Show both" button at the bottom right. */
class ShowBothControl implements IControl {
  private el: HTMLElement | null = null;
  constructor(private readonly onPress: () => void) {}
  onAdd(): HTMLElement {
    const group = document.createElement('div');
    group.className = 'maplibregl-ctrl maplibregl-ctrl-group';
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'map-show-both';
    button.setAttribute('aria-label', 'Show both on the map');
    button.title = 'Show both';
    button.innerHTML = SHOW_BOTH_ICON;
    button.addEventListener('click', this.onPress);
    group.appendChild(button);
    this.el = group;
    return group;
  }
  onRemove(): void {
    this.el?.remove();
    this.el = null;
  }
}

interface Live {
  map: MapLibreMap;
  mechanicMarker: Marker | null;
  aircraftMarker: Marker;
}

/**
 * The street map: the aircraft and the mechanic's vehicle on a dark street map, framed so both are in
 * view. Shows `fallback` instead for as long as it lives if the map cannot be made.
 */
export function StreetMap(props: StreetMapProps) {
  const { aircraft, mechanic, aircraftLabel, mechanicLabel, fallback, tileBaseUrl } = props;
  const frame = useRef<HTMLDivElement>(null);
  const live = useRef<Live | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    const container = frame.current;
    if (!container) return;
    let map: MapLibreMap;
    let loaded = false;
    let removed = false;
    // Everything the map took comes back when it closes: the library removes its controls and
    // handlers, gives up its claim on the worker (which ends with the last map) and loses its WebGL
    // context; the canvas is then shrunk to nothing, since the engine keeps a canvas's buffers until
    // the element itself is collected, and no reference to the map is kept here.
    const remove = () => {
      if (removed) return;
      removed = true;
      const state = live.current;
      live.current = null;
      state?.mechanicMarker?.remove();
      state?.aircraftMarker.remove();
      const canvas = map.getCanvas();
      removeWithoutStacks(map);
      canvas.width = 0;
      canvas.height = 0;
    };
    try {
      map = new MapLibreMap({
        container,
        style: mapStyle(tileBaseUrl),
        center: [aircraft.longitude, aircraft.latitude],
        zoom: 11,
        dragRotate: false,
        pitchWithRotate: false,
        touchPitch: false,
        maxPitch: 0,
        attributionControl: false,
      });
    } catch {
      setFailed(true);
      return;
    }
    map.touchZoomRotate.disableRotation();
    map.keyboard.disableRotation();
    const attribution = new AttributionControl({ compact: true, customAttribution: ATTRIBUTION });
    map.addControl(attribution, 'bottom-left');
    map.addControl(
      new ShowBothControl(() => {
        const p = latest.current;
        frameCamera(map, p.aircraft, p.mechanic, 'animate');
      }),
      'bottom-right',
    );
    const aircraftMarker = new Marker({ element: aircraftElement(aircraftLabel) })
      .setLngLat([aircraft.longitude, aircraft.latitude])
      .addTo(map);
    const state: Live = { map, aircraftMarker, mechanicMarker: null };
    live.current = state;
    if (mechanic) state.mechanicMarker = placeMechanic(state, mechanic, aircraft, mechanicLabel);
    frameCamera(map, aircraft, mechanic, 'at-once');
    map.getCanvas().setAttribute('aria-label', mapName(aircraftLabel, mechanicLabel, mechanic !== null));

    // A style or tile description that cannot be read means there is no map to show; a single
    // missing tile does not (the frame keeps its dark ground).
    map.on('error', (event) => {
      if (loaded || 'tile' in event) return;
      remove();
      setFailed(true);
    });
    map.once('load', () => {
      loaded = true;
      // The attribution starts folded to its button.
      const el = container.querySelector('.maplibregl-ctrl-attrib');
      el?.classList.remove('maplibregl-compact-show');
      el?.removeAttribute('open');
    });
    map.once('idle', () => latest.current.onPainted?.());
    return remove;
    // The map is made once; later changes reach it through the effects below.
  }, []);

  // A new position moves (or makes, or removes) the vehicle and reframes with animation.
  usePositionChange(mechanic, () => {
    const state = live.current;
    if (!state) return;
    const p = latest.current;
    if (!p.mechanic) {
      state.mechanicMarker?.remove();
      state.mechanicMarker = null;
    } else if (state.mechanicMarker) {
      state.mechanicMarker.setLngLat(new LngLat(p.mechanic.longitude, p.mechanic.latitude));
      state.mechanicMarker.setRotation(bearingDegrees(p.mechanic, p.aircraft));
    } else {
      state.mechanicMarker = placeMechanic(state, p.mechanic, p.aircraft, p.mechanicLabel);
    }
    frameCamera(state.map, p.aircraft, p.mechanic, 'animate');
  });

  // Labels may change without a new position (the mechanic's name arrives later).
  useEffect(() => {
    const state = live.current;
    if (!state) return;
    labelMarker(state.aircraftMarker.getElement(), aircraftLabel);
    if (state.mechanicMarker) labelMarker(state.mechanicMarker.getElement(), mechanicLabel);
    state.map.getCanvas().setAttribute('aria-label', mapName(aircraftLabel, mechanicLabel, mechanic !== null));
  }, [aircraftLabel, mechanicLabel, mechanic !== null]);

  if (failed) return <>{fallback}</>;
  return <div ref={frame} class="street-map" data-testid="street-map" />;
}

function placeMechanic(state: Live, mechanic: Point, aircraft: Point, label: string): Marker {
  return new Marker({
    element: mechanicElement(label),
    rotation: bearingDegrees(mechanic, aircraft),
    rotationAlignment: 'map',
  })
    .setLngLat([mechanic.longitude, mechanic.latitude])
    .addTo(state.map);
}
