#!/usr/bin/env python3
"""Figures of the browser build: the page's transfer size (as it is, gzip and brotli), the time from navigation to
the first drawn frame in headless chromium (a phone: 390x844 CSS pixels at ratio 3), and the
median frame figures of level 11 in the browser beside the desktop build's, in the same run and
at the same drawing size (the desktop on SDL's offscreen driver). Each figure is printed under
its own name and only beside the desktop figure of the same name:
  frame_median_ms     the engine frame alone
  work_median_ms      events, the engine frame and its draw calls (in the browser the drawing
                      itself happens after the frame's callback, so it is not in this figure)
  interval_median_ms  from one frame's start to the next: in the browser the animation frames'
                      pace, drawing included; on the desktop the offscreen frame with presenting

  /usr/bin/python3 scripts/web-figures.py [--desktop build/release/app/ropepose]"""
import argparse
import gzip
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
from devtools import Browser  # noqa: E402


# The figures of a "frame-times" line, each measuring one thing (see app/FrameTimes.h).
FIGURES = ("frame_median_ms", "work_median_ms", "interval_median_ms")


def median_line(lines, level):
    for line in lines:
        if line.startswith("frame-times "):
            d = json.loads(line.split(" ", 1)[1])
            if d["level"] == level:
                return d
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--desktop", default=os.path.join(ROOT, "build", "release", "app", "ropepose"))
    ap.add_argument("--level", type=int, default=11)
    a = ap.parse_args()
    web = os.path.join(ROOT, "build", "web")
    total = {"raw": 0, "gzip": 0, "brotli": 0}
    for name in ("ropepose.wasm", "ropepose.js", "ropepose.data", "index.html"):
        path = os.path.join(web, name)
        with open(path, "rb") as f:
            raw = f.read()
        # What make serve sends: the precompressed copy make web wrote, else the file as it is.
        z = os.path.getsize(path + ".gz") if os.path.exists(path + ".gz") else len(gzip.compress(raw, 9))
        br = os.path.getsize(path + ".br") if os.path.exists(path + ".br") else None
        total["raw"] += len(raw)
        total["gzip"] += z
        total["brotli"] += br if br is not None else z
        print(f"transfer {name}: {len(raw) / 1024:.0f} KiB, gzip {z / 1024:.0f} KiB"
              + (f", brotli {br / 1024:.0f} KiB" if br is not None else ""))
    print(f"transfer total: {total['raw'] / 1024:.0f} KiB, gzip {total['gzip'] / 1024:.0f} KiB, "
          f"brotli {total['brotli'] / 1024:.0f} KiB")

    server = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "scripts", "serve.py"), "--port", "0"],
                              stdout=subprocess.PIPE, text=True, env=dict(os.environ, ROPEPOSE_SERVE_QUIET="1"))
    url = server.stdout.readline().strip().rsplit(" ", 1)[1]
    try:
        b = Browser(390, 844, 3)
        try:
            b.navigate(url)
            first = b.wait_console(lambda t: t.startswith("ropepose: first frame"), 90)
            print(f"first frame after navigation: {float(first.rsplit(' ', 1)[1]):.0f} ms")
            mark = len(b.console)
            b.navigate(f"{url}?level={a.level}&autoplay=1&frametimes=1")
            line = b.wait_console(lambda t: t.startswith("frame-times ") and f'"level": {a.level},' in t, 600, mark)
            web_median = json.loads(line.split(" ", 1)[1]) if line else None
        finally:
            b.close()
    finally:
        server.terminate()
        server.wait(10)

    with tempfile.TemporaryDirectory() as data:
        env = dict(os.environ, SDL_VIDEODRIVER=os.environ.get("SDL_VIDEODRIVER", "offscreen"), ROPEPOSE_NO_BROWSER="1")
        out = subprocess.run([a.desktop, "--level", str(a.level), "--autoplay", "--frame-times", "--size", "1170x2532",
                              "--frames", "3000", "--data-dir", data], capture_output=True, text=True, env=env).stdout
        native = median_line(out.splitlines(), a.level)
    for key in FIGURES:
        w = web_median.get(key) if web_median else None
        d = native.get(key) if native else None
        fmt = lambda v, line: f"{v:.3f} ms over {line['frames']} frames" if v is not None else "not measured"
        ratio = f", browser / desktop {w / d:.2f}x" if w is not None and d else ""
        print(f"level {a.level} {key} (1170x2532): browser {fmt(w, web_median)}; desktop {fmt(d, native)}{ratio}")


if __name__ == "__main__":
    main()
