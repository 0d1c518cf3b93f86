#!/usr/bin/env python3
"""Makes the show's soundtrack: data/DataFarvoyage/music/farvoyage.mp3.

A piece in A minor at 120 BPM in 4/4 (one bar = 2 s): drums, bass, pads, an arpeggio and a lead,
in sections of 8 or 16 bars (intro, theme, breakdown, theme again, outro), with a kick and a
cymbal marking the first beat of the bars. Every sound is synthesised here from sine, saw, pulse
and seeded noise; each instrument is rendered as one mono track of raw 32-bit floats, then sox
pans, adds reverb and echo, mixes and normalises them, and lame encodes the MP3 (160 kbit/s,
44.1 kHz stereo). Python's standard library, sox and lame only; the same arguments give the same
bytes. The result is committed (rendering takes a while) and dedicated to the public domain
(CC0 1.0, see music/MUSIC.LICENSE.txt).

    scripts/make-music.py [--bars 134] [--out data/DataFarvoyage/music/farvoyage.mp3]
"""

import argparse
import array
import math
import os
import random
import subprocess
import sys
import tempfile

RATE = 44100
BPM = 120
BAR = RATE * 60 * 4 // BPM  # 88200 samples
SIXTEENTH = BAR / 16.0  # 5512.5 samples
OUTRO_BARS = 4
INTRO_BARS = 8

# Chords as MIDI note lists (pad voicing); the first note's pitch class is the bass root.
CHORDS = {
    "Am": [57, 60, 64, 69],
    "F": [53, 57, 60, 65],
    "C": [55, 60, 64, 67],
    "G": [55, 59, 62, 67],
    "Dm": [57, 62, 65, 69],
    "E": [56, 59, 64, 68],
}
ROOTS = {"Am": 33, "F": 29, "C": 36, "G": 31, "Dm": 38, "E": 28}  # bass, octave 1-2
THEME = ["Am", "F", "C", "G"]
BREAK = ["Dm", "Am", "F", "E"]

# Lead phrases: four bars each, notes as (bar, start sixteenth, length in sixteenths, MIDI note).
PHRASE_CALL = [
    (0, 0, 3, 69), (0, 3, 3, 72), (0, 6, 2, 76), (0, 8, 2, 74), (0, 10, 2, 72), (0, 12, 4, 76),
    (1, 0, 3, 77), (1, 3, 3, 76), (1, 6, 2, 72), (1, 8, 4, 69), (1, 12, 2, 72), (1, 14, 2, 74),
    (2, 0, 3, 76), (2, 3, 3, 79), (2, 6, 2, 76), (2, 8, 2, 74), (2, 10, 2, 72), (2, 12, 4, 67),
    (3, 0, 3, 71), (3, 3, 3, 74), (3, 6, 4, 79), (3, 10, 2, 76), (3, 12, 4, 74),
]
PHRASE_ANSWER = [
    (0, 0, 4, 81), (0, 4, 2, 79), (0, 6, 2, 76), (0, 8, 4, 72), (0, 12, 2, 76), (0, 14, 2, 81),
    (1, 0, 4, 84), (1, 4, 2, 81), (1, 6, 2, 77), (1, 8, 4, 81), (1, 12, 4, 79),
    (2, 0, 3, 79), (2, 3, 3, 76), (2, 6, 2, 72), (2, 8, 2, 76), (2, 10, 2, 79), (2, 12, 4, 84),
    (3, 0, 6, 83), (3, 6, 2, 81), (3, 8, 4, 79), (3, 12, 4, 74),
]
PHRASE_BREAK = [
    (0, 0, 8, 77), (0, 8, 4, 76), (0, 12, 4, 74),
    (1, 0, 8, 72), (1, 8, 8, 76),
    (2, 0, 8, 81), (2, 8, 4, 79), (2, 12, 4, 77),
    (3, 0, 8, 80), (3, 8, 8, 83),
]
PHRASE_END = [(0, 0, 16, 81), (1, 0, 8, 76), (1, 8, 8, 72), (2, 0, 32, 69)]


