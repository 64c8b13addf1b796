#!/usr/bin/env bash
# PREPCAR beside cp of the same image in the same run: median wall time, throughput
# and peak memory (maximum resident set) over several repetitions, for a 64 KiB and a
# 256 MiB image. Goal: within 2x of cp's time, peak memory within 1 MiB of cp's.
# Usage: bench/prepcar.sh BUILD_DIR [REPETITIONS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
reps=${2:-7}
prepcar=$build/bin/prepcar
[ -x "$prepcar" ] || { echo "no $prepcar: build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package: time)" >&2; exit 1; }

work=$(mktemp -d /tmp/kobrax-bench-prepcar-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One run: wall time in nanoseconds and peak memory in KiB, appended to the two files.
measure() {  # label command...
  local label=$1; shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null
  end=$(date +%s%N)
  echo $(( end - start )) >> "$work/$label.ns"
  cat "$work/rss" >> "$work/$label.kib"
}

report() {  # label size
  local ns kib
  ns=$(median < "$work/$1.ns")
  kib=$(median < "$work/$1.kib")
  awk -v l="$1" -v ns="$ns" -v kib="$kib" -v size="$2" 'BEGIN {
    printf "  %-8s %10.2f ms  %9.1f MiB/s  peak %6d KiB\n", l, ns / 1e6, size / 1048576 / (ns / 1e9), kib }'
}

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $reps repetitions, medians"
for size in 65536 268435456; do
  head -c "$size" /dev/urandom > IMAGE.IMG
  cat IMAGE.IMG > /dev/null  # both start from the page cache
  rm -f ./*.ns ./*.kib
  for ((i = 0; i < reps; i++)); do
    rm -f IMAGE.UPL COPY.IMG
    measure prepcar "$prepcar" IMAGE
    rm -f IMAGE.UPL COPY.IMG
    measure cp cp IMAGE.IMG COPY.IMG
  done
  rm -f IMAGE.UPL COPY.IMG
  "$prepcar" IMAGE >/dev/null
  echo "image of $size bytes (upload file $(stat -c %s IMAGE.UPL) bytes):"
  report prepcar "$size"
  report cp "$size"
  awk -v p="$(median < prepcar.ns)" -v c="$(median < cp.ns)" \
      -v pk="$(median < prepcar.kib)" -v ck="$(median < cp.kib)" \
      'BEGIN { printf "  prepcar/cp time %.2fx, peak memory difference %+d KiB\n", p / c, pk - ck }'
  rm -f IMAGE.IMG IMAGE.UPL COPY.IMG
done
