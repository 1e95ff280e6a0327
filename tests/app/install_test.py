#!/usr/bin/env python3
"""cmake --install puts kirune (and kirune-batch) in bin/, the desktop entry
with the version record's name and description in share/applications, and
the 32 x 32 icon in the hicolor theme.

    install_test.py CMAKE BUILD_DIR WITH_BATCH
"""

import os
import subprocess
import sys
import tempfile


def main(cmake, build_dir, with_batch):
    failures = []
    with tempfile.TemporaryDirectory(prefix="kirune-install-") as prefix:
        done = subprocess.run([cmake, "--install", build_dir, "--prefix", prefix],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            print("FAILED cmake --install:", done.stdout.decode(errors="replace"))
            return 1
        programs = ["kirune"] + (["kirune-batch"] if with_batch == "1" else [])
        for program in programs:
            path = os.path.join(prefix, "bin", program)
            if not os.access(path, os.X_OK):
                failures.append("bin/%s is missing or not executable" % program)

        entry_path = os.path.join(prefix, "share", "applications", "kirune.desktop")
        try:
            with open(entry_path, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError as error:
            lines = []
            failures.append("no desktop entry: %s" % error)
        if lines:
            fields = dict(line.split("=", 1) for line in lines[1:] if "=" in line)
            expected = {
                "Type": "Application",
                "Name": "Kirune \uff71\uff8c\uff9f\uff98\uff79\uff70\uff7c\uff6e\uff9d",
                "Comment": "Kirune MFC \uff71\uff8c\uff9f\uff98\uff79\uff70\uff7c\uff6e\uff9d",
                "Exec": "kirune",
                "Icon": "kirune",
            }
            if lines[0] != "[Desktop Entry]":
                failures.append("the entry starts with %r" % lines[0])
            for key, value in expected.items():
                if fields.get(key) != value:
                    failures.append("desktop entry %s=%r, expected %r" % (key, fields.get(key), value))

        icon = os.path.join(prefix, "share", "icons", "hicolor", "32x32", "apps", "kirune.png")
        described = subprocess.run(["identify", "-format", "%m %w %h", icon],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if described.stdout.decode(errors="replace").strip() != "PNG 32 32":
            failures.append("icon: %s" % described.stdout.decode(errors="replace"))
    for failure in failures:
        print("FAILED", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
