#!/usr/bin/env bash
# Builds Orvenix and runs every test, after a short pass of every fuzz
# target (fuzz/run.sh; skipped when clang with libFuzzer is missing).
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/build.sh"
status=0
"$top/fuzz/run.sh" --short || status=1
cd "$top/build"
ctest --output-on-failure -j "$(nproc)" "$@" || status=1
exit $status
