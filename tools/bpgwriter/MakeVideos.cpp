// Makes the show's own videos from generated frames: a radar sweep, a rotating wireframe cube,
// animated noise and a logo still. Usage: make_videos <output folder>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "bpgwriter/BpgWriter.h"

namespace {

// Draws four test clips into RGBA buffers and writes each one as a BPG through WriteBpg. Radar,
// Wireframe and Noise render animation frames one Canvas at a time, and Logo renders a single
// transparent still. Save encodes the frames and writes the file. Each Canvas starts opaque black
// and is drawn through Blend, except in Logo, which writes pixels directly. main attempts all four
// files even if one fails, and exits 1 if any failed.
constexpr float kPi = 3.14159265f;

// Holds a top-row-first RGBA buffer in the layout WriterFrame expects.
struct Canvas {
  int width, height;
  std::vector<uint8_t> rgba;
  Canvas(int w, int h) : width(w), height(h), rgba(size_t(w) * h * 4, 0) {
    // Sets every alpha byte to 255, so each frame starts opaque black.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  }
  // Moves each colour channel toward the target by a: a = 1 replaces it, and a = 0.4 from 100
  // toward 200 gives 140. Pixels off the canvas are ignored and alpha is left alone.
  void Blend(int x, int y, float r, float g, float b, float a) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    p[0] = uint8_t(std::lround(p[0] + (r - p[0]) * a));
    p[1] = uint8_t(std::lround(p[1] + (g - p[1]) * a));
    p[2] = uint8_t(std::lround(p[2] + (b - p[2]) * a));
  }
  void Line(float x0, float y0, float x1, float y1, float r, float g, float b) {
    // Takes at least one step per pixel along the longer axis, so (0,0) to (10,3) takes 11 steps
    // and leaves no gaps.
    const int steps = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int i = 0; i <= steps; ++i) {
      const float t = float(i) / steps;
      const float x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
      Blend(int(x), int(y), r, g, b, 1.0f);
      // A 40% pixel to the right thickens the line.
      Blend(int(x) + 1, int(y), r, g, b, 0.4f);
    }
  }
};

bool Save(const std::string& path, const std::vector<bpg::WriterFrame>& frames, int w, int h,
          const bpg::WriterOptions& options) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!bpg::WriteBpg(frames, w, h, options, bytes, error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  // Writes the file only after encoding has succeeded.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::printf("%s: %zu frames, %zu bytes\n", path.c_str(), frames.size(), bytes.size());
  return true;
}

std::vector<bpg::WriterFrame> Radar(int w, int h, int count) {
  std::vector<bpg::WriterFrame> frames;
  // The disc leaves a 4-pixel margin inside the frame.
  const float cx = w / 2.0f, cy = h / 2.0f, radius = std::min(w, h) / 2.0f - 4;
  const float blips[][2] = {{0.6f, 0.5f}, {2.2f, 0.8f}, {3.9f, 0.35f}, {5.1f, 0.65f}};
  for (int f = 0; f < count; ++f) {
    Canvas c(w, h);
    // The sweep completes one full turn over the frames, so the clip loops.
    const float sweep = 2 * kPi * f / count;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const float dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
        if (d > radius) continue;
        // Gives the angle the beam has passed since reaching this pixel, in 0..2π. Adding 4π keeps
        // the fmod argument positive: sweep 0 and atan2 -π give 5π mod 2π = π.
        float behind = std::fmod(sweep - std::atan2(dy, dx) + 4 * kPi, 2 * kPi);
        // Brightness fades exponentially behind the beam.
        const float trail = std::exp(-behind * 2.5f);
        float g = 20 + 200 * trail;
        for (int ring = 1; ring <= 3; ++ring)
          if (std::fabs(d - radius * ring / 3) < 0.8f) g = std::max(g, 120.0f);
        c.Blend(x, y, 0, g, g * 0.3f, 1);
      }
    }
    for (const auto& b : blips) {
      const float behind = std::fmod(sweep - b[0] + 4 * kPi, 2 * kPi);
      // Each blip glows brightest just after the beam passes its angle; the glow stays in 0..1,
      // which suits Blend's weight.
      const float glow = std::exp(-behind * 1.2f);
      const int bx = int(cx + std::cos(b[0]) * radius * b[1]), by = int(cy + std::sin(b[0]) * radius * b[1]);
      for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) c.Blend(bx + i, by + j, 200, 255, 200, glow);
    }
    frames.push_back({std::move(c.rgba), 1});
  }
  return frames;
}

