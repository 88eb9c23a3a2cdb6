// Little-endian byte output for the binary resource formats.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qv::rc {

// Grows a byte vector from integers, UTF-16 text and raw blocks, low byte first, so
// U32(0x12345678) appends 78 56 34 12 whatever the host's byte order. Padding and offsets count
// from the start of the buffer, and Take moves the content out, so it comes last.
class Bytes {
 public:
  void U8(uint32_t v) { data_.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v);
    U16(v >> 16);
  }
  // UTF-16 text with a terminator.
  void Sz(const std::u16string &s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  void Raw(const void *p, size_t n) {
    auto *b = static_cast<const uint8_t *>(p);
    data_.insert(data_.end(), b, b + n);
  }
  void Raw(const std::vector<uint8_t> &v) { data_.insert(data_.end(), v.begin(), v.end()); }
  void Align(size_t n) {
    while (data_.size() % n) data_.push_back(0);
  }
  // Overwrites two bytes that were written earlier; at + 1 must be below Size().
  void Patch16(size_t at, uint32_t v) {
    data_[at] = static_cast<uint8_t>(v);
    data_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  size_t Size() const { return data_.size(); }
  std::vector<uint8_t> Take() { return std::move(data_); }

 private:
  std::vector<uint8_t> data_;
};

}  // namespace qv::rc
