#!/usr/bin/env bash
# Start-up of the programs beside the smallest ones of the system, in one run of
# hyperfine (Debian package hyperfine; no shell, medians of many runs): sfidar
# answering a challenge beside /bin/true and `expr 1 + 2`; `confnodo --show` beside
# /bin/true and `git config --file F core.x`. Goals: sfidar within 1.3x of /bin/true,
# --show within 1.5x of it and faster than git config.
# Then CONFNODO's --apply of 10,000 and 100,000 refused lines (median time and peak
# memory): linear.
# Usage: bench/startup.sh BUILD_DIR [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${2:-2000}

if ! command -v hyperfine >/dev/null 2>&1 && [ "$(id -u)" -eq 0 ]; then
  echo "installing hyperfine for the measurement"
  { apt-get install -y -qq --no-install-recommends hyperfine ||
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends hyperfine; }; } >/dev/null 2>&1 || true
fi
command -v hyperfine >/dev/null 2>&1 || { echo "needs hyperfine (Debian package hyperfine)" >&2; exit 1; }
command -v git >/dev/null 2>&1 || { echo "needs git for the comparison" >&2; exit 1; }

work=$(mktemp -d /tmp/kobrax-bench-startup-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bin/kobrax-mkimage" VRKNODE1.IMG >/dev/null
printf '3\r\n1\r\n4\r\n1\r\n5\r\n' > PWD.TXT
printf '[core]\n\tx = 1\n' > gitconfig

hyperfine -N --style none --warmup 100 --runs "$runs" --export-json times.json \
  -n true /bin/true \
  -n sfidar "$build/bin/sfidar 1 2 3 4 5" \
  -n expr "expr 1 + 2" \
  -n confnodo-show "$build/bin/confnodo --show" \
  -n git-config "git config --file gitconfig core.x" >/dev/null 2>hyperfine.log
python3 - times.json <<'PY'
import json, sys
r = {x["command"]: x["median"] * 1e3 for x in json.load(open(sys.argv[1]))["results"]}
t = r["true"]
print("start-up, medians (ms) and their ratio to /bin/true:")
for name in r:
    print(f"  {name:14} {r[name]:7.3f} ms  {r[name] / t:5.2f}x")
verdict = lambda ok: "met" if ok else "MISSED"
print(f"  goal sfidar <= 1.3x /bin/true: {verdict(r['sfidar'] <= 1.3 * t)}")
print(f"  goal --show <= 1.5x /bin/true: {verdict(r['confnodo-show'] <= 1.5 * t)}; "
      f"faster than git config: {verdict(r['confnodo-show'] < r['git-config'])} "
      f"({r['git-config'] / r['confnodo-show']:.2f}x)")
PY

# --apply of refused lines: the first gives a value the field does not take, and
# every other one the same name again.
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package: time)" >&2; exit 1; }
echo "--apply of refused lines (medians of 9: wall and processor time; peak memory):"
for lines in 10000 100000; do
  awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++) print "key1=x" }' > "refused$lines.conf"
done
python3 "$here/medians.py" --runs 9 --status 1 \
  "10000=$build/bin/confnodo --apply refused10000.conf --dry-run" \
  "100000=$build/bin/confnodo --apply refused100000.conf --dry-run" > apply.times
for lines in 10000 100000; do
  /usr/bin/time -f '%M' -o rss "$build/bin/confnodo" --apply "refused$lines.conf" --dry-run >/dev/null 2>&1 || true
  awk -v n="$lines" -v kib="$(tail -n 1 rss)" '$1 == n { printf "  %7d lines  %8.2f ms  processor %8.2f ms  %7d KiB\n", n, $2, $3, kib }' apply.times
done
awk '{ t[$1] = $2 } END { printf "  100,000 / 10,000 lines: %.1fx the time (linear: 10x)\n", t[100000] / t[10000] }' apply.times
