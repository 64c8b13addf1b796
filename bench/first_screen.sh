#!/usr/bin/env bash
# Time to CONFNODO's full first screen beside `dialog --form` with the same title and
# the identity row, both on an 80x25 pseudo-terminal with TERM=xterm-256color
# (bench/ptyrun.py): from the start until the last byte before 0.4 s of quiet, median of
# REPETITIONS runs in turns, once on a terminal that answers the device attributes
# request at once and once on one that never answers. Goals: CONFNODO no slower than
# dialog where the terminal answers, within 1.2x of it where it never does.
# Usage: bench/first_screen.sh BUILD_DIR [REPETITIONS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
reps=${2:-15}
export PTYRUN_TERM=xterm-256color LANG=C.UTF-8

if ! command -v dialog >/dev/null 2>&1 && [ "$(id -u)" -eq 0 ]; then
  echo "installing dialog for the comparison"
  { apt-get install -y -qq --no-install-recommends dialog ||
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends dialog; }; } >/dev/null 2>&1 || true
fi
command -v dialog >/dev/null 2>&1 || { echo "needs dialog (Debian package dialog)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/bin/kobrax-mkimage" "$scratch/VRKNODE1.IMG" >/dev/null

form=(dialog --title "Programma di configurazione nodo KOBRAX" --form "" 0 0 0
  "Call" 1 1 "IK1ABC" 1 7 10 9  "Alias" 1 18 "TORINO" 1 25 7 6  "Pwd:" 1 33 "1" 1 38 2 1
  "" 1 40 "2" 1 40 2 1  "" 1 42 "3" 1 42 2 1  "" 1 44 "4" 1 44 2 1  "" 1 46 "5" 1 46 2 1
  "CPU Speed" 1 50 "3200" 1 60 11 10)

run() {  # label [--answer] -- command...
  local label=$1; shift
  python3 "$here/ptyrun.py" --cwd "$scratch" --timing "$@" |
    awk -v l="$label" '$1 == "first-screen-ms" { print l, $2 }' >> "$scratch/times"
}
for ((i = 0; i < reps; i++)); do
  run confnodo-answers --answer -- "$build/bin/confnodo"
  run dialog-answers --answer -- "${form[@]}"
  run confnodo-silent -- "$build/bin/confnodo"
  run dialog-silent -- "${form[@]}"
done

median() { awk -v l="$1" '$1 == l { print $2 }' "$scratch/times" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "time to the full first screen (80x25, $PTYRUN_TERM), $reps runs in turns, medians:"
for t in answers silent; do
  c=$(median "confnodo-$t")
  d=$(median "dialog-$t")
  [ "$t" = answers ] && what="terminal that answers" goal=1.0 || what="terminal that never answers" goal=1.2
  awk -v w="$what" -v c="$c" -v d="$d" -v g="$goal" 'BEGIN {
    printf "  %-28s CONFNODO %7.2f ms  dialog %7.2f ms  %.2fx (goal <= %.1fx: %s)\n", w, c, d, c / d, g, c / d <= g ? "met" : "MISSED" }'
done
