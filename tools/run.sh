#!/usr/bin/env bash
# `make run`: opens CONFNODO on a fresh copy of the sample image in ./run/, so that
# nothing the sysop tries touches a real node image. $1 is the build directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "run.sh: CONFNODO is a full-screen program: run it from a terminal (standard input and output)" >&2
  exit 2
fi
for program in mkimage confnodo; do
  if [ ! -x "$build/bin/$program" ]; then
    echo "run.sh: $build/bin/$program is missing: build first (make build)" >&2
    exit 2
  fi
done

scratch="$root/run"
mkdir -p "$scratch"
"$build/bin/mkimage" "$scratch/VRKNODE1.IMG" >/dev/null
# Help pages are looked for in hlp/ beside the image.
[ -e "$scratch/hlp" ] || ln -s "$root/hlp" "$scratch/hlp"
echo "Sample image: $scratch/VRKNODE1.IMG (a new copy on every run)"
echo "Opening CONFNODO there; screen dumps land in the same directory."

cd "$scratch"
status=0
"$build/bin/confnodo" || status=$?
echo "CONFNODO ended with status $status; the image is $scratch/VRKNODE1.IMG"
exit "$status"
