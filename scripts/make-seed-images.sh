#!/usr/bin/env bash
# Generates the picture pools of the file-texture seeds into data/DataFarvoyage/img/seed/ with
# ImageMagick (run by scripts/make-images.sh; the files are committed). SeedConfig.json fills
# every texture slot of a seed from its pool, repeating pictures where a seed has more slots.
# Map pairs of the material seeds are "<name>RGBH.png" (colour, height in alpha) beside
# "<name>NNOK.png" (normal x and y, occlusion, 1), the second derived from the first's height.
# Everything is drawn from seeded noise, gradients and shapes: no outside picture is used, and the
# results are dedicated to the public domain (CC0 1.0, see img/IMAGES.LICENSE.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
convert=/usr/bin/convert
out=data/DataFarvoyage/img/seed
rm -rf "$out"
mkdir -p "$out"
# No time stamps or other metadata: the same script gives the same bytes.
png=(-depth 8 -strip -define png:exclude-chunks=date,time)

# Tileable grey noise of the given seed, size and blur: noise blurred with wrapping edges.
noise() { # seed size blur
  echo "-seed $1 -size $2x$2 xc:gray50 -virtual-pixel tile +noise Random -colorspace gray -blur 0x$3 -auto-level -colorspace sRGB"
}

# --- plain pools ---------------------------------------------------------------------------------
# Brushed metal: noise smeared along x, three tints.
i=0
for tint in '#9aa4ad' '#b8ac98' '#7d8a96'; do
  # shellcheck disable=SC2046
  "$convert" $(noise $((100 + i)) 128 0.6) -motion-blur 0x24+0 -auto-level -level 10%,90% \
    +level-colors '#202428',"$tint" -type TrueColor "${png[@]}" "$out/metal$i.png"
  i=$((i + 1))
done

# Floor tiles: a checkerboard of worn squares.
i=0
for pair in '#3a3f44,#5d646b' '#2f3a35,#56675c' '#443a30,#6f6150'; do
  # shellcheck disable=SC2046
  "$convert" -size 128x128 pattern:checkerboard -scale 400% -crop 128x128+0+0 +repage -colorspace sRGB \
    \( $(noise $((110 + i)) 128 1.5) \) -compose multiply -composite -auto-level \
    +level-colors "$pair" -type TrueColor "${png[@]}" "$out/floor$i.png"
  i=$((i + 1))
done

# Wall panels: a seeded plasma crossed by the panel seams.
i=0
for pair in '#1c2630-#4c6070' '#2a2420-#6a5a48' '#202a24-#4a6a58'; do
  seams=""
  for s in 0 64 127; do seams+="line $s,0 $s,127 line 0,$s 127,$s "; done
  "$convert" -seed $((120 + i)) -size 128x128 plasma:"$pair" -blur 0x1 -modulate 100,40 -stroke '#0a0c0e' -strokewidth 2 \
    -draw "$seams" -type TrueColor "${png[@]}" "$out/wall$i.png"
  i=$((i + 1))
done

# Virus maps: blurred noise folded into veins.
i=0
for pair in '#100818,#d040a0' '#081810,#40d080' '#181008,#e0a030'; do
  # shellcheck disable=SC2046
  "$convert" $(noise $((130 + i)) 128 4) -function Sinusoid 4,90 -auto-level -gamma 0.6 \
    +level-colors "$pair" -type TrueColor "${png[@]}" "$out/virus$i.png"
  i=$((i + 1))
done

# Laboratory logos: a ring with three discs, a triangle, a cross; light on black.
"$convert" -size 128x128 xc:black -fill none -stroke '#e0e0e0' -strokewidth 8 -draw "circle 64,64 64,24" \
  -fill '#e0e0e0' -stroke none -draw "circle 64,30 64,16 circle 34,82 34,68 circle 94,82 94,68" \
  -type TrueColor "${png[@]}" "$out/logo0.png"
"$convert" -size 128x128 xc:black -fill none -stroke '#f0c040' -strokewidth 8 -draw "polygon 64,14 116,108 12,108" \
  -fill '#f0c040' -stroke none -draw "rectangle 58,44 70,82 circle 64,94 64,88" \
  -type TrueColor "${png[@]}" "$out/logo1.png"
"$convert" -size 128x128 xc:black -fill '#60e0ff' -draw "rectangle 50,14 78,114 rectangle 14,50 114,78" \
  -fill black -draw "circle 64,64 64,54" -type TrueColor "${png[@]}" "$out/logo2.png"

