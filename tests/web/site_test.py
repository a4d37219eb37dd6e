#!/usr/bin/env python3
"""The browser build as a site (build/web after make web): the service worker keeps exactly the
files the page loads; every large file has precompressed copies that decode to it; the zip holds
the whole folder; the manifest has separate "any" and "maskable" icons of the sizes it says, the
maskable one drawn inside its safe zone; the page lets the player zoom and describes itself.

  site_test.py --web build/web --zip build/ropepose-web.zip"""
import argparse
import gzip
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def read_png(path):
    """(width, height, rows of RGBA tuples) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and ctype in (2, 6), f"{path}: unexpected PNG kind"
            bpp = 4 if ctype == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + bpp]) + ((255,) if bpp == 3 else ()) for x in range(w)])
        prev = line
    return w, h, rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--web", required=True)
    ap.add_argument("--zip", required=True)
    a = ap.parse_args()
    web = a.web
    if not check(os.path.isfile(os.path.join(web, "ropepose.wasm")), f"{web} holds a browser build (make web)"):
        return 1
    files = sorted(n for n in os.listdir(web) if os.path.isfile(os.path.join(web, n)))
    originals = [n for n in files if not n.endswith((".gz", ".br"))]

    # The service worker's list: what the page loads, nothing missing, nothing that is not there.
    with open(os.path.join(web, "sw.js")) as f:
        sw = f.read()
    m = re.search(r"const FILES = \[(.*?)\];", sw, re.S)
    listed = re.findall(r'"([^"]+)"', m.group(1)) if m else []
    check(re.search(r'const CACHE = "ropepose-[0-9a-f]{16}";', sw) is not None, "the offline copy is named after the build")
    with open(os.path.join(web, "manifest.webmanifest")) as f:
        manifest = json.load(f)
    with open(os.path.join(web, "index.html")) as f:
        page = f.read()
    needed = {"index.html", "manifest.webmanifest"}
    needed |= {n for n in originals if n.endswith((".wasm", ".data")) or (n.endswith(".js") and n != "sw.js")}
    needed |= {i["src"] for i in manifest["icons"]}
    needed |= set(re.findall(r'<link rel="(?:icon|apple-touch-icon)" href="([^"]+)"', page))
    needed |= set(re.findall(r'<script[^>]* src="([^"]+)"', page))
    cached = {("index.html" if n == "./" else n) for n in listed}
    check("./" in listed, "the service worker keeps the page's own address ./")
    check(not (needed - cached), f"the service worker keeps every file the page loads (missing: {sorted(needed - cached)})")
    check(not (cached - set(originals)), f"every file the service worker keeps is built (absent: {sorted(cached - set(originals))})")

    # Precompressed copies.
    brotli = shutil.which("brotli")
    large = [n for n in originals if n.endswith((".html", ".js", ".wasm", ".data", ".webmanifest"))
             and os.path.getsize(os.path.join(web, n)) >= 1024]
    check({"ropepose.wasm", "ropepose.data", "ropepose.js", "index.html"} <= set(large), "the large files are there")
    for n in large:
        p = os.path.join(web, n)
        with open(p, "rb") as f:
            raw = f.read()
        kinds = [("gz", lambda q: gzip.decompress(open(q, "rb").read()))]
        if brotli:
            kinds.append(("br", lambda q: subprocess.run([brotli, "-d", "-c", q], check=True, capture_output=True).stdout))
        for ext, decode in kinds:
            q = f"{p}.{ext}"
            if check(os.path.isfile(q), f"{n}.{ext} is written"):
                check(decode(q) == raw and os.path.getsize(q) < len(raw), f"{n}.{ext} decodes to {n} and is smaller")
                check(os.stat(q).st_mode & 0o044 == 0o044, f"{n}.{ext} can be read by a web server's own user")
    stale = [n for n in files if n.endswith((".gz", ".br")) and n[:-3] not in large]
    check(not stale, f"no copy without its file (found: {stale})")

    # The zip for a static host: the whole folder, sound.
    if check(os.path.isfile(a.zip), f"{os.path.basename(a.zip)} is written"):
        with zipfile.ZipFile(a.zip) as z:
            check(sorted(z.namelist()) == files, "the zip holds every file of the site, and only those")
            check(z.testzip() is None, "the zip's files read back whole")

    # Icons: one per purpose, the sizes they claim, the maskable drawing inside the safe zone
    # (the middle circle of 80 % of the side) on a background that reaches every edge.
    purposes = [i.get("purpose", "any") for i in manifest["icons"]]
    check(all(p in ("any", "maskable") for p in purposes), f"each icon has one purpose (found {purposes})")
    check("any" in purposes and "maskable" in purposes, "there are both \"any\" and \"maskable\" icons")
    for icon in manifest["icons"]:
        w, h, rows = read_png(os.path.join(web, icon["src"]))
        check(f"{w}x{h}" == icon["sizes"], f"{icon['src']} is {icon['sizes']} (it is {w}x{h})")
        if icon.get("purpose") == "maskable":
            bg = rows[0][0]
            outside = [(x, y) for y in range(h) for x in range(w)
                       if ((x + 0.5 - w / 2) ** 2 + (y + 0.5 - h / 2) ** 2) ** 0.5 > 0.4 * w and rows[y][x] != bg]
            check(bg[3] == 255 and not outside,
                  f"{icon['src']}: opaque background to the edges, the drawing inside the safe zone ({len(outside)} pixels out)")
        else:
            check(rows[0][0][3] == 0, f"{icon['src']}: the \"any\" icon has transparent corners, a shape of its own")

    # The page: zoom allowed, a description.
    vp = re.search(r'<meta name="viewport" content="([^"]*)"', page)
    check(vp is not None and "user-scalable=no" not in vp.group(1) and "maximum-scale" not in vp.group(1),
          "the viewport lets the player zoom")
    check(re.search(r'#canvas \{[^}]*touch-action: none', page) is not None, "the canvas keeps touch-action: none")
    desc = re.search(r'<meta name="description" content="([^"]+)"', page)
    check(desc is not None and len(desc.group(1)) >= 50, "the page has a description")
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
