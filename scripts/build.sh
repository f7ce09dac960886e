#!/usr/bin/env bash
# Configures (once) and builds everything into build/.  With --quiet the
# build's output is kept in build/build.log and shown only when it fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
if [ ! -f "$top/build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if [ "${1:-}" = "--quiet" ]; then
  echo "Building Orvenix (the first build takes a few minutes)..."
  if ! cmake --build "$top/build" -j "$(nproc)" -- --no-print-directory >"$top/build/build.log" 2>&1; then
    cat "$top/build/build.log" >&2
    exit 1
  fi
else
  cmake --build "$top/build" -j "$(nproc)" -- --no-print-directory
fi
