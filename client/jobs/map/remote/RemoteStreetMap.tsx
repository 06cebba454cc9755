import 'maplibre-gl/dist/maplibre-gl.css';
import * as v from 'valibot';
import type { HTMLAttributes } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { invokeHost } from '../../../core/host';
import { ATTRIBUTION_LINKS, mapName, SHOW_BOTH_ICON } from '../frame';
import { bearingDegrees } from '../geo';
import { AIRCRAFT_MARKER_HTML, MECHANIC_MARKER_HTML } from '../markers';
import type { StreetMapProps } from '../StreetMap';
import { LazyStreetMap } from '../LazyStreetMap';
import { usePositionChange } from '../positionChange';
import { loadInPageStreetMap } from '../load';
import type { FromMapPage, ToMapPage } from './protocol';

/** The frame's height; its width is the panel's. */
const FRAME_HEIGHT = 280;
/** Arrow keys move the map this far. */
const KEY_PAN_PX = 100;

const OpenedSchema = v.object({ id: v.number() });

const Spot = v.tuple([v.number(), v.number()]);
/** What the map page may say; anything else is dropped. */
const FromMapPageSchema = v.variant('kind', [
  v.object({ kind: v.literal('ready') }),
  v.object({
    kind: v.literal('frame'),
    image: v.pipe(v.string(), v.startsWith('data:image/')),
    aircraft: Spot,
    mechanic: v.nullable(Spot),
  }),
  v.object({ kind: v.literal('painted') }),
  v.object({ kind: v.literal('failed') }),
]) satisfies v.GenericSchema<unknown, FromMapPage>;

/** A drawn picture and where the two points are in it. */
type Frame = Extract<FromMapPage, { kind: 'frame' }>;

/** One map view in the host, while this component lives. */
class HostedMap {
  private readonly queue: ToMapPage[] = [];
  private ready = false;
  closed = false;
  constructor(readonly id: number) {}

  send(message: ToMapPage): void {
    if (this.closed) return;
    if (!this.ready) {
      this.queue.push(message);
      return;
    }
    void invokeHost('mapView', 'send', { id: this.id, message }).catch(() => undefined);
  }

  /** The map page is listening: `first` goes, then what was said before, in order. */
  opened(first: ToMapPage): void {
    this.ready = true;
    this.send(first);
    for (const message of this.queue.splice(0)) this.send(message);
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    void invokeHost('mapView', 'close', { id: this.id }).catch(() => undefined);
  }
}

/**
 * The street map drawn by the desktop host in a web view of its own, whose web process ends when
 * the map closes: the graphics stack and the map library never enter this page's process, so a
 * day of opening and closing job pages costs no memory. This page shows the drawn picture and owns
 * everything around it: the markers, the credits, "Show both", the map's name, and the pointer,
 * wheel and keys, which it hands to the map as camera moves. Calls `onUnavailable` when the host
 * has no map view to give (the page then draws the map itself).
 */
