#!/usr/bin/env python3
"""Writes the 30 ship parts of the part catalogue into data/DataFarvoyage/mood/Spaceship/ as
"NN.<name>.part" files (version 1, with the polygon section), the same files into its .work/ folder
(the designer's reference copies, which the Starship Editor's RESET reads back), and their licence
note.

Axes of a part: x to starboard, y aft (the ship flies toward -y), z up; units of about 1 to 4 per
part. Each part is a few convex solids (boxes, bevelled lofts, cylinders, cones, plates) whose faces
are quads, triangles or polygons wound counter-clockwise seen from outside. Connectors sit on the
faces: column 2 of a connector's frame points outward (the way an attached part points), column 3
is its place on the face. Engines carry Reactor connectors (kind 0x100) at their nozzles pointing
aft; some parts carry a Light (0x200). Designer flags: 0x10 Hull (a ship may start from it), 0x08
Leaf (nothing attaches further), 0x01/0x02/0x04 may pitch, head or roll when attached.

A part grows on a free connector whose direction one of its own connectors faces. Blocks, engines
and most hulls carry no keel connector, so that nothing big stacks on the top of another part: tops
take bridges, guns and turrets, and only a few long hulls keep a keel for a landing strut.

The file layout, little-endian 32-bit fields: version, flags, connector count, per connector (name
length, name bytes, 16 floats of the frame column by column, kind), point count, x y z per point,
quad index count and words, triangle index count and words, edge index count and words, polygon word
count and words (per polygon its index count, then its indices). Flags bit 0x20 marks a part with a
Reactor, kinds carry the direction class of column 2 in bits 0-5, and the edges are every distinct
face edge in order of first appearance (polygons, quads, triangles), as the program's writer makes
them.

Everything is computed here; the files are committed, so this runs only when they are to be made
again. The output is deterministic. The parts are dedicated to the public domain (CC0 1.0, see
mood/Spaceship/PARTS.LICENSE.txt).
"""
import math
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "DataFarvoyage", "mood",
                    "Spaceship")

CAN_PITCH, CAN_HEAD, CAN_ROLL, LEAF, HULL, HAS_REACTOR = 0x01, 0x02, 0x04, 0x08, 0x10, 0x20
REACTOR, LIGHT = 0x100, 0x200

NAMES = ["hull.knuckle", "hull.joined", "hull.horse", "hull.lump", "Fin Wing", "G block", "Bridge.BeerBelly",
         "Bracket Engine", "Block Engine single", "Bridge-1", "eng.body.splt.001", "eng.body.split", "hull.beard",
         "hull.block_split", "hull.split", "Med Gun", "Small Gun.001", "Squirtgun", "Turret Set", "bridge.compact",
         "PE-Wing", "Fish Engine", "eng.strut.foot", "eng.strut.vacuum", "eng.body.Y-block", "Cube Engine", "Dog Ear",
         "double-block.001", "hull.cruise", "Fore-Bridge"]


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def normalize(a):
    n = math.sqrt(dot(a, a))
    return (a[0] / n, a[1] / n, a[2] / n)


def centroid(points):
    return tuple(sum(p[k] for p in points) / len(points) for k in range(3))


def newell(corners):
    """The area-weighted normal of a polygon, counter-clockwise seen from where it points."""
    n = (0.0, 0.0, 0.0)
    for i, a in enumerate(corners):
        b = corners[(i + 1) % len(corners)]
        n = (n[0] + (a[1] - b[1]) * (a[2] + b[2]), n[1] + (a[2] - b[2]) * (a[0] + b[0]),
             n[2] + (a[0] - b[0]) * (a[1] + b[1]))
    return n


def direction_bits(d):
    bits = 0
    if d[0] > 0.7:
        bits |= 0x10
    if d[0] < -0.7:
        bits |= 0x20
    if d[1] > 0.7:
        bits |= 0x02
    if d[1] < -0.7:
        bits |= 0x01
    if d[2] > 0.7:
        bits |= 0x08
    if d[2] < -0.7:
        bits |= 0x04
    return bits


