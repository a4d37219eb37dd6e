#!/usr/bin/env python3
"""Draws the home-screen icons (192 and 512 pixels): a winch wheel with a rope hanging to a ring,
on the game's dark background. Writes icon-192.png and icon-512.png into the given folder."""
import math
import struct
import sys
import zlib


def png(path, size, pixel):
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            rows.extend(pixel(x / size, y / size))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


def icon(u, v):
    bg = (29, 34, 48)
    rope = (230, 180, 90)
    wheel = (120, 170, 230)
    dx, dy = u - 0.5, v - 0.3
    r = math.hypot(dx, dy)
    if 0.13 < r < 0.19:
        return wheel
    if r < 0.04:
        return wheel
    if abs(u - 0.66) < 0.025 and 0.3 < v < 0.72:
        return rope
    rx, ry = u - 0.66, v - 0.78
    if 0.045 < math.hypot(rx, ry) < 0.075:
        return rope
    return bg


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    for size in (192, 512):
        png(f"{out}/icon-{size}.png", size, icon)