# Cells: a soft membrane around a darker nucleus.
i=0
for pair in '#ff80c0:#401020' '#80ffb0:#104020' '#ffd080:#403010'; do
  "$convert" -size 64x64 radial-gradient:"${pair%%:*}"-black -fill "${pair##*:}" -stroke none \
    -draw "circle $((26 + i * 4)),30 $((26 + i * 4)),20" -blur 0x1.5 -type TrueColor "${png[@]}" "$out/cell$i.png"
  i=$((i + 1))
done

# Warnings: hazard stripes with a sign in the middle.
i=0
for colour in '#f0c020' '#f04020'; do
  "$convert" -size 128x128 xc:"$colour" -fill '#101010' \
    -draw "polygon 0,0 24,0 128,104 128,128 104,128 0,24 polygon 48,0 72,0 128,56 128,80" \
    -draw "polygon 0,48 0,72 56,128 80,128" -fill "$colour" -stroke '#101010' -strokewidth 6 \
    -draw "polygon 64,28 100,96 28,96" -fill '#101010' -stroke none -draw "rectangle 60,50 68,76 rectangle 60,82 68,88" \
    -type TrueColor "${png[@]}" "$out/warning$i.png"
  i=$((i + 1))
done

# HUD layers: a dotted grid, scan lines, concentric rings; light on black.
dots=""
for y in $(seq 4 8 124); do for x in $(seq 4 8 124); do dots+="point $x,$y "; done; done
"$convert" -size 128x128 xc:black -fill '#80ffff' -draw "$dots" -type TrueColor "${png[@]}" "$out/hud0.png"
scan=""
for y in $(seq 0 4 127); do scan+="line 0,$y 127,$y "; done
"$convert" -size 128x128 gradient:'#204050'-'#000000' -stroke '#60c0e0' -draw "$scan" -type TrueColor \
  "${png[@]}" "$out/hud1.png"
rings=""
for r in 12 28 44 60; do rings+="circle 64,64 64,$((64 - r)) "; done
"$convert" -size 128x128 xc:black -fill none -stroke '#a0ffa0' -strokewidth 2 -draw "$rings" \
  -draw "line 64,0 64,127 line 0,64 127,64" -type TrueColor "${png[@]}" "$out/hud2.png"

# Shadows: soft dark blobs on white.
"$convert" -size 64x64 radial-gradient:black-white -level 0%,80% -type TrueColor "${png[@]}" "$out/shadow0.png"
"$convert" -size 64x64 xc:white -fill black -draw "ellipse 32,32 24,12 0,360" -blur 0x6 -type TrueColor \
  "${png[@]}" "$out/shadow1.png"

# Organic tiles: folded noise, four palettes.
i=0
for pair in '#0a0620,#9040c0' '#061410,#30b090' '#200a06,#d06030' '#0a1020,#6090e0'; do
  # shellcheck disable=SC2046
  "$convert" $(noise $((140 + i)) 128 $((3 + i))) -function Sinusoid 3,$((i * 40)) -auto-level \
    +level-colors "$pair" -type TrueColor "${png[@]}" "$out/organic$i.png"
  i=$((i + 1))
done

# Planet surfaces, tiled: land, water, clouds, moon craters.
i=0
for pair in '#2a3a18,#8a9a50' '#3a2a18,#b09060' '#1a2a28,#70a090'; do
  # shellcheck disable=SC2046
  "$convert" $(noise $((150 + i)) 128 2) \( $(noise $((160 + i)) 128 8) \) -compose multiply -composite -auto-level \
    +level-colors "$pair" -type TrueColor "${png[@]}" "$out/land$i.png"
  i=$((i + 1))
done
i=0
for pair in '#041028,#2060a0' '#04201c,#20a090' '#100828,#5040b0'; do
  # shellcheck disable=SC2046
  "$convert" $(noise $((170 + i)) 128 3) -function Sinusoid 6,0 -auto-level -level 20%,100% \
    +level-colors "$pair" -type TrueColor "${png[@]}" "$out/water$i.png"
  i=$((i + 1))
done
i=0
for blur in 3 6 10; do
  # shellcheck disable=SC2046
  "$convert" $(noise $((180 + i)) 128 "$blur") -level 45%,85% -type TrueColor "${png[@]}" "$out/cloud$i.png"
  i=$((i + 1))
