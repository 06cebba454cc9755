#!/usr/bin/env bash
# The books with 500 closed-out jobs: the service's answer time (p50/p99) for the earnings and spend
# ledgers, both CSV exports and the aircraft overview under wrk on loopback (4 connections), then the
# client's time from opening the ledger to its painted table of 500 rows in Chromium.
set -euo pipefail
cd "$(dirname "$0")/../.."
duration=${BENCH_SECONDS:-5}
source bench/service/common.sh
require wrk curl

python3 bench/books/make_seed.py 500 > "$tmp/seed.json"
start_service "$tmp/seed.json"
token_of() {
  curl -s -X POST "$base/auth/session" -H 'Content-Type: application/json' \
    -d "{\"email\":\"$1\",\"password\":\"demo-password-1!\",\"deviceLabel\":\"bench\"}" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["token"])'
}
mech=$(token_of bench-mech@bench.test)
op=$(token_of bench-op@bench.test)
lines=$(curl -s "$base/me/earnings/ledger" -H "Authorization: Bearer $mech" |
  python3 -c 'import json,sys; print(len(json.load(sys.stdin)["data"]["lines"]))')
bytes=$(curl -s "$base/me/spend/csv" -H "Authorization: Bearer $op" |
  python3 -c 'import json,sys; print(len(json.load(sys.stdin)["data"]["csv"].encode()))')
echo "500 closed-out jobs; the earnings ledger answers $lines lines; the spend CSV is $bytes bytes; wrk 1 thread, 4 connections, ${duration}s"
for pair in "mech /me/earnings/ledger" "mech /me/earnings/csv" "op /me/spend/ledger" "op /me/spend/csv" "op /me/aircraft"; do
  who=${pair%% *} path=${pair#* }
  wrk -t1 -c4 -d"${duration}s" --latency -H "Authorization: Bearer ${!who}" "$base$path" > "$tmp/wrk.txt"
  summary "GET $path" "$tmp/wrk.txt"
done

if [ -d client/node_modules/@playwright/test ] && [ -x /usr/bin/chromium ]; then
  out="$tmp/client"
  (cd client && UMBRA_CLIENT_OUT="$out" npx vite build --logLevel error >/dev/null)
  node bench/books/ledger-paint.mjs "$out" "${base%/api/v1}" "$mech" "${UMBRA_BENCH_RUNS:-5}"
else
  echo "Chromium or Playwright is missing; the ledger paint is skipped"
fi
