// Time from opening "Your earnings" to its table painted with every row, in Chromium, against the
// real local service (its address given) holding 500 closed-out jobs. The built client's requests to
// the settings' service address are sent to that service.
// Usage: node ledger-paint.mjs <built client folder> <service origin> <mechanic's token> [runs]
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { extname, join, normalize } from "node:path";

const require = createRequire(new URL("../../client/package.json", import.meta.url));
const { chromium } = require("@playwright/test");

const [root, service, token, runsText = "5"] = process.argv.slice(2);
if (!root || !service || !token)
  throw new Error("usage: node ledger-paint.mjs <built client folder> <service origin> <token> [runs]");
const RUNS = Number(runsText);
const settings = JSON.parse(await readFile(new URL("../../config/local.json", import.meta.url), "utf8"));
const apiOrigin = new URL(settings.apiBaseUrl ?? settings.apiBase ?? "http://127.0.0.1:8787/api/v1").origin;
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };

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

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
const times = [];
try {
  for (let run = 0; run < RUNS; run++) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    await context.addInitScript((t) => window.localStorage.setItem("umbra.token", t), token);
    await context.route("**/*", async (route) => {
      const url = route.request().url();
      if (url.startsWith(`${origin}/`)) return route.continue();
      if (!url.startsWith(`${apiOrigin}/`)) return route.abort("blockedbyclient");
      const response = await route.fetch({ url: service + url.slice(apiOrigin.length), headers: { ...route.request().headers(), origin } });
      const headers = { ...response.headers(), "access-control-allow-origin": origin };
      return route.fulfill({ response, headers });
    });
    const page = await context.newPage();
    await page.goto(`${origin}/index.html`);
    await page.getByRole("button", { name: "Account" }).click();
    const link = page.getByRole("button", { name: "Every job, and a CSV for your records" });
    await link.waitFor();
    const started = await page.evaluate(() => performance.now());
    await link.click();
    await page.waitForFunction(() => document.querySelectorAll(".books-table tbody tr").length >= 500, null, { timeout: 60_000 });
    const painted = await page.evaluate(
      () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now())))),
    );
    times.push(painted - started);
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(
  `ledger of 500 jobs, open to painted table in Chromium: median ${median.toFixed(0)} ms over ${RUNS} runs (min ${times[0].toFixed(0)}, max ${times.at(-1).toFixed(0)})`,
);
