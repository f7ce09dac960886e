#!/usr/bin/env bash
# Starts Orvenix on a sample reply in a throwaway home of its own.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
demo=$(mktemp -d /tmp/orvdemo-XXXXXX)
trap 'rm -rf "$demo"' EXIT
mkdir -p "$demo/config" "$demo/pgp" "$demo/tmp"
chmod 700 "$demo/pgp"
cat > "$demo/REPLY.ASC" <<'MSG'
Hello,

this is a sample reply for trying Orvenix.
MSG
export XDG_CONFIG_HOME="$demo/config" PGPPATH="$demo/pgp" TEMP="$demo/tmp"
cd "$demo"
set +e
"$top/build/bin/orvenix" "$demo/REPLY.ASC"
rc=$?
set -e
echo "Orvenix ended with exit code $rc; the demo files are removed now."
exit $rc
