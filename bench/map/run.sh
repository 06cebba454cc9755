#!/usr/bin/env bash
# Map benchmarks: sizes of the map chunks (Brotli, quality 11, as the asset map carries them) and,
# in the desktop program under the rig, first map paint, reframe frame times and memory.
set -euo pipefail
cd "$(dirname "$0")/../.."
export BUILD_DIR=${BUILD_DIR:-build}
if [ ! -x "$BUILD_DIR/bench/bin/umbra-map-host" ]; then
  echo "map host not built (desktop host or service off?); skipped"
  exit 0
fi
export UMBRA_MAP_HOST="$BUILD_DIR/bench/bin/umbra-map-host"
export UMBRA_DISPATCH_BIN="$BUILD_DIR/bin/umbra-dispatch"
export UMBRA_MAP_PAGE="$BUILD_DIR/bench/map/page"
# `bench/map/run.sh cycles [options]`: the map opened and closed again and again, with the memory
# it leaves behind (bench/map/cycles.py).
if [ "${1:-}" = cycles ]; then
  shift
  PYTHONPATH=desktop/tests/rig:bench/map:bench/host exec python3 bench/map/cycles.py "$@"
fi
PYTHONPATH=desktop/tests/rig:bench/map:bench/host exec python3 bench/map/bench_map.py "$@"
