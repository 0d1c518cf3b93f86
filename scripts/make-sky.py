#!/usr/bin/env python3
"""Writes the show's deep-space sky, data/DataFarvoyage/cube/deepspace-CANVAS.png: a cross of
4 x 3 cells of 1024 pixels holding the six faces of a cube map. A face spans 90 degrees, about 1250
pixels of a 1280 x 720 picture at the approach's field of view: smaller faces are magnified into a
soft sky whose one-texel stars smear into blobs.

Every texel is coloured from its own 3D view direction: a dim nebula from fractal value noise on
the unit sphere, and stars placed as random directions. The field is one function of the
direction, so neighbouring faces agree along their shared edges and the sky shows no seam.
Plain Python (zlib writes the PNG), seeded, with no time stamps: the same run gives the same bytes.
The picture is dedicated to the public domain (CC0 1.0, see img/IMAGES.LICENSE.txt).

    scripts/make-sky.py
"""

import math
import multiprocessing
import os
import random
import struct
import zlib

CELL = 1024
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "DataFarvoyage", "cube", "deepspace-CANVAS.png")

# The loader reads the digit before "-CANVAS" from the file name ('e' of "deepspace" here, so 1):
# the front face (+Z) sits in that column of the middle row, +X right of it, -Z two columns on,
# -X left of it, +Y above and -Y below it. Cells are copied into the faces unflipped, so the top
# row of a cell is the face's t = 0 row.
FRONT = ord("deepspace-CANVAS.png"[-12]) & 3
CELLS = {  # face: (column, row)
    "px": ((FRONT + 1) % 4, 1),
    "nx": ((FRONT - 1) % 4, 1),
    "py": (FRONT, 0),
    "ny": (FRONT, 2),
    "pz": (FRONT, 1),
    "nz": ((FRONT + 2) % 4, 1),
}


def direction(face, sc, tc):
    """The cube map lookup's direction for face coordinates sc, tc in [-1, 1] (GL's face table)."""
    return {
        "px": (1.0, -tc, -sc),
        "nx": (-1.0, -tc, sc),
        "py": (sc, 1.0, tc),
        "ny": (sc, -1.0, -tc),
        "pz": (sc, -tc, 1.0),
        "nz": (-sc, -tc, -1.0),
    }[face]


def project(face, x, y, z):
    """Where the direction (x, y, z) lands on the plane of a face, as (s, t) in texels (the
    inverse of direction()); None when it points away from that face."""
    m, sc, tc = {
        "px": (x, -z, -y),
        "nx": (-x, z, -y),
        "py": (y, x, z),
        "ny": (-y, x, -z),
        "pz": (z, x, -y),
        "nz": (-z, -x, -y),
    }[face]
    if m <= 1e-6:
        return None
    return (sc / m + 1.0) * 0.5 * CELL - 0.5, (tc / m + 1.0) * 0.5 * CELL - 0.5


# ---- value noise on a 3D lattice ----

PERM = list(range(256))
random.Random(8227).shuffle(PERM)
PERM += PERM
VALUES = [random.Random(9311 + i).random() for i in range(256)]


def lattice(i, j, k):
    return VALUES[PERM[PERM[PERM[i & 255] + (j & 255)] + (k & 255)]]


def value_noise(x, y, z):
    xi, yi, zi = math.floor(x), math.floor(y), math.floor(z)
    fx, fy, fz = x - xi, y - yi, z - zi
    # Quintic fade: no creases at lattice planes.
    u = fx * fx * fx * (fx * (fx * 6 - 15) + 10)
    v = fy * fy * fy * (fy * (fy * 6 - 15) + 10)
    w = fz * fz * fz * (fz * (fz * 6 - 15) + 10)

    def lerp(a, b, t):
        return a + (b - a) * t

    x00 = lerp(lattice(xi, yi, zi), lattice(xi + 1, yi, zi), u)
    x10 = lerp(lattice(xi, yi + 1, zi), lattice(xi + 1, yi + 1, zi), u)
    x01 = lerp(lattice(xi, yi, zi + 1), lattice(xi + 1, yi, zi + 1), u)
    x11 = lerp(lattice(xi, yi + 1, zi + 1), lattice(xi + 1, yi + 1, zi + 1), u)
    return lerp(lerp(x00, x10, v), lerp(x01, x11, v), w)


