#!/usr/bin/env bash
# The mechanic roster under wrk: GET /admin/overview with the roster over 10,000 mechanics (and
# 10,000 jobs), signed in as a dispatcher with two-step sign-in (code from oathtool), paced to about
# 100 requests a second: the first page of every mechanic, a search, and a late page by cursor.
# Prints requests per second and p50/p99 for each.
set -euo pipefail
cd "$(dirname "$0")/../.."
duration=${BENCH_SECONDS:-15}
source bench/service/common.sh
require wrk oathtool

python3 bench/service/make_desk_seed.py 10000 > "$tmp/seed.json"
start_service "$tmp/seed.json"

challenge=$(curl -s -X POST "$base/auth/session" -H 'Content-Type: application/json' \
  -d '{"email":"bench-desk@bench.test","password":"demo-password-1!","deviceLabel":"bench"}' |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["challengeToken"])')
code=$(oathtool --totp --base32 JBSWY3DPEHPK3PXP)
token=$(curl -s -X POST "$base/auth/session/mfa" -H 'Content-Type: application/json' \
  -d "{\"challengeToken\":\"$challenge\",\"code\":\"$code\",\"deviceLabel\":\"bench\"}" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["token"])')

# The cursor of a page nine tenths of the way through every mechanic, found by walking the pages.
late=$(BASE="$base" TOKEN="$token" python3 - <<'PY'
import json, os, urllib.request
cursor, pages, total = None, 0, 0
while True:
    url = os.environ["BASE"] + "/admin/overview?tab=all" + (f"&r={cursor}" if cursor else "")
    req = urllib.request.Request(url, headers={"Authorization": "Bearer " + os.environ["TOKEN"]})
    roster = json.load(urllib.request.urlopen(req))["data"]["roster"]
    total = roster["total"]
    pages += 1
    if not roster["next"] or pages * 25 >= total * 0.9:
        break
    cursor = roster["next"]
print(cursor)
PY
)
counts=$(curl -s "$base/admin/overview?tab=all" -H "Authorization: Bearer $token" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["roster"]["counts"])')

echo "10,000 mechanics $counts; 10,000 jobs; wrk 1 thread, ${duration}s per run"
run() {  # name, query
  wrk -t1 -c10 -d"${duration}s" --latency -s bench/service/paced_get.lua "$base/admin/overview$2" -- "$token" 100 \
    > "$tmp/run.txt"
  summary "$1" "$tmp/run.txt"
}
run "roster, first page (all) ~100/s" "?tab=all"
run "roster, waiting tab ~100/s" ""
run "roster, search 'Mechanic 42' ~100/s" "?tab=all&search=Mechanic%2042"
run "roster, search certificate ~100/s" "?tab=all&search=3004-2"
run "roster, late page by cursor ~100/s" "?tab=all&r=$late"
