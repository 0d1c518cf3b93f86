// Helpers of the BPG tests: reading test files and PNG references, decoding every frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bpg/BpgDecoder.h"

std::vector<uint8_t> ReadBytes(const std::string& path);
std::string RefPath(const std::string& name);

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // top row first
  bool Empty() const { return pixels.empty(); }
  const uint8_t* At(int x, int y) const { return pixels.data() + (size_t(y) * width + x) * 4; }
};

RgbaImage LoadPng(const std::string& path);
// Every frame of a decoded file, fetched row by row through the decoder's line interface.
std::vector<RgbaImage> DecodeAllFrames(bpg::Decoder& decoder);
