#!/usr/bin/env bash
# The service under heavy use: the board's latency with 32 and with 200 keep-alive connections
# (more than the 64 request threads), message posting paced to about 500 a second, and the
# service's memory while 50 clients send it the largest bodies it allows (and bodies that try to
# pass the limit by chunking or compression). Prints p50/p99 and resident memory.
set -euo pipefail
cd "$(dirname "$0")/../.."
duration=${BENCH_SECONDS:-10}
source bench/service/common.sh
require wrk python3 curl

python3 bench/service/make_seed.py > "$tmp/seed.json"
start_service "$tmp/seed.json"

token=$(curl -s -X POST "$base/auth/session" -H 'Content-Type: application/json' \
  -d '{"email":"bench-m0@bench.test","password":"demo-password-1!","deviceLabel":"bench"}' |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["token"])')
job=$(curl -s "$base/me/jobs" -H "Authorization: Bearer $token" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"][0]["id"])')

echo "1,000 open jobs, 200 mechanics, --threads 64; wrk 2 threads, ${duration}s each"
for connections in 32 200; do
  wrk -t2 -c"$connections" -d"${duration}s" --timeout 30s --latency -H "Authorization: Bearer $token" \
    "$base/jobs" > "$tmp/board-$connections.txt"
  summary "GET /jobs, $connections keep-alive connections" "$tmp/board-$connections.txt"
done
# 50 connections, each pausing 100 ms between requests: about 500 posts a second.
wrk -t2 -c50 -d"${duration}s" --timeout 30s --latency -s bench/service/paced_post.lua "$base/jobs/$job/messages" -- \
  "/api/v1/jobs/$job/messages" "$token" 100 > "$tmp/post.txt"
summary "POST /jobs/{id}/messages at ~500/s" "$tmp/post.txt"

port=${base#http://127.0.0.1:}
port=${port%%/*}
python3 bench/service/big_bodies.py "$pid" "$port" "$token" "$job"
