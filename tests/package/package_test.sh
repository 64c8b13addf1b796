#!/usr/bin/env bash
# The Debian package as a sysop gets it: built with cpack from the build tree,
# unpacked into a scratch root, and the programs and manual pages used from there.
#
#   package_test.sh build    WORK BUILD_DIR CPACK   the fixture: .deb into WORK/deb, unpacked into WORK/root
#   package_test.sh install  WORK BUILD_DIR CMAKE   cmake --install with a prefix into WORK/prefix
#   package_test.sh contents|lintian|prepcar|sfidar|mkimage|manpages|manpages_rendered|ansible WORK
#
# From the environment: KOBRAX_VERSION, KOBRAX_RELEASE_YEAR, KOBRAX_PROGRAMS (the programs
# the build has as installed, e.g. "confnodo prepcar sfidar kobrax-mkimage"),
# KOBRAX_COLLECTION (the Ansible collection's folder in the source tree).
set -u

step=$1
work=$2
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
  if [ "$2" != "$3" ]; then
    fail "$1: expected [$2], got [$(printf '%s' "$3" | od -An -c | tr -s ' ' | head -c 400)]"
  fi
}

# expect_has WHAT NEEDLE HAYSTACK
expect_has() {
  case "$3" in
    *"$2"*) ;;
    *) fail "$1: [$2] not found in [$3]" ;;
  esac
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$step: $failures failure(s)" >&2
    exit 1
  fi
  echo "$step: ok"
  exit 0
}

# Runs a program in the current directory: sets out, err and status.
run() {
  local errfile
  errfile=$(mktemp)
  out=$("$@" 2>"$errfile")
  status=$?
  err=$(cat "$errfile")
  rm -f "$errfile"
}

# A fresh scratch directory below WORK for one case.
scratch() {
  local dir="$work/run/$step-$1"
  rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
}

