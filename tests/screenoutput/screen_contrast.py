#!/usr/bin/env python3
"""The contrast of CONFNODO's screens in the default palettes of the common emulators.

  screen_contrast.py [--check] BUILD

With --check it is a test: every cell must reach what it must (the last line says
"N passed, N failed", one check a terminal type and palette; status 1 on a failure).

CONFNODO runs on a pseudo-terminal of 80 x 25 under each terminal type, through the
same keys (the first screen, F7 to the grid, a digit, a box, the grid again, the help
page, the transparent calls, the final question), and what it writes goes into a
model of a terminal (pyte, Debian's python3-pyte). Each cell with a character in it is
then shown in each palette (as tests/platform/terminal/defaultpalettes.h holds them;
a bright foreground sent as bold counted both ways where the palette does not show
bold bright) and its WCAG contrast taken. The same session under TERM=linux, whose
colours are the PC's, gives each cell's contrast on the PC and so what it must reach:
min(3, 0.8 x the PC's). One line per terminal type and palette: the worst cell's
contrast, and the worst cell's contrast over what it must reach (1 or more: every
cell reaches it). Types of 256 colours show the same in every palette.
"""
import os
import pty
import re
import signal
import struct
import subprocess
import sys
import tempfile
import fcntl
import termios

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import ptyrun  # noqa: E402  (the benchmark's reading of a program's output, until it is quiet)

try:
    import pyte
except ImportError:
    sys.exit("python3-pyte is not installed (tools/install-deps.sh test installs it)")

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
KEYS = [b"", b"\x1b[18~", b"15\r", b"\x1b[18~", b"\x1b", b"|", b"x", b"\x1b[18~", b"\x1b[18~"]
# The types, and the palettes each is shown in: all, the Linux console's, or none
# (256 colours: the same values everywhere).
TYPES = [("xterm", "all"), ("screen", "all"), ("putty", "all"), ("rxvt-unicode", "all"),
         ("linux", "Linux console"), ("xterm-256color", None), ("tmux-256color", None)]
# Colours 0-15 sent as numbers of the 256 (rxvt-unicode's 88 are sent so): the
# model names them by its own values, taken back to their numbers here.
LOW_NUMBERS = {value: n for n, value in enumerate(pyte.graphics.FG_BG_256[:16])}


def palettes():
    with open(os.path.join(HERE, "..", "platform", "terminal", "defaultpalettes.h")) as f:
        text = f.read()
    found = re.findall(r'\{"([^"]+)",\s*\{([^}]*)\},\s*(true|false)\}', text)
    return [(name, [int(v, 16) for v in re.findall(r"0x([0-9a-fA-F]{6})", values)], bold == "true")
            for name, values, bold in found]


def contrast(a, b):
    def luminance(rgb):
        lin = [c / 255 / 12.92 if c / 255 <= 0.04045 else ((c / 255 + 0.055) / 1.055) ** 2.4
               for c in ((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255)]
        return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2]
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def session(build, term):
    work = tempfile.mkdtemp(prefix="kobrax-contrast-")
    subprocess.run([os.path.join(build, "bin", "kobrax-mkimage"), os.path.join(work, "VRKNODE1.IMG")],
                   check=True, stdout=subprocess.DEVNULL)
    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.chdir(work)
        os.execve(os.path.join(build, "bin", "confnodo"), ["confnodo"],
                  {"TERM": term, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"})
    shots = []
    for keys in KEYS:
        if keys:
            os.write(fd, keys)
        data, _ = ptyrun.drain(fd)
        stream.feed(data)
        shots.append([[screen.buffer[y][x] for x in range(80)] for y in range(25)])
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    subprocess.run(["rm", "-rf", work])
    return shots


def shown(cell, colours, bold_is_bright):
    """The foregrounds (one, or two where bold may show either) and the background."""
    def value(name, default):
        name = default if name == "default" else name
        if name in NAMES:
            return NAMES.index(name)
        return LOW_NUMBERS[name] if name in LOW_NUMBERS else int(name, 16) | 1 << 24
    fg, bg = value(cell.fg, "white"), value(cell.bg, "black")
    if cell.reverse:
        fg, bg = bg, fg
    rgb = lambda v: v & 0xFFFFFF if v >> 24 else colours[v]  # noqa: E731
    if fg >> 24 or fg >= 8 or not cell.bold:
        return [rgb(fg)], rgb(bg)
    return ([colours[fg + 8]] if bold_is_bright else [colours[fg + 8], colours[fg]]), rgb(bg)


def main():
    arguments = sys.argv[1:]
    checking = arguments[:1] == ["--check"]
    arguments = arguments[1:] if checking else arguments
    if len(arguments) != 1:
        sys.exit(__doc__)
    build = os.path.abspath(arguments[0])
    failed = passed = 0
    known = palettes()
    pc = next(colours for name, colours, _ in known if name == "Linux console")
    reference = session(build, "linux")
    print(f"{'TERM':16} {'palette':18} {'worst cell':>10} {'worst / wanted':>15}")
    for term, palettes_of in TYPES:
        shots = session(build, term)
        shown_in = [p for p in known if palettes_of in ("all", p[0])] if palettes_of else known[:1]
        for name, colours, bold_is_bright in shown_in:
            worst, ratio = 99.0, 99.0
            for shot, ref in zip(shots, reference):
                for y in range(25):
                    for x in range(80):
                        cell, pc_cell = shot[y][x], ref[y][x]
                        if cell.data == " " or cell.data != pc_cell.data:
                            continue
                        pc_fgs, pc_bg = shown(pc_cell, pc, True)
                        wanted = min(3.0, 0.8 * contrast(pc_fgs[0], pc_bg))
                        fgs, bg = shown(cell, colours, bold_is_bright)
                        for fg in fgs:
                            c = contrast(fg, bg)
                            worst, ratio = min(worst, c), min(ratio, c / wanted)
            short = ratio < 1 - 1e-9
            failed, passed = failed + short, passed + (not short)
            print(f"{term:16} {name if palettes_of else '(any)':18} {worst:10.2f} {ratio:15.2f}"
                  + ("  a cell short of what it must reach" if short else ""), flush=True)
    if checking:
        print(f"{passed} passed, {failed} failed")
        sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
