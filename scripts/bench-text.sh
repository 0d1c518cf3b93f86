#!/usr/bin/env bash
# Text under stress: each case is a timeline of text items played by the tests' show player with
# the wall clock at 640x480 without vertical sync, for at most CASE_SECONDS of wall time (default
# 60). Prints, per case, the start-up to the first frame, the frames drawn, the timeline seconds
# they covered, the frames a second, the longest frame and the peak resident memory.
# A measurement, not a test: the figures depend on the machine and on what else runs on it.
#
#   scripts/bench-text.sh [build folder] [case ...]
#       (default build/bench, a Release build with the tests' show player, made when missing;
#        default: every case)
#   Cases: paragraph20 paragraph5 paragraph03 (1000 letters of DejaVu Sans at Size 20, 5, 0.3),
#   zoom-title zoom-paragraph (Size 0.1 to 40 over 10 s, centred), fill12k (12,000 code points at four
#   sizes, mostly outside the window), fill-onscreen (12,128 code points at Size 0.16 in sixteen texts
#   of 100 overlapping lines, all inside the window), cjk100k (100,000 CJK characters at Size 0.3),
#   all-codepoints (every code point at Size 0.1), boot20 (a boot text of arbitrary bytes at Size 20,
#   200 lines shown), boot20k-right boot20k-left boot20k-down (a boot text of 20,000 lines of some 33
#   letters, every line shown, typed right, left and down over 10 s; boot200k-* the same with 200,000
#   lines, boot20k-instant-* with every line typed in no time), braces1m (a boot text of
#   1,000,000 "{" that nothing closes: the start-up), nofont40 (forty items naming a file that is no
#   font, at Dpi 8192).
#   CAPTURE="60 300" scripts/bench-text.sh build/bench zoom-title
#       instead of timing, writes those timeline frames of each case to capture/<case>-<frame>.ppm
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/bench}
shift || true
CASES=${*:-paragraph20 paragraph5 paragraph03 zoom-title zoom-paragraph fill12k fill-onscreen cjk100k all-codepoints
  boot20 boot20k-right boot20k-left boot20k-down braces1m nofont40}
CASE_SECONDS=${CASE_SECONDS:-60}
JOBS=${JOBS:-3}
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

