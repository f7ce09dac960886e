#!/usr/bin/env bash
# Builds Orvenix for use (optimised, only the program and pgp) and starts it
# on the given message file, or on a demo.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/build.sh" --user
bin="$top/build-release/bin"
cat <<EOT
Orvenix is $bin/orvenix (its pgp command beside it: $bin/pgp).
To use it from your mail client, make it the editor, for mutt and NeoMutt:
    set editor="$bin/orvenix"
    set edit_headers=yes
(README.md, "Using Orvenix from your mail client", has the rest.)
EOT
if [ $# -ge 1 ]; then
  exec "$bin/orvenix" "$@"
fi
ORVENIX_BIN="$bin" exec "$top/scripts/demo.sh"
