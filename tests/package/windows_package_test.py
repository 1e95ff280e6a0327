#!/usr/bin/env python3
"""The download of the Windows build: cpack makes
kirune-VERSION-windows-x86_64.zip holding the two programs and the README
in a folder of that name; the programs need no DLL beyond the system's own,
and kirune-batch unpacked from the archive renders under the emulator.

    windows_package_test.py BUILD_DIR VERSION CPACK OBJDUMP EMULATOR
"""
import os
import subprocess
import sys
import tempfile
import zipfile

# DLLs every Windows has; a program that needs any other does not start on a
# machine without it.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "winmm.dll", "msvcrt.dll",
               "advapi32.dll", "shell32.dll", "ole32.dll", "comdlg32.dll", "version.dll"}


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def main():
    build, version, cpack, objdump, emulator = sys.argv[1:6]
    folder = "kirune-%s-windows-x86_64" % version
    with tempfile.TemporaryDirectory() as work:
        made = subprocess.run([cpack, "--config", os.path.join(build, "CPackConfig.cmake"),
                               "-B", work], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if made.returncode != 0:
            fail("cpack: " + made.stdout.decode(errors="replace"))
        archive = os.path.join(work, folder + ".zip")
        if not os.path.exists(archive):
            fail("no %s among %s" % (os.path.basename(archive), os.listdir(work)))
        with zipfile.ZipFile(archive) as z:
            names = set(z.namelist())
            expected = {folder + "/" + n for n in ("kirune.exe", "kirune-batch.exe", "README.md")}
            if names != expected:
                fail("the archive holds %s, not %s" % (sorted(names), sorted(expected)))
            z.extractall(work)
        unpacked = os.path.join(work, folder)

        for program in ("kirune.exe", "kirune-batch.exe"):
            listing = subprocess.run([objdump, "-p", os.path.join(unpacked, program)],
                                     stdout=subprocess.PIPE, check=True).stdout.decode()
            dlls = {line.split(":", 1)[1].strip().lower()
                    for line in listing.splitlines() if "DLL Name:" in line}
            if not dlls or not dlls <= SYSTEM_DLLS:
                fail("%s needs %s" % (program, sorted(dlls - SYSTEM_DLLS) or "no DLL at all"))
            print("%s imports %s" % (program, ", ".join(sorted(dlls))))

        renders = os.path.join(work, "renders")
        os.mkdir(renders)
        run = subprocess.run([emulator, os.path.join(unpacked, "kirune-batch.exe"), "--passes", "2",
                              "--workers", "1", "--dir", renders],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        if run.returncode != 0:
            fail("the unpacked kirune-batch exited with %d: %s" %
                 (run.returncode, run.stdout.decode(errors="replace")))
        for name in ("1.bmp", "2.bmp"):
            path = os.path.join(renders, name)
            if not os.path.exists(path) or os.path.getsize(path) != 54 + 512 * 512 * 3:
                fail("%s missing or not a whole snapshot" % name)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
