#!/usr/bin/env python3
"""CONFNODO's screens as a terminal shows them: the program runs on a pseudo-terminal
of 80 x 25 with one terminal type, and everything it writes goes into a model of a
terminal (pyte). At each step of a session (the first screen, the port grid, a typed
digit, a stop and its going on, a box, the help page) the screen drawn bit by bit must be the screen drawn
whole: after a SIGWINCH the program clears the screen and draws every cell, and the
two pictures (characters, colours, bold, reverse, the cursor) must be equal.
A typed digit changes its own cell and moves the cursor, nothing else. The texts
stand where they belong, and the title's frame has the colours of its palette.

  screens_test.py BIN_DIR TERM [LANG] [NO_COLOR] [COLUMNSxROWS]

TERM=xterm-without-cup is xterm-256color without the absolute cursor address (cup),
compiled for the run: a terminal that places the cursor by row and column apart.
A window bigger than 80 x 25 holds the screen in its top left corner. Before the end
the window shrinks below 80 x 25 (the notice stands there) and grows back; after the end
the text that follows is in the terminal's own rendition.

The node's alias is "èα½" (e grave, alpha, one half): a UTF-8 locale shows them all;
LANG it_IT.ISO-8859-1 or -15 (made with localedef into the run's own directory) has
the terminal take that set, as the model does, and shows the glyphs the set holds, the
rest as the C locale shows them; C shows the ASCII look-alikes.

The last line says "N passed, N failed"; the status is 1 if any check failed, 77 when
the locale cannot be made (the test is skipped).
"""
import fcntl
import os
import pty
import re
import signal
import struct
import subprocess
import sys
import tempfile
import termios

try:
    import pyte
except ImportError:
    sys.exit("python3-pyte is not installed: tools/install-deps.sh test installs it")

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import ptyrun  # noqa: E402  (the benchmark's reading of a program's output, until it is quiet)

# The title frame's top left corner (grey on blue on the PC; plain on the monochrome
# screen) per palette: the foreground, the background, bold, reverse, as the model
# names them.
TITLE_CORNER = {
    "xterm-256color": ("a8a8a8", "0000af", False, False),  # the 256-colour palette's nearest
    "tmux-256color": ("a8a8a8", "0000af", False, False),
    "linux": ("white", "blue", False, False),              # the PC's own: grey on blue
    "xterm": ("white", "blue", True, False),               # legible: white on blue
    "screen": ("white", "blue", True, False),
    "putty": ("white", "blue", True, False),
    "monochrome": ("default", "default", False, False),
}


class Terminal(pyte.Screen):
    """pyte's screen, whose erase of the display reaches every cell as a terminal's
    does (pyte's own leaves the cells it never held, as after a resize)."""

    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        lines = {0: range(self.cursor.y + 1, self.lines), 1: range(self.cursor.y)}.get(how, range(self.lines))
        for y in lines:
            line = self.buffer[y]
            for x in range(self.columns):
                line[x] = self.cursor.attrs


ALIAS = "\u00e8\u03b1\u00bd"
# The alias as each locale's set shows it: what the set lacks, as the C locale shows it.
SHOWN_ALIAS = {"UTF-8": ALIAS, "ISO-8859-1": "\u00e8a\u00bd", "ISO-8859-15": "\u00e8a?", "C": "ea?"}


