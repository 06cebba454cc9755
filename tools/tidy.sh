#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over our C++ in the compile database of $1 (default: build),
# two files at a time or $JOBS. Files under tests/ are left out (see .clang-tidy). clang-tidy's count of
# warnings generated in every file (nearly all in system headers, none shown) is dropped; findings,
# compile errors and failures are shown, and any of them makes the run fail.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
run-clang-tidy -p "$build_dir" -quiet -j "${JOBS:-2}" "$(pwd -P)/(desktop|service|tools)/(?!(.*/)?tests/).*\.cpp\$" \
  2> >(grep -v -E '^[0-9]+ warnings? generated\.$' >&2)
