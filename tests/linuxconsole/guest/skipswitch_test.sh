#!/usr/bin/env bash
# KOBRAX_SKIP_CONSOLE_TESTS=1 makes the kit skip (status 77, its reason in the kit's skip
# file, which the console tests show) before it looks for QEMU or downloads anything.
#
#   skipswitch_test.sh GUEST_DIR
set -euo pipefail
guest=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for value in 1 yes; do
  status=0
  KOBRAX_SKIP_CONSOLE_TESTS=$value \
    bash "$guest/guestkit.sh" "$scratch/cache" "$scratch/kit" "$scratch/no-programs" "$guest" \
    >/dev/null 2>"$scratch/stderr" || status=$?
  if [ "$status" -ne 77 ]; then
    echo "KOBRAX_SKIP_CONSOLE_TESTS=$value: status $status, expected 77 (skipped)"; cat "$scratch/stderr"; exit 1
  fi
  grep -q "KOBRAX_SKIP_CONSOLE_TESTS=$value" "$scratch/kit/skip" ||
    { echo "the skip file does not name the switch:"; cat "$scratch/kit/skip"; exit 1; }
  if [ -n "$(ls -A "$scratch/cache")" ]; then
    echo "KOBRAX_SKIP_CONSOLE_TESTS=$value: the cache is not empty:"; ls -lA "$scratch/cache"; exit 1
  fi
done
echo "the switch skips the console tests and downloads nothing"
