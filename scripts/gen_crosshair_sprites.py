#!/usr/bin/env python3
"""Writes the crosshair sprites to content/textures/ui/ (run from the repository top; the output is
committed): the normal crosshair, the hit marker and the scope picture, white on transparent, drawn
here with anti-aliased distance fields so that they need no image library.
"""
import math
import os
import struct
import zlib

OUT = "content/textures/ui"


def png(path, size, alpha_at):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            a = max(0.0, min(1.0, alpha_at(x + 0.5 - size / 2, y + 0.5 - size / 2)))
            row += bytes([255, 255, 255, int(a * 255)])
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def segment(px, py, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    d = math.hypot(px - (ax + t * dx), py - (ay + t * dy))
    return half_width + 0.5 - d


def crosshair(x, y):
    arms = [(0, 6, 0, 22), (0, -6, 0, -22), (6, 0, 22, 0), (-6, 0, -22, 0)]
    return max(segment(x, y, *a, 1.2) for a in arms)


def hit(x, y):
    arms = [(5, 5, 16, 16), (-5, 5, -16, 16), (5, -5, 16, -16), (-5, -5, -16, -16)]
    return max(segment(x, y, *a, 1.6) for a in arms)


def scope(x, y):
    r = math.hypot(x, y)
    ring = 1.5 + 0.5 - abs(r - 120)
    outside = (r - 121) / 2.0  # dark outside the lens is drawn by the tint; here: opaque
    lines = max(segment(x, y, -118, 0, -8, 0, 0.8), segment(x, y, 8, 0, 118, 0, 0.8),
                segment(x, y, 0, -118, 0, -8, 0.8), segment(x, y, 0, 8, 0, 118, 0.8))
    return max(ring, outside, lines)


def main():
    os.makedirs(OUT, exist_ok=True)
    png(os.path.join(OUT, "crosshair.png"), 48, crosshair)
    png(os.path.join(OUT, "crosshair_hit.png"), 40, hit)
    png(os.path.join(OUT, "crosshair_scope.png"), 256, scope)


if __name__ == "__main__":
    main()
