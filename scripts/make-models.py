#!/usr/bin/env python3
"""Writes the show's small test models into data/DataFarvoyage/meshes/:

- station.obj + station.mtl: a space station of our own, an octagonal hull ring (quads), a box core
  (quads) and a pointed mast (triangles), in three groups with two materials.
- beacon.gltf + beacon.bin: a glTF 2.0 beacon, an octahedron on a child node under a turning parent,
  with an external buffer, normals and a rotation animation from 0 to 4 seconds.

Everything is computed here; the files are committed, so this runs only when they are to be made again.
The output is deterministic (fixed formatting, no time stamps). The models are dedicated to the public
domain (CC0 1.0, see meshes/MODELS.LICENSE.txt).
"""
import json
import math
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "DataFarvoyage", "meshes")


def fmt(v):
    return ("%.4f" % v).rstrip("0").rstrip(".") if v != 0 else "0"


def write_obj():
    lines = ["# Farvoyage station, written by scripts/make-models.py", "mtllib station.mtl"]
    verts = []

    def vertex(x, y, z):
        verts.append((x, y, z))
        lines.append("v %s %s %s" % (fmt(x), fmt(y), fmt(z)))
        return len(verts)

    # The ring: 8 segments, inner radius 14, outer 18, half depth 2.
    lines.append("o ring")
    lines.append("usemtl hull")
    ring = []
    for i in range(8):
        a = 2 * math.pi * i / 8
        c, s = math.cos(a), math.sin(a)
        ring.append([vertex(r * c, r * s, z) for r in (14.0, 18.0) for z in (-2.0, 2.0)])
    for i in range(8):
        a, b = ring[i], ring[(i + 1) % 8]
        # a[0] inner back, a[1] inner front, a[2] outer back, a[3] outer front
        lines.append("f %d %d %d %d" % (a[1], b[1], b[3], a[3]))  # front
        lines.append("f %d %d %d %d" % (a[2], b[2], b[0], a[0]))  # back
        lines.append("f %d %d %d %d" % (a[3], b[3], b[2], a[2]))  # outer
        lines.append("f %d %d %d %d" % (a[0], b[0], b[1], a[1]))  # inner
    # The core: a box of half size 5 with face normals, and four spokes to the ring as thin boxes.
    lines.append("g core")
    lines.append("usemtl glow")
    for n in ((1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)):
        lines.append("vn %d %d %d" % n)
    box = [vertex(x, y, z) for x in (-5, 5) for y in (-5, 5) for z in (-5, 5)]
    faces = [((4, 6, 7, 5), 1), ((0, 1, 3, 2), 2), ((2, 3, 7, 6), 3), ((0, 4, 5, 1), 4), ((1, 5, 7, 3), 5),
             ((0, 2, 6, 4), 6)]
    for quad, normal in faces:
        lines.append("f " + " ".join("%d//%d" % (box[k], normal) for k in quad))
    # The mast: a pyramid on top of the core, written with negative indices.
    lines.append("g mast")
    for p in ((-2, 5, -2), (2, 5, -2), (2, 5, 2), (-2, 5, 2), (0, 16, 0)):
        vertex(*p)
    for a, b in ((-5, -4), (-4, -3), (-3, -2), (-2, -5)):
        lines.append("f %d %d -1" % (a, b))
    with open(os.path.join(ROOT, "station.obj"), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(ROOT, "station.mtl"), "w", newline="\n") as f:
        f.write("# Farvoyage station materials\nnewmtl hull\nKa 0.1 0.1 0.1\nKd 0.4 0.6 0.9\nKs 1 1 1\nNs 32\n"
                "illum 2\n\nnewmtl glow\nKd 1 0.6 0.2\nd 1\nillum 1\n")


def write_gltf():
    # Octahedron of radius 8: 8 faces with their own vertices and flat normals.
    tips = [(8, 0, 0), (-8, 0, 0), (0, 8, 0), (0, -8, 0), (0, 0, 8), (0, 0, -8)]
    faces = []
    for sx in (0, 1):
        for sy in (2, 3):
            for sz in (4, 5):
                a, b, c = tips[sx], tips[sy], tips[sz]
                n = [a[i] + b[i] + c[i] for i in range(3)]
                # Counter-clockwise seen from outside.
                cross = [(b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
                         (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
                         (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])]
                if sum(cross[i] * n[i] for i in range(3)) < 0:
                    b, c = c, b
                faces.append((a, b, c, n))
    positions, normals, indices = b"", b"", b""
    for k, (a, b, c, n) in enumerate(faces):
        length = math.sqrt(sum(v * v for v in n))
        for p in (a, b, c):
            positions += struct.pack("<3f", *p)
            normals += struct.pack("<3f", *(v / length for v in n))
        indices += struct.pack("<3H", 3 * k, 3 * k + 1, 3 * k + 2)
    indices += b"\0\0"  # 4-byte alignment for what follows
    times = struct.pack("<5f", 0, 1, 2, 3, 4)
    rotations = b""
    for i in range(5):
        half = math.pi * i / 4  # a full turn about y over 4 seconds
        rotations += struct.pack("<4f", 0, math.sin(half), 0, math.cos(half))
    blob = positions + normals + indices + times + rotations
    offsets = [0, len(positions), len(positions) + len(normals), len(positions) + len(normals) + len(indices),
               len(positions) + len(normals) + len(indices) + len(times)]
    lengths = [len(positions), len(normals), 48, len(times), len(rotations)]
    model = {
        "asset": {"version": "2.0", "generator": "Farvoyage make-models.py"},
        "buffers": [{"uri": "beacon.bin", "byteLength": len(blob)}],
        "bufferViews": [{"buffer": 0, "byteOffset": o, "byteLength": l} for o, l in zip(offsets, lengths)],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 24, "type": "VEC3", "min": [-8, -8, -8],
             "max": [8, 8, 8]},
            {"bufferView": 1, "componentType": 5126, "count": 24, "type": "VEC3"},
            {"bufferView": 2, "componentType": 5123, "count": 24, "type": "SCALAR"},
            {"bufferView": 3, "componentType": 5126, "count": 5, "type": "SCALAR", "min": [0], "max": [4]},
            {"bufferView": 4, "componentType": 5126, "count": 5, "type": "VEC4"},
        ],
        "meshes": [{"name": "octahedron",
                    "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2}]}],
        "nodes": [{"name": "turntable", "children": [1], "translation": [-30, 0, 0]},
                  {"name": "beacon", "mesh": 0, "translation": [0, 10, 0], "scale": [1, 1.5, 1]}],
        "animations": [{"name": "spin", "samplers": [{"input": 3, "output": 4}],
                        "channels": [{"sampler": 0, "target": {"node": 0, "path": "rotation"}}]}],
        "scenes": [{"nodes": [0]}],
        "scene": 0,
    }
    with open(os.path.join(ROOT, "beacon.bin"), "wb") as f:
        f.write(blob)
    with open(os.path.join(ROOT, "beacon.gltf"), "w", newline="\n") as f:
        json.dump(model, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    os.makedirs(ROOT, exist_ok=True)
    write_obj()
    write_gltf()
