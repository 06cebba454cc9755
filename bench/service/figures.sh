#!/usr/bin/env bash
# The desk's figures under wrk: GET /admin/metrics (the owner's business figures) and GET
# /admin/overview (with its revenue panel) against 10,000 jobs, 1,000 mechanics and 200 operators,
# with every completed job closed out, payments, refunds and reviews (make_desk_seed.py --books).
# Each is timed paced at about 20 requests a second (the desk asks once a minute per screen) and
# as fast as it goes, then read one at a time right after a write, when the completion records are
# read afresh. Prints requests per second and p50/p99.
set -euo pipefail
cd "$(dirname "$0")/../.."
duration=${BENCH_SECONDS:-15}
source bench/service/common.sh
require wrk oathtool

python3 bench/service/make_desk_seed.py --books > "$tmp/seed.json"
start_service "$tmp/seed.json"

# sign_in EMAIL: a bearer token after the second step (each account takes one code).
sign_in() {
  local challenge code
  challenge=$(curl -s -X POST "$base/auth/session" -H 'Content-Type: application/json' \
    -d "{\"email\":\"$1\",\"password\":\"demo-password-1!\",\"deviceLabel\":\"bench\"}" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["challengeToken"])')
  code=$(oathtool --totp --base32 JBSWY3DPEHPK3PXP)
  curl -s -X POST "$base/auth/session/mfa" -H 'Content-Type: application/json' \
    -d "{\"challengeToken\":\"$challenge\",\"code\":\"$code\",\"deviceLabel\":\"bench\"}" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["token"])'
}
owner=$(sign_in bench-owner@bench.test)

shape=$(curl -s "$base/admin/overview" -H "Authorization: Bearer $owner" |
  python3 -c 'import json,sys; r=json.load(sys.stdin)["data"]["revenue"]["summary"]; print(r["jobs"], "closed out,", r["jobsWithCost"], "with a cost")')
posted=$(curl -s "$base/admin/metrics" -H "Authorization: Bearer $owner" |
  python3 -c 'import json,sys; m=json.load(sys.stdin)["data"]["now"]; print(m["liquidity"]["posted"], "posted and", m["money"]["paidJobs"], "paid in the window")')

echo "10,000 jobs ($shape; $posted), 1,000 mechanics, 200 operators; wrk 1 thread, ${duration}s per run"
wrk -t1 -c10 -d"${duration}s" --latency -s bench/service/paced_get.lua "$base/admin/metrics" -- "$owner" 500 \
  > "$tmp/metrics-paced.txt"
summary "GET /admin/metrics paced to ~20/s" "$tmp/metrics-paced.txt"
wrk -t1 -c4 -d"${duration}s" --latency -H "Authorization: Bearer $owner" "$base/admin/metrics" > "$tmp/metrics.txt"
summary "GET /admin/metrics unpaced, 4 conns" "$tmp/metrics.txt"
wrk -t1 -c10 -d"${duration}s" --latency -s bench/service/paced_get.lua "$base/admin/overview" -- "$owner" 500 \
  > "$tmp/overview-paced.txt"
summary "GET /admin/overview paced to ~20/s" "$tmp/overview-paced.txt"
wrk -t1 -c4 -d"${duration}s" --latency -H "Authorization: Bearer $owner" "$base/admin/overview" > "$tmp/overview.txt"
summary "GET /admin/overview unpaced, 4 conns" "$tmp/overview.txt"

# Both answers are kept until the next committed write (the figures also at most a minute): a write
# lands before each of these reads, so each reads the completion records afresh.
ops=$(sign_in bench-desk@bench.test)
job=$(curl -s "$base/admin/overview" -H "Authorization: Bearer $ops" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["queue"]["rows"][0]["id"])')
fresh() {  # path, output file: 40 reads, each after a hold put on and taken off a job
  for _ in $(seq 1 20); do
    for freeze in true false; do
      curl -s -o /dev/null -X POST "$base/admin/jobs/$job/hold" -H "Authorization: Bearer $ops" \
        -H 'Content-Type: application/json' -d "{\"freeze\":$freeze,\"reason\":\"bench\"}"
      curl -s -o /dev/null -w '%{time_total}\n' "$base$1" -H "Authorization: Bearer $owner"
    done
  done > "$2"
}
fresh_summary() {  # name, file of seconds
  python3 - "$1" "$2" <<'PY'
import sys
t = sorted(float(x) * 1000 for x in open(sys.argv[2]) if x.strip())
print(f"{sys.argv[1]:<40} {len(t):>10} reads    p50 {t[len(t) // 2]:.1f}ms    p99 {t[-1]:.1f}ms (the slowest of {len(t)})")
PY
}
fresh /admin/metrics "$tmp/fresh-metrics.txt"
fresh_summary "GET /admin/metrics after each write" "$tmp/fresh-metrics.txt"
fresh /admin/overview "$tmp/fresh-overview.txt"
fresh_summary "GET /admin/overview after each write" "$tmp/fresh-overview.txt"