root="$work/root"
# The files of the Ansible collection as installed below the prefix's share/, one a line.
collection_dir=ansible/collections/ansible_collections/kobrax/node
collection_files() {
  (cd "$KOBRAX_COLLECTION" && find . -name __pycache__ -prune -o -type f -printf "$1$collection_dir/%P\n")
}
deb_file() {
  local debs=("$work"/deb/*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "expected one .deb in $work/deb, found: ${debs[*]}" >&2
    exit 1
  fi
  echo "${debs[0]}"
}

# Programs are run in a UTF-8 locale unless a case says otherwise; messages in English.
export LC_ALL=C.UTF-8
export LANG=C.UTF-8

case "$step" in
build)
  build_dir=$3
  cpack=$4
  rm -rf "$work" && mkdir -p "$work/deb" || exit 1
  # Its own package directory, so that this never meets a `make package` in the build tree.
  if ! "$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    exit 1
  fi
  deb=$(deb_file)
  dpkg -x "$deb" "$root" || exit 1
  echo "built $(basename "$deb"), $(stat -c %s "$deb") bytes"
  exit 0
  ;;

install)
  build_dir=$3
  cmake=$4
  prefix="$work/prefix"
  rm -rf "$work" && mkdir -p "$work" || exit 1
  if ! "$cmake" --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    exit 1
  fi
  # Exactly the programs, their pages, confnodo's bash completion and the Ansible
  # collection, nothing of the tests, tools or benchmarks.
  expected=$(collection_files share/)$'\n'
  for p in $KOBRAX_PROGRAMS; do
    expected+="bin/$p"$'\n'"share/man/man1/$p.1.gz"$'\n'
    [ "$p" = confnodo ] && expected+="share/bash-completion/completions/confnodo"$'\n'
  done
  expected=$(printf '%s' "$expected" | sort)
  actual=$(cd "$prefix" && find . -type f -printf '%P\n' | sort)
  expect_eq "files installed under the prefix" "$expected" "$actual"
  for p in $KOBRAX_PROGRAMS; do
    [ -x "$prefix/bin/$p" ] || fail "$prefix/bin/$p is not executable"
  done
  # An installed program runs from the prefix (PREPCAR's usage line needs no files).
  scratch prefix
  run "$prefix/bin/prepcar"
  expect_eq "prepcar from the prefix, status" 20 "$status"
  # The generator installed there writes an image the editor installed beside it reads.
  case " $KOBRAX_PROGRAMS " in
  *" kobrax-mkimage "*" confnodo "* | *" confnodo "*" kobrax-mkimage "*)
    run "$prefix/bin/kobrax-mkimage" VRKNODE1.IMG
    expect_eq "kobrax-mkimage from the prefix, status" 0 "$status"
    run "$prefix/bin/confnodo" --show
    expect_eq "confnodo --show from the prefix, status" 0 "$status"
    expect_has "confnodo --show from the prefix" "call = IK0KBX" "$out"
    ;;
  esac
  finish
  ;;

contents)
  deb=$(deb_file)
  expect_eq "Package" kobrax-node-tools "$(dpkg-deb -f "$deb" Package)"
  expect_eq "Version" "$KOBRAX_VERSION" "$(dpkg-deb -f "$deb" Version)"
  expect_eq "Architecture" "$(dpkg --print-architecture)" "$(dpkg-deb -f "$deb" Architecture)"
  expect_eq "file name" "kobrax-node-tools_${KOBRAX_VERSION}_$(dpkg --print-architecture).deb" "$(basename "$deb")"
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  [[ "$maintainer" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is not 'name <address>': [$maintainer]"
  [ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"
  depends=$(dpkg-deb -f "$deb" Depends)
  # Every shared library a program loads is a package it depends on; the C++ runtime
  # and ncurses, where they are linked in, are none.
  needed="libc6"
  ncurses_linked_in=no
  for p in $KOBRAX_PROGRAMS; do
    libraries=$(readelf -d "$root/usr/bin/$p" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    [ -n "$libraries" ] || fail "$p: no shared library named (readelf)"
    for lib in $libraries; do
      case "$lib" in
        libc.so.6 | libm.so.6 | ld-linux*.so.*) ;;
        libstdc++.so.6) needed+=" libstdc++6" ;;
        libgcc_s.so.1) needed+=" libgcc-s1" ;;
        libncursesw.so.6) needed+=" libncursesw6" ;;
        libtinfo.so.6) needed+=" libtinfo6" ;;
        libacl.so.1) needed+=" libacl1" ;;
        *) fail "$p loads $lib, which the test does not know" ;;
      esac
    done
    if [ "$p" = confnodo ] && ! grep -qx 'libncursesw.so.6' <<<"$libraries"; then ncurses_linked_in=yes; fi
  done
  # The package names of "name (>= version), name | other, ...".
  names=$(printf '%s\n' "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')
  for lib in $needed; do
    grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: [$depends]"
  done
  # The package holds the programs and their pages, confnodo's bash completion, the
  # Ansible collection where Ansible looks for the system's collections, its copyright
  # file, changelog and lintian overrides, owned by root, and no other file; where
  # confnodo carries ncurses, the copyright file names ncurses' licence.
  expected=$(collection_files '-rw-r--r-- root/root ./usr/share/')$'\n'
  expected+="-rw-r--r-- root/root ./usr/share/doc/kobrax-node-tools/copyright"$'\n'
  expected+="-rw-r--r-- root/root ./usr/share/doc/kobrax-node-tools/changelog.gz"$'\n'
  expected+="-rw-r--r-- root/root ./usr/share/lintian/overrides/kobrax-node-tools"$'\n'
  if [ "$ncurses_linked_in" = yes ]; then
    grep -q ' embedded-library ncurses ' "$root/usr/share/lintian/overrides/kobrax-node-tools" ||
      fail "confnodo carries ncurses, but the lintian overrides do not say why"
    grep -q '^License: KOBRAX-proprietary and MIT/X11$' "$root/usr/share/doc/kobrax-node-tools/copyright" ||
      fail "confnodo carries ncurses, but the copyright file does not name its licence"
  fi
  for p in $KOBRAX_PROGRAMS; do
    expected+="-rwxr-xr-x root/root ./usr/bin/$p"$'\n'
    expected+="-rw-r--r-- root/root ./usr/share/man/man1/$p.1.gz"$'\n'
    [ "$p" = confnodo ] && expected+="-rw-r--r-- root/root ./usr/share/bash-completion/completions/confnodo"$'\n'
  done
  expected=$(printf '%s' "$expected" | sort)
  actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort)
  expect_eq "files in the package" "$expected" "$actual"
  # The control data: dpkg itself accepts the package.
  dpkg-deb --info "$deb" >/dev/null || fail "dpkg-deb --info rejects the package"
  # The latest changelog entry is the version packaged: a new version needs its entry.
  changelog="$root/usr/share/doc/kobrax-node-tools/changelog.gz"
  expect_eq "latest changelog entry" "kobrax-node-tools ($KOBRAX_VERSION)" \
    "$(gzip -dc "$changelog" 2>/dev/null | head -1 | sed 's/).*/)/')"
  finish
  ;;

lintian)
  # Debian's own checker: any error fails (warnings and notes are shown).
  command -v lintian >/dev/null 2>&1 || { fail "lintian is not installed (tools/install-deps.sh test installs it)"; finish; }
  deb=$(deb_file)
  # Its temporary files (some it leaves) in the work directory, not in /tmp.
  mkdir -p "$work/lintian-tmp" || exit 1
  report=$(TMPDIR="$work/lintian-tmp" lintian --fail-on error "$deb" 2>&1)
  status=$?
  rm -rf "$work/lintian-tmp"
  report=$(grep -v '^running with root privileges is not recommended!$' <<<"$report")
  [ -z "$report" ] || echo "$report"
  [ "$status" -eq 0 ] || fail "lintian ended with status $status"
  if grep -q '^E: ' <<<"$report"; then fail "lintian reports errors"; fi
  finish
  ;;

