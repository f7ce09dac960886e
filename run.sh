#!/usr/bin/env bash
# Builds Orvenix and starts it on the given message file, or on a demo.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/build.sh" --quiet
if [ $# -ge 1 ]; then
  exec "$top/build/bin/orvenix" "$@"
fi
exec "$top/scripts/demo.sh"
