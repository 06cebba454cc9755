#!/usr/bin/env bash
# The desk's conversations and reports under wrk: GET /admin/conversations and GET /admin/incidents
# against 10,000 jobs (a conversation on every job with a mechanic, a report on every tenth job),
# signed in as a dispatcher with two-step sign-in. Each paced at about 100 requests a second, then
# as fast as it goes. Prints requests per second and p50/p99.
set -euo pipefail
cd "$(dirname "$0")/../.."
duration=${BENCH_SECONDS:-15}
source bench/service/common.sh
require wrk oathtool

python3 bench/service/make_desk_seed.py --people > "$tmp/seed.json"
start_service "$tmp/seed.json"

challenge=$(curl -s -X POST "$base/auth/session" -H 'Content-Type: application/json' \
  -d '{"email":"bench-desk@bench.test","password":"demo-password-1!","deviceLabel":"bench"}' |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["challengeToken"])')
code=$(oathtool --totp --base32 JBSWY3DPEHPK3PXP)
token=$(curl -s -X POST "$base/auth/session/mfa" -H 'Content-Type: application/json' \
  -d "{\"challengeToken\":\"$challenge\",\"code\":\"$code\",\"deviceLabel\":\"bench\"}" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["token"])')
shape=$(curl -s "$base/admin/incidents" -H "Authorization: Bearer $token" |
  python3 -c 'import json,sys; d=json.load(sys.stdin)["data"]; print(len(d["open"]), "open reports shown of more:", d["more"]["open"])')
chats=$(curl -s "$base/admin/conversations" -H "Authorization: Bearer $token" |
  python3 -c 'import json,sys; d=json.load(sys.stdin)["data"]; print(len(d["conversations"]), "conversations shown, more:", d["more"])')

echo "10,000 jobs; $shape; $chats; wrk 1 thread, ${duration}s per run"
for path in conversations incidents; do
  wrk -t1 -c10 -d"${duration}s" --latency -s bench/service/paced_get.lua "$base/admin/$path" -- "$token" 100 \
    > "$tmp/paced.txt"
  summary "GET /admin/$path paced to ~100/s" "$tmp/paced.txt"
  wrk -t2 -c20 -d"${duration}s" --latency -H "Authorization: Bearer $token" "$base/admin/$path" > "$tmp/open.txt"
  summary "GET /admin/$path unpaced, 20 conns" "$tmp/open.txt"
done
