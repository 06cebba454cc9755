// Time from opening a job page to its first paint of the job, in Chromium: with the job cached on
// the device (shown at once, then fetched) against the same page with nothing cached (shown when the
// fetch answers). The service is a stand-in that answers after a set delay, as a remote one would.
// Usage: node job-paint.mjs <built client folder> [runs] [service delay ms]
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { extname, join, normalize } from "node:path";

const require = createRequire(
  new URL("../../client/package.json", import.meta.url),
);
const { chromium } = require("@playwright/test");

const [root, runsText = "15", delayText = "150"] = process.argv.slice(2);
if (!root)
  throw new Error(
    "usage: node job-paint.mjs <built client folder> [runs] [service delay ms]",
  );
const RUNS = Number(runsText);
const DELAY = Number(delayText);
const API = "http://127.0.0.1:8787/api/v1";
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};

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
    role: "OPERATOR",
    fullName: "Olive Operator",
    email: "operator@demo.test",
    emailConfirmed: true,
  },
};
const job = {
  id: "j1",
  tail: "N55TW",
  status: "MATCHED",
  urgency: "GROUNDED_NOW",
  matchMode: "FIRST",
  airport: "KAPA",
  airportName: "Centennial",
  aircraft: "King Air 350",
  issue: "Left main gear tyre is flat.",
  postedAt: new Date().toISOString(),
  viewerRole: "OPERATOR",
  certs: "Airframe",
  budgetCents: 45000,
  paymentStatus: "UNPAID",
  isAssigned: true,
  messages: [],
  mechanic: { id: "m1", fullName: "Sam Ortiz", homeBase: "KBJC" },
  timeline: [
    { id: "t1", status: "SUBMITTED", note: null, at: new Date().toISOString() },
  ],
};
const answers = {
  "/me": me,
  "/me/jobs": [job],
  "/jobs/j1": job,
  "/mechanics/m1": { reviewCount: 3, avgRating: 4.7 },
  "/me/alerts": { now: new Date().toISOString(), alerts: [] },
};

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu"],
});

/** One run: the home, then a press on the job's card; yields milliseconds from the press to the painted job. */
async function once(cached) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.route(`${API}/**`, async (route) => {
    const path = new URL(route.request().url()).pathname.replace("/api/v1", "");
    await new Promise((r) => setTimeout(r, DELAY));
    const data = answers[path];
    if (route.request().method() === "OPTIONS")
      return route.fulfill({
        status: 204,
        headers: {
          "access-control-allow-origin": origin,
          "access-control-allow-headers": "*",
        },
      });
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
  await page.addInitScript(
    ({ job, me }) => {
      localStorage.setItem("umbra.token", "bench-token");
      const stored = (value) =>
        JSON.stringify({ value, storedAt: Date.now() - 60_000 });
      localStorage.setItem("umbra.cache.v1.me", stored(me));
      localStorage.setItem("umbra.cache.v1.mine", stored([job]));
    },
    { job, me },
  );
  await page.goto(`${origin}/index.html`);
  await page.getByRole("button", { name: "N55TW" }).waitFor();
  // A first open fetches the job page's chunk, so the timed open measures the page, not the
  // download; then the job is put in the cache, or taken out of it, for the timed open.
  await page.locator(".job-card-tail").click();
  await page.locator(".job-issue").waitFor();
  await page.getByRole("button", { name: /Back/ }).click();
  await page.locator(".job-card-tail").waitFor();
  await page.evaluate(
    ({ job, cached }) => {
      if (cached)
        localStorage.setItem(
          "umbra.cache.v1.job.j1",
          JSON.stringify({ value: job, storedAt: Date.now() - 60_000 }),
        );
      else localStorage.removeItem("umbra.cache.v1.job.j1");
    },
    { job, cached },
  );
  const ms = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const start = performance.now();
        const seen = () =>
          [...document.querySelectorAll("h1")].some(
            (h) => h.textContent === "N55TW",
          ) && document.querySelector(".job-issue");
        const observer = new MutationObserver(() => {
          if (!seen()) return;
          observer.disconnect();
          requestAnimationFrame(() =>
            setTimeout(() => resolve(performance.now() - start), 0),
          );
        });
        observer.observe(document.body, { childList: true, subtree: true });
        document.querySelector(".job-card-tail").click();
      }),
  );
  await context.close();
  return ms;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = {};
for (const cached of [true, false]) {
  const times = [];
  for (let i = 0; i < RUNS; i++) times.push(await once(cached));
  results[cached ? "cached" : "nothing cached"] = times;
}
await browser.close();
server.close();
console.log(
  `job page, press on the card to the job's first paint (Chromium, service answering after ${DELAY} ms, ${RUNS} runs):`,
);
for (const [name, times] of Object.entries(results)) {
  console.log(
    `  ${name.padEnd(16)} median ${median(times).toFixed(0)} ms   min ${Math.min(...times).toFixed(0)} ms   max ${Math.max(...times).toFixed(0)} ms`,
  );
}