def make_locale(work, lang):
    """LOCPATH for an 8-bit locale made with localedef; exits 77 (skipped) without the sources."""
    source, _, charmap = lang.partition(".")
    if not os.path.exists(os.path.join("/usr/share/i18n/locales", source)) or \
            subprocess.run(["sh", "-c", "command -v localedef"], capture_output=True).returncode != 0:
        print(f"skipped: localedef or the locale source {source} is not installed (locales)")
        sys.exit(77)
    path = os.path.join(work, "locales")
    os.makedirs(path, exist_ok=True)
    subprocess.run(["localedef", "-i", source, "-f", charmap, os.path.join(path, lang)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # 1: warnings, made all the same
    if not os.path.exists(os.path.join(path, lang, "LC_CTYPE")):
        print(f"skipped: localedef could not make {lang}")
        sys.exit(77)
    return path


def drain(fd, stream):
    """Feeds what the program writes until it is quiet; the bytes."""
    data, _ = ptyrun.drain(fd)
    stream.feed(data)
    return data


def picture(screen):
    rows = []
    for y in range(screen.lines):
        line = screen.buffer[y]
        rows.append(tuple((line[x].data, line[x].fg, line[x].bg, line[x].bold, line[x].reverse)
                          for x in range(screen.columns)))
    return rows, (screen.cursor.y, screen.cursor.x, screen.cursor.hidden)


def text(screen, row):
    return "".join(screen.buffer[row - 1][x].data for x in range(screen.columns))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    bin_dir, term = os.path.abspath(sys.argv[1]), sys.argv[2]
    rest = sys.argv[3:]
    columns, rows = 80, 25
    if rest and "x" in rest[-1] and rest[-1].replace("x", "").isdigit():
        columns, rows = (int(n) for n in rest.pop().split("x"))
    lang = rest[0] if rest else "C.UTF-8"
    mono = len(rest) > 1 and rest[1] == "NO_COLOR"
    name = "monochrome" if mono else term
    failures = []
    checks = [0]

    def check(what, ok, detail=""):
        checks[0] += 1
        print(("ok   " if ok else "FAIL ") + what + ("" if ok else ": " + detail), flush=True)
        if not ok:
            failures.append(what)

    work = tempfile.mkdtemp(prefix="kobrax-screens-")
    terminfo = None
    if term == "xterm-without-cup":
        terminfo = os.path.join(work, "terminfo")
        source = subprocess.run(["infocmp", "-x", "xterm-256color"], check=True, capture_output=True,
                                encoding="ascii").stdout
        source = re.sub(r"^xterm-256color\|[^,]*,", "xterm-without-cup|xterm-256color less cup,", source,
                        flags=re.M)
        source = re.sub(r"\s\bcup=[^,]*,", "", source)
        with open(os.path.join(work, "without-cup.src"), "w") as f:
            f.write(source)
        subprocess.run(["tic", "-x", "-o", terminfo, f.name], check=True)
    image = os.path.join(work, "VRKNODE1.IMG")
    subprocess.run([os.path.join(bin_dir, "kobrax-mkimage"), image], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([os.path.join(bin_dir, "confnodo"), "--set", "alias=" + ALIAS, "--image", image], check=True,
                   stdout=subprocess.DEVNULL, env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")})
    charset = lang.partition(".")[2] if lang.partition(".")[2].startswith("ISO-8859") else \
        "UTF-8" if lang.upper().endswith(("UTF-8", "UTF8")) else "C"
    locpath = make_locale(work, lang) if charset.startswith("ISO-8859") else None
    screen = Terminal(columns, rows)
    stream = pyte.ByteStream(screen)
    stream.use_utf8 = charset == "UTF-8"  # else one byte a character, as ISO-8859-1 (the model has no -15)
    size = struct.pack("HHHH", rows, columns, 0, 0)
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, size)
        os.chdir(work)
        env = {k: v for k, v in os.environ.items() if k not in ("COLORTERM", "NO_COLOR", "KOBRAX_PALETTE")}
        env.update(TERM=term, LANG=lang, LC_ALL=lang)
        if terminfo:
            env["TERMINFO"] = terminfo
        if locpath:
            env["LOCPATH"] = locpath
        if mono:
            env["NO_COLOR"] = "1"
        os.execve(os.path.join(bin_dir, "confnodo"), ["confnodo"], env)

    def whole(step):
        """The screen as drawn so far against the screen drawn whole."""
        before = picture(screen)
        fcntl.ioctl(fd, termios.TIOCSWINSZ, size)
        os.kill(pid, signal.SIGWINCH)
        drain(fd, stream)
        after = picture(screen)
        differ = [(y + 1, x + 1, before[0][y][x], after[0][y][x]) for y in range(rows) for x in range(columns)
                  if before[0][y][x] != after[0][y][x]]
        check(f"{step}: drawn bit by bit as drawn whole", not differ and before[1] == after[1],
              f"{len(differ)} cells differ, first {differ[:3]}; cursor {before[1]} against {after[1]}")

    def as_it_was(step, shown):
        """The screen now against the picture `shown` taken before."""
        back = picture(screen)
        differ = [(y + 1, x + 1, shown[0][y][x], back[0][y][x]) for y in range(rows) for x in range(columns)
                  if shown[0][y][x] != back[0][y][x]]
        check(f"{step}: the screen as it was", not differ and shown[1] == back[1],
              f"{len(differ)} cells differ, first {differ[:3]}; cursor {shown[1]} against {back[1]}")

    def keys(data):
        os.write(fd, data)
        return drain(fd, stream)

    try:
        drain(fd, stream)
        check("first screen: the title", "Programma di configurazione nodo KOBRAX" in text(screen, 1), text(screen, 1))
        check("first screen: the call sign", "IK0KBX" in text(screen, 5), text(screen, 5))
        alias = SHOWN_ALIAS[charset]
        check("first screen: the alias", any(alias in text(screen, r) for r in range(1, rows + 1)),
              f"no {alias!r} on the screen")
        corner = screen.buffer[0][0].data
        check("first screen: the title's frame", corner in "\u2554\u250c", f"{corner!r} at the top left")
        want = TITLE_CORNER.get(name)
        if want is not None:
            corner = screen.buffer[0][0]
            got = (corner.fg, corner.bg, corner.bold, corner.reverse)
            check("first screen: the title frame's colours", got == want, f"{got}, wanted {want}")
        whole("first screen")
        keys(b"\x1b[18~")  # F7
        check("port grid: its labels", "Clock: 0=Int 1=Ext" in text(screen, 9), text(screen, 9))
        whole("port grid")
        # A stop and its going on: the screen as it was.
        keys(b"12")
        shown = picture(screen)
        # The stop does not happen (no shell controls the process group): ncurses drew
        # its own idea of the screen meanwhile, and no SIGCONT comes.
        os.kill(pid, signal.SIGTSTP)
        drain(fd, stream)
        as_it_was("after a stop that never came", shown)
        os.kill(pid, signal.SIGCONT)
        drain(fd, stream)
        as_it_was("after a stop", shown)
        keys(b"3")
        whole("after a stop")
        before = picture(screen)
        sent = keys(b"1")
        after = picture(screen)
        y, x, _ = before[1]
        differ = [(r + 1, c + 1) for r in range(rows) for c in range(columns) if before[0][r][c] != after[0][r][c]]
        check("a typed digit: its cell alone", differ == [(y + 1, x + 1)] and after[0][y][x][0] == "1",
              f"cells changed {differ[:5]}, at the cursor {after[0][y][x][0]!r}")
        check("a typed digit: the cursor one place on", after[1][:2] == (y, x + 1), f"{before[1]} to {after[1]}")
        print(f"     (the digit took {len(sent)} bytes)")
        whole("a typed digit")
        keys(b"5\r")  # port 1's clock is 15: its check fails at F7
        keys(b"\x1b[18~")
        check("a box: its message", "divisore esterno" in text(screen, 23), text(screen, 23))
        whole("a box")
        keys(b"\x1b")
        check("the grid again after the box", "Porta 1" in text(screen, 8), text(screen, 8))
        whole("the grid again")
        keys(b"|")
        check("the help page", any("Aiuto non disponibile" in text(screen, r) for r in range(1, 26)),
              "no notice of the missing help")
        whole("the help page")
        keys(b"x")
        whole("back from the help page")
        # The help page and back again, a digit and F7 (its box), with nothing drawn
        # whole between: on a type of 8 colours ncurses' own reset of the colours, which
        # goes out through its own buffer, must have gone out where it was sent.
        keys(b"|")
        keys(b"x")
        keys(b"2")
        keys(b"\x1b[18~")
        whole("the help page, a digit and a box")
        keys(b"\x1b")
        keys(b"\x7f")  # the digit rubbed out
        # Too small a window: the notice; grown back, the screen as it was.
        shown = picture(screen)
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 20, 60, 0, 0))
        screen.resize(20, 60)
        os.kill(pid, signal.SIGWINCH)
        drain(fd, stream)
        check("a window too small: the notice", any("troppo piccolo" in text(screen, r) for r in range(1, 21)),
              "no notice")
        fcntl.ioctl(fd, termios.TIOCSWINSZ, size)
        screen.resize(rows, columns)
        os.kill(pid, signal.SIGWINCH)
        drain(fd, stream)
        as_it_was("grown back", shown)
        whole("grown back")
        keys(b"\x1bOP")  # F1 abandons
        _, status = os.waitpid(pid, 0)
        check("F1 ends the program", os.WIFEXITED(status), f"status {status:#x}")
        try:
            stream.feed(os.read(fd, 65536))
        except OSError:
            pass
        # What the shell writes next is in the terminal's own rendition.
        stream.feed(b"$ prompt")
        c = screen.buffer[screen.cursor.y][screen.cursor.x - 1]
        got = (c.data, c.fg, c.bg, c.bold, c.reverse)
        check("after the end: the shell's text plain", got == ("t", "default", "default", False, False),
              f"{got} at {screen.cursor.y + 1},{screen.cursor.x}")
    finally:
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except OSError:
            pass
        subprocess.run(["rm", "-rf", work])
    print(f"{checks[0] - len(failures)} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
