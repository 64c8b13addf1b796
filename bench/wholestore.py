#!/usr/bin/env python3
"""Stores, measured with many more runs than the tests make, in both ways of a store.

  wholestore.py BUILD [KILLS] [READS]

For each way (renamed: an image of one link; in place: an image with a second hard
link), KILLS times: `confnodo --set --backup` changes the image from one configuration
to the other and is killed with SIGKILL at a random moment of its run (0 to 1.5 times a
run's length). The image must then be one of the two, or (in place only, a kill between
its two writes) the first stretch new and the second old; the old image must be under
the image's name or the backup's (else it is lost); a hidden name left by a kill between
a link and its rename must hold a whole image. READS times: while a loop of --set
changes the image back and forth, PREPCAR makes the upload file and --show prints the
configuration; each upload must be the upload of one of the two images and each --show
the configuration of one of the two. Prints the counts; exits 1 when anything was lost,
mixed where it may not be, or read half.
"""
import os
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time

SET_A = ["--set", "call=IK0KBX", "alias=KOBRAX", "key1=3", "cpu_speed=9830400", "port1.baud=1200",
         "port3.frack=400", "port4.maxframe=7"]
SET_B = ["--set", "call=IW9ZZZ", "alias=MILANO", "key1=9", "cpu_speed=4915200", "port1.baud=9600",
         "port3.frack=500", "port4.maxframe=3"]
STRETCH = (45619, 45636)  # the first stretch of the block, written first in place


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "r+b") as f:  # the same file: its other link stays
        f.write(data)
        f.truncate()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    kills = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    reads = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
    confnodo = os.path.join(build, "bin", "confnodo")
    prepcar = os.path.join(build, "bin", "prepcar")
    mkimage = os.path.join(build, "bin", "kobrax-mkimage")
    env = dict(os.environ, LC_ALL="C.UTF-8")
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    failed = False

    for way, in_place in (("renamed", False), ("in place", True)):
        with tempfile.TemporaryDirectory(prefix="kobrax-wholestore-") as top:
            node = os.path.join(top, "node")
            os.mkdir(node)
            image = os.path.join(node, "VRKNODE1.IMG")
            backup = image + "~"
            subprocess.run([mkimage, image], check=True, **quiet)
            subprocess.run([confnodo] + SET_B, cwd=node, check=True, **quiet)
            b = read(image)
            subprocess.run([confnodo] + SET_A, cwd=node, check=True, **quiet)
            a = read(image)
            halves = {a[:STRETCH[0]] + b[STRETCH[0]:STRETCH[1]] + a[STRETCH[1]:],
                      b[:STRETCH[0]] + a[STRETCH[0]:STRETCH[1]] + b[STRETCH[1]:]}
            if in_place:
                os.link(image, os.path.join(node, "OTHER.IMG"))
            inode = os.stat(image).st_ino

            # How long a store takes here, to spread the kills over it.
            start = time.monotonic()
            for i in range(20):
                subprocess.run([confnodo] + (SET_B if i % 2 == 0 else SET_A) + ["--backup"], cwd=node, check=True,
                               **quiet)
            run = (time.monotonic() - start) / 20

            old = new = mixed = lost = hidden = broken = 0
            for _ in range(kills):
                before = read(image)
                to_b = before == a
                p = subprocess.Popen([confnodo] + (SET_B if to_b else SET_A) + ["--backup"], cwd=node, **quiet)
                time.sleep(random.uniform(0, 1.5 * run))
                p.send_signal(signal.SIGKILL)
                p.wait()
                now = read(image)
                kept = read(backup) if os.path.exists(backup) else b""
                if now != before and kept != before:
                    lost += 1
                if now in (a, b):
                    if (now == b) == to_b:
                        new += 1
                    else:
                        old += 1
                else:
                    mixed += 1
                    if not in_place or now not in halves:
                        broken += 1
                    write(image, before)  # the next run starts from a whole image
                for name in os.listdir(node):
                    if name.startswith("."):
                        hidden += 1
                        if read(os.path.join(node, name)) not in (a, b):
                            broken += 1
                        os.unlink(os.path.join(node, name))
            if in_place and os.stat(image).st_ino != inode:
                broken += 1
            print(f"{way}: {kills} kills of --set --backup (a store takes {run * 1000:.1f} ms): {old} left the old "
                  f"image, {new} the new one, {mixed} the first stretch new and the second old (the window in "
                  f"place), {lost} old images lost, {hidden} hidden names left holding a whole image, "
                  f"{broken} anything else")
            failed |= bool(lost or broken)

            def upload(img):
                with tempfile.TemporaryDirectory(dir=top) as d:
                    with open(os.path.join(d, "X.IMG"), "wb") as f:
                        f.write(img)
                    subprocess.run([prepcar, "X"], cwd=d, check=True, **quiet)
                    return read(os.path.join(d, "X.UPL"))

            def show(img):
                with tempfile.TemporaryDirectory(dir=top) as d:
                    with open(os.path.join(d, "VRKNODE1.IMG"), "wb") as f:
                        f.write(img)
                    return subprocess.run([confnodo, "--show"], cwd=d, check=True, capture_output=True,
                                          env=env).stdout

            uploads = {upload(a), upload(b)}
            shown = {show(a), show(b)}
            done = threading.Event()
            stores = [0]

            def writer():
                to_b = True
                while not done.is_set():
                    if subprocess.run([confnodo] + (SET_B if to_b else SET_A), cwd=node, **quiet).returncode == 0:
                        stores[0] += 1
                    to_b = not to_b

            write(image, a)
            t = threading.Thread(target=writer)
            t.start()
            os.symlink(image, os.path.join(top, "X.IMG"))
            bad_uploads = bad_shows = refused = 0
            for _ in range(reads):
                if subprocess.run([prepcar, "X"], cwd=top, **quiet).returncode != 0:
                    refused += 1
                elif read(os.path.join(top, "X.UPL")) not in uploads:
                    bad_uploads += 1
                r = subprocess.run([confnodo, "--show"], cwd=node, capture_output=True, env=env)
                if r.returncode != 0:
                    refused += 1
                elif r.stdout not in shown:
                    bad_shows += 1
            done.set()
            t.join()
            print(f"{way}: {reads} PREPCAR runs and {reads} --show during {stores[0]} stores: "
                  f"{bad_uploads} uploads mixed, {bad_shows} --show mixed, {refused} failed")
            failed |= bool(bad_uploads or bad_shows or refused)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
