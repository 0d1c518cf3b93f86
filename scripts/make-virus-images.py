#!/usr/bin/env python3
"""Writes the virus seeds' pictures into data/DataFarvoyage/img/virus/:

- map0.png .. map3.png (256 x 256): continent masks, square like the colony's space. Land is opaque, in earthy colours; the sea is
  transparent, so the colony (which buds only where alpha reaches its HeightMin) spreads over the
  land. The land comes from seeded value noise, raised around the centre so that a colony started
  there has a continent to spread over and sunk towards the border, so that the coasts end inside
  the picture.
- logo0.png .. logo3.png (64 x 64): the colony's cell sprite, a round virus body with spikes, light
  grey on transparent so that the effect's colours tint it.
- cell0.png .. cell2.png (64 x 64): softer cells with a nucleus, for the cell texture seed.

Plain Python (zlib writes the PNG), seeded, without time stamps: the same run gives the same bytes.
The pictures are dedicated to the public domain (CC0 1.0, see img/IMAGES.LICENSE.txt).

    scripts/make-virus-images.py
"""

import math
import os
import random
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "DataFarvoyage", "img", "virus")
MAP_W, MAP_H = 256, 256
SPRITE = 64


def write_png(path, width, height, rows):
    """RGBA rows, top row first."""
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def smooth(t):
    return t * t * (3.0 - 2.0 * t)


def value_noise(rng, cells_x, cells_y):
    """A function of (u, v) in [0, 1) that wraps in u: bilinear value noise on a random lattice."""
    lattice = [[rng.random() for _ in range(cells_x)] for _ in range(cells_y + 1)]

    def at(u, v):
        x, y = u * cells_x, v * cells_y
        x0, y0 = int(math.floor(x)), min(int(math.floor(y)), cells_y - 1)
        fx, fy = smooth(x - x0), smooth(y - y0)
        x0 %= cells_x
        x1 = (x0 + 1) % cells_x
        a = lattice[y0][x0] * (1 - fx) + lattice[y0][x1] * fx
        b = lattice[y0 + 1][x0] * (1 - fx) + lattice[y0 + 1][x1] * fx
        return a * (1 - fy) + b * fy

    return at


def continent_map(seed):
    rng = random.Random(seed)
    octaves = [(value_noise(rng, 4 * 2 ** o, 4 * 2 ** o), 0.5 ** o) for o in range(5)]
    total = sum(w for _, w in octaves)
    sea_level = 0.56 + 0.04 * (rng.random() - 0.5)
    land = (rng.uniform(0.45, 0.6), rng.uniform(0.4, 0.5), rng.uniform(0.2, 0.3))
    high = (rng.uniform(0.75, 0.85), rng.uniform(0.7, 0.8), rng.uniform(0.55, 0.65))
    rows = []
    for j in range(MAP_H):
        v = (j + 0.5) / MAP_H
        # Ice-free poles would crowd the colony at the map's top and bottom edges: land thins there.
        pole = 1.0 - 0.35 * (2.0 * v - 1.0) ** 4
        row = []
        for i in range(MAP_W):
            u = (i + 0.5) / MAP_W
            centre = max(0.0, 1.0 - ((u - 0.5) ** 2 + (v - 0.5) ** 2) / 0.12)
            # Shown as a flat picture, land running off its edges would end in straight cuts: the
            # ground sinks towards the border, so every continent ends on a coast inside the map.
            border = min(u, 1.0 - u, v, 1.0 - v)
            sink = 0.4 * max(0.0, 1.0 - border / 0.16) ** 2
            h = sum(f(u, v) * w for f, w in octaves) / total * pole + 0.22 * centre - sink
            d = h - sea_level
            alpha = max(0.0, min(1.0, d * 25.0 + 0.5))  # a soft coast a few texels wide
            t = max(0.0, min(1.0, d * 6.0))
            colour = [land[c] * (1 - t) + high[c] * t for c in range(3)]
            if alpha <= 0.0:
                colour = [0.03, 0.06, 0.12]
            row += [int(255 * c + 0.5) for c in colour] + [int(255 * alpha + 0.5)]
        rows.append(row)
    return rows


def virus_logo(seed):
    rng = random.Random(seed)
    spikes = rng.choice([8, 10, 12, 14])
    body = rng.uniform(0.52, 0.62)
    spike_len = rng.uniform(0.22, 0.3)
    phase = rng.random() * math.tau
    rows = []
    for j in range(SPRITE):
        row = []
        for i in range(SPRITE):
            x = (i + 0.5) / SPRITE * 2.0 - 1.0
            y = (j + 0.5) / SPRITE * 2.0 - 1.0
            r = math.hypot(x, y)
            a = math.atan2(y, x) + phase
            # Body: a disc with a darker rim and a few pale spots.
            inside = max(0.0, min(1.0, (body - r) * SPRITE * 0.5))
            rim = max(0.0, 1.0 - abs(r - body + 0.04) * 18.0)
            spots = 0.5 + 0.5 * math.cos(3.0 * a) * math.cos(7.0 * r)
            grey = 0.75 + 0.2 * spots * (1.0 - r / body) - 0.35 * rim
            # Spikes: thin rays ending in knobs.
            ray = max(0.0, math.cos(a * spikes)) ** 40
            along = (r - body) / spike_len
            spike = ray if 0.0 <= along <= 1.0 else 0.0
            knob = math.hypot(r - body - spike_len, min(abs(math.sin(a * spikes * 0.5)), 1.0) * r * 2.0 / spikes)
            knob_a = max(0.0, min(1.0, (0.07 - knob) * SPRITE * 0.5))
            alpha = max(inside, spike * 0.9, knob_a)
            g = grey if inside > 0.0 else 0.85
            row += [int(255 * min(1.0, g)) for _ in range(3)] + [int(255 * alpha + 0.5)]
        rows.append(row)
    return rows


def cell_sprite(seed):
    rng = random.Random(seed)
    wobble = rng.randint(3, 6)
    amount = rng.uniform(0.03, 0.07)
    nucleus = (rng.uniform(-0.2, 0.2), rng.uniform(-0.2, 0.2), rng.uniform(0.18, 0.28))
    rows = []
    for j in range(SPRITE):
        row = []
        for i in range(SPRITE):
            x = (i + 0.5) / SPRITE * 2.0 - 1.0
            y = (j + 0.5) / SPRITE * 2.0 - 1.0
            r = math.hypot(x, y)
            edge = 0.85 + amount * math.sin(wobble * math.atan2(y, x))
            alpha = max(0.0, min(1.0, (edge - r) * 12.0)) * (0.55 + 0.45 * min(1.0, r / edge) ** 3)
            n = math.hypot(x - nucleus[0], y - nucleus[1]) / nucleus[2]
            grey = 0.9 - 0.45 * max(0.0, 1.0 - n * n)
            if n < 1.0:
                alpha = max(alpha, 0.9)
            row += [int(255 * grey) for _ in range(3)] + [int(255 * alpha + 0.5)]
        rows.append(row)
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    for k in range(4):
        write_png(os.path.join(OUT, f"map{k}.png"), MAP_W, MAP_H, continent_map(1000 + k))
        write_png(os.path.join(OUT, f"logo{k}.png"), SPRITE, SPRITE, virus_logo(2000 + k))
    for k in range(3):
        write_png(os.path.join(OUT, f"cell{k}.png"), SPRITE, SPRITE, cell_sprite(3000 + k))


if __name__ == "__main__":
    main()
