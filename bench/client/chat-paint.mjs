// A conversation of 500 messages in Chromium: time from pressing the job page's chat entry to the
// painted list, and the page's memory once it shows (JS heap and DOM nodes). The service is a
// stand-in on the page's side that answers at once, so the figure is the client's own work.
// Usage: node chat-paint.mjs <built client folder> [runs] [messages]
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { extname, join, normalize } from "node:path";

const require = createRequire(new URL("../../client/package.json", import.meta.url));
const { chromium } = require("@playwright/test");

const [root, runsText = "7", countText = "500"] = process.argv.slice(2);
if (!root) throw new Error("usage: node chat-paint.mjs <built client folder> [runs] [messages]");
const RUNS = Number(runsText);
const COUNT = Number(countText);
const API = "http://127.0.0.1:8787/api/v1";
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".png": "image/png" };

const server = createServer(async (req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
  try {
    const body = await readFile(join(root, path));
    res.writeHead(200, { "Content-Type": TYPES[extname(path)] ?? "application/octet-stream" });
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const now = Date.now();
const messages = Array.from({ length: COUNT }, (_, i) => ({
  id: `m${i}`,
  senderRole: i % 2 ? "MECHANIC" : "OPERATOR",
  senderName: i % 2 ? "Sam Ortiz" : "Olive Operator",
  body: `Message ${i}: the left main gear tyre is flat and the spare is in hangar ${i % 9}.`,
  at: new Date(now - (COUNT - i) * 60_000).toISOString(),
  mine: i % 2 === 0,
}));
const me = { user: { role: "OPERATOR", fullName: "Olive Operator", email: "operator@demo.test", emailConfirmed: true } };
const job = {
  id: "j1", tail: "N55TW", status: "MATCHED", urgency: "GROUNDED_NOW", matchMode: "FIRST", airport: "KAPA",
  aircraft: "King Air 350", issue: "Left main gear tyre is flat.", postedAt: new Date(now).toISOString(),
  viewerRole: "OPERATOR", isAssigned: true, messages: messages.slice(-50), chatUnread: 0,
  mechanic: { id: "m1", fullName: "Sam Ortiz" }, timeline: [],
};
const chat = {
  viewerRole: "OPERATOR", tail: "N55TW", airport: "KAPA", status: "MATCHED", operatorName: "Olive Operator",
  mechanic: { name: "Sam Ortiz" }, seen: { operator: null, mechanic: messages[COUNT - 1].at },
  notice: "Only you, the mechanic and dispatch can read this.", open: true, messages,
};
const answers = {
  "/me": me, "/me/jobs": [job], "/jobs/j1": job, "/jobs/j1/chat": chat, "/jobs/j1/photos": [], "/jobs/j1/incidents": [],
  "/mechanics/m1": { reviewCount: 3, avgRating: 4.7 }, "/me/alerts": { now: new Date(now).toISOString(), alerts: [] },
};

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--headless", "--no-sandbox", "--disable-gpu"] });

async function once() {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.route(`${API}/**`, async (route) => {
    const cors = { "access-control-allow-origin": origin, "access-control-allow-headers": "*" };
    if (route.request().method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
    const data = answers[new URL(route.request().url()).pathname.replace("/api/v1", "")];
    return route.fulfill({
      status: data === undefined ? 404 : 200, contentType: "application/json", headers: cors,
      body: JSON.stringify(data === undefined ? { error: { code: "not_found", message: "Not found." } } : { data }),
    });
  });
  await page.addInitScript(() => localStorage.setItem("umbra.token", "bench-token"));
  await page.goto(`${origin}/index.html`);
  await page.locator(".job-card-tail").click();
  const entry = page.getByRole("region", { name: "Chat" }).getByRole("button");
  await entry.waitFor();
  const ms = await page.evaluate(
    (count) =>
      new Promise((resolve) => {
        const start = performance.now();
        document.querySelector(".chat-entry").click();
        const check = () => {
          if (document.querySelectorAll(".messages .bubble").length >= count)
            requestAnimationFrame(() => resolve(performance.now() - start));
          else requestAnimationFrame(check);
        };
        check();
      }),
    COUNT,
  );
  const cdp = await context.newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("Performance.enable");
  const { metrics } = await cdp.send("Performance.getMetrics");
  const metric = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
  await context.close();
  return { ms, heapMb: metric("JSHeapUsedSize") / 1048576, nodes: metric("Nodes") };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runs = [];
for (let i = 0; i < RUNS; i += 1) runs.push(await once());
console.log(`conversation of ${COUNT} messages, ${RUNS} runs (median):`);
console.log(`  press to painted list  ${median(runs.map((r) => r.ms)).toFixed(1)} ms`);
console.log(`  JS heap after GC       ${median(runs.map((r) => r.heapMb)).toFixed(1)} MB`);
console.log(`  DOM nodes              ${median(runs.map((r) => r.nodes))}`);
await browser.close();
server.close();
