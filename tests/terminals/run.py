#!/usr/bin/env python3
"""CONFNODO in real terminal emulators, driven by real key events.

    tests/terminals/run.py BUILD [EMULATOR ...]

Each emulator runs alone on an X server of its own (Xvfb) with a session bus of its
own, a fresh HOME and its settings from EMULATORS, CONFNODO at 80 x 25 on a fresh
sample image. The window is focused and the keys go in through XTEST (xdotool key,
never sent to a window: xterm drops such events). What each key did is read back from
the screen dumps that Ctrl+Q and Alt+W write and, at the end, from the stored image
(confnodo --show); under xterm-latin1, from the text xterm itself prints of its screen
too. Screenshots of the first screen and of the port grid, the dumps and
the logs stay in BUILD/terminals/EMULATOR/. Without arguments every emulator of
EMULATORS runs; one whose program is not installed is skipped and says so.
"""
import array
import fcntl
import os
import pwd
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import zlib

# --- The emulators ------------------------------------------------------------
# argv runs the command CMD (a script) at 80 x 25; term is the TERM it sets; files are
# its settings, written under the fresh HOME; limits are the keys it cannot send, with
# what CONFNODO sees instead (see KEYS); env is added to the run's environment.
# F10 opens lxterminal's menu unless disablef10 is set (or the menu bar hidden).
LXTERMINAL_CONF = """[general]
fontname=DejaVu Sans Mono 11
disablef10=true
"""
TMUX_CONF = """set -g status off
set -s escape-time 10
set -g xterm-keys on
"""
SCREEN_CONF = """startup_message off
maptimeout 10
"""
TERMINATOR_CONF = """[global_config]
[keybindings]
  help = None
  full_screen = None
[profiles]
  [[default]]
    use_system_font = False
    font = DejaVu Sans Mono 11
    scrollbar_position = hidden
    show_titlebar = False
[layouts]
[plugins]
"""
# gnome-terminal's settings (GSettings) from a key file of the fresh HOME, with no
# dconf service: F10 and F11 freed; F1 it lets through with its defaults.
GNOME_TERMINAL_SETTINGS = """[org/gnome/terminal/legacy]
menu-accelerator-enabled=false
default-show-menubar=false

[org/gnome/terminal/legacy/keybindings]
full-screen='disabled'
"""
# xfce4-terminal's settings (its terminalrc; xfconf only from its version 1.1): F1 and
# F10 freed, F11's accelerator emptied.
XFCE4_TERMINAL_RC = """[Configuration]
ShortcutsNoHelpkey=TRUE
ShortcutsNoMenukey=TRUE
"""
XFCE4_TERMINAL_ACCELS = """(gtk_accel_path "<Actions>/terminal-window/fullscreen" "")
"""
XTERM = ["xterm", "-geometry", "80x25", "-fa", "DejaVu Sans Mono", "-fs", "11"]
# xterm writes the text it shows (as UTF-8, whatever its locale) into {run}/shown/ at
# Shift+Ctrl+F12, a key it keeps for itself: what the screen shows, not what was sent.
XTERM_PRINTS = ["-xrm", "XTerm*printFileImmediate: {run}/shown/screen", "-xrm", "XTerm*printOptsImmediate: 1",
                "-xrm", "XTerm*printModeImmediate: 0",
                "-xrm", "XTerm*VT100.translations: #override Shift Ctrl <Key>F12: print-immediate()"]
