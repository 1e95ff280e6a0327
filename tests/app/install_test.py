#!/usr/bin/env python3
"""cmake --install puts kirune, its desktop launcher (and kirune-batch) in
bin/, a desktop entry that desktop-file-validate accepts in
share/applications, whose TryExec is the launcher its Exec runs, and the icon
at 16, 32, 48 and 64 pixels in the hicolor theme. Started as the entry starts
it, kirune writes into the user's pictures folder under Kirune/, made when
missing: the folder xdg-user-dir names, or ~/Pictures when none is set.

    install_test.py CMAKE BUILD_DIR WITH_BATCH
"""

import os
import subprocess
import sys
import tempfile


def read_entry(path, failures):
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as error:
        failures.append("no desktop entry: %s" % error)
        return {}
    if not lines or lines[0] != "[Desktop Entry]":
        failures.append("the entry starts with %r" % (lines[:1],))
    return dict(line.split("=", 1) for line in lines[1:] if "=" in line)


def check_entry(prefix, failures):
    entry_path = os.path.join(prefix, "share", "applications", "kirune.desktop")
    fields = read_entry(entry_path, failures)
    expected = {
        "Type": "Application",
        "Name": "Kirune",
        "GenericName": "Path Tracer",
        "Comment": "Progressive path tracer of a box room",
        "Exec": "kirune-desktop --workers all",
        "Icon": "kirune",
        "Terminal": "false",
    }
    for key, value in expected.items():
        if fields.get(key) != value:
            failures.append("desktop entry %s=%r, expected %r" % (key, fields.get(key), value))
    # The desktop shows the entry only when TryExec is found, so it must name
    # what Exec starts, and that must be installed.
    exec_words = fields.get("Exec", "").split()
    launcher = exec_words[0] if exec_words else None
    if fields.get("TryExec") != launcher:
        failures.append("desktop entry TryExec=%r, but Exec runs %r"
                        % (fields.get("TryExec"), launcher))
    if launcher and not os.access(os.path.join(prefix, "bin", launcher), os.X_OK):
        failures.append("desktop entry Exec runs %r, which is not in bin/" % launcher)
    validated = subprocess.run(["desktop-file-validate", entry_path], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    said = validated.stdout.decode(errors="replace").strip()
    if validated.returncode != 0 or said:
        failures.append("desktop-file-validate: status %d: %s" % (validated.returncode, said))


def check_icons(prefix, failures):
    for size in (16, 32, 48, 64):
        icon = os.path.join(prefix, "share", "icons", "hicolor", "%dx%d" % (size, size), "apps",
                            "kirune.png")
        described = subprocess.run(["identify", "-format", "%m %w %h", icon],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        got = described.stdout.decode(errors="replace").strip()
        if got != "PNG %d %d" % (size, size):
            failures.append("icon %d: %s" % (size, got))


def start_from_desktop(prefix, home, failures, what):
    """The launcher as the entry's Exec runs it, with no display: kirune makes
    the folder, then says that it has no display to open."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "XDG_CONFIG_HOME", "XDG_PICTURES_DIR")}
    env["HOME"] = home
    env["PATH"] = os.path.join(prefix, "bin") + os.pathsep + env.get("PATH", "")
    done = subprocess.run(["kirune-desktop", "--workers", "all"], cwd=home, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL, timeout=20)
    said = done.stdout.decode(errors="replace")
    if done.returncode != 1 or "DISPLAY is not set" not in said:
        failures.append("%s: status %d, %r" % (what, done.returncode, said))


def check_launcher(prefix, failures):
    with tempfile.TemporaryDirectory(prefix="kirune-home-") as home:
        # No pictures folder set: ~/Pictures/Kirune, both made.
        start_from_desktop(prefix, home, failures, "no pictures folder set")
        if not os.path.isdir(os.path.join(home, "Pictures", "Kirune")):
            failures.append("no pictures folder set: ~/Pictures/Kirune was not made: %s"
                            % os.listdir(home))
    with tempfile.TemporaryDirectory(prefix="kirune-home-") as home:
        # The user's own pictures folder, as xdg-user-dirs records it.
        config = os.path.join(home, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write('XDG_PICTURES_DIR="$HOME/Bilder"\n')
        start_from_desktop(prefix, home, failures, "pictures folder Bilder")
        if not os.path.isdir(os.path.join(home, "Bilder", "Kirune")):
            failures.append("pictures folder Bilder: ~/Bilder/Kirune was not made: %s"
                            % os.listdir(home))
        if os.path.exists(os.path.join(home, "Pictures")):
            failures.append("pictures folder Bilder: ~/Pictures was made all the same")


def main(cmake, build_dir, with_batch):
    failures = []
    with tempfile.TemporaryDirectory(prefix="kirune-install-") as prefix:
        done = subprocess.run([cmake, "--install", build_dir, "--prefix", prefix],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            print("FAILED cmake --install:", done.stdout.decode(errors="replace"))
            return 1
        programs = ["kirune", "kirune-desktop"] + (["kirune-batch"] if with_batch == "1" else [])
        for program in programs:
            path = os.path.join(prefix, "bin", program)
            if not os.access(path, os.X_OK):
                failures.append("bin/%s is missing or not executable" % program)
        check_entry(prefix, failures)
        check_icons(prefix, failures)
        check_launcher(prefix, failures)
    for failure in failures:
        print("FAILED", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
