#!/usr/bin/env bash
# Host benchmarks (start-up, memory, sizes); BUILD_DIR picks the build folder (default build).
# UMBRA_BENCH_GPU_TOO=1 also measures with hardware acceleration ALWAYS.
set -euo pipefail
cd "$(dirname "$0")/../.."
export BUILD_DIR=${BUILD_DIR:-build}
if [ ! -x "$BUILD_DIR/bench/bin/umbra-bench-host" ]; then
  echo "host benchmarks not built (desktop host off?); skipped"
  exit 0
fi
exec python3 bench/host/bench_host.py "$@"
