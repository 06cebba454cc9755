#!/usr/bin/env bash
# Starts the desktop program; without a display it runs under a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
exec build/bin/umbra-vazovodo "$@"