prepcar)
  prepcar="$root/usr/bin/prepcar"
  [ -x "$prepcar" ] || { fail "$prepcar missing"; finish; }

  # An image of 256 bytes beginning with ABCDEFG: one group and the sum 476.
  scratch example
  { printf 'ABCDEFG'; head -c 249 /dev/zero; } >ABC.IMG
  run "$prepcar" ABC
  expect_eq "ABC: status" 0 "$status"
  expect_eq "ABC: console" $'1\n476' "$out"
  expect_eq "ABC: stderr" "" "$err"
  expect_eq "ABC.UPL" "61 62 63 64 65 66 67 ff fc 21 20 20 20 20 20 df 0d" \
    "$(od -An -v -tx1 ABC.UPL | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')"

  # Images of 262 and 263 bytes: one group, then two; the file is 8 N + 9 bytes.
  for case in "262 1 17" "263 2 25"; do
    set -- $case
    scratch "size$1"
    head -c "$1" /dev/zero | tr '\0' 'a' >IMAGE.IMG
    run "$prepcar" IMAGE
    expect_eq "$1 bytes: status" 0 "$status"
    expect_eq "$1 bytes: console" "$2"$'\n'"$((97 * 7 * $2))" "$out"
    expect_eq "$1 bytes: size of IMAGE.UPL" "$3" "$(stat -c %s IMAGE.UPL)"
  done

  scratch usage
  run "$prepcar" --version
  expect_eq "--version: status" 0 "$status"
  expect_eq "--version" "PREPCAR (KOBRAX node tools) $KOBRAX_VERSION" "$out"
  run "$prepcar"
  expect_eq "no argument: status" 20 "$status"
  expect_eq "no argument: console" "Immettere PREPCAR <nomefile> : input=.IMG output=.UPL" "$out"
  run "$prepcar" A B
  expect_eq "two arguments: status" 20 "$status"

  # Not found: the name as typed; no upload file. The text in UTF-8, in the C locale
  # too, and in the locale's own set where it names one (0xE8 in ISO-8859-1).
  scratch missing
  run "$prepcar" VRKNODE1.IMG
  expect_eq "missing image: status" 21 "$status"
  expect_eq "missing image: console" "Il file VRKNODE1.IMG.IMG non è stato trovato" "$out"
  [ ! -e VRKNODE1.IMG.UPL ] || fail "an upload file was created for a missing image"
  expect_eq "missing image in the C locale" "Il file X.IMG non è stato trovato" "$(LC_ALL=C "$prepcar" X)"
  expect_eq "missing image in a Latin-1 locale" "Il file X.IMG non $(printf '\xe8') stato trovato" \
    "$(LC_ALL=it_IT.ISO-8859-1 "$prepcar" X)"

  # The upload file cannot be created: the I/O error report and status 74.
  scratch cannot_create
  { printf 'ABCDEFG'; head -c 249 /dev/zero; } >ABC.IMG
  mkdir ABC.UPL
  run "$prepcar" ABC
  expect_eq "upload file not created: status" 74 "$status"
  expect_eq "upload file not created: report" "PREPCAR: ABC.UPL: è una directory" "$err"
  finish
  ;;

