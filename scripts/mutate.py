#!/usr/bin/env python3
"""Looks for behaviour that no test notices: makes one-line changes to a source file, one at a
time (a comparison flipped, a constant changed, a call dropped, a logical operator swapped),
rebuilds, runs the tests and lists every change that the tests let through.

    scripts/mutate.py game/flow/FinishLevelHandler.cpp --target game_flow_tests \\
        --test 'ctest --test-dir build/release -L game -R "Finish|Progression"'

A listed change is a place to look at, not a verdict: some changes are equivalent (they do not
alter what the code does) and some are caught only by the level check. The file is always put
back as it was, also when the run is interrupted.
"""

import argparse
import random
import re
import subprocess
import sys
import time
from pathlib import Path

FLIPS = {"<=": ">", ">=": "<", "<": ">=", ">": "<=", "==": "!=", "!=": "=="}
# A comparison operator with spaces around it (the code's style), not part of <<, >>, -> or templates.
COMPARE = re.compile(r"(?<=\s)(<=|>=|==|!=|<|>)(?=\s)")
LOGIC = re.compile(r"(?<=\s)(&&|\|\|)(?=\s)")
NUMBER = re.compile(r"(?<![\w.])(\d+\.\d*|\d*\.\d+|\d+)(f?)(?![\w.])")
CALL = re.compile(r"^(\s*)((?:[A-Za-z_][\w:]*(?:\.|->))*[A-Za-z_][\w:]*\(.*\));\s*(//.*)?$")
SKIP_CALL = re.compile(r"^\s*(return|co_return|co_await|delete|throw|if|for|while|switch|case)\b")


def strip_strings(line):
    """The line with string and character literals blanked, so nothing inside them is mutated."""
    return re.sub(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'', lambda m: " " * len(m.group(0)), line)


def code_part(line):
    """Where the code of a line ends: before a // comment outside strings."""
    blank = strip_strings(line)
    i = blank.find("//")
    return len(line) if i < 0 else i


def mutants(lines):
    """Every one-line change: (line index, kind, new line, description)."""
    out = []
    in_block_comment = False
    for i, line in enumerate(lines):
        stripped = line.strip()
        if in_block_comment:
            if "*/" in stripped:
                in_block_comment = False
            continue
        if stripped.startswith("/*"):
            in_block_comment = "*/" not in stripped
            continue
        if not stripped or stripped.startswith(("//", "#", "static_assert", "template")):
            continue
        end = code_part(line)
        blank = strip_strings(line[:end])
        for m in COMPARE.finditer(blank):
            op = m.group(1)
            new = line[: m.start()] + FLIPS[op] + line[m.end():]
            out.append((i, "compare", new, f"{op} -> {FLIPS[op]}"))
        for m in LOGIC.finditer(blank):
            op = m.group(1)
            other = "||" if op == "&&" else "&&"
            out.append((i, "logic", line[: m.start()] + other + line[m.end():], f"{op} -> {other}"))
        for m in NUMBER.finditer(blank):
            text, suffix = m.group(1), m.group(2)
            if "." in text:
                value = float(text)
                changed = f"{value * 1.5 if value != 0 else 0.5:g}"
                if "." not in changed and "e" not in changed:
                    changed += ".0"
            else:
                changed = str(int(text) + 1)
            new = line[: m.start()] + changed + suffix + line[m.end():]
            out.append((i, "constant", new, f"{text}{suffix} -> {changed}{suffix}"))
        call = CALL.match(line)
        if call and not SKIP_CALL.match(line) and "=" not in strip_strings(call.group(2)).split("(")[0]:
            out.append((i, "call", call.group(1) + ";  // dropped\n", f"dropped {call.group(2).strip()[:60]}"))
    return out


def run(cmd, cwd, timeout):
    try:
        p = subprocess.run(cmd, cwd=cwd, shell=isinstance(cmd, str), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=timeout)
        return p.returncode == 0
    except subprocess.TimeoutExpired:
        return False


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("file", help="source file to change, relative to the repository")
    ap.add_argument("--target", action="append", required=True,
                    help="CMake target(s) to rebuild after each change (the module's test program)")
    ap.add_argument("--test", required=True, help="shell command that runs the module's tests (exit 0: pass)")
    ap.add_argument("--build-dir", default="build/release")
    ap.add_argument("--kinds", default="compare,logic,constant,call", help="comma-separated kinds of change")
    ap.add_argument("--lines", help="only lines FROM-TO (1-based)")
    ap.add_argument("--max", type=int, default=0, help="try at most this many changes, picked by --seed")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=6, help="build jobs")
    ap.add_argument("--timeout", type=float, default=300, help="seconds for one build or test run")
    args = ap.parse_args()

    root = Path(__file__).resolve().parent.parent
    path = root / args.file
    original = path.read_text()
    lines = original.splitlines(keepends=True)
    kinds = set(args.kinds.split(","))
    todo = [m for m in mutants(lines) if m[1] in kinds]
    if args.lines:
        lo, hi = (int(x) for x in args.lines.split("-"))
        todo = [m for m in todo if lo <= m[0] + 1 <= hi]
    if args.max and len(todo) > args.max:
        todo = sorted(random.Random(args.seed).sample(todo, args.max), key=lambda m: m[0])

    build = ["cmake", "--build", args.build_dir, "-j", str(args.jobs)]
    for t in args.target:
        build += ["--target", t]
    if not run(build, root, args.timeout) or not run(args.test, root, args.timeout):
        print("mutate: the tests do not pass on the unchanged file; fix that first", file=sys.stderr)
        return 2

    survivors, killed, broken = [], 0, 0
    start = time.time()
    try:
        for n, (i, kind, new, what) in enumerate(todo, 1):
            changed = lines[:i] + [new] + lines[i + 1:]
            path.write_text("".join(changed))
            if not run(build, root, args.timeout):
                broken += 1  # does not compile: not a behaviour change
                verdict = "does not build"
            elif run(args.test, root, args.timeout):
                survivors.append((i + 1, kind, what, lines[i].strip()))
                verdict = "NOT NOTICED"
            else:
                killed += 1
                verdict = "noticed"
            print(f"[{n}/{len(todo)}] {args.file}:{i + 1} {kind}: {what}: {verdict}", flush=True)
    finally:
        path.write_text(original)
        run(build, root, args.timeout)

    print(f"\n{args.file}: {len(todo)} changes, {killed} noticed, {len(survivors)} not noticed, "
          f"{broken} did not build ({time.time() - start:.0f} s)")
    for line, kind, what, text in survivors:
        print(f"  {args.file}:{line} {kind}: {what}    | {text[:90]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
