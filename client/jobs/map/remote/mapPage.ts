import { Map as MapLibreMap, type LngLatLike } from 'maplibre-gl';
import { frameCamera } from '../camera';
import type { Point } from '../geo';
import { mapStyle } from '../style';
import { installWorker } from '../worker';
import workerSource from '../workerSource';
import { CHANNEL, RECEIVER, type FromMapPage, type ToMapPage } from './protocol';

/*
 * The map page: the street map alone, in the host's map view. It draws the map and sends each
 * drawn picture, with where the two points fall in it, to the page that shows it; the markers,
 * controls and input live on that page.
 */

interface Channel {
  postMessage(message: FromMapPage): void;
}
declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, Channel | undefined> };
    [RECEIVER]?: (message: ToMapPage) => void;
  }
}

const post = (message: FromMapPage) => window.webkit?.messageHandlers?.[CHANNEL]?.postMessage(message);
/** Pictures go at most this often while the map moves; the last one always goes. */
const FRAME_MS = 33;

let map: MapLibreMap | null = null;
let aircraft: Point = { latitude: 0, longitude: 0 };
let mechanic: Point | null = null;
let lastSent = 0;
let pending: ReturnType<typeof setTimeout> | null = null;

const lngLat = (p: Point): LngLatLike => [p.longitude, p.latitude];

function sendFrame(): void {
  pending = null;
  if (!map) return;
  lastSent = performance.now();
  const spot = (p: Point): [number, number] => {
    const at = map!.project(lngLat(p));
    return [at.x, at.y];
  };
  post({
    kind: 'frame',
    image: map.getCanvas().toDataURL('image/png'),
    aircraft: spot(aircraft),
    mechanic: mechanic ? spot(mechanic) : null,
  });
}

function frameSoon(): void {
  if (pending !== null) return;
  pending = setTimeout(sendFrame, Math.max(0, lastSent + FRAME_MS - performance.now()));
}

function fail(): void {
  map = null;
  post({ kind: 'failed' });
}

function init(message: Extract<ToMapPage, { kind: 'init' }>): void {
  aircraft = message.aircraft;
  mechanic = message.mechanic;
  try {
    installWorker(workerSource);
    map = new MapLibreMap({
      container: 'map',
      style: mapStyle(message.tileBaseUrl),
      center: lngLat(aircraft),
      zoom: 11,
      interactive: false,
      pixelRatio: message.pixelRatio,
      attributionControl: false,
      maxPitch: 0,
      // The picture is read back after it is drawn.
      canvasContextAttributes: { preserveDrawingBuffer: true },
    });
  } catch {
    fail();
    return;
  }
  const live = map;
  let loaded = false;
  frameCamera(live, aircraft, mechanic, 'at-once');
  live.on('render', frameSoon);
  // A style or tile description that cannot be read means there is no map; one missing tile does not.
  live.on('error', (event) => {
    if (loaded || 'tile' in event) return;
    fail();
  });
  live.once('load', () => {
    loaded = true;
  });
  live.once('idle', () => {
    if (pending !== null) clearTimeout(pending);
    sendFrame();
    post({ kind: 'painted' });
  });
}

function receive(message: ToMapPage): void {
  if (message.kind === 'init') {
    if (!map) init(message);
    return;
  }
  if (!map) return;
  switch (message.kind) {
    case 'place':
      aircraft = message.aircraft;
      mechanic = message.mechanic;
      frameCamera(map, aircraft, mechanic, message.motion);
      frameSoon();
      return;
    case 'reframe':
      frameCamera(map, aircraft, mechanic, 'animate');
      return;
    case 'pan':
      map.panBy([-message.dx, -message.dy], { duration: 0 });
      return;
    case 'zoom':
      map.zoomTo(map.getZoom() + Math.max(-2, Math.min(2, message.by)), {
        around: map.unproject([message.x, message.y]),
        duration: message.animate ? 300 : 0,
      });
      return;
  }
}

window[RECEIVER] = receive;
post({ kind: 'ready' });
