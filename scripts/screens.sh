#!/usr/bin/env bash
# Takes the README's pictures of the main screens again: the real program
# in tmux on a demo (tests/e2e/screens/screens.cpp), each screen captured
# with its colours and written as docs/screens/NAME.svg.
#   scripts/screens.sh [OUTPUT-DIRECTORY]     (default: docs/screens)
# Builds what it needs into build/, as ./test.sh does.  The same tree
# gives the same pictures.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/docs/screens}
"$top/scripts/deps.sh"
if [ ! -f "$top/build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$top/build" -j "$(nproc)" --target e2e_screens -- --no-print-directory >/dev/null
ORVENIX_BIN="$top/build/bin" "$top/build/bin/e2e_screens" "$out" \
  "$top/tests/e2e/screens/demo-keys.asc"
