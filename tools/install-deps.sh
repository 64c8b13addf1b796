#!/usr/bin/env bash
# The Debian packages the project needs, installed when (and only when) one is missing.
# `make run` calls it with "run", `make build` and `make package` with "build",
# `make test` (and CI) with "test", `make test-terminals` with "terminals".
#
#   tools/install-deps.sh [run|build|test|terminals]          (default: test)
#   tools/install-deps.sh --list [run|build|test|terminals]   the packages of that step, one a line
#
# As root it installs what is missing with apt-get; as any other user it names the
# missing packages and the command that installs them, in one line, and fails: the
# very command root's path runs (without -y -qq, which only keep apt-get from asking
# and talking). As root it says in one line what it installs (the names that fit in
# 100 columns) and how much that downloads; apt's and dpkg's own lines show only when the install fails. When nothing
# is missing it does nothing else: no apt-get, no network.
set -euo pipefail

# One line a package: the name, then what needs it. Each step takes the packages of
# the steps before it too.
#   run      building the programs and the sample image generator (make run)
#   build    building the tests, the benchmarks and the Debian package (make build)
#   test     running the tests (make test, make memcheck, make fuzz)
#   console  only the Linux-console tests: not wanted when KOBRAX_SKIP_CONSOLE_TESTS=1
#   terminals  only the run in real terminal emulators (make test-terminals), not in "test"
#   emulator   one emulator of that run: when apt cannot install it, the others are
#            installed all the same and the run skips that emulator, saying so
# Recommended packages are not installed: list every package a step uses.
packages="
g++               run
cmake             run
make              run
libncurses-dev    run
clang             build   the second compiler; the fuzz targets (libFuzzer)
dpkg-dev          build   dpkg-shlibdeps: the Debian package's dependencies
googletest        build
libgtest-dev      build
libgmock-dev      build
libbenchmark-dev  build
nlohmann-json3-dev run    the JSON form of CONFNODO's --show, --get and --apply
libacl1-dev       run    PREPCAR gives the upload file the image's ACL, never wider
tmux              test    CONFNODO's end-to-end tests run it in tmux
python3           test    tests/screenoutput/ runs CONFNODO on a pseudo-terminal
python3-pyte      test    the model of a terminal those tests draw into
time              test
ncurses-term      test    the descriptions of st and of direct colour, read by the key and palette tests
kitty-terminfo    test    the description of kitty (xterm-kitty), read by the palette tests
man-db            test    the manual pages rendered
locales           test    the locales' sources, from which the tests make an ISO-8859-1 locale with localedef
jq                test    CONFNODO's JSON edited as a script edits it
acl               test    setfacl and getfacl: the upload file's ACL against the image's; a store keeps the image's
attr              test    setfattr and getfattr: a store keeps the image's extended attributes
ansible-core      test    the Ansible collection kobrax.node: ansible-doc, ansible-galaxy, ansible-playbook
openssh-server    test    the collection's playbook over SSH, to an sshd the test starts
openssh-sftp-server test  how Ansible copies its modules to that host
openssh-client    test    ssh and ssh-keygen
git               test    ansible-test takes the files of the collection from git
valgrind          test    make memcheck, the programs under memcheck
lintian           test    the Debian package checked
libclang-rt-dev   test    clang's libFuzzer and sanitizer runtimes (make fuzz)
qemu-system-x86   console the console tests boot a small machine with a real Linux console
busybox-static    console the console tests' initramfs
strace            test    the end-to-end tests send signals and faults at chosen system calls (every flush, link, rename and write of a store among them); the console tests trace the speaker's calls inside that machine
python3           terminals  tests/terminals/run.py drives the emulators
xvfb              terminals  a virtual X server for each emulator, its screen read as a file
xdotool           terminals  real key events through XTEST
dbus-daemon       terminals  the session bus the desktops' terminals look for
libgl1-mesa-dri   terminals  software OpenGL (llvmpipe) for kitty and alacritty
fonts-dejavu-core terminals  a monospace font every emulator finds
ncurses-term      terminals  the terminfo entries of st, mlterm and others
xterm             emulator
lxterminal        emulator   the VTE terminal of the run
konsole           emulator
kitty             emulator
alacritty         emulator
pterm             emulator
rxvt-unicode      emulator
stterm            emulator   st
mlterm            emulator
terminator        emulator
gnome-terminal    emulator
xfce4-terminal    emulator
tmux              emulator   tmux inside xterm (the tests' own tmux is the test step's)
screen            emulator   GNU screen inside xterm
locales           terminals  xterm under an ISO-8859-1 locale, made with localedef
putty             emulator   PuTTY itself, over SSH to an sshd of the run's own
putty-tools       emulator   puttygen: the run's SSH key in PuTTY's form
openssh-server    terminals  that sshd (the Ansible tests' helper, with terminals)
openssh-client    terminals  ssh-keygen: its keys
"

list=0
if [ "${1:-}" = --list ]; then
  list=1
  shift
fi
want=${1:-test}
case "$want" in
run | build | test | terminals) ;;
*)
  echo "usage: $0 [--list] [run|build|test|terminals]" >&2
  exit 2
  ;;
