/*
 * Holds the BPG tests' helpers, which return empty results on failure instead of reporting errors:
 * no bytes for an unreadable file, an image without pixels for an unreadable PNG, and no frames
 * when any frame gives the wrong number of rows. DecodeAllFrames turns a decoder's StartFrame and
 * GetLine calls into one RgbaImage per frame.
 */
#include "BpgTestSupport.h"

#include <stb/stb_image.h>

#include <fstream>
#include <iterator>

#include "support/TestPaths.h"

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, because the stream iterator starts at its
  // end.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string RefPath(const std::string& name) { return SourceDir() + "/tests/bpg/ref/" + name; }

RgbaImage LoadPng(const std::string& path) {
  RgbaImage image;
  int channels = 0;
  // Four channels are requested, so any PNG arrives as RGBA; `channels` receives the file's own
  // count and is not used.
  unsigned char* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
  if (!data) return image;
  image.pixels.assign(data, data + size_t(image.width) * image.height * 4);
  stbi_image_free(data);
  return image;
}

std::vector<RgbaImage> DecodeAllFrames(bpg::Decoder& decoder) {
  std::vector<RgbaImage> frames;
  while (decoder.StartFrame() == 0) {
    RgbaImage image;
    image.width = static_cast<int>(decoder.Info().width);
    image.height = static_cast<int>(decoder.Info().height);
    image.pixels.resize(size_t(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
      // A frame with fewer rows than its height drops every frame fetched so far, not just this
      // one.
      if (decoder.GetLine(image.pixels.data() + size_t(y) * image.width * 4) != 0) return {};
    }
    uint8_t extra[4 * 16384];
    if (decoder.GetLine(extra) == 0) return {};  // a row past the last must fail
    frames.push_back(std::move(image));
  }
  return frames;
}