def fbm(x, y, z, octaves=5):
    total, amplitude, frequency, norm = 0.0, 1.0, 1.0, 0.0
    for o in range(octaves):
        # Each octave shifted so that lattice points of the octaves do not line up.
        total += amplitude * value_noise(x * frequency + 17.3 * o, y * frequency + 5.1 * o, z * frequency + 31.7 * o)
        norm += amplitude
        amplitude *= 0.5
        frequency *= 2.03
    return total / norm


def nebula(x, y, z):
    """Colour of the nebula in the unit direction (x, y, z): 0..255 floats."""
    # A slowly varying warp keeps the clouds from looking like a plain lattice.
    q = fbm(x * 1.3 + 4.0, y * 1.3, z * 1.3, 3)
    # Seven octaves: the finest still has detail at a face's texel size.
    d = fbm(x * 2.2 + q * 1.5, y * 2.2 - q, z * 2.2 + q * 0.7, 7)
    level = min(1.0, max(0.0, (d - 0.38) / 0.34))
    level = level * level * (0.85 + 0.15 * q)
    # Tint between a blue and a violet by a second broad field, as the six tints of the old faces.
    mix = fbm(x * 0.9 - 7.0, y * 0.9 + 3.0, z * 0.9, 2)
    tint = (0x38 + (0x50 - 0x38) * mix, 0x44 + (0x50 - 0x44) * (1.0 - mix), 0x98 + (0xa8 - 0x98) * mix)
    return [c * level for c in tint]


def render_row(job):
    face, j = job
    tc = (j + 0.5) / CELL * 2.0 - 1.0
    row = bytearray()
    for i in range(CELL):
        sc = (i + 0.5) / CELL * 2.0 - 1.0
        x, y, z = direction(face, sc, tc)
        n = 1.0 / math.sqrt(x * x + y * y + z * z)
        row += bytes(max(0, min(255, int(round(v)))) for v in nebula(x * n, y * n, z * n))
    return row


def stars(count, seed):
    """Random unit directions with a brightness, uniform over the sphere."""
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        z = rng.uniform(-1.0, 1.0)
        a = rng.uniform(0.0, 2.0 * math.pi)
        r = math.sqrt(1.0 - z * z)
        out.append((r * math.cos(a), r * math.sin(a), z, rng.uniform(0.4, 1.0) ** 1.5))
    return out


def write_png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        jobs = [(face, j) for face in CELLS for j in range(CELL)]
        rows = pool.map(render_row, jobs, chunksize=16)
    faces = {face: rows[k * CELL : (k + 1) * CELL] for k, face in enumerate(CELLS)}
    # Stars: a point of about one texel (a narrow bell over 3 x 3 texels) where the star's
    # direction meets each face plane, so a star on an edge is drawn on both faces that share it.
    for x, y, z, brightness in stars(3600, 4711):
        for face in CELLS:
            at = project(face, x, y, z)
            if at is None:
                continue
            px, py = at
            cx, cy = int(round(px)), int(round(py))
            for j in range(cy - 1, cy + 2):
                for i in range(cx - 1, cx + 2):
                    if 0 <= i < CELL and 0 <= j < CELL:
                        d2 = (i - px) ** 2 + (j - py) ** 2
                        a = min(1.0, 1.5 * brightness * math.exp(-d2 * 2.5))
                        row = faces[face][j]
                        # Screen blend with a faintly blue white.
                        for c, k in enumerate((0.92, 0.95, 1.0)):
                            v = row[3 * i + c]
                            row[3 * i + c] = max(0, min(255, int(round(255 - (255 - v) * (1.0 - a * k)))))
    width, height = 4 * CELL, 3 * CELL
    canvas = [bytearray(3 * width) for _ in range(height)]
    for face, (column, row) in CELLS.items():
        x0 = 3 * column * CELL
        for j in range(CELL):
            canvas[row * CELL + j][x0 : x0 + 3 * CELL] = faces[face][j]
    write_png(OUT, width, height, canvas)
    print("make-sky: wrote " + os.path.relpath(OUT))


if __name__ == "__main__":
    main()
