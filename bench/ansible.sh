#!/usr/bin/env bash
# A playbook of the collection kobrax.node beside a shell loop of confnodo --apply, for 3
# and 50 hosts (bench/ansible.py says how). Usage: bench/ansible.sh BUILD_DIR [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/ansible.py" "${1:-build}" "${2:-5}"