def freq(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def at(sixteenth):
    return int(round(sixteenth * SIXTEENTH))


class Synth:
    """Sounds rendered once and cached: each returns an array('f') of samples."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.cache = {}
        self.noise = array.array("f", (self.rng.uniform(-1.0, 1.0) for _ in range(RATE * 2)))

    def cached(self, key, make):
        if key not in self.cache:
            self.cache[key] = make()
        return self.cache[key]

    # ---- drums ----
    def kick(self):
        def make():
            n = int(0.38 * RATE)
            out = array.array("f", bytes(4 * n))
            phase = 0.0
            for i in range(n):
                t = i / RATE
                f = 45.0 + 110.0 * math.exp(-t * 28.0)
                phase += 2.0 * math.pi * f / RATE
                env = math.exp(-t * 7.5)
                click = math.exp(-t * 400.0) * 0.4
                out[i] = (math.sin(phase) * env + click * self.noise[i]) * 0.95
            return out
        return self.cached("kick", make)

    def snare(self):
        def make():
            n = int(0.25 * RATE)
            out = array.array("f", bytes(4 * n))
            low = 0.0
            for i in range(n):
                t = i / RATE
                x = self.noise[i + 1000]
                low += 0.35 * (x - low)
                body = math.sin(2.0 * math.pi * 185.0 * t) * math.exp(-t * 30.0)
                out[i] = (0.55 * (x - 0.6 * low) * math.exp(-t * 16.0) + 0.5 * body) * 0.8
            return out
        return self.cached("snare", make)

    def hat(self, open_hat=False):
        def make():
            n = int((0.28 if open_hat else 0.05) * RATE)
            decay = 14.0 if open_hat else 90.0
            out = array.array("f", bytes(4 * n))
            prev = 0.0
            for i in range(n):
                x = self.noise[i + 30000]
                out[i] = (x - prev) * 0.5 * math.exp(-(i / RATE) * decay) * 0.35
                prev = x
            return out
        return self.cached(("hat", open_hat), make)

    def crash(self):
        def make():
            n = int(1.9 * RATE)
            out = array.array("f", bytes(4 * n))
            prev = 0.0
            for i in range(n):
                x = self.noise[(i * 7 + 50000) % len(self.noise)]
                out[i] = (x - prev) * 0.5 * math.exp(-(i / RATE) * 2.6) * 0.42
                prev = x
            return out
        return self.cached("crash", make)

    # ---- tonal ----
    def bass(self, note, length):
        def make():
            n = length
            out = array.array("f", bytes(4 * n))
            f = freq(note)
            low = 0.0
            phase = 0.0
            for i in range(n):
                t = i / RATE
                phase = (phase + f / RATE) % 1.0
                saw = 2.0 * phase - 1.0
                cutoff = 0.05 + 0.25 * math.exp(-t * 12.0)
                low += cutoff * (saw - low)
                env = min(1.0, i / 60.0) * min(1.0, (n - i) / 400.0) * (0.75 + 0.25 * math.exp(-t * 6.0))
                out[i] = (low + 0.35 * math.sin(2.0 * math.pi * f * t)) * env * 0.8
            return out
        return self.cached(("bass", note, length), make)

    def pad(self, chord, detune, bright):
        def make():
            n = BAR
            out = array.array("f", bytes(4 * n))
            notes = CHORDS[chord]
            voices = []
            for k, note in enumerate(notes):
                for d in (-detune, detune):
                    voices.append([freq(note) * 2.0 ** (d / 1200.0), (k * 0.37 + d) % 1.0])
            low = 0.0
            coeff = 0.06 if bright else 0.03
            scale = 0.9 / len(voices)
            for i in range(n):
                s = 0.0
                for v in voices:
                    v[1] = (v[1] + v[0] / RATE) % 1.0
                    s += 2.0 * v[1] - 1.0
                low += coeff * (s * scale - low)
                env = min(1.0, i / (0.12 * RATE)) * min(1.0, (n - i) / (0.06 * RATE))
                out[i] = low * env * 1.3
            return out
        return self.cached(("pad", chord, detune, bright), make)

    def lead(self, note, length):
        def make():
            n = length
            out = array.array("f", bytes(4 * n))
            f = freq(note)
            phase = 0.0
            low = 0.0
            for i in range(n):
                t = i / RATE
                vib = 1.0 + 0.004 * math.sin(2.0 * math.pi * 5.5 * t) * min(1.0, t * 3.0)
                phase = (phase + f * vib / RATE) % 1.0
                pulse = 1.0 if phase < 0.3 else -1.0
                tri = 4.0 * abs(phase - 0.5) - 1.0
                low += 0.18 * ((0.45 * pulse + 0.55 * tri) - low)
                env = min(1.0, i / 200.0) * min(1.0, (n - i) / 1500.0) * (0.7 + 0.3 * math.exp(-t * 4.0))
                out[i] = low * env * 0.6
            return out
        return self.cached(("lead", note, length), make)

    def pluck(self, note):
        def make():
            n = int(SIXTEENTH)
            out = array.array("f", bytes(4 * n))
            f = freq(note)
            phase = 0.0
            low = 0.0
            for i in range(n):
                t = i / RATE
                phase = (phase + f / RATE) % 1.0
                low += 0.25 * ((2.0 * phase - 1.0) - low)
                out[i] = low * math.exp(-t * 18.0) * min(1.0, (n - i) / 200.0) * 0.5
            return out
        return self.cached(("pluck", note), make)


def mix_into(track, sound, start, gain=1.0):
    """Adds a sound (short, overlapping) into a track at a sample offset."""
    end = min(len(track), start + len(sound))
    for i in range(start, end):
        track[i] += sound[i - start] * gain


def place(track, sound, start):
    """Writes a monophonic note over the track (C-speed slice copy)."""
    end = min(len(track), start + len(sound))
    if end > start:
        track[start:end] = sound[: end - start]


# The whole show: act 1 (intro, theme, breakdown, theme again, a short closing line at its dusk),
# then the journey, one section per scene so that every cut lands on a section's first bar
# (star system, landfall, landing site, city, hangar, seed change, end).
SHOW_PLAN = [("intro", 8), ("theme", 16), ("break", 8), ("theme2", 16), ("outro", 4),
             ("theme", 14), ("break", 10), ("theme2", 14), ("theme", 12), ("break", 12), ("theme2", 10),
             ("outro", 10)]


def plan_sections(bars):
    """The show's plan when the piece is that long; otherwise intro, then theme / breakdown / theme
    again / breakdown ... in 16 and 8 bar blocks, and the outro."""
    if bars == sum(length for _, length in SHOW_PLAN):
        return SHOW_PLAN
    if bars < INTRO_BARS + OUTRO_BARS:
        return [("outro", bars)]
    sections = [("intro", INTRO_BARS)]
    left = bars - INTRO_BARS - OUTRO_BARS
    cycle = [("theme", 16), ("break", 8), ("theme2", 16), ("break", 8)]
    k = 0
    while left > 0:
        name, length = cycle[k % len(cycle)]
        length = min(length, left)
        sections.append((name, length))
        left -= length
        k += 1
    sections.append(("outro", OUTRO_BARS))
    return sections


def drum_bar(synth, style, fill):
    """One bar of drums as a cached template (kick on the first beat in every style)."""
    key = ("drums", style, fill)
    if key in synth.cache:
        return synth.cache[key]
    bar = array.array("f", bytes(4 * BAR))
    kicks = {"sparse": [0], "half": [0, 8], "full": [0, 4, 8, 12], "break": [0]}[style]
    for s in kicks:
        mix_into(bar, synth.kick(), at(s), 1.0 if s == 0 else 0.7)
    if style == "full":
        for s in (4, 12):
            mix_into(bar, synth.snare(), at(s), 0.7)
        mix_into(bar, synth.hat(open_hat=True), 0, 1.0)  # the downbeat's cymbal
        for s in range(0, 16, 2):
            mix_into(bar, synth.hat(open_hat=(s % 4 == 2)), at(s), 0.9 if s % 4 == 2 else 0.6)
        for s in range(1, 16, 2):
            mix_into(bar, synth.hat(), at(s), 0.35)
    elif style == "half":
        for s in range(0, 16, 2):
            mix_into(bar, synth.hat(), at(s), 0.55 if s % 4 == 2 else 0.3)
    elif style == "break":
        for s in (6, 14):
            mix_into(bar, synth.hat(open_hat=True), at(s), 0.5)
    if fill:
        for s in range(12, 16):
            mix_into(bar, synth.snare(), at(s), 0.45 + 0.12 * (s - 12))
    # Headroom: a kick, a snare and a hat together stay below full scale.
    for i in range(BAR):
        bar[i] *= 0.55
    synth.cache[key] = bar
    return bar


def render(bars, seed=1977):
    synth = Synth(seed)
    total = bars * BAR + 2 * RATE  # room for the tails of the last bar
    stems = {name: array.array("f", bytes(4 * total)) for name in
             ("drums", "bass", "padL", "padR", "arp", "lead", "crash")}
    bar_index = 0
    for name, length in plan_sections(bars):
        for b in range(length):
            start = (bar_index + b) * BAR
            last = b == length - 1
            progression = BREAK if name == "break" else THEME
            chord = progression[b % 4]
            if name == "outro":
                chord = ["Am", "F", "Am", "Am"][min(b, 3)]
            # Drums: the first beat of every bar carries a kick; sections open with a cymbal.
            if name == "intro":
                style = "sparse" if b < 4 else "half"
            elif name in ("theme", "theme2"):
                style = "full"
            elif name == "break":
                style = "break"
            else:
                style = "sparse"
            place(stems["drums"], drum_bar(synth, style, last and name != "outro"), start)
            if b == 0 or (name in ("theme", "theme2") and b % 8 == 0):
                mix_into(stems["crash"], synth.crash(), start, 1.0)
            # Pads, brighter in the themes; slightly different detune left and right.
            bright = name in ("theme", "theme2")
            place(stems["padL"], synth.pad(chord, 9.0, bright), start)
            place(stems["padR"], synth.pad(chord, 13.0, bright), start)
            # Bass: eighth notes with octave jumps in the themes, long notes elsewhere.
            root = ROOTS[chord]
            if name in ("theme", "theme2"):
                pattern = [0, 0, 12, 0, 0, 12, 0, 7]
                for k, step in enumerate(pattern):
                    place(stems["bass"], synth.bass(root + step, at(2) - 40), start + at(2 * k))
            elif name == "break" or (name == "intro" and b >= 4):
                place(stems["bass"], synth.bass(root, at(8) - 60), start)
                place(stems["bass"], synth.bass(root + 12 if name == "break" else root, at(8) - 60), start + at(8))
            elif name == "outro" and b < 3:
                place(stems["bass"], synth.bass(root, at(16) - 200), start)
            # Arpeggio through the chord, in the breakdown and the second theme.
            if name in ("break", "theme2") or (name == "theme" and b >= 8):
                notes = CHORDS[chord]
                order = [0, 1, 2, 3, 2, 1, 2, 3]
                for s in range(16):
                    note = notes[order[s % 8]] + 12
                    place(stems["arp"], synth.pluck(note), start + at(s))
        # Lead: the theme's call and answer, the breakdown's long notes, the closing line.
        if name in ("theme", "theme2"):
            for group in range(length // 4):
                phrase = PHRASE_CALL if group % 2 == 0 else PHRASE_ANSWER
                octave = 12 if (name == "theme2" and group >= 2) else 0
                add_phrase(synth, stems["lead"], phrase, (bar_index + 4 * group) * BAR, octave)
        elif name == "break":
            for group in range(length // 4):
                add_phrase(synth, stems["lead"], PHRASE_BREAK, (bar_index + 4 * group) * BAR, 0)
        elif name == "outro":
            add_phrase(synth, stems["lead"], PHRASE_END, bar_index * BAR, 0, limit=length)
        bar_index += length
    return stems


def add_phrase(synth, track, phrase, start, octave, limit=4):
    for bar, s, length, note in phrase:
        if bar >= limit:
            continue
        samples = at(length) - 300
        place(track, synth.lead(note + octave, samples), start + bar * BAR + at(s))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bars", type=int, default=134, help="length in bars of 2 s (default 134 = 268 s, the whole show)")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                   "data", "DataFarvoyage", "music", "farvoyage.mp3"))
    parser.add_argument("--bitrate", type=int, default=160, help="kbit/s, at least 128")
    args = parser.parse_args()
    if args.bars < 1 or args.bitrate < 128:
        sys.exit("make-music: --bars must be positive and --bitrate at least 128")

    stems = render(args.bars)
    seconds = args.bars * BAR / RATE
    # Pan (left gain, right gain) and effects of each stem.
    chain = {
        "drums": ((0.9, 0.9), []),
        "crash": ((0.6, 0.75), []),
        "bass": ((0.85, 0.85), []),
        "padL": ((0.55, 0.08), ["reverb", "60", "50", "90"]),
        "padR": ((0.08, 0.55), ["reverb", "60", "50", "90"]),
        "arp": ((0.35, 0.22), ["echo", "0.8", "0.7", "375", "0.35"]),
        "lead": ((0.5, 0.5), ["echo", "0.8", "0.8", "750", "0.25", "reverb", "40"]),
    }
    with tempfile.TemporaryDirectory() as tmp:
        panned = []
        for name, samples in stems.items():
            raw = os.path.join(tmp, name + ".f32")
            with open(raw, "wb") as f:
                samples.tofile(f)
            (left, right), effects = chain[name]
            out = os.path.join(tmp, name + ".wav")
            subprocess.run(["sox", "-R", "-v", "0.4", "-t", "f32", "-r", str(RATE), "-c", "1", raw, "-b", "32", "-e", "floating-point",
                            out, "remix", f"1v{left}", f"1v{right}"] + effects, check=True)
            panned.append(out)
        mixed = os.path.join(tmp, "mix.wav")
        # Cut to the piece's length, fade the last two bars, no DC, normalise to -1 dBFS, 16-bit with dither.
        subprocess.run(["sox", "-R", "-m"] + panned + ["-b", "16", mixed, "trim", "0", f"{seconds}",
                                                 "fade", "t", "0", f"{seconds}", "4", "highpass", "25", "gain", "-n", "-1"],
                       check=True)
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        subprocess.run(["lame", "--quiet", "--cbr", "-b", str(args.bitrate), "-q", "2", "--resample", "44.1",
                        mixed, args.out], check=True)
    print(f"make-music: {args.bars} bars ({seconds:.0f} s) -> {args.out}")


if __name__ == "__main__":
    main()
