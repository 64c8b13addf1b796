#!/usr/bin/env bash
# Runs each fuzz target of a build tree for a while, one after the other (or all at
# once with FUZZ_PARALLEL=1), starting from its committed seed corpus.
#   fuzz/run.sh <build dir> <seconds each> [target ...]
# New inputs go to <build dir>/fuzz-corpus/<target> (the committed seeds are never
# changed), crashes to <build dir>/fuzz-artifacts/, logs to <build dir>/fuzz-logs/.
# Fails when a target crashes, hangs, leaks or cannot run.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?build dir}" && pwd)"
seconds="${2:-60}"
shift 2 || shift $#
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$here"/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
run_one() {
  local name="$1" binary="$build/bin/fuzz_$1"
  local corpus="$build/fuzz-corpus/$name" log="$build/fuzz-logs/$name.log"
  if [ ! -x "$binary" ]; then
    echo "fuzz $name: $binary not built" >&2
    return 1
  fi
  mkdir -p "$corpus"
  # Scratch files of a target (dumps, help files) stay in its own directory.
  local scratch="$build/fuzz-scratch/$name"
  rm -rf "$scratch" && mkdir -p "$scratch"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096
                 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-")
  if [ -f "$here/$name.dict" ]; then options+=(-dict="$here/$name.dict"); fi
  (cd "$scratch" && "$binary" "${options[@]}" "$corpus" "$here/corpus/$name") >"$log" 2>&1
  local status=$?
  local runs
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  if [ $status -eq 0 ]; then
    echo "fuzz $name: ${runs:-?} executions in ${seconds}s, no crash"
  else
    echo "fuzz $name: FAILED (status $status) after ${runs:-?} executions; see $log" >&2
    grep -m 20 -E 'ERROR|SUMMARY|Test unit written|expected|runtime error' "$log" >&2 || true
  fi
  return $status
}

failed=0
if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
  pids=()
  for t in "${targets[@]}"; do run_one "$t" & pids+=($!); done
  for p in "${pids[@]}"; do wait "$p" || failed=1; done
else
  for t in "${targets[@]}"; do run_one "$t" || failed=1; done
fi
exit $failed
