#!/usr/bin/env bash
# The small machine the console tests boot: Debian's kernel, taken from its package
# (downloaded once into CACHE, never installed), and an initramfs with busybox, the
# programs under test with the libraries they load, the terminfo entry "linux", the
# C.UTF-8 locale and a sample node image.
#
#   guestkit.sh CACHE WORK BIN_DIR GUEST_DIR
#   guestkit.sh --fetch CACHE      only the kernel, as make test fetches it before ctest
#
# Leaves WORK/vmlinuz and WORK/initramfs.gz. Exits 77, with the reason in WORK/skip,
# only when the machine truly cannot be had here, or when KOBRAX_SKIP_CONSOLE_TESTS=1
# asks for no console tests (then nothing is checked or downloaded). With --fetch it
# says what it downloads and how much before it starts and shows apt's progress on a
# terminal; where the kernel cannot be had it says why (make test goes on: the
# console tests then skip with that reason).
set -euo pipefail
fetch_only=0
if [ "${1:-}" = --fetch ]; then
  fetch_only=1
  cache=$2
else
  cache=$1
  work=$2
  bin=$3
  guest=$4
fi

skip() {
  if [ "$fetch_only" = 1 ]; then
    echo "The console tests' kernel is not downloaded: $*"
    exit 0
  fi
  echo "$*" | tee "$work/skip" >&2
  exit 77
}

[ "$fetch_only" = 0 ] || [ "${KOBRAX_SKIP_CONSOLE_TESTS:-0}" = 0 ] || exit 0
mkdir -p "$cache"
if [ "$fetch_only" = 0 ]; then
  mkdir -p "$work"
  rm -f "$work/skip" "$work/initramfs.gz"
fi

if [ "${KOBRAX_SKIP_CONSOLE_TESTS:-0}" != 0 ]; then
  skip "KOBRAX_SKIP_CONSOLE_TESTS=$KOBRAX_SKIP_CONSOLE_TESTS: no console tests asked for"
fi

for tool in qemu-system-x86_64 busybox apt-get dpkg strace; do
  command -v "$tool" >/dev/null || skip "$tool is missing: run tools/install-deps.sh as root"
done
ldd "$(command -v busybox)" >/dev/null 2>&1 && skip "busybox is not the static one: install busybox-static"

# --- The kernel, once ----------------------------------------------------------
if [ ! -s "$cache/vmlinuz" ] || [ ! -s "$cache/modules.list" ]; then
  package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }')
  if [ -z "$package" ]; then
    [ "$(id -u)" -eq 0 ] || skip "apt knows no linux-image-amd64 and only root may run apt-get update"
    apt-get update -qq
    package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ { print $2; exit }')
  fi
  [ -n "$package" ] || skip "the package linux-image-amd64 is not to be had"
  rm -rf "$cache/unpacked"
  mkdir -p "$cache/deb"
  deb=$(find "$cache/deb" -name "${package}_*.deb" | head -n 1)
  if [ -z "$deb" ]; then
    bytes=$(apt-cache show --no-all-versions "$package" 2>/dev/null | awk '/^Size:/ { print $2; exit }')
    echo "Downloading Debian's kernel package for the console tests, once, into $cache:" \
      "$package, $(((${bytes:-0} + 500000) / 1000000)) MB"
    # apt's progress line on a terminal; elsewhere only its Get and Fetched lines.
    options=(-q)
    [ ! -t 1 ] || options=()
    # Root's download into a directory apt's own user may not write: without the
    # sandbox from the start, instead of apt's warning that it went without it.
    [ "$(id -u)" -ne 0 ] || options+=(-o APT::Sandbox::User=root)
    # A package list older than the archive names a version no longer there.
    if ! (cd "$cache/deb" && apt-get download "${options[@]}" "$package"); then
      [ "$(id -u)" -eq 0 ] || skip "apt-get download $package failed and only root may run apt-get update"
      apt-get update -qq
      (cd "$cache/deb" && apt-get download "${options[@]}" "$package")
    fi
    deb=$(find "$cache/deb" -name "${package}_*.deb" | head -n 1)
  fi
  dpkg -x "$deb" "$cache/unpacked"
  # Only the kernel and the few modules the tests load are kept unpacked.
  cp "$cache"/unpacked/boot/vmlinuz-* "$cache/vmlinuz"
  : >"$cache/modules.list"
  for module in evdev pcspkr; do
    found=$(find "$cache/unpacked/lib/modules" -name "$module.ko*" | head -n 1)
    [ -n "$found" ] || skip "the kernel package has no module $module"
    cp "$found" "$cache/"
    basename "$found" >>"$cache/modules.list"
  done
  rm -rf "$cache/unpacked"
fi
[ "$fetch_only" = 0 ] || exit 0

# --- The initramfs, anew each run (the programs may have been rebuilt) --------
root="$work/root"
rm -rf "$root"
mkdir -p "$root"/{bin,sbin,usr/bin,usr/sbin,proc,sys,dev,tmp,work,modules}

copy_with_libraries() {  # FILE DEST: the program and every library it loads
  cp "$1" "$root$2"
  ldd "$1" | awk '/=> \// { print $3 } /^[[:space:]]*\/lib/ { print $1 }' | while read -r lib; do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
}

cp "$(command -v busybox)" "$root/bin/busybox"
copy_with_libraries "$bin/confnodo" /usr/bin/confnodo
copy_with_libraries "$bin/consoleprobe" /usr/bin/consoleprobe
copy_with_libraries "$(command -v strace)" /usr/bin/strace
for dir in /usr/share/terminfo /lib/terminfo; do
  if [ -e "$dir/l/linux" ]; then
    mkdir -p "$root$dir/l"
    cp "$dir/l/linux" "$root$dir/l/linux"
    break
  fi
done
[ -n "$(find "$root" -path '*terminfo/l/linux')" ] || skip "the terminfo entry linux is missing (ncurses-base)"
[ -d /usr/lib/locale/C.utf8 ] || skip "the C.UTF-8 locale is missing (libc-bin)"
mkdir -p "$root/usr/lib/locale"
cp -r /usr/lib/locale/C.utf8 "$root/usr/lib/locale/"
while read -r module; do cp "$cache/$module" "$root/modules/"; done <"$cache/modules.list"
"$bin/kobrax-mkimage" "$root/work/VRKNODE1.IMG" >/dev/null
cp "$guest/init" "$root/init"
cp "$guest/session" "$root/usr/bin/session"
chmod +x "$root/init" "$root/usr/bin/session"
# The guest's plain user runs CONFNODO too: every file readable, every program and
# directory usable by all, whatever the mask the programs were built and copied under.
chmod -R a+rX "$root"

(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) | gzip -1 >"$work/initramfs.gz.tmp"
mv "$work/initramfs.gz.tmp" "$work/initramfs.gz"
cp "$cache/vmlinuz" "$work/vmlinuz"
rm -rf "$root"
echo "guest kit ready: $work"
