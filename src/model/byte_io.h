/*
 * Encodes and decodes little-endian integers and IEEE floats byte by byte. ByteWriter appends to a
 * growing vector: wider values are built from u8 calls lowest byte first, and signed and floating
 * values go through their bit patterns. ByteReader walks a borrowed span with a cursor, and each
 * read checks remaining() first. On a shortage the read returns false, leaves both the cursor and
 * the output unchanged, and clears ok_ for good. A caller can therefore run a series of reads and
 * test ok() once.
 */
#pragma once

// Explicit little-endian encoding for files: records are written field by
// field, never by copying structs, so the layout does not depend on the
// compiler. Reads are bounds-checked and report failure instead of reading
// past the end.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace t5 {

class ByteWriter {
 public:
  void u8(std::uint8_t v) { out_.push_back(v); }
  // Low byte first: 0x1234 is written as 34 12.
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  // The float's bits are stored as they are, so -0.0 and NaN bit patterns survive a round trip.
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
  void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }

  std::size_t size() const { return out_.size(); }
  std::vector<std::uint8_t>& data() { return out_; }
  // Moves the buffer out, leaving the writer's vector in a moved-from state.
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

class ByteReader {
 public:
  // The span is borrowed, so the bytes must outlive the reader.
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  bool u8(std::uint8_t& v) {
    if (remaining() < 1) return fail();
    v = data_[pos_++];
    return true;
  }
  bool u16(std::uint16_t& v) {
    if (remaining() < 2) return fail();
    // The byte at pos_ is the low byte: 34 12 reads as 0x1234.
    v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (remaining() < 4) return fail();
    v = 0;
    // Runs from the highest byte down, shifting left, so 78 56 34 12 gives 0x12345678.
    for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + static_cast<std::size_t>(i)];
    pos_ += 4;
    return true;
  }
  bool u64(std::uint64_t& v) {
    if (remaining() < 8) return fail();
    v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | data_[pos_ + static_cast<std::size_t>(i)];
    pos_ += 8;
    return true;
  }
  bool i32(std::int32_t& v) {
    std::uint32_t u = 0;
    if (!u32(u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
  }
  bool f32(float& v) {
    std::uint32_t u = 0;
    if (!u32(u)) return false;
    v = std::bit_cast<float>(u);
    return true;
  }
  bool f64(double& v) {
    std::uint64_t u = 0;
    if (!u64(u)) return false;
    v = std::bit_cast<double>(u);
    return true;
  }
  bool bytes(std::span<std::uint8_t> out) {
    if (remaining() < out.size()) return fail();
    std::memcpy(out.data(), data_.data() + pos_, out.size());
    pos_ += out.size();
    return true;
  }
  bool skip(std::size_t n) {
    if (remaining() < n) return fail();
    pos_ += n;
    return true;
  }

  std::size_t position() const { return pos_; }
  // Positions past the end clamp to the end, leaving remaining() at 0; seeking does not clear an
  // earlier failure.
  void seek(std::size_t pos) { pos_ = pos <= data_.size() ? pos : data_.size(); }
  // pos_ never exceeds data_.size(), so this subtraction cannot wrap.
  std::size_t remaining() const { return data_.size() - pos_; }
  bool ok() const { return ok_; }

 private:
  // Returns false so that reads can return its result directly.
  bool fail() {
    ok_ = false;
    return false;
  }
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace t5
