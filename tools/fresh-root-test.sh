#!/usr/bin/env bash
# The two commands of the README on a machine as a newcomer gets it: a fresh Debian 12
# root, made with debootstrap from the Debian mirror this machine is configured with,
# holding only what such a machine comes with (the compilers, cmake, make, git, tmux,
# python3, valgrind, dpkg-dev, man-db, time and the GoogleTest sources) and nothing
# the project installs itself. In fresh clones of this repository it checks that
#
#   - as a user other than root, `make test` and `make run` name the missing packages
#     and the command that installs them in one line, and stop; the command is the
#     one root's path runs (it installs as many packages, checked with apt-get -s), and
#     the one of `make run` names no package of the tests;
#   - as root, `make test` passes with nothing typed before it; then the other user's
#     `make test` passes too, in a clone of its own, and again there as from cron
#     (`env -i` with only PATH, no TERM, umask 002); none of them leaves anything in
#     /tmp; each says in one line what it installs, and every ctest line fits 100
#     columns;
#   - as root, on a second fresh root, `make run` opens CONFNODO (in tmux; ended with
#     F7, F7, F8) having installed no package of the tests, and a second `make run`
#     in the same clone does so again on a new image, installing nothing and with no
#     network at all; then `make test` in that clone passes, under umask 077 (the build
#     tree that `make run` configured without the tests configured again with them).
#
#   tools/fresh-root-test.sh [WORK_DIR]       as root; WORK_DIR default /var/tmp/kobrax-fresh-root
#
# Every command starts as a newcomer's does: through a login (`su -`, with the
# supplementary groups and the login shell it gives), with no LANG (a fresh root has no
# /etc/default/locale); root's shell is bash, the other user's /bin/sh (useradd's), and
# that user's first make test and root's last run under umask 077. For each make test
# it tells the time, the packages installed, the lines printed and the widest of them.
#
# It takes a while (the download, a whole build and the tests): it is not part of
# `make test`; .ci/run runs it as root. Environment: KOBRAX_REF, the commit to clone (default HEAD of this
# repository); JOBS, handed to make (default: all cores); KOBRAX_FRESH_CI=1 runs the
# whole of .ci/run too, after make test, in the same clone (some minutes more). The
# downloaded packages are kept in WORK_DIR/debs for the next run; the roots are
# removed when all went well.
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/var/tmp/kobrax-fresh-root}
# The commit itself: a branch name may not exist as a branch in the clone.
ref=$(git -C "$here" rev-parse --verify "${KOBRAX_REF:-HEAD}^{commit}") || exit 2
suite=bookworm
# What a fresh machine of this kind has beside Debian's base system.
fresh_packages="g++ clang cmake make git tmux python3 valgrind dpkg-dev man-db time googletest"
# What it lacks: the project's own files must bring these.
absent_packages="libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev lintian"
clean_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
say() { echo "[$(date -u +%H:%M:%S)] $*"; }
now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.0f", b - a }'; }

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-root-test.sh: debootstrap, chroot and mount need root" >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null || exit 2
fi