std::vector<bpg::WriterFrame> Wireframe(int w, int h, int count) {
  std::vector<bpg::WriterFrame> frames;
  const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                               {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                            {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (int f = 0; f < count; ++f) {
    Canvas c(w, h);
    // The cube turns once about the vertical axis over the clip, and half as far about the
    // horizontal axis.
    const float a = 2 * kPi * f / count, b = a * 0.5f;
    float px[8], py[8];
    for (int i = 0; i < 8; ++i) {
      float x = corners[i][0], y = corners[i][1], z = corners[i][2];
      const float x1 = x * std::cos(a) - z * std::sin(a), z1 = x * std::sin(a) + z * std::cos(a);
      const float y1 = y * std::cos(b) - z1 * std::sin(b), z2 = y * std::sin(b) + z1 * std::cos(b);
      // Sets the perspective scale: rotation keeps z2 within ±√3, so z2 + 4 is always positive.
      const float s = std::min(w, h) * 0.9f / (z2 + 4.0f);
      px[i] = w / 2.0f + x1 * s;
      py[i] = h / 2.0f + y1 * s;
    }
    for (const auto& e : edges) c.Line(px[e[0]], py[e[0]], px[e[1]], py[e[1]], 90, 200, 255);
    frames.push_back({std::move(c.rgba), 1});
  }
  return frames;
}

std::vector<bpg::WriterFrame> Noise(int w, int h, int count) {
  std::vector<bpg::WriterFrame> frames;
  // A fixed seed makes every run produce the same noise.
  std::mt19937 random(2023);
  for (int f = 0; f < count; ++f) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y) {
      // Every fourth row is dimmed to 0.6 for a scanline look.
      const float scan = (y % 4 == 0) ? 0.6f : 1.0f;
      for (int x = 0; x < w; ++x) {
        const float v = float(random() % 256) * scan;
        c.Blend(x, y, v, v, v, 1);
      }
    }
    frames.push_back({std::move(c.rgba), 1});
  }
  return frames;
}

// A still: a ring with a bar across, transparent around it.
std::vector<bpg::WriterFrame> Logo(int w, int h) {
  Canvas c(w, h);
  // Clears alpha so everything except the ring and bar is transparent.
  for (size_t i = 3; i < c.rgba.size(); i += 4) c.rgba[i] = 0;
  const float cx = w / 2.0f, cy = h / 2.0f, r = std::min(w, h) * 0.4f;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float d = std::hypot(x - cx, y - cy);
      const bool ring = std::fabs(d - r) < r * 0.12f;
      const bool bar = std::fabs(y - cy) < r * 0.1f && std::fabs(x - cx) < r * 1.2f;
      if (!ring && !bar) continue;
      uint8_t* p = &c.rgba[(size_t(y) * w + x) * 4];
      // Where the ring and bar overlap, the ring colour wins.
      p[0] = ring ? 255 : 250;
      p[1] = ring ? 170 : 240;
      p[2] = ring ? 40 : 220;
      p[3] = 255;
    }
  }
  return {{std::move(c.rgba), 1}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // The animations share a 1/25 s period and differ only in quantiser; the still keeps its alpha
  // plane.
  bpg::WriterOptions anim;
  anim.animation = true;
  anim.periodNum = 1;
  anim.periodDen = 25;
  anim.quantiser = 30;
  bpg::WriterOptions still;
  still.alpha = true;
  still.quantiser = 22;
  // Each Save call comes before && ok, so every file is attempted even after a failure.
  bool ok = Save(dir + "/radar.bpg", Radar(128, 128, 24), 128, 128, anim);
  bpg::WriterOptions lines = anim;
  lines.quantiser = 34;
  ok = Save(dir + "/wireframe.bpg", Wireframe(128, 128, 24), 128, 128, lines) && ok;
  bpg::WriterOptions noisy = anim;
  noisy.quantiser = 42;
  ok = Save(dir + "/noise.bpg", Noise(64, 48, 6), 64, 48, noisy) && ok;
  ok = Save(dir + "/logo.bpg", Logo(128, 64), 128, 64, still) && ok;
  return ok ? 0 : 1;
}
