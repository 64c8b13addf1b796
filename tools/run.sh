#!/usr/bin/env bash
# `make run`: opens CONFNODO on a fresh copy of the sample image, so that nothing the
# sysop tries touches a real node image.
#
#   tools/run.sh [BUILD_DIR [DIR]]     DIR: where the image goes (default ./run/)
#
# Every run writes a new image over the old one; screen dumps of earlier runs stay.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
scratch=${2:-$root/run}

if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "run.sh: CONFNODO is a full-screen program: run it from a terminal (standard input and output)" >&2
  exit 2
fi
for program in kobrax-mkimage confnodo; do
  if [ ! -x "$build/bin/$program" ]; then
    echo "run.sh: $build/bin/$program is missing: build first (make build)" >&2
    exit 2
  fi
done

mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
"$build/bin/kobrax-mkimage" "$scratch/VRKNODE1.IMG" >/dev/null
# Help pages are read from hlp/ beside the image. The tree ships none; a hlp/ made in
# the tree is linked in, and a link of an earlier run that leads nowhere is taken away.
# A real hlp/ directory put there by hand is left as it is.
if [ -L "$scratch/hlp" ] && [ ! -d "$scratch/hlp" ]; then rm -f "$scratch/hlp"; fi
if [ -d "$root/hlp" ] && [ ! -e "$scratch/hlp" ]; then ln -s "$root/hlp" "$scratch/hlp"; fi
echo "Sample image: $scratch/VRKNODE1.IMG (a new copy on every run)"
echo "Opening CONFNODO there; screen dumps land in the same directory."

cd "$scratch"
status=0
"$build/bin/confnodo" || status=$?
echo "CONFNODO ended with status $status; the image is $scratch/VRKNODE1.IMG"
exit "$status"
