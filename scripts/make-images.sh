#!/usr/bin/env bash
# Generates the show's test images and its cube map into data/DataFarvoyage (img/ and cube/) with
# ImageMagick; the files are committed, so this runs only when they are to be made again.
# Everything here is drawn from gradients, lines and a seeded plasma: no outside picture is used,
# and the results are dedicated to the public domain (CC0 1.0, see img/IMAGES.LICENSE.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
convert=/usr/bin/convert
data=data/DataFarvoyage
mkdir -p "$data/img" "$data/cube"
# No time stamps or other metadata: the same script gives the same bytes.
png=(-depth 8 -strip -define png:exclude-chunks=date,time)

# A 256x256 grid: thin cyan lines every 16 pixels, brighter every 64, on a dark blue.
lines=""
for i in $(seq 0 16 256); do
  lines+="line $i,0 $i,255 line 0,$i 255,$i "
done
bright=""
for i in 0 64 128 192 255; do
  bright+="line $i,0 $i,255 line 0,$i 255,$i "
done
"$convert" -size 256x256 xc:'#0a1420' -stroke '#1f6f8f' -strokewidth 1 -draw "$lines" \
  -stroke '#7fe0ff' -draw "$bright" "${png[@]}" "$data/img/grid.png"

# A sunset sky: a vertical gradient with a sun disc, as JPEG.
"$convert" -size 256x128 gradient:'#2a1650'-'#ff9040' -fill '#ffe0a0' -stroke none \
  -draw "circle 128,118 128,96" -strip -quality 90 "$data/img/sunset.jpg"

# A seeded plasma cloud.
"$convert" -seed 8227 -size 128x128 plasma:'#203060'-'#c04080' "${png[@]}" "$data/img/plasma.png"

# A PBR pair for vector materials: colour with height in alpha, and a flat normal map.
"$convert" -size 128x128 gradient:'#808890'-'#505860' \
  \( -size 128x128 pattern:checkerboard -colorspace gray -level 30%,70% \) \
  -alpha off -compose CopyOpacity -composite "${png[@]}" "$data/img/hullRGBH.png"
"$convert" -size 128x128 xc:'rgb(128,128,255)' "${png[@]}" "$data/img/hullNNOK.png"

# One cube map as a cross of 4 x 3 cells of 128 pixels: digit 0 puts the front (+Z) in column 0,
# so the row in the middle holds +Z, +X, -Z, -X and column 0 holds +Y above and -Y below.
cell=128
face() { # colour pair of a face
  case $1 in
    px) echo '#602020-#e06040' ;;
    nx) echo '#206020-#60e040' ;;
    py) echo '#101838-#3050c0' ;;
    ny) echo '#181008-#605030' ;;
    pz) echo '#301040-#a040c0' ;;
    nz) echo '#103040-#40a0c0' ;;
  esac
}
place() { # face column row
  echo "( -size ${cell}x${cell} gradient:$(face "$1") ) -geometry +$(($2 * cell))+$(($3 * cell)) -composite"
}
# shellcheck disable=SC2046
"$convert" -size $((4 * cell))x$((3 * cell)) xc:black \
  $(place pz 0 1) $(place px 1 1) $(place nz 2 1) $(place nx 3 1) $(place py 0 0) $(place ny 0 2) \
  "${png[@]}" "$data/cube/nebula0-CANVAS.png"


# The show's deep-space sky: a cube cross whose faces are computed from one field over view
# directions, so that they meet without a seam (plain ImageMagick plasma per face cannot).
python3 scripts/make-sky.py

# The picture pools of the file-texture seeds (img/seed/).
scripts/make-seed-images.sh
echo "make-images: wrote $(ls "$data/img" "$data/cube" | grep -c '\.\(png\|jpg\)$') images"
