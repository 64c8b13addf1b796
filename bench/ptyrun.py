#!/usr/bin/env python3
"""Runs a full-screen program on a pseudo-terminal and counts the bytes it writes.

  ptyrun.py [--rows 25] [--cols 80] [--cwd DIR] [--step LABEL=KEYS ...] [--answer]
            [--timing] [--quiet SECONDS] -- PROGRAM ARGS...

The first count is everything written until the program goes quiet (its first full
screen). Each --step then types KEYS (Python escapes, e.g. '\\x1b[18~' for F7) and
counts what the program writes until it is quiet again. One line per count:
"LABEL BYTES". The program is ended with SIGTERM afterwards.

With --answer the terminal answers the primary device attributes request (ESC [ c)
as soon as it is asked, as most terminals do; without it, it never answers (a serial
line, some emulators). With --timing a line "first-screen-ms MS" tells how long after
the start the last byte of the first full screen came.
"""
import argparse
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

QUIET = 0.4      # seconds without output that end a count
LIMIT = 10.0     # longest a count may take


ATTRIBUTES_REQUEST = b"\x1b[c"
ATTRIBUTES_REPLY = b"\x1b[?62;22c"


def drain(fd, first_byte_timeout=LIMIT, answer=None):
    """Bytes written until QUIET seconds pass without output (after the first byte),
    and the time of the last of them. `answer`: a list holding whether the attributes
    request is still to be answered."""
    data = bytearray()
    start = time.monotonic()
    last = None
    while True:
        now = time.monotonic()
        if now - start > LIMIT:
            break
        wait = QUIET if last is not None else max(0.0, first_byte_timeout - (now - start))
        ready, _, _ = select.select([fd], [], [], wait)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
        last = time.monotonic()
        if answer and answer[0] and ATTRIBUTES_REQUEST in data:
            answer[0] = False
            os.write(fd, ATTRIBUTES_REPLY)
    return bytes(data), last


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=25)
    parser.add_argument("--cols", type=int, default=80)
    parser.add_argument("--cwd", default=".")
    parser.add_argument("--step", action="append", default=[])
    parser.add_argument("--dump", help="write every count's bytes to DUMP.LABEL")
    parser.add_argument("--answer", action="store_true", help="answer the device attributes request")
    parser.add_argument("--timing", action="store_true", help="tell when the first screen was complete")
    parser.add_argument("--quiet", type=float, help="seconds without output that end a count")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    global QUIET
    if args.quiet:
        QUIET = args.quiet
    answer = [args.answer]

    started = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        # The size is set before the program starts, so it draws its first screen for it.
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", args.rows, args.cols, 0, 0))
        os.chdir(args.cwd)
        os.environ["TERM"] = os.environ.get("PTYRUN_TERM", "xterm-256color")
        os.environ.setdefault("LANG", "C.UTF-8")
        os.execvp(args.command[0], args.command)

    first, first_done = drain(fd, answer=answer)
    counts = [("first-screen", first)]
    for step in args.step:
        label, _, keys = step.partition("=")
        os.write(fd, keys.encode("latin-1").decode("unicode_escape").encode("latin-1"))
        counts.append((label, drain(fd, first_byte_timeout=2.0, answer=answer)[0]))
    if args.timing and first_done is not None:
        print("first-screen-ms %.3f" % ((first_done - started) * 1e3))
    for label, data in counts:
        print(label, len(data))
        if args.dump:
            with open(args.dump + "." + label, "wb") as f:
                f.write(data)
    try:
        os.kill(pid, signal.SIGTERM)
        drain(fd, first_byte_timeout=0.5, answer=answer)
        os.waitpid(pid, 0)
    except OSError:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
