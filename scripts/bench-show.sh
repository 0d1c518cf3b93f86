#!/usr/bin/env bash
# Frame times of the whole show, per scene (mean, worst, and worst after the scene's first second),
# at 1280x720 and 1920x1080 without vertical sync, the start-up time to the first frame, and the
# empty frame (the player's start-up, then a timeline of one empty item) against a bare GLFW loop
# (clear, swap, glFinish) at 1920x1080 in one X server.
# A measurement, not a test: the figures depend on the machine and on what else runs on it.
#
#   scripts/bench-show.sh [build folder]     (default build/bench, a Release build with the tests'
#                                             show player; made when missing)
#   SIZES="1280x720" EMPTY_SECONDS=10 scripts/bench-show.sh    (fewer sizes, a shorter empty run;
#                                             EMPTY_SECONDS=0 leaves the empty frame out)
#   STARTUP_RUNS=5 SIZES="1280x720" scripts/bench-show.sh      (only the start-up: that many runs
#                                             per size, each run's figure and their median)
#
# Runs the show player of the tests (tests/application/ShowPlayer.cc), which plays the show with
# the player's own start-up and frame body and logs each frame's time, under its own X server
# (llvmpipe when there is no GPU).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/bench}
JOBS=${JOBS:-3}

if [ ! -x "$BUILD/tests/application/show_player" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOCTURN_TESTS=ON >/dev/null
fi
cmake --build "$BUILD" -j "$JOBS" --target show_player data_archive >/dev/null

if [ -n "${STARTUP_RUNS:-}" ]; then
  for size in ${SIZES:-1280x720 1920x1080}; do
    figures=""
    for ((run = 1; run <= STARTUP_RUNS; ++run)); do
      # One frame drawn: the figure is logged at the first one.
      ms=$(cd "$BUILD" && xvfb-run -a -s "-screen 0 ${size}x24 -noreset" ./tests/application/show_player times 0 1 -- \
        "-$size" -nosync 2>&1 | sed -n 's/.*Start-up to the first frame: \([0-9.]*\) ms.*/\1/p')
      [ -n "$ms" ] || { echo "run $run at $size logged no start-up time"; exit 1; }
      figures="$figures $ms"
    done
    echo "$figures" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk -v size="$size" '
      { v[NR] = $1; list = list sprintf(" %.0f", $1) }
      END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "start-up %s: median %.0f ms of %d runs (sorted:%s)\n", size, m, NR, list }'
  done
  exit 0
fi

# Scene name, first and last frame, from the root timeline's nested timelines.
scenes=$(python3 - <<'EOF'
import json
root = json.load(open("data/DataFarvoyage/seq/_DemoFull_.seq"))
for track in root["Tracks"]:
    for item in track["Items"]:
        fx = item["FX"]
        if fx["Class"] in ("fxSequence", "fxBufferSequence"):
            print(fx["Properties"].get("Name", fx["Class"]), item["FrameStart"], item["FrameEnd"])
EOF
)
last=$(echo "$scenes" | awk '{ if ($3 > m) m = $3 } END { print m + 1 }')

log=$(mktemp)
trap 'rm -f "$log"' EXIT
for size in ${SIZES:-1280x720 1920x1080}; do
  echo "== ${size}, -nosync"
  # The window fills the screen: the render size is the size asked for.
  (cd "$BUILD" && xvfb-run -a -s "-screen 0 ${size}x24 -noreset" ./tests/application/show_player times 0 "$last" -- \
    "-$size" -nosync) >"$log" 2>&1 || { tail -20 "$log"; exit 1; }
  grep -m1 "OpenGL Version" "$log" || true
  grep -m1 "Start-up to the first frame" "$log" | sed 's/^\[Player\] //'
  echo "$scenes" | awk -v logfile="$log" '
    { name[NR] = $1; first[NR] = $2; last[NR] = $3; n = NR }
    END {
      while ((getline line < logfile) > 0) {
        # "[hh:mm:ss][Frame] <timeline frame> <ms>"
        if (line !~ /\[Frame\] /) continue
        sub(/.*\[Frame\] /, "", line)
        split(line, f, " ")
        frame = f[1] + 0; ms = f[2] + 0
        for (i = 1; i <= n; ++i) {
          if (frame >= first[i] && frame <= last[i]) {
            count[i]++; sum[i] += ms; if (ms > worst[i]) worst[i] = ms
            # The timeline runs at 60 frames a second: past its first second a scene has loaded.
            if (frame >= first[i] + 60 && ms > settled[i]) settled[i] = ms
            all++; total += ms; if (ms > allWorst) allWorst = ms
            if (frame >= first[i] + 60 && ms > allSettled) allSettled = ms
          }
        }
      }
      printf "%-14s %11s %7s %9s %9s %11s %7s\n", "scene", "frames", "drawn", "avg ms", "worst ms", "after 1 s", "fps"
      for (i = 1; i <= n; ++i) {
        avg = count[i] ? sum[i] / count[i] : 0
        printf "%-14s %5d-%-5d %7d %9.1f %9.1f %11.1f %7.1f\n", name[i], first[i], last[i], count[i], avg, worst[i], settled[i], avg ? 1000 / avg : 0
      }
      avg = all ? total / all : 0
      printf "%-14s %11s %7d %9.1f %9.1f %11.1f %7.1f\n", "whole show", "", all, avg, allWorst, allSettled, avg ? 1000 / avg : 0
    }'
done

seconds=${EMPTY_SECONDS:-15}
if [ "$seconds" != 0 ]; then
  echo "== empty frame against the bare loop, 1920x1080, -nosync, ${seconds} s each"
  (cd "$BUILD" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" sh -c "
    ./tests/application/show_player bare $seconds -- -1920x1080 -nosync &&
    ./tests/application/show_player empty $seconds -- -1920x1080 -nosync") >"$log" 2>&1 || { tail -20 "$log"; exit 1; }
  # "[Player] Per frame: <n> frames, wall <ms> ms, CPU <ms> ms": the bare loop's line first.
  grep "Per frame:" "$log" | awk '
    { sub(/.*Per frame: /, ""); frames[NR] = $1; wall[NR] = $4; cpu[NR] = $7 }
    END {
      if (NR < 2) { print "no figures"; exit 1 }
      printf "%-12s %7s %9s %9s\n", "loop", "frames", "wall ms", "CPU ms"
      printf "%-12s %7d %9.3f %9.3f\n", "bare", frames[1], wall[1], cpu[1]
      printf "%-12s %7d %9.3f %9.3f\n", "empty frame", frames[2], wall[2], cpu[2]
      printf "empty / bare: wall %.2fx, CPU %.2fx\n", wall[2] / wall[1], cpu[2] / cpu[1]
    }'
fi
