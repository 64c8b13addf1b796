#!/usr/bin/env bash
# Stores of the image: the cost of CONFNODO's store on a 64 KiB image in its two ways
# (renamed: a whole new image without a name, flushed, renamed over, the directory
# flushed; in place: the two stretches written under the readers' lock, flushed) beside
# the seed's store (the seven areas written in place, flushed), in one run with the
# repetitions interleaved (build/bench/imagestore, on /tmp); with OLD_BUILD (a build of
# an older commit's programs), the same as whole `confnodo --set` runs of both builds
# and the window of the store in place (bench/storecost.py); then, for each way, KILLS
# kill -9 at random moments of `confnodo --set --backup` and READS runs each of PREPCAR
# and --show while --set changes the image back and forth (bench/wholestore.py): none
# may lose the old image or find a mixed one.
# Usage: bench/wholestore.sh BUILD_DIR [KILLS] [READS] [OLD_BUILD]   (defaults 5000 and 3000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
kills=${2:-5000}
reads=${3:-3000}
old=${4:-}
[ -x "$build/bench/imagestore" ] || { echo "no $build/bench/imagestore: build first" >&2; exit 1; }
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), /tmp on $(df -T /tmp | awk 'NR == 2 { print $2 }')"
"$build/bench/imagestore" /tmp --benchmark_enable_random_interleaving=true --benchmark_repetitions=11 2>/dev/null |
  awk '/_median/ { sub("_median", "", $1); printf "  %-14s median %8s %s wall, %8s %s processor\n", $1, $2, $3, $4, $5; t[$1] = $2 }
       END { printf "  renamed / seed: %.2fx, in place / seed: %.2fx\n", t["StoreRenamed"] / t["StoreSeedsWay"], t["StoreInPlace"] / t["StoreSeedsWay"] }'
if [ -n "$old" ]; then
  python3 "$here/storecost.py" "$build" "$(cd "$old" && pwd)"
fi
python3 "$here/wholestore.py" "$build" "$kills" "$reads"
