#!/usr/bin/env bash
# Service throughput: the mechanic's board read and message sends under wrk, 50 connections on
# loopback, against 1,000 open jobs and 200 mechanics. Prints requests per second and p50/p99.
set -euo pipefail
cd "$(dirname "$0")/../.."
duration=${BENCH_SECONDS:-10}
source bench/service/common.sh
require wrk

python3 bench/service/make_seed.py > "$tmp/seed.json"
start_service "$tmp/seed.json"

token=$(curl -s -X POST "$base/auth/session" -H 'Content-Type: application/json' \
  -d '{"email":"bench-m0@bench.test","password":"demo-password-1!","deviceLabel":"bench"}' |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["token"])')
job=$(curl -s "$base/me/jobs" -H "Authorization: Bearer $token" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"][0]["id"])')
board_size=$(curl -s "$base/jobs" -H "Authorization: Bearer $token" |
  python3 -c 'import json,sys; print(len(json.load(sys.stdin)["data"]))')

echo "1,000 open jobs, 200 mechanics; board answers $board_size jobs; wrk 2 threads, 50 connections, ${duration}s"
wrk -t2 -c50 -d"${duration}s" --latency -H "Authorization: Bearer $token" "$base/jobs" > "$tmp/board.txt"
summary "GET /jobs (mechanic's board)" "$tmp/board.txt"
wrk -t2 -c50 -d"${duration}s" --latency -s bench/service/paced_get.lua "$base/jobs" -- "$token" 45 > "$tmp/paced.txt"
summary "GET /jobs paced to ~1,000/s" "$tmp/paced.txt"
wrk -t2 -c50 -d"${duration}s" --latency -s bench/service/post_message.lua "$base/jobs/$job/messages" -- \
  "/api/v1/jobs/$job/messages" "$token" > "$tmp/post.txt"
summary "POST /jobs/{id}/messages" "$tmp/post.txt"
bash bench/service/desk.sh
bash bench/service/roster.sh
bash bench/service/desk_people.sh
bash bench/service/figures.sh

node bench/service/photo-upload.mjs "$bin" 7 10
bash bench/service/bounds.sh
