#!/usr/bin/env bash
# The machine trays under load: the city scene's terraformer with its trays shown and large counts,
# played by the tests' show player with the wall clock for SECONDS (default 90), at 640x480 without
# vertical sync. Prints the frames drawn in that time and the process's peak resident memory.
# A measurement, not a test: the figures depend on the machine and on what else runs on it.
#
#   scripts/bench-trays.sh [build folder] [JSON properties of the terraformer]
#       (default build/bench, a Release build with the tests' show player, made when missing;
#        default properties: CountMax 10000, SpawnPerSec 1000, LifeTime (5, 5))
#   SECONDS_PLAYED=30 scripts/bench-trays.sh build/bench '{"Trays/SpawnPerSec": 19922944}'
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/bench}
PROPS=${2:-'{"Trays/CountMax": 10000, "Trays/SpawnPerSec": 1000, "Trays/LifeTime.x": 5, "Trays/LifeTime.y": 5}'}
SECONDS_PLAYED=${SECONDS_PLAYED:-90}
JOBS=${JOBS:-3}

if [ ! -x "$BUILD/tests/application/show_player" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOCTURN_TESTS=ON >/dev/null
fi
cmake --build "$BUILD" -j "$JOBS" --target show_player >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r data "$work/data"
# The root timeline: the city scene alone, its terraformer with trays and the given properties.
python3 - "$work/data/DataFarvoyage/seq" "$PROPS" <<'PY'
import json, sys
folder, props = sys.argv[1], json.loads(sys.argv[2])
with open(folder + "/show/11_CityRail.seq") as f:
    scene = json.load(f)
for track in scene["Tracks"]:
    for item in track["Items"]:
        if item["FX"]["Class"] == "fxObjTerraform":
            item["FX"]["Properties"].update({"Display Trays": True, **props})
with open(folder + "/show/11_CityRail.seq", "w") as f:
    json.dump(scene, f, indent=2)
end = max(item["FrameEnd"] for track in scene["Tracks"] for item in track["Items"])
root = {"FramerateBPM": 120, "FramerateSubdiv": 30, "Tracks": [{"Name": "Scene", "Items": [
    {"FrameStart": 0, "FrameEnd": end,
     "FX": {"Class": "fxSequence", "Properties": {"Name": "Scene", "Sequence File": "seq/show/11_CityRail.seq"}}}]}]}
with open(folder + "/_DemoFull_.seq", "w") as f:
    json.dump(root, f, indent=2)
PY
mkdir -p "$work/run"
python3 scripts/pack-data.py --data-root "$work/data" --folder DataFarvoyage --timeline seq/_DemoFull_.seq \
  --list csv/demo.csv --password-header src/core/DataArchive.h --stage "$work/stage" \
  --archive "$work/run/Lumicraft-Nocturn.sts" >/dev/null
cp "$BUILD/tests/application/show_player" "$work/run/"
cd "$work/run"
# The frames of the scene's 24 seconds, however many the time allows.
xvfb-run -a -s "-screen 0 640x480x24 -noreset" /usr/bin/time -v -o time.txt \
  timeout -s INT "$SECONDS_PLAYED" ./show_player times 0 1439 -- -640x480 -nosync >log.txt 2>&1 || true
frames=$(grep -c "\[Frame\] " log.txt || true)
echo "properties: $PROPS"
echo "frames in ${SECONDS_PLAYED} s: $frames"
grep "Maximum resident" time.txt || tail -5 log.txt
grep "\[Fx\]" log.txt | sort -u || true