# In argv, env and files: {home} is the fresh HOME, {run} the run's own directory;
# with sshd, {port}, {hostkey} and {user} are its port, its key's fingerprint and who logs in.
EMULATORS = {
    "xterm": dict(argv=XTERM + ["-e", "CMD"], term="xterm", limits={"ctrl": None}),
    "lxterminal": dict(argv=["lxterminal", "--no-remote", "--geometry=80x25", "-e", "CMD"],
                       term="xterm-256color", limits={"ctrl": None},
                       files={".config/lxterminal/lxterminal.conf": LXTERMINAL_CONF}),
    "konsole": dict(argv=["konsole", "--nofork", "--separate", "--hide-menubar", "--hide-tabbar",
                          "-p", "TerminalColumns=80", "-p", "TerminalRows=25", "-e", "CMD"],
                    term="xterm-256color", limits={"ctrl": None}, env={"QT_QPA_PLATFORM": "xcb"}),
    "kitty": dict(argv=["kitty", "--config", "NONE", "-o", "initial_window_width=80c",
                        "-o", "initial_window_height=25c", "-o", "remember_window_size=no",
                        "-o", "font_family=DejaVu Sans Mono", "CMD"],
                  term="xterm-kitty", limits={}, env={"LIBGL_ALWAYS_SOFTWARE": "1"}),
    "alacritty": dict(argv=["alacritty", "--config-file", "/dev/null", "-o", "window.dimensions.columns=80",
                            "-o", "window.dimensions.lines=25", "-e", "CMD"],
                      term="alacritty", limits={"ctrl": None}, env={"LIBGL_ALWAYS_SOFTWARE": "1"}),
    "pterm": dict(argv=["pterm", "-geometry", "80x25", "-fn", "client:DejaVu Sans Mono 11", "-e", "CMD"],
                  term="xterm", limits={"ctrl": None}),
    "rxvt-unicode": dict(argv=["urxvt", "-geometry", "80x25", "-fn", "xft:DejaVu Sans Mono:size=11", "-e", "CMD"],
                         term="rxvt-unicode-256color", limits={"ctrl": None}),
    "st": dict(argv=["st", "-g", "80x25", "-f", "DejaVu Sans Mono:size=11", "-e", "CMD"],
               term="st-256color", limits={"ctrl": None}),
    "mlterm": dict(argv=["mlterm", "-g", "80x25", "-e", "CMD"], term="mlterm", limits={"ctrl": None}),
    # xterm under an ISO-8859-1 locale: it sends one byte a character (è as e8), and so
    # do the keys CONFNODO reads in that set; CONFNODO draws è à as that set's bytes.
    "xterm-latin1": dict(argv=XTERM + XTERM_PRINTS + ["-e", "CMD"], term="xterm", limits={"ctrl": None},
                         locale=("it_IT", "ISO-8859-1"), needs=["localedef"], prints=True),
    # tmux and screen inside xterm, which there sends Alt+W as ÷ (neither multiplexer
    # answers the question about the Meta mode, so it is never put on outside); each
    # with the settings doc/terminals.md names: no status line (the pane keeps 25
    # rows), an Esc passed on at once rather than waited on to start an Alt key.
    "tmux": dict(argv=XTERM + ["-e", "tmux", "-S", "{run}/tmux.sock", "-f", "{home}/.tmux.conf", "new-session", "CMD"],
                 term="tmux-256color", limits={"ctrl": None}, files={".tmux.conf": TMUX_CONF}, needs=["tmux"]),
    "screen": dict(argv=XTERM + ["-e", "screen", "-c", "{home}/.screenrc", "CMD"], term="screen",
                   limits={"ctrl": None}, files={".screenrc": SCREEN_CONF}, env={"SCREENDIR": "{run}/screen"},
                   needs=["screen"]),
    # gnome-terminal, its server started by the run's own session bus.
    "gnome-terminal": dict(argv=["gnome-terminal", "--wait", "--geometry=80x25", "--", "CMD"],
                           term="xterm-256color", limits={"ctrl": None}, env={"GSETTINGS_BACKEND": "keyfile"},
                           files={".config/glib-2.0/settings/keyfile": GNOME_TERMINAL_SETTINGS}),
    "xfce4-terminal": dict(argv=["xfce4-terminal", "--disable-server", "--geometry=80x25", "-x", "CMD"],
                           term="xterm-256color", limits={"ctrl": None},
                           files={".config/xfce4/terminal/terminalrc": XFCE4_TERMINAL_RC,
                                  ".config/xfce4/terminal/accels.scm": XFCE4_TERMINAL_ACCELS}),
    # PuTTY itself over SSH, with its default settings (terminal type xterm), to an sshd
    # of the run's own on 127.0.0.1; the session's command runs CONFNODO.
    "putty": dict(argv=["putty", "-ssh", "-P", "{port}", "-i", "{run}/sshd/id.ppk", "-hostkey", "{hostkey}", "-t",
                        "-m", "{run}/command", "-geometry", "80x25", "-fn", "client:DejaVu Sans Mono 11",
                        "{user}@127.0.0.1"],
                  term="xterm", limits={"ctrl": None}, sshd=True, needs=["puttygen", "ssh-keygen"]),
    # terminator keeps F1 (its online help) and F11 (full screen) unless told. Its
    # geometry is in pixels: 80 x 25 cells of DejaVu Sans Mono 11 and its padding.
    "terminator": dict(argv=["terminator", "--no-dbus", "-u", "--geometry=729x464", "-x", "CMD"],
                       term="xterm-256color", limits={"ctrl": None},
                       files={".config/terminator/config": TERMINATOR_CONF}),
}