class Part:
    def __init__(self, flags):
        self.flags = flags
        self.points = []
        self.quads = []
        self.triangles = []
        self.polygons = []
        self.connectors = []

    def solid(self, points, faces, orient=True):
        """Adds a solid: its faces are lists of indices into points. With orient (for convex solids)
        each face is turned to face away from the solid's centre; otherwise they stay as given."""
        base = len(self.points)
        self.points.extend(points)
        centre = centroid(points)
        for face in faces:
            corners = [points[i] for i in face]
            if orient and dot(newell(corners), sub(centroid(corners), centre)) < 0:
                face = list(reversed(face))
            indices = [base + i for i in face]
            if len(indices) == 4:
                self.quads.extend(indices)
            elif len(indices) == 3:
                self.triangles.extend(indices)
            else:
                self.polygons.append(len(indices))
                self.polygons.extend(indices)

    def loft(self, rings, caps=(True, True), nose=None):
        """Rings of equal size, wound the same way, joined by quads; the end rings closed by one face
        each, or the first ring drawn to a nose point by triangles. Seen along the loft, a ring wound
        counter-clockwise gives outward quads as listed, so the winding of the first ring decides them
        all (the solid need not be convex)."""
        n = len(rings[0])
        outward = dot(newell(rings[0]), sub(centroid(rings[-1]), centroid(rings[0]))) > 0
        points = [p for ring in rings for p in ring]
        faces = []
        if nose is not None:
            points.append(nose)
            faces.extend([(i + 1) % n, i, len(points) - 1] for i in range(n))
            caps = (False, caps[1])
        for r in range(len(rings) - 1):
            for i in range(n):
                j = (i + 1) % n
                faces.append([r * n + i, r * n + j, (r + 1) * n + j, (r + 1) * n + i])
        if caps[0]:
            faces.append(list(reversed(range(n))))
        if caps[1]:
            faces.append(list(range((len(rings) - 1) * n, len(rings) * n)))
        if not outward:
            faces = [list(reversed(face)) for face in faces]
        self.solid(points, faces, orient=False)

    def box(self, centre, size):
        cx, cy, cz = centre
        hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
        self.loft([ring_y(cy - hy, rect(hx, hz), cx, cz), ring_y(cy + hy, rect(hx, hz), cx, cz)])

    def connector(self, name, position, direction, kind=0, scale=(1.0, 1.0)):
        d = normalize(direction)
        if abs(d[1]) < 0.5:
            s = normalize(cross((0.0, 1.0, 0.0), d))
            u = cross(d, s)
        else:
            u = normalize(cross(d, (1.0, 0.0, 0.0)))
            s = cross(u, d)
        columns = [(s[0] * scale[0], s[1] * scale[0], s[2] * scale[0], 0.0),
                   (u[0] * scale[1], u[1] * scale[1], u[2] * scale[1], 0.0), (d[0], d[1], d[2], 0.0),
                   (position[0], position[1], position[2], 1.0)]
        self.connectors.append((name, columns, kind))

    def edges(self):
        seen, edges = set(), []

        def add(a, b):
            if (a, b) not in seen:
                seen.add((a, b))
                seen.add((b, a))
                edges.extend((a, b))

        i = 0
        while i < len(self.polygons):
            n = self.polygons[i]
            face = self.polygons[i + 1:i + 1 + n]
            for k in range(n):
                add(face[k], face[(k + 1) % n])
            i += n + 1
        for size, faces in ((4, self.quads), (3, self.triangles)):
            for i in range(0, len(faces), size):
                for k in range(size):
                    add(faces[i + k], faces[i + (k + 1) % size])
        return edges

    def encode(self):
        flags = self.flags & ~HAS_REACTOR
        if any(kind & REACTOR for _, _, kind in self.connectors):
            flags |= HAS_REACTOR
        out = [struct.pack("<iii", 1, flags, len(self.connectors))]
        for name, columns, kind in self.connectors:
            raw = name.encode("utf-8")
            out.append(struct.pack("<i", len(raw)) + raw)
            out.append(struct.pack("<16f", *[v for column in columns for v in column]))
            out.append(struct.pack("<I", (kind & ~0x3F) | direction_bits(columns[2])))
        out.append(struct.pack("<i", len(self.points)))
        out.extend(struct.pack("<3f", *p) for p in self.points)
        for words in (self.quads, self.triangles, self.edges(), self.polygons):
            out.append(struct.pack("<i%dI" % len(words), len(words), *words))
        return b"".join(out)


