#!/usr/bin/env python3
"""Writes data/DataFarvoyage/seq/CityRail.seq: the city machines scene, a first cut.

The road streams toward the camera with its barriers and its bridge; beside it the terraformer turns
and breathes, then fires its laser into the sky; across the road the terrarium flexes its feet and
pillars. All three draw their lines into a buffer shown through the vector display over a dark
backdrop, and take their Seed from their object seeds ("ObjW_Road_Shape", "ObjW_Terraform_Shape",
"ObjW_Terrarium_Shape") through seed drivers, so every seed step shows other machines. The timeline
is made with the item and driver helpers of make-show.py; it is not part of the main show timeline.

    scripts/make-cityrail.py            # rewrites the file
    scripts/make-cityrail.py --check    # exits 1 when the file differs from what it would write
"""

import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_source = importlib.util.spec_from_file_location("make_show", os.path.join(HERE, "make-show.py"))
show = importlib.util.module_from_spec(_source)
_source.loader.exec_module(show)

item, keys, sine, vec, rgb, bars = show.item, show.keys, show.sine, show.vec, show.rgb, show.bars
LENGTH = bars(10)


def seed_driver(seed_name):
    """The object's Seed follows element 0 of its object seed."""
    return show.seed_driver("Seed", seed_name)


def place(x, y, z, scale, turn=0.0):
    return {**vec("Transform.Pos", [x, y, z]), **vec("Transform.Scale", [scale] * 3), "Transform.Rot.y": turn}


def scene(length):
    end = length - 1
    fire = length // 3
    return [
        (
            "Camera",
            [
                item(
                    "fxCamera",
                    "CityCam",
                    0,
                    end,
                    {"CamFov": 60.0, **vec("CamPosition", [0.0, 3.0, 24.0]), "CamQuaternion.x": -0.06,
                     "CamQuaternion.w": 0.998},
                )
            ],
        ),
        ("Buffer", [item("fxBufferDisplay", "CityLines", 0, end, {"Clear": True})]),
        # The lines' buffer takes the camera's view as well.
        ("Camera again", [item("fxCameraReference", "CityCamAgain", 0, end, {"FxCamera": "CityCam"})]),
        (
            "Road",
            [
                item(
                    "fxObjRoad",
                    "Road",
                    0,
                    end,
                    {"Road Width": 2.5, "Road Length": 24.0, "Barrier Length": 2.0, "Barrier Height": 0.6,
                     "Bridge Modulo": 24.0, "Bridge Radius": 0.4, "Bridge Height": 2.0, "SpeedZ": 5.0,
                     "Thickness": 0.25, **rgb("Color", [0.35, 0.45, 0.6]), "FadeIn": 30, "FadeOut": 30},
                    drivers=[seed_driver("ObjW_Road_Shape")],
                )
            ],
        ),
        (
            "Terraformer",
            [
                item(
                    "fxObjTerraform",
                    "Terraformer",
                    0,
                    end,
                    {**place(-9.0, 1.0, 4.0, 1.2), "Iterations": 6, "Thickness": 0.25,
                     **rgb("Color", [0.9, 0.55, 0.3]), "Laser Thickness": 3.0,
                     **rgb("Laser ColorBase", [1.0, 0.35, 0.2, 1.0]), **rgb("Laser ColorTop", [1.0, 0.8, 0.5, 0.0]),
                     **vec("Laser Offset", [0.0, 4.5, 0.0]), "FadeIn": 30, "FadeOut": 30},
                    drivers=[
                        seed_driver("ObjW_Terraform_Shape"),
                        # Charging: the tower squeezes, then the beam shoots up and stays.
                        keys("Laser Height", [(0, 0.0), (fire, 0.0), (fire + 20, 40.0), (end, 40.0)]),
                        sine("Arm Compression", -0.4, 0.6, 4.0),
                        sine("Chassis Compression", -0.3, 0.5, 4.0, 0.5),
                    ],
                )
            ],
        ),
        (
            "Terrarium",
            [
                item(
                    "fxObjTerrarium",
                    "Terrarium",
                    0,
                    end,
                    {**place(9.0, 0.0, 5.0, 3.0, 20.0), "Thickness": 0.25, **rgb("Color", [0.4, 0.85, 0.55]),
                     "Chassis Pillar": 0.6, "Chassis Height": 0.2, "Plateau Height": 0.4,
                     **vec("Plateau ObjSize", [0.3, 0.3, 0.3]), "Plateau ObjOrient": 0.5,
                     **vec("Pillar Size", [0.15, 0.6, 0.15]), "Pillar Orient": 0.8,
                     **vec("Arm Size", [0.4, 0.12, 0.2]), "Arm Orient": 0.3, "Pillar Count": 6,
                     "FadeIn": 30, "FadeOut": 30},
                    drivers=[
                        seed_driver("ObjW_Terrarium_Shape"),
                        sine("OrientRatio Feet", 0.0, 1.0, 3.0),
                        sine("OrientRatio Pillar", 0.0, 1.0, 5.0, 0.25),
                    ],
                )
            ],
        ),
        (
            "Display",
            [item("fxVectorDisplay", "CityGlow", 0, end, {"Decay Steps": 4, "Decay Initial": 0.4, "Decay Final": 0.05,
                                                           "Color Brightness": 0.9})],
        ),
        ("Screen", [item("fxBufferDefault", "BackToScreen", 0, end)]),
        ("Show", [item("fxImage", "CityView", 0, end, {"FX Buffer": "CityLines", "2d/Fullscreen": True, "ColorBlend": 2})]),
    ]


def main():
    return show.write_standalone(sys.modules[__name__], "seq/CityRail.seq", show.timeline(scene(LENGTH)))


if __name__ == "__main__":
    sys.exit(main())
