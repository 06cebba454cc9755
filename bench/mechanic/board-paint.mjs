// The mechanic's board with 100 open jobs in Debian's Chromium: time from navigation to the first
// paint of the board drawn from this device's cache, and to the board drawn from a refresh that
// the service answers at once. Medians of several runs; figures, not a pass/fail test.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(new URL('../../client/package.json', import.meta.url));
const { chromium } = require('@playwright/test');
const clientDir = fileURLToPath(new URL('../../client/', import.meta.url));
const port = Number(process.env.UMBRA_BENCH_PORT ?? 4397);
const origin = `http://127.0.0.1:${port}`;
const api = 'http://127.0.0.1:8787/api/v1';
const runs = Number(process.env.UMBRA_BENCH_RUNS ?? 7);

function jobs(tag) {
  const now = Date.now();
  return Array.from({ length: 100 }, (_, i) => ({
    id: `j${i}`,
    tail: `N${i}${tag}`,
    status: 'SUBMITTED',
    urgency: ['GROUNDED_NOW', 'WITHIN_24H', 'SCHEDULING_AHEAD'][i % 3],
    matchMode: i % 4 === 0 ? 'CHOOSE' : 'FIRST',
    airport: 'KAPA',
    airportName: 'Centennial',
    aircraft: 'Cessna 172S',
    issue: 'Starter engages intermittently; battery tested good, suspect the solenoid. Aircraft is outside the FBO.',
    postedAt: new Date(now - i * 60_000).toISOString(),
    miles: i * 1.7,
  }));
}
const me = { user: { role: 'MECHANIC', fullName: 'Max Mechanic', email: 'm@example.com' }, mechanic: { isAvailable: true, verificationStatus: 'VERIFIED', idVerification: 'VERIFIED' } };
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = spawn('npx', ['vite', 'preview', '--port', String(port), '--strictPort'], { cwd: clientDir, stdio: 'ignore', detached: true });
const stopServer = () => {
  try {
    process.kill(-server.pid, 'SIGTERM');
  } catch {}
};
try {
  for (let i = 0; ; i++) {
    try {
      if ((await fetch(`${origin}/index.html`)).ok) break;
    } catch {}
    if (i > 100) throw new Error('vite preview did not start');
    await new Promise((r) => setTimeout(r, 200));
  }
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const cached = [];
  const fresh = [];
  for (let run = 0; run < runs + 1; run++) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.addInitScript(
      ({ board, me }) => {
        localStorage.setItem('umbra.token', 'bench');
        localStorage.setItem('umbra.cache.v1.me', JSON.stringify({ value: me, storedAt: Date.now() - 60_000 }));
        localStorage.setItem('umbra.cache.v1.board', JSON.stringify({ value: board, storedAt: Date.now() - 600_000 }));
        localStorage.setItem('umbra.cache.v1.mine', JSON.stringify({ value: [], storedAt: Date.now() - 600_000 }));
        const marks = {};
        window.__benchMarks = marks;
        new MutationObserver(() => {
          if (marks.cached === undefined && document.querySelectorAll('.job-card').length >= 100) {
            marks.cached = -1;
            requestAnimationFrame(() => (marks.cached = performance.now()));
          }
          if (marks.fresh === undefined && document.querySelector('.job-card-tail')?.textContent === 'N0F') {
            marks.fresh = -1;
            requestAnimationFrame(() => (marks.fresh = performance.now()));
          }
        }).observe(document, { childList: true, subtree: true, characterData: true });
      },
      { board: jobs('C'), me },
    );
    const freshBoard = JSON.stringify({ data: jobs('F') });
    await page.route('**/*', async (route) => {
      const url = route.request().url();
      if (url.startsWith(`${origin}/`)) return route.continue();
      if (!url.startsWith(`${api}/`)) return route.abort('blockedbyclient');
      const headers = { 'access-control-allow-origin': origin, 'access-control-allow-headers': '*', 'access-control-allow-methods': 'GET, POST, PUT, DELETE' };
      if (route.request().method() === 'OPTIONS') return route.fulfill({ status: 204, headers });
      const path = new URL(url).pathname.slice('/api/v1'.length);
      const body = path === '/jobs' ? freshBoard : path === '/me' ? JSON.stringify({ data: me }) : path === '/me/jobs' ? '{"data":[]}' : '{"data":{"now":"","alerts":[]}}';
      return route.fulfill({ status: 200, headers, contentType: 'application/json', body });
    });
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => window.__benchMarks.cached > 0 && window.__benchMarks.fresh > 0, null, { timeout: 20_000 });
    const marks = await page.evaluate(() => window.__benchMarks);
    if (run > 0) {
      // The first run warms the preview server and the disk cache; it is not counted.
      cached.push(marks.cached);
      fresh.push(marks.fresh);
    }
    await context.close();
  }
  await browser.close();
  console.log(`board with 100 open jobs, ${runs} runs, ms from navigation start (median [min–max])`);
  console.log(`  first paint from the cache   ${median(cached).toFixed(0)} [${Math.min(...cached).toFixed(0)}–${Math.max(...cached).toFixed(0)}]`);
  console.log(`  paint after the refresh      ${median(fresh).toFixed(0)} [${Math.min(...fresh).toFixed(0)}–${Math.max(...fresh).toFixed(0)}]`);
} finally {
  stopServer();
}
