import { mkdtempSync, rmSync } from 'node:fs';
import type { Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import AxeBuilder from '@axe-core/playwright';
import { expect, test, type Locator, type Page } from '@playwright/test';
import { buildHarness } from '../jobs/map/e2e/build.mjs';
import { countColour, readPng, serveDir } from '../jobs/map/e2e/serve';
import { LocalService, SERVICE_BUILT } from './operator-service';

// The approach view in Chromium with software WebGL, against the real local dispatch service and
// the tiles and glyphs the build made: the map paints, the markers sit where they belong, the
// camera follows the rules, and every way the map can fail shows the range circle instead. The
// view is built as a page of its own and served from its own origin, which the service lets fetch
// its tiles straight from it.
const service = new LocalService();
let tiles = '';
let page0 = '';
let server: Server | undefined;
let out = '';

test.skip(!SERVICE_BUILT, 'the local dispatch service is not built (make build)');
test.describe.configure({ mode: 'serial' });

test.beforeAll(async () => {
  test.setTimeout(180_000);
  out = mkdtempSync(join(tmpdir(), 'umbra-map-page-'));
  await buildHarness(out, 'http://127.0.0.1:9/tiles');
  const served = await serveDir(out);
  server = served.server;
  page0 = served.origin;
  await service.start(['--allow-origin', page0]);
  tiles = `${service.origin}/tiles`;
});

test.afterAll(() => {
  service.stop();
  server?.close();
  if (out) rmSync(out, { recursive: true, force: true });
});

const MECHANIC = { latitude: 39.1902, longitude: -104.8191 };

async function open(page: Page, query: Record<string, string> = {}) {
  const params = new URLSearchParams({ tiles, ...query });
  await page.goto(`${page0}/harness.html?${params}`);
}

async function painted(page: Page) {
  await page.waitForFunction(() => window.__approach.paintedAt !== null, undefined, { timeout: 20_000 });
}

async function centre(locator: Locator) {
  const box = await locator.boundingBox();
  if (!box) throw new Error('not shown');
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** Both markers inside the frame, clear of its edges by the framing margins (less a little). */
async function expectFramed(page: Page) {
  const frame = await page.getByTestId('street-map').boundingBox();
  if (!frame) throw new Error('no frame');
  for (const name of ['KCOS', 'Rafael']) {
    const c = await centre(page.getByRole('img', { name, exact: true }));
    expect(c.x, name).toBeGreaterThan(frame.x + 36);
    expect(c.y, name).toBeGreaterThan(frame.y + 36);
    expect(c.x, name).toBeLessThan(frame.x + frame.width - 56);
    expect(c.y, name).toBeLessThan(frame.y + frame.height - 56);
  }
}

async function drag(page: Page, dx: number) {
  const frame = await page.getByTestId('street-map').boundingBox();
  if (!frame) throw new Error('no frame');
  const x = frame.x + frame.width / 2;
  const y = frame.y + frame.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(x + (dx * i) / 10, y);
  await page.mouse.up();
  await page.waitForTimeout(400);
}

test('the street map paints the demo area with both markers framed', async ({ page }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await open(page);
  await painted(page);
  await expect(page.getByRole('region', { name: 'Map: Rafael and the aircraft at KCOS' })).toBeVisible();
  await expectFramed(page);
  // The mechanic is north and a little west of the aircraft, and the car points at it.
  const aircraft = await centre(page.getByRole('img', { name: 'KCOS', exact: true }));
  const mechanic = await centre(page.getByRole('img', { name: 'Rafael', exact: true }));
  expect(mechanic.y).toBeLessThan(aircraft.y - 100);
  expect(mechanic.x).toBeLessThan(aircraft.x);
  const turn = await page.getByRole('img', { name: 'Rafael', exact: true }).evaluate((el) => getComputedStyle(el).transform);
  expect(turn).not.toBe('none');
  await expect(page.getByRole('img', { name: /miles from/ })).toHaveCount(0);

  // Streets and town names came from the local tiles and glyphs: the interstate's colour and the
  // town-name colour are both on the canvas, not just the dark ground.
  await page.waitForTimeout(300);
  const png = await page.getByTestId('street-map').screenshot({ animations: 'disabled' });
  if (process.env.UMBRA_MAP_SHOT) await page.screenshot({ path: process.env.UMBRA_MAP_SHOT });
  const shot = readPng(png);
  expect(countColour(shot, '#6b7488', 10)).toBeGreaterThan(30);
  expect(countColour(shot, '#e6e9ef', 12)).toBeGreaterThan(15);

  // The attribution is folded to its button and its links open elsewhere without a referrer.
  const attribution = page.locator('.maplibregl-ctrl-attrib');
  await expect(attribution).not.toHaveClass(/maplibregl-compact-show/);
  for (const name of ['OpenFreeMap', '© OpenMapTiles', '© OpenStreetMap contributors']) {
    const link = page.getByRole('link', { name, includeHidden: true });
    await expect(link).toHaveAttribute('target', '_blank');
    await expect(link).toHaveAttribute('rel', 'noopener noreferrer');
  }
  await expect(page.getByText('27.3 mi out')).toBeVisible();
  await page.getByRole('button', { name: 'See on map' }).click();
  expect(await page.evaluate(() => window.__approach.opened)).toEqual([{ ...MECHANIC, label: 'Rafael' }]);
});

// The desktop program's web view says it is Safari, for which the library would start up to three
// workers on a machine with many cores, each with a script engine of its own.
test('one map worker, also in the desktop web view on a machine with many cores', async ({ browser }) => {
  const context = await browser.newContext({
    userAgent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15',
  });
  await context.addInitScript(() => {
    Object.defineProperty(navigator, 'hardwareConcurrency', { get: () => 12 });
    const Original = window.Worker;
    const started = { count: 0 };
    (window as unknown as { __workers: typeof started }).__workers = started;
    window.Worker = class extends Original {
      constructor(url: string | URL, options?: WorkerOptions) {
        super(url, options);
        started.count += 1;
      }
    };
  });
  const page = await context.newPage();
  await open(page);
  await painted(page);
  expect(await page.evaluate(() => (window as unknown as { __workers: { count: number } }).__workers.count)).toBe(1);
  await context.close();
});

test('closing the view gives back what the map took: its worker ends, its WebGL context is lost, its canvas is empty, no listener or timer stays behind; ten times as once', async ({
  page,
}) => {
  test.setTimeout(120_000);
  await page.addInitScript(() => {
    const seen = {
      workers: 0,
      ended: 0,
      contexts: [] as { canvas: HTMLCanvasElement; gl: WebGL2RenderingContext }[],
      // Listeners on the window and the document, and repeating timers, that are in place now.
      listeners: new Map<string, Set<unknown>>(),
      intervals: new Set<number>(),
    };
    (window as unknown as { __seen: typeof seen }).__seen = seen;
    const key = (target: EventTarget, type: string, options?: boolean | EventListenerOptions) =>
      `${target === window ? 'window' : 'document'} ${type} ${typeof options === 'boolean' ? options : !!options?.capture}`;
    const { addEventListener, removeEventListener } = EventTarget.prototype;
    EventTarget.prototype.addEventListener = function (this: EventTarget, type, listener, options) {
      if ((this === window || this === document) && listener) {
        const k = key(this, type, options);
        if (!seen.listeners.has(k)) seen.listeners.set(k, new Set());
        seen.listeners.get(k)!.add(listener);
      }
      addEventListener.call(this, type, listener, options);
    };
    EventTarget.prototype.removeEventListener = function (this: EventTarget, type, listener, options) {
      if (this === window || this === document) seen.listeners.get(key(this, type, options))?.delete(listener);
      removeEventListener.call(this, type, listener, options);
    };
    const { setInterval, clearInterval } = window;
    window.setInterval = ((...args: Parameters<typeof setInterval>) => {
      const id = setInterval(...args);
      seen.intervals.add(id);
      return id;
    }) as typeof setInterval;
    window.clearInterval = ((id?: number) => {
      if (id !== undefined) seen.intervals.delete(id);
      clearInterval(id);
    }) as typeof clearInterval;
    const Original = window.Worker;
    window.Worker = class extends Original {
      constructor(url: string | URL, options?: WorkerOptions) {
        super(url, options);
        seen.workers += 1;
      }
      override terminate() {
        seen.ended += 1;
        super.terminate();
      }
    };
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
      const made = (getContext as (k: string, ...r: unknown[]) => RenderingContext | null).call(this, kind, ...rest);
      if (kind === 'webgl2' && made && !seen.contexts.some((c) => c.canvas === this)) {
        seen.contexts.push({ canvas: this, gl: made as WebGL2RenderingContext });
      }
      return made;
    } as typeof getContext;
  });
  // The page starts as the home does, with no view, so what is in place before the first map is known.
  await open(page, { closed: '1' });
  type Seen = {
    workers: number;
    ended: number;
    open: number;
    lost: number;
    emptyCanvases: number;
    inPage: number;
    listeners: string[];
    intervals: number;
  };
  const seen = () =>
    page.evaluate((): Seen => {
      const s = (
        window as unknown as {
          __seen: {
            workers: number;
            ended: number;
            contexts: { canvas: HTMLCanvasElement; gl: WebGL2RenderingContext }[];
            listeners: Map<string, Set<unknown>>;
            intervals: Set<number>;
          };
        }
      ).__seen;
      return {
        workers: s.workers,
        ended: s.ended,
        open: s.contexts.length,
        lost: s.contexts.filter((c) => c.gl.isContextLost()).length,
        emptyCanvases: s.contexts.filter((c) => c.canvas.width === 0 && c.canvas.height === 0).length,
        inPage: document.querySelectorAll('canvas').length,
        listeners: [...s.listeners].flatMap(([k, set]) => [...set].map(() => k)).sort(),
        intervals: s.intervals.size,
      };
    });
  await page.waitForFunction(() => document.querySelector('main') !== null);
  const home = await seen();
  // The library watches the page's return to the foreground once for the whole page (to restart its
  // worker if the browser killed it); anything else the first map leaves in place is a leak, and
  // every later map must leave exactly what the first one did.
  const afterClose = { ...home, listeners: [...home.listeners, 'document visibilitychange false'].sort() };
  for (let cycle = 1; cycle <= 10; cycle++) {
    const before = await page.evaluate(() => window.__approach.paintedAt);
    await page.evaluate(() => window.__approach.setShown(true));
    await page.waitForFunction((at) => window.__approach.paintedAt !== at, before, { timeout: 20_000 });
    expect((await seen()).inPage, `cycle ${cycle}: the map is shown`).toBe(1);
    await page.evaluate(() => window.__approach.setShown(false));
    await expect.poll(seen, { message: `cycle ${cycle}: after closing` }).toEqual({
      workers: cycle,
      ended: cycle,
      open: cycle,
      lost: cycle,
      emptyCanvases: cycle,
      inPage: 0,
      listeners: afterClose.listeners,
      intervals: afterClose.intervals,
    });
  }
});

test('a closed map is left to the collector: nothing in the page still reaches its canvas or its WebGL context', async ({ page }) => {
  test.setTimeout(120_000);
  // Weak references only, so that the test itself keeps nothing alive.
  await page.addInitScript(() => {
    const made: WeakRef<object>[] = [];
    (window as unknown as { __made: WeakRef<object>[] }).__made = made;
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
      const context = (getContext as (k: string, ...r: unknown[]) => RenderingContext | null).call(this, kind, ...rest);
      if (kind === 'webgl2' && context) made.push(new WeakRef(this), new WeakRef(context));
      return context;
    } as typeof getContext;
  });
  await open(page, { closed: '1' });
  await page.waitForFunction(() => document.querySelector('main') !== null);
  for (let cycle = 1; cycle <= 3; cycle++) {
    const before = await page.evaluate(() => window.__approach.paintedAt);
    await page.evaluate(() => window.__approach.setShown(true));
    await page.waitForFunction((at) => window.__approach.paintedAt !== at, before, { timeout: 20_000 });
    await page.evaluate(() => window.__approach.setShown(false));
    await expect.poll(() => page.locator('canvas').count()).toBe(0);
  }
  const cdp = await page.context().newCDPSession(page);
  const reachable = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return page.evaluate(() => (window as unknown as { __made: WeakRef<object>[] }).__made.map((ref) => ref.deref() !== undefined));
  };
  // Three maps, each with its canvas and its context; the last one as free as the others.
  await expect.poll(reachable).toEqual([false, false, false, false, false, false]);
});

