#!/usr/bin/env python3
"""The Windows build's picture against the Linux build's.

Both kirune-batch builds render 64 passes with one worker. The C libraries'
sine and cosine differ in the last bit for a few inputs, so the two paths
soon draw different random numbers and the pictures are two independent
estimates of the same image, not the same bytes. They must agree within
their noise: ImageMagick decodes both 64.bmp files, and the difference of
each colour is tested block by block (16 x 16 pixels, the block's own
spread giving its noise) and over the whole picture.

Exit status 77 (skipped) when the Linux build is not there to compare with.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

SIDE = 512
BLOCK = 16
PASSES = "64"


def render(command, directory):
    return subprocess.Popen(command + ["--passes", PASSES, "--workers", "1", "--dir", directory],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def decode(convert, path):
    rgb = subprocess.run([convert, path, "-depth", "8", "rgb:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    if len(rgb) != SIDE * SIDE * 3:
        sys.exit(f"{path}: ImageMagick decoded {len(rgb)} bytes, not a 512 x 512 picture")
    return rgb


def block_statistics(linux, windows):
    """z of the mean difference of every block and colour, and the blocks' means."""
    zs, means = [], []
    per_block = BLOCK * BLOCK
    for by in range(0, SIDE, BLOCK):
        for bx in range(0, SIDE, BLOCK):
            for channel in range(3):
                total = squares = 0
                for y in range(by, by + BLOCK):
                    row = (y * SIDE + bx) * 3 + channel
                    for i in range(row, row + BLOCK * 3, 3):
                        d = linux[i] - windows[i]
                        total += d
                        squares += d * d
                mean = total / per_block
                variance = (squares - total * mean) / (per_block - 1)
                means.append(mean)
                if variance == 0:
                    zs.append(0.0 if mean == 0 else math.inf)
                else:
                    zs.append(mean / math.sqrt(variance / per_block))
    return zs, means


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--windows-batch", required=True)
    parser.add_argument("--linux-batch", required=True)
    parser.add_argument("--convert", required=True)
    args = parser.parse_args()
    if not os.access(args.linux_batch, os.X_OK):
        print(f"no Linux kirune-batch at {args.linux_batch} to compare with (build the release "
              "preset first)")
        return 77

    with tempfile.TemporaryDirectory() as linux_dir, tempfile.TemporaryDirectory() as windows_dir:
        runs = [render([args.linux_batch], linux_dir),
                render([args.emulator, args.windows_batch], windows_dir)]
        for run, name in zip(runs, ("Linux", "Windows")):
            try:
                output, _ = run.communicate(timeout=600)
            except subprocess.TimeoutExpired:
                run.kill()
                sys.exit(f"the {name} build did not finish in time")
            if run.returncode != 0:
                sys.exit(f"the {name} build exited with {run.returncode}:\n{output.decode()}")
        linux = decode(args.convert, os.path.join(linux_dir, "64.bmp"))
        windows = decode(args.convert, os.path.join(windows_dir, "64.bmp"))

    if linux == windows:
        # Not wrong, but then the platforms round alike and this compares nothing.
        print("the pictures are identical byte for byte")
        return 0
    zs, means = block_statistics(linux, windows)
    failures = []
    worst = max(abs(z) for z in zs)
    beyond3 = sum(abs(z) > 3 for z in zs) / len(zs)
    print(f"blocks: largest |z| {worst:.2f}, share beyond 3: {beyond3:.4f}")
    if worst > 6:
        failures.append(f"a block differs by {worst:.1f} times its noise")
    # 0.27 % of normal blocks lie beyond 3; a picture that is wrong in places has many more.
    if beyond3 > 0.01:
        failures.append(f"{beyond3:.1%} of the blocks differ by more than three times their noise")
    # The whole picture, per colour: the blocks' means are independent samples of the
    # difference, so their mean must be within its own noise of 0 (a bias of a fraction
    # of a level shows here).
    for channel, name in enumerate(("red", "green", "blue")):
        values = means[channel::3]
        mean = sum(values) / len(values)
        spread = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1))
        z = mean / (spread / math.sqrt(len(values))) if spread > 0 else 0.0
        print(f"{name}: mean difference {mean:+.4f} levels, z {z:+.2f}")
        if abs(z) > 4:
            failures.append(f"the {name} channel is biased by {mean:+.3f} levels (z {z:+.1f})")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
