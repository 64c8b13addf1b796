#!/usr/bin/env bash
# Runs each fuzz target of a build tree for a while, one after the other (or all at
# once with FUZZ_PARALLEL=1), starting from its committed seed corpus, with the
# dictionary fuzz/<target>.dict and the options of fuzz/<target>.options if there.
#   fuzz/run.sh <build dir> <seconds each, 0: no limit> [target ...]
# With FUZZ_WORKERS=N each target runs in N processes at once (libFuzzer's fork mode,
# which goes on past a crash and counts it), and with FUZZ_RUNS=N it stops after N
# executions, or after its seconds if they come first; the table of what each target
# did is left in <build dir>/fuzz-logs/summary.md.
# New inputs go to <build dir>/fuzz-corpus/<target> (the committed seeds are never
# changed), crashes to <build dir>/fuzz-artifacts/, logs to <build dir>/fuzz-logs/.
# Fails when a target crashes, hangs, leaks, runs out of memory or cannot run.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?build dir}" && pwd)"
seconds="${2:-60}"
shift 2 || shift $#
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$here"/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
workers="${FUZZ_WORKERS:-}"
runs="${FUZZ_RUNS:-}"

mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
summary="$build/fuzz-logs/summary.md"
# The scratch space of fork mode's jobs, on the memory file system where there is one.
scratch_parent=/dev/shm
[ -d "$scratch_parent" ] && [ -w "$scratch_parent" ] || scratch_parent="${TMPDIR:-/tmp}"

# The last status line of a fork-mode log: executions, crashes, timeouts, out of memory.
fork_counts() {
  sed -n 's/^#\([0-9]*\): cov: .* oom\/timeout\/crash: \([0-9]*\)\/\([0-9]*\)\/\([0-9]*\) .*/\1 \4 \3 \2/p' "$1" | tail -1
}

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
                 -artifact_prefix="$build/fuzz-artifacts/$name-")
  if [ -f "$here/$name.dict" ]; then options+=(-dict="$here/$name.dict"); fi
  if [ -f "$here/$name.options" ]; then  # later options override the ones above
    while read -r line; do
      case "$line" in ''|'#'*) ;; *) options+=("$line") ;; esac
    done <"$here/$name.options"
  fi
  if [ -n "$runs" ]; then options+=(-runs="$runs"); fi
  local jobs=""
  if [ -n "$workers" ]; then
    jobs="$(mktemp -d "$scratch_parent/kobrax-fuzz-jobs-XXXXXX")"
    options+=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  else
    options+=(-print_final_stats=1)
  fi
  local start=$SECONDS
  (cd "$scratch" && TMPDIR="${jobs:-${TMPDIR:-/tmp}}" "$binary" "${options[@]}" "$corpus" "$here/corpus/$name") >"$log" 2>&1
  local status=$? elapsed=$((SECONDS - start))
  [ -n "$jobs" ] && rm -rf "$jobs"
  [ $elapsed -gt 0 ] || elapsed=1

  if [ -n "$workers" ]; then
    local counts executions crashes timeouts ooms
    counts="$(fork_counts "$log")"
    read -r executions crashes timeouts ooms <<<"${counts:-? ? ? ?}"
    local rate="?"
    [[ $executions =~ ^[0-9]+$ ]] && rate=$((executions / elapsed))
    printf '| `%s` | %s | %s | %s | %s | %s | %s |\n' "$name" "$executions" "$rate" "$((rate / workers))" \
      "$crashes" "$timeouts" "$ooms" >>"$summary"
    if [ $status -eq 0 ] && [ "$crashes" = 0 ] && [ "$timeouts" = 0 ] && [ "$ooms" = 0 ]; then
      echo "fuzz $name: $executions executions in ${elapsed}s on $workers workers ($rate a second), no crash"
      return 0
    fi
    echo "fuzz $name: FAILED (status $status, $crashes crashes, $timeouts timeouts, $ooms out of memory)" \
      "after $executions executions; see $log and $build/fuzz-artifacts/" >&2
    grep -m 20 -E 'ERROR|SUMMARY|Test unit written|expected|runtime error' "$log" >&2 || true
    return 1
  fi

  local executions
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  if [ $status -eq 0 ]; then
    echo "fuzz $name: ${executions:-?} executions in ${seconds}s, no crash"
  else
    echo "fuzz $name: FAILED (status $status) after ${executions:-?} executions; see $log" >&2
    grep -m 20 -E 'ERROR|SUMMARY|Test unit written|expected|runtime error' "$log" >&2 || true
  fi
  return $status
}

if [ -n "$workers" ]; then
  commit="$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)"
  git -C "$here" diff --quiet HEAD 2>/dev/null || commit="$commit with changes"
  {
    echo "Commit $commit, $(date -u '+%Y-%m-%d %H:%M UTC'), $workers workers a target on $(nproc) cores," \
      "each target until ${runs:-no limit of} executions or ${seconds}s (0: no limit)."
    echo
    echo '| Target | Executions | Executions a second | A second a worker | Crashes | Timeouts | Out of memory |'
    echo '|---|---|---|---|---|---|---|'
  } >"$summary"
fi

failed=0
if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
  pids=()
  for t in "${targets[@]}"; do run_one "$t" & pids+=($!); done
  for p in "${pids[@]}"; do wait "$p" || failed=1; done
else
  for t in "${targets[@]}"; do run_one "$t" || failed=1; done
fi
[ -n "$workers" ] && cat "$summary"
exit $failed
