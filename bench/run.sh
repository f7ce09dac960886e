#!/usr/bin/env bash
# Bytes written to the terminal, measured on a pseudo-terminal.
#   bench/run.sh [BUILD-DIRECTORY]     (default: build)
# Each case starts a program on an 80 x 25 pseudo-terminal, waits until its
# first screen has settled and then counts what it writes for each key.
# With ORVENIX_BENCH_SUMMARY set (bench/all.sh sets it), the interface's
# figures are also written there as summary rows, each against the same
# step of the hand-drawn screen (bench_screen_app) or, for the dialogs,
# against the same dialog without its animation.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin="${1:-$top/build}/bin"
measure="$bin/bench_term_bytes"
summary=${ORVENIX_BENCH_SUMMARY:-}
records=$(mktemp -d "${TMPDIR:-/tmp}/orvenix-term-bytes-XXXXXX")
trap 'rm -rf "$records"' EXIT
rc=0

echo "== screen like the main screen (bench_screen_app)"
"$measure" --size 80x25 --record "$records/screen" \
  --key 'full repaint=f' --goal 'full repaint=10240' \
  --key 'bar move=d' --goal 'bar move=400' \
  --key 'bar move back=u' --goal 'bar move back=400' \
  --resize 'resize to 100x30=100x30' \
  --resize 'resize to 80x25=80x25' --goal 'resize to 80x25=10240' \
  -- "$bin/bench_screen_app" || rc=1

echo "== the main screen through the interface (bench_tui_app)"
"$measure" --size 80x25 --record "$records/tui" \
  --key 'full repaint=f' --goal 'full repaint=10240' \
  --key 'bar move=\e[B' --goal 'bar move=400' \
  --key 'bar move back=\e[A' --goal 'bar move back=400' \
  --key 'message box open=m' --key 'message box close=x' \
  --key 'input line open=k' --key 'input line close=\r' \
  --resize 'resize to 100x30=100x30' \
  --resize 'resize to 80x25=80x25' --goal 'resize to 80x25=10240' \
  -- "$bin/bench_tui_app" || rc=1

echo "== the same, dialogs without their animations (bench_tui_app --still)"
"$measure" --size 80x25 --record "$records/still" \
  --key 'full repaint=f' --key 'bar move=\e[B' \
  --key 'message box open=m' --key 'message box close=x' \
  --key 'input line open=k' --key 'input line close=\r' \
  -- "$bin/bench_tui_app" --still || rc=1

if [ -n "$summary" ]; then
  # The count of a step in a record, or nothing.
  count() { awk -F '\t' -v label="$2" '$1 == label { print $2 }' "$records/$1" 2>/dev/null || true; }
  # figure, step, peer's record, peer's name, goal in bytes (0: figures only)
  row() {
    local ours theirs ratio goal verdict
    ours=$(count tui "$2")
    theirs=$(count "$3" "$2")
    if [ -z "$ours" ] || [ -z "$theirs" ]; then
      printf '%s\t%s\t%s\t%s\t-\t%s\tFAILED\n' "$1" "${ours:--}" "$4" "${theirs:--}" \
        "$([ "$5" -gt 0 ] && echo "<= $5 B" || echo -)" >>"$summary"
      return
    fi
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf(b <= 0 ? "-" : a / b < 1 ? "%.3fx" : "%.2fx", a / (b > 0 ? b : 1)) }')
    if [ "$5" -gt 0 ]; then
      goal="<= $5 B"
      verdict=$([ "$ours" -le "$5" ] && echo met || echo MISSED)
    else
      goal=-
      verdict=-
    fi
    printf '%s\t%s B\t%s\t%s B\t%s\t%s\t%s\n' "$1" "$ours" "$4" "$theirs" "$ratio" "$goal" \
      "$verdict" >>"$summary"
  }
  drawn="the hand-drawn screen"
  still="the same, no animation"
  row "terminal: full 80x25 repaint" "full repaint" screen "$drawn" 10240
  row "terminal: one bar move" "bar move" screen "$drawn" 400
  row "terminal: the bar moved back" "bar move back" screen "$drawn" 400
  row "terminal: repaint after a resize" "resize to 80x25" screen "$drawn" 10240
  row "terminal: message box opened" "message box open" still "$still" 0
  row "terminal: message box closed" "message box close" still "$still" 0
  row "terminal: input line opened" "input line open" still "$still" 0
  row "terminal: input line closed" "input line close" still "$still" 0
fi

exit $rc