esac

wanted=()
emulators=" "
while read -r name purpose _; do
  [ -n "$name" ] || continue
  case "$want/$purpose" in
  */run | build/build | test/build | test/test) wanted+=("$name") ;;
  test/console) [ "${KOBRAX_SKIP_CONSOLE_TESTS:-0}" != 0 ] || wanted+=("$name") ;;
  terminals/terminals | terminals/emulator) wanted+=("$name") ;;
  esac
  [ "$purpose" != emulator ] || emulators+="$name "
done <<<"$packages"
if [ "$list" = 1 ]; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi

# One query for all of them; a package dpkg has never heard of prints nothing.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for name in "${wanted[@]}"; do
  grep -qx "$name ii " <<<"$installed" || missing+=("$name")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# The one command of both paths.
update=(apt-get update)
install=(apt-get install --no-install-recommends)
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}; install them as root with: ${update[*]} && ${install[*]} ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${update[@]}" -qq
# One line for the step: what it installs, how many packages that makes with what they
# need, and how much is downloaded (apt's own list of the files it would fetch).
goal="make $want"
[ "$want" != terminals ] || goal="make test-terminals"
# "Inst NAME (NEW ...)" a new package, "Inst NAME [OLD] (NEW ...)" an upgrade: not counted.
packages=$("${install[@]}" -s "${missing[@]}" 2>/dev/null | grep -c '^Inst [^ ]* (' || true)
megabytes=$("${install[@]}" -qq --print-uris "${missing[@]}" 2>/dev/null |
  awk '/^'"'"'/ { bytes += $3 } END { printf "%.0f", bytes / 1e6 }' || true)
# Within 100 columns: as many names as fit, then how many more (--list names them all).
amounts="($packages in all, $megabytes MB to download)"
line="Installing for $goal:"
for ((i = 0; i < ${#missing[@]}; i++)); do
  more=$((${#missing[@]} - i - 1))
  tail=""
  [ "$more" -eq 0 ] || tail=" and $more more"
  if [ "$i" -gt 0 ] && [ $((${#line} + 1 + ${#missing[i]} + ${#tail} + 1 + ${#amounts})) -gt 100 ]; then
    line+=" and $((more + 1)) more"
    break
  fi
  line+=" ${missing[i]}"
done
echo "$line $amounts"
# apt's and dpkg's own lines only when the install fails.
installed() {
  local out
  out=$("${install[@]}" -y -qq "$@" 2>&1) && return 0
  printf '%s\n' "$out" | tail -n 20 >&2
  echo "apt-get install $* failed (all of its output: /var/log/apt/term.log)" >&2
  return 1
}
installed "${missing[@]}" && exit 0
[ "$want" = terminals ] || exit 1
# A package apt cannot install keeps none of the others out: one at a time, and only
# an emulator may stay missing.
status=0
for name in "${missing[@]}"; do
  installed "$name" 2>/dev/null && continue
  if [[ "$emulators" == *" $name "* ]]; then
    echo "The Debian package $name cannot be installed: its emulator will be skipped" >&2
  else
    status=1
  fi
done
exit $status