test('"Show both" and a new position reframe; the same position again does not', async ({ page }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await open(page);
  await painted(page);
  const marker = page.getByRole('img', { name: 'KCOS', exact: true });
  const before = await centre(marker);

  await drag(page, -300);
  const moved = await centre(marker);
  expect(moved.x).toBeLessThan(before.x - 200);
  await page.getByRole('button', { name: 'Show both on the map' }).click();
  await page.waitForTimeout(1200);
  expect((await centre(marker)).x).toBeCloseTo(before.x, -1);
  await expectFramed(page);

  // A fetch with the same coordinates leaves the user's panning alone.
  await drag(page, -300);
  const panned = await centre(marker);
  await page.evaluate((m) => window.__approach.setMechanic({ ...m, accuracyM: 10, at: new Date().toISOString() }), MECHANIC);
  await page.waitForTimeout(1200);
  expect((await centre(marker)).x).toBeCloseTo(panned.x, -1);

  // A changed coordinate reframes with the 800 ms animation, even after panning: the marker moves
  // over several frames rather than jumping, comes to rest, and ends where the camera rule puts it.
  // How long the movement takes is left to the benchmark: a loaded machine drops frames.
  const closer = { latitude: 39.0, longitude: -104.78 };
  const motion = await page.evaluate(async (m) => {
    const el = [...document.querySelectorAll('[role="img"]')].find((e) => e.getAttribute('aria-label') === 'KCOS')!;
    const at = () => el.getBoundingClientRect().x;
    const samples: { t: number; x: number }[] = [];
    window.__approach.setMechanic({ ...m, accuracyM: 10, at: new Date().toISOString() });
    const start = performance.now();
    while (performance.now() - start < 3000) {
      await new Promise((r) => requestAnimationFrame(r));
      samples.push({ t: performance.now() - start, x: at() });
    }
    const last = samples[samples.length - 1]!.x;
    const moving = samples.filter((s, i) => i > 0 && s.x !== samples[i - 1]!.x);
    const lastMove = moving.length ? moving[moving.length - 1]!.t : 0;
    return {
      frames: moving.length,
      lastMove,
      stillAfter: samples.filter((s) => s.t > lastMove).length,
      travelled: Math.abs(last - samples[0]!.x),
    };
  }, closer);
  expect(motion.travelled).toBeGreaterThan(100);
  expect(motion.frames).toBeGreaterThan(3);
  expect(motion.lastMove).toBeGreaterThan(500);
  expect(motion.stillAfter, 'the marker comes to rest').toBeGreaterThan(3);
  await expectFramed(page);
  await expect(page.getByText('14.1 mi out')).toBeVisible();
});

