// MD5 as RFC 1321 describes it: 64-byte blocks, four rounds of sixteen steps.
#include "md5.h"

#include <cstring>

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must stay within 1 to 31, since a shift by 32 would be undefined; the amounts in kShift run
// from 4 to 23.
uint32_t Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

CMd5::CMd5() { Reset(); }

CMd5::~CMd5() {
  // Writing through volatile keeps the compiler from dropping the wipe as a dead store.
  volatile uint8_t *p = buffer_;
  for (size_t i = 0; i < sizeof buffer_; ++i) p[i] = 0;
}

void CMd5::Reset() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  bits_ = 0;
}

void CMd5::Transform(const uint8_t block[64]) {
  uint32_t x[16];
  // Words are built byte by byte, lowest first, so the result doesn't depend on the host's byte
  // order.
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 | uint32_t{block[4 * i + 2]} << 16 |
           uint32_t{block[4 * i + 3]} << 24;
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int k;
    switch (i / 16) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      // The word order changes with the round: here i = 16, 17, 18 read words 1, 6, 11.
      case 1: f = (b & d) | (c & ~d); k = (1 + 5 * i) % 16; break;
      case 2: f = b ^ c ^ d; k = (5 + 3 * i) % 16; break;
      default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
    }
    uint32_t next = b + Rotate(a + f + x[k] + kSine[i], kShift[i / 16][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void CMd5::Update(const void *data, size_t bytes) {
  const auto *in = static_cast<const uint8_t *>(data);
  // The fill level of buffer_ is not stored but derived from bits_, so it must be read before
  // bits_ grows.
  size_t held = static_cast<size_t>((bits_ / 8) % 64);
  bits_ += uint64_t{bytes} * 8;
  while (bytes > 0) {
    // With 60 bytes held and 10 coming in, 4 complete the block, which is transformed, and 6 stay
    // buffered.
    size_t take = 64 - held < bytes ? 64 - held : bytes;
    std::memcpy(buffer_ + held, in, take);
    held += take;
    in += take;
    bytes -= take;
    if (held == 64) {
      Transform(buffer_);
      held = 0;
    }
  }
}

std::array<uint8_t, 16> CMd5::Final() {
  // Taken before padding, because Update counts the padding in bits_ too.
  uint64_t length = bits_;
  uint8_t pad[72] = {0x80};
  size_t held = static_cast<size_t>((bits_ / 8) % 64);
  // Pads to 56 bytes modulo 64, leaving room for the length: 55 held adds 1 byte, 56 held adds 64.
  size_t padBytes = held < 56 ? 56 - held : 120 - held;
  Update(pad, padBytes);
  uint8_t tail[8];
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<uint8_t>(length >> (8 * i));
  // These 8 bytes complete the last block, so Update transforms it and state_ is final.
  Update(tail, 8);
  std::array<uint8_t, 16> digest;
  for (int i = 0; i < 16; ++i) digest[static_cast<size_t>(i)] = static_cast<uint8_t>(state_[i / 4] >> (8 * (i % 4)));
  Reset();
  return digest;
}