# --- The keys -------------------------------------------------------------------
# The identity form, read from each dump as (call, alias, key1); it starts as
# IK0KBX / KOBRAX / 3. Each step is (name, xdotool keys, the form after them from the
# form before them, so that one key that fails leaves the other checks standing). A
# step's keys end with a dump: Ctrl+Q unless they end in Alt+W. Ctrl+Q first acts as
# the lone Ctrl, as Home: each step after it starts on the call's first place, in
# overwrite mode, the call filled with blanks to its width (so that Ins has room only
# after a Del). The first key of each step closes the dump's notice and must still do
# its own work.
EDITING = [
    ("letters", ["a", "b"], lambda c, a, k: ("AB" + c[2:], a, k)),
    ("Right", ["Right", "z"], lambda c, a, k: (c[0] + "Z" + c[2:], a, k)),
    ("Left", ["Right", "Right", "Left", "y"], lambda c, a, k: (c[0] + "Y" + c[2:], a, k)),
    ("Del", ["Delete"], lambda c, a, k: (c[1:], a, k)),
    ("Ins", ["Delete", "Insert", "w"], lambda c, a, k: ("W" + c[1:], a, k)),
    ("Backspace", ["Right", "b", "BackSpace"], lambda c, a, k: (c[0] + c[2:], a, k)),
    ("Enter", ["Right", "Right", "Return", "q"], lambda c, a, k: (c[:2], "Q" + a[1:], k)),
    ("Tab", ["Tab", "Tab", "7"], lambda c, a, k: (c, a, "7")),
    ("Shift+Tab", ["Tab", "Tab", "shift+Tab", "r"], lambda c, a, k: (c, "R" + a[1:], k)),
    ("accented letters", ["Tab", "Right", "egrave", "agrave"], lambda c, a, k: (c, a[0] + "èà" + a[3:], k)),
    ("Alt+W", ["Tab", "x", "alt+w"], lambda c, a, k: (c, "X" + a[1:], k)),
    # Alt+W is no Ctrl key: the alias is still edited, and Tab closes the notice and
    # moves on, typing nothing.
    ("the key that closes the notice of Alt+W", ["Tab"], lambda c, a, k: (c, a, k)),
    # A key typed right after Ctrl+Q (as one paste) closes its notice and is typed.
    # (Right first: a Ctrl+Q over a notice only closes it, as its Ctrl press does.)
    ("a key typed right after Ctrl+Q", ["Right", "ctrl+q", "s"], lambda c, a, k: ("S" + c[1:], a, k)),
]
# Keys that end the identity form, which then starts again on its first field: after
# Tab (to the alias) and the key, a letter goes into the call sign's first place. A
# key the emulator cannot send leaves the letter in the alias instead.
RESTART = [("Home", "Home"), ("End", "End"), ("PgUp", "Prior"), ("PgDn", "Next"), ("Up", "Up"),
           ("Down", "Down"), ("Esc", "Escape"), ("F1", "F1"), ("F2", "F2"), ("F3", "F3"), ("F4", "F4"),
           ("F5", "F5"), ("F6", "F6"), ("F8", "F8"), ("F9", "F9"), ("F10", "F10"), ("ctrl", "CTRL-TAP")]
LETTERS = "BCDEFGHJKLMNOPQTU"

SCREEN = (1024, 768)
TIMEOUT = 20.0  # seconds for any one effect; a loaded machine is slow, never this slow


class Failure(Exception):
    pass


