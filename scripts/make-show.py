#!/usr/bin/env python3
"""Writes the show's timelines: data/DataFarvoyage/seq/_DemoFull_.seq and one file per scene in
data/DataFarvoyage/seq/show/.

The show runs at 120 BPM with 30 frames a beat, so one bar is 120 frames and every scene starts
and ends on a bar line of the soundtrack (scripts/make-music.py: intro 8 bars, theme 16, break 8,
theme again 16, outro 4). Scenes are described here as Python data, so that frame ranges, fades
and keys follow from bar numbers in one place; the files written are plain timelines that the
player (and its editor) read like any other.

    scripts/make-show.py            # rewrites the files
    scripts/make-show.py --check    # exits 1 when the files differ from what it would write
"""

import argparse
import json
import math
import os
import sys

BEAT = 30
BAR = 4 * BEAT
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "DataFarvoyage")

# Scene name, first bar, bar count; the bars follow the soundtrack's sections.
SCENES = [
    ("01_Ignition", 0, 8),  # intro
    ("02_Approach", 8, 8),  # theme, first half
    ("03_Signal", 16, 8),  # theme, second half
    ("04_Station", 24, 8),  # break
    ("05_Drop", 32, 8),  # theme again, first half: the drop
    ("06_Voyage", 40, 8),  # theme again, second half
    ("07_Outro", 48, 4),  # outro
]
# The journey after act 1, one timeline per scene; the root ends on the loop end, so a looping run
# replays the whole show (and steps the world in the seed-change scene on the way).
JOURNEY = [
    ("08_StarSystem", 52, 14),
    ("09_Landfall", 66, 10),
    ("10_LandingSite", 76, 14),
    ("11_CityRail", 90, 12),
    ("12_Hangar", 102, 12),
    ("13_SeedChange", 114, 10),
    ("14_End", 124, 10),
]
SCENES += JOURNEY
LOOP_END = 15966


def bars(n):
    return int(round(n * BAR))


# ---------------------------------------------------------------------------------------------
# Items and drivers


def item(cls, name, start, end, props=None, dynamic=None, drivers=None):
    """One timeline item from frame start to frame end (both inclusive)."""
    properties = {"Name": name}
    properties.update(props or {})
    if drivers:
        properties["_apAttribDrivers"] = drivers
    fx = {"Class": cls, "Properties": properties}
    if dynamic:
        fx["PropertiesDynamic"] = dynamic
    return {"FrameStart": int(start), "FrameEnd": int(end), "FX": fx}


def keys(attrib, points, interpolation=1):
    """A keyframe driver: points are (frame, value) pairs, frames counted from the item's start."""
    return {
        "_attribName": attrib,
        "_eType": 1,
        "_eInterpolation": interpolation,
        "_aKeys": [{"f": int(f), "v": float(v), "id": i + 1} for i, (f, v) in enumerate(points)],
    }


def sine(attrib, lo, hi, period, phase=0.0):
    return {
        "_attribName": attrib,
        "_eType": 2,
        "_fMin": lo,
        "_fMax": hi,
        "_fPeriod": period,
        "_fPhase": phase,
        "_Count": 1,
        "_Period": [period] * 4,
        "_Phase": [phase] * 4,
        "_AmplitudeFactor": [1.0] * 4,
    }


def noise(attrib, lo, hi, period, octaves=3):
    return {
        "_attribName": attrib,
        "_eType": 4,
        "_fMin": lo,
        "_fMax": hi,
        "_fPeriod": period,
        "_fPhase": 0.0,
        "_nOctaves": octaves,
        "_fPersistence": 0.5,
    }


def expression(attrib, text):
    return {"_attribName": attrib, "_eType": 5, "_sExpression": text}


def vec(prefix, values, names="xyzw"):
    return {prefix + "." + names[i]: float(v) for i, v in enumerate(values)}


def rgb(prefix, values):
    return vec(prefix, values, "rgba")


# The planet shader samples the seeded continents map (a seed texture made by shader passes, see
# SeedConfig.json) in its texture slot 0.
PLANET_MAP = {"Textures/Tex0.TexRef": "Planet_TexMap"}


def shader(name, start, end, fragment, props=None, dynamic=None, drivers=None, cls="fxShader"):
    p = {"Shaders/Fragment": fragment}
    p.update(props or {})
    return item(cls, name, start, end, p, dynamic, drivers)


def timeline(tracks):
    return {
        "FramerateBPM": 120,
        "FramerateSubdiv": 30,
        "Tracks": [{"Name": name, "Items": items} for name, items in tracks],
    }


# ---------------------------------------------------------------------------------------------
# Scenes: each returns its tracks, frames counted from the scene's own start.


def scene_ignition(length):
    end = length - 1
    return [
        ("Sky", [shader("Stars", 0, end, "shader/show/ignition.fs")]),
        ("Soundtrack", [item("fxMusicReference", "ShowMusic", 0, end)]),
        # The title is drawn in the stroke font stroke by stroke from the second beat on, glows, and
        # breathes with the bars; the subtitle follows.
        ("Title buffer", [item("fxBufferDisplay", "TitleLines", 0, end, {"Clear": True})]),
        (
            "Title",
            [
                text(
                    "Title",
                    BEAT,
                    end,
                    "NOCTURN",
                    [0.85, 0.9, 1.0],
                    -62,
                    drivers=[keys("EndChar", [(0, 0), (bars(1.5), 7.01)]), sine("Thickness", 0.6, 1.1, 2.0)],
                    size=28,
                ),
                item(
                    "fxText",
                    "Subtitle",
                    bars(2.5),
                    end,
                    {
                        "Render Simplex": True,
                        "Text": "a far voyage",
                        "Size": 8.0,
                        "Thickness": 0.6,
                        **rgb("Color", [0.5, 0.8, 1.0, 1.0]),
                        "Transform.Pos.x": -33,
                        "Transform.Pos.y": -32,
                    },
                    drivers=[keys("EndChar", [(0, 0), (bars(1), 12.01)])],
                ),
            ],
        ),
        ("Title glow", [item("fxVectorDisplay", "TitleGlow", 0, end, {"Decay Steps": 6, "Decay Initial": 0.6, "Decay Final": 0.05, "Color Brightness": 1.2})]),
        ("Title out", [item("fxBufferDefault", "TitleToScreen", 0, end)]),
        ("Title show", [item("fxImage", "TitleView", 0, end, {"FX Buffer": "TitleLines", "2d/Fullscreen": True, "ColorBlend": 2, "FadeOut": BEAT * 2})]),
    ]


