#!/usr/bin/env python3
"""Draws the game's icon: a winch wheel with a rope hanging to a ring, on the game's dark
background. Two kinds:

  any       the drawing on a rounded square, transparent corners (home screens that show the
            picture as it is, desktop launchers);
  maskable  the background to every edge and the drawing shrunk into the middle 80 % circle,
            the safe zone a launcher's mask (circle, squircle, rounded square) never cuts.

  web-icons.py OUT                 icon-192/512.png (any) and icon-maskable-192/512.png in OUT
  web-icons.py --hicolor OUT NAME  OUT/<N>x<N>/apps/NAME.png, N = 48, 64, 128, 256, 512 (any)"""
import math
import os
import struct
import sys
import zlib

BG = (29, 34, 48)
ROPE = (230, 180, 90)
WHEEL = (120, 170, 230)


def png(path, size, pixel):
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            rows.extend(pixel((x + 0.5) / size, (y + 0.5) / size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


def drawing(u, v):
    """The wheel, the rope and its ring in the unit square; None where the background shows."""
    r = math.hypot(u - 0.5, v - 0.3)
    if 0.13 < r < 0.19 or r < 0.04:
        return WHEEL
    if abs(u - 0.66) < 0.025 and 0.3 < v < 0.72:
        return ROPE
    if 0.045 < math.hypot(u - 0.66, v - 0.78) < 0.075:
        return ROPE
    return None


def any_icon(u, v):
    # A rounded square 2 % in from the edges with corners of radius 0.18.
    m, rad = 0.02, 0.18
    cx = min(max(u, m + rad), 1 - m - rad)
    cy = min(max(v, m + rad), 1 - m - rad)
    if math.hypot(u - cx, v - cy) > rad:
        return (0, 0, 0, 0)
    return (drawing(u, v) or BG) + (255,)


def maskable_icon(u, v):
    s = 0.8  # the drawing fits the middle 80 % (its farthest point 0.4 of the size from the centre)
    return (drawing(0.5 + (u - 0.5) / s, 0.5 + (v - 0.5) / s) or BG) + (255,)


def main(argv):
    if len(argv) >= 3 and argv[0] == "--hicolor":
        out, name = argv[1], argv[2]
        for size in (48, 64, 128, 256, 512):
            folder = os.path.join(out, f"{size}x{size}", "apps")
            os.makedirs(folder, exist_ok=True)
            png(os.path.join(folder, f"{name}.png"), size, any_icon)
        return
    if len(argv) != 1:
        sys.exit(__doc__)
    for size in (192, 512):
        png(os.path.join(argv[0], f"icon-{size}.png"), size, any_icon)
        png(os.path.join(argv[0], f"icon-maskable-{size}.png"), size, maskable_icon)


if __name__ == "__main__":
    main(sys.argv[1:])
