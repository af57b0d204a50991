#!/usr/bin/env bash
# Builds one configuration (normal unless named: normal or sanitize) and runs every test suite.
set -euo pipefail
config="${1:-normal}"
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" "$config"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$root/build/$config" --output-on-failure -j "$(nproc)"
