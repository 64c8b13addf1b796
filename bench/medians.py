#!/usr/bin/env python3
"""Runs commands in turns and prints the medians of their wall time and processor time
(user + system, of the command and everything it waited for).

  medians.py [--runs N] [--warmup N] [--prepare SHELL] [--status N] LABEL=COMMAND...

COMMAND is run by /bin/sh -c when it holds shell syntax, straight otherwise, its
output and errors thrown away. Before
each run, PREPARE (if given) runs in the shell and is not timed. A command ending with
another status than N (default 0) stops the run. One line a command:
"LABEL wall_ms cpu_ms".
"""
import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import time

SHELL_SYNTAX = set("&|;<>()$`*?")


def argv_of(command):
    if any(c in SHELL_SYNTAX for c in command):
        return ["/bin/sh", "-c", command]
    return shlex.split(command)


def one_run(argv, expected):
    start = time.monotonic_ns()
    pid = os.posix_spawn(shutil.which(argv[0]) or argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                                       (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    wall = (time.monotonic_ns() - start) / 1e6
    if os.waitstatus_to_exitcode(status) != expected:
        sys.exit(f"{' '.join(argv)}: status {os.waitstatus_to_exitcode(status)}")
    return wall, (usage.ru_utime + usage.ru_stime) * 1e3


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--prepare")
    parser.add_argument("--status", type=int, default=0)
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    jobs = [c.partition("=")[::2] for c in args.commands]
    results = {label: [] for label, _ in jobs}
    for n in range(args.warmup + args.runs):
        for label, command in jobs:  # in turns, so that the machine's load falls alike
            if args.prepare:
                subprocess.run(["/bin/sh", "-c", args.prepare], check=True)
            r = one_run(argv_of(command), args.status)
            if n >= args.warmup:
                results[label].append(r)
    for label, runs in results.items():
        wall, cpu = (statistics.median(x) for x in zip(*runs))
        print(f"{label} {wall:.2f} {cpu:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