def wait_for(what, probe, timeout=TIMEOUT, every=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(every)


def png(path, width, height, rows):
    """rows: bytes of RGB, one per line."""
    raw = b"".join(b"\0" + r for r in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def pixels(xwd_path, box):
    """The part box = (x, y, w, h) of Xvfb's screen file (XWD, 32 bits a pixel): its
    width, height and rows of RGB bytes."""
    with open(xwd_path, "rb") as f:
        data = f.read()
    order = ">" if struct.unpack(">I", data[4:8])[0] == 7 else "<"
    h = struct.unpack(order + "25I", data[:100])
    header, width, height, bpp, line, ncolors = h[0], h[4], h[5], h[11], h[12], h[19]
    if bpp != 32:
        raise Failure(f"screen file with {bpp} bits a pixel")
    start = header + 12 * ncolors
    x, y, w, hh = box
    x, y = max(0, x), max(0, y)
    w, hh = min(w, width - x), min(hh, height - y)
    rows = []
    for r in range(y, y + hh):
        px = data[start + r * line + 4 * x:start + r * line + 4 * (x + w)]
        # Pixels as B G R X in memory: keep R G B.
        rows.append(bytes(b for i in range(0, len(px), 4) for b in (px[i + 2], px[i + 1], px[i])))
    return w, hh, rows


# --- The colours ------------------------------------------------------------------
# Each cell must reach min(3, 0.8 x its contrast in the PC's colours): the grid's
# labels are grey on brown there.
PC_GREY, PC_BROWN = (0xAA, 0xAA, 0xAA), (0xAA, 0x55, 0x00)
# Where the grid's labels are in a screenshot of the window, as parts of its width and
# height (left, top, right, bottom): rows 11 to 17 and columns 4 to 28 of 80 x 25, with
# room for a tool bar or a menu above the cells (konsole has one).
LABELS = (0.05, 0.45, 0.35, 0.70)


def contrast(a, b):
    """WCAG 2 contrast of two RGB colours."""
    def luminance(rgb):
        lin = [c / 255 / 12.92 if c / 255 <= 0.04045 else ((c / 255 + 0.055) / 1.055) ** 2.4 for c in rgb]
        return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2]
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def text_contrast(width, height, rows, box):
    """The contrast of the text in the box (parts of the width and height) with its
    background: the background is the commonest colour there, the text's the one
    farthest from it of those that cover at least 1 % of the other pixels (the
    glyphs' edges are blends of the two)."""
    left, top, right, bottom = box
    counts = {}
    for y in range(int(top * height), int(bottom * height)):
        row = rows[y]
        for x in range(int(left * width), int(right * width)):
            rgb = tuple(row[3 * x:3 * x + 3])
            counts[rgb] = counts.get(rgb, 0) + 1
    background = max(counts, key=counts.get)
    ink = sum(n for rgb, n in counts.items() if rgb != background)
    if not ink:
        return background, background, 1.0
    text = max((rgb for rgb, n in counts.items() if rgb != background and n * 100 >= ink),
               key=lambda rgb: contrast(rgb, background))
    return text, background, contrast(text, background)


class Run:
    """One emulator on its own X server, with everything it starts killed at the end."""

    def __init__(self, build, name, spec, keep):
        self.build, self.name, self.spec, self.keep = build, name, spec, keep
        self.dir = tempfile.mkdtemp(prefix="kobrax-terminals-")
        self.home = os.path.join(self.dir, "home")
        self.work = os.path.join(self.dir, "node")
        for d in (self.home, self.work, os.path.join(self.dir, "fb"), os.path.join(self.dir, "tmp")):
            os.makedirs(d)
        os.makedirs(os.path.join(self.dir, "runtime"), mode=0o700)
        self.procs = []
        self.servers = []
        self.places = {}
        self.tty = None
        self.log = open(os.path.join(keep, "log.txt"), "w")
        self.dumps = 0

    def env(self):
        e = {k: os.environ[k] for k in ("PATH",) if k in os.environ}
        e.update(HOME=self.home, LANG="C.UTF-8", XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                 XDG_CACHE_HOME=os.path.join(self.home, ".cache"), XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                 XDG_RUNTIME_DIR=os.path.join(self.dir, "runtime"), TMPDIR=os.path.join(self.dir, "tmp"),
                 NO_AT_BRIDGE="1", KOBRAX_TERMINALS_RUN=self.dir)
        if hasattr(self, "display"):
            e.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus)
        e.update({k: self.placed(v) for k, v in self.spec.get("env", {}).items()})
        if "locale" in self.spec:
            e.update(LOCPATH=os.path.join(self.dir, "locale"), LANG="%s.%s" % self.spec["locale"])
        return e

    def placed(self, text):
        for name, value in dict(home=self.home, run=self.dir, **self.places).items():
            text = text.replace("{%s}" % name, value)
        return text

    def serve_ssh(self):
        """An sshd of the run's own (the Ansible tests' helper), with terminals, and
        its client key in PuTTY's form."""
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ansible"))
        import sshd
        folder = os.path.join(self.dir, "sshd")
        server = sshd.start(type("Client", (), {})(), folder, terminals=True)
        if isinstance(server, str):
            raise Failure(server)
        self.servers.append(server)
        subprocess.run(["puttygen", os.path.join(folder, "id"), "-O", "private", "-o", os.path.join(folder, "id.ppk")],
                       check=True, stdout=self.log, stderr=subprocess.STDOUT)
        fingerprint = subprocess.run(["ssh-keygen", "-l", "-E", "sha256", "-f", os.path.join(folder, "host_key.pub")],
                                     check=True, capture_output=True, text=True).stdout.split()[1]
        self.places.update(port=str(server.port), hostkey=fingerprint, user=pwd.getpwuid(os.getuid()).pw_name)

    def start(self, argv, **kw):
        p = subprocess.Popen(argv, env=self.env(), stdin=subprocess.DEVNULL, stdout=self.log,
                             stderr=subprocess.STDOUT, start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def x(self, *args, check=True):
        r = subprocess.run(["xdotool", *args], env=self.env(), capture_output=True, text=True)
        if check and r.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)}: {r.stderr.strip()}")
        return r.stdout

    def up(self):
        """Xvfb on a display it picks itself, then the session bus."""
        rfd, wfd = os.pipe()
        self.start(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp",
                    "-fbdir", os.path.join(self.dir, "fb")], pass_fds=(wfd,))
        os.close(wfd)
        number = b""
        with os.fdopen(rfd, "rb") as r:
            while not number.endswith(b"\n"):
                chunk = r.read(1)
                if not chunk:
                    raise Failure("Xvfb ended before it gave its display")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.bus = "unix:path=" + os.path.join(self.dir, "runtime", "bus")
        self.start(["dbus-daemon", "--session", "--nofork", "--address=" + self.bus])
        wait_for("the session bus", lambda: os.path.exists(os.path.join(self.dir, "runtime", "bus")))
        for path, text in self.spec.get("files", {}).items():
            full = os.path.join(self.home, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(self.placed(text))
        for name, value in self.spec.get("env", {}).items():
            if value.startswith("{run}/"):  # a directory of the run's (screen's sockets): its own, 700
                os.makedirs(self.placed(value), mode=0o700, exist_ok=True)
        if self.spec.get("sshd"):
            self.serve_ssh()
        if "locale" in self.spec:  # made from the sources of Debian's locales, into the run's directory
            language, charmap = self.spec["locale"]
            os.makedirs(os.path.join(self.dir, "locale"))
            subprocess.run(["localedef", "-i", language, "-f", charmap,
                            os.path.join(self.dir, "locale", "%s.%s" % (language, charmap))],
                           check=True, stdout=self.log, stderr=subprocess.STDOUT)

    def close_tty(self):
        if self.tty is not None:
            os.close(self.tty)
            self.tty = None

    def down(self):
        self.close_tty()
        for server in self.servers:
            server.stop()
        for p in reversed(self.procs):
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for p in reversed(self.procs):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        # Whatever left its process group (a service the bus started, a daemon of the
        # emulator's): found by the mark in its environment, ended by its id.
        mark = ("KOBRAX_TERMINALS_RUN=" + self.dir).encode()
        for _ in range(50):
            left = []
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open(f"/proc/{pid}/environ", "rb") as f:
                        if mark in f.read().split(b"\0"):
                            left.append(int(pid))
                except OSError:
                    pass
            if not left:
                break
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.1)
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    # --- CONFNODO in the emulator -------------------------------------------------
    def session(self, label):
        """Starts the emulator on CONFNODO; back when CONFNODO reads keys, window focused."""
        for f in os.listdir(self.work):
            os.unlink(os.path.join(self.work, f))
        subprocess.run([os.path.join(self.build, "bin", "kobrax-mkimage"), "VRKNODE1.IMG", "--kiss-port", "3"],
                       cwd=self.work, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(self.work, "VRKNODE1.IMG"), "rb") as f:
            self.image = f.read()
        script = os.path.join(self.dir, "confnodo.sh")
        with open(script, "w") as f:
            f.write(f'#!/bin/sh\ncd "{self.work}" || exit 1\necho "$TERM" > ../term\necho $$ > ../shell\ntty > ../tty\n'
                    f'"{os.path.join(self.build, "bin", "confnodo")}" 2> ../stderr\necho $? > ../status\n')
        os.chmod(script, 0o755)
        with open(os.path.join(self.dir, "command"), "w") as f:  # the command of a session over SSH
            f.write(script + "\n")
        for f in ("term", "shell", "tty", "status", "stderr"):
            if os.path.exists(os.path.join(self.dir, f)):
                os.unlink(os.path.join(self.dir, f))
        self.dumps = 0
        argv = [script if a == "CMD" else self.placed(a) for a in self.spec["argv"]]
        self.log.write(f"--- {label}: {' '.join(argv)}\n")
        self.log.flush()
        self.emulator = self.start(argv, cwd=self.home)
        tty = wait_for("CONFNODO to start", lambda: self.read("tty"))
        wait_for("CONFNODO to read keys", lambda: "-icanon" in subprocess.run(
            ["stty", "-F", tty, "-a"], capture_output=True, text=True).stdout.split())
        term = self.read("term")
        if term != self.spec["term"]:
            raise Failure(f"TERM is {term!r}, the table says {self.spec['term']!r}")
        self.window = wait_for("the emulator's window", self.find_window)
        # The pointer in the window's corner, where its shape hides the least.
        g = self.geometry(self.window)
        self.x("mousemove", "--window", self.window, str(g[2] - 2), str(g[3] - 2))
        self.x("windowfocus", "--sync", self.window)
        shell = int(self.read("shell"))
        self.confnodo = wait_for("CONFNODO's process", lambda: open(f"/proc/{shell}/task/{shell}/children").read().split())[0]
        self.close_tty()
        self.tty = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        self.settle(None, "its first screen")  # the sysop sees it before typing

    def find_window(self):
        """The largest window but the root (whose size is the screen's)."""
        best = None
        for w in self.x("search", "--onlyvisible", "--name", "", check=False).split():
            g = self.geometry(w)
            if g and g[2:] != SCREEN and (best is None or g[2] * g[3] > best[1][2] * best[1][3]):
                best = (w, g)
        return best[0] if best and best[1][2] > 200 else None

    def geometry(self, w):
        out = self.x("getwindowgeometry", "--shell", w, check=False)
        v = dict(line.split("=", 1) for line in out.split() if "=" in line)
        try:
            return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])
        except (KeyError, ValueError):
            return None

    def read(self, name):
        try:
            with open(os.path.join(self.dir, name)) as f:
                return f.read().strip()
        except FileNotFoundError:
            return None

    def keys(self, keys):
        """As quickly as a sysop types: 20 ms apart."""
        run = []
        def send():
            if run:
                self.x("key", "--delay", "20", *run)
                run.clear()
        for k in keys:
            if k == "CTRL-TAP":  # a lone Ctrl, pressed for 10 ms
                send()
                self.x("keydown", "Control_L", "sleep", "0.01", "keyup", "Control_L")
            else:
                run.append(k)
            if k == "Escape":  # a byte within 25 ms after it would make it an Alt key
                send()
                time.sleep(0.3)
        send()

    def dump(self, keys, what):
        """Sends keys, then Ctrl+Q (unless they end with Alt+W); the dump's rows.

        The dump key goes only once CONFNODO has done with the keys before it, and
        the next keys only once its notice is shown: a Ctrl press is taken before
        the keys still queued, and the form it starts again drops them."""
        dumpkey = keys[-1:] if keys[-1:] == ["alt+w"] else ["ctrl+q"]
        keys = keys[:-1] if keys[-1:] == ["alt+w"] else keys
        number = len([f for f in os.listdir(self.work) if f.startswith("Schermo.")])
        number += keys.count("ctrl+q") + 1
        if keys:
            before = self.framebuffer()
            self.keys(keys)
            self.settle(before, what)
        before = self.framebuffer()
        self.keys(dumpkey)
        path = os.path.join(self.work, "Schermo.%03d" % number)
        wait_for(f"{os.path.basename(path)} after {what}", lambda: os.path.exists(path) and os.path.getsize(path) >= 2000)
        self.settle(before, "the notice of " + os.path.basename(path))
        with open(path, "rb") as f:
            rows = f.read().decode("cp437").split("\r\n")
        shutil.copy(path, os.path.join(self.keep, "%s-%s" % (self.label, os.path.basename(path))))
        return rows[1:26]

    def printed(self, what):
        """The rows of the text the emulator itself shows (an emulator with prints)."""
        shown = os.path.join(self.dir, "shown")
        os.makedirs(shown, exist_ok=True)
        before = set(os.listdir(shown))
        self.keys(["shift+ctrl+F12"])
        name = wait_for(f"the text shown after {what}", lambda: next(
            (f for f in os.listdir(shown) if f not in before and os.path.getsize(os.path.join(shown, f)) > 0), None))
        time.sleep(0.2)  # written in one go, at once; the rest of it, if any
        with open(os.path.join(shown, name), encoding="utf-8", errors="replace") as f:
            text = f.read()
        shutil.copy(os.path.join(shown, name), os.path.join(self.keep, "%s-shown-%s" % (self.label, name)))
        return text.split("\n")

    def idle(self):
        """CONFNODO waits for a key and none is on its way in the terminal."""
        try:
            with open(f"/proc/{self.confnodo}/wchan") as f:
                wchan = f.read()
            waiting = "poll" in wchan or "select" in wchan
        except OSError:
            return False
        queued = array.array("i", [0])
        fcntl.ioctl(self.tty, termios.FIONREAD, queued)
        return waiting and queued[0] == 0

    def settle(self, before, what):
        """Until the screen has changed from before, then CONFNODO idle and the
        screen unchanged for 300 ms."""
        if before is not None:
            wait_for(what + " on the screen", lambda: self.framebuffer() != before)
        def quiet():
            a = self.framebuffer()
            for _ in range(6):
                time.sleep(0.05)
                if not self.idle():
                    return False
            return a == self.framebuffer()
        wait_for("CONFNODO to wait for a key after " + what, quiet)

    def framebuffer(self):
        with open(os.path.join(self.dir, "fb", "Xvfb_screen0"), "rb") as f:
            return f.read()

    def still(self):
        """Back once the screen stood still for 300 ms (a notice is drawn after its beep)."""
        def same():
            a = self.framebuffer()
            time.sleep(0.3)
            return a == self.framebuffer()
        wait_for("the screen to stand still", same)

    def shot(self, name):
        """A screenshot of the window as it stands; its pixels."""
        fb = os.path.join(self.dir, "fb", "Xvfb_screen0")
        self.still()
        shown = pixels(fb, self.geometry(self.window))
        png(os.path.join(self.keep, name + ".png"), *shown)
        return shown

    def ended(self):
        status = wait_for("CONFNODO to end", lambda: self.read("status"))
        self.close_tty()
        wait_for("the emulator to close", lambda: self.emulator.poll() is not None)
        return int(status)

    def show(self):
        r = subprocess.run([os.path.join(self.build, "bin", "confnodo"), "--show"], cwd=self.work,
                           capture_output=True, encoding="utf-8", env=self.env())
        values = dict(line.split(" = ", 1) for line in r.stdout.splitlines() if " = " in line)
        # A quoted value: its controls as \xHH, a backslash as \\.
        return {k: re.sub(r"\\(x..|\\)", lambda m: "\\" if m[1] == "\\" else chr(int(m[1][1:], 16)), v[1:-1])
                if v.startswith('"') else v for k, v in values.items()}