mkimage)
  mkimage="$root/usr/bin/kobrax-mkimage"
  [ -x "$mkimage" ] || { fail "$mkimage missing"; finish; }

  # Where confnodo says "Non trovato file VRKNODE1.IMG", the installed generator makes
  # one, which the installed programs take.
  scratch sample
  run "$mkimage" VRKNODE1.IMG
  expect_eq "sample image: status" 0 "$status"
  expect_eq "sample image: console" "" "$out$err"
  expect_eq "sample image: size" 65536 "$(stat -c %s VRKNODE1.IMG 2>/dev/null)"
  if [ -x "$root/usr/bin/confnodo" ]; then
    run "$root/usr/bin/confnodo" --show
    expect_eq "confnodo --show on the sample: status" 0 "$status"
    expect_has "confnodo --show on the sample" $'call = IK0KBX\nalias = KOBRAX' "$out"
    expect_has "confnodo --show on the sample" "port4.baud = 19200" "$out"
  fi
  run "$root/usr/bin/prepcar" VRKNODE1
  expect_eq "prepcar on the sample: status" 0 "$status"
  [ -s VRKNODE1.UPL ] || fail "prepcar made no upload file of the sample"

  # The options: a KISS port and a call sign of its own; an image cut short.
  scratch options
  run "$mkimage" VRKNODE1.IMG --kiss-port 3 --call IK1XYZ
  expect_eq "options: status" 0 "$status"
  if [ -x "$root/usr/bin/confnodo" ]; then
    run "$root/usr/bin/confnodo" --show
    expect_has "options: the call sign" "call = IK1XYZ" "$out"
    expect_has "options: the KISS port" "port3.kiss = SI" "$out"
  fi
  run "$mkimage" SHORT.IMG --size 100
  expect_eq "--size 100: status" 0 "$status"
  expect_eq "--size 100: size" 100 "$(stat -c %s SHORT.IMG 2>/dev/null)"

  run "$mkimage" --version
  expect_eq "--version: status" 0 "$status"
  expect_eq "--version" "kobrax-mkimage (KOBRAX node tools) $KOBRAX_VERSION" "$out"
  run "$mkimage" --help
  expect_eq "--help: status" 0 "$status"
  expect_eq "--help: first line" "Usage: kobrax-mkimage FILE [--size N] [--kiss-port P] [--clock-port P=V]" \
    "$(head -1 <<<"$out")"
  run "$mkimage"
  expect_eq "no file: status" 2 "$status"
  expect_has "no file: the way to the help" "vedere kobrax-mkimage --help" "$err"
  run "$mkimage" X.IMG --kiss-port 5
  expect_eq "port 5: status" 2 "$status"
  [ ! -e X.IMG ] || fail "a wrong command line wrote an image"
  finish
  ;;

