#!/usr/bin/env bash
# Service throughput: the mechanic's board read and message sends under wrk, 50 connections on
# loopback, against 1,000 open jobs and 200 mechanics. Prints requests per second and p50/p99.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${UMBRA_DISPATCH:-${BUILD_DIR:-build}/bin/umbra-dispatch}
duration=${BENCH_SECONDS:-10}
if [ ! -x "$bin" ]; then echo "umbra-dispatch is not built ($bin); skipped"; exit 0; fi
if ! command -v wrk >/dev/null; then echo "wrk is not installed; skipped"; exit 0; fi

tmp=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

python3 bench/service/make_seed.py > "$tmp/seed.json"
"$bin" --listen 127.0.0.1:0 --data "$tmp/data" --seed "$tmp/seed.json" --threads 64 >"$tmp/out" 2>"$tmp/log" &
pid=$!
port=""
for _ in $(seq 1 200); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$tmp/out" 2>/dev/null || true)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "the service did not start"; cat "$tmp/log"; exit 1; }
base="http://127.0.0.1:$port/api/v1"

token=$(curl -s -X POST "$base/auth/session" -H 'Content-Type: application/json' \
  -d '{"email":"bench-m0@bench.test","password":"demo-password-1!","deviceLabel":"bench"}' |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["token"])')
job=$(curl -s "$base/me/jobs" -H "Authorization: Bearer $token" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"][0]["id"])')
board_size=$(curl -s "$base/jobs" -H "Authorization: Bearer $token" |
  python3 -c 'import json,sys; print(len(json.load(sys.stdin)["data"]))')

summary() {  # name, wrk output file
  local rps p50 p99 errors
  rps=$(awk '/^Requests\/sec/ {print $2}' "$2")
  p50=$(awk '$1 == "50%" {print $2}' "$2")
  p99=$(awk '$1 == "99%" {print $2}' "$2")
  errors=$(awk '/Non-2xx/ {print $NF}' "$2")
  printf '%-32s %10s req/s   p50 %-9s p99 %-9s non-2xx %s\n' "$1" "$rps" "$p50" "$p99" "${errors:-0}"
}

echo "1,000 open jobs, 200 mechanics; board answers $board_size jobs; wrk 2 threads, 50 connections, ${duration}s"
wrk -t2 -c50 -d"${duration}s" --latency -H "Authorization: Bearer $token" "$base/jobs" > "$tmp/board.txt"
summary "GET /jobs (mechanic's board)" "$tmp/board.txt"
wrk -t2 -c50 -d"${duration}s" --latency -s bench/service/paced_get.lua "$base/jobs" -- "$token" 45 > "$tmp/paced.txt"
summary "GET /jobs paced to ~1,000/s" "$tmp/paced.txt"
wrk -t2 -c50 -d"${duration}s" --latency -s bench/service/post_message.lua "$base/jobs/$job/messages" -- \
  "/api/v1/jobs/$job/messages" "$token" > "$tmp/post.txt"
summary "POST /jobs/{id}/messages" "$tmp/post.txt"
bash bench/service/desk.sh

node bench/service/photo-upload.mjs "$bin" 7 10