def identity(rows):
    cells = [c.strip() for c in rows[4].replace("║", "│").split("│")]
    return cells[1], cells[2], cells[4]


def grid(rows):
    return rows


def test(run, check):
    # First session: every editing key in the identity form, the keys that end it,
    # then the grid, the transparent calls and F2.
    run.label = "store"
    run.session("store")
    rows = run.dump([], "the first screen")
    check("first screen", identity(rows), ("IK0KBX", "KOBRAX", "3"))
    run.shot("first-screen")
    form = ("IK0KBX", "KOBRAX", "3")
    for name, keys, effect in EDITING:
        want = effect(*form)
        try:
            form = identity(run.dump(keys, name))
        except Failure as e:  # on with what the form holds now
            check(name, str(e), "a dump")
            # Right closes a notice still shown, moves along the call and nothing more.
            form = identity(run.dump(["Right"], "a dump after " + name))
        check(name, form, want)
        if name == "accented letters" and run.spec.get("prints"):
            shown = run.printed(name)
            alias = shown[4] if len(shown) > 4 else ""
            check("the accented letters as the emulator shows them", "\u00e8\u00e0" in alias, True)
            # xterm prints a cell of the line-drawing set as its code: the form's corner is "l".
            frame = shown[3] if len(shown) > 3 else ""
            check("the frame in the line-drawing set", frame.strip().startswith("lqq"), True)
    limits = run.spec["limits"]
    for (name, key), letter in zip(RESTART, LETTERS):
        call, alias, key1 = form
        if name in limits:  # the emulator sends nothing: the letter goes into the alias
            want = (call, letter + alias[1:], key1)
        else:
            want = (letter + call[1:], alias, key1)
        form = identity(run.dump(["Tab", key, letter.lower()], name))
        check(name + ("" if name not in limits else " (not sent by this emulator)"), form, want)
    rows = run.dump(["F7"], "F7 to the grid")
    check("F7 to the grid", "Porta 1" in "".join(rows), True)
    text, background, measured = text_contrast(*run.shot("grid"), LABELS)
    wanted = min(3.0, 0.8 * contrast(PC_GREY, PC_BROWN))
    check(f"the grid's labels: #{bytes(text).hex()} on #{bytes(background).hex()}, {measured:.2f}:1, "
          f"at least {wanted:.2f}:1", measured >= wanted, True)
    rows = run.dump(["F7"], "F7 to the transparent calls")
    check("F7 to the transparent calls", "Calls trasparenti" in "".join(rows), True)
    rows = run.dump(list("ir3ab"), "a transparent call typed")
    rows = run.dump(["F7"], "F7 to the final question")
    check("F7 to the final question", "F2=Aggiorna" in "".join(rows), True)
    run.keys(["F2"])
    check("status after F2", run.ended(), 0)
    values = run.show()
    check("stored what the screen showed", (values.get("call"), values.get("alias"), values.get("key1")), form)
    check("transparent call stored", values.get("transparent1"), "IR3AB")

    # Second session: F1 in the grid abandons, the image is not written.
    run.label = "abandon"
    run.session("abandon")
    rows = run.dump(["a", "F7"], "F7 to the grid")
    check("F7 to the grid", "Porta 1" in "".join(rows), True)
    run.keys(["F1"])
    check("status after F1", run.ended(), 0)
    with open(os.path.join(run.work, "VRKNODE1.IMG"), "rb") as f:
        check("image untouched after F1", f.read() == run.image, True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    names = sys.argv[2:] or list(EMULATORS)
    for n in names:
        if n not in EMULATORS:
            sys.exit(f"unknown emulator {n}; the emulators: {' '.join(EMULATORS)}")
    for program in ("confnodo", "kobrax-mkimage"):
        if not os.access(os.path.join(build, "bin", program), os.X_OK):
            sys.exit(f"{build}/bin/{program} is not built")
    passed = failed = skipped = 0
    for name in names:
        spec = EMULATORS[name]
        missing = [p for p in [spec["argv"][0]] + spec.get("needs", []) if not shutil.which(p)]
        if missing:
            print(f"{name}: SKIPPED, {' '.join(missing)} not installed (its Debian package could not be installed)")
            skipped += 1
            continue
        keep = os.path.join(build, "terminals", name)
        shutil.rmtree(keep, ignore_errors=True)
        os.makedirs(keep)
        run = Run(build, name, spec, keep)
        bad = []
        def check(what, got, want):
            ok = got == want
            run.log.write(f"{time.monotonic() - began:6.1f} {'ok ' if ok else 'BAD'} {what}: {got!r}"
                          + ("" if ok else f", wanted {want!r}") + "\n")
            run.log.flush()
            if not ok:
                bad.append(f"{what}: got {got!r}, wanted {want!r}")
        began = time.monotonic()
        try:
            run.up()
            test(run, check)
        except Failure as e:
            bad.append(str(e))
        except Exception as e:  # a fault of this script: told, and the others run
            bad.append(f"{type(e).__name__}: {e}")
        finally:
            run.down()
        took = time.monotonic() - began
        if bad:
            failed += 1
            print(f"{name}: FAILED ({took:.1f} s)", flush=True)
            for b in bad:
                print("    " + b)
            print(f"    (log, dumps and screenshots in {keep})")
        else:
            passed += 1
            print(f"{name}: passed ({took:.1f} s)", flush=True)
    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
