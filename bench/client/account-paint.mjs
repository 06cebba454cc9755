// The Account screen's first paint from the cache, in Chromium: the account record is cached on the
// device and the service stand-in answers only after a set delay, as a remote one would. Timed from
// the press on the Account tab to the painted "Profile" section: the first open (which fetches the
// account chunk from the local origin) and a later one. Also prints the account chunk's size.
// Usage: node account-paint.mjs <built client folder> [runs] [service delay ms]
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { readdir, readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { extname, join, normalize } from "node:path";

const require = createRequire(
  new URL("../../client/package.json", import.meta.url),
);
const { chromium } = require("@playwright/test");

const [root, runsText = "7", delayText = "400"] = process.argv.slice(2);
if (!root)
  throw new Error(
    "usage: node account-paint.mjs <built client folder> [runs] [service delay ms]",
  );
const RUNS = Number(runsText);
const DELAY = Number(delayText);
const API = "http://127.0.0.1:8787/api/v1";
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
};

// The account chunk is the script that carries the Account screen's own words.
for (const name of await readdir(join(root, "assets"))) {
  const path = join(root, "assets", name);
  if (!name.endsWith(".js")) continue;
  if (!(await readFile(path, "utf8")).includes("Running Umbra Vazovodo"))
    continue;
  const brotli = execFileSync("brotli", ["-q", "11", "-c", path]).length;
  const raw = (await readFile(path)).length;
  console.log(
    `account chunk ${name}: ${(raw / 1024).toFixed(1)} KB raw, ${(brotli / 1024).toFixed(1)} KB brotli`,
  );
}

const server = createServer(async (req, res) => {
  const path = normalize(
    decodeURIComponent(new URL(req.url, "http://x").pathname),
  ).replace(/^(\.\.[/\\])+/, "");
  try {
    const body = await readFile(join(root, path));
    res.writeHead(200, {
      "Content-Type": TYPES[extname(path)] ?? "application/octet-stream",
    });
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const me = {
  user: {
    role: "MECHANIC",
    fullName: "Rafael Moreno",
    email: "mechanic@demo.test",
    emailConfirmed: true,
  },
  mechanic: {
    isAvailable: true,
    verificationStatus: "VERIFIED",
    idVerification: "VERIFIED",
    payouts: "ready",
    homeBaseAirport: "KAPA",
    serviceRadius: "150mi",
  },
};
const answers = {
  "/me": me,
  "/jobs": [],
  "/me/jobs": [],
  "/me/alerts": { now: new Date().toISOString(), alerts: [] },
  "/me/two-step": {
    enabled: false,
    required: false,
    setup: null,
    backupCodesRemaining: 0,
  },
  "/me/devices": { devices: [] },
  "/me/notifications": { notify: false, quietHours: null, note: "" },
};

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu"],
});

async function timedOpen(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const start = performance.now();
        const seen = () =>
          [...document.querySelectorAll("h2")].some(
            (h) => h.textContent === "Profile",
          );
        const observer = new MutationObserver(() => {
          if (!seen()) return;
          observer.disconnect();
          requestAnimationFrame(() =>
            setTimeout(() => resolve(performance.now() - start), 0),
          );
        });
        observer.observe(document.body, { childList: true, subtree: true });
        [...document.querySelectorAll("button")]
          .find((b) => b.textContent.trim() === "Account")
          .click();
      }),
  );
}

async function once() {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.route(`${API}/**`, async (route) => {
    const path = new URL(route.request().url()).pathname.replace("/api/v1", "");
    if (route.request().method() === "OPTIONS")
      return route.fulfill({
        status: 204,
        headers: {
          "access-control-allow-origin": origin,
          "access-control-allow-headers": "*",
          "access-control-allow-methods": "*",
        },
      });
    await new Promise((r) => setTimeout(r, DELAY));
    const data = answers[path];
    return route.fulfill({
      status: data === undefined ? 404 : 200,
      contentType: "application/json",
      headers: { "access-control-allow-origin": origin },
      body: JSON.stringify(
        data === undefined
          ? { error: { code: "not_found", message: "Not found." } }
          : { data },
      ),
    });
  });
  await page.addInitScript((me) => {
    localStorage.setItem("umbra.token", "bench-token");
    localStorage.setItem(
      "umbra.cache.v1.me",
      JSON.stringify({ value: me, storedAt: Date.now() - 60_000 }),
    );
  }, me);
  await page.goto(`${origin}/index.html`);
  await page.getByRole("button", { name: "Account" }).waitFor();
  const first = await timedOpen(page);
  await page.getByRole("button", { name: "Jobs" }).click();
  await page.getByRole("heading", { name: "Open jobs", exact: true }).waitFor();
  const later = await timedOpen(page);
  await context.close();
  return { first, later };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const firsts = [];
const laters = [];
for (let i = 0; i < RUNS; i++) {
  const { first, later } = await once();
  firsts.push(first);
  laters.push(later);
}
await browser.close();
server.close();
console.log(
  `Account screen, press on the tab to the painted profile from the cached record (Chromium, service answering after ${DELAY} ms, ${RUNS} runs):`,
);
for (const [name, times] of [
  ["first open", firsts],
  ["later open", laters],
])
  console.log(
    `  ${name.padEnd(12)} median ${median(times).toFixed(0)} ms   min ${Math.min(...times).toFixed(0)} ms   max ${Math.max(...times).toFixed(0)} ms`,
  );
