#!/usr/bin/env python3
"""Writes the two static textures of the land passes into data/DataFarvoyage/img/land/:

- LandNoise256.png: 256x256 RGBA, the random lattice of the far land's value noise in red (one seeded
  byte per texel; green, blue and alpha are further random bytes that nothing reads yet).
- LandPatch32.png: 32x32 RGBA patches of the near ground. A smooth periodic height lattice L (32x32,
  wrapping, the same in every direction) is stored so that texel (c, r) holds L(c, r), L(c+1, r), L(c, r+1), L(c+1, r+1) in red,
  green, blue and alpha: the four corners of a bilinear patch, shared with its neighbours, so the
  ground is continuous across texels and across the tile's edges.

Rows are counted as the engine's textures count them (row 0 at the bottom: the image loader puts
the file's last row first), so the file is written top row last. Both passes and the CPU sampler
address texels by index, never through filtering. Pure standard library, seeded: the same script
writes the same bytes. Made from nothing but seeded noise; dedicated to the public domain (CC0 1.0).

    scripts/make-land.py
"""

import math
import os
import random
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "DataFarvoyage", "img", "land")


def write_png(path, width, height, rows_bottom_first):
    """rows_bottom_first[r] is a bytes row of RGBA for texture row r (0 = bottom)."""
    raw = b"".join(b"\x00" + bytes(row) for row in reversed(rows_bottom_first))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def noise_image():
    rng = random.Random(0x1A2B)
    rows = []
    for _ in range(256):
        rows.append([rng.randrange(256) for _ in range(256 * 4)])
    write_png(os.path.join(OUT, "LandNoise256.png"), 256, 256, rows)


def patch_image(size=32):
    rng = random.Random(0x51DE)

    # Periodic smooth heights without a direction of their own: wrapping cosine waves of every whole
    # frequency vector up to a radius, random phases and weights falling with the frequency, so
    # the ground shows neither streaks nor a pattern within the tile.
    waves = []
    for fy in range(-7, 8):
        for fx in range(-7, 8):
            f = math.hypot(fx, fy)
            if f < 1 or f > 7 or (fy, fx) < (0, 0):
                continue
            waves.append((fx, fy, rng.uniform(0, 2 * math.pi), rng.gauss(0.0, 1.0) * f ** -1.6))
    lattice = [[0.0] * size for _ in range(size)]
    for r in range(size):
        for c in range(size):
            v = 0.0
            for fx, fy, phase, amplitude in waves:
                v += amplitude * math.cos(2 * math.pi * (fx * c + fy * r) / size + phase)
            lattice[r][c] = v
    lo = min(min(row) for row in lattice)
    hi = max(max(row) for row in lattice)
    heights = [[int(round(255 * (v - lo) / (hi - lo))) for v in row] for row in lattice]

    rows = []
    for r in range(size):
        row = []
        for c in range(size):
            c1, r1 = (c + 1) % size, (r + 1) % size
            row += [heights[r][c], heights[r][c1], heights[r1][c], heights[r1][c1]]
        rows.append(row)
    write_png(os.path.join(OUT, "LandPatch32.png"), size, size, rows)


def main():
    os.makedirs(OUT, exist_ok=True)
    noise_image()
    patch_image()


if __name__ == "__main__":
    main()
