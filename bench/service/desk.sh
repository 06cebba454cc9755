#!/usr/bin/env bash
# The desk overview under wrk: GET /admin/overview against 10,000 jobs and 1,000 mechanics,
# signed in as a dispatcher with two-step sign-in (code from oathtool). Two runs: paced at about
# 100 requests a second (10 connections, each pausing 100 ms), and as fast as it goes.
# Prints requests per second and p50/p99.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${UMBRA_DISPATCH:-${BUILD_DIR:-build}/bin/umbra-dispatch}
duration=${BENCH_SECONDS:-15}
if [ ! -x "$bin" ]; then echo "umbra-dispatch is not built ($bin); skipped"; exit 0; fi
for tool in wrk oathtool; do
  if ! command -v "$tool" >/dev/null; then echo "$tool is not installed; skipped"; exit 0; fi
done

tmp=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

python3 bench/service/make_desk_seed.py > "$tmp/seed.json"
"$bin" --listen 127.0.0.1:0 --data "$tmp/data" --seed "$tmp/seed.json" --threads 64 >"$tmp/out" 2>"$tmp/log" &
pid=$!
port=""
for _ in $(seq 1 600); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$tmp/out" 2>/dev/null || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the service did not start"; cat "$tmp/log"; exit 1; }
base="http://127.0.0.1:$port/api/v1"

challenge=$(curl -s -X POST "$base/auth/session" -H 'Content-Type: application/json' \
  -d '{"email":"bench-desk@bench.test","password":"demo-password-1!","deviceLabel":"bench"}' |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["challengeToken"])')
code=$(oathtool --totp --base32 JBSWY3DPEHPK3PXP)
token=$(curl -s -X POST "$base/auth/session/mfa" -H 'Content-Type: application/json' \
  -d "{\"challengeToken\":\"$challenge\",\"code\":\"$code\",\"deviceLabel\":\"bench\"}" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["token"])')
open_total=$(curl -s "$base/admin/overview" -H "Authorization: Bearer $token" |
  python3 -c 'import json,sys; d=json.load(sys.stdin)["data"]; print(d["queue"]["total"], "open,", len(d["owed"]["rows"]), "fees owed")')

summary() {  # name, wrk output file
  local rps p50 p99 errors
  rps=$(awk '/^Requests\/sec/ {print $2}' "$2")
  p50=$(awk '$1 == "50%" {print $2}' "$2")
  p99=$(awk '$1 == "99%" {print $2}' "$2")
  errors=$(awk '/Non-2xx/ {print $NF}' "$2")
  printf '%-40s %10s req/s   p50 %-9s p99 %-9s non-2xx %s\n' "$1" "$rps" "$p50" "$p99" "${errors:-0}"
}

echo "10,000 jobs ($open_total), 1,000 mechanics; wrk 1 thread, ${duration}s per run"
wrk -t1 -c10 -d"${duration}s" --latency -s bench/service/paced_get.lua "$base/admin/overview" -- "$token" 100 \
  > "$tmp/paced.txt"
summary "GET /admin/overview paced to ~100/s" "$tmp/paced.txt"
wrk -t1 -c10 -d"${duration}s" --latency -s bench/service/paced_get.lua "$base/admin/overview?find=KDEN" -- "$token" 100 \
  > "$tmp/find.txt"
summary "GET /admin/overview?find= paced ~100/s" "$tmp/find.txt"
wrk -t2 -c20 -d"${duration}s" --latency -H "Authorization: Bearer $token" "$base/admin/overview" > "$tmp/open.txt"
summary "GET /admin/overview unpaced, 20 conns" "$tmp/open.txt"
