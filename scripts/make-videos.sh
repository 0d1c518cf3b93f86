#!/usr/bin/env bash
# Makes the show's own BPG videos into data/DataFarvoyage/video/ with the test writer over x265
# (tools/bpgwriter): a radar sweep, a rotating wireframe cube, animated noise and a logo still,
# all drawn from code. The files are committed, so this runs only when they are to be made again.
# The results are dedicated to the public domain (CC0 1.0, see video/VIDEOS.LICENSE.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/tools -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOCTURN_TOOLS=ON >/dev/null
cmake --build build/tools -j "${JOBS:-3}" --target make_videos
mkdir -p data/DataFarvoyage/video
build/tools/tools/bpgwriter/make_videos data/DataFarvoyage/video
