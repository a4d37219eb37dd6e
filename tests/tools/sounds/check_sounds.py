#!/usr/bin/python3
"""Runs the sound generator into a scratch folder twice and checks that both runs and the shipped
files are byte for byte the same set. Usage: check_sounds.py GENERATOR SHIPPED_DIR SCRATCH_DIR"""

import filecmp
import os
import shutil
import subprocess
import sys


def generate(generator, out):
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([sys.executable, generator, "--out", out], check=True, stdout=subprocess.DEVNULL)
    return sorted(os.listdir(out))


def main():
    generator, shipped, scratch = sys.argv[1:4]
    first = generate(generator, os.path.join(scratch, "a"))
    second = generate(generator, os.path.join(scratch, "b"))
    problems = []
    if not first:
        problems.append("the generator wrote no files")
    wavs = sorted(f for f in os.listdir(shipped) if f.endswith(".wav"))
    if first != wavs:
        problems.append("generated %s but %s ships %s" % (first, shipped, wavs))
    for name in first:
        a, b = os.path.join(scratch, "a", name), os.path.join(scratch, "b", name)
        if not filecmp.cmp(a, b, shallow=False):
            problems.append("%s differs between two runs" % name)
        s = os.path.join(shipped, name)
        if os.path.exists(s) and not filecmp.cmp(a, s, shallow=False):
            problems.append("%s differs from the shipped %s (re-run tools/sounds/make_sounds.py)" % (name, s))
    for p in problems:
        print("sounds:", p)
    if not problems:
        print("sounds: %d files reproduced byte for byte" % len(first))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
