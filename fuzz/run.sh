#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs them.
#   fuzz/run.sh [--short] [--seconds S] [TARGET...]
#       every target (or those named) for S seconds (default 4), as many at
#       once as there are cores; skipped with a note when clang with
#       libFuzzer is missing (scripts/deps.sh installs it)
#   fuzz/run.sh --long [--runs N] [-j JOBS] [TARGET...]
#       every target for N executions (default 1000000), JOBS at once
#       (default: the cores); a table of executions and crashes at the end
#   fuzz/run.sh --build
#       builds only
# Inputs that found something new are kept in build-fuzz/corpus/TARGET, next
# to the seeds in fuzz/corpus (fuzz/CMakeLists.txt says which folder);
# crashing inputs go to build-fuzz/crashes and the log of each run to
# build-fuzz/logs.  Exit status 1 when a target crashed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"
mode=short
seconds=4
runs=1000000
jobs=$(nproc)
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --short) mode=short ;;
    --long) mode=long ;;
    --build) mode=build ;;
    --seconds) seconds=$2; shift ;;
    --runs) runs=$2; shift ;;
    -j) jobs=$2; shift ;;
    -j*) jobs=${1#-j} ;;
    -*) echo "fuzz/run.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done

# clang with its libFuzzer runtime: a program that links with it.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' \
  >"$probe/probe.cpp"
if ! command -v clang++ >/dev/null ||
   ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  if [ "$mode" = short ]; then
    echo "Fuzz pass skipped: clang with libFuzzer is not installed (scripts/deps.sh installs it)."
    exit 0
  fi
  echo "fuzz/run.sh: clang with libFuzzer is not installed (scripts/deps.sh installs it)." >&2
  exit 1
fi

mkdir -p "$build"
log="$build/build.log"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVENIX_FUZZ=ON -DORVENIX_TESTS=OFF >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
if ! cmake --build "$build" -j "$(nproc)" --target fuzzers fuzz_seedgen -- --no-print-directory \
     >"$log" 2>&1; then
  cat "$log" >&2
  echo "The fuzz build failed; its output is above and in $log." >&2
  exit 1
fi
[ "$mode" = build ] && exit 0

declare -A maxLen seeds
all=()
while read -r name len from; do
  [ -n "$name" ] || continue
  all+=("$name")
  maxLen[$name]=$len
  seeds[$name]=$from
done <"$build/fuzz/targets.txt"
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for t in "${targets[@]}"; do
  [ -n "${maxLen[$t]:-}" ] || { echo "fuzz/run.sh: no target $t (targets: ${all[*]})" >&2; exit 2; }
done

# Files the targets read and write live in memory where the machine has it.
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$base/orvenix-fuzz.XXXXXX")
trap 'rm -rf "$probe" "$scratch"' EXIT
mkdir -p "$build/corpus" "$build/crashes" "$build/logs" "$scratch/results"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

# One libFuzzer run of a target; "executions status artifact" on stdout.
fuzz_once() {
  local name=$1 limit=$2 logfile=$3
  mkdir -p "$build/corpus/$name"
  local status=0
  ORVENIX_FUZZ_DIR="$scratch/dir-$name" "$build/bin/fuzz_$name" "$limit" \
    -max_len="${maxLen[$name]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$name-" \
    "$build/corpus/$name" "$top/fuzz/corpus/${seeds[$name]}" >"$logfile" 2>&1 || status=$?
  rm -rf "$scratch/dir-$name"
  local done
  done=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logfile" | tail -1)
  local artifact
  artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$logfile" | tail -1)
  echo "${done:-0} $status ${artifact:--}"
}

# Runs a target to its limit; a crash is counted and the run goes on from
# there, up to five crashes.  Writes "executions seconds crashes artifact".
fuzz_target() {
  local name=$1 start executions=0 crashes=0 first=- n status artifact try=0
  start=$(date +%s)
  while :; do
    try=$((try + 1))
    local limit
    if [ "$mode" = short ]; then
      limit=-max_total_time=$seconds
    else
      limit=-runs=$((runs - executions))
    fi
    read -r n status artifact < <(fuzz_once "$name" "$limit" "$build/logs/$name.$try.log")
    executions=$((executions + n))
    [ "$status" -eq 0 ] && break
    crashes=$((crashes + 1))
    [ "$first" = - ] && first="$artifact (log $build/logs/$name.$try.log)"
    [ "$mode" = short ] || [ "$crashes" -ge 5 ] || [ "$executions" -ge "$runs" ] && break
  done
  echo "$executions $(( $(date +%s) - start )) $crashes $first" >"$scratch/results/$name"
}

[ "$mode" = long ] && echo "Fuzzing ${#targets[@]} targets for $runs executions each, $jobs at a time."
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_target "$t" &
  running=$((running + 1))
done
wait

failed=0
if [ "$mode" = long ]; then
  printf '%-14s %12s %8s %9s %8s\n' target executions seconds "exec/s" crashes
fi
for t in "${targets[@]}"; do
  read -r executions secs crashes first <"$scratch/results/$t"
  if [ "$mode" = long ]; then
    printf '%-14s %12s %8s %9s %8s\n' "$t" "$executions" "$secs" \
      "$(( executions / (secs > 0 ? secs : 1) ))" "$crashes"
  elif [ "$crashes" -eq 0 ]; then
    echo "fuzz_$t: $executions executions in $secs s, no crash"
  fi
  if [ "$crashes" -gt 0 ]; then
    failed=1
    echo "fuzz_$t crashed: input $first" >&2
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "Fuzz pass failed: replay an input with build-fuzz/bin/fuzz_TARGET INPUT." >&2
  exit 1
fi
[ "$mode" = short ] && echo "Fuzz pass: ${#targets[@]} targets, no crash."
exit 0
