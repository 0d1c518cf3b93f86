// BPG reader: header and extension parser, VPS/SPS synthesis from the compact header, NAL routing
// (layer 1 = alpha, on its own libde265 context), per-frame durations and the RGBA8 conversion.
#include "support/bpg/BpgDecoder.h"

#include <libde265/de265.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "support/bpg/BpgBits.h"

namespace bpg {

namespace {

constexpr uint32_t kMagic = 0x425047fbu;
// Decode never passes a stream's own VPS or SPS units to libde265, because it builds both from the
// compact header. Prefix SEI units are scanned for frame durations before they are queued with the
// next slice.
constexpr int kNalVps = 32;
constexpr int kNalSps = 33;
constexpr int kNalPrefixSei = 39;
// This is the SEI payload type that ReadDurationSei looks for. Its first two payload bytes form a
// big-endian count of animation period units.
constexpr uint32_t kDurationSeiType = 257;

// libde265 keeps process-wide tables that every decoder's creation and release count; one
// reference held for the process keeps them from being torn down and rebuilt across threads.
void InitLibrary() {
  // std::call_once runs the library setup exactly once, even when several Decoders on different
  // threads reach Decode at the same time.
  static std::once_flag once;
  std::call_once(once, [] {
    de265_init();
    de265_set_verbosity(0);
  });
}

// The first NAL header byte holds the forbidden bit, the 6-bit type and the top bit of the layer
// id. Example: 0x40 gives type 32, a VPS.
int NalType(const uint8_t* nal) { return (nal[0] >> 1) & 0x3f; }
// The layer id spans the low bit of byte 0 and the top 5 bits of byte 1. Example: bytes 0x40 0x09
// give (0 << 5) | (0x09 >> 3) = 1, the alpha layer.
int NalLayer(const uint8_t* nal) { return ((nal[0] & 1) << 5) | (nal[1] >> 3); }

// Fields of the compact HEVC header that the SPS needs.
struct HevcHeader {
  // Fields are kept exactly as coded, offsets included, so MakeSps can write them back with the
  // same Ue and Bits calls.
  uint32_t log2MinCbMinus3 = 0;
  uint32_t log2DiffMaxMinCb = 0;
  uint32_t log2MinTbMinus2 = 0;
  uint32_t log2DiffMaxMinTb = 0;
  uint32_t maxTransformDepthIntra = 0;
  bool sao = false;
  bool pcm = false;
  uint32_t pcmBitDepthLumaMinus1 = 0;
  uint32_t pcmBitDepthChromaMinus1 = 0;
  uint32_t log2MinPcmMinus3 = 0;
  uint32_t log2DiffMaxMinPcm = 0;
  bool pcmLoopFilterDisabled = false;
  bool strongIntraSmoothing = false;
  bool extensionPresent = false;
  uint32_t extensionBits = 0;        // sps_range_extension_flag and the 7 bits after it
  uint32_t rangeExtensionFlags = 0;  // the 9 range-extension flags, first one in bit 8
};

// The fields are read in bitstream order. Because BitReader errors are sticky, one Ok check after
// the last read catches truncation anywhere. The function also returns false for block sizes
// outside the bounds checked below.
bool ReadHevcHeader(const uint8_t* data, size_t size, HevcHeader& h) {
  BitReader r(data, size);
  h.log2MinCbMinus3 = r.Ue();
  h.log2DiffMaxMinCb = r.Ue();
  h.log2MinTbMinus2 = r.Ue();
  h.log2DiffMaxMinTb = r.Ue();
  h.maxTransformDepthIntra = r.Ue();
  h.sao = r.Bit();
  h.pcm = r.Bit();
  // PCM parameters are present only when the pcm flag is set, which matches the layout MakeSps
  // writes.
  if (h.pcm) {
    h.pcmBitDepthLumaMinus1 = r.Bits(4);
    h.pcmBitDepthChromaMinus1 = r.Bits(4);
    h.log2MinPcmMinus3 = r.Ue();
    h.log2DiffMaxMinPcm = r.Ue();
    h.pcmLoopFilterDisabled = r.Bit();
  }
  h.strongIntraSmoothing = r.Bit();
  h.extensionPresent = r.Bit();
  if (h.extensionPresent) {
    h.extensionBits = r.Bits(8);
    // The nine range-extension flags follow only when the top bit of the 8 extension bits is set.
    // MakeSps tests the same bit, so the flags pass through unchanged.
    if (h.extensionBits & 0x80) h.rangeExtensionFlags = r.Bits(9);
  }
  if (!r.Ok()) return false;
  // The coding block sizes bound the SPS libde265 accepts (CTB 16..64, TB 4..32).
  const uint32_t log2MinCb = h.log2MinCbMinus3 + 3;
  // Example: log2MinCbMinus3 = 0 and a difference of 3 give log2Ctb = 6, a 64-sample CTB, the
  // largest accepted. A difference of 4 would be rejected.
  const uint32_t log2Ctb = log2MinCb + h.log2DiffMaxMinCb;
  const uint32_t log2MinTb = h.log2MinTbMinus2 + 2;
  // The minimum transform block must also be smaller than the minimum coding block, and the intra
  // transform depth may be at most 4.
  if (log2Ctb > 6 || log2MinTb > 5 || log2MinTb + h.log2DiffMaxMinTb > 5 || log2MinTb >= log2MinCb ||
      h.maxTransformDepthIntra > 4)
    return false;
  return true;
}

// Writes a general profile_tier_level with no sub-layer entries. profileIdc must lie in 1..31 for
// the compatibility shift to stay in range; Decode passes only 1 or 4.
void WriteProfileTierLevel(BitWriter& w, int profileIdc) {
  w.Bits(0, 2);  // profile space
  w.Bits(0, 1);  // tier
  w.Bits(profileIdc, 5);
  // Example: profile 1 sets bit 30 of the 32 compatibility flags, and profile 4 sets bit 27.
  w.Bits(1u << (31 - profileIdc), 32);  // compatible with its own profile
  w.Bits(1, 1);                         // progressive source
  w.Bits(0, 1);                         // interlaced source
  w.Bits(0, 1);                         // non-packed constraint
  w.Bits(1, 1);                         // frame only
  // These 32 bits and the 12 that follow make the 44 zero bits.
  w.Bits(0, 32);                        // 43 reserved bits and the in-band flag
  w.Bits(0, 12);
  w.Bits(255, 8);  // level 8.5
}

// Builds the single-layer, single-sub-layer VPS that every synthesized SPS refers to as id 0. The
// result is a complete NAL unit with its 2-byte header and emulation prevention applied.
std::vector<uint8_t> MakeVps(int profileIdc) {
  BitWriter w;
  w.Bits(0, 4);  // vps id
  w.Bits(3, 2);  // base layer internal and available
  w.Bits(0, 6);  // max layers - 1
  w.Bits(0, 3);  // max sub-layers - 1
  w.Bits(1, 1);  // temporal id nesting
  // The 16 reserved bits are written as all ones.
  w.Bits(0xffff, 16);
  WriteProfileTierLevel(w, profileIdc);
  w.Bits(1, 1);  // sub-layer ordering info present
  w.Ue(1);       // max dec pic buffering - 1: the previous picture is the only reference
  w.Ue(0);       // no reordering
  w.Ue(0);
  w.Bits(0, 6);  // max layer id
  w.Ue(0);       // layer sets - 1
  w.Bits(0, 1);  // no timing info
  w.Bits(0, 1);  // no extension
  w.TrailingBits();
  return w.Nal(kNalVps);
}

// Builds an SPS that matches MakeVps: SPS id 0, one sub-layer and the same profile. The
// coding-tool fields are copied from the compact header.
std::vector<uint8_t> MakeSps(const HevcHeader& h, uint32_t chromaFormat, uint32_t width, uint32_t height,
                             uint32_t bitDepth, int profileIdc) {
  // cb is the minimum coding block size. The coded picture size is rounded up to a multiple of it;
  // for example, width 100 with cb 8 is coded as 104.
  const uint32_t cb = 1u << (h.log2MinCbMinus3 + 3);
  BitWriter w;
  w.Bits(0, 4);  // vps id
  w.Bits(0, 3);  // max sub-layers - 1
  w.Bits(1, 1);  // temporal id nesting
  WriteProfileTierLevel(w, profileIdc);
  w.Ue(0);  // sps id
  w.Ue(chromaFormat);
  if (chromaFormat == 3) w.Bits(0, 1);  // no separate colour planes
  w.Ue((width + cb - 1) / cb * cb);
  w.Ue((height + cb - 1) / cb * cb);
  w.Bits(0, 1);  // no conformance window: the reader crops
  // Luma and chroma bit depths are both coded as bitDepth - 8, so 8-bit pictures write 0.
  w.Ue(bitDepth - 8);
  w.Ue(bitDepth - 8);
  // This gives 8-bit picture order count LSBs.
  w.Ue(4);       // log2 max POC lsb - 4
  w.Bits(1, 1);  // sub-layer ordering info present
  w.Ue(1);
  w.Ue(0);
  w.Ue(0);
  w.Ue(h.log2MinCbMinus3);
  w.Ue(h.log2DiffMaxMinCb);
  w.Ue(h.log2MinTbMinus2);
  w.Ue(h.log2DiffMaxMinTb);
  w.Ue(h.maxTransformDepthIntra);  // inter depth = intra depth
  w.Ue(h.maxTransformDepthIntra);
  w.Bits(0, 1);  // no scaling lists
  w.Bits(1, 1);  // asymmetric motion partitions
  w.Bits(h.sao, 1);
  w.Bits(h.pcm, 1);
  if (h.pcm) {
    w.Bits(h.pcmBitDepthLumaMinus1, 4);
    w.Bits(h.pcmBitDepthChromaMinus1, 4);
    w.Ue(h.log2MinPcmMinus3);
    w.Ue(h.log2DiffMaxMinPcm);
    w.Bits(h.pcmLoopFilterDisabled, 1);
  }
  w.Ue(0);       // no short-term RPS in the SPS: every slice carries its own
  w.Bits(0, 1);  // no long-term references
  w.Bits(1, 1);  // temporal MVP
  w.Bits(h.strongIntraSmoothing, 1);
  w.Bits(0, 1);  // no VUI
  // The extension bits are written under the same conditions ReadHevcHeader read them.
  w.Bits(h.extensionPresent, 1);
  if (h.extensionPresent) {
    w.Bits(h.extensionBits, 8);
    if (h.extensionBits & 0x80) w.Bits(h.rangeExtensionFlags, 9);
  }
  w.TrailingBits();
  return w.Nal(kNalSps);
}

// Each parameter set is stored behind a 16-bit big-endian length. Decode's push loop splits the
// buffer on these same prefixes.
void AppendParam(std::vector<uint8_t>& out, const std::vector<uint8_t>& nal) {
  const uint32_t n = static_cast<uint32_t>(nal.size());
  out.push_back(static_cast<uint8_t>(n >> 8));
  out.push_back(static_cast<uint8_t>(n));
  out.insert(out.end(), nal.begin(), nal.end());
}

// Reads the frame-duration value out of a prefix SEI NAL unit; 0 when it holds none.
int32_t ReadDurationSei(const uint8_t* nal, size_t size) {
  // The 2-byte NAL header is skipped and emulation-prevention bytes are removed before the SEI
  // messages are parsed.
  const std::vector<uint8_t> rbsp = RemoveEmulationPrevention(nal + 2, size - 2);
  size_t p = 0;
  // A 0x80 byte at a message boundary is the RBSP stop bit, which ends the message list.
  while (p < rbsp.size() && rbsp[p] != 0x80) {
    uint32_t type = 0;
    while (p < rbsp.size() && rbsp[p] == 0xff) type += 255, ++p;
    // The type is a run of 0xff bytes, each adding 255, plus a final byte. Example: ff 02 gives
    // 257, the duration type. The length is coded the same way.
    if (p >= rbsp.size()) return 0;
    type += rbsp[p++];
    uint32_t length = 0;
    while (p < rbsp.size() && rbsp[p] == 0xff) length += 255, ++p;
    if (p >= rbsp.size()) return 0;
    length += rbsp[p++];
    // A payload running past the end of the unit makes the function return 0 instead of reading a
    // partial value.
    if (length > rbsp.size() - p) return 0;
    // Example: payload bytes 00 03 give a duration of 3 period units.
    if (type == kDurationSeiType && length >= 2) return (rbsp[p] << 8) | rbsp[p + 1];
    p += length;
  }
  return 0;
}

// Colour conversion constants for one picture.
struct Conversion {
  PixelFormat format;
  ColorSpace space;
  bool limited;
  float maxValue;
  float half;
  float lumaOffset;   // limited range: 16 << (depth - 8)
  float lumaScale;    // maxValue / (219 << (depth - 8)), 1 in full range
  float chromaScale;  // maxValue / (224 << (depth - 8)), 1 in full range
  float kr, kb;
};

}  // namespace

// Owns the colour and alpha libde265 contexts. Its destructor frees both, so every
// contexts_.reset() in Fail, Close and Decode releases the decoders.
struct Decoder::Contexts {
  de265_decoder_context* color = nullptr;
  de265_decoder_context* alpha = nullptr;
  ~Contexts() {
    if (color) de265_free_decoder(color);
    if (alpha) de265_free_decoder(alpha);
  }
};

Decoder::Decoder() = default;
// Closing releases the contexts, the frame list and the RGBA buffer.
Decoder::~Decoder() { Close(); }

// Records the message and drops the decoding state, returning -1 so that callers can write return
// Fail(...). data_ and size_ are left as they are, so Restart can still use the input after a
// failure.
int Decoder::Fail(const std::string& why) {
  error_ = why;
  contexts_.reset();
  frames_.clear();
  hasPicture_ = false;
  decoded_ = current_ = -1;
  line_ = 0;
  return -1;
}

// Close also forgets the input pointer, so a later Restart fails with "nothing to restart".
void Decoder::Close() {
  contexts_.reset();
  frames_.clear();
  rgba_.clear();
  colorParams_.clear();
  alphaParams_.clear();
  data_ = nullptr;
  size_ = 0;
  hasPicture_ = false;
  decoded_ = current_ = -1;
  line_ = 0;
}

// Parses the header and extensions, reads the compact HEVC headers, synthesizes parameter sets,
// and splits the NAL units into frames. It then creates the contexts and decodes frame 0. data
// must stay valid while the decoder is used, because frames_ holds offsets into it and PushNals
// reads through data_.
int Decoder::Decode(const uint8_t* data, size_t size) {
  InitLibrary();
  contexts_.reset();
  frames_.clear();
  hasPicture_ = false;
  decoded_ = current_ = -1;
  line_ = 0;
  error_.clear();
  info_ = ImageInfo();
  periodNum_ = 0;
  periodDen_ = 1;
  if (!data || size == 0) return Fail("empty file");
  // This bound keeps every offset and size within the uint32_t fields of NalRef.
  if (size > 0x7fffffffu) return Fail("file too large");

  ByteReader in(data, size);
  if (in.U32() != kMagic) return Fail("not a BPG file");
  const uint8_t b0 = in.U8();
  const uint8_t b1 = in.U8();
  // b0 holds a 3-bit pixel format, the first alpha flag and the bit depth minus 8. Example: 0x20
  // gives format 1, no alpha and depth 8.
  const uint32_t pixelFormat = b0 >> 5;
  const bool alpha1 = (b0 >> 4) & 1;
  const uint32_t bitDepth = (b0 & 15) + 8;
  // b1 holds a 4-bit colour space, then the extension, second alpha, limited-range and animation
  // flags.
  const uint32_t colorSpace = b1 >> 4;
  const bool extensions = (b1 >> 3) & 1;
  const bool alpha2 = (b1 >> 2) & 1;
  info_.limitedRange = (b1 >> 1) & 1;
  info_.hasAnimation = b1 & 1;
  info_.width = in.Ue7();
  info_.height = in.Ue7();
  const uint32_t pictureDataLength = in.Ue7();
  // Thanks to the reader's sticky error, one check covers all the header reads above.
  if (!in.Ok()) return Fail("truncated header");
  if (pixelFormat > 5) return Fail("unknown pixel format");
  if (bitDepth > 14) return Fail("unsupported bit depth");
  if (colorSpace > 4) return Fail("unsupported colour space");
  // The pixel-count product is taken in 64 bits so that width times height cannot wrap.
  if (info_.width == 0 || info_.height == 0 || info_.width > kMaxPictureSide || info_.height > kMaxPictureSide ||
      uint64_t(info_.width) * info_.height > kMaxPicturePixels)
    return Fail("bad picture size");
  info_.format = static_cast<PixelFormat>(pixelFormat);
  info_.colorSpace = static_cast<ColorSpace>(colorSpace);
  info_.bitDepth = static_cast<uint8_t>(bitDepth);
  // With alpha1 alone the second plane is alpha, and with alpha2 as well that alpha is
  // premultiplied. alpha2 alone marks a W plane that scales the colour. In every one of these
  // cases a second plane is coded.
  info_.hasAlpha = alpha1;
  info_.premultipliedAlpha = alpha1 && alpha2;
  info_.hasWPlane = !alpha1 && alpha2;
  const bool alphaPlane = alpha1 || alpha2;

  bool haveAnimationControl = false;
  if (extensions) {
    // The extension area is parsed through its own reader, bounded to its length, so that a bad
    // tag cannot read past it. The outer reader skips the whole area first.
    const uint32_t length = in.Ue7();
    if (!in.Ok() || length > in.Remaining()) return Fail("truncated extension data");
    ByteReader ext(in.Here(), length);
    in.Skip(length);
    while (ext.Remaining() > 0) {
      const uint32_t tag = ext.Ue7();
      const uint32_t tagLength = ext.Ue7();
      if (!ext.Ok() || tagLength > ext.Remaining()) return Fail("bad extension");
      // Tag 5 carries the animation control: a loop count and the frame period as numerator and
      // denominator, each limited to 16 bits. Other tags are skipped.
      if (tag == 5) {
        ByteReader anim(ext.Here(), tagLength);
        const uint32_t loops = anim.Ue7(16);
        const uint32_t num = anim.Ue7(16);
        const uint32_t den = anim.Ue7(16);
        // A zero numerator or denominator is rejected, so FrameDuration never reports a zero or
        // undefined period.
        if (!anim.Ok() || num == 0 || den == 0) return Fail("bad animation control");
        info_.loopCount = static_cast<uint16_t>(loops);
        periodNum_ = static_cast<int32_t>(num);
        periodDen_ = static_cast<int32_t>(den);
        haveAnimationControl = true;
      }
      ext.Skip(tagLength);
    }
  }
  if (info_.hasAnimation && !haveAnimationControl) return Fail("animation without animation control");

  // A picture data length of 0 means the picture data runs to the end of the file.
  size_t end = size;
  if (pictureDataLength != 0) {
    if (pictureDataLength > in.Remaining()) return Fail("truncated picture data");
    end = in.Position() + pictureDataLength;
  }
  HevcHeader alphaHeader, colorHeader;
  // When there is a second plane, its header comes first. Otherwise the loop starts at plane 1, so
  // the colour header is always read. Both headers must lie within the picture data.
  for (int plane = alphaPlane ? 0 : 1; plane < 2; ++plane) {
    const uint32_t length = in.Ue7();
    if (!in.Ok() || length > in.Remaining() || in.Position() + length > end) return Fail("truncated HEVC header");
    if (!ReadHevcHeader(in.Here(), length, plane == 0 ? alphaHeader : colorHeader)) return Fail("bad HEVC header");
    in.Skip(length);
  }
  // Profile 1 is used only for 8-bit 4:2:0 pictures; all other formats use profile 4.
  const int colorProfile = (pixelFormat == 1 || pixelFormat == 4) && bitDepth == 8 ? 1 : 4;
  colorParams_.clear();
  AppendParam(colorParams_, MakeVps(colorProfile));
  // Pixel formats 4 and 5 map to chroma format 1 and 2, the same subsampling as formats 1 and 2.
  // Formats 0 to 3 pass through as coded.
  AppendParam(colorParams_, MakeSps(colorHeader,
                                    pixelFormat == 4   ? 1
                                    : pixelFormat == 5 ? 2
                                                       : pixelFormat,
                                    info_.width, info_.height, bitDepth, colorProfile));
  alphaParams_.clear();
  // The alpha or W plane is coded as monochrome (chroma format 0) with profile 4.
  if (alphaPlane) {
    AppendParam(alphaParams_, MakeVps(4));
    AppendParam(alphaParams_, MakeSps(alphaHeader, 0, info_.width, info_.height, bitDepth, 4));
  }

  // NAL units: the first start code is left out, the others are 3 or 4 bytes long.
  size_t start = in.Position();
  if (start >= end) return Fail("no picture data");
  Frame colorFrame, alphaFrame;
  std::vector<NalRef> pendingColor, pendingAlpha;
  std::vector<Frame> colorFrames, alphaFrames;
  // A duration read from an SEI message applies to the next colour frame that starts. Frames
  // without one get 1 unit.
  int32_t pendingDuration = 1;
  bool colorHasSlice = false, alphaHasSlice = false;
  // Each unit ends at the next 00 00 01 start code or at the end of the picture data.
  while (start < end) {
    size_t next = end, nalEnd = end;
    for (size_t i = start; i + 2 < end; ++i) {
      if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
        nalEnd = i;
        next = i + 3;
        break;
      }
    }
    while (nalEnd > start && data[nalEnd - 1] == 0) --nalEnd;
    // Trailing zero bytes belong to a 4-byte start code or to padding, so they are trimmed off the
    // unit.
    const uint8_t* nal = data + start;
    const size_t nalSize = nalEnd - start;
    const NalRef ref{static_cast<uint32_t>(start), static_cast<uint32_t>(nalSize)};
    start = next;
    // The forbidden zero bit must be clear, and the unit must hold at least its 2-byte header.
    if (nalSize < 2 || (nal[0] & 0x80)) return Fail("bad NAL unit");
    const int type = NalType(nal);
    const int layer = NalLayer(nal);
    // In-stream VPS and SPS units are dropped in favour of the synthesized ones. Layers other than
    // 0 and 1 are ignored, and so is layer 1 when the header declares no second plane.
    if (type == kNalVps || type == kNalSps || (layer != 0 && layer != 1) || (layer == 1 && !alphaPlane)) continue;
    const bool isAlpha = layer == 1;
    std::vector<NalRef>& pending = isAlpha ? pendingAlpha : pendingColor;
    // Non-VCL units (type 32 and above) wait in the pending list of their layer. They are attached
    // just before that layer's next slice, so they travel with the frame they precede.
    if (type >= 32) {
      if (!isAlpha && type == kNalPrefixSei) {
        const int32_t d = ReadDurationSei(nal, nalSize);
        if (d > 0) pendingDuration = d;
      }
      pending.push_back(ref);
      continue;
    }
    if (nalSize < 3) return Fail("bad slice");
    // The top bit of the byte after the NAL header flags the first slice of a picture. When it is
    // set, an already open frame is closed and stored.
    const bool firstSlice = nal[2] & 0x80;
    Frame& frame = isAlpha ? alphaFrame : colorFrame;
    bool& hasSlice = isAlpha ? alphaHasSlice : colorHasSlice;
    if (firstSlice && hasSlice) {
      (isAlpha ? alphaFrames : colorFrames).push_back(std::move(frame));
      frame = Frame();
      hasSlice = false;
    }
    if (!hasSlice) {
      // A continuation slice with no open frame has no picture to belong to, so decoding fails.
      if (!firstSlice) return Fail("slice without a picture start");
      if (!isAlpha) {
        frame.durationUnits = pendingDuration;
        pendingDuration = 1;
      }
    }
    std::vector<NalRef>& list = isAlpha ? frame.alpha : frame.color;
    list.insert(list.end(), pending.begin(), pending.end());
    pending.clear();
    list.push_back(ref);
    hasSlice = true;
  }
  // Frames still open when the data runs out are stored here.
  if (colorHasSlice) colorFrames.push_back(std::move(colorFrame));
  if (alphaHasSlice) alphaFrames.push_back(std::move(alphaFrame));
  if (colorFrames.empty()) return Fail("no picture");
  // There must be an alpha frame for every colour frame; any extra alpha frames are ignored.
  if (alphaPlane && alphaFrames.size() < colorFrames.size()) return Fail("alpha frames missing");
  // A still image keeps only its first frame.
  if (!info_.hasAnimation) colorFrames.resize(1);
  for (size_t i = 0; i < colorFrames.size(); ++i) {
    // Each alpha NAL list moves into the colour frame of the same index, so one Frame holds both
    // planes.
    if (alphaPlane) colorFrames[i].alpha = std::move(alphaFrames[i].alpha);
  }
  frames_ = std::move(colorFrames);
  data_ = data;
  size_ = size;

