#!/usr/bin/env python3
"""Whole stores, measured with many more runs than the tests make.

  wholestore.py BUILD [KILLS] [READS]

KILLS times: `confnodo --set` changes the image from one configuration to the other and
is killed with SIGKILL at a random moment of its run (0 to 1.5 times a run's length);
the image must then be byte for byte one of the two. READS times: while a loop of
--set changes the image back and forth, PREPCAR makes the upload file and --show
prints the configuration; each upload must be the upload of one of the two images and
each --show the configuration of one of the two. Prints the counts.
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


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    kills = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    reads = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
    confnodo = os.path.join(build, "bin", "confnodo")
    prepcar = os.path.join(build, "bin", "prepcar")
    mkimage = os.path.join(build, "bin", "kobrax-mkimage")
    env = dict(os.environ, LANG="C.UTF-8")
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)

    with tempfile.TemporaryDirectory(prefix="kobrax-wholestore-") as top:
        node = os.path.join(top, "node")
        os.mkdir(node)
        image = os.path.join(node, "VRKNODE1.IMG")
        subprocess.run([mkimage, image], check=True, **quiet)
        subprocess.run([confnodo] + SET_B, cwd=node, check=True, **quiet)
        b = read(image)
        subprocess.run([confnodo] + SET_A, cwd=node, check=True, **quiet)
        a = read(image)

        # How long a store takes here, to spread the kills over it.
        start = time.monotonic()
        for i in range(20):
            subprocess.run([confnodo] + (SET_B if i % 2 == 0 else SET_A), cwd=node, check=True, **quiet)
        run = (time.monotonic() - start) / 20

        old = new = mixed = hidden = 0
        for _ in range(kills):
            to_b = read(image) == a
            p = subprocess.Popen([confnodo] + (SET_B if to_b else SET_A), cwd=node, **quiet)
            time.sleep(random.uniform(0, 1.5 * run))
            p.send_signal(signal.SIGKILL)
            p.wait()
            now = read(image)
            if now == a or now == b:
                if (now == b) == to_b:
                    new += 1
                else:
                    old += 1
            else:
                mixed += 1
            for name in os.listdir(node):
                if name.startswith(".VRKNODE1.IMG."):
                    hidden += 1
                    os.unlink(os.path.join(node, name))
        print(f"kills: {kills} tried (a store takes {run * 1000:.1f} ms), {old} left the old image, "
              f"{new} the new one, {mixed} mixed; {hidden} hidden new images left behind by a kill")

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
                return subprocess.run([confnodo, "--show"], cwd=d, check=True, capture_output=True, env=env).stdout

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

        t = threading.Thread(target=writer)
        t.start()
        os.symlink(image, os.path.join(top, "X.IMG"))
        bad_uploads = bad_shows = failed = 0
        for _ in range(reads):
            if subprocess.run([prepcar, "X"], cwd=top, **quiet).returncode != 0:
                failed += 1
            elif read(os.path.join(top, "X.UPL")) not in uploads:
                bad_uploads += 1
            r = subprocess.run([confnodo, "--show"], cwd=node, capture_output=True, env=env)
            if r.returncode != 0:
                failed += 1
            elif r.stdout not in shown:
                bad_shows += 1
        done.set()
        t.join()
        print(f"readers: {reads} PREPCAR runs and {reads} --show during {stores[0]} stores: "
              f"{bad_uploads} uploads mixed, {bad_shows} --show mixed, {failed} failed")
        return 1 if mixed or bad_uploads or bad_shows or failed else 0


if __name__ == "__main__":
    sys.exit(main())