done
i=0
for pair in '#303030,#b0b0a8' '#302820,#b0a090'; do
  craters=""
  for c in 0 1 2 3 4 5; do
    x=$(((c * 37 + i * 19) % 112 + 8)); y=$(((c * 53 + i * 29) % 112 + 8)); r=$((4 + (c * 5 + i * 3) % 10))
    craters+="circle $x,$y $x,$((y + r)) "
  done
  # shellcheck disable=SC2046
  "$convert" $(noise $((190 + i)) 128 2) -fill none -stroke gray30 -strokewidth 2 -draw "$craters" -blur 0x0.7 \
    +level-colors "$pair" -type TrueColor "${png[@]}" "$out/moon$i.png"
  i=$((i + 1))
done

# Irises: noise stretched into fibres, then wrapped around the pupil.
i=0
for pair in '#102030,#60a0d0' '#201408,#a07030' '#0c2010,#60b060'; do
  # shellcheck disable=SC2046
  "$convert" $(noise $((200 + i)) 128 1) -resize 128x16\! -resize 128x128\! -auto-level \
    +level-colors "$pair" -virtual-pixel black -distort Polar 64 -fill black -draw "circle 64,64 64,$((46 + i * 3))" \
    -type TrueColor "${png[@]}" "$out/iris$i.png"
  i=$((i + 1))
done
# Skin: fine mottled noise in three tones.
i=0
for pair in '#a06858,#e0b0a0' '#805040,#c09070' '#6a7a60,#b0c0a0'; do
  # shellcheck disable=SC2046
  "$convert" $(noise $((210 + i)) 64 1) -level 20%,80% +level-colors "$pair" -type TrueColor "${png[@]}" \
    "$out/skin$i.png"
  i=$((i + 1))
done

# --- material pairs ------------------------------------------------------------------------------
# pair <name> <height arguments...>: the height (grey) becomes the colour map's alpha; the normal
# map takes the height's slopes in x and y and its cavities as occlusion.
pair() {
  local name=$1 colours=$2
  shift 2
  local tmp="$out/.height.png"
  "$convert" "$@" -colorspace gray -type Grayscale "${png[@]}" "$tmp"
  "$convert" "$tmp" -colorspace sRGB +level-colors "$colours" \( "$tmp" \) -alpha off -compose CopyOpacity -composite \
    -type TrueColorAlpha "${png[@]}" "$out/${name}RGBH.png"
  "$convert" "$tmp" -virtual-pixel tile \( -clone 0 -fx '0.5+2*(p[-1,0].r-p[1,0].r)' \) \
    \( -clone 0 -fx '0.5+2*(p[0,-1].r-p[0,1].r)' \) \( -clone 0 -fx '0.6+0.4*r' \) -delete 0 \
    -colorspace sRGB -combine -alpha off -type TrueColor "${png[@]}" "$out/${name}NNOK.png"
  rm -f "$tmp"
}
# Corridor panels: bevelled plates, rivet rows, grating.
pair corridor0 '#303840,#8090a0' -size 128x128 xc:gray60 -fill gray30 -draw "rectangle 0,62 127,65 rectangle 62,0 65,127" -blur 0x1.5
rivets=""
for y in 8 56 72 120; do for x in 8 40 88 120; do rivets+="circle $x,$y $x,$((y + 3)) "; done; done
pair corridor1 '#2a2e30,#a0a098' -size 128x128 xc:gray45 -fill gray85 -draw "$rivets" -blur 0x1
grate=""
for y in $(seq 4 12 124); do grate+="rectangle 0,$y 127,$((y + 5)) "; done
pair corridor2 '#202428,#707880' -size 128x128 xc:gray20 -fill gray70 -draw "$grate" -blur 0x1
# Dark hulls (ObjB_Tex) and white hulls (ObjW_Tex): plates, seams and wear from seeded noise.
i=0
for colours in '#0c0e12,#3a4048' '#100c0c,#483838' '#0a100e,#34443c'; do
  # shellcheck disable=SC2046
  pair "hullB$i" "$colours" $(noise $((220 + i)) 128 2) -level 30%,70% -fill gray20 \
    -draw "rectangle 0,$((40 + i * 8)) 127,$((41 + i * 8)) rectangle $((80 - i * 12)),0 $((81 - i * 12)),127"
  i=$((i + 1))
done
i=0
for colours in '#8a9098,#f0f4f8' '#908a80,#f8f0e4' '#80909a,#e8f4fc'; do
  # shellcheck disable=SC2046
  pair "hullW$i" "$colours" $(noise $((230 + i)) 128 2) -level 20%,80% -fill gray25 \
    -draw "rectangle 0,$((32 + i * 12)) 127,$((33 + i * 12)) rectangle $((64 + i * 10)),0 $((65 + i * 10)),127"
  i=$((i + 1))
done

echo "make-seed-images: wrote $(ls "$out" | grep -c '\.png$') images"
