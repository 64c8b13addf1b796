#!/usr/bin/env bash
# The contrast of CONFNODO's screens in the default palettes of the common emulators
# (tests/screenoutput/screen_contrast.py says how). $1 is the build directory. Debian's python3, which
# has pyte (python3-pyte).
set -euo pipefail
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
exec "$python" "$(dirname "$0")/../tests/screenoutput/screen_contrast.py" "${1:-build}"
