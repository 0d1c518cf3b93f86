#!/usr/bin/env python3
"""Draws the HUD programs' bitmap font, data/DataFarvoyage/img/Shadertoy/Font1.png, with ImageMagick.

A 16 x 16 grid of 32-pixel cells (512 x 512): character code c sits at column c % 16 and row
c // 16 counted from the top, white on a transparent background (the glyph is in the alpha
channel), so a program reads code c at uv = (c % 16 + fx, 15 - c // 16 + fy) / 16. Only the
printable ASCII codes 33 to 126 are drawn. The face is DejaVu Sans Mono Bold of fonts-dejavu-core
(its licence is beside the picture, Font1.LICENSE.txt). The file is committed; this runs only when
it is to be made again.
"""

import os
import subprocess

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "data", "DataFarvoyage", "img", "Shadertoy", "Font1.png")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
CELL = 32
POINTS = 26
# DejaVu Sans Mono advances 0.602 em: the advance is centred in its cell; the text box's top is the
# cell's top.
X_OFFSET = round((CELL - 0.602 * POINTS) / 2)
Y_OFFSET = 0


def escaped(ch):
    """A character as ImageMagick's -annotate reads it (percent and backslash escapes)."""
    if ch == "%":
        return "%%"
    if ch == "\\":
        return "\\\\"
    return ch


def main():
    size = CELL * 16
    args = ["/usr/bin/convert", "-size", f"{size}x{size}", "xc:none", "-font", FONT, "-pointsize", str(POINTS),
            "-fill", "white", "-gravity", "NorthWest"]
    for code in range(33, 127):
        x = (code % 16) * CELL + X_OFFSET
        y = (code // 16) * CELL + Y_OFFSET
        args += ["-annotate", f"+{x}+{y}", escaped(chr(code))]
    # No time stamps or other metadata: the same script gives the same bytes.
    args += ["-depth", "8", "-strip", "-define", "png:exclude-chunks=date,time", "PNG32:" + OUT]
    subprocess.run(args, check=True)


if __name__ == "__main__":
    main()
