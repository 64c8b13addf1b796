#!/usr/bin/env bash
# Whole stores of the image: the cost of CONFNODO's store on a 64 KiB image, the new
# one (a whole new image beside it, flushed, renamed over, the directory flushed)
# beside the one it replaced (the seven areas written in place, flushed), in one run
# with the repetitions of the two interleaved (build/bench/imagestore, on /tmp); then
# KILLS kill -9 at random moments of `confnodo --set` and READS runs each of PREPCAR and
# --show while --set changes the image back and forth (bench/wholestore.py): none may
# find a mixed image.
# Usage: bench/wholestore.sh BUILD_DIR [KILLS] [READS]   (defaults 5000 and 3000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
kills=${2:-5000}
reads=${3:-3000}
[ -x "$build/bench/imagestore" ] || { echo "no $build/bench/imagestore: build first" >&2; exit 1; }
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), /tmp on $(df -T /tmp | awk 'NR == 2 { print $2 }')"
"$build/bench/imagestore" /tmp --benchmark_enable_random_interleaving=true --benchmark_repetitions=11 2>/dev/null |
  awk '/_median/ { sub("_median", "", $1); printf "  %-12s median %8s %s wall, %8s %s processor\n", $1, $2, $3, $4, $5; t[$1] = $2 }
       END { printf "  whole / in place: %.2fx\n", t["StoreWhole"] / t["StoreInPlace"] }'
python3 "$here/wholestore.py" "$build" "$kills" "$reads"
