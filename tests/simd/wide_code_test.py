"""No function that another object may link to is compiled with wider
instructions than its callers have.

The files compiled for AVX2 or AVX-512 also emit the inline functions of the
shared headers they use (vector operations, primitives, containers) as weak
symbols; the linker keeps any one copy for every caller. Those copies must
be the baseline instructions: a weak function in a wide file that holds a
VEX or EVEX instruction (a 'v' mnemonic, a ymm, zmm or mask register) fails.

usage: wide_code_test.py OBJDUMP NM OBJECT...  (the objects of the wide files)
"""

import re
import subprocess
import sys

WIDE = re.compile(r"^\s*[0-9a-f]+:\s+(v\w+|\w+\s.*%(ymm|zmm|k[0-7])\b)")


def weak_functions(nm, obj):
    out = subprocess.run([nm, "--defined-only", obj], check=True, capture_output=True,
                         text=True).stdout
    return [line.split()[2] for line in out.splitlines()
            if len(line.split()) == 3 and line.split()[1] in ("W", "V")]


def wide_instructions(objdump, obj, symbol):
    out = subprocess.run([objdump, "-d", "--no-show-raw-insn", "--disassemble=" + symbol, obj],
                         check=True, capture_output=True, text=True).stdout
    return [line.strip() for line in out.splitlines() if WIDE.match(line)]


def main():
    objdump, nm, objects = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not objects:
        print("no objects of wide files given")
        return 1
    failures = 0
    for obj in objects:
        for symbol in weak_functions(nm, obj):
            wide = wide_instructions(objdump, obj, symbol)
            if wide:
                failures += 1
                print("%s: weak %s is compiled wide: %s" % (obj, symbol, wide[0]))
    print("%d objects checked, %d weak functions compiled wide" % (len(objects), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