  // The contexts are created only after parsing succeeds, so a parse failure never leaves a
  // context behind.
  contexts_ = std::make_unique<Contexts>();
  contexts_->color = de265_new_decoder();
  if (alphaPlane) contexts_->alpha = de265_new_decoder();
  if (!contexts_->color || (alphaPlane && !contexts_->alpha)) return Fail("decoder creation failed");
  for (int plane = 0; plane < (alphaPlane ? 2 : 1); ++plane) {
    de265_decoder_context* context = plane == 0 ? contexts_->color : contexts_->alpha;
    const std::vector<uint8_t>& params = plane == 0 ? colorParams_ : alphaParams_;
    // The buffer is split on the length prefixes written by AppendParam, and its units are pushed
    // in order: VPS, then SPS.
    for (size_t p = 0; p + 2 <= params.size();) {
      const size_t n = (params[p] << 8) | params[p + 1];
      if (!de265_isOK(de265_push_NAL(context, params.data() + p + 2, static_cast<int>(n), 0, nullptr)))
        return Fail("parameter sets refused");
      p += 2 + n;
    }
  }
  // Decoding frame 0 now means StartFrame can show it without decoding again. Any message
  // DecodeFrame stored is kept in place of the generic one.
  if (!DecodeFrame(0)) return Fail(error_.empty() ? "first frame failed" : error_);
  hasPicture_ = true;
  return 0;
}

