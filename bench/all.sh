#!/usr/bin/env bash
# Every benchmark of the project in one run, each figure beside its peer's
# from the same run, then one summary table.
#   bench/all.sh
# Builds what it needs, optimised and without the sanitizers, into
# build-bench/, then runs, one after the other:
#   bench_wipe      WipeFile against shred -n 1 -u (files in build-bench/wipe/)
#   bench_keyring   the key reader in the process against gpg --list-keys
#   bench_pgp       the reader as a whole process and every pgp operation
#                   against gpg doing the same on the same ring and home
#   bench_taglines  the tagline store and selector against wc -l
#   bench_viewer    the message viewer against less, in tmux
#   bench/run.sh    bytes written to the terminal per screen change
# Exit code 1 when a goal was missed or a benchmark could not run.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
bin="$build/bin"
jobs=$(nproc)

"$top/scripts/deps.sh" less || exit 1
echo "== building into $build (Release, no sanitizers)"
targets=(orvenix pgp bench_wipe bench_ringgen bench_keyring bench_pgp bench_taglines
         bench_viewer bench_term_bytes bench_screen_app bench_tui_app)
mkdir -p "$build"
if ! cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVENIX_SANITIZE=OFF \
       -DORVENIX_TESTS=OFF -DORVENIX_BENCH=ON >"$build/all-configure.log" 2>&1 ||
   ! cmake --build "$build" -j "$jobs" --target "${targets[@]}" -- --no-print-directory \
       >"$build/all-build.log" 2>&1; then
  cat "$build/all-configure.log" "$build/all-build.log" >&2
  echo "bench/all.sh: the build failed" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orvenix-bench-XXXXXX")
trap 'rm -rf "$work" "$build/wipe"' EXIT
export ORVENIX_BENCH_SUMMARY="$work/summary.tsv"
: >"$ORVENIX_BENCH_SUMMARY"
started=$(date +%s)
printf '== %s, %s cores, load %s; %s, %s, %s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(nproc)" \
  "$(cut -d ' ' -f 1-3 /proc/loadavg)" "$(gpg --version | head -n 1)" "$(tmux -V)" \
  "$(less --version | head -n 1)"

# Runs one benchmark; one that ends badly without a row of its own gets a
# row that says so.
run() {
  local name=$1 before after status
  shift
  echo
  echo "== $name: ${*/#$top\//}"
  before=$(wc -l <"$ORVENIX_BENCH_SUMMARY")
  "$@"
  status=$?
  after=$(wc -l <"$ORVENIX_BENCH_SUMMARY")
  if [ "$status" -ne 0 ] && [ "$after" -eq "$before" ]; then
    printf '%s\t-\t-\t-\t-\t-\tFAILED\n' "$name (exit code $status)" >>"$ORVENIX_BENCH_SUMMARY"
  fi
}

mkdir -p "$build/wipe"
run "wipe" "$bin/bench_wipe" -n 7 "$build/wipe"
run "ring of 10,000 Ed25519 keys" "$bin/bench_ringgen" "$work/ring.pgp"
run "key reader" "$bin/bench_keyring" "$work/ring.pgp"
run "reader and pgp against gpg" "$bin/bench_pgp"
run "tagline store" "$bin/bench_taglines" "$work/taglines.tag" 31
run "message viewer" "$bin/bench_viewer" --runs 7
run "terminal bytes" "$top/bench/run.sh" "$build"

echo
echo "== summary ($(( $(date +%s) - started )) s)"
awk -F '\t' '
  BEGIN {
    split("figure|ours|peer|peer'"'"'s|ratio|goal|result", head, "|")
    for (i = 1; i <= 7; i++) { cell[0, i] = head[i]; width[i] = length(head[i]) }
  }
  NF == 7 {
    ++rows
    for (i = 1; i <= 7; i++) { cell[rows, i] = $i; if (length($i) > width[i]) width[i] = length($i) }
    if ($7 == "MISSED" || $7 == "FAILED") bad = 1
  }
  END {
    for (r = 0; r <= rows; r++) {
      line = "|"
      for (i = 1; i <= 7; i++) {
        pad = (i == 2 || i == 4 || i == 5) ? "%" width[i] "s" : "%-" width[i] "s"
        line = line " " sprintf(pad, cell[r, i]) " |"
      }
      print line
      if (r == 0) {
        line = "|"
        for (i = 1; i <= 7; i++) {
          dashes = ""
          for (k = 0; k < width[i]; k++) dashes = dashes "-"
          line = line (i == 2 || i == 4 || i == 5 ? "-" dashes ":|" : " " dashes " |")
        }
        print line
      }
    }
    exit bad
  }' "$ORVENIX_BENCH_SUMMARY"
