#!/usr/bin/env bash
# CONFNODO on a real Linux console (the console tests' QEMU machine): how many lone
# Ctrl taps of 10, 20 and 30 ms are seen, and the processor time CONFNODO uses while it
# waits a minute for a key, as root and as a user without root's rights. Takes about
# four minutes under emulation. Usage: bench/linuxconsole.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
[ -x "$build/bin/consolemeasure" ] || { echo "no $build/bin/consolemeasure: build first" >&2; exit 1; }
kit=$build/tests/linuxconsole/kit
status=0
bash "$root/tests/linuxconsole/guest/guestkit.sh" "$build/linuxconsole-cache" "$kit" "$build/bin" \
  "$root/tests/linuxconsole/guest" || status=$?
if [ "$status" -eq 77 ]; then
  echo "skipped: $(cat "$kit/skip")"
  exit 0
fi
[ "$status" -eq 0 ] || exit "$status"
KOBRAX_GUEST_KIT=$kit "$build/bin/consolemeasure"
