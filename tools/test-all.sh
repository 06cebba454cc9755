#!/usr/bin/env bash
# Runs every test tier in order and stops at the first that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
tier() { printf '\n== %s ==\n' "$1"; shift; "$@"; }
tier "lint"                make --no-print-directory lint
tier "C++ unit tests"      make --no-print-directory test-unit
tier "client unit tests"   make --no-print-directory test-client
tier "browser tests"       make --no-print-directory test-e2e
tier "desktop tests"       make --no-print-directory test-desktop