def ring_y(y, profile, cx=0.0, cz=0.0):
    """A profile of (x, z) offsets placed across the y axis."""
    return [(cx + px, y, cz + pz) for px, pz in profile]


def ring_x(x, profile, cy=0.0, cz=0.0):
    """A profile of (y, z) offsets placed across the x axis."""
    return [(x, cy + py, cz + pz) for py, pz in profile]


def ring_z(z, profile, cx=0.0, cy=0.0):
    """A profile of (x, y) offsets placed across the z axis."""
    return [(cx + px, cy + py, z) for px, py in profile]


def rect(hw, hh):
    return [(-hw, -hh), (hw, -hh), (hw, hh), (-hw, hh)]


def octagon(hw, hh, bevel):
    return [(-hw + bevel, -hh), (hw - bevel, -hh), (hw, -hh + bevel), (hw, hh - bevel), (hw - bevel, hh),
            (-hw + bevel, hh), (-hw, hh - bevel), (-hw, -hh + bevel)]


def circle(r, n, squash=1.0):
    return [(r * math.cos(2 * math.pi * (i + 0.5) / n), squash * r * math.sin(2 * math.pi * (i + 0.5) / n))
            for i in range(n)]


def bevelled_block(part, centre, size, bevel):
    """A block with every edge chamfered: octagon rings along y, inset at both ends."""
    cx, cy, cz = centre
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
    inner = octagon(hx - bevel, hz - bevel, bevel)
    outer = octagon(hx, hz, bevel)
    part.loft([ring_y(cy - hy, inner, cx, cz), ring_y(cy - hy + bevel, outer, cx, cz),
               ring_y(cy + hy - bevel, outer, cx, cz), ring_y(cy + hy, inner, cx, cz)])


def block_connectors(part, centre, size, faces="xXyYzZ", prefix=""):
    """Attachment connectors at the centres of the named faces of a box (x = -x face, X = +x face)."""
    cx, cy, cz = centre
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
    table = {"x": ("Port", (cx - hx, cy, cz), (-1, 0, 0)), "X": ("Starboard", (cx + hx, cy, cz), (1, 0, 0)),
             "y": ("Fore", (cx, cy - hy, cz), (0, -1, 0)), "Y": ("Aft", (cx, cy + hy, cz), (0, 1, 0)),
             "z": ("Keel", (cx, cy, cz - hz), (0, 0, -1)), "Z": ("Top", (cx, cy, cz + hz), (0, 0, 1))}
    for f in faces:
        name, position, direction = table[f]
        part.connector(prefix + name, position, direction)


def nozzle(part, y, cz, radius, length, cx=0.0, sides=8, name="Reactor"):
    """A flared nozzle aft of y, with its reactor at the mouth pointing aft."""
    part.loft([ring_y(y, circle(radius * 0.7, sides), cx, cz), ring_y(y + length, circle(radius, sides), cx, cz)])
    part.connector(name, (cx, y + length, cz), (0, 1, 0), REACTOR, (radius, 1.0))


def wing_plate(part, root, tip, thickness):
    """A plate swept along +x: root and tip are (x, y_fore, y_aft, z) chords."""
    (x0, f0, a0, z0), (x1, f1, a1, z1) = root, tip
    h = thickness / 2
    part.loft([[(x0, f0, z0 - h), (x0, a0, z0 - h), (x0, a0, z0 + h), (x0, f0, z0 + h)],
               [(x1, f1, z1 - h), (x1, a1, z1 - h), (x1, a1, z1 + h), (x1, f1, z1 + h)]])


