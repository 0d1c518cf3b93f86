#!/usr/bin/env python3
"""Writes data/DataFarvoyage/seq/StarSystem.seq: the star-system scene after act one, a first cut.

The seed's spaceship flies a keyed path past the camera with its reactors burning and turns to face
along it; the satellite circles the middle of the picture, turning slowly. Both draw their lines into
a buffer shown through the vector display, and both take their Seed from their object seed
("ObjB_Ship_Shape", "ObjW_Satellite_Shape") through seed drivers, so every seed step shows another
ship. The timeline is made with the item and driver helpers of make-show.py; it is not part of the
main show timeline.

    scripts/make-starsystem.py            # rewrites the file
    scripts/make-starsystem.py --check    # exits 1 when the file differs from what it would write
"""

import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_source = importlib.util.spec_from_file_location("make_show", os.path.join(HERE, "make-show.py"))
show = importlib.util.module_from_spec(_source)
_source.loader.exec_module(show)

item, keys, sine, expression, vec, rgb, bars = show.item, show.keys, show.sine, show.expression, show.vec, show.rgb, show.bars
LENGTH = bars(10)


def seed_driver(seed_name):
    """The object's Seed follows element 0 of its object seed."""
    return show.seed_driver("Seed", seed_name)


def reactors():
    """Short bright trails at every nozzle, emitted backward from each engine's own emitter."""
    return {
        "Display Reactors": True,
        "Instanciate Reactors": True,
        "Reactors/CountMax": 300,
        "Reactors/SpawnPerSec": 120,
        "Reactors/Respawn": True,
        "Reactors/Intensity": 1.5,
        "Reactors/Thickness": 1.0,
        "Reactors/LifeTime.x": 0.3,
        "Reactors/LifeTime.y": 0.6,
        "Reactors/Speed.x": 4.0,
        "Reactors/Speed.y": 7.0,
        "Reactors/Spread": 12.0,
        **rgb("Reactors/ColorStart", [1.0, 0.9, 0.6, 1.0]),
        **rgb("Reactors/ColorMid", [1.0, 0.45, 0.15, 0.8]),
        **rgb("Reactors/ColorEnd", [0.4, 0.1, 0.05, 0.0]),
    }


def scene(length):
    end = length - 1
    mid = length // 2
    return [
        (
            "Camera",
            [
                item(
                    "fxCamera",
                    "StarCam",
                    0,
                    end,
                    {"CamFov": 50.0, **vec("CamPosition", [0.0, 10.0, 60.0]), "CamQuaternion.x": -0.08,
                     "CamQuaternion.w": 0.997},
                )
            ],
        ),
        ("Buffer", [item("fxBufferDisplay", "StarLines", 0, end, {"Clear": True})]),
        # The lines' buffer takes the camera's view as well.
        ("Camera again", [item("fxCameraReference", "StarCamAgain", 0, end, {"FxCamera": "StarCam"})]),
        (
            "Ship",
            [
                item(
                    "fxObjSpaceship",
                    "Spaceship",
                    0,
                    end,
                    {"Size": 9.0, "Iterations": 10, "Thickness": 0.25, "AutoOrientDelay": 0.25,
                     **rgb("Color", [0.25, 0.55, 0.45]), **reactors(), "FadeIn": 30, "FadeOut": 30},
                    drivers=[
                        seed_driver("ObjB_Ship_Shape"),
                        keys("Transform.Pos.x", [(0, -70.0), (mid, -5.0), (end, 65.0)]),
                        keys("Transform.Pos.y", [(0, 12.0), (mid, 2.0), (end, 10.0)]),
                        keys("Transform.Pos.z", [(0, -30.0), (mid, 18.0), (end, -10.0)]),
                    ],
                )
            ],
        ),
        (
            "Satellite",
            [
                item(
                    "fxObjSatellite",
                    "Satellite",
                    0,
                    end,
                    {"Size": 5.0, "Thickness": 0.25, **rgb("Color", [0.35, 0.4, 0.55]), "FadeIn": 30, "FadeOut": 30,
                     "Chassis Depth": 0.8, "Panel Height": 0.45},
                    drivers=[
                        seed_driver("ObjW_Satellite_Shape"),
                        sine("Transform.Pos.x", 4.0, 32.0, 16.0),
                        sine("Transform.Pos.z", -24.0, 4.0, 16.0, 0.25),
                        sine("Transform.Pos.y", -6.0, -3.0, 8.0),
                        expression("Transform.Rot.y", "x*20"),
                        expression("Transform.Rot.x", "60+x*5"),
                    ],
                )
            ],
        ),
        (
            "Display",
            [item("fxVectorDisplay", "StarGlow", 0, end, {"Decay Steps": 6, "Decay Initial": 0.5, "Decay Final": 0.05,
                                                           "Color Brightness": 0.9})],
        ),
        ("Screen", [item("fxBufferDefault", "BackToScreen", 0, end)]),
        ("Show", [item("fxImage", "StarView", 0, end, {"FX Buffer": "StarLines", "2d/Fullscreen": True, "ColorBlend": 2})]),
    ]


def main():
    return show.write_standalone(sys.modules[__name__], "seq/StarSystem.seq", show.timeline(scene(LENGTH)))


if __name__ == "__main__":
    sys.exit(main())
