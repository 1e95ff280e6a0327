"""No object compiled for AVX2 or AVX-512 defines a function that another
object may link to, except its own entry points.

A file built for wider instructions than its callers have must keep every
function it emits to itself: an inline function of a shared header that it
emits as a weak symbol could be the one copy the linker keeps for every
caller, and a baseline processor would then run AVX-512 code. The lane code
has internal linkage for that reason. So the objects of the wide files may
define, as functions others can link to, only their entry points: ordinary
global functions whose names carry the file's instruction set (Avx2,
Avx512), which the dispatch calls where the processor has it.

usage: wide_code_test.py NM OBJECT...  (the objects of the wide files)
"""

import re
import subprocess
import sys


def linkable_functions(nm, obj):
    """(kind, demangled name) of every function defined in obj that another
    object may link to: global (T), weak (W) or indirect (i). Weak data (V,
    such as the exception tables' reference to the personality routine a
    sanitizer build emits) holds no instructions."""
    out = subprocess.run([nm, "--defined-only", "--demangle", obj], check=True,
                         capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in ("T", "W", "i"):
            found.append((parts[1], parts[2]))
    return found


def instruction_set(obj):
    match = re.search(r"_(avx2|avx512)\.cpp\.", obj)
    return {"avx2": "Avx2", "avx512": "Avx512"}[match.group(1)] if match else None


def main():
    nm, objects = sys.argv[1], sys.argv[2:]
    if not objects:
        print("no objects of wide files given")
        return 1
    failures = 0
    for obj in objects:
        isa = instruction_set(obj)
        for kind, name in linkable_functions(nm, obj):
            function = name.split("(")[0]
            if kind == "T" and isa is not None and re.search(isa + r"$", function):
                continue
            failures += 1
            print("%s: %s is defined for other objects to link to (%s)" % (obj, name, kind))
    print("%d objects checked, %d functions others may link to" % (len(objects), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