const failures: { name: string; prepare: (page: Page) => Promise<Record<string, string>> }[] = [
  {
    name: 'no WebGL',
    prepare: async (page) => {
      await page.addInitScript(() => {
        const original = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
          if (kind.startsWith('webgl')) return null;
          return (original as (...args: unknown[]) => unknown).call(this, kind, ...rest);
        } as typeof original;
      });
      return {};
    },
  },
  {
    name: 'the map library does not load',
    prepare: async (page) => {
      await page.route(/\/assets\/(StreetMap|maplibre|workerSource)[^/]*\.js$/, (route) => route.abort('failed'));
      return {};
    },
  },
  { name: 'the tile service is unreachable', prepare: async () => ({ tiles: 'http://127.0.0.1:9/tiles' }) },
  {
    name: 'the tile service answers with an error',
    prepare: async (page) => {
      await page.route('**/tiles/planet', (route) => route.fulfill({ status: 500, body: 'down' }));
      return {};
    },
  },
];

for (const failure of failures) {
  test(`the range circle stands in when ${failure.name}`, async ({ page }) => {
    const query = await failure.prepare(page);
    await open(page, query);
    await expect(page.getByRole('img', { name: 'Rafael is 27.3 miles from KCOS' })).toBeVisible({ timeout: 15_000 });
    await expect(page.getByTestId('street-map')).toHaveCount(0);
    await expect(page.getByText('27.3 mi out')).toBeVisible();
    await expect(page.getByText('Rafael · updated just now')).toBeVisible();
    await expect(page.getByRole('button', { name: 'See on map' })).toBeVisible();
  });
}