def make_parts():
    parts = []

    # 0 hull.knuckle: a bevelled block with a raised knuckle on its back.
    p = Part(HULL | CAN_PITCH)
    bevelled_block(p, (0, 0, 0), (2.4, 3.0, 1.2), 0.25)
    bevelled_block(p, (0, 0.4, 0.85), (1.2, 1.4, 0.5), 0.12)
    block_connectors(p, (0, 0, 0), (2.4, 3.0, 1.2), "xXyY")
    p.connector("Knuckle", (0, 0.4, 1.1), (0, 0, 1))
    parts.append(p)

    # 1 hull.joined: two blocks joined by a narrow waist.
    p = Part(HULL)
    p.loft([ring_y(-1.8, octagon(1.0, 0.6, 0.2)), ring_y(-0.6, octagon(1.0, 0.6, 0.2)),
            ring_y(-0.3, octagon(0.5, 0.4, 0.1)), ring_y(0.3, octagon(0.5, 0.4, 0.1)),
            ring_y(0.6, octagon(1.1, 0.65, 0.2)), ring_y(1.8, octagon(1.1, 0.65, 0.2))])
    block_connectors(p, (0, -1.2, 0), (2.0, 1.2, 1.2), "xXyZ", "Fore ")
    block_connectors(p, (0, 1.2, 0), (2.2, 1.2, 1.3), "xXYZz", "Aft ")
    parts.append(p)

    # 2 hull.horse: a long saddle-backed hull, high at both ends and low between them, with a wedge nose.
    p = Part(HULL)
    p.loft([ring_y(-2.0, octagon(0.5, 0.3, 0.1), 0, -0.1), ring_y(-1.2, octagon(0.9, 0.6, 0.2)),
            ring_y(0.0, octagon(0.9, 0.45, 0.2), 0, -0.15), ring_y(1.2, octagon(0.9, 0.6, 0.2)),
            ring_y(1.8, octagon(0.8, 0.55, 0.2))])
    p.connector("Fore", (0, -2.0, -0.1), (0, -1, 0))
    p.connector("Aft", (0, 1.8, 0), (0, 1, 0))
    p.connector("Saddle", (0, 0.0, 0.3), (0, 0, 1))
    p.connector("Port", (-0.9, 0.6, 0), (-1, 0, 0))
    p.connector("Starboard", (0.9, 0.6, 0), (1, 0, 0))
    p.connector("Keel", (0, 0.0, -0.6), (0, 0, -1))
    parts.append(p)

    # 3 hull.lump: a rounded lump, octagon rings swelling and shrinking along its length.
    p = Part(HULL | CAN_PITCH | CAN_HEAD)
    p.loft([ring_y(y, octagon(w, h, b)) for y, w, h, b in
            ((-1.3, 0.5, 0.4, 0.15), (-0.9, 0.95, 0.75, 0.3), (0.0, 1.15, 0.9, 0.35), (0.9, 0.95, 0.75, 0.3),
             (1.3, 0.5, 0.4, 0.15))])
    block_connectors(p, (0, 0, 0), (2.3, 2.6, 1.8), "xXyYZ")
    parts.append(p)

    # 4 Fin Wing: a swept fin standing out to starboard, with a light at its tip.
    p = Part(LEAF | CAN_ROLL)
    wing_plate(p, (0.0, -0.8, 0.8, 0.0), (2.4, 0.4, 0.9, 0.5), 0.12)
    p.connector("Root", (0, 0, 0), (-1, 0, 0))
    p.connector("Tip Light", (2.4, 0.65, 0.5), (1, 0, 0), LIGHT)
    parts.append(p)

    # 5 G block: a block with a hook over its back, like the letter.
    p = Part(HULL)
    p.box((0, 0, 0), (2.0, 2.0, 1.0))
    p.box((0.6, 0.5, 0.75), (0.8, 1.0, 0.5))
    p.box((-0.4, 0.8, 0.75), (1.2, 0.4, 0.5))
    block_connectors(p, (0, 0, 0), (2.0, 2.0, 1.0), "xXyYz")
    p.connector("Hook", (0.6, 0.5, 1.0), (0, 0, 1))
    parts.append(p)

    # 6 Bridge.BeerBelly: a bridge with a bulging front under its canopy.
    p = Part(LEAF | CAN_HEAD)
    p.loft([ring_y(y, octagon(w, h, b), 0, z) for y, w, h, b, z in
            ((-1.0, 0.4, 0.3, 0.12, 0.55), (-0.7, 0.75, 0.5, 0.2, 0.5), (0.0, 0.8, 0.55, 0.22, 0.55),
             (0.8, 0.6, 0.45, 0.15, 0.5))])
    p.box((0, 0.2, 1.2), (0.8, 0.8, 0.3))
    p.connector("Base", (0, 0, 0), (0, 0, -1))
    p.connector("Mast Light", (0, 0.2, 1.35), (0, 0, 1), LIGHT)
    parts.append(p)

    # 7 Bracket Engine: a nacelle held out to starboard on a bracket.
    p = Part(CAN_ROLL)
    p.box((0.5, 0, 0), (1.0, 0.5, 0.25))
    p.box((0.05, 0, 0), (0.1, 0.9, 0.6))
    p.loft([ring_y(-1.0, circle(0.35, 8), 1.3, 0), ring_y(-0.7, circle(0.5, 8), 1.3, 0),
            ring_y(0.9, circle(0.5, 8), 1.3, 0)])
    nozzle(p, 0.9, 0, 0.45, 0.4, cx=1.3)
    p.connector("Bracket", (0, 0, 0), (-1, 0, 0))
    p.connector("Nacelle Top", (1.3, 0, 0.5), (0, 0, 1))
    parts.append(p)

    # 8 Block Engine single: an engine block with one nozzle.
    p = Part(0)
    bevelled_block(p, (0, 0, 0), (1.4, 1.8, 1.0), 0.15)
    nozzle(p, 0.9, 0, 0.45, 0.5)
    block_connectors(p, (0, 0, 0), (1.4, 1.8, 1.0), "xXyZ")
    parts.append(p)

    # 9 Bridge-1: a stepped bridge, a deck with a sloped cabin on it.
    p = Part(LEAF)
    p.box((0, 0, 0.2), (1.2, 1.6, 0.4))
    p.loft([ring_y(-0.6, [(-0.45, 0.4), (0.45, 0.4), (0.3, 0.6), (-0.3, 0.6)]),
            ring_y(0.6, [(-0.5, 0.4), (0.5, 0.4), (0.45, 0.85), (-0.45, 0.85)])])
    p.connector("Base", (0, 0, 0), (0, 0, -1))
    p.connector("Cabin Light", (0, 0.3, 0.85), (0, 0, 1), LIGHT)
    parts.append(p)

    # 10 eng.body.splt.001: an engine body split into two side-by-side barrels, one nozzle each.
    p = Part(0)
    for x in (-0.45, 0.45):
        p.loft([ring_y(-1.0, circle(0.3, 8), x, 0), ring_y(-0.8, circle(0.4, 8), x, 0),
                ring_y(0.9, circle(0.4, 8), x, 0)])
        nozzle(p, 0.9, 0, 0.35, 0.3, cx=x)
    p.box((0, -0.1, 0), (0.5, 1.2, 0.3))
    p.connector("Fore", (0, -1.0, 0), (0, -1, 0))
    p.connector("Top", (0, -0.1, 0.4), (0, 0, 1))
    parts.append(p)

    # 11 eng.body.split: an engine body split into an upper and a lower block, one nozzle each.
    p = Part(0)
    for z in (-0.35, 0.35):
        bevelled_block(p, (0, 0, z), (1.2, 1.6, 0.5), 0.1)
        nozzle(p, 0.8, z, 0.22, 0.3)
    p.box((0, -0.2, 0), (0.4, 1.0, 0.2))
    block_connectors(p, (0, 0, 0), (1.2, 1.6, 1.2), "xXy")
    parts.append(p)

    # 12 hull.beard: a hull block with a wedge hanging under its bow.
    p = Part(HULL)
    bevelled_block(p, (0, 0, 0), (2.0, 2.8, 1.0), 0.2)
    p.loft([ring_y(-1.4, [(-0.6, -0.5), (0.6, -0.5), (0.3, -1.1), (-0.3, -1.1)]),
            ring_y(-0.2, [(-0.6, -0.5), (0.6, -0.5), (0.5, -0.6), (-0.5, -0.6)])])
    block_connectors(p, (0, 0, 0), (2.0, 2.8, 1.0), "xXyYZ")
    p.connector("Beard", (0, -1.0, -0.9), (0, -0.4, -1))
    parts.append(p)

    # 13 hull.block_split: a block cut in two along its length, the halves bridged at the bow.
    p = Part(HULL | CAN_PITCH)
    for x in (-0.65, 0.65):
        bevelled_block(p, (x, 0, 0), (0.9, 2.6, 1.0), 0.15)
    p.box((0, -1.0, 0), (0.4, 0.5, 0.6))
    block_connectors(p, (0, 0, 0), (2.2, 2.6, 1.0), "xXy")
    for x, side in ((-0.65, "Port"), (0.65, "Starboard")):
        p.connector(side + " Aft", (x, 1.3, 0), (0, 1, 0))
        p.connector(side + " Top", (x, 0, 0.5), (0, 0, 1))
    parts.append(p)

    # 14 hull.split: a long hull made of two slim lengthwise prisms side by side.
    p = Part(HULL)
    for x in (-0.4, 0.4):
        p.loft([ring_y(-2.0, circle(0.2, 6), x, 0), ring_y(-1.4, circle(0.4, 6), x, 0),
                ring_y(1.6, circle(0.4, 6), x, 0), ring_y(2.0, circle(0.3, 6), x, 0)])
    p.box((0, 0, 0.2), (0.5, 2.4, 0.3))
    p.connector("Fore", (0, -2.0, 0), (0, -1, 0))
    p.connector("Aft", (0, 2.0, 0), (0, 1, 0))
    p.connector("Port", (-0.8, 0, 0), (-1, 0, 0))
    p.connector("Starboard", (0.8, 0, 0), (1, 0, 0))
    p.connector("Top", (0, 0, 0.4), (0, 0, 1))
    p.connector("Keel", (0, 0, -0.4), (0, 0, -1))
    parts.append(p)

    # 15 Med Gun: a turret ring with a box barrel pointing forward.
    p = Part(LEAF | CAN_HEAD)
    p.loft([ring_z(0.0, circle(0.5, 8)), ring_z(0.35, circle(0.45, 8)), ring_z(0.5, circle(0.3, 8))])
    p.box((0, -0.9, 0.3), (0.16, 1.4, 0.16))
    p.box((0, -0.2, 0.3), (0.3, 0.3, 0.3))
    p.connector("Mount", (0, 0, 0), (0, 0, -1))
    parts.append(p)

    # 16 Small Gun.001: a small gun, a block with a thin barrel.
    p = Part(LEAF | CAN_HEAD)
    p.box((0, 0, 0.15), (0.4, 0.5, 0.3))
    p.loft([ring_y(-0.25, circle(0.06, 6), 0, 0.15), ring_y(-1.0, circle(0.05, 6), 0, 0.15)])
    p.connector("Mount", (0, 0, 0), (0, 0, -1))
    parts.append(p)

    # 17 Squirtgun: a stubby barrel ending in a flared muzzle.
    p = Part(LEAF)
    p.box((0, 0.3, 0.2), (0.5, 0.6, 0.4))
    p.loft([ring_y(0.0, circle(0.15, 8), 0, 0.2), ring_y(-0.7, circle(0.12, 8), 0, 0.2),
            ring_y(-0.9, circle(0.25, 8), 0, 0.2)])
    p.connector("Mount", (0, 0.3, 0), (0, 0, -1))
    parts.append(p)

    # 18 Turret Set: a plate carrying two small turrets, two barrels each.
    p = Part(LEAF)
    p.box((0, 0, 0.075), (1.6, 0.8, 0.15))
    for x in (-0.45, 0.45):
        p.loft([ring_z(0.15, circle(0.25, 6), x, 0), ring_z(0.4, circle(0.18, 6), x, 0)])
        for dx in (-0.07, 0.07):
            p.box((x + dx, -0.5, 0.3), (0.06, 0.7, 0.06))
    p.connector("Mount", (0, 0, 0), (0, 0, -1))
    parts.append(p)

    # 19 bridge.compact: a compact bridge, a bevelled box with a raked front.
    p = Part(LEAF | CAN_HEAD)
    p.loft([ring_y(-0.5, [(-0.45, 0.0), (0.45, 0.0), (0.35, 0.35), (-0.35, 0.35)]),
            ring_y(-0.2, [(-0.5, 0.0), (0.5, 0.0), (0.5, 0.6), (-0.5, 0.6)]),
            ring_y(0.5, [(-0.5, 0.0), (0.5, 0.0), (0.5, 0.6), (-0.5, 0.6)])])
    p.connector("Base", (0, 0, 0), (0, 0, -1))
    p.connector("Roof Light", (0, 0.15, 0.6), (0, 0, 1), LIGHT)
    parts.append(p)

    # 20 PE-Wing: a straight wing to starboard with a pod engine at its tip.
    p = Part(LEAF | CAN_ROLL)
    wing_plate(p, (0.0, -0.6, 0.7, 0.0), (2.6, -0.2, 0.5, 0.0), 0.14)
    p.loft([ring_y(-0.8, circle(0.18, 6), 2.8, 0), ring_y(-0.5, circle(0.28, 6), 2.8, 0),
            ring_y(0.6, circle(0.28, 6), 2.8, 0)])
    nozzle(p, 0.6, 0, 0.25, 0.25, cx=2.8, sides=6)
    p.connector("Root", (0, 0, 0), (-1, 0, 0))
    parts.append(p)

    # 21 Fish Engine: a fish-shaped engine, its tail fins around the nozzle.
    p = Part(0)
    p.loft([ring_y(y, circle(r, 8, 0.8)) for y, r in ((-1.4, 0.2), (-1.0, 0.55), (-0.2, 0.65), (0.7, 0.45),
                                                      (1.0, 0.3))])
    nozzle(p, 1.0, 0, 0.3, 0.35)
    wing_plate(p, (0.3, 0.4, 1.0, 0.0), (1.0, 1.1, 1.4, 0.2), 0.06)
    wing_plate(p, (-0.3, 0.4, 1.0, 0.0), (-1.0, 1.1, 1.4, 0.2), 0.06)
    p.connector("Fore", (0, -1.4, 0), (0, -1, 0))
    p.connector("Top", (0, -0.2, 0.52), (0, 0, 1))
    parts.append(p)

    # 22 eng.strut.foot: a landing strut hanging from a hull, ending in a foot pad.
    p = Part(LEAF | CAN_PITCH)
    p.box((0, 0, -0.1), (0.5, 0.5, 0.2))
    p.loft([ring_z(-0.2, circle(0.1, 6)), ring_z(-1.6, circle(0.08, 6), 0, 0.25)])
    p.loft([ring_z(-1.6, circle(0.35, 8), 0, 0.25), ring_z(-1.75, circle(0.4, 8), 0, 0.25)])
    p.connector("Hip", (0, 0, 0), (0, 0, 1))
    parts.append(p)

    # 23 eng.strut.vacuum: an arm reaching out to starboard with mounts for an engine at its end.
    p = Part(CAN_PITCH)
    p.loft([ring_x(0.0, rect(0.3, 0.2)), ring_x(1.8, rect(0.15, 0.12))])
    p.box((2.0, 0, 0), (0.4, 0.6, 0.5))
    p.connector("Root", (0, 0, 0), (-1, 0, 0))
    p.connector("End", (2.2, 0, 0), (1, 0, 0))
    p.connector("End Aft", (2.0, 0.3, 0), (0, 1, 0))
    p.connector("End Under", (2.0, 0, -0.25), (0, 0, -1))
    parts.append(p)

    # 24 eng.body.Y-block: a block forking aft into two arms, each with a mount facing aft.
    p = Part(0)
    bevelled_block(p, (0, -0.4, 0), (1.0, 1.2, 0.8), 0.12)
    for side in (-1, 1):
        p.loft([ring_y(0.2, rect(0.25, 0.3), side * 0.3, 0), ring_y(1.4, rect(0.3, 0.35), side * 0.9, 0)])
        p.connector(("Starboard" if side > 0 else "Port") + " Arm", (side * 0.9, 1.4, 0), (0, 1, 0))
    p.connector("Fore", (0, -1.0, 0), (0, -1, 0))
    p.connector("Top", (0, -0.4, 0.4), (0, 0, 1))
    parts.append(p)

    # 25 Cube Engine: a cube with a square nozzle.
    p = Part(0)
    bevelled_block(p, (0, 0, 0), (1.2, 1.2, 1.2), 0.15)
    p.loft([ring_y(0.6, rect(0.35, 0.35)), ring_y(1.0, rect(0.5, 0.5))])
    p.connector("Reactor", (0, 1.0, 0), (0, 1, 0), REACTOR, (0.5, 1.0))
    block_connectors(p, (0, 0, 0), (1.2, 1.2, 1.2), "xXyZ")
    parts.append(p)

    # 26 Dog Ear: a small triangular fin leaning out to starboard.
    p = Part(LEAF | CAN_ROLL)
    t = 0.05
    p.solid([(0, -0.5, -t), (0, 0.5, -t), (0.6, 0.4, 0.9 - t), (0, -0.5, t), (0, 0.5, t), (0.6, 0.4, 0.9 + t)],
            [[0, 1, 2], [3, 4, 5], [0, 1, 4, 3], [1, 2, 5, 4], [2, 0, 3, 5]])
    p.connector("Root", (0, 0, 0), (0, 0, -1))
    parts.append(p)

    # 27 double-block.001: two blocks stacked with an offset.
    p = Part(HULL)
    p.box((0, 0, -0.3), (1.8, 2.0, 0.6))
    p.box((0, 0.4, 0.3), (1.4, 1.6, 0.6))
    block_connectors(p, (0, 0, -0.3), (1.8, 2.0, 0.6), "xXy", "Lower ")
    block_connectors(p, (0, 0.4, 0.3), (1.4, 1.6, 0.6), "YZ", "Upper ")
    parts.append(p)

    # 28 hull.cruise: a long sleek hull with a pointed nose.
    p = Part(HULL | CAN_PITCH)
    p.loft([ring_y(y, circle(r, 6, 0.7)) for y, r in ((-1.6, 0.45), (-0.5, 0.8), (1.2, 0.8), (2.0, 0.6))],
           nose=(0, -2.4, 0))
    p.connector("Nose", (0, -2.4, 0), (0, -1, 0))
    p.connector("Aft", (0, 2.0, 0), (0, 1, 0))
    p.connector("Port", (-0.78, 0.4, 0), (-1, 0, 0))
    p.connector("Starboard", (0.78, 0.4, 0), (1, 0, 0))
    p.connector("Spine", (0, 0.4, 0.54), (0, 0, 1))
    p.connector("Keel", (0, 0.4, -0.54), (0, 0, -1))
    parts.append(p)

    # 29 Fore-Bridge: a bridge that sits on a bow, its glazed front pointing forward.
    p = Part(LEAF)
    p.loft([ring_y(-1.0, [(-0.3, -0.2), (0.3, -0.2), (0.2, 0.1), (-0.2, 0.1)]),
            ring_y(-0.3, [(-0.6, -0.4), (0.6, -0.4), (0.5, 0.35), (-0.5, 0.35)]),
            ring_y(0.0, [(-0.6, -0.4), (0.6, -0.4), (0.55, 0.3), (-0.55, 0.3)])])
    p.connector("Mount", (0, 0.0, 0), (0, 1, 0))
    p.connector("Bow Light", (0, -1.0, 0), (0, -1, 0), LIGHT)
    parts.append(p)

    return parts


def main():
    work = os.path.join(ROOT, ".work")
    os.makedirs(work, exist_ok=True)
    parts = make_parts()
    assert len(parts) == len(NAMES)
    for index, (name, part) in enumerate(zip(NAMES, parts)):
        data = part.encode()
        for folder in (ROOT, work):
            with open(os.path.join(folder, "%02d.%s.part" % (index, name)), "wb") as f:
                f.write(data)
    with open(os.path.join(ROOT, "PARTS.LICENSE.txt"), "w", encoding="utf-8") as f:
        f.write("The ship parts in mood/Spaceship/ (the 30 .part files, and their reference copies in\n"
                ".work/) were computed for this project by scripts/make-parts.py; no outside model was used.\n\n"
                "They are dedicated to the public domain under CC0 1.0 Universal:\n"
                "https://creativecommons.org/publicdomain/zero/1.0/\n")


if __name__ == "__main__":
    main()
