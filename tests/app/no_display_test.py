#!/usr/bin/env python3
"""kirune without a display says so in a sentence and ends with a non-zero
status, at once, writing nothing.

    no_display_test.py KIRUNE
"""

import os
import subprocess
import sys
import tempfile


def run_without(kirune, display):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    if display is not None:
        env["DISPLAY"] = display
    with tempfile.TemporaryDirectory(prefix="kirune-no-display-") as directory:
        done = subprocess.run([kirune], cwd=directory, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=20)
        return done.returncode, done.stderr.decode(), os.listdir(directory)


def main(kirune):
    failures = []
    # No DISPLAY at all, and one that names no server.
    for display, named in ((None, "DISPLAY is not set"), (":4097", '":4097"')):
        status, said, left = run_without(kirune, display)
        if status == 0:
            failures.append("DISPLAY=%s: exit status 0" % display)
        if named not in said or "kirune-batch" not in said:
            failures.append("DISPLAY=%s: the message does not say what is wrong: %r" % (display, said))
        if left:
            failures.append("DISPLAY=%s: files written: %s" % (display, left))
    for failure in failures:
        print("FAILED", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