export function RemoteStreetMap(props: StreetMapProps & { onUnavailable: () => void }) {
  const { aircraft, mechanic, aircraftLabel, mechanicLabel, fallback } = props;
  const frameRef = useRef<HTMLDivElement>(null);
  const hosted = useRef<HostedMap | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const [frame, setFrame] = useState<Frame | null>(null);
  const [failed, setFailed] = useState(false);
  const [painted, setPainted] = useState(false);

  useEffect(() => {
    const el = frameRef.current;
    if (!el) return;
    let gone = false;
    let map: HostedMap | null = null;
    const size = () => ({ width: Math.max(1, Math.round(el.clientWidth)), height: FRAME_HEIGHT });
    let width = size().width;
    const fail = () => {
      map?.close();
      if (!gone) setFailed(true);
    };
    const listen = async (opened: HostedMap) => {
      while (!opened.closed) {
        const answer = await invokeHost('mapView', 'next', { id: opened.id });
        if (answer === null || opened.closed) return;
        const parsed = v.safeParse(FromMapPageSchema, answer);
        if (!parsed.success) continue;
        const message = parsed.output;
        if (message.kind === 'ready') {
          const p = latest.current;
          opened.opened({
            kind: 'init',
            pixelRatio: window.devicePixelRatio || 1,
            tileBaseUrl: p.tileBaseUrl,
            aircraft: p.aircraft,
            mechanic: p.mechanic,
          });
        } else if (message.kind === 'frame') {
          setFrame(message);
        } else if (message.kind === 'painted') {
          setPainted(true);
          latest.current.onPainted?.();
        } else {
          fail();
          return;
        }
      }
    };
    invokeHost('mapView', 'open', { width, height: FRAME_HEIGHT }).then(
      (answer) => {
        const parsed = v.safeParse(OpenedSchema, answer);
        if (!parsed.success) return latest.current.onUnavailable();
        map = new HostedMap(parsed.output.id);
        if (gone) return map.close();
        hosted.current = map;
        listen(map).catch(fail);
      },
      () => !gone && latest.current.onUnavailable(),
    );
    const resized = new ResizeObserver(() => {
      if (!map || map.closed || size().width === width) return;
      width = size().width;
      // The map page's map follows its window's size by itself.
      void invokeHost('mapView', 'resize', { id: map.id, ...size() }).catch(() => undefined);
    });
    resized.observe(el);
    return () => {
      gone = true;
      resized.disconnect();
      hosted.current = null;
      map?.close();
    };
  }, []);

  // A new position moves the vehicle and reframes with animation; the same coordinates leave the camera alone.
  usePositionChange(mechanic, () => {
    const p = latest.current;
    hosted.current?.send({ kind: 'place', aircraft: p.aircraft, mechanic: p.mechanic, motion: 'animate' });
  });

  // The credits start folded to their button once the map has drawn.
  const credits = useRef<HTMLDetailsElement>(null);
  const [creditsOpen, setCreditsOpen] = useState(true);
  useEffect(() => {
    if (painted && credits.current) credits.current.open = false;
  }, [painted]);

  const input = usePointerInput((message) => hosted.current?.send(message));

  if (failed) return <>{fallback}</>;
  const name = mapName(aircraftLabel, mechanicLabel, mechanic !== null);
  return (
    <div ref={frameRef} class="street-map street-map-hosted" data-testid="street-map">
      <div class="street-map-view" role="region" aria-label={name} tabIndex={0} {...input}>
        {frame && <img class="street-map-picture" src={frame.image} alt="" draggable={false} />}
      </div>
      {frame && <Marker kind="aircraft" at={frame.aircraft} label={aircraftLabel} />}
      {frame?.mechanic && mechanic && (
        <Marker kind="mechanic" at={frame.mechanic} label={mechanicLabel} turn={bearingDegrees(mechanic, aircraft)} />
      )}
      <div class="maplibregl-ctrl-bottom-left">
        <details
          ref={credits}
          open
          class={`maplibregl-ctrl maplibregl-ctrl-attrib maplibregl-compact${creditsOpen ? ' maplibregl-compact-show' : ''}`}
          onToggle={(event) => setCreditsOpen(event.currentTarget.open)}
        >
          <summary class="maplibregl-ctrl-attrib-button" title="Toggle attribution" aria-label="Toggle attribution" />
          <div class="maplibregl-ctrl-attrib-inner">
            {ATTRIBUTION_LINKS.map(([href, text], i) => (
              <>
                {i > 0 && ' | '}
                <a href={href} target="_blank" rel="noopener noreferrer">
                  {text}
                </a>
              </>
            ))}
          </div>
        </details>
      </div>
      <div class="maplibregl-ctrl-bottom-right">
        <div class="maplibregl-ctrl maplibregl-ctrl-group">
          <button
            type="button"
            class="map-show-both"
            aria-label="Show both on the map"
            title="Show both"
            onClick={() => hosted.current?.send({ kind: 'reframe' })}
            dangerouslySetInnerHTML={{ __html: SHOW_BOTH_ICON }}
          />
        </div>
      </div>
    </div>
  );
}

function Marker(props: { kind: 'aircraft' | 'mechanic'; at: [number, number]; label: string; turn?: number }) {
  const [x, y] = props.at;
  const style = {
    transform: `translate(${x}px, ${y}px) translate(-50%, -50%)${props.turn === undefined ? '' : ` rotate(${props.turn}deg)`}`,
  };
  return (
    <div
      class={`maplibregl-marker map-marker-${props.kind}`}
      style={style}
      role="img"
      aria-label={props.label}
      title={props.label}
      dangerouslySetInnerHTML={{ __html: props.kind === 'aircraft' ? AIRCRAFT_MARKER_HTML : MECHANIC_MARKER_HTML }}
    />
  );
}