ansible)
  # The collection where the package puts it is the one Ansible reads: its modules
  # listed and documented, its version the package's. Ansible's own files in WORK.
  command -v ansible-doc >/dev/null 2>&1 || { fail "ansible-core is not installed (tools/install-deps.sh test installs it)"; finish; }
  scratch ansible
  collections="$root/usr/share/ansible/collections"
  ansible_run() {
    run env HOME="$PWD" TMPDIR="$PWD" LC_ALL=C.UTF-8 ANSIBLE_HOME="$PWD/ansible" ANSIBLE_CONFIG="$PWD/none.cfg" \
      ANSIBLE_LOCAL_TEMP="$PWD/tmp" ANSIBLE_COLLECTIONS_PATH="$collections" ANSIBLE_NOCOLOR=1 \
      PYTHONDONTWRITEBYTECODE=1 "$@"
  }
  ansible_run ansible-doc -l kobrax.node
  expect_eq "ansible-doc -l kobrax.node: status" 0 "$status"
  expect_has "ansible-doc -l kobrax.node" "kobrax.node.confnodo" "$out"
  expect_has "ansible-doc -l kobrax.node" "kobrax.node.prepcar" "$out"
  ansible_run ansible-doc kobrax.node.confnodo
  expect_eq "ansible-doc kobrax.node.confnodo: status" 0 "$status"
  expect_has "ansible-doc kobrax.node.confnodo" "$collections/ansible_collections/kobrax/node/plugins/modules/confnodo.py" "$out"
  ansible_run ansible-galaxy collection list -p "$collections"
  expect_has "ansible-galaxy collection list" "kobrax.node $KOBRAX_VERSION" "$(tr -s ' ' <<<"$out")"
  # Its module runs from there (with its own module_utils) on the package's confnodo.
  if [ -x "$root/usr/bin/confnodo" ] && [ -x "$root/usr/bin/kobrax-mkimage" ]; then
    run "$root/usr/bin/kobrax-mkimage" VRKNODE1.IMG
    expect_eq "kobrax-mkimage from the package, status" 0 "$status"
    ansible_run ansible localhost -i localhost, -c local -e ansible_python_interpreter=/usr/bin/python3 \
      -m kobrax.node.confnodo \
      -a "{\"image\": \"$PWD/VRKNODE1.IMG\", \"executable\": \"$root/usr/bin/confnodo\", \"settings\": {\"alias\": \"PACCO\"}}"
    expect_eq "kobrax.node.confnodo from the package: status" 0 "$status"
    expect_has "kobrax.node.confnodo from the package" '"key1": "********"' "$out"
    run "$root/usr/bin/confnodo" --get alias --image VRKNODE1.IMG
    expect_eq "the image stored by kobrax.node.confnodo from the package" PACCO "$out"
  fi
  finish
  ;;

sfidar)
  sfidar="$root/usr/bin/sfidar"
  [ -x "$sfidar" ] || { fail "$sfidar missing"; finish; }

  # The example of the manual page: 3x12 - 4x31 + 5x(-3) - 6x7 + (-7)x100 = -845.
  scratch answer
  printf '12\r\n$1F\r\n -3\r\n7\r\n100\r\n' >PWD.TXT
  run "$sfidar" 3 4 5 6 -7
  expect_eq "answer: status" 0 "$status"
  expect_eq "answer: console" $'\nLa risposta è -845' "$out"
  expect_eq "answer: stderr" "" "$err"

  # Four lines only: the explanation and no answer.
  scratch short_key
  printf '1\r\n2\r\n3\r\n4\r\n' >PWD.TXT
  run "$sfidar" 1 2 3 4 5
  expect_eq "four key lines: status" 0 "$status"
  expect_eq "four key lines: console" $'\nErrore nel file della chiave PWD.TXT\nTale file deve contenere 5 righe distinte, ciascuna della quali\ncontiene uno dei 5 numeri componenti la chiave' "$out"

  scratch missing_key
  run "$sfidar" 1 2 3 4 5
  expect_eq "no PWD.TXT: status" 20 "$status"
  expect_eq "no PWD.TXT: console" $'\nNon trovato il file PWD.TXT' "$out"

  run "$sfidar" --version
  expect_eq "--version: status" 0 "$status"
  expect_eq "--version" "Sfidar (KOBRAX node tools) $KOBRAX_VERSION" "$out"

  run "$sfidar" 1 2 3 4
  expect_eq "four arguments: status" 0 "$status"
  expect_eq "four arguments: console" $'\nImmettere: Sfidar xxx xxx xxx xxx xxx' "$out"

  # Standard output that cannot be written: the I/O error report and status 74.
  "$sfidar" 1 2 3 4 >/dev/full 2>err.txt
  expect_eq "full standard output: status" 74 "$?"
  expect_eq "full standard output: report" "Sfidar: standard output: spazio esaurito sul disco" "$(cat err.txt)"
  finish
  ;;

manpages)
  # As installed: compressed, configured with the version and year of the build.
  for p in $KOBRAX_PROGRAMS; do
    page="$root/usr/share/man/man1/$p.1.gz"
    [ -f "$page" ] || { fail "$page missing"; continue; }
    gzip -t "$page" 2>/dev/null || { fail "$page is not gzip data"; continue; }
    source=$(gzip -dc "$page")
    upper=$(printf '%s' "$p" | tr a-z A-Z)
    expect_eq "$p: title line" ".TH $upper 1 \"$KOBRAX_RELEASE_YEAR\" \"kobrax $KOBRAX_VERSION\" \"KOBRAX node tools\"" \
      "$(grep -m1 '^\.TH ' <<<"$source")"
    if [[ "$source" =~ @[A-Z_]+@ ]]; then fail "$p: ${BASH_REMATCH[0]} left unconfigured"; fi
  done
  finish
  ;;

