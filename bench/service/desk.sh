#!/usr/bin/env bash
# The desk overview under wrk: GET /admin/overview against 10,000 jobs and 1,000 mechanics,
# signed in as a dispatcher with two-step sign-in (code from oathtool). Two runs: paced at about
# 100 requests a second (10 connections, each pausing 100 ms), and as fast as it goes.
# Prints requests per second and p50/p99.
set -euo pipefail
cd "$(dirname "$0")/../.."
duration=${BENCH_SECONDS:-15}
source bench/service/common.sh
require wrk oathtool

python3 bench/service/make_desk_seed.py > "$tmp/seed.json"
start_service "$tmp/seed.json"

challenge=$(curl -s -X POST "$base/auth/session" -H 'Content-Type: application/json' \
  -d '{"email":"bench-desk@bench.test","password":"demo-password-1!","deviceLabel":"bench"}' |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["challengeToken"])')
code=$(oathtool --totp --base32 JBSWY3DPEHPK3PXP)
token=$(curl -s -X POST "$base/auth/session/mfa" -H 'Content-Type: application/json' \
  -d "{\"challengeToken\":\"$challenge\",\"code\":\"$code\",\"deviceLabel\":\"bench\"}" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["token"])')
open_total=$(curl -s "$base/admin/overview" -H "Authorization: Bearer $token" |
  python3 -c 'import json,sys; d=json.load(sys.stdin)["data"]; print(d["queue"]["total"], "open,", len(d["owed"]["rows"]), "fees owed")')

echo "10,000 jobs ($open_total), 1,000 mechanics; wrk 1 thread, ${duration}s per run"
wrk -t1 -c10 -d"${duration}s" --latency -s bench/service/paced_get.lua "$base/admin/overview" -- "$token" 100 \
  > "$tmp/paced.txt"
summary "GET /admin/overview paced to ~100/s" "$tmp/paced.txt"
wrk -t1 -c10 -d"${duration}s" --latency -s bench/service/paced_get.lua "$base/admin/overview?find=KDEN" -- "$token" 100 \
  > "$tmp/find.txt"
summary "GET /admin/overview?find= paced ~100/s" "$tmp/find.txt"
wrk -t2 -c20 -d"${duration}s" --latency -H "Authorization: Bearer $token" "$base/admin/overview" > "$tmp/open.txt"
summary "GET /admin/overview unpaced, 20 conns" "$tmp/open.txt"
