#!/usr/bin/env bash
# The operator's figures: the Brotli size of the chunks the operator's screens load on demand (the
# operator screens and the job page), and the time from opening a job page to the job's first
# paint in Chromium, cached on the device against nothing cached.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v brotli >/dev/null || { echo "brotli is not installed" >&2; exit 1; }

out="$(mktemp -d /tmp/umbra-bench-operator.XXXXXX)"
trap 'rm -rf "$out"' EXIT
(cd client && UMBRA_CLIENT_OUT="$out" npx vite build --logLevel error >/dev/null)

br() { brotli -q 11 -c "$1" | wc -c; }
kb() { awk -v b="$1" 'BEGIN { printf "%.1f KB", b / 1024 }'; }

# Each chunk is found by a sentence only its screens carry.
chunk() { grep -lF "$1" "$out"/assets/*.js | head -1; }
for pair in "operator screens|Post to the board" "job page|Show the summary"; do
  name="${pair%%|*}"
  f=$(chunk "${pair#*|}")
  [ -n "$f" ] || { echo "$name: chunk not found"; continue; }
  printf '%-20s %-36s %10s %10s brotli\n' "$name" "assets/$(basename "$f")" "$(kb "$(wc -c <"$f")")" "$(kb "$(br "$f")")"
  # With the shared chunks it imports that the initial script does not already carry.
  sum=$(br "$f")
  for dep in $(grep -oE 'from"\./[^"]+\.js"' "$f" | sed -E 's/from"\.\/([^"]+)"/\1/' | sort -u); do
    grep -qF "assets/$dep" "$out/index.html" && continue
    sum=$((sum + $(br "$out/assets/$dep")))
  done
  printf '%-20s %-36s %10s %10s brotli\n' "" "with its shared chunks" "" "$(kb "$sum")"
done

node bench/client/job-paint.mjs "$out" "${UMBRA_BENCH_RUNS:-15}" "${UMBRA_BENCH_DELAY_MS:-150}"
