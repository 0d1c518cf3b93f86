// Image files for the texture tests: pictures built pixel by pixel, encoded as PNG or JPEG, packed
// into an encrypted fixture archive that the data layer mounts for the whole suite.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "GpuTestFixture.h"

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Top row first, as image files store them.
struct Picture {
  Picture(int w, int h, Rgba fill = {}) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  Rgba& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  void Fill(int x0, int y0, int w, int h, Rgba c) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) At(x, y) = c;
  }
  int width;
  int height;
  std::vector<Rgba> pixels;
};

std::string EncodePng(const Picture& picture);
std::string EncodeGrayPng(int width, int height, uint8_t value);
std::string EncodeJpeg(const Picture& picture);

// GpuTest with an archive of the given files (paths under the data folder) mounted as the data
// layer for the suite; derived suites fill Files().
class ImageArchiveTest : public GpuTest {
 public:
  static void MountArchive(const std::map<std::string, std::string>& files);
  // The show's own archive, packed by the build.
  static void MountShowArchive(const std::string& archive);
  static void UnmountArchive();
  void SetUp() override;
  void TearDown() override;
};

// Reads level 0 of a 2D texture or of one cube face (0..5, -1 for 2D) as RGBA8, bottom row first.
std::vector<Rgba> ReadTexels(uint32_t texture, int face, int width, int height);
int CountOf(const std::string& text, const std::string& part);