manpages_rendered)
  command -v man >/dev/null 2>&1 || { echo "man is not installed (package man-db)"; exit 77; }
  for p in $KOBRAX_PROGRAMS; do
    page="$root/usr/share/man/man1/$p.1.gz"
    [ -f "$page" ] || { fail "$page missing"; continue; }
    # Rendered as the sysop reads it; groff's warnings show a broken page.
    warnings=$(MANWIDTH=100 man --warnings -l "$page" 2>&1 >/dev/null)
    expect_eq "$p: warnings of man" "" "$warnings"
    text=$(MANWIDTH=100 man -l "$page" 2>/dev/null)
    sections="NAME SYNOPSIS DESCRIPTION FILES EXIT_STATUS EXAMPLES"
    [ "$p" = confnodo ] && sections+=" KEYS"
    for s in $sections; do
      grep -qx "${s//_/ }" <<<"$text" || fail "$p: no section ${s//_/ }"
    done
    expect_has "$p: version" "kobrax $KOBRAX_VERSION" "$text"
    # The statuses listed under EXIT STATUS, each at the start of its entry.
    statuses=$(awk '/^[A-Z]/ { inside = ($0 == "EXIT STATUS"); next }
                    inside && $1 ~ /^[0-9]+$/ { print $1 }' <<<"$text" | tr '\n' ' ')
    # The statuses and the texts the program really shows, quoted exactly.
    case "$p" in
    prepcar)
      expect_eq "prepcar: exit statuses" "0 20 21 65 71 74 128 " "$statuses"
      for line in "Immettere PREPCAR <nomefile> : input=.IMG output=.UPL" \
                  "Il file VRKNODE1.IMG.IMG non è stato trovato"; do
        expect_has "prepcar: message" "$line" "$text"
      done
      ;;
    sfidar)
      expect_eq "sfidar: exit statuses" "0 20 71 74 " "$statuses"
      for line in "Immettere: Sfidar xxx xxx xxx xxx xxx" "Non trovato il file PWD.TXT" \
                  "La risposta è -845" "Errore nel file della chiave PWD.TXT" \
                  "Tale file deve contenere 5 righe distinte, ciascuna della quali" \
                  "contiene uno dei 5 numeri componenti la chiave"; do
        expect_has "sfidar: message" "$line" "$text"
      done
      ;;
    kobrax-mkimage)
      expect_eq "kobrax-mkimage: exit statuses" "0 1 2 74 " "$statuses"
      expect_has "kobrax-mkimage: the way out of confnodo's message" "Non trovato file VRKNODE1.IMG" "$text"
      ;;
    confnodo)
      # The generator is named where the image is missing.
      expect_has "confnodo: the sample image generator" "kobrax-mkimage VRKNODE1.IMG" "$text"
      # The editor's, then those of the command-line modes.
      expect_eq "confnodo: exit statuses" "0 74 71 1 0 1 2 3 65 66 71 74 75 " "$statuses"
      # Every option of --help's usage lines has its entry under OPTIONS.
      usage=$({ "$root/usr/bin/confnodo" --help | sed -n '/^Usage:/,/^[^ U]/p' | grep -o -e '--[a-z-]*'
                printf '%s\n' --help --version; } | sort -u | tr '\n' ' ')
      entries=$(awk '/^[A-Z]/ { inside = ($0 == "OPTIONS"); next }
                     inside && $1 ~ /^--[a-z]/ { print $1 }' <<<"$text" | sort -u | tr '\n' ' ')
      expect_eq "confnodo: the options under OPTIONS" "$usage" "$entries"
      for line in "Non trovato file VRKNODE1.IMG" "Le porte in KISS possono essere solo la 3 o la 4" \
                  "Il divisore esterno può solo essere 0 o 1 in questa versione-" \
                  "Non si può configurare in KISS più di una porta" "F2=Aggiorna|F8=Non aggiorna" \
                  "<Esc> = Rinuncia all'operazione"; do
        expect_has "confnodo: message" "$line" "$text"
      done
      ;;
    esac
  done
  finish
  ;;

*)
  echo "unknown step $step" >&2
  exit 2
  ;;
esac