# The Debian mirror and the security mirror of this machine's apt sources (one-line
# and deb822 form alike); Debian's own when none is found.
apt_uris() {
  local suite_pattern=$1
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk -v want="$suite_pattern" '
      /^deb / { line = $0; sub(/\[[^]]*\] */, "", line); split(line, f, " ");
                if (f[3] ~ want) print f[2]; next }
      /^URIs:/ { uris = $2 }
      /^Suites:/ { for (j = 2; j <= NF; j++) if ($j ~ want) print uris }
      /^$/ { uris = "" }'
}
mirror=$(apt_uris "^$suite\$" | head -1)
mirror=${mirror:-http://deb.debian.org/debian}
security=$(apt_uris "^$suite-security\$" | head -1)

mounted=()
mount_into() {  # mount_into ROOT
  local root=$1
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
  mount --bind /dev "$root/dev" && mounted+=("$root/dev")
  mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
  mount -t tmpfs tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm")
}
tmux_servers=()
cleanup() {
  local i server root
  for server in "${tmux_servers[@]}"; do
    root=${server%%|*}
    chroot "$root" tmux -L "${server#*|}" kill-server 2>/dev/null
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
  done
  mounted=()
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Runs a command line in ROOT as root through a login: su -, as a newcomer starts.
in_root() {
  local root=$1
  shift
  chroot "$root" su - root -c "${JOBS:+export JOBS=$JOBS; }$*"
}

# The lines a log holds and the width of the widest, in characters.
lines_of() { echo "$(wc -l <"$1") lines, the widest $(LC_ALL=C.UTF-8 wc -L <"$1")"; }
# The widest line of ctest's in a make test log: those of the tests' results and lists.
ctest_width() { grep -E '^ *[0-9]+/[0-9]+ |^  [^ ]' "$1" | LC_ALL=C.UTF-8 wc -L; }

# A fresh clone of the commit under test, owned by USER, at DIR inside ROOT.
clone_into() {  # clone_into ROOT DIR USER
  local root=$1 dir=$2 user=$3
  git clone -q --no-hardlinks "$here" "$root$dir" &&
    git -C "$root$dir" checkout -q --detach "$ref" &&
    chroot "$root" chown -R "$user:" "$dir"
}

# root_step NAME LOG COMMAND: COMMAND as root in the clone, with nothing typed to it and
# its output in LOG; tells how it ended and how long it took (left in took), and counts
# a failure unless it ended with status 0.
root_step() {
  local name=$1 log=$2 command=$3 start status
  say "root: $name in the clone (log: $log)"
  start=$(now)
  in_root "$root" "cd /root/kobrax && $command" >"$log" 2>&1 </dev/null
  status=$?
  took=$(seconds_since "$start")
  say "root: $name: status $status, $took s"
  [ "$status" -eq 0 ] || fail "$name on the fresh root: status $status (see $log)"
}

mkdir -p "$work/debs"
rm -rf "$work/root-test" "$work/root-run"

say "debootstrap $suite from $mirror into $work/root-test"
start=$(now)
if ! debootstrap --cache-dir="$work/debs" --include="${fresh_packages// /,}" \
  "$suite" "$work/root-test" "$mirror" >"$work/debootstrap.log" 2>&1; then
  tail -20 "$work/debootstrap.log"
  echo "debootstrap failed: $work/debootstrap.log"
  exit 1
fi
{
  echo "deb $mirror $suite main"
  echo "deb $mirror $suite-updates main"
  [ -n "$security" ] && echo "deb $security $suite-security main"
} >"$work/root-test/etc/apt/sources.list"
cp /etc/resolv.conf "$work/root-test/etc/resolv.conf"
say "debootstrap: $(seconds_since "$start") s"

# The root is the kind of machine meant: the listed packages, none of ours.
for p in $fresh_packages; do
  chroot "$work/root-test" dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' ||
    fail "the fresh root lacks $p"
done
for p in $absent_packages; do
  chroot "$work/root-test" dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' &&
    fail "the fresh root already has $p"
done
say "the fresh root has $(chroot "$work/root-test" dpkg-query -W -f='.\n' | wc -l) packages"

# A second root, the same fresh one, for `make run` on a machine where nothing ran yet.
cp -a "$work/root-test" "$work/root-run"

# The packages of a step of tools/install-deps.sh (of the commit under test), and those
# the tests alone need.
step_packages() { git -C "$here" show "$ref:tools/install-deps.sh" | bash -s -- --list "$1"; }
test_only_packages=$(comm -13 <(step_packages run | sort) <(step_packages test | sort))
packages_in() { chroot "$1" dpkg-query -W -f='${db:Status-Abbrev}\n' | grep -c '^ii'; }
# What is in /tmp of ROOT, one path a line.
tmp_of() { (cd "$1/tmp" && find . -mindepth 1 | sort); }

# --- As a user other than root: one line that says what to install, and a stop.
root=$work/root-test
mount_into "$root"
# A user as useradd makes one: its login shell /bin/sh.
chroot "$root" useradd -m newcomer
as_newcomer() {
  chroot "$root" su - newcomer -c "${JOBS:+export JOBS=$JOBS; }$*"
}
declare -A hint_packages
for goal in test run; do
  clone_into "$root" /home/newcomer/kobrax-$goal newcomer || { fail "clone for newcomer"; continue; }
  out=$(as_newcomer "cd ~/kobrax-$goal && make $goal" 2>&1 </dev/null)
  status=$?
  say "newcomer: make $goal: status $status:"$'\n'"$out"
  [ "$status" -ne 0 ] || fail "newcomer: make $goal did not stop"
  ours=$(grep -v '^make: \*\*\* ' <<<"$out")
  [ "$(wc -l <<<"$ours")" -eq 1 ] || fail "newcomer: make $goal said more than one line: [$ours]"
  # The line names the packages, then the very command root's path runs for them.
  missing=$(sed -n 's/^Missing Debian packages: \([^;]*\); install them as root with: .*/\1/p' <<<"$ours")
  hint_packages[$goal]=$missing
  [ -n "$missing" ] &&
    [ "$ours" = "Missing Debian packages: $missing; install them as root with: apt-get update && apt-get install --no-install-recommends $missing" ] ||
    fail "newcomer: make $goal: not the line that names the packages and the command: [$ours]"
  [ ! -e "$root/home/newcomer/kobrax-$goal/build" ] || fail "newcomer: make $goal went on to configure"
done
[[ " ${hint_packages[test]} " == *" libgtest-dev "* ]] || fail "newcomer: make test does not ask for libgtest-dev"
[[ " ${hint_packages[run]} " == *" libncurses-dev "* ]] || fail "newcomer: make run does not ask for libncurses-dev"
for p in $test_only_packages; do
  [[ " ${hint_packages[run]} " != *" $p "* ]] || fail "newcomer: make run asks for $p, a package of the tests"
done
# The packages the hint would add (apt-get -s: simulated, nothing installed), for each
# goal; "Inst NAME [OLD] (NEW ...)" is an upgrade of one already there, not counted.
declare -A hint_installs
in_root "$root" "apt-get update -qq" >"$work/apt-update.log" 2>&1 || fail "apt-get update: $(cat "$work/apt-update.log")"
for goal in test run; do
  hint_installs[$goal]=$(in_root "$root" "apt-get -s install --no-install-recommends ${hint_packages[$goal]}" |
    grep -c '^Inst [^ ]* (')
  say "newcomer: the command make $goal names would install ${hint_installs[$goal]} packages"
done

# --- As root: make test, with nothing typed before it.
clone_into "$root" /root/kobrax root || fail "clone for root"
tmp_before=$(tmp_of "$root")
packages_before=$(packages_in "$root")
root_step "make test" "$work/make-test.log" "make test"
make_test_seconds=$took
make_test_installed=$(($(packages_in "$root") - packages_before))
make_test_lines=$(lines_of "$work/make-test.log")
say "root: make test installed $make_test_installed packages, printed $make_test_lines"
tail -5 "$work/make-test.log"
[ "$(grep -c '^Installing for make' "$work/make-test.log")" -le 1 ] ||
  fail "make test: more than one line for one package step"
grep -q 'Reading database' "$work/make-test.log" && fail "make test: dpkg's progress shown"
[ "$(ctest_width "$work/make-test.log")" -le 100 ] || fail "make test: a ctest line wider than 100 columns"
grep -q '^Installing for make' "$work/make-test.log" || fail "make test installed nothing"
[ "$make_test_installed" = "${hint_installs[test]}" ] ||
  fail "make test installed $make_test_installed packages, the newcomer's command ${hint_installs[test]}"
[ -z "$(comm -13 <(echo "$tmp_before") <(tmp_of "$root"))" ] ||
  fail "root's make test left in /tmp: $(comm -13 <(echo "$tmp_before") <(tmp_of "$root") | tr '\n' ' ')"

# --- As the other user, now that root installed the packages: make test in its clone,
# under umask 077, then again there as cron would start it.
# newcomer_step NAME LOG COMMAND: as root_step, as the other user; sets took and lines.
newcomer_step() {
  local name=$1 log=$2 command=$3 start status
  say "newcomer: $name (log: $log)"
  tmp_before=$(tmp_of "$root")
  start=$(now)
  as_newcomer "$command" >"$log" 2>&1 </dev/null
  status=$?
  took=$(seconds_since "$start")
  lines=$(lines_of "$log")
  say "newcomer: $name: status $status, $took s, printed $lines"
  tail -5 "$log"
  [ "$status" -eq 0 ] || fail "newcomer: $name: status $status (see $log)"
  ! grep -q 'Installing' "$log" || fail "newcomer: $name installed packages"
  [ "$(ctest_width "$log")" -le 100 ] || fail "newcomer: $name: a ctest line wider than 100 columns"
  [ -z "$(comm -13 <(echo "$tmp_before") <(tmp_of "$root"))" ] ||
    fail "the newcomer's $name left in /tmp: $(comm -13 <(echo "$tmp_before") <(tmp_of "$root") | tr '\n' ' ')"
}
newcomer_step "make test, umask 077" "$work/make-test-newcomer.log" "umask 077 && cd ~/kobrax-test && make test"
newcomer_test_seconds=$took
newcomer_test_lines=$lines
newcomer_step "make test as from cron (env -i, only PATH, umask 002)" "$work/make-test-cron.log" \
  "env -i PATH=/usr/bin:/bin sh -c 'umask 002 && cd /home/newcomer/kobrax-test && make test${JOBS:+ JOBS=$JOBS}'"
cron_test_seconds=$took
start=$(now)
in_root "$root" "cd /root/kobrax && bash tools/install-deps.sh test" >"$work/deps-again.log" 2>&1
[ $? -eq 0 ] && [ ! -s "$work/deps-again.log" ] || fail "the packages checked again: not silent: $(cat "$work/deps-again.log")"
say "the packages checked again: $(seconds_since "$start") s"
if [ "${KOBRAX_FRESH_CI:-0}" = 1 ]; then
  root_step ".ci/run" "$work/ci-run.log" "CI=true KOBRAX_IN_FRESH_ROOT=1 bash .ci/run"
  ci_seconds=$took
fi
cleanup

# --- As root on the other fresh root: make run twice in tmux.
root=$work/root-run
mount_into "$root"
clone_into "$root" /root/kobrax root || fail "clone for make run"
tmux_conf=/root/.tmux-fresh.conf
printf 'set -g status off\nset -g remain-on-exit on\nset -g escape-time 0\nset -g history-limit 100000\n' \
  >"$root$tmux_conf"

screen_of() { chroot "$root" tmux -L "$1" capture-pane -p -t run 2>/dev/null; }
# Polls the screen for TEXT up to SECONDS; 0 when it shows.
wait_for() {
  local server=$1 text=$2 seconds=$3 end
  end=$(($(date +%s) + seconds))
  while [ "$(date +%s)" -lt "$end" ]; do
    screen_of "$server" | grep -qF -- "$text" && return 0
    sleep 0.5
  done
  return 1
}
# Sends KEY until TEXT shows (a key typed ahead may be dropped by the program).
press_for() {
  local server=$1 key=$2 text=$3 attempt
  for attempt in 1 2 3 4 5; do
    chroot "$root" tmux -L "$server" send-keys -t run "$key"
    wait_for "$server" "$text" 3 && return 0
  done
  return 1
}

# make_run SERVER PREFIX: one `make run` in the clone, in tmux at 80x25; PREFIX runs
# the chroot (e.g. in a network namespace of its own). Sets run_seconds and run_log
# (what the pane showed, make's output included).
make_run() {
  local server=$1 prefix=$2 i
  tmux_servers+=("$root|$server")
  start=$(now)
  # Through a login too, with no LANG: CONFNODO draws under the locale a newcomer has.
  local pane='cd /root/kobrax && make run; echo "make run: status $?"'
  $prefix chroot "$root" su - root -c "export TERM=xterm-256color${JOBS:+ JOBS=$JOBS};
    tmux -L $server -f $tmux_conf new-session -d -s run -x 80 -y 25 $(printf %q "$pane")"
  if wait_for "$server" "Programma di configurazione" 3600; then
    run_seconds=$(seconds_since "$start")
    say "root: make run ($server): CONFNODO's first screen after $run_seconds s"
    press_for "$server" F7 "F1=Rinuncia" || fail "$server: F7 did not lead to the port grid"
    press_for "$server" F7 "F2=Aggiorna" || fail "$server: F7 did not lead to the final question"
    press_for "$server" F8 "make run: status" || fail "$server: F8 did not end CONFNODO"
  else
    run_seconds=
    fail "$server: CONFNODO did not show: $(screen_of "$server")"
  fi
  for i in $(seq 60); do screen_of "$server" | grep -q '^make run: status' && break; sleep 1; done
  run_log=$(chroot "$root" tmux -L "$server" capture-pane -p -J -S - -t run 2>/dev/null)
  chroot "$root" tmux -L "$server" kill-server 2>/dev/null
  printf '%s\n' "$run_log" >"$work/make-run-$server.log"
  grep -q '^make run: status 0$' <<<"$run_log" || fail "$server: make run did not end with status 0"
  grep -q '^CONFNODO ended with status 0' <<<"$run_log" || fail "$server: CONFNODO did not end with status 0"
  grep -q '^Sample image: /root/kobrax/run/VRKNODE1.IMG' <<<"$run_log" || fail "$server: make run did not say where the image is"
}

packages_before=$(packages_in "$root")
make_run first ""
first_run_seconds=$run_seconds
make_run_installed=$(($(packages_in "$root") - packages_before))
say "root: the first make run installed $make_run_installed packages"
grep -q '^Installing for make' <<<"$run_log" || fail "the first make run installed nothing"
[ "$make_run_installed" = "${hint_installs[run]}" ] ||
  fail "make run installed $make_run_installed packages, the newcomer's command ${hint_installs[run]}"
for p in $test_only_packages; do
  chroot "$root" dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || continue
  grep -qw "$p" <<<"$fresh_packages" || fail "make run installed $p, a package of the tests"
done
grep -q 'Entering directory' <<<"$run_log" && fail "make run: make announced its directories"
# The second run starts on a fresh image whatever the first left: here a spoilt one.
printf 'spoilt' >"$root/root/kobrax/run/VRKNODE1.IMG"
make_run second "unshare --net"
second_run_seconds=$run_seconds
! grep -q 'Installing' <<<"$run_log" || fail "the second make run installed packages"
[ "$(stat -c %s "$root/root/kobrax/run/VRKNODE1.IMG")" -eq 65536 ] || fail "the second make run did not write a new image"
# make test in the clone make run built: its build tree configured again with the tests.
# Under umask 077 this time: root's files too are then for root alone.
root_step "make test after make run, umask 077" "$work/make-test-after-run.log" "umask 077 && make test"
test_after_run_seconds=$took
tail -5 "$work/make-test-after-run.log"
grep -q 'Entering directory' "$work/make-test-after-run.log" && fail "make test: make announced its directories"
cleanup

echo
echo "Fresh $suite root from $mirror, commit ${ref:0:7}, JOBS=${JOBS:-all $(nproc) cores}:"
ctest_time() { grep -o 'Total Test time (real) = *[0-9.]* sec' "$1" | grep -o '[0-9.]* sec'; }
echo "  first make test (root, su -, fresh root):        ${make_test_seconds:-?} s" \
  "(of which ctest: $(ctest_time "$work/make-test.log")), ${make_test_installed:-?} packages installed," \
  "${make_test_lines:-?}"
echo "  make test of the other user after it (su -, /bin/sh, umask 077, own clone): ${newcomer_test_seconds:-?} s" \
  "(of which ctest: $(ctest_time "$work/make-test-newcomer.log")), ${newcomer_test_lines:-?}"
echo "  again as from cron (env -i, only PATH, umask 002): ${cron_test_seconds:-?} s"
[ -n "${ci_seconds:-}" ] && echo "  .ci/run after it (same clone):                   $ci_seconds s"
echo "  first make run (fresh root, fresh clone):         ${first_run_seconds:-?} s to CONFNODO's first screen," \
  "${make_run_installed:-?} packages installed"
echo "  second make run (same clone, no network at all):  ${second_run_seconds:-?} s to CONFNODO's first screen"
echo "  make test after the make runs (same clone, umask 077): ${test_after_run_seconds:-?} s" \
  "(of which ctest: $(ctest_time "$work/make-test-after-run.log"))"
if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); the roots are kept in $work"
  exit 1
fi
rm -rf "$work/root-test" "$work/root-run"
echo "all checks passed"
