#!/usr/bin/env python3
"""The cost of a store, run as the sysop runs it, and the window of the store in place.

  storecost.py BUILD OLD_BUILD [ROUNDS]

ROUNDS times (default 300), in an order shuffled anew each round: `confnodo --set`
changing a 64 KiB image to the other of two configurations (both stretches of the
block), with the programs of BUILD in both ways (renamed: an image of one link; in
place: an image with a second hard link) and with those of OLD_BUILD (the seed's store,
seven writes in place, built from an older commit). Prints the median and the 90th
percentile of each run's wall time, and the ratios of the medians. Then the window of
the store in place: each run of it under a preloaded library (BUILD/bench/
libkobrax_writetimes.so) that notes when each pwrite begins and ends; the window is
the time from the first write's beginning to the second's end, when a reader without
our lock (or a kill) could find the first stretch new and the second old.
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

SET_A = ["--set", "call=IK0KBX", "alias=KOBRAX", "port1.baud=1200"]
SET_B = ["--set", "call=IW9ZZZ", "alias=MILANO", "port1.baud=9600"]


def quantile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))]


def main():
    build = os.path.abspath(sys.argv[1])
    old_build = os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    mkimage = os.path.join(build, "bin", "kobrax-mkimage")
    times_lib = os.path.join(build, "bench", "libkobrax_writetimes.so")
    env = dict(os.environ, LC_ALL="C.UTF-8")
    with tempfile.TemporaryDirectory(prefix="kobrax-storecost-", dir="/tmp") as top:
        ways = {}
        for name, programs, link in (("seed (old build, seven writes in place)", old_build, False),
                                     ("renamed", build, False), ("in place", build, True)):
            d = os.path.join(top, str(len(ways)))
            os.mkdir(d)
            subprocess.run([mkimage, os.path.join(d, "VRKNODE1.IMG")], check=True, stdout=subprocess.DEVNULL)
            if link:
                os.link(os.path.join(d, "VRKNODE1.IMG"), os.path.join(d, "OTHER.IMG"))
            ways[name] = (os.path.join(programs, "bin", "confnodo"), d, [])
        windows, gaps = [], []
        log = os.path.join(top, "writes")
        for r in range(rounds):
            order = list(ways)
            random.shuffle(order)
            for name in order:
                confnodo, d, times = ways[name]
                run_env = env
                if name == "in place" and r % 2 == 1:  # every other run also times its writes
                    run_env = dict(env, LD_PRELOAD=times_lib, KOBRAX_WRITE_TIMES=log)
                start = time.perf_counter()
                subprocess.run([confnodo] + (SET_B if r % 2 == 0 else SET_A), cwd=d, check=True,
                               stdout=subprocess.DEVNULL, env=run_env)
                if run_env is env:
                    times.append(time.perf_counter() - start)
        with open(log) as f:
            for block in f.read().split("-\n"):
                calls = [tuple(map(int, line.split())) for line in block.splitlines() if line]
                if len(calls) >= 2:
                    windows.append((calls[-1][1] - calls[0][0]) / 1000)
                    gaps.append((calls[1][0] - calls[0][1]) / 1000)
        seed = statistics.median(ways["seed (old build, seven writes in place)"][2])
        for name, (_, _, times) in ways.items():
            m = statistics.median(times)
            print(f"  {name:42s} median {m * 1000:6.2f} ms, 90% {quantile(times, 0.9) * 1000:6.2f} ms "
                  f"({len(times)} runs), {m / seed:4.2f}x the seed's")
        print(f"  window in place (first write's start to the second's end): median {statistics.median(windows):.1f} us, "
              f"max {max(windows):.1f} us; between the writes: median {statistics.median(gaps):.1f} us, "
              f"max {max(gaps):.1f} us ({len(windows)} stores)")


if __name__ == "__main__":
    main()
