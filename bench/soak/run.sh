#!/usr/bin/env bash
# The soak: the real program under the desktop rig for a while (default 12 minutes; --hours N for
# the long run), printing the process tree's memory. BUILD_DIR picks the build folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
export BUILD_DIR=${BUILD_DIR:-build}
if [ ! -x "$BUILD_DIR/bin/umbra-vazovodo-testclient" ] || [ ! -x "$BUILD_DIR/bin/umbra-dispatch" ]; then
  echo "the program's test client or the dispatch service is not built; skipped"
  exit 0
fi
export UMBRA_TESTCLIENT="$BUILD_DIR/bin/umbra-vazovodo-testclient"
export UMBRA_DISPATCH_BIN="$BUILD_DIR/bin/umbra-dispatch"
PYTHONPATH=desktop/tests/rig:bench/map:bench/host PYTHONDONTWRITEBYTECODE=1 exec python3 bench/soak/soak.py "$@"
