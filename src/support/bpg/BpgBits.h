// Byte and bit readers and writers for the BPG header and the HEVC parameter sets it stands for.
// Shared by the reader and the test writer; every read is bounds-checked and sticky on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bpg {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() {
    if (pos_ >= size_) return ok_ = false, 0;
    return data_[pos_++];
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | U8();
    return v;
  }
  // Big-endian groups of 7 bits, high bit set on all bytes but the last; only the shortest
  // encoding is valid, and the value must fit in the given number of bits.
  uint32_t Ue7(int bits = 32) {
    uint64_t v = 0;
    for (int i = 0; i < 5; ++i) {
      const uint8_t b = U8();
      if (!ok_ || (i == 0 && b == 0x80)) return ok_ = false, 0;
      v = (v << 7) | (b & 0x7f);
      if (!(b & 0x80)) {
        if (v >> bits) return ok_ = false, 0;
        return static_cast<uint32_t>(v);
      }
    }
    return ok_ = false, 0;
  }
  void Skip(size_t n) {
    if (n > size_ - pos_)
      ok_ = false, pos_ = size_;
    else
      pos_ += n;
  }
  bool Ok() const { return ok_; }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }
  const uint8_t* Here() const { return data_ + pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Bit() {
    if (pos_ >= size_ * 8) return ok_ = false, 0;
    const uint32_t v = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
    ++pos_;
    return v;
  }
  uint32_t Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  // Exp-Golomb; more than 31 leading zeros is an error.
  uint32_t Ue() {
    int zeros = 0;
    while (ok_ && Bit() == 0) {
      if (++zeros > 31) return ok_ = false, 0;
    }
    if (!ok_) return 0;
    return static_cast<uint32_t>((uint64_t(1) << zeros) - 1 + Bits(zeros));
  }
  int32_t Se() {
    const uint32_t k = Ue();
    return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }
  bool Ok() const { return ok_; }
  size_t BitPosition() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class BitWriter {
 public:
  void Bits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((v >> i) & 1);
  }
  void Bit(uint32_t b) {
    if (bits_ == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= static_cast<uint8_t>(0x80 >> bits_);
    bits_ = (bits_ + 1) & 7;
  }
  void Ue(uint32_t v) {
    const uint64_t x = uint64_t(v) + 1;
    int len = 0;
    while ((x >> len) > 1) ++len;
    Bits(0, len);
    for (int i = len; i >= 0; --i) Bit((x >> i) & 1);
  }
  // Stop bit and zero padding to the byte.
  void TrailingBits() {
    Bit(1);
    while (bits_ != 0) Bit(0);
  }
  // Pads with zero bits only (the compact header's trailing bits).
  void AlignZero() {
    while (bits_ != 0) Bit(0);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // The payload as a NAL unit of the given type (layer 0, temporal id 0), emulation-protected.
  std::vector<uint8_t> Nal(int type) const {
    std::vector<uint8_t> out = {static_cast<uint8_t>(type << 1), 1};
    int zeros = 0;
    for (uint8_t b : bytes_) {
      if (zeros >= 2 && b <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  int bits_ = 0;
};

inline std::vector<uint8_t> RemoveEmulationPrevention(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size);
  int zeros = 0;
  for (size_t i = 0; i < size; ++i) {
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    out.push_back(data[i]);
    zeros = data[i] == 0 ? zeros + 1 : 0;
  }
  return out;
}

}  // namespace bpg