// Runs Decode again on the saved input, which rebuilds the contexts so decoding starts over at
// frame 0. StartFrame can only move forward.
int Decoder::Restart() {
  if (!data_) return Fail("nothing to restart");
  return Decode(data_, size_);
}

// Gives the first frame's duration as a fraction: the period times that frame's units. Example: a
// period of 1/25 with 2 units gives 2/25. A still image, or one with no frames, gives 0/1.
void Decoder::FrameDuration(int32_t& num, int32_t& den) const {
  if (!info_.hasAnimation || frames_.empty()) {
    num = 0;
    den = 1;
    return;
  }
  num = periodNum_ * frames_[0].durationUnits;
  den = periodDen_;
}

int32_t Decoder::FrameDurationUnits(int32_t i) const {
  if (i < 0 || i >= FrameCount()) return 0;
  return frames_[i].durationUnits;
}

// Pushes a frame's NAL units in order, then signals the end of the frame so libde265 can complete
// the picture.
bool Decoder::PushNals(void* context, const std::vector<NalRef>& nals, bool rewriteLayer) {
  auto* ctx = static_cast<de265_decoder_context*>(context);
  for (const NalRef& ref : nals) {
    const uint8_t* nal = data_ + ref.offset;
    if (rewriteLayer) {
      // libde265 drops every NAL unit of a layer above 0: the alpha plane goes in as layer 0.
      scratch_.assign(nal, nal + ref.size);
      // Clearing these bits zeroes the 6-bit layer id read by NalLayer while keeping the type and
      // temporal id. The rewrite is done on the copy in scratch_, so the caller's data is never
      // modified.
      scratch_[0] &= 0xfe;
      scratch_[1] &= 0x07;
      nal = scratch_.data();
    }
    if (!de265_isOK(de265_push_NAL(ctx, nal, static_cast<int>(ref.size), 0, nullptr))) return false;
  }
  de265_push_end_of_frame(ctx);
  return true;
}

