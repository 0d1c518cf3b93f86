// x265 runs with the settings the format assumes (one reference, no B frames, no RPS in the
// SPS, POC lsb of 8 bits, AMP, temporal MVP); its SPS is parsed and checked, then dropped and
// replaced by the compact header.
#include "bpgwriter/BpgWriter.h"

#include <x265.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "support/bpg/BpgBits.h"

namespace bpg {

namespace {

// Turns RGBA frames into a BPG byte stream. WriteBpg converts each frame to padded full-range
// BT.601 Y, Cb and Cr planes, plus a separate alpha plane when asked. EncodePlanes runs each plane
// set through x265, and ParseSps rebuilds the compact header from x265's SPS. WriteBpg then writes
// the file header, the optional animation extension, the alpha and colour headers and each frame's
// NAL units. Coded sizes are rounded up to kMinCb, which matches x265's min-cu-size of 8. Alpha
// NAL units are moved to layer 1 and placed before each frame's colour units.
constexpr uint32_t kMinCb = 8;

struct Nal {
  std::vector<uint8_t> bytes;  // without start code
  // Reads the 6-bit NAL unit type from the first header byte; callers check the size first so
  // bytes[0] exists.
  int type() const { return (bytes[0] >> 1) & 0x3f; }
};

// Drops the Annex B start code: every leading zero byte, then one 0x01 byte if present. For
// example, 00 00 00 01 40 01 gives 40 01, whose type is (0x40 >> 1) & 0x3f = 32. A payload with no
// start code is copied whole.
Nal StripStartCode(const x265_nal& nal) {
  size_t skip = 0;
  while (skip < nal.sizeBytes && nal.payload[skip] == 0) ++skip;
  if (skip < nal.sizeBytes && nal.payload[skip] == 1) ++skip;
  return Nal{std::vector<uint8_t>(nal.payload + skip, nal.payload + nal.sizeBytes)};
}

// The SPS fields that go into the compact header, read from x265's SPS; false when a field the
// format fixes has another value.
bool ParseSps(const Nal& nal, uint32_t chromaFormat, uint32_t width, uint32_t height, BitWriter& header,
              std::string& error) {
  // Skips the two-byte NAL header and removes emulation-prevention bytes so the reader sees the
  // raw SPS bits.
  const std::vector<uint8_t> rbsp = RemoveEmulationPrevention(nal.bytes.data() + 2, nal.bytes.size() - 2);
  BitReader r(rbsp.data(), rbsp.size());
  // Records only the first mismatch, so the message names the earliest field that differs. It
  // returns the value it read so parsing continues and the reader stays in step.
  auto expect = [&](uint32_t got, uint32_t want, const char* what) {
    if (got != want && error.empty()) error = std::string("x265 SPS: unexpected ") + what;
    return got;
  };
  // Fields are read in HEVC SPS order, and skipped fields are read only to advance the reader.
  // Zero sub-layers is required because the 96-bit profile/tier/level skip below holds only when
  // there are no sub-layer entries.
  r.Bits(4);
  expect(r.Bits(3), 0, "sub-layers");
  r.Bits(1);
  r.Bits(96);  // profile, tier and level without sub-layers
  expect(r.Ue(), 0, "sps id");
  expect(r.Ue(), chromaFormat, "chroma format");
  if (chromaFormat == 3) expect(r.Bit(), 0, "separate colour planes");
  expect(r.Ue(), width, "width");
  expect(r.Ue(), height, "height");
  expect(r.Bit(), 0, "conformance window");
  // Zero means 8 bits, the depth EncodePlanes gives x265 for each picture.
  expect(r.Ue(), 0, "luma bit depth");
  expect(r.Ue(), 0, "chroma bit depth");
  // The coded value is log2 of the POC lsb range minus 4, so 4 means an 8-bit POC lsb.
  expect(r.Ue(), 4, "POC lsb size");
  const bool allSubLayers = r.Bit();
  (void)allSubLayers;
  // With no sub-layers, exactly one set of the three picture-buffer values follows, whatever the
  // flag above says.
  r.Ue();
  r.Ue();
  r.Ue();
  const uint32_t log2MinCbMinus3 = r.Ue();
  const uint32_t log2DiffCb = r.Ue();
  const uint32_t log2MinTbMinus2 = r.Ue();
  const uint32_t log2DiffTb = r.Ue();
  const uint32_t depthInter = r.Ue();
  const uint32_t depthIntra = r.Ue();
  // Only the intra depth goes into the header, so the inter depth must equal it for a reader to
  // rebuild the SPS.
  expect(depthInter, depthIntra, "inter transform depth");
  expect(r.Bit(), 0, "scaling lists");
  expect(r.Bit(), 1, "AMP");
  const uint32_t sao = r.Bit();
  const uint32_t pcm = r.Bit();
  header.Ue(log2MinCbMinus3);
  header.Ue(log2DiffCb);
  header.Ue(log2MinTbMinus2);
  header.Ue(log2DiffTb);
  header.Ue(depthIntra);
  header.Bit(sao);
  header.Bit(pcm);
  // PCM parameters are copied field by field: two 4-bit sample depths, two block-size values and
  // one flag.
  if (pcm) {
    header.Bits(r.Bits(4), 4);
    header.Bits(r.Bits(4), 4);
    header.Ue(r.Ue());
    header.Ue(r.Ue());
    header.Bit(r.Bit());
  }
  // With no short-term RPS sets in the SPS and no long-term references, no reference-set syntax
  // follows here.
  expect(r.Ue(), 0, "short-term RPS in the SPS");
  expect(r.Bit(), 0, "long-term references");
  expect(r.Bit(), 1, "temporal MVP");
  header.Bit(r.Bit());  // strong intra smoothing
  if (r.Bit()) {        // VUI: skipped, the format has none
    if (r.Bit()) {
      if (r.Bits(8) == 255) r.Bits(32);
    }
    if (r.Bit()) r.Bit();
    if (r.Bit()) {
      r.Bits(4);
      if (r.Bit()) r.Bits(24);
    }
    if (r.Bit()) r.Ue(), r.Ue();
    r.Bits(3);
    if (r.Bit()) r.Ue(), r.Ue(), r.Ue(), r.Ue();
    if (r.Bit()) {
      r.Bits(32);
      r.Bits(32);
      if (r.Bit()) r.Ue();
      // HRD parameters are not skipped by this code, so their presence is reported as an error
      // instead of being misread.
      expect(r.Bit(), 0, "HRD parameters");
    }
    if (r.Bit()) {
      r.Bits(3);
      r.Ue(), r.Ue(), r.Ue(), r.Ue(), r.Ue();
    }
  }
  // Only the range-extension flag, the top bit, may be set; when it is, its 9 flag bits are copied
  // after the 8 extension flag bits.
  const uint32_t extension = r.Bit();
  header.Bit(extension);
  if (extension) {
    const uint32_t bits = r.Bits(8);
    expect(bits & 0x7f, 0, "SPS extensions other than range");
    header.Bits(bits, 8);
    if (bits & 0x80) header.Bits(r.Bits(9), 9);
  }
  // Pads the header to a whole byte with zero bits.
  header.AlignZero();
  // Reading past the end shows up through Ok(), which is checked once here rather than after each
  // field.
  if (!r.Ok() && error.empty()) error = "x265 SPS: truncated";
  return error.empty();
}

// Writes v big-endian in 7-bit groups, with the top bit set on every byte except the last. For
// example, 300 gives groups = 2 and the bytes 0x82, 0x2c. Five groups cover all 32 bits.
void AppendUe7(std::vector<uint8_t>& out, uint32_t v) {
  int groups = 1;
  while (groups < 5 && (v >> (7 * groups))) ++groups;
  for (int g = groups - 1; g >= 0; --g) out.push_back(static_cast<uint8_t>(((v >> (7 * g)) & 0x7f) | (g ? 0x80 : 0)));
}

// Frees the x265 encoder and picture when their owners leave scope, including on every early
// return.
struct EncoderDeleter {
  void operator()(x265_encoder* e) const { x265_encoder_close(e); }
};
struct PictureDeleter {
  void operator()(x265_picture* p) const { x265_picture_free(p); }
};

// One plane set encoded: the compact header and, per frame, the NAL units (PPS first in frame 0).
struct Encoded {
  std::vector<uint8_t> header;
  // One entry per frame that x265 returned, in output order; the count is checked against the
  // input at the end.
  std::vector<std::vector<Nal>> frames;
};

// planes[f] = Y, Cb, Cr of frame f at the padded size (chroma planes empty for monochrome).
bool EncodePlanes(const std::vector<std::vector<std::vector<uint8_t>>>& planes, uint32_t width, uint32_t height,
                  uint32_t chromaFormat, const WriterOptions& options, Encoded& out, std::string& error) {
  x265_param settingsBlock;
  x265_param* param = &settingsBlock;
  if (x265_param_default_preset(param, "medium", nullptr) < 0) return error = "x265 preset", false;
  // Maps the chroma format to x265's colour space: 0 is monochrome (used for alpha), 3 is 4:4:4,
  // and any other value is 4:2:0.
  const int csp = chromaFormat == 0 ? X265_CSP_I400 : chromaFormat == 3 ? X265_CSP_I444 : X265_CSP_I420;
  param->internalCsp = csp;
  param->sourceWidth = static_cast<int>(width);
  param->sourceHeight = static_cast<int>(height);
  param->fpsNum = 25;
  param->fpsDenom = 1;
  // x265 wants the picture to hold at least one CTU.
  const char* ctu = std::min(width, height) < 32 ? "16" : "32";
  // A quantiser outside 0..51 is clamped into that range instead of failing.
  const std::string qp = std::to_string(std::clamp(options.quantiser, 0, 51));
  const std::pair<const char*, const char*> settings[] = {
      {"ctu", ctu},       {"min-cu-size", "8"},    {"bframes", "0"},
      {"ref", "1"},       {"keyint", "100000"},    {"min-keyint", "100000"},
      {"scenecut", "0"},  {"open-gop", "0"},       {"rect", "1"},
      {"amp", "1"},       {"temporal-mvp", "1"},   {"info", "0"},
      {"hash", "0"},      {"repeat-headers", "0"}, {"aud", "0"},
      {"wpp", "0"},       {"frame-threads", "1"},  {"lookahead-slices", "0"},
      {"qp", qp.c_str()}, {"log-level", "error"},  {"annexb", "1"},
  };
  (void)settings;
  for (const auto& [name, value] : settings) {
    // Stops at the first option x265 rejects and names that option in the error.
    if (x265_param_parse(param, name, value) != 0) return error = std::string("x265 option ") + name, false;
  }
  std::unique_ptr<x265_encoder, EncoderDeleter> encoder(x265_encoder_open(param));
  if (!encoder) return error = "x265 refused the settings", false;
  x265_nal* nals = nullptr;
  uint32_t count = 0;
  // With repeat-headers off, this call is the only source of the SPS and PPS.
  if (x265_encoder_headers(encoder.get(), &nals, &count) < 0) return error = "x265 headers", false;
  std::vector<Nal> first;
  bool haveSps = false;
  for (uint32_t i = 0; i < count; ++i) {
    Nal nal = StripStartCode(nals[i]);
    // NAL units shorter than 3 bytes carry too little to parse and are ignored.
    if (nal.bytes.size() < 3) continue;
    // Type 33 is the SPS, which is parsed into the compact header and not stored. Type 34 is the
    // PPS, which is kept for the first frame.
    if (nal.type() == 33) {
      BitWriter header;
      if (!ParseSps(nal, chromaFormat, width, height, header, error)) return false;
      out.header = header.Bytes();
      haveSps = true;
    } else if (nal.type() == 34) {
      first.push_back(std::move(nal));
    }
  }
  if (!haveSps || first.empty()) return error = "x265 gave no SPS or PPS", false;

  std::unique_ptr<x265_picture, PictureDeleter> picture(x265_picture_alloc());
  auto collect = [&](uint32_t n) {
    // The first frame collected takes the PPS units ahead of its slices, and later frames start
    // empty. After the move, first is not read again.
    std::vector<Nal> frame = out.frames.empty() ? std::move(first) : std::vector<Nal>();
    for (uint32_t i = 0; i < n; ++i) {
      Nal nal = StripStartCode(nals[i]);
      // Only types below 32, the slice (VCL) units, are kept; every other unit x265 emits is
      // dropped.
      if (nal.bytes.size() >= 2 && nal.type() < 32) frame.push_back(std::move(nal));
    }
    out.frames.push_back(std::move(frame));
  };
  for (size_t f = 0; f < planes.size(); ++f) {
    // Re-initialises the picture for each frame from param, so param must stay alive through this
    // loop.
    x265_picture_init(param, picture.get());
    picture->colorSpace = csp;
    picture->bitDepth = 8;
    picture->pts = static_cast<int64_t>(f);
    // Padded widths are multiples of 8, so width / 2 is exact for 4:2:0.
    const uint32_t chromaWidth = chromaFormat == 3 ? width : width / 2;
    for (int c = 0; c < (chromaFormat == 0 ? 1 : 3); ++c) {
      picture->planes[c] = const_cast<uint8_t*>(planes[f][c].data());
      picture->stride[c] = static_cast<int>(c == 0 ? width : chromaWidth);
    }
    // x265 may hold frames back and return 0; those frames come out in the flush loop below.
    const int got = x265_encoder_encode(encoder.get(), &nals, &count, picture.get(), nullptr);
    if (got < 0) return error = "x265 encode failed", false;
    if (got > 0) collect(count);
  }
  // Passing no picture drains the encoder until it returns 0.
  for (;;) {
    const int got = x265_encoder_encode(encoder.get(), &nals, &count, nullptr, nullptr);
    if (got < 0) return error = "x265 flush failed", false;
    if (got == 0) break;
    collect(count);
  }
  if (out.frames.size() != planes.size()) return error = "x265 returned another number of frames", false;
  return true;
}

// Rounds to nearest, then clamps: -3.6 gives 0 and 255.5 gives 255.
uint8_t ClampByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

// The stream's first NAL unit is written bare; every later one gets a three-byte 00 00 01 prefix.
void AppendNal(std::vector<uint8_t>& out, const std::vector<uint8_t>& nal, bool first) {
  if (!first) out.insert(out.end(), {0, 0, 1});
  out.insert(out.end(), nal.begin(), nal.end());
}

}  // namespace

bool WriteBpg(const std::vector<WriterFrame>& frames, int width, int height, const WriterOptions& options,
              std::vector<uint8_t>& out, std::string& error) {
  // Both outputs are cleared, and out is filled only after both encodes succeed, so a failed call
  // leaves no partial bytes.
  out.clear();
  error.clear();
  if (frames.empty() || width <= 0 || height <= 0) return error = "nothing to write", false;
  if (!options.animation && frames.size() != 1) return error = "a still picture has one frame", false;
  if (options.animation &&
      (options.periodNum <= 0 || options.periodDen <= 0 || options.periodNum > 65535 || options.periodDen > 65535))
    return error = "bad frame period", false;
  // Each frame must hold width * height * 4 bytes and a duration of 1..65535 periods, which fits
  // the 16-bit SEI field.
  const size_t pixels = size_t(width) * height;
  for (const WriterFrame& f : frames) {
    if (f.rgba.size() != pixels * 4) return error = "frame of the wrong size", false;
    if (f.durationUnits < 1 || f.durationUnits > 65535) return error = "bad frame duration", false;
  }
  // Rounds up to a multiple of kMinCb: a width of 100 gives (100 + 7) / 8 * 8 = 104.
  const uint32_t pw = (uint32_t(width) + kMinCb - 1) / kMinCb * kMinCb;
  const uint32_t ph = (uint32_t(height) + kMinCb - 1) / kMinCb * kMinCb;
  const uint32_t chromaFormat = options.chroma444 ? 3 : 1;
  // 4:2:0 halves both chroma dimensions, so a padded 104 x 64 gives 52 x 32.
  const uint32_t cw = options.chroma444 ? pw : pw / 2, ch = options.chroma444 ? ph : ph / 2;

  // Full-range BT.601 planes at the padded size, edges repeated into the padding.
  std::vector<std::vector<std::vector<uint8_t>>> color(frames.size()), alpha;
  if (options.alpha) alpha.resize(frames.size());
  for (size_t f = 0; f < frames.size(); ++f) {
    const uint8_t* src = frames[f].rgba.data();
    std::vector<float> cb(size_t(pw) * ph), cr(size_t(pw) * ph);
    std::vector<uint8_t> y(size_t(pw) * ph), a;
    if (options.alpha) a.resize(size_t(pw) * ph);
    for (uint32_t j = 0; j < ph; ++j) {
      for (uint32_t i = 0; i < pw; ++i) {
        // Clamping the source coordinate repeats the last row and column into the padding.
        const uint8_t* p =
            src + (size_t(std::min<uint32_t>(j, height - 1)) * width + std::min<uint32_t>(i, width - 1)) * 4;
        const float r = p[0], g = p[1], b = p[2];
        const float luma = 0.299f * r + 0.587f * g + 0.114f * b;
        const size_t k = size_t(j) * pw + i;
        y[k] = ClampByte(luma);
        // Cb and Cr stay as floats so the 2x2 average below rounds only once.
        cb[k] = 128.0f + (b - luma) / 1.772f;
        cr[k] = 128.0f + (r - luma) / 1.402f;
        if (options.alpha) a[k] = p[3];
      }
    }
    std::vector<uint8_t> cbPlane(size_t(cw) * ch), crPlane(size_t(cw) * ch);
    for (uint32_t j = 0; j < ch; ++j) {
      for (uint32_t i = 0; i < cw; ++i) {
        if (options.chroma444) {
          cbPlane[size_t(j) * cw + i] = ClampByte(cb[size_t(j) * pw + i]);
          crPlane[size_t(j) * cw + i] = ClampByte(cr[size_t(j) * pw + i]);
          continue;
        }
        // Chroma sited between the four luma samples it covers.
        const size_t k = size_t(2 * j) * pw + 2 * i;
        cbPlane[size_t(j) * cw + i] = ClampByte((cb[k] + cb[k + 1] + cb[k + pw] + cb[k + pw + 1]) / 4.0f);
        crPlane[size_t(j) * cw + i] = ClampByte((cr[k] + cr[k + 1] + cr[k + pw] + cr[k + pw + 1]) / 4.0f);
      }
    }
    // Alpha frames hold only a Y plane, which matches the monochrome encode below.
    color[f] = {std::move(y), std::move(cbPlane), std::move(crPlane)};
    if (options.alpha) alpha[f] = {std::move(a)};
  }

  Encoded colorOut, alphaOut;
  if (!EncodePlanes(color, pw, ph, chromaFormat, options, colorOut, error)) return false;
  // Alpha is encoded as monochrome (chroma format 0), with the same padded size and options as
  // colour.
  if (options.alpha && !EncodePlanes(alpha, pw, ph, 0, options, alphaOut, error)) return false;

  out = {0x42, 0x50, 0x47, 0xfb};
  // The chroma format goes above the alpha flag in this byte.
  out.push_back(static_cast<uint8_t>((chromaFormat << 5) | (options.alpha ? 0x10 : 0)));
  out.push_back(static_cast<uint8_t>((options.animation ? 0x08 : 0) | (options.animation ? 0x01 : 0)));
  AppendUe7(out, uint32_t(width));
  AppendUe7(out, uint32_t(height));
  AppendUe7(out, 0);  // picture data up to the end of the file
  if (options.animation) {
    std::vector<uint8_t> control;
    // The loop count is clamped to 0..65535; the period values were range-checked above.
    AppendUe7(control, uint32_t(std::clamp(options.loopCount, 0, 65535)));
    AppendUe7(control, uint32_t(options.periodNum));
    AppendUe7(control, uint32_t(options.periodDen));
    // The extension block holds a tag, a length and the control bytes, and is itself prefixed by
    // its total size.
    std::vector<uint8_t> ext;
    AppendUe7(ext, 5);
    AppendUe7(ext, uint32_t(control.size()));
    ext.insert(ext.end(), control.begin(), control.end());
    AppendUe7(out, uint32_t(ext.size()));
    out.insert(out.end(), ext.begin(), ext.end());
  }
  // The alpha header comes before the colour header; without alpha, alphaOut's header is empty and
  // is skipped.
  for (const Encoded* e : {&alphaOut, &colorOut}) {
    if (e->header.empty()) continue;
    AppendUe7(out, uint32_t(e->header.size()));
    out.insert(out.end(), e->header.begin(), e->header.end());
  }
  bool first = true;
  for (size_t f = 0; f < frames.size(); ++f) {
    // Within each frame, alpha NAL units come first, then any duration SEI, then the colour units.
    if (options.alpha) {
      for (const Nal& nal : alphaOut.frames[f]) {
        std::vector<uint8_t> layered = nal.bytes;
        // Moving a unit to layer 1 clears the top layer-id bit in byte 0 and sets the layer bits
        // of byte 1 to 1, keeping the 3-bit temporal id.
        layered[0] = static_cast<uint8_t>(layered[0] & 0xfe);
        layered[1] = static_cast<uint8_t>((1 << 3) | (layered[1] & 7));  // layer 1
        AppendNal(out, layered, first);
        first = false;
      }
    }
    // Frames lasting one period need no SEI. Other frames get a 16-bit duration in a prefix SEI
    // unit (NAL type 39) placed before their colour units.
    if (frames[f].durationUnits != 1) {
      BitWriter sei;
      sei.Bits(0xff, 8);
      sei.Bits(257 - 255, 8);
      sei.Bits(2, 8);
      sei.Bits(uint32_t(frames[f].durationUnits), 16);
      sei.TrailingBits();
      AppendNal(out, sei.Nal(39), first);
      first = false;
    }
    for (const Nal& nal : colorOut.frames[f]) {
      AppendNal(out, nal.bytes, first);
      first = false;
    }
  }
  return true;
}

}  // namespace bpg
