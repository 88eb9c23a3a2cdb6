// MD5 message digest (RFC 1321).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

class CMd5 {
 public:
  CMd5();
  ~CMd5();
  CMd5(const CMd5 &) = delete;
  CMd5 &operator=(const CMd5 &) = delete;
  void Update(const void *data, size_t bytes);
  // The digest; the context starts over afterwards.
  std::array<uint8_t, 16> Final();

 private:
  void Reset();
  void Transform(const uint8_t block[64]);
  uint32_t state_[4];
  uint64_t bits_ = 0;
  uint8_t buffer_[64];
};