type Send = (message: ToMapPage) => void;

/**
 * Dragging pans, the wheel zooms about the pointer, a double click zooms in, and with the map
 * focused the arrows pan and + and - zoom: what the map library does on a map of its own. Moves
 * are gathered and sent once a frame.
 */
function usePointerInput(send: Send): HTMLAttributes<HTMLDivElement> {
  const drag = useRef<{ x: number; y: number } | null>(null);
  const gathered = useRef({ dx: 0, dy: 0, zoom: 0, x: 0, y: 0, scheduled: false });
  const flush = () => {
    const g = gathered.current;
    g.scheduled = false;
    if (g.dx !== 0 || g.dy !== 0) send({ kind: 'pan', dx: g.dx, dy: g.dy });
    if (g.zoom !== 0) send({ kind: 'zoom', x: g.x, y: g.y, by: g.zoom, animate: false });
    g.dx = g.dy = g.zoom = 0;
  };
  const soon = () => {
    if (gathered.current.scheduled) return;
    gathered.current.scheduled = true;
    requestAnimationFrame(flush);
  };
  const local = (event: MouseEvent): [number, number] => {
    const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
    return [event.clientX - box.left, event.clientY - box.top];
  };
  return {
    onPointerDown: (event) => {
      if (event.button !== 0) return;
      event.currentTarget.setPointerCapture(event.pointerId);
      drag.current = { x: event.clientX, y: event.clientY };
    },
    onPointerMove: (event) => {
      const from = drag.current;
      if (!from) return;
      gathered.current.dx += event.clientX - from.x;
      gathered.current.dy += event.clientY - from.y;
      drag.current = { x: event.clientX, y: event.clientY };
      soon();
    },
    onPointerUp: () => {
      drag.current = null;
    },
    onPointerCancel: () => {
      drag.current = null;
    },
    onWheel: (event) => {
      event.preventDefault();
      const pixels = event.deltaMode === 1 ? event.deltaY * 40 : event.deltaMode === 2 ? event.deltaY * 800 : event.deltaY;
      const [x, y] = local(event);
      const g = gathered.current;
      g.zoom = Math.max(-1, Math.min(1, g.zoom - pixels / 450));
      g.x = x;
      g.y = y;
      soon();
    },
    onDblClick: (event) => {
      const [x, y] = local(event);
      send({ kind: 'zoom', x, y, by: event.shiftKey ? -1 : 1, animate: true });
    },
    onKeyDown: (event) => {
      const box = event.currentTarget.getBoundingClientRect();
      const centre = { x: box.width / 2, y: box.height / 2 };
      const moves: Record<string, ToMapPage> = {
        ArrowLeft: { kind: 'pan', dx: KEY_PAN_PX, dy: 0 },
        ArrowRight: { kind: 'pan', dx: -KEY_PAN_PX, dy: 0 },
        ArrowUp: { kind: 'pan', dx: 0, dy: KEY_PAN_PX },
        ArrowDown: { kind: 'pan', dx: 0, dy: -KEY_PAN_PX },
        '+': { kind: 'zoom', ...centre, by: 1, animate: true },
        '=': { kind: 'zoom', ...centre, by: 1, animate: true },
        '-': { kind: 'zoom', ...centre, by: -1, animate: true },
        _: { kind: 'zoom', ...centre, by: -1, animate: true },
      };
      const move = Object.hasOwn(moves, event.key) ? moves[event.key] : undefined;
      if (!move || event.altKey || event.ctrlKey || event.metaKey) return;
      event.preventDefault();
      send(move);
    },
  };
}

/**
 * The street map inside the desktop host: drawn by the host, or by this page when the host has no
 * map view to give (an older host, or one whose permission set leaves it out).
 */
export function HostedStreetMap(props: StreetMapProps) {
  const [hosted, setHosted] = useState(true);
  if (hosted) return <RemoteStreetMap {...props} onUnavailable={() => setHosted(false)} />;
  return <LazyStreetMap {...props} load={loadInPageStreetMap} />;
}
