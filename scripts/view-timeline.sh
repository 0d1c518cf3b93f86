#!/usr/bin/env bash
# Plays one timeline of the data folder on its own in the real player, for a look at a scene that
# the show's root does not play yet: packs a copy of the data whose root timeline is a single
# sequence item of that timeline (plus the show's soundtrack and grading), next to a copy of a
# built player, and runs it there. Without $DISPLAY it plays on a virtual X server.
#
#   scripts/view-timeline.sh seq/show/Landfall.seq [BUILD_DIR] [-- SWITCHES]
#
# BUILD_DIR holds a built `nocturn` (default build/release); SWITCHES go to the player (default
# -win -1280x720 -fps). Other seeds: add -seed <hex>. The copies live in a temporary folder that is
# removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
timeline=${1:?usage: scripts/view-timeline.sh TIMELINE [BUILD_DIR] [-- SWITCHES]}
shift
build=build/release
if [[ $# -gt 0 && $1 != "--" ]]; then build=$1; shift; fi
[[ $# -gt 0 && $1 == "--" ]] && shift
switches=("$@")
[[ ${#switches[@]} -eq 0 ]] && switches=(-win -1280x720 -fps)
[[ -x $build/nocturn ]] || { echo "view-timeline: no $build/nocturn; build it first" >&2; exit 1; }
[[ -f data/DataFarvoyage/$timeline ]] || { echo "view-timeline: no data/DataFarvoyage/$timeline" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r data "$work/data"
python3 - "$timeline" "$work/data/DataFarvoyage/seq/_DemoFull_.seq" <<'PY'
import json, sys
timeline, out = sys.argv[1], sys.argv[2]
with open("data/DataFarvoyage/" + timeline) as f:
    scene = json.load(f)
# The scene's length: the last frame of its items.
end = max(item["FrameEnd"] for track in scene["Tracks"] for item in track["Items"])
def item(cls, name, props):
    return {"FrameStart": 0, "FrameEnd": end, "FX": {"Class": cls, "Properties": dict(Name=name, **props)}}
root = {"FramerateBPM": 120, "FramerateSubdiv": 30, "Tracks": [
    {"Name": "Soundtrack", "Items": [item("fxMusic", "Music", {"MP3 File": "music/farvoyage.mp3"})]},
    {"Name": "Scene", "Items": [item("fxSequence", "Scene", {"Sequence File": timeline})]},
    {"Name": "Post", "Items": [item("fxPostColorGradingAA", "Grade", {"Apply Color Grading": True,
        "Apply Anti-aliasing": True, "Apply Dither": True, "Apply Gamma": False, "Tonemap Profile": 2})]}]}
with open(out, "w") as f:
    json.dump(root, f, indent=2)
PY
mkdir -p "$work/run"
python3 scripts/pack-data.py --data-root "$work/data" --folder DataFarvoyage --timeline seq/_DemoFull_.seq \
  --list csv/demo.csv --password-header src/core/DataArchive.h --stage "$work/stage" \
  --archive "$work/run/Lumicraft-Nocturn.sts"
cp "$build/nocturn" "$work/run/"
cd "$work/run"
if [[ -n ${DISPLAY:-} ]]; then
  ./nocturn "${switches[@]}"
else
  echo "view-timeline: no \$DISPLAY, playing on a virtual X server"
  xvfb-run -a -s "-screen 0 1920x1080x24" ./nocturn "${switches[@]}"
fi
