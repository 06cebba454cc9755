# Shared by the service benchmarks (sourced, not run): the built service, its start on a free
# loopback port with a seed, clean-up at exit, and the one-line wrk summary.
# The sourcing script sets `set -euo pipefail` and runs from the source root.

bin=${UMBRA_DISPATCH:-${BUILD_DIR:-build}/bin/umbra-dispatch}

# Skips the benchmark (exit 0, with a line saying why) unless the service is built and every tool named is installed.
require() {
  if [ ! -x "$bin" ]; then echo "umbra-dispatch is not built ($bin); skipped"; exit 0; fi
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then echo "$tool is not installed; skipped"; exit 0; fi
  done
}

tmp=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# start_service SEED_FILE: starts the service on a free port with that seed; sets `base` to its API root.
start_service() {
  "$bin" --listen 127.0.0.1:0 --data "$tmp/data" --seed "$1" --threads 64 >"$tmp/out" 2>"$tmp/log" &
  pid=$!
  local port="" _
  for _ in $(seq 1 600); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$tmp/out" 2>/dev/null || true)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "the service did not start"; cat "$tmp/log"; exit 1; }
  base="http://127.0.0.1:$port/api/v1"
}

summary() {  # name, wrk output file
  local rps p50 p99 errors
  rps=$(awk '/^Requests\/sec/ {print $2}' "$2")
  p50=$(awk '$1 == "50%" {print $2}' "$2")
  p99=$(awk '$1 == "99%" {print $2}' "$2")
  errors=$(awk '/Non-2xx/ {print $NF}' "$2")
  printf '%-40s %10s req/s   p50 %-9s p99 %-9s non-2xx %s\n' "$1" "$rps" "$p50" "$p99" "${errors:-0}"
}
