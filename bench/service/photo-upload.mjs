// Photo upload throughput to the local photo store: a 10 MB JPEG put to a signed upload address,
// timed from the first byte sent to the store's answer, each run with a fresh address.
// Usage: node photo-upload.mjs <umbra-dispatch binary> [runs] [megabytes]
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { randomBytes } from "node:crypto";

const [bin, runsText = "7", mbText = "10"] = process.argv.slice(2);
if (!bin) throw new Error("usage: node photo-upload.mjs <umbra-dispatch binary> [runs] [megabytes]");
const RUNS = Number(runsText);
const SIZE = Math.round(Number(mbText) * 1_000_000);
const data = mkdtempSync(join(tmpdir(), "umbra-photo-bench-"));
const child = spawn(bin, ["--listen", "127.0.0.1:0", "--data", data, "--demo", "--photo-max-bytes", String(SIZE + 1)], { stdio: ["ignore", "pipe", "ignore"] });
const first = await new Promise((resolve) => createInterface({ input: child.stdout }).once("line", resolve));
const api = `http://${/listening on (\S+)/.exec(first)[1]}/api/v1`;

async function call(token, method, path, body) {
  const headers = { "Content-Type": "application/json", "X-Client-Platform": "web", "X-Client-Version": "0.2.2" };
  if (token) headers.Authorization = `Bearer ${token}`;
  const res = await fetch(api + path, { method, headers, body: body && JSON.stringify(body) });
  return (await res.json()).data;
}

const token = (await call(null, "POST", "/auth/session", { email: "operator@demo.test", password: "demo-password-1!", deviceLabel: "bench" })).token;
const job = (await call(token, "GET", "/me/jobs")).find((j) => j.status === "MATCHED").id;
const bytes = Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), randomBytes(SIZE - 4)]);
const times = [];
for (let i = 0; i < RUNS; i += 1) {
  const slot = await call(token, "POST", `/jobs/${job}/photos`, { contentType: "image/jpeg", sizeBytes: SIZE });
  const start = performance.now();
  const res = await fetch(slot.uploadUrl, { method: "PUT", headers: { "Content-Type": "image/jpeg" }, body: bytes });
  const ms = performance.now() - start;
  if (res.status !== 201) throw new Error(`upload answered ${res.status}`);
  await call(token, "PATCH", `/jobs/${job}/photos`, { photoId: slot.photoId });
  times.push(ms);
}
child.kill("SIGTERM");
await new Promise((resolve) => child.once("exit", resolve));
rmSync(data, { recursive: true, force: true });
const median = [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
console.log(`photo upload of ${(SIZE / 1e6).toFixed(1)} MB to the local photo store, ${RUNS} runs (median):`);
console.log(`  time        ${median.toFixed(1)} ms`);
console.log(`  throughput  ${(SIZE / 1e6 / (median / 1000)).toFixed(1)} MB/s`);
