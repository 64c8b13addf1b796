#!/usr/bin/env bash
# make test's run of ctest, for a person to read: one line a test, within 100 columns
# (a name too long for it shortened in its middle), ctest's own summary, then each
# failed test by its whole name with the file that holds its output and the scratch
# directory it kept, if any. ctest's exit status.
#
#   tools/runtests.sh BUILD_DIR [CTEST_ARGUMENTS...]
#
# Each failed test's output is left in BUILD_DIR/Testing/Failed/NUMBER.log (from
# ctest's Testing/Temporary/LastTest.log, which holds every test's).
set -uo pipefail
build=$1
shift
cd "$build" || exit 2
failed=Testing/Failed
rm -rf "$failed" Testing/Temporary/LastTestsFailed.log

# ctest's lines: "  12/1523 Test  #345: NAME ......   Passed    0.02 sec".
ctest "$@" 2>&1 | LC_ALL=C awk -v width=100 '
  function fit(text, room,   half) {
    if (length(text) <= room) return text
    half = int((room - 3) / 2)
    return substr(text, 1, room - 3 - half) "..." substr(text, length(text) - half + 1)
  }
  function short(text, room) { return length(text) <= room ? text : substr(text, 1, room - 3) "..." }
  /^ +Start +[0-9]+: / { next }
  /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
    split($1, count, "/")
    rest = $0
    sub(/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: /, "", rest)
    match(rest, / \.+ *(\*\*\*)?/)
    name = substr(rest, 1, RSTART - 1)
    status = substr(rest, RSTART + RLENGTH)
    seconds = match(status, /[0-9.]+ sec$/) ? substr(status, RSTART, RLENGTH - 4) : 0
    sub(/ +[0-9.]+ sec$/, "", status)
    word = status == "Passed" ? "ok" : status == "Skipped" ? "skipped" : toupper(status)
    prefix = sprintf("%*d/%s %-7s %6.2fs  ", length(count[2]), count[1], count[2], word, seconds)
    print prefix fit(name, width - length(prefix))
    fflush()
    next
  }
  # The lists at the end: "\t1204 - NAME (Failed)".
  /^\t *[0-9]+ - / {
    line = $0
    sub(/^\t */, "", line)
    match(line, / \([^()]*\)$/)
    print "  " fit(substr(line, 1, RSTART - 1), width - 3 - RLENGTH) substr(line, RSTART)
    next
  }
  /^Errors while running CTest$/ || /^Output from these tests are in: / || /^Use "--rerun-failed/ { next }
  { print short($0, width); fflush() }'
status=${PIPESTATUS[0]}

# Each failed test: its whole name, its output in a file of its own, and where it
# left its scratch directory.
if [ -s Testing/Temporary/LastTestsFailed.log ]; then
  mkdir -p "$failed"
  echo
  echo "Failed tests, each with its output (in $build):"
  while IFS=: read -r number name; do
    log=$failed/$number.log
    awk -v name="$name" '
      $0 ~ /^ *[0-9]+\/[0-9]+ Testing: / { line = $0; sub(/^ *[0-9]+\/[0-9]+ Testing: /, "", line); inside = line == name }
      inside { print }
      inside && $0 == "\"" name "\" time elapsed: " substr($0, length(name) + 18) { inside = 0 }' \
      Testing/Temporary/LastTest.log >"$log"
    echo "  $name"
    echo "    output: $log"
    sed -n 's/^scratch directory kept: /    kept:   /p' "$log" | sort -u
  done <Testing/Temporary/LastTestsFailed.log
fi
exit "$status"