if [ ! -x "$BUILD/tests/application/show_player" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOCTURN_TESTS=ON >/dev/null
fi
cmake --build "$BUILD" -j "$JOBS" --target show_player >/dev/null

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

for name in $CASES; do
  rm -rf "$work/data" "$work/stage" "$work/run"
  cp -r data "$work/data"
  cp "$FONT" "$work/data/DataFarvoyage/font/BenchSans.ttf"
  # The root timeline of the case, and the files it reads.
  last=$(python3 - "$work/data/DataFarvoyage" "$name" <<'PY'
import json, random, sys
folder, name = sys.argv[1], sys.argv[2]
rng = random.Random(7)

def paragraph():
    # Capitals, small letters, digits and signs: some 70 glyphs.
    words = ["Voyage", "PLANET", "signal", "orbit", "Engine", "colony", "drift", "BEACON", "harbour", "quiet",
             "Kepler-7b", "x=42;", "(zenith)", "jump!", "wax?", "FJORD", "#0123", "56789", "mq/vz", "Hull&Keel"]
    lines = []
    for _ in range(10):
        line = ""
        while len(line) < 100:
            line += rng.choice(words) + " "
        lines.append(line[:100])
    return "\n".join(lines)

def run(first, count, per_line):
    out, line = [], []
    c = first
    while len(out) * per_line + len(line) < count:
        if 0xD800 <= c <= 0xDFFF or c == 0x0A:
            c += 1
            continue
        line.append(chr(c))
        c += 1
        if c > 0x10FFFF:
            c = 1
        if len(line) == per_line:
            out.append("".join(line))
            line = []
    if line:
        out.append("".join(line))
    return "\n".join(out)

def stash(props, drivers=None):
    base = {"Font": "font/BenchSans.ttf", "Pos.x": 0.05, "Pos.y": 0.2, "Dpi": 1024}
    base.update(props)
    if drivers:
        base["_apAttribDrivers"] = drivers
    return {"Class": "fxTextStash", "Properties": base}

# From 0.1 to 40 in 10 s, the same factor each second: it flies through the screen.
zoom = [{"_attribName": "Size", "_eType": 5, "_sExpression": "0.1*400^(x/10)"}]
frames = 119
if name.startswith("paragraph"):
    size = {"paragraph20": 20, "paragraph5": 5, "paragraph03": 0.3}[name]
    fxs = [stash({"Text": paragraph(), "Size": size})]
elif name == "zoom-title":
    fxs = [stash({"Text": "NOCTURN", "Pos.x": 0.5, "Pos.y": 0.5, "AlignH": 1, "AlignV": 1}, zoom)]
    frames = 599
elif name == "zoom-paragraph":
    fxs = [stash({"Text": paragraph(), "Pos.x": 0.5, "Pos.y": 0.5, "AlignH": 1, "AlignV": 1}, zoom)]
    frames = 599
elif name == "fill12k":
    fxs = [stash({"Text": run(0x100 + 3000 * k, 3000, 40), "Size": 0.12 + 0.02 * k, "Pos.y": 0.1 + 0.2 * k})
           for k in range(4)]
elif name == "fill-onscreen":
    # Every glyph lands inside the window, so the atlas really fills: 758 code points a text in
    # 100 lines stepped 0.008 of the height apart, sixteen texts side by side in depth.
    points = [c for c in range(0x21, 0x4000) if not (0x7F <= c <= 0xA0)][:16 * 758]
    def lines(chunk):
        return "\n".join("".join(map(chr, chunk[i::100])) for i in range(100))
    fxs = [stash({"Text": lines(points[758 * k:758 * (k + 1)]), "Size": 0.16, "Interline": 0.05,
                  "Pos.x": 0.02, "Pos.y": 0.12}) for k in range(16)]
elif name == "cjk100k":
    text = "\n".join("".join(chr(rng.randrange(0x4E00, 0x9FFF)) for _ in range(100)) for _ in range(1000))
    fxs = [stash({"Text": text, "Size": 0.3})]
elif name == "all-codepoints":
    fxs = [stash({"Text": run(1, 0x10FFFF - 2048, 1000), "Size": 0.1})]
elif name == "boot20":
    with open(folder + "/txt/BenchBytes.txt", "wb") as f:
        for _ in range(400):
            f.write(bytes(rng.randrange(0x20, 0x100) for _ in range(60)) + b"\n")
    fxs = [{"Class": "fxBootText", "Properties": {
        "Font": "font/BenchSans.ttf", "TextFile": "txt/BenchBytes.txt", "Size": 20, "NbLineMax": 200,
        "Pos.x": 0.05, "Pos.y": 0.1, "Time/DelayLetter": 0.0001, "Time/DelayLine": 0.0,
        "Cursor/Char": ""}}]
    frames = 239
elif name.startswith("boot20k-") or name.startswith("boot200k-"):
    count = 200000 if name.startswith("boot200k-") else 20000
    with open(folder + "/txt/BenchLines.txt", "w") as f:
        for k in range(count):
            words = " ".join(rng.choice(["relay", "sector", "GRID", "ok", "0x3f", "bus"]) for _ in range(5))
            f.write(("%0*d %s" % (len(str(count - 1)), k, words))[:33].ljust(33, ".") + "\n")
    side = {"right": 2, "left": 3, "down": 0}[name.rsplit("-", 1)[1]]
    # "-instant-": every line typed in no time, so that none has a key of its own.
    letter = 0.0 if "-instant-" in name else 0.005
    # Written down, the newest row sits near the bottom of the window, so that it fills the
    # window as the others do once some 40 lines are typed.
    fxs = [{"Class": "fxBootText", "Properties": {
        "Font": "font/BenchSans.ttf", "TextFile": "txt/BenchLines.txt", "Size": 0.02, "NbLineMax": count,
        "WriteSide": side, "Pos.x": 0.05, "Pos.y": 0.93 - (count - 1) * 0.025 if side == 0 else 0.0,
        "Time/DelayLetter": letter, "Time/DelayLine": 0.0}}]
    frames = 599
elif name == "braces1m":
    with open(folder + "/txt/BenchBraces.txt", "w") as f:
        f.write("{" * 1000000)
    fxs = [{"Class": "fxBootText", "Properties": {
        "Font": "font/BenchSans.ttf", "TextFile": "txt/BenchBraces.txt", "Size": 0.02, "Pos.y": 0.1}}]
    frames = 59
elif name == "nofont40":
    with open(folder + "/font/NotAFont.ttf", "w") as f:
        f.write("not a font\n" * 400)
    fxs = [stash({"Text": "item %d" % k, "Font": "font/NotAFont.ttf", "Dpi": 8192}) for k in range(40)]
    frames = 59
else:
    sys.exit("unknown case " + name)
root = {"FramerateBPM": 120, "FramerateSubdiv": 30,
        "Tracks": [{"Name": "T%d" % i, "Items": [{"FrameStart": 0, "FrameEnd": frames, "FX": fx}]}
                   for i, fx in enumerate(fxs)]}
with open(folder + "/seq/_DemoFull_.seq", "w") as f:
    json.dump(root, f)
print(frames)
PY
)
  mkdir -p "$work/run"
  python3 scripts/pack-data.py --data-root "$work/data" --folder DataFarvoyage --timeline seq/_DemoFull_.seq \
    --list csv/demo.csv --password-header src/core/DataArchive.h --stage "$work/stage" \
    --archive "$work/run/Lumicraft-Nocturn.sts" >/dev/null
  cp "$BUILD/tests/application/show_player" "$work/run/"
  if [ -n "${CAPTURE:-}" ]; then
    mkdir -p capture
    (cd "$work/run" && xvfb-run -a -s "-screen 0 640x480x24 -noreset" \
      ./show_player capture "$name-" $CAPTURE -- -640x480 -win >log.txt 2>&1 || true)
    mv "$work/run/$name-"*.ppm capture/ 2>/dev/null || tail -3 "$work/run/log.txt"
    continue
  fi
  # The player under a watch that keeps its peak memory and ends it at the time limit.
  (cd "$work/run" &&
    xvfb-run -a -s "-screen 0 640x480x24 -noreset" python3 - "$CASE_SECONDS" ./show_player times 0 "$last" \
      -- -640x480 -nosync >log.txt 2>&1 <<'PY' || true
import subprocess, sys, time
limit, command = float(sys.argv[1]), sys.argv[2:]
player = subprocess.Popen(command)
deadline, peak = time.time() + limit, 0
while player.poll() is None and time.time() < deadline:
    try:
        for line in open("/proc/%d/status" % player.pid):
            if line.startswith("VmHWM:"):
                peak = max(peak, int(line.split()[1]))
    except OSError:
        pass
    time.sleep(0.2)
if player.poll() is None:
    player.kill()
    player.wait()
open("peak.txt", "w").write("%d\n" % peak)
PY
  )
  python3 - "$work/run" "$name" "$last" <<'PY'
import re, sys
folder, name, last = sys.argv[1], sys.argv[2], int(sys.argv[3])
log = open(folder + "/log.txt", errors="replace").read()
frames = [(int(f), float(ms)) for f, ms in re.findall(r"\[Frame\] (-?\d+) ([\d.]+)", log)]
startup = re.search(r"Start-up to the first frame: ([\d.]+) ms", log)
peak = int(open(folder + "/peak.txt").read() or 0)
total = sum(ms for _, ms in frames)
reached = max((f for f, _ in frames), default=-1)
print("%-15s start-up %8s ms | frames %5d | timeline %5.1f of %4.1f s | %6.1f fps | longest %9.1f ms | peak %5d MB"
      % (name, startup.group(1) if startup else "-", len(frames), (reached + 1) / 60.0, (last + 1) / 60.0,
         1000.0 * len(frames) / total if total else 0.0, max((ms for _, ms in frames), default=0.0),
         peak // 1024))
PY
done