for (const width of [1280, 640]) {
  test(`no accessibility violations with the map shown at ${width} px`, async ({ page }) => {
    await page.setViewportSize({ width, height: 800 });
    await open(page);
    await painted(page);
    const results = await new AxeBuilder({ page }).analyze();
    expect(results.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)).toEqual([]);
  });
}

// Inside the desktop host the map is drawn by the host's map view, a web view of its own. Here a
// stand-in for the host shows the client's own map page in a frame of another origin, out of the
// way and out of the accessibility tree, and carries the messages between the two pages as the
// host does; the page under test shows the pictures and keeps everything around them.
test.describe('inside the desktop host', () => {
  test.use({ bypassCSP: true });

  interface StandIn {
    __mapViews: { opened: number; open: number; sent: string[] };
  }

  async function withHostMapView(page: Page) {
    const mapPage = `http://127.0.0.1:${process.env.UMBRA_E2E_PORT ?? 4173}/map.html`;
    await page.addInitScript((address) => {
      type Message = Record<string, unknown>;
      const w = window as unknown as Record<string, unknown>;
      if (location.pathname === '/map.html') {
        // The map page in the stand-in's frame: the host's channel is the frame's parent.
        w.webkit = { messageHandlers: { umbraMap: { postMessage: (m: Message) => parent.postMessage({ fromMap: m }, '*') } } };
        addEventListener('message', (e: MessageEvent<{ toMap?: Message }>) => {
          const receive = w.__umbraMapReceive as ((m: Message) => void) | undefined;
          if (e.data?.toMap) receive?.(e.data.toMap);
        });
        return;
      }
      if (window !== top) return;
      interface View {
        frame: HTMLIFrameElement;
        inbox: unknown[];
        waiting: ((m: unknown) => void) | null;
      }
      const views = new Map<number, View>();
      const record = { opened: 0, open: 0, sent: [] as string[] };
      w.__mapViews = record;
      addEventListener('message', (e: MessageEvent<{ fromMap?: unknown }>) => {
        for (const view of views.values()) {
          if (e.data?.fromMap === undefined || view.frame.contentWindow !== e.source) continue;
          const waiting = view.waiting;
          view.waiting = null;
          if (waiting) waiting(e.data.fromMap);
          else view.inbox.push(e.data.fromMap);
        }
      });
      w.__umbraHost = {
        invoke: async (facility: string, operation: string, args: { id: number; width: number; height: number; message: Message }) => {
          if (facility !== 'mapView') throw new Error(`${facility}.${operation} is not allowed.`);
          const view = views.get(args.id);
          if (operation === 'open') {
            const frame = document.createElement('iframe');
            frame.src = address;
            frame.title = 'Stand-in map view';
            frame.setAttribute('inert', '');
            frame.style.cssText = `position:fixed;left:0;bottom:0;width:${args.width}px;height:${args.height}px;border:0;opacity:0.01;pointer-events:none;z-index:-1`;
            document.body.append(frame);
            record.opened += 1;
            record.open += 1;
            views.set(record.opened, { frame, inbox: [], waiting: null });
            return { id: record.opened };
          }
          if (!view) return null;
          if (operation === 'next') return view.inbox.length > 0 ? view.inbox.shift() : new Promise((resolve) => (view.waiting = resolve));
          if (operation === 'send') {
            record.sent.push(String(args.message.kind));
            view.frame.contentWindow?.postMessage({ toMap: args.message }, '*');
          } else if (operation === 'resize') {
            view.frame.style.width = `${args.width}px`;
          } else if (operation === 'close') {
            view.frame.remove();
            views.delete(args.id);
            record.open -= 1;
            view.waiting?.(null);
          }
          return null;
        },
      };
    }, mapPage);
  }

  const standIn = (page: Page) => page.evaluate(() => (window as unknown as StandIn).__mapViews);

  test('the page shows the map page’s pictures with its own markers and controls, hands it the keys, and ends it on close', async ({
    page,
  }) => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await withHostMapView(page);
    await open(page, { layout: 'job' });
    await painted(page);
    const region = page.getByRole('region', { name: 'Map: Rafael and the aircraft at KCOS' });
    await expect(region).toBeVisible();
    await expect(page.locator('canvas')).toHaveCount(0);
    await expectFramed(page);

    // The picture is the map page's, drawn from the local tiles and glyphs.
    const picture = page.locator('.street-map-picture');
    await expect(picture).toHaveAttribute('src', /^data:image\/png/);
    const shot = readPng(await picture.screenshot({ animations: 'disabled' }));
    expect(countColour(shot, '#6b7488', 10)).toBeGreaterThan(30);
    expect(countColour(shot, '#e6e9ef', 12)).toBeGreaterThan(15);

    // Keys reach the map: the arrow pans it, and a new picture comes; "Show both" frames both again.
    const before = await picture.getAttribute('src');
    await region.focus();
    await page.keyboard.press('ArrowLeft');
    await expect(picture).not.toHaveAttribute('src', before ?? '');
    await page.getByRole('button', { name: 'Show both on the map' }).click();
    await expect.poll(async () => (await standIn(page)).sent).toEqual(['init', 'pan', 'reframe']);
    await page.waitForTimeout(1200);
    await expectFramed(page);

    await page.keyboard.press('Tab');
    const result = await new AxeBuilder({ page }).withTags(['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']).exclude('iframe').analyze();
    expect(result.violations.map((v) => v.id)).toEqual([]);

    await page.evaluate(() => window.__approach.setShown(false));
    await expect(region).toHaveCount(0);
    await expect.poll(async () => (await standIn(page)).open).toBe(0);
    await expect(page.locator('iframe')).toHaveCount(0);
  });
});
