#!/usr/bin/python3
"""Plots the level solver's difficulty score over the levels, from its --json output.

    build/release/tools/solver/level_solver --json /tmp/solver.json
    /usr/bin/python3 tools/solver/plot_difficulty.py /tmp/solver.json docs/difficulty.png

Unsolved levels (score -1) are marked in red at zero; trap levels are drawn as triangles.
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: plot_difficulty.py SOLVER.json OUT.png\n")
        return 2
    try:
        with open(argv[1]) as f:
            data = json.load(f)
        levels = data["levels"]
        rows = [(int(l["level"]), float(l["score"]), bool(l.get("trap", False)), bool(l["solved"]),
                 str(l.get("name", ""))) for l in levels]
    except (OSError, ValueError, KeyError, TypeError) as e:
        sys.stderr.write("plot_difficulty: %s: not the level solver's figures (%s)\n" % (argv[1], e))
        return 2
    if not rows:
        sys.stderr.write("plot_difficulty: %s has no levels\n" % argv[1])
        return 2
    rows.sort()
    fig, ax = plt.subplots(figsize=(8, 4), dpi=100)
    xs = [r[0] for r in rows]
    ys = [r[1] if r[3] else 0.0 for r in rows]
    ax.plot(xs, ys, color="#8a8a8a", linewidth=1, zorder=1)
    for x, y, trap, solved, _ in rows:
        ax.scatter([x], [y if solved else 0.0], marker="^" if trap else "o", s=60, zorder=2,
                   color="#c0392b" if not solved else ("#d68910" if trap else "#2e86c1"))
    ax.set_xticks(xs)
    ax.set_xlabel("level")
    ax.set_ylabel("difficulty score")
    ax.set_title("Difficulty by level (level solver)")
    ax.grid(True, alpha=0.3)
    ax.scatter([], [], marker="o", color="#2e86c1", label="level")
    ax.scatter([], [], marker="^", color="#d68910", label="trap level")
    ax.legend(loc="upper left")
    fig.tight_layout()
    fig.savefig(argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
