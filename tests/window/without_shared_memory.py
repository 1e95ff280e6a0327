#!/usr/bin/env python3
"""A window case on a display that shares no memory with its clients, as a
remote display does: kirune then puts its pictures on the screen through the
toolkit instead of shared memory, and every pixel must come out the same.

    without_shared_memory.py CASE [ARGUMENTS...]

Starts a private Xvfb without the MIT-SHM extension, runs the case of
kirune_window_test.py on it and stops it again. Exit status as the case's;
77 when Xvfb cannot be started.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def start_server():
    """A private Xvfb without MIT-SHM on a display number it picks itself
    (so that cases run side by side never take the same); returns the
    process and the display name, or None when there is no Xvfb."""
    read_end, write_end = os.pipe()
    try:
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24",
                                   "-nolisten", "tcp", "-noreset", "-extension", "MIT-SHM"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  pass_fds=(write_end,))
    except FileNotFoundError:
        return None
    finally:
        os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    if not number:
        server.wait()
        return None
    return server, ":" + number


def main(argv):
    started = start_server()
    if started is None:
        print("no private Xvfb could be started")
        return 77
    server, display = started
    env = dict(os.environ, DISPLAY=display)
    try:
        query = subprocess.run(["xdpyinfo", "-queryExtensions"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
        if query.returncode != 0:
            print("FAILED: the private display %s answers no query" % display)
            return 1
        if b"MIT-SHM" in query.stdout:
            print("FAILED: the private display offers shared memory all the same")
            return 1
        return subprocess.run([sys.executable, os.path.join(HERE, "kirune_window_test.py")] + argv[1:],
                              env=env).returncode
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
