#!/usr/bin/env bash
# Runs every benchmark group (bench/<group>/run.sh); each prints its own figures.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
for script in bench/*/run.sh; do
  [ -f "$script" ] || continue
  printf '\n== %s ==\n' "$(basename "$(dirname "$script")")"
  bash "$script" || status=1
done
exit $status
