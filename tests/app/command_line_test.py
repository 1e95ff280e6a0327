#!/usr/bin/env python3
"""The kirune program's command line as a user meets it: --help and
--version answer without a display, bad options end with status 2 before
any window, and --dir makes a missing directory before the display is
looked for. Run without a display, so a window can never open.

    command_line_test.py KIRUNE VERSION
"""

import os
import subprocess
import sys
import tempfile

# The project's version, which the version record carries too.
VERSION = sys.argv[2]

# (arguments, exit status, what the output holds)
CASES = [
    (["--version"], 0, "kirune %s" % VERSION),
    (["-h"], 0, "Usage: kirune [OPTIONS]"),
    (["--help"], 0, "--workers N|all"),
    (["--workers", "65"], 2, "kirune: --workers: must be from 1 to 64 or 'all', not 65"),
    (["--workers", "x"], 2, "Try 'kirune --help'."),
    (["--dir", "a", "--dir", "b"], 2, "kirune: --dir is given more than once"),
    (["--frobnicate"], 2, "not expected: --frobnicate"),
    # Good options reach the display, which is not there.
    (["--workers", "all"], 1, "DISPLAY is not set"),
]


def run(kirune, args, directory):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    done = subprocess.run([kirune] + args, cwd=directory, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=20)
    return done.returncode, done.stdout.decode(errors="replace")


def main(kirune):
    failures = []
    with tempfile.TemporaryDirectory(prefix="kirune-options-") as directory:
        for args, status, said in CASES:
            got, output = run(kirune, args, directory)
            if got != status or said not in output:
                failures.append("%s: status %d, expected %d with %r; said %r"
                                % (args, got, status, said, output))
        if os.listdir(directory):
            failures.append("files left: %s" % os.listdir(directory))

        made = os.path.join(directory, "pictures", "kirune")
        got, output = run(kirune, ["--dir", made], directory)
        if not os.path.isdir(made):
            failures.append("--dir did not make %s: %r" % (made, output))
        elif os.listdir(made):
            failures.append("--dir: files written without a window: %s" % os.listdir(made))
        if got != 1 or "DISPLAY is not set" not in output:
            failures.append("--dir: status %d, %r" % (got, output))
    for failure in failures:
        print("FAILED", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
