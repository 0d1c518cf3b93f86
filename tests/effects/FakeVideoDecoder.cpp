/*
 * A fake video source for tests. ReadFake returns a path's own bytes as the file contents.
 * FakeDecoder parses "W H FRAMES NUM DEN [TAG]" from those bytes and makes up each frame one line
 * at a time. Decodes and started frames are counted per tag in a map that every access guards with
 * g_lock, and tests read those counts through FakeCounts. InstallFakeVideoSource both installs the
 * source and resets the counts, so it must run before the code under test reads any video.
 */
#include "FakeVideoDecoder.h"

#include <cstring>
#include <sstream>

namespace {

std::mutex g_lock;
std::map<int, FakeVideoCounts> g_counts;

class FakeDecoder : public VideoDecoder {
 public:
  int Decode(const uint8_t* data, size_t size) override {
    hasPicture_ = false;
    // Null data is read as empty text, which then fails the parse.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data ? data : (const uint8_t*)""), size));
    // A width, height or frame count at or below zero, or text that is not numbers, returns -1 and
    // leaves no picture.
    if (!(in >> w_ >> h_ >> frames_ >> num_ >> den_) || w_ <= 0 || h_ <= 0 || frames_ <= 0) return -1;
    in >> tag_;
    {
      std::lock_guard<std::mutex> guard(g_lock);
      ++g_counts[tag_].decodes;
    }
    hasPicture_ = true;
    // frame_ is set to -1 so the first StartFrame moves to frame 0. line_ is set to h_ so GetLine
    // fails until a frame has started.
    frame_ = -1;
    line_ = h_;
    return 0;
  }
  bool HasPicture() const override { return hasPicture_; }
  bpg::ImageInfo Info() const override {
    bpg::ImageInfo info;
    info.width = uint32_t(w_);
    info.height = uint32_t(h_);
    info.hasAnimation = frames_ > 1;
    return info;
  }
  void FrameDuration(int32_t& num, int32_t& den) const override {
    num = frames_ > 1 ? num_ : 0;
    den = frames_ > 1 ? den_ : 1;
  }
  int StartFrame() override {
    // With FRAMES 3, StartFrame succeeds for frames 0, 1 and 2, and the fourth call returns -1.
    if (!hasPicture_ || frame_ + 1 >= frames_) return -1;
    ++frame_;
    line_ = 0;
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_counts[tag_].starts;
    return 0;
  }
  int GetLine(uint8_t* dst) override {
    if (frame_ < 0 || line_ >= h_) return -1;
    for (int x = 0; x < w_; ++x) {
      // For example, frame 0 of tag 7 at row 300 gives (1, 7, 44, 255), because 300 & 255 is 44.
      dst[x * 4 + 0] = uint8_t(frame_ + 1);
      dst[x * 4 + 1] = uint8_t(tag_);
      dst[x * 4 + 2] = uint8_t(line_ & 255);
      dst[x * 4 + 3] = 255;
    }
    ++line_;
    return 0;
  }

 private:
  int w_ = 0, h_ = 0, frames_ = 0, num_ = 0, den_ = 1, tag_ = 0;
  int frame_ = -1, line_ = 0;
  bool hasPicture_ = false;
};

std::vector<uint8_t> ReadFake(const std::string& path) {
  if (path == "missing") return {};
  return std::vector<uint8_t>(path.begin(), path.end());
}

std::unique_ptr<VideoDecoder> MakeFake() { return std::make_unique<FakeDecoder>(); }

}  // namespace

void InstallFakeVideoSource() {
  SetVideoSource(VideoSource{&ReadFake, &MakeFake});
  std::lock_guard<std::mutex> guard(g_lock);
  g_counts.clear();
}

void UninstallFakeVideoSource() { SetVideoSource(VideoSource{}); }

// operator[] inserts zeroed counts for a tag that has never been seen, so an unknown tag reads as
// all zeros.
FakeVideoCounts FakeCounts(int tag) {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_counts[tag];
}

// For example, FakeVideo(4, 2, 3, 1, 30, 7) returns "4 2 3 1 30 7".
std::string FakeVideo(int w, int h, int frames, int num, int den, int tag) {
  std::ostringstream out;
  out << w << ' ' << h << ' ' << frames << ' ' << num << ' ' << den << ' ' << tag;
  return out.str();
}