namespace {

// Decodes until a picture comes out; null when none does.
const de265_image* NextPicture(de265_decoder_context* ctx) {
  // The guard caps the number of decode steps. A picture already queued is returned before
  // decoding any further.
  for (int guard = 0; guard < 1 << 20; ++guard) {
    if (const de265_image* img = de265_get_next_picture(ctx)) return img;
    int more = 0;
    const de265_error err = de265_decode(ctx, &more);
    if (const de265_image* img = de265_get_next_picture(ctx)) return img;
    // The loop stops when the decoder reports nothing more to do or says it needs more input.
    if (!more || err == DE265_ERROR_WAITING_FOR_INPUT_DATA) return nullptr;
  }
  return nullptr;
}

// The plane may be larger than required, because the coded size is rounded up to the coding block,
// but its bit depth must match exactly.
bool PlaneMatches(const de265_image* img, int channel, uint32_t width, uint32_t height, uint32_t depth) {
  return de265_get_image_width(img, channel) >= static_cast<int>(width) &&
         de265_get_image_height(img, channel) >= static_cast<int>(height) &&
         de265_get_bits_per_pixel(img, channel) == static_cast<int>(depth);
}

// Samples deeper than 8 bits are stored as 16-bit values, so the row is read as uint16_t.
inline uint32_t Sample(const uint8_t* row, uint32_t x, bool wide) {
  return wide ? reinterpret_cast<const uint16_t*>(row)[x] : row[x];
}

// Round to nearest on a value already in 0..1 (no library call in the per-pixel path).
inline uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

// Decodes the alpha plane first, when there is one, into a temporary buffer. It then decodes the
// colour picture, checks the shapes of both and converts the result to RGBA8 in rgba_. On failure
// it sets error_ and returns false without changing decoded_.
bool Decoder::DecodeFrame(int32_t index) {
  const Frame& frame = frames_[index];
  const uint32_t w = info_.width, h = info_.height, depth = info_.bitDepth;
  const bool wide = depth > 8;
  // maxValue is the largest sample at this depth; for example, depth 10 gives 1023.
  const float maxValue = static_cast<float>((1u << depth) - 1);
  std::vector<uint16_t> alpha;
  if (contexts_->alpha) {
    if (!PushNals(contexts_->alpha, frame.alpha, true)) {
      error_ = "alpha data refused";
      return false;
    }
    const de265_image* img = NextPicture(contexts_->alpha);
    if (!img) {
      error_ = "alpha frame not decoded";
      return false;
    }
    // The alpha picture must be monochrome, with a plane at least width by height at the header's
    // bit depth.
    const bool ok = de265_get_chroma_format(img) == de265_chroma_mono && PlaneMatches(img, 0, w, h, depth);
    if (ok) {
      alpha.resize(size_t(w) * h);
      int stride = 0;
      const uint8_t* plane = de265_get_image_plane(img, 0, &stride);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
          alpha[size_t(y) * w + x] = static_cast<uint16_t>(Sample(plane + size_t(y) * stride, x, wide));
    }
    // The picture is released before ok is tested, so it is freed on both paths.
    de265_release_next_picture(contexts_->alpha);
    if (!ok) {
      error_ = "alpha frame of the wrong shape";
      return false;
    }
  }
  if (!PushNals(contexts_->color, frame.color, false)) {
    error_ = "colour data refused";
    return false;
  }
  const de265_image* img = NextPicture(contexts_->color);
  if (!img) {
    error_ = "frame not decoded";
    return false;
  }
  const PixelFormat format = info_.format;
  const bool gray = format == PixelFormat::Gray;
  // sx and sy are the chroma subsampling shifts; for example, 4:2:2 has sx = 1 and sy = 0.
  const uint32_t sx = (format == PixelFormat::YCbCr444 || gray) ? 0 : 1;
  const uint32_t sy = (format == PixelFormat::YCbCr420 || format == PixelFormat::YCbCr420Mpeg2) ? 1 : 0;
  // This table is indexed by the PixelFormat value and follows the same mapping as the chroma
  // format Decode writes into the SPS.
  static const de265_chroma kChroma[6] = {de265_chroma_mono, de265_chroma_420, de265_chroma_422,
                                          de265_chroma_444,  de265_chroma_420, de265_chroma_422};
  bool ok = de265_get_chroma_format(img) == kChroma[static_cast<int>(format)] && PlaneMatches(img, 0, w, h, depth);
  // Chroma plane sizes round up; for example, w = 5 with sx = 1 needs 3 columns.
  if (ok && !gray)
    ok = PlaneMatches(img, 1, (w + sx) >> sx, (h + sy) >> sy, depth) &&
         PlaneMatches(img, 2, (w + sx) >> sx, (h + sy) >> sy, depth);
  if (!ok) {
    de265_release_next_picture(contexts_->color);
    error_ = "frame of the wrong shape";
    return false;
  }
  int strides[3] = {0, 0, 0};
  const uint8_t* planes[3] = {de265_get_image_plane(img, 0, &strides[0]), nullptr, nullptr};
  if (!gray) {
    planes[1] = de265_get_image_plane(img, 1, &strides[1]);
    planes[2] = de265_get_image_plane(img, 2, &strides[2]);
  }
  // shift scales the 8-bit range constants to the sample depth. Example: depth 10 gives a shift of
  // 4 and a limited-range luma offset of 64.
  const float shift = static_cast<float>(1u << (depth - 8));
  const bool limited = info_.limitedRange;
  const float lumaOffset = limited ? 16.0f * shift : 0.0f;
  const float lumaScale = limited ? maxValue / (219.0f * shift) : 1.0f;
  const float chromaScale = limited ? maxValue / (224.0f * shift) : 1.0f;
  const float half = static_cast<float>(1u << (depth - 1));
  // These are the BT.601 luma weights by default, replaced by the BT.709 or BT.2020 weights when
  // the header selects those colour spaces.
  float kr = 0.299f, kb = 0.114f;
  if (info_.colorSpace == ColorSpace::YCbCr709) kr = 0.2126f, kb = 0.0722f;
  if (info_.colorSpace == ColorSpace::YCbCr2020) kr = 0.2627f, kb = 0.0593f;
  const float kg = 1.0f - kr - kb;
  const float inv = 1.0f / maxValue;
  rgba_.resize(size_t(w) * h * 4);
  // Subsampled chroma is interpolated linearly between its samples, which sit between the luma
  // samples (JPEG) or on the even ones horizontally (MPEG-2); 4:2:0 is always centred vertically.
  const uint32_t cw = (w + sx) >> sx, ch = (h + sy) >> sy;
  const bool mpeg2 = format == PixelFormat::YCbCr420Mpeg2 || format == PixelFormat::YCbCr422Mpeg2;
  struct Tap {
    uint32_t i0, i1;
    float f;
  };
  // Maps luma index i to chroma position i/2 - offset, clamped to the plane, and returns the two
  // neighbouring samples with a blend weight. Example: x = 3 with offset 0.25 gives 1.25, so i0 =
  // 1, i1 = 2 and f = 0.25. With the MPEG-2 offset of 0 it gives 1.5.
  auto makeTap = [](uint32_t i, uint32_t shift, float offset, uint32_t count) {
    if (shift == 0) return Tap{i, i, 0.0f};
    const float pos = std::clamp(static_cast<float>(i) * 0.5f - offset, 0.0f, static_cast<float>(count - 1));
    const uint32_t i0 = static_cast<uint32_t>(pos);
    return Tap{i0, std::min(i0 + 1, count - 1), pos - static_cast<float>(i0)};
  };
  std::vector<Tap> columnTaps(w);
  // Column taps depend only on x, so they are computed once per picture rather than once per row.
  for (uint32_t x = 0; x < w; ++x) columnTaps[x] = makeTap(x, sx, mpeg2 ? 0.0f : 0.25f, cw);
  std::vector<float> cbRow(gray ? 0 : w), crRow(gray ? 0 : w);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* rowY = planes[0] + size_t(y) * strides[0];
    if (!gray) {
      // The vertical tap always uses an offset of 0.25. Without vertical subsampling, sy is 0 and
      // the tap is the row itself.
      const Tap row = makeTap(y, sy, 0.25f, ch);
      const uint8_t* cb0 = planes[1] + size_t(row.i0) * strides[1];
      const uint8_t* cb1 = planes[1] + size_t(row.i1) * strides[1];
      const uint8_t* cr0 = planes[2] + size_t(row.i0) * strides[2];
      const uint8_t* cr1 = planes[2] + size_t(row.i1) * strides[2];
      for (uint32_t x = 0; x < w; ++x) {
        const Tap& t = columnTaps[x];
        // Interpolates horizontally within both chroma rows, then blends the two results
        // vertically.
        auto at = [&](const uint8_t* r0, const uint8_t* r1) {
          const float top = Sample(r0, t.i0, wide) + (float(Sample(r0, t.i1, wide)) - Sample(r0, t.i0, wide)) * t.f;
          const float bottom = Sample(r1, t.i0, wide) + (float(Sample(r1, t.i1, wide)) - Sample(r1, t.i0, wide)) * t.f;
          return top + (bottom - top) * row.f;
        };
        cbRow[x] = at(cb0, cb1);
        crRow[x] = at(cr0, cr1);
      }
    }
    uint8_t* out = rgba_.data() + size_t(y) * w * 4;
    for (uint32_t x = 0; x < w; ++x, out += 4) {
      const float c0 = static_cast<float>(Sample(rowY, x, wide));
      float r, g, b;
      if (gray) {
        r = g = b = (c0 - lumaOffset) * lumaScale;
      } else {
        const float c1 = cbRow[x];
        const float c2 = crRow[x];
        switch (info_.colorSpace) {
          // In RGB pictures the planes hold green, blue and red, in that order.
          case ColorSpace::Rgb:
            g = (c0 - lumaOffset) * lumaScale;
            b = (c1 - lumaOffset) * lumaScale;
            r = (c2 - lumaOffset) * lumaScale;
            break;
          case ColorSpace::YCgCo: {
            // Inverse YCgCo with Cg and Co centred on half: t = Y - Cg, G = Y + Cg, B = t - Co, R
            // = t + Co.
            const float cg = c1 - half, co = c2 - half, t = c0 - cg;
            g = (c0 + cg - lumaOffset) * lumaScale;
            b = (t - co - lumaOffset) * lumaScale;
            r = (t + co - lumaOffset) * lumaScale;
            break;
          }
          default: {
            const float yy = (c0 - lumaOffset) * lumaScale;
            const float cb = (c1 - half) * chromaScale, cr = (c2 - half) * chromaScale;
            // Red and blue come from Cr and Cb. Green is then solved from Y = kr*R + kg*G + kb*B.
            r = yy + 2.0f * (1.0f - kr) * cr;
            b = yy + 2.0f * (1.0f - kb) * cb;
            g = (yy - kr * r - kb * b) / kg;
            break;
          }
        }
      }
      // Dividing by maxValue brings the results to 0..1 before any alpha handling.
      r = std::clamp(r * inv, 0.0f, 1.0f);
      g = std::clamp(g * inv, 0.0f, 1.0f);
      b = std::clamp(b * inv, 0.0f, 1.0f);
      float a = 1.0f;
      if (!alpha.empty()) {
        const float plane = static_cast<float>(alpha[size_t(y) * w + x]) * inv;
        // A W plane scales the colour, and the output alpha stays 1.
        if (info_.hasWPlane) {
          r *= plane, g *= plane, b *= plane;
        } else {
          a = plane;
          if (info_.premultipliedAlpha) {
            // Divided after rounding both to 8 bits, as the reference decodes are.
            const float a8 = std::round(plane * 255.0f);
            // A fully transparent premultiplied pixel carries no colour to recover, so it is set
            // to white.
            if (a8 == 0.0f) {
              r = g = b = 1.0f;
            } else {
              // Example: r = 0.5 rounds to 128, and with a8 = 128 it comes back as 1.0. The min
              // keeps colour that exceeds alpha within range.
              r = std::min(std::round(r * 255.0f) / a8, 1.0f);
              g = std::min(std::round(g * 255.0f) / a8, 1.0f);
              b = std::min(std::round(b * 255.0f) / a8, 1.0f);
            }
          }
        }
      }
      out[0] = ToByte(r);
      out[1] = ToByte(g);
      out[2] = ToByte(b);
      out[3] = ToByte(a);
    }
  }
  // The picture is released only after conversion, because the plane pointers point into it.
  de265_release_next_picture(contexts_->color);
  decoded_ = index;
  return true;
}

// The first call shows frame 0, which Decode has already decoded. Each later call decodes the next
// frame. It returns -1 past the last frame or when decoding fails, leaving the current frame
// unchanged.
int Decoder::StartFrame() {
  if (!hasPicture_) return -1;
  if (current_ < 0) {
    current_ = 0;
    line_ = 0;
    return 0;
  }
  const int32_t next = current_ + 1;
  if (next >= FrameCount()) return -1;
  if (!DecodeFrame(next)) return -1;
  current_ = next;
  line_ = 0;
  return 0;
}

// Copies the next RGBA row, width times 4 bytes, into dst, which must hold that many bytes. It
// returns -1 before StartFrame or after the last row.
int Decoder::GetLine(uint8_t* dst) {
  if (!hasPicture_ || current_ < 0 || line_ >= info_.height) return -1;
  const size_t rowBytes = size_t(info_.width) * 4;
  std::memcpy(dst, rgba_.data() + line_ * rowBytes, rowBytes);
  ++line_;
  return 0;
}

}  // namespace bpg
