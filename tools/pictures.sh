#!/usr/bin/env bash
# The pictures of CONFNODO's screens in the manual (doc/pictures/), drawn by the
# program's own dialogs (tools/screenshot.cpp) over a fresh sample image.
#
#   tools/pictures.sh BIN_DIR OUT_DIR            draws them into OUT_DIR (make pictures)
#   tools/pictures.sh --check BIN_DIR OUT_DIR    the same, then fails naming each picture
#                                                that differs from doc/pictures/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=false
if [ "${1:-}" = --check ]; then
  check=true
  shift
fi
if [ $# -ne 2 ]; then
  echo "usage: $0 [--check] BIN_DIR OUT_DIR" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

rm -f "$out"/*.svg  # a picture no longer drawn must not linger
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$bin/kobrax-mkimage" "$scratch/VRKNODE1.IMG" >/dev/null
mkdir "$scratch/hlp"
cp "$root/tools/pictures.hlp" "$scratch/hlp/esempio"
if ! (cd "$scratch" && "$bin/screenshot" "$out"); then
  echo "Not every picture could be taken: the dialogs' screens or keys are no longer those of the" \
    "scripts in tools/screenshot.cpp (see above); change the scripts with the dialogs, then make pictures." >&2
  exit 1
fi
$check || exit 0

committed=$root/doc/pictures
differ=()
for picture in "$out"/*.svg "$committed"/*.svg; do
  name=$(basename "$picture")
  case " ${differ[*]-} " in *" $name "*) continue ;; esac
  cmp -s "$out/$name" "$committed/$name" || differ+=("$name")
done
if [ ${#differ[@]} -ne 0 ]; then
  echo "These pictures in doc/pictures/ are no longer what CONFNODO draws: ${differ[*]}"
  for name in "${differ[@]}"; do
    [ -e "$committed/$name" ] || echo "  $name: drawn now, not in doc/pictures/"
    [ -e "$out/$name" ] || echo "  $name: in doc/pictures/, no longer drawn"
  done
  echo "Drawn now in $out/. When the change of the screens is meant: make pictures, then commit doc/pictures/."
  exit 1
fi
echo "every picture in doc/pictures/ is what CONFNODO draws"
