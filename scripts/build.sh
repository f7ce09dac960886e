#!/usr/bin/env bash
# Builds Orvenix.
#   scripts/build.sh          everything (program, pgp, tests, benchmarks) with
#                             the sanitizers, into build/
#   scripts/build.sh --user   only the program and pgp, optimised, without
#                             sanitizers, into build-release/, with a progress
#                             line; the build's output is kept in
#                             build-release/build.log and shown when it fails
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
jobs=$(nproc)

if [ "${1:-}" != "--user" ]; then
  if [ ! -f "$top/build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  exec cmake --build "$top/build" -j "$jobs" -- --no-print-directory
fi

dir="$top/build-release"
log="$dir/build.log"
mkdir -p "$dir"
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORVENIX_SANITIZE=OFF \
    -DORVENIX_TESTS=OFF >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
# The build's own percentage lines, shown as one line that updates.
set +e
cmake --build "$dir" -j "$jobs" --target programs -- --no-print-directory 2>&1 |
  tee "$log" |
  while IFS= read -r line; do
    case $line in
      "["*"%]"*) pct=${line#[}; pct=${pct%%%]*}; printf '\rBuilding Orvenix: %3s%%' "${pct// /}" ;;
    esac
  done
status=${PIPESTATUS[0]}
set -e
printf '\r\033[K'
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "The build failed; its output is above and in $log." >&2
  exit 1
fi
