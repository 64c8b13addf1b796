#!/usr/bin/env bash
# PREPCAR beside a durable copy of the same image in the same run: `cp X Y && sync Y`
# (and plain cp), median wall and processor time over several repetitions in turns
# (bench/medians.py), for a 64 KiB and a 256 MiB image; then PREPCAR's peak memory
# (maximum resident set, /usr/bin/time, Debian package time) for images from 64 KiB
# to 256 MiB. Goals: at 256 MiB within 1.1x of the durable copy's wall and processor
# time; peak memory under 2 MiB at every size.
# Usage: bench/prepcar.sh BUILD_DIR [REPETITIONS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
reps=${2:-11}
prepcar=$build/bin/prepcar
[ -x "$prepcar" ] || { echo "no $prepcar: build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package: time)" >&2; exit 1; }

work=$(mktemp -d /tmp/kobrax-bench-prepcar-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $reps repetitions, medians"
for size in 65536 268435456; do
  head -c "$size" /dev/urandom > IMAGE.IMG
  cat IMAGE.IMG > /dev/null  # all start from the page cache
  python3 "$here/medians.py" --runs "$reps" --prepare 'rm -f IMAGE.UPL COPY.IMG' \
    "prepcar=$prepcar IMAGE" "cp+sync=cp IMAGE.IMG COPY.IMG && sync COPY.IMG" "cp=cp IMAGE.IMG COPY.IMG" > times
  echo "image of $size bytes:"
  awk -v size="$size" '{ printf "  %-8s wall %8.2f ms (%7.1f MiB/s)  processor %8.2f ms\n", $1, $2, size / 1048576 / ($2 / 1e3), $3 }
    $1 == "prepcar" { pw = $2; pc = $3 } $1 == "cp+sync" { cw = $2; cc = $3 }
    END { printf "  prepcar / (cp && sync): wall %.2fx, processor %.2fx\n", pw / cw, pc / cc }' times
  rm -f IMAGE.IMG IMAGE.UPL COPY.IMG
done

echo "peak memory of prepcar (KiB, median of 3):"
for size in 65536 1048576 16777216 268435456; do
  head -c "$size" /dev/urandom > IMAGE.IMG
  for _ in 1 2 3; do
    rm -f IMAGE.UPL
    /usr/bin/time -f '%M' -o rss "$prepcar" IMAGE >/dev/null
    cat rss
  done | sort -n | sed -n 2p | awk -v size="$size" '{ printf "  %10d bytes  %6d KiB%s\n", size, $1, $1 < 2048 ? "" : "  (2 MiB or more)" }'
  rm -f IMAGE.IMG IMAGE.UPL
done
