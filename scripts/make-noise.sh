#!/usr/bin/env bash
# Generates the noise images of the post-processing passes into data/DataFarvoyage/img/Shadertoy with
# ImageMagick; the files are committed, so this runs only when they are to be made again.
# - BlueNoise1024.png: 1024x1024 RGB, each channel seeded white noise with its low frequencies taken
#   out (the noise minus a blurred copy of itself, wrapping at the edges so it tiles) and then
#   equalised to a flat histogram: noise without clumps, for the dither of the colour grading pass.
# - RGBANoiseMedium256.png: 256x256 RGBA, four channels of seeded white noise with a flat histogram,
#   for the grain and noise bands of the tape look.
# - Pebbles512.png: 512x512 RGB, seeded noise blurred into rounded grey-brown blobs that tile: the
#   picture that the basic test scene maps on its quads.
# Made from nothing but seeded noise; dedicated to the public domain (CC0 1.0, see IMAGES.LICENSE.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
convert=/usr/bin/convert
out=data/DataFarvoyage/img/Shadertoy
mkdir -p "$out"
# No time stamps or other metadata: the same script gives the same bytes.
png=(-depth 8 -strip -define png:exclude-chunks=date,time)

"$convert" -seed 1024 -size 1024x1024 xc:gray50 -colorspace sRGB -type TrueColor -virtual-pixel tile \
  -channel RGB +noise Random \( +clone -blur 0x1.2 \) \
  -compose Mathematics -define compose:args=0,-1,1,0.5 -composite \
  -channel RGB -separate -equalize -combine -type TrueColor "${png[@]}" "$out/BlueNoise1024.png"

"$convert" -seed 256 -size 256x256 xc:gray50 -colorspace sRGB -type TrueColorAlpha -alpha set \
  -channel RGBA +noise Random -channel RGBA -separate -equalize -combine -type TrueColorAlpha \
  "${png[@]}" "$out/RGBANoiseMedium256.png"

"$convert" -seed 512 -size 512x512 xc:gray50 -colorspace sRGB -type TrueColor -virtual-pixel tile \
  +noise Random -blur 0x7 -auto-level -sigmoidal-contrast 12x50% -blur 0x1.5 \
  -fill '#8a7a66' -colorize 35% -type TrueColor "${png[@]}" "$out/Pebbles512.png"

echo "make-noise: wrote $(ls "$out" | grep -c '\.png$') images"