def scene_approach(length):
    end = length - 1
    beat_keys = [(b * BEAT, 1.0 if b % 4 == 0 else 0.4) for b in range(0, length // BEAT)]
    beat_pulse = []
    for f, v in beat_keys:
        beat_pulse += [(f, v), (f + BEAT // 2, 0.0)]
    return [
        (
            "Camera",
            [
                item(
                    "fxCamera",
                    "ApproachCam",
                    0,
                    end,
                    {"CamFov": 60.0},
                    drivers=[
                        keys("CamQuaternion.y", [(0, 0.0), (end, 0.5)]),
                        keys("CamQuaternion.w", [(0, 1.0), (end, 0.866)]),
                    ],
                )
            ],
        ),
        (
            "Planet",
            [
                shader(
                    "Planet",
                    0,
                    end,
                    "shader/show/planet.fs",
                    {"FadeIn": bars(1), **PLANET_MAP},
                    dynamic={"Planet/Radius": 0.15},
                    drivers=[
                        keys("Planet/Radius", [(0, 0.12), (bars(6), 0.42), (end, 0.5)]),
                        sine("Planet/Pulse", 0.0, 1.0, 1.0),
                        noise("Planet/Spin", 0.3, 0.8, 4.0),
                        expression("Planet/SunDirection.x", "0.8*cos(x*0.2)"),
                    ],
                )
            ],
        ),
        (
            "Mask",
            [
                item(
                    "fxBufferStencil",
                    "PlanetMask",
                    bars(2),
                    end,
                    {"Clear": True, **rgb("WriteRange/Colori", [0.12, 0.0, 0.0, 0.0]), **rgb("WriteRange/Colorf", [1.0, 1.0, 1.0, 1.0])},
                )
            ],
        ),
        (
            "Survey",
            [
                shader(
                    "Survey",
                    bars(2),
                    end,
                    "shader/show/scan.fs",
                    {"BlendMode": 2, "Viewport/StencilIn": True, "FadeIn": bars(1)},
                    drivers=[keys("Scan/Beat", beat_pulse, interpolation=1)],
                )
            ],
        ),
        (
            "Sky",
            [
                item(
                    "fxSkybox",
                    "Nebula",
                    0,
                    end,
                    {"Skybox.TexFile": "cube/deepspace-CANVAS.png", "Intensity": 1.0, "ColorBlend": 3},
                )
            ],
        ),
        ("Flare", [item("fxLensflare", "SunFlare", 0, end, {"Color Treshold": 0.7, "Color Scale": 0.6})]),
        # The planet's name from its card, typed in below it: a seed step renames it.
        (
            "Name",
            [
                item(
                    "fxBootText",
                    "PlanetName",
                    bars(3),
                    end,
                    {
                        "Font": "Font/Retronoid.ttf",
                        "TextFile": "",
                        "TextVar": "Planet_String.planet",
                        "AlignH": 1,
                        "Pos.x": 0.5,
                        "Pos.y": 0.9,
                        "Size": 0.05,
                        "NbLineMax": 1,
                        **rgb("Color", [0.85, 0.95, 1.0, 1.0]),
                        "Cursor/Char": "",
                        "Time/DelayLetter": 0.08,
                        "FadeIn": BEAT,
                    },
                )
            ],
        ),
        # The planet's card, typed in beside it once it is near.
        (
            "Card",
            [
                item(
                    "fxBootText",
                    "PlanetCard",
                    bars(4),
                    end,
                    {
                        "Font": "Font/Retronoid.ttf",
                        "TextFile": "",
                        "TextVar": "Planet_String.analysis",
                        "Pos.x": 0.76,
                        "Pos.y": 0.1,
                        "Size": 0.013,
                        "Interline": 1.2,
                        "NbLineMax": 24,
                        **rgb("Color", [0.75, 0.9, 1.0, 1.0]),
                        "Time/DelayLetter": 0.012,
                        "Time/DelayLine": 0.06,
                        "FadeIn": BEAT,
                    },
                )
            ],
        ),
    ]


def scene_signal(length):
    """The station receives the approached planet: on the monitor bank the radar sweeps, the carrier
    locks on a scope and the planet comes in line by line out of scan noise; at the half the view
    cuts to the HUD mosaic, whose big centre screen shows the decoded picture in full, refined by a
    second, finer pass while the planet's name and identifier are typed in beside it."""
    end = length - 1
    half = bars(4)
    videos = ["radar", "wireframe"]
    screens = {"MaxWidth": 256, "MaxHeight": 200, "AutoAdjustSize": True, "Videos.size": len(videos)}
    for i, v in enumerate(videos):
        screens["Videos[%d].File" % i] = "video/%s.bpg" % v
    lock = keys("Signal/Lock", [(0, 0.0), (bars(1), 0.15), (bars(3), 1.0), (end, 1.0)])
    # The picture: drawn into a buffer of the centre screen's shape, which both halves show.
    signal = shader(
        "Signal",
        0,
        end,
        "shader/show/signal.fs",
        PLANET_MAP,
        drivers=[
            keys("Signal/Decode", [(0, 0.0), (bars(0.5), 0.0), (half - BEAT, 1.0), (half + BEAT, 1.0), (end - bars(1), 2.0), (end, 2.0)]),
            lock,
            keys("Signal/Radius", [(0, 0.8), (half, 0.8), (end, 0.9)]),
            sine("Signal/Beat", 0.0, 1.0, 1.0),
        ],
    )
    name = item(
        "fxBootText",
        "SignalName",
        half + BEAT,
        end,
        {
            "Font": "Font/Retronoid.ttf",
            "TextFile": "",
            "TextVar": "Planet_String.intro",
            "Pos.x": 0.6,
            "Pos.y": 0.1,
            "Size": 0.045,
            "Interline": 1.2,
            "NbLineMax": 4,
            **rgb("Color", [0.75, 1.0, 0.8, 1.0]),
            "Time/DelayLetter": 0.06,
            "Time/DelayLine": 0.3,
            "FadeIn": BEAT // 2,
        },
    )
    return [
        ("Signal buffer", [item("fxBufferDisplay", "Decoded", 0, end, {"SizePixel.x": 512, "SizePixel.y": 320, "Clear": True})]),
        ("Signal", [signal]),
        ("Signal name", [name]),
        ("Signal back", [item("fxBufferDefault", "DecodedBack", 0, end)]),
        ("Screens", [item("fxBufferVideo", "Screens", 0, half - 1, screens)]),
        (
            "Wall",
            [
                shader(
                    "Wall",
                    0,
                    half - 1,
                    "shader/show/signalwall.fs",
                    {"BlendMode": 1, "Textures/Tex0.TexRef": "Screens", "Textures/Tex1.TexRef": "Decoded", "FadeIn": BEAT * 2},
                    drivers=[sine("Wall/Tilt", -0.15, 0.15, 4.0), lock],
                )
            ],
        ),
        # The second half: a seeded mosaic of HUD panels with the decoded picture in its window.
        (
            "Huds",
            [
                item(
                    "fxHuds",
                    "SignalHud",
                    half,
                    end,
                    {
                        "FadeIn": BEAT * 2,
                        "Split_Iteration.x": 10,
                        "Split_Iteration.y": 18,
                        "Buffer/Texture.TexRef": "Decoded",
                        "Buffer/Pos.x": 4,
                        "Buffer/Pos.y": 2,
                        "Buffer/Size.x": 8,
                        "Buffer/Size.y": 5,
                    },
                )
            ],
        ),
        (
            "Tape",
            [
                item("fxPostVHS", "Tape", half, end, {">>Monochrome": 0.0}, drivers=[keys(">>Monochrome", [(0, 0.0), (bars(3), 0.8), (end - half, 0.0)])]),
            ],
        ),
    ]


def look_at_quaternion(eye, target):
    """The camera quaternion (x, y, z, w) whose view from eye looks at target, upright: the camera
    looks down its -Z axis, its Y axis is up."""
    f = [t - e for t, e in zip(target, eye)]
    n = math.sqrt(sum(c * c for c in f))
    z = [-c / n for c in f]
    up = (0.0, 1.0, 0.0)
    r = [up[1] * z[2] - up[2] * z[1], up[2] * z[0] - up[0] * z[2], up[0] * z[1] - up[1] * z[0]]
    n = math.sqrt(sum(c * c for c in r))
    r = [c / n for c in r]
    u = [z[1] * r[2] - z[2] * r[1], z[2] * r[0] - z[0] * r[2], z[0] * r[1] - z[1] * r[0]]
    # Rotation matrix with columns r, u, z to a quaternion.
    m00, m11, m22 = r[0], u[1], z[2]
    trace = m00 + m11 + m22
    if trace > 0.0:
        k = 0.5 / math.sqrt(trace + 1.0)
        return ((u[2] - z[1]) * k, (z[0] - r[2]) * k, (r[1] - u[0]) * k, 0.25 / k)
    if m00 > m11 and m00 > m22:
        k = 2.0 * math.sqrt(1.0 + m00 - m11 - m22)
        return (0.25 * k, (u[0] + r[1]) / k, (z[0] + r[2]) / k, (u[2] - z[1]) / k)
    if m11 > m22:
        k = 2.0 * math.sqrt(1.0 + m11 - m00 - m22)
        return ((u[0] + r[1]) / k, 0.25 * k, (z[1] + u[2]) / k, (z[0] - r[2]) / k)
    k = 2.0 * math.sqrt(1.0 + m22 - m00 - m11)
    return ((z[0] + r[2]) / k, (z[1] + u[2]) / k, 0.25 * k, (r[1] - u[0]) / k)


def station_path(length):
    """The station camera's keys: it swings round the station (the ring faces +z) from high on one
    side to low on the other, surging on every bar line and leaning in on every beat, and always
    looks at the core. Keys every eighth of a bar, joined linearly."""
    step = BAR // 8
    frames = list(range(0, length, step)) + [length - 1]
    points = {name: [] for name in ("x", "y", "z", "qx", "qy", "qz", "qw")}
    for f in frames:
        b = f / BAR
        whole, part = math.floor(b), b - math.floor(b)
        # Most of each bar's turn in its first half: a move that lands on the downbeat.
        ease = 1.0 - (1.0 - min(1.0, part * 1.6)) ** 3
        turn = (whole + ease) / (length / BAR)
        azimuth = math.radians(-70.0 + 125.0 * turn)
        elevation = math.radians(38.0 - 30.0 * turn)
        beat = (f % BEAT) / BEAT
        radius = 66.0 - 16.0 * math.sin(math.pi * turn) - 2.5 * math.exp(-beat * 5.0)
        eye = (
            radius * math.cos(elevation) * math.sin(azimuth),
            radius * math.sin(elevation),
            radius * math.cos(elevation) * math.cos(azimuth),
        )
        q = look_at_quaternion(eye, (0.0, 3.0, 0.0))
        for name, v in zip(("x", "y", "z", "qx", "qy", "qz", "qw"), eye + q):
            points[name].append((f, round(v, 4)))
    return [
        keys("CamPosition.x", points["x"]),
        keys("CamPosition.y", points["y"]),
        keys("CamPosition.z", points["z"]),
        keys("CamQuaternion.x", points["qx"]),
        keys("CamQuaternion.y", points["qy"]),
        keys("CamQuaternion.z", points["qz"]),
        keys("CamQuaternion.w", points["qw"]),
    ]


def scene_station(length):
    end = length - 1
    return [
        (
            "Camera",
            [item("fxCamera", "StationCam", 0, end, {"CamFov": 55.0, **vec("CamPosition", [0.0, 8.0, 60.0])}, drivers=station_path(length))],
        ),
        ("Backdrop", [shader("Horizon", 0, end, "shader/show/horizon.fs", cls="fxShaderBase")]),
        ("Buffer", [item("fxBufferDisplay", "StationLines", 0, end, {"Clear": True})]),
        # The station's layer is a buffer of its own: the camera's view and projection are applied
        # to it again once it is current, or the models are drawn with the buffer's resting view.
        ("Camera again", [item("fxCameraReference", "StationCamAgain", 0, end, {"FxCamera": "StationCam"})]),
        (
            "Models",
            [
                item("fxObjLoader", "Station", 0, end, {"OBJ": "meshes/station.obj", **rgb("Color", [0.4, 0.9, 1.0]), "Thickness": 1.0}),
            ],
        ),
        # Traffic around the station: seeded orbits whose trails glow in the station's vector layer.
        (
            "Traffic",
            [
                item(
                    "fxVectorElectron",
                    "Traffic",
                    0,
                    end,
                    {
                        "Electron": 40,
                        "Radius": 22.0,
                        "RadiusVariation": 0.5,
                        "Speed": 0.35,
                        "FrontThickness": 1.6,
                        "BackThickness": 0.6,
                        **rgb("FrontColor", [1.0, 0.5, 0.9, 1.5]),
                        **rgb("BackColor", [0.2, 0.8, 1.0, 0.4]),
                        "VariationColor": 0.2,
                        "TrayPoints": 12,
                        "TrayLength": 1.2,
                        "Seed": 7.0,
                        "FadeIn": bars(1),
                    },
                    drivers=[keys("Speed", [(0, 0.2), (bars(4), 0.5), (end, 0.3)])],
                ),
            ],
        ),
        (
            "Display",
            [
                item("fxVectorShadow", "StationShadow", 0, end, {"Vector Buffer": "StationLines", "Vector Display": "StationGlow"}),
                # Two trail steps: with the camera moving, more would only smear the hull.
                item("fxVectorDisplay", "StationGlow", 0, end, {"Decay Steps": 2, "Decay Initial": 0.6, "Decay Final": 0.05}),
            ],
        ),
        ("Screen", [item("fxBufferDefault", "BackToScreen", 0, end)]),
        (
            "Show",
            [item("fxImage", "StationView", 0, end, {"FX Buffer": "StationLines", "2d/Fullscreen": True, "ColorBlend": 2})],
        ),
    ]


def text(name, start, end, words, color, x, drivers=None, size=30):
    return item(
        "fxText",
        name,
        start,
        end,
        {"Render Simplex": True, "Text": words, "Size": size, "Thickness": 0.8, **rgb("Color", color + [1.0]), "Transform.Pos.x": x, "Transform.Pos.y": -8},
        drivers=drivers,
    )


def wave(name, start, end, source):
    return item(
        "fxVectorDeformWave",
        name,
        start,
        end,
        {
            "Source": source,
            **vec("ZoneSize", [90, 25, 10]),
            "WaveDir.y": 1.0,
            **vec("WaveMinMax", [-5.0, 5.0]),
            "WavePeriod1": 5.0,
            "WavePeriod2": 6.0,
            "FadeIn": BEAT * 2,
        },
    )


def sparks(name, start, end, source, c0, c1):
    return item(
        "fxParticleEmitter",
        name,
        start,
        end,
        {
            "Source": source,
            "Emission": 300,
            "Particle Max": 1200,
            **vec("LifeTime", [0.6, 2.0]),
            **vec("Speed", [4, 12]),
            "Spread": 360,
            "Radius": 0.2,
            **vec("Accel Gravity", [-20, -8]),
            "Segment Length": 1.0,
            **rgb("ColorStart", c0 + [1.0]),
            **rgb("ColorEnd", c1 + [0.0]),
        },
    )


def scene_drop(length):
    end = length - 1
    first, morph, second = 0, bars(3), bars(4)
    return [
        ("Backdrop", [shader("Grid", 0, end, "shader/show/horizon.fs", cls="fxShaderBase")]),
        (
            "Smoke",
            [
                item(
                    "fxBufferDisplay",
                    "Smoke",
                    0,
                    end,
                    {"SizeUnit.x": 0.5, "SizeUnit.y": 0.5, "Fluid/Enabled": True, "Fluid/SimResolution": 0.125, "Fluid/ColorResolution": 0.25,
                     "Fluid/BloomIterations": 2},
                ),
                item(
                    "fxFluidDisplay",
                    "SmokeStep",
                    0,
                    end,
                    {
                        "Clear color (at start)": True,
                        "Clear speed (at start)": True,
                        "Density diffusion": 0.5,
                        "Vorticity": 25.0,
                        # Half the solver's default passes: the smoke still swirls, at a third less cost.
                        "Pressure iterations": 10,
                        "Bloom/Intensity": 0.6,
                        "Sunrays/Weight": 0.0,
                        "DebugSplat/Enabled": True,
                        **rgb("DebugSplat/Color", [2.0, 0.6, 1.6]),
                        "DebugSplat/ColorUpdate": 0.5,
                        "DebugSplat/Force": 3000.0,
                    },
                    drivers=[sine("DebugSplat/Radius", 0.15, 0.45, 2.0)],
                ),
                item("fxBufferDefault", "SmokeToScreen", 0, end),
                item("fxImage", "SmokeView", 0, end, {"FX Buffer": "Smoke", "2d/Fullscreen": True, "ColorBlend": 2}),
            ],
        ),
        ("Words", [item("fxBufferDisplay", "Words", 0, end, {"SizeUnit.x": 0.6, "SizeUnit.y": 0.6, "Clear": True})]),
        (
            "Text",
            [
                text("Far", first, morph - 1, "FARVOYAGE", [0.3, 0.8, 1.0], -64, drivers=[keys("EndChar", [(0, 0), (bars(1), 9.01)])], size=24),
                text("Nocturn", second, end, "NOCTURN", [1.0, 0.6, 0.2], -66),
            ],
        ),
        (
            "Morph",
            [
                item(
                    "fxMorph",
                    "Morph",
                    morph,
                    second - 1,
                    {
                        "Source/FX": "Far",
                        "Destination/FX": "Nocturn",
                        "FadeIn": bars(1),
                        "FadeInMorph": True,
                        "UserMorph": 1.0,
                        "Style/Thickness": 0.8,
                        **rgb("Style/Color", [0.8, 0.7, 0.6, 1.0]),
                    },
                )
            ],
        ),
        ("Wave", [wave("WaveFar", BEAT * 4, morph - 1, "Far"), wave("WaveNocturn", second, end, "Nocturn")]),
        (
            "Sparks",
            [
                sparks("SparksFar", BEAT * 4, morph - 1, "Far", [0.5, 0.9, 1.0], [0.1, 0.2, 0.8]),
                sparks("SparksNocturn", second + BEAT * 2, end, "Nocturn", [1.0, 0.8, 0.3], [0.8, 0.1, 0.0]),
            ],
        ),
        ("Words glow", [item("fxVectorDisplay", "WordsGlow", 0, end, {"Decay Steps": 4, "Decay Initial": 0.5, "Decay Final": 0.05, "Color Brightness": 1.0})]),
        ("Words out", [item("fxBufferDefault", "WordsToScreen", 0, end)]),
        ("Words show", [item("fxImage", "WordsView", 0, end, {"FX Buffer": "Words", "2d/Fullscreen": True, "ColorBlend": 2})]),
        (
            "Inset",
            [
                item(
                    "fxBufferSequence",
                    "Inset",
                    bars(4),
                    end,
                    {"Sequence File": "seq/show/inset.seq", "SizeUnit.x": 0.5, "SizeUnit.y": 0.5, "Clear": True, **rgb("BackColor", [0.0, 0.0, 0.0, 1.0])},
                ),
                item(
                    "fxImage",
                    "InsetView",
                    bars(4),
                    end,
                    {"FX Buffer": "Inset", "2d/ScreenPos.x": 0.6, "2d/ScreenPos.y": 0.5, "2d/ScreenSize": 0.28, "ColorBlend": 0},
                ),
            ],
        ),
        (
            "Drop",
            [
                item(
                    "fxPostDistortion",
                    "Ripple",
                    0,
                    bars(2),
                    {"Position.x": 0.0, "Position.y": 0.0, "  BumpSpeed": 1.5, "  BumpStart": 0.0},
                )
            ],
        ),
    ]


def scene_inset(length):
    end = length - 1
    return [
        ("Sky", [shader("Stars", 0, end, "shader/show/starfield.fs")]),
        ("Picture", [shader("Planet", 0, end, "shader/show/planet.fs", {"BlendMode": 2, **PLANET_MAP}, dynamic={"Planet/Radius": 0.6})]),
        ("Frame", [shader("Frame", 0, end, "shader/show/insetframe.fs", {"BlendMode": 2})]),
    ]


def scene_voyage(length):
    end = length - 1
    return [
        (
            "Camera",
            [item("fxCamera", "VoyageCam", 0, end, {"CamFov": 50.0}, drivers=[keys("CamPosition.z", [(0, 40.0), (end, -40.0)]), keys("CamPosition.x", [(0, 0.0), (end, 8.0)])])],
        ),
        ("Sky", [shader("Stars", 0, end, "shader/show/starfield.fs")]),
        (
            "Dust",
            [
                item(
                    "fxAmbientParticles",
                    "Dust",
                    0,
                    end,
                    {"BlendMode": 2, "Shape": 2, "Density": 2, "Size": 0.2, "Scale": 0.6, **rgb("Color0", [0.2, 0.3, 0.5]), **rgb("Color1", [0.8, 0.9, 1.0])},
                )
            ],
        ),
        (
            "Planet",
            [
                shader(
                    "Planet",
                    0,
                    end,
                    "shader/show/planet.fs",
                    {"BlendMode": 2, **PLANET_MAP},
                    dynamic={"Planet/Radius": 0.3},
                    drivers=[keys("Planet/Radius", [(0, 0.3), (end, 0.05)]), sine("Planet/Pulse", 0.0, 1.0, 0.5)],
                )
            ],
        ),
        # The name of the system ahead, from the seed of the space around: a seed step renames it.
        (
            "Destination",
            [
                item(
                    "fxBufferSeedNames",
                    "Destination",
                    bars(2),
                    end,
                    {
                        "Font": "Font/Retronoid.ttf",
                        "SeedName": "Space_Shape",
                        "NbLetterRange.x": 5,
                        "NbLetterRange.y": 9,
                        "MajLetters": 3,
                        "AlignH": 1,
                        "Pos.x": 0.5,
                        "Pos.y": 0.92,
                        "Size": 0.04,
                        **rgb("Color", [0.6, 0.9, 1.0, 1.0]),
                        **rgb("BackColor", [0.0, 0.0, 0.0, 0.0]),
                        "SizeUnit.x": 0.5,
                        "SizeUnit.y": 0.5,
                    },
                )
            ],
        ),
        (
            "Destination show",
            [
                item(
                    "fxImage",
                    "DestinationView",
                    bars(2),
                    end,
                    {"FX Buffer": "Destination", "2d/Fullscreen": True, "ColorBlend": 2, "FadeIn": bars(1)},
                )
            ],
        ),
        ("Emblem buffer", [item("fxBufferDisplay", "EmblemLines", bars(1), end, {"Clear": True})]),
        (
            "Emblem",
            [
                item(
                    "fxSVG",
                    "Emblem",
                    bars(1),
                    end,
                    {
                        "SVG": "svg/emblem.svg",
                        # Normalized to 100 units round the origin, then placed by the transform
                        # alone (the file's own pivot and scale would move it off the bottom).
                        "Auto Normalize": True,
                        "Auto Transform": False,
                        **vec("Transform.Scale", [0.36, 0.36, 1.0]),
                        **vec("Transform.Pos", [-80.0, -33.0, 0.0]),
                        **rgb("Color", [0.3, 0.9, 1.0, 1.0]),
                        "Thickness": 0.8,
                        "Curve Tolerance": 0.5,
                        "FadeIn": bars(1),
                    },
                )
            ],
        ),
        ("Emblem glow", [item("fxVectorDisplay", "EmblemGlow", bars(1), end, {"Decay Steps": 3, "Color Brightness": 1.0})]),
        ("Emblem out", [item("fxBufferDefault", "EmblemToScreen", bars(1), end)]),
        ("Emblem show", [item("fxImage", "EmblemView", bars(1), end, {"FX Buffer": "EmblemLines", "2d/Fullscreen": True, "ColorBlend": 2})]),
    ]


def scene_outro(length):
    end = length - 1
    title, credit = BEAT * 2, BEAT * 6
    return [
        ("Reuse", [item("fxReference", "FadesHere", 0, end, {"Sequence File": "seq/_DemoFull_.seq", "Fx Name": "Fades"})]),
        ("Backdrop", [shader("Sunset", 0, end, "shader/show/sunset.fs", {"FadeOut": bars(2)})]),
        # The credits in the stroke font, drawn in stroke by stroke and glowing in their own layer.
        ("Credits buffer", [item("fxBufferDisplay", "CreditLines", 0, end, {"Clear": True})]),
        (
            "Credits",
            [
                text("CreditTitle", title, end, "NOCTURN", [1.0, 0.85, 0.6], -49, drivers=[keys("EndChar", [(0, 0), (BEAT * 3, 7.01)])], size=22),
            ],
        ),
        ("Credits glow", [item("fxVectorDisplay", "CreditGlow", 0, end, {"Decay Steps": 3, "Decay Initial": 0.5, "Decay Final": 0.05, "Color Brightness": 1.0})]),
        ("Credits out", [item("fxBufferDefault", "CreditsToScreen", 0, end)]),
        ("Credits show", [item("fxImage", "CreditsView", 0, end, {"FX Buffer": "CreditLines", "2d/Fullscreen": True, "ColorBlend": 2, "FadeOut": bars(2)})]),
    ]


# ---- The journey ----------------------------------------------------------------------------------

# The land passes' static noise lattice (slot 0) and ground patches (slot 5).
LAND_NOISE = {"Textures/Tex0.TexFile": "img/land/LandNoise256.png", "Textures/Tex5.TexFile": "img/land/LandPatch32.png"}


def scene_landfall(length):
    """The landfall: the journey camera dives through haze over the far land (height mode 1).

    Its position keys hold the height above the ground: the "CamHeight" keys are all 0, so the
    camera's height correction adds the ground under each key (of whatever seed is playing), joined
    linearly between keys. The keys are close enough that the ground between two of them never
    rises through the margin kept above it; the look-at constraint keeps the keyed view target in
    sight while the ground lifts or lowers the camera. The keys go on a beat past the end: the
    correction works between two keys only, so a last key on the last frame would drop that
    frame's camera to its keyed height over no ground, into the hillside ahead."""
    end = length - 1
    step = BEAT  # a key every beat
    frames = list(range(0, end + step + 1, step))

    def along(f):
        u = f / end
        # Forward along -z, a gentle S-curve in x, diving from 170 above the ground to 34.
        x = 60.0 * math.sin(u * math.pi * 1.3)
        z = 500.0 - 1250.0 * u
        height = 34.0 + 136.0 * (1.0 - u) ** 2
        return x, height, z

    positions = [along(f) for f in frames]

    def pitch_yaw(f):
        u = f / end
        pitch = math.radians(-32.0 + 24.0 * u)  # looking down, levelling out
        yaw = math.radians(-12.0 * math.cos(u * math.pi * 1.3))
        # yaw about y, then pitch about the camera's x: q = yaw * pitch (x, y, z, w)
        cy, sy = math.cos(yaw / 2), math.sin(yaw / 2)
        cp, sp = math.cos(pitch / 2), math.sin(pitch / 2)
        return (cy * sp, sy * cp, -sy * sp, cy * cp)

    rot_frames = list(range(0, end, BAR)) + [end]
    rotations = [pitch_yaw(f) for f in rot_frames]
    drivers = [
        keys("CamPosition.x", [(f, p[0]) for f, p in zip(frames, positions)]),
        keys("CamPosition.y", [(f, p[1]) for f, p in zip(frames, positions)]),
        keys("CamPosition.z", [(f, p[2]) for f, p in zip(frames, positions)]),
        keys("CamHeight", [(f, 0.0) for f in frames], interpolation=1),
    ] + [keys("CamQuaternion." + c, [(f, r[i]) for f, r in zip(rot_frames, rotations)]) for i, c in enumerate("xyzw")]
    camera = item(
        "fxCameraNocturn",
        "LandfallCam",
        0,
        end,
        {
            "CamFov": 55.0,
            "CamFar": 1000.0,
            "HeightConstraint/LandscapeFarFxShader": "LandfallGround",
            "HeightConstraint/Weight": 1.0,
            "LookAtConstraint/Distance": 400.0,
            "LookAtConstraint/Weight": 1.0,
            "VarElevation/FxShader0": "LandfallGround",
        },
        drivers=drivers,
    )
    land = shader(
        "LandfallGround",
        0,
        end,
        "shader/land/LandFar.fs",
        {"Shaders/Vertex": "shader/_lumicraft/_Default.vs", "FadeIn": BEAT * 2, **LAND_NOISE},
        dynamic={"Land/HMax": 24.0, "Land/UvScale": 1.5, "Land/HazeDistance": 650.0, "Land/MarchDistance": 950.0},
    )
    return [("Camera", [camera])] + low_res("LandfallView", [("Land", [land])], end, "LandfallCam", 0.4)



def write_standalone(script, rel, data):
    """The main of a script that writes one timeline: rewrites it, or with --check exits 1 when the
    file differs from what it would write."""
    parser = argparse.ArgumentParser(description=script.__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()
    text = json.dumps(data, indent=2) + "\n"
    path = os.path.join(DATA, rel)
    if args.check:
        old = open(path).read() if os.path.exists(path) else None
        if old != text:
            print("%s: out of date: %s" % (os.path.basename(script.__file__), rel))
            return 1
        return 0
    with open(path, "w") as f:
        f.write(text)
    return 0


def load_script(name):
    """Another of our scripts as a module (the star system's ship and satellite live there)."""
    import importlib.util

    source = importlib.util.spec_from_file_location(name.replace("-", "_")[:-3], os.path.join(os.path.dirname(os.path.abspath(__file__)), name))
    module = importlib.util.module_from_spec(source)
    source.loader.exec_module(module)
    return module


def seed_driver(attrib, seed_name):
    """The attribute follows element 0 of a seed item, so the seed keys and -seed give another one."""
    return {
        "_attribName": attrib,
        "_eType": 8,
        "_eInterpolation": 1,
        "_aKeys": [],
        "_sSeedName": seed_name,
        "_iIndex": 0,
        "_fRemap[0]": 0.0,
        "_fRemap[1]": 1.0,
    }


def orbits(name, start, end, count, radius, seed, colour):
    """Planets of the system as glowing arcs circling its centre in the current vector layer."""
    return item(
        "fxVectorElectron",
        name,
        start,
        end,
        {
            "Electron": count,
            "Radius": radius,
            "RadiusVariation": 0.7,
            "Speed": 0.12,
            "FrontThickness": 2.0,
            "BackThickness": 0.4,
            **rgb("FrontColor", colour + [2.0]),
            **rgb("BackColor", [0.3, 0.5, 1.0, 0.3]),
            "VariationColor": 0.35,
            "TrayPoints": 16,
            "TrayLength": 1.4,
            "Seed": seed,
            "FadeIn": bars(1),
        },
    )


def scene_star_system(length):
    end = length - 1
    tracks = load_script("make-starsystem.py").scene(length)
    # Sky and star go into the lines' buffer before the machines, and the display takes that picture
    # in and copies it back with its strokes and faces: the ship's hull, nearer than the star and
    # the orbits behind it, covers them (added over the sky, the star and the stars shone through
    # it). The planets' orbits go into the lines before the display.
    names = [name for name, _ in tracks]
    at = names.index("Camera again") + 1
    tracks[at:at] = [("Sky", [shader("Stars", 0, end, "shader/show/starfield.fs")]),
                     ("Star", [shader("Star", 0, end, "shader/show/sun.fs", {"BlendMode": 2, "FadeIn": bars(1)},
                                      drivers=[keys("Sun/Radius", [(0, 0.09), (end, 0.14)])])])]
    for _, items in tracks:
        for entry in items:
            props = entry["FX"]["Properties"]
            if entry["FX"]["Class"] == "fxVectorDisplay":
                props["Decay Steps"] = 1
                props["Import Color"] = 1
                props["Export Color"] = 0
                # Its glow now spreads the whole picture (the star's halo, the sky): less of it.
                props["Color Brightness"] = 0.55
            elif entry["FX"]["Class"] == "fxImage" and props.get("FX Buffer") == "StarLines":
                props["ColorBlend"] = 0
    names = [name for name, _ in tracks]
    tracks.insert(names.index("Display"), ("Orbits", [orbits("Planets", 0, end, 9, 22.0, 3.0, [1.0, 0.8, 0.5])]))
    return tracks


def land_camera(name, ground, end, path, far=False, fov=55.0):
    """A journey camera whose keyed heights are kept above the ground of whatever seed plays; path
    gives (x, height, z, pitch degrees, yaw degrees) at 0..1 of the scene."""
    import math

    # A key a beat past the end too: the height correction works between two keys only, so a last
    # key on the last frame would drop that frame's camera to its uncorrected height.
    frames = list(range(0, end + BEAT + 1, BEAT))
    points = [path(f / end) for f in frames]

    def quaternion(pitch, yaw):
        pitch, yaw = math.radians(pitch), math.radians(yaw)
        cy, sy = math.cos(yaw / 2), math.sin(yaw / 2)
        cp, sp = math.cos(pitch / 2), math.sin(pitch / 2)
        return (cy * sp, sy * cp, -sy * sp, cy * cp)

    rotations = [quaternion(p[3], p[4]) for p in points]
    drivers = [keys("CamPosition." + c, [(f, p[i]) for f, p in zip(frames, points)]) for i, c in enumerate("xyz")]
    drivers += [keys("CamHeight", [(f, 0.0) for f in frames], interpolation=1)]
    drivers += [keys("CamQuaternion." + c, [(f, r[i]) for f, r in zip(frames, rotations)]) for i, c in enumerate("xyzw")]
    props = {"CamFov": fov, "CamFar": 1000.0, "HeightConstraint/Weight": 1.0}
    props["HeightConstraint/LandscapeFarFxShader" if far else "HeightConstraint/LandscapeNearFxShader"] = ground
    return item("fxCameraNocturn", name, 0, end, props, drivers=drivers)


def low_res(buffer, tracks, end, camera, unit=0.5):
    """Tracks drawn into a buffer of `unit` times the screen (seen through the camera) and stretched
    over the whole picture: a raymarched ground costs per pixel, and its haze hides the softer
    picture."""
    return (
        [(buffer + " buffer", [item("fxBufferDisplay", buffer, 0, end, {"SizeUnit.x": unit, "SizeUnit.y": unit, "Clear": True})]),
         (buffer + " camera", [item("fxCameraReference", buffer + "Cam", 0, end, {"FxCamera": camera})])]
        + tracks
        + [(buffer + " back", [item("fxBufferDefault", buffer + "Back", 0, end)]),
           (buffer + " show", [item("fxImage", buffer + "View", 0, end, {"FX Buffer": buffer, "2d/Fullscreen": True, "ColorBlend": 0})])]
    )


def land(name, end, fragment, dynamic=None):
    return shader(name, 0, end, fragment, {"Shaders/Vertex": "shader/_lumicraft/_Default.vs", "FadeIn": BEAT * 2, **LAND_NOISE}, dynamic=dynamic)


def ship(name, start, end, props=None, drivers=None):
    """The journey's ship, grown from the ship seed, with burning reactors."""
    starsystem = load_script("make-starsystem.py")
    return item(
        "fxObjSpaceship",
        name,
        start,
        end,
        {"Size": 9.0, "Iterations": 10, "Thickness": 0.25, "AutoOrientDelay": 0.25, **rgb("Color", [0.25, 0.55, 0.45]),
         **starsystem.reactors(), **(props or {})},
        drivers=[seed_driver("Seed", "ObjB_Ship_Shape")] + (drivers or []),
    )


def vector_layer(buffer, display, tracks, end, camera, brightness=1.0, steps=4):
    """Tracks drawn into a line buffer (seen through the camera) and glowing over the picture; each
    trail step draws the frame's lines once more."""
    return (
        [("Lines", [item("fxBufferDisplay", buffer, 0, end, {"Clear": True})]),
         ("Lines camera", [item("fxCameraReference", buffer + "Cam", 0, end, {"FxCamera": camera})])]
        + tracks
        + [("Glow", [item("fxVectorDisplay", display, 0, end, {"Decay Steps": steps, "Decay Initial": 0.5, "Decay Final": 0.05, "Color Brightness": brightness})]),
           ("Back", [item("fxBufferDefault", buffer + "Back", 0, end)]),
           ("Lines show", [item("fxImage", buffer + "View", 0, end, {"FX Buffer": buffer, "2d/Fullscreen": True, "ColorBlend": 2})])]
    )


def scene_landing_site(length, seeded=True):
    """The landing site, a first cut: the camera glides low over the near ground (height mode 3)
    behind the rover, which drives along -z on its wheels (mode 2, its sun from the ground pass)
    and writes its track to "Var_ExplorerTraces"; the flag, showing the seed's "Flag_Tex", stands
    beside the path. Vector producers, then the ground pass, then the display that draws them."""
    end = length - 1
    drive = [(0, 0.0), (end, -14.0)]
    import math

    # The camera circles the rover on the music: a move every two bars, easing in and out on the bar
    # lines: from behind, round its right side as it passes the flag, ahead of it looking back, then
    # rising over the plain. Per key bar: angle round the rover (degrees, 0 behind it, 90 on its
    # right), distance and height above the ground.
    moves = [(0, 15.0, 7.0, 3.2), (2, 30.0, 6.0, 2.6), (4, 70.0, 5.5, 1.8), (6, 105.0, 6.0, 1.5),
             (8, 150.0, 7.0, 2.2), (10, 190.0, 7.5, 2.8), (12, 230.0, 9.0, 4.5), (14, 250.0, 13.0, 7.5)]

    def path(u):
        bar = u * length / BAR
        k = max(i for i, m in enumerate(moves[:-1]) if m[0] <= bar)
        (b0, a0, r0, h0), (b1, a1, r1, h1) = moves[k], moves[k + 1]
        w = min(max((bar - b0) / (b1 - b0), 0.0), 1.0)
        w = 0.5 - 0.5 * math.cos(math.pi * w)
        angle, distance, height = a0 + (a1 - a0) * w, r0 + (r1 - r0) * w, h0 + (h1 - h0) * w
        rover_z = -14.0 * u
        x = distance * math.sin(math.radians(angle))
        z = rover_z + distance * math.cos(math.radians(angle))
        # Looking at the rover's body, a little above the ground: yaw is the angle round it.
        pitch = math.degrees(math.atan2(0.7 - height, distance))
        return x, height, z, pitch, angle

    camera = land_camera("SiteCam", "SiteGround", end, path, fov=50.0)
    rover = item(
        "fxObjExplorer",
        "Rover",
        0,
        end,
        {
            "Size": 2.2,
            "Seed": 0.25,
            "Iterations": 6,
            "Thickness": 0.06,
            # The fewest segments on the wheels: their rims' many lines add up to white at a distance.
            "WheelLod": 0,
            # A coloured wireframe, as the city's machines, large enough that the many lines of
            # each wheel spread out instead of adding up to a white disc.
            **rgb("Color", [0.7, 0.42, 0.12, 1.0]),
            "Display Poly": False,
            "Transform.Rot.x": -90.0,
            "WheelRadius": 0.5,
            "WheelWidth": 0.2,
            "ChassisWidth": 3.0,
            "ChassisMaxLength": 5.0,
            "ChassisMaxHeight": 2.0,
            "WheelTraceIdd": 0,
            "LandscapeNear/FxShader": "SiteGround",
            "LandscapeNear/FxVectorDisplay": "SiteGlow",
        },
        # In the show the rover follows its object seed; the standalone timeline keeps one rover.
        drivers=[keys("Transform.Pos.z", drive)] + ([seed_driver("Seed", "ObjW_Explorer_Shape")] if seeded else []),
    )
    flag = item(
        "fxObjFlag",
        "Flag",
        0,
        end,
        {
            "Size": 1.0,
            # Thin edges, so the cloth between them shows the seed's flag picture.
            "Thickness": 0.08,
            **rgb("Color", [0.55, 0.6, 0.7, 1.0]),
            "Flag Step": 0.06,
            "Transform.Pos.x": -1.8,
            "Transform.Pos.z": -6.0,
            "Flag Pts": [8, 4],
            "Flag Img.TexRef": "Flag_Tex",
            "LandscapeNear/FxShader": "SiteGround",
        },
    )
    land = shader(
        "SiteGround",
        0,
        end,
        "shader/land/LandNear.fs",
        # No fade of its own: the ground and sky are there from the first frame under the rover's and
        # the flag's lines (the cut's dip to black is the transition).
        {"Shaders/Vertex": "shader/_lumicraft/_Default.vs", **LAND_NOISE},
        # The mountains rise around the site from a height-scaled radius of about 20 units: scaled by
        # a quarter they stand on the horizon, hazed, instead of walling the site in.
        dynamic={"Land/HazeDistance": 220.0, "Land/MarchDistance": 320.0, "City/HeightScale.x": 0.25, "City/HeightScale.y": 0.25},
    )
    # The lines glow less over the lit ground than over space; the flag's cloth is lit by the ground's
    # sun (its direction comes from the ground pass) with a dim ambient, so its picture keeps its
    # colours instead of burning to white under the default light and ambient of 1 each.
    display = item("fxVectorDisplay", "SiteGlow", 0, end, {"Decay Steps": 1, "Decay Initial": 0.4, "Decay Final": 0.05, "Color Brightness": 0.35,
                                                          # Lines down to a third of a pixel: the rover's wheels are dense rings of them.
                                                          **vec("Thickness Min|Max", [0.03, 2.0]),
                                                          **rgb("Ambient Col", [0.3, 0.3, 0.35]), **rgb("Light Col", [0.75, 0.7, 0.6]), "Light Diffuse": 1.0})
    # The ground at half the screen, stretched (its haze and mottle are soft); the machines' lines stay
    # sharp on the picture.
    return [("Camera", [camera])] + low_res("SiteView", [("Ground", [land])], end, "SiteCam", 0.5) + [("Machines", [rover, flag]), ("Display", [display])]


def scene_city_rail(length):
    """The city plateau at dusk: the road streams by with its bridge, the terraformer fires its laser,
    the terrarium flexes (their own timeline's tracks), over the city's land pass; a train of hulls
    runs the other way on the city ground, every car set on the ground under it, and the camera
    drifts sideways and lifts on the bar lines."""
    end = length - 1
    tracks = load_script("make-cityrail.py").scene(length)
    # The ground at 0.44 of the screen, stretched; its soil grain and survey plots keep it from
    # reading as a blur (more of the screen costs more than the scene's frame budget has).
    ground = land("CityGround", end, "shader/land/LandCity.fs", dynamic={"Land/HazeDistance": 160.0, "Land/MarchDistance": 260.0})
    # Ground and sky are there from the scene's first frame (the cut's dip is the transition): faded
    # in over two beats they left the machines' lines glowing over black for the first frames.
    ground["FX"]["Properties"]["FadeIn"] = 0
    tracks[1:1] = low_res("CityView", [("Land", [ground])], end, "CityCam", 0.44)
    camera = tracks[0][1][0]
    camera["FX"]["Properties"]["_apAttribDrivers"] = [
        keys("CamPosition.x", [(0, -4.0), (bars(4), 0.0), (bars(8), 3.0), (end, 5.0)]),
        keys("CamPosition.y", [(0, 2.2), (bars(4), 3.0), (bars(8), 4.5), (end, 7.0)]),
        keys("CamPosition.z", [(0, 26.0), (bars(6), 22.0), (end, 20.0)]),
        keys("CamQuaternion.x", [(0, -0.04), (bars(8), -0.07), (end, -0.11)]),
        keys("CamQuaternion.y", [(0, -0.06), (bars(4), 0.0), (bars(8), 0.05), (end, 0.08)]),
        keys("CamQuaternion.w", [(0, 0.998), (end, 0.993)]),
    ]
    # Over the lit plateau the machines' lines want less glow than over a dark backdrop; each
    # machine keeps a colour of its own so the lines do not all burn to white.
    tints = {"fxObjRoad": [0.25, 0.35, 0.55], "fxObjTerraform": [0.75, 0.35, 0.15], "fxObjTerrarium": [0.2, 0.6, 0.35]}
    for _, items in tracks:
        for entry in items:
            props = entry["FX"]["Properties"]
            if entry["FX"]["Class"] == "fxVectorDisplay":
                props["Color Brightness"] = 0.35
                props["Decay Steps"] = 1
            elif entry["FX"]["Class"] == "fxBufferDisplay" and props.get("Name") == "CityLines":
                # The machines' many short strokes are fragment-bound: drawn at 0.75 of the screen
                # they cost about half, and the glow hides the softer edge.
                props["SizeUnit.x"] = props["SizeUnit.y"] = 0.75
            elif entry["FX"]["Class"] in tints:
                props.update(rgb("Color", tints[entry["FX"]["Class"]]))
                props["Display Poly"] = False
    # The train: a locomotive and wagons of seeded hulls on the city ground (height mode 4), running
    # toward the horizon beside the road from the second bar, its cars riding the ground's slope.
    train = item(
        "fxObjTrain",
        "Train",
        bars(1),
        end,
        {"Iterations": 7, "Thickness": 0.3, **rgb("Color", [0.9, 0.6, 0.25]), "Display Poly": False, "Train Elevation": 0.15,
         "Train Height": 1.1, "Train Width": 0.9, "Train Length": 3.2, "Wagon Length.x": 2.2, "Wagon Length.y": 3.0,
         "Wagon Distance": 0.35, "Transform.Pos.x": 5.5, "FadeIn": BEAT, "FadeOut": BEAT,
         "LandscapeNear/FxShader": "CityGround", "LandscapeNear/FxVectorDisplay": "CityGlow"},
        drivers=[seed_driver("Seed", "ObjW_Train_Shape"),
                 keys("Transform.Pos.z", [(0, 34.0), (end - bars(1), -120.0)])],
    )
    names = [name for name, _ in tracks]
    tracks.insert(names.index("Display"), ("Train", [train]))
    return tracks


def panels(name, end, props, drivers=None):
    """A cloud of glowing grid panels (motion quads) added over the picture."""
    base = {"Texture.TexFile": "img/grid.png", "ColorBlend": 2, "DepthTest": False, "FadeIn": bars(1)}
    return item("fxMotionQuads", name, 0, end, {**base, **props}, drivers=drivers)


def scene_hangar(length):
    """The ship assembles part by part on the deck, turning, inside a bay of glowing panels that
    turns around it; the camera closes in on the bars, then the ship lifts off and leaves while the
    bay's walls sink away below it."""
    end = length - 1
    lift = end - bars(3)
    camera = item("fxCamera", "HangarCam", 0, end, {"CamFov": 50.0, **vec("CamPosition", [0.0, 12.0, 55.0]), "CamQuaternion.x": -0.1, "CamQuaternion.w": 0.995},
                  drivers=[keys("CamPosition.z", [(0, 78.0), (bars(3), 64.0), (bars(6), 52.0), (lift, 44.0), (end, 60.0)]),
                           keys("CamPosition.x", [(0, -18.0), (bars(4), 8.0), (lift, 14.0), (end, 0.0)]),
                           keys("CamPosition.y", [(0, 6.0), (bars(6), 14.0), (lift, 10.0), (end, 24.0)]),
                           keys("CamQuaternion.y", [(0, -0.12), (bars(4), 0.06), (lift, 0.1), (end, 0.0)]),
                           keys("CamQuaternion.x", [(0, -0.03), (bars(6), -0.12), (lift, -0.08), (end, 0.05)])])
    # The wireframe's strokes add up where parts overlap: a dim colour and a faint glow keep three or
    # four crossing strokes below white, so the ship's lines stay apart instead of merging in a blob.
    assembling = ship("HangarShip", 0, end, {"Size": 16.0, "Display Poly": False, **rgb("Color", [0.15, 0.42, 0.36]), "Thickness": 0.18, "AutoOrientDelay": 0.0, "Assembly/IterDelay": 0.9, "Assembly/Duration": 1.8, "Assembly/Distance": 3.0, "Assembly/DistPow": 1.5}, drivers=[
        expression("Transform.Rot.y", "x*18"),
        keys("Transform.Pos.y", [(0, 0.0), (lift, 0.0), (end, 40.0)]),
        keys("Transform.Pos.z", [(0, 0.0), (lift, 0.0), (end, -160.0)]),
    ])
    # The bay: a ring of wall panels (cylindrical referential: angle, height, radius) turning slowly,
    # sinking when the ship lifts; the deck: a field of floor plates under the ship.
    walls = panels("BayWalls", end, {"Quad Count": 520, "Quad Seed": 0.41, **vec("Quad Size", [7.0, 4.0]), "Referential": 1,
                                     **vec("PosRangeX", [-180.0, 180.0]), **vec("PosRangeY", [-6.0, 60.0]), **vec("PosRangeZ", [95.0, 100.0]),
                                     **vec("SclRange", [0.6, 1.0]), **rgb("ColorMul", [0.35, 0.7, 1.0]), "ColorIntensity": 0.55},
                   drivers=[expression("Transform.Rot.y", "x*3"),
                            keys("Transform.Pos.y", [(0, 0.0), (lift, 0.0), (end, -70.0)])])
    deck = panels("BayDeck", end, {"Quad Count": 380, "Quad Seed": 0.83, **vec("Quad Size", [6.0, 6.0]), "Transform.Rot.x": -90.0,
                                   "Transform.Pos.y": -3.0, **vec("PosRangeX", [-70.0, 70.0]), **vec("PosRangeY", [-70.0, 70.0]),
                                   **vec("SclRange", [0.9, 1.0]), **rgb("ColorMul", [0.25, 0.5, 0.9]), "ColorIntensity": 0.4},
                  drivers=[keys("ColorIntensity", [(0, 0.0), (bars(1), 0.4), (lift, 0.5), (end, 0.15)])])
    return ([("Camera", [camera]), ("Backdrop", [shader("Bay", 0, end, "shader/show/starfield.fs")]), ("Bay", [walls, deck])]
            + vector_layer("HangarLines", "HangarGlow", [("Ship", [assembling])], end, "HangarCam", 0.4, steps=1))


# The seed change's continent map: its centre (from the top left, in parts of the picture) and its
# height (in parts of the picture's height; the map is square, so it is as wide in pixels).
MAP_CENTRE = (0.19, 0.25)
MAP_SIZE = 0.28


def scene_seed_change(length):
    """The scanner: candidate planets step by while the eye turns about the planet, line routes grow
    across the picture, a colony spreads over the continent map; in the last bar the scan shatters
    and the world steps once more for the next loop."""
    end = length - 1
    shatter = end - bars(1)
    card = {"Font": "Font/Retronoid.ttf", "TextFile": "", **rgb("Color", [0.75, 0.95, 1.0, 1.0]), "FadeIn": BEAT}
    # The eye's spin (radians) and tilt; the amount falls to 0 before the item ends, so the variable
    # is left at rest for the act's planets of the next loop.
    eye = item("fxSetupNocturn", "ScanEye", 0, shatter - 1, {"EyeVarUpdate": True, **vec("EyeVarValues", [0.0, 0.0, 1.0])}, drivers=[
        keys("EyeVarValues.x", [(0, 0.0), (bars(5), 2.0 * math.pi), (shatter - 1, 2.6 * math.pi)]),
        keys("EyeVarValues.y", [(0, 0.5), (bars(3), -0.3), (bars(6), 0.2), (shatter - 1, 0.0)]),
        keys("EyeVarValues.z", [(0, 1.0), (shatter - bars(1), 1.0), (shatter - 1, 0.0)]),
    ])
    # A candidate planet on every beat until the card comes, the last one held. Each candidate is an
    # item of its own that steps every planet seed in one frame, on the first track, so that the
    # planet, the name typed on the same frame and the card all show the same world; and a loop
    # always steps the same count, whatever the frame rate.
    candidates = list(range(BEAT, bars(5) + 1, BEAT))
    scanner = [item("fxSeedChange", "Scan%02d" % k, f, f + BEAT - 1, {"Seeds": "Planet_*++", "ChangeAllAtOnce": True})
               for k, f in enumerate(candidates)]
    names = [item("fxBootText", "ScanName%02d" % k, f, (candidates[k + 1] - 1) if k + 1 < len(candidates) else shatter,
                  {**card, "TextVar": "Planet_String.planet", "AlignH": 1, "Pos.x": 0.5, "Pos.y": 0.08, "Size": 0.045, "NbLineMax": 1,
                   "Cursor/Char": "", "Time/DelayLetter": 0.02 if k + 1 < len(candidates) else 0.05, "FadeIn": BEAT if k == 0 else 0})
             for k, f in enumerate(candidates)]
    # The routes grow in a small buffer of their own, drawn soft over the scan. The simulation takes
    # one step a frame whatever the frame rate, so the data makes a network that reaches its steady
    # look (lines branching, thinning behind their heads and going out after about 50 steps) within
    # about 120 steps: the colour comes in over the first four bars, by when even a machine drawing
    # 15 frames a second has drawn that many, and from then on the picture is alike at any rate.
    routes_size = {"SizePixel.x": 160, "SizePixel.y": 90}
    glow = [(0, 0.0), (bars(1), 0.1), (bars(2), 0.35), (bars(3), 0.7), (bars(4), 1.0)]
    routes = [
        ("Routes buffer", [item("fxBufferDisplay", "RoutesView", 0, end, {**routes_size, "Clear": False})]),
        ("Routes", [item("fxLineExpansion", "SeedRoutes", 0, end, {**routes_size, "Line SplitRate2": 1.0, "Line Curved": 0.35,
                                                                     "Line RadiusIni": 1.5, "Line RadiusAdd": -0.01,
                                                                     **rgb("Line Color", [0.0, 0.0, 0.0])},
                         drivers=[keys("Line Color." + c, [(f, v * k) for f, k in glow]) for c, v in zip("rgb", [0.1, 0.34, 0.5])])]),
        ("Routes back", [item("fxBufferDefault", "RoutesBack", 0, end)]),
    ]
    # The colony's viewport (left, top, right, bottom, from the top left): as high as the map and
    # centred on it. The colony spans its viewport's height and, to keep its cells round, the
    # viewport's width times the picture's height over width; a viewport MAP_SIZE wide in parts of
    # the picture therefore gives it the map's own width in pixels, at any screen ratio.
    half = MAP_SIZE * 0.5
    colony_rect = [round(v, 4) for v in (MAP_CENTRE[0] - half, MAP_CENTRE[1] - half, MAP_CENTRE[0] + half, MAP_CENTRE[1] + half)]
    # The routes' picture is copied over the whole scan first (it writes every pixel), the stars are
    # added over it.
    scan = [
        ("Routes show", [item("fxImage", "RoutesShow", 0, end, {"FX Buffer": "RoutesView", "2d/Fullscreen": True, "ColorBlend": 0})]),
        ("Sky", [shader("Stars", 0, end, "shader/show/starfield.fs", {"BlendMode": 2})]),
        ("Planet", [shader("ScanPlanet", 0, end, "shader/show/planet.fs", {"BlendMode": 2, "FadeIn": BEAT, **PLANET_MAP},
                           drivers=[keys("Planet/Radius", [(0, 0.22), (bars(5), 0.3), (end, 0.34)])])]),
        # The map keeps its aspect by its height (KeepRatioY wins over KeepRatioX, so it is named alone).
        ("Map", [item("fxImage", "ScanMap", 0, end, {"FX Buffer": "Virus_TexMap", **vec("2d/ScreenPos", [round(MAP_CENTRE[0] * 2.0 - 1.0, 4), round(MAP_CENTRE[1] * 2.0 - 1.0, 4)]),
                                                      "2d/ScreenSize": MAP_SIZE, "KeepRatioY": True, "ColorBlend": 1, "Intensity": 0.8})]),
        # The colony lives in a square of its own: laid over the map, its cells sit on the map's land
        # (the mask it buds on), then the whole picture is given back.
        ("Colony", [item("fxVirusExpansion", "ScanColony", bars(2), end, {**vec("Viewport/RectIn", colony_rect), **vec("Viewport/RectOut", [1.0, 1.0, 1.0, 1.0]),
                                                                         "VirusLogo.TexRef": "Virus_TexLogo", "HeightMap": "Virus_TexMap", "HeightMin": 0.5,
                                                                         "ExpandMap": 1, "StartSize": 0.04, "SizeMax": 0.045, "GrowPerSecond": 0.4,
                                                                         "MovePerSecond": 3.0, "VirusPerSecond": 40, "Seed": 0.37,
                                                                         **rgb("ColorMul", [0.55, 1.0, 0.45, 1.0]), "ColorBlend": 1})]),
    ]
    # The card on a dark panel of its own, so that the routes behind it do not cut its letters.
    panel = {**rgb("Back/Color", [0.0, 0.02, 0.05, 0.0]), "Back/ColorBlend": 1, **vec("Back/Size", [0.135, 0.6]), **vec("Back/Margin", [0.015, 0.025])}
    return (
        [("Eye", [eye]), ("Scanner", scanner)]
        + routes
        + [("Scan buffer", [item("fxBufferDisplay", "ScanView", 0, end, {"SizeUnit.x": 0.7, "SizeUnit.y": 0.7, "Clear": False})])]
        + scan
        + [("Scan back", [item("fxBufferDefault", "ScanBack", 0, end)]),
           ("Scan show", [item("fxImage", "ScanShow", 0, shatter - 1, {"FX Buffer": "ScanView", "2d/Fullscreen": True, "ColorBlend": 0}),
                          # The scanned world breaks into cells that fly at the viewer, the centre first,
                          # turning slowly: a piece turned edge-on is lit white instead of carrying the picture.
                          # On the flat screen a negative force is toward the viewer (the pieces grow);
                          # a positive one sends them away, shrinking to chips over a hole. Every cell
                          # reaches the threshold, so the rim breaks too, last.
                          item("fxImageBreak", "ScanBreak", shatter, end, {"Img.TexRef": "ScanView", "ColorBlend": 0, "Points": 160, "Seed": 0.61,
                                                                            "Shape/Ramp": 1.5, "Shape/ThresholdFix": 2.5, "Shape/ModuloDelay": 3.0,
                                                                            "Motion/ScaleDepth": 0.15, "Motion/ScaleSpread": 0.4, "Motion/ScaleRotation": 0.05,
                                                                            **vec("Motion/ScaleForce", [0.0, 0.0, -0.6]), **vec("Motion/GravityForce", [0.0, -0.6, 0.0])})]),
           # What the broken scan opens onto: the stars the end scene flies through. Drawn after the
           # pieces, behind them in depth, so that only the gaps between them are shaded (a whole
           # screen of stars under the pieces cost the bar a fifth of its frame time).
           ("Behind", [shader("ScanBehind", shatter, end, "shader/show/starfield.fs",
                              {"Shaders/Vertex": "shader/show/behind.vs", "DepthBuffer": True})]),
           ("Name", names),
           ("Card", [item("fxBootText", "ScanCard", bars(5), shatter, {**card, "TextVar": "Planet_String.analysis", "Pos.x": 0.79, "Pos.y": 0.18, "Size": 0.012, "Interline": 1.2,
                                                                      "NbLineMax": 24, "Time/DelayLetter": 0.012, "Time/DelayLine": 0.06, **panel},
                          drivers=[keys("Back/Color.a", [(0, 0.0), (BEAT, 0.78)])])]),
           # The world of the next loop: every object, space and planet seed one step on.
           ("Next world", [item("fxSeedChange", "NextWorld", end - BEAT, end, {"Seeds": "Planet_*++\nSpace_*++\nObj*++\nHud_*++\nFlag_*++\nVirus_*++", "ChangeAllAtOnce": True})])]
    )


def scene_end(length):
    """The ship flies off into the stars, the credits are drawn, the next seed is announced."""
    end = length - 1
    camera = item("fxCamera", "EndCam", 0, end, {"CamFov": 50.0, **vec("CamPosition", [0.0, 6.0, 50.0])})
    leaving = ship("EndShip", 0, bars(6), {"FadeOut": bars(1)}, drivers=[
        keys("Transform.Pos.x", [(0, -20.0), (bars(6), 10.0)]),
        keys("Transform.Pos.y", [(0, -4.0), (bars(6), 8.0)]),
        keys("Transform.Pos.z", [(0, 20.0), (bars(6), -400.0)]),
    ])
    title, credit = bars(2), bars(3)
    # One block under the centred credits: every line centred on the screen's middle (the name's
    # card indents its lines; a centred line is set without them).
    announce = {"Font": "Font/Retronoid.ttf", "Pos.x": 0.5, "AlignH": 1, "Size": 0.022, "Interline": 1.0, **rgb("Color", [0.6, 0.9, 1.0, 1.0]),
                "Cursor/Char": "", "Time/DelayLetter": 0.05, "FadeIn": BEAT}
    credits = [
        ("Credits", [
            text("EndTitle", title, end, "NOCTURN", [1.0, 0.85, 0.6], -49, drivers=[keys("EndChar", [(0, 0), (BEAT * 3, 7.01)])], size=22),
            item("fxText", "EndCredit", credit, end, {"Render Simplex": True, "Text": "music, code and pictures made here", "Size": 6.5, "Thickness": 0.7,
                                                      **rgb("Color", [0.7, 0.85, 1.0, 1.0]), "Transform.Pos.x": -60, "Transform.Pos.y": -28},
                 drivers=[keys("EndChar", [(0, 0), (BEAT * 4, 34.01)])]),
        ]),
    ]
    return (
        [("Camera", [camera]), ("Sky", [shader("Stars", 0, end, "shader/show/starfield.fs")])]
        + vector_layer("EndLines", "EndGlow", [("Ship", [leaving])], end, "EndCam", 0.8, steps=1)
        + [("Credits buffer", [item("fxBufferDisplay", "EndCredits", 0, end, {"Clear": True})])]
        + credits
        + [("Credits glow", [item("fxVectorDisplay", "EndCreditGlow", 0, end, {"Decay Steps": 1, "Decay Initial": 0.5, "Decay Final": 0.05, "Color Brightness": 1.0})]),
           ("Credits back", [item("fxBufferDefault", "EndCreditsBack", 0, end)]),
           ("Credits show", [item("fxImage", "EndCreditsView", 0, end, {"FX Buffer": "EndCredits", "2d/Fullscreen": True, "ColorBlend": 2})]),
           # The next world as the next loop plays it (the seed change has stepped it already): the
           # card's own opening lines, its name and identifier written as on the card, under a label.
           ("Next label", [item("fxBootText", "NextLabel", bars(6), end, {**announce, "TextFile": "txt/NextWorld.txt", "Pos.y": 0.77, "NbLineMax": 1,
                                                                         **rgb("Color", [1.0, 0.85, 0.6, 1.0])})]),
           ("Next", [item("fxBootText", "NextSeed", bars(6) + BEAT, end, {**announce, "TextFile": "", "TextVar": "Planet_String.intro", "Pos.y": 0.81,
                                                                          "NbLineMax": 3, "Time/DelayLine": 0.2})])]
    )


SCENE_BUILDERS = {
    "01_Ignition": scene_ignition,
    "02_Approach": scene_approach,
    "03_Signal": scene_signal,
    "04_Station": scene_station,
    "05_Drop": scene_drop,
    "06_Voyage": scene_voyage,
    "07_Outro": scene_outro,
    "08_StarSystem": scene_star_system,
    "09_Landfall": scene_landfall,
    "10_LandingSite": scene_landing_site,
    "11_CityRail": scene_city_rail,
    "12_Hangar": scene_hangar,
    "13_SeedChange": scene_seed_change,
    "14_End": scene_end,
}


def root():
    total = LOOP_END + 1
    scenes = []
    for name, first, count in SCENES:
        scenes.append(
            item("fxSequence", name, bars(first), min(bars(first + count), total) - 1, {"Sequence File": "seq/show/%s.seq" % name})
        )
    # A dip to black around every cut, on the bar line.
    cut_keys = [(0, 0.0), (BEAT * 2, 1.0)]
    for _, first, _ in SCENES[1:]:
        f = bars(first)
        cut_keys += [(f - 8, 1.0), (f, 0.15), (f + 10, 1.0)]
    cut_keys += [(total - bars(2), 1.0), (total - 1, 0.0)]
    tracks = [
        ("Soundtrack", [item("fxMusic", "Music", 0, total - 1, {"MP3 File": "music/farvoyage.mp3", "FadeOut": BEAT * 4})]),
        ("Globals", [item("fxDemoGlobalParams", "Globals", 0, total - 1, rgb("MonochromeColor", [0.55, 1.0, 0.7, 1.0]))]),
        ("Acts", [item("fxBase", "ActOne", 0, bars(52) - 1), item("fxBase", "Journey", bars(52), total - 1)]),
        ("Scenes", scenes),
        (
            "Post",
            [
                item(
                    "fxPostColorBasic",
                    "Fades",
                    0,
                    total - 1,
                    {"Gamma": 1.0, "Vignette": 0.4},
                    drivers=[keys("Color_Mul.x", cut_keys), keys("Color_Mul.y", cut_keys), keys("Color_Mul.z", cut_keys)],
                ),
                item(
                    "fxPostColorGradingAA",
                    "Grade",
                    0,
                    total - 1,
                    {"Apply Color Grading": True, "Apply Anti-aliasing": True, "Apply Dither": True, "Apply Gamma": False, "Tonemap Profile": 2, "ColorGrading/Saturation": 0.1},
                ),
            ],
        ),
    ]
    return timeline(tracks)


def files():
    out = {"seq/_DemoFull_.seq": root()}
    for name, first, count in SCENES:
        length = min(bars(first + count), LOOP_END + 1) - bars(first)
        out["seq/show/%s.seq" % name] = timeline(SCENE_BUILDERS[name](length))
    out["seq/show/inset.seq"] = timeline(scene_inset(bars(8)))
    out["seq/show/Landfall.seq"] = timeline(scene_landfall(bars(10)))
    out["seq/show/LandingSite.seq"] = timeline(scene_landing_site(bars(14), seeded=False))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()
    differ = []
    for rel, data in files().items():
        text = json.dumps(data, indent=2) + "\n"
        path = os.path.join(DATA, rel)
        if args.check:
            old = open(path).read() if os.path.exists(path) else None
            if old != text:
                differ.append(rel)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    if differ:
        print("make-show: out of date: " + ", ".join(differ))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
