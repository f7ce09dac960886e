#!/usr/bin/env bash
# Bytes written to the terminal, measured on a pseudo-terminal.
#   bench/run.sh [BUILD-DIRECTORY]     (default: build)
# Each case starts a program on an 80 x 25 pseudo-terminal, waits until its
# first screen has settled and then counts what it writes for each key.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin="${1:-$top/build}/bin"
measure="$bin/bench_term_bytes"
rc=0

echo "== screen like the main screen (bench_screen_app)"
"$measure" --size 80x25 \
  --key 'full repaint=f' --goal 'full repaint=10240' \
  --key 'bar move=d' --goal 'bar move=400' \
  --key 'bar move back=u' --goal 'bar move back=400' \
  --resize 'resize to 100x30=100x30' \
  --resize 'resize to 80x25=80x25' --goal 'resize to 80x25=10240' \
  -- "$bin/bench_screen_app" || rc=1

echo "== the main screen through the interface (bench_tui_app)"
"$measure" --size 80x25 \
  --key 'full repaint=f' --goal 'full repaint=10240' \
  --key 'bar move=\e[B' --goal 'bar move=400' \
  --key 'bar move back=\e[A' --goal 'bar move back=400' \
  --key 'message box open=m' --key 'message box close=x' \
  --key 'input line open=k' --key 'input line close=\r' \
  --resize 'resize to 100x30=100x30' \
  --resize 'resize to 80x25=80x25' --goal 'resize to 80x25=10240' \
  -- "$bin/bench_tui_app" || rc=1

echo "== the same, dialogs without their animations (bench_tui_app --still)"
"$measure" --size 80x25 \
  --key 'full repaint=f' --key 'bar move=\e[B' \
  --key 'message box open=m' --key 'message box close=x' \
  --key 'input line open=k' --key 'input line close=\r' \
  -- "$bin/bench_tui_app" --still || rc=1

exit $rc
