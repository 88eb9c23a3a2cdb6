// The byte ring of a trace channel.
#include "trace/ring.h"

#include <algorithm>
#include <cstring>

// Sizes a channel's mapping and moves bytes through a ring whose offsets live in the shared
// header. RingWrite moves writeOffset and RingRead moves readOffset, each wrapping to 0 at the
// capacity. Equal offsets mean empty, so the writer stops kRingGap bytes short of the reader. Both
// count on the limits that RingIsSound tests.
uint32_t ChannelMappingSize(uint32_t dataSize) {
  // Added in 64 bits so that a large request cannot wrap before the test below. 32768 + 4359 =
  // 37127 rounds down to 9 pages, 36864 bytes.
  uint64_t size = (static_cast<uint64_t>(dataSize) + kChannelSlack) / 4096 * 4096;
  return size <= UINT32_MAX ? static_cast<uint32_t>(size) : 0;
}

bool RingIsSound(const ChannelHeader &head, uint64_t mappedBytes) {
  uint64_t capacity = head.capacity;
  return capacity > kRingGap && sizeof(ChannelHeader) + capacity <= mappedBytes && head.readOffset < capacity &&
         head.writeOffset < capacity;
}

uint32_t RingWrite(ChannelHeader &head, uint8_t *data, const uint8_t *bytes, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    // With capacity 100, reader at 20 and writer at 90, 30 bytes are free: 10 go to the end, 12 to
    // the start, and the loop stops 8 short of the reader.
    uint32_t r = head.readOffset, w = head.writeOffset, c = head.capacity;
    // Free bytes up to the gap before the reader; when they run past the end of the
    // area, this piece stops there and the next starts at 0.
    uint64_t free = r > w ? static_cast<uint64_t>(r) - w : static_cast<uint64_t>(c) - w + r;
    if (free <= kRingGap) break;
    uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>({free - kRingGap, c - w, n - done}));
    std::memcpy(data + w, bytes + done, piece);
    done += piece;
    w += piece;
    head.writeOffset = w == c ? 0 : w;
  }
  return done;
}

uint32_t RingRead(ChannelHeader &head, const uint8_t *data, uint8_t *bytes, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    uint32_t r = head.readOffset, w = head.writeOffset, c = head.capacity;
    if (r == w) break;
    uint32_t piece = std::min(r < w ? w - r : c - r, n - done);
    std::memcpy(bytes + done, data + r, piece);
    done += piece;
    r += piece;
    head.readOffset = r == c ? 0 : r;
  }
  return done;
}

void GuidToHexName(const GUID &guid, WCHAR *name) {
  static const char kDigits[] = "0123456789abcdef";
  uint8_t bytes[16];
  // The bytes are taken in memory order, so on little-endian machines a first field of 0x12345678
  // gives "78563412".
  std::memcpy(bytes, &guid, 16);
  for (int i = 0; i < 16; ++i) {
    name[2 * i] = static_cast<WCHAR>(kDigits[bytes[i] >> 4]);
    name[2 * i + 1] = static_cast<WCHAR>(kDigits[bytes[i] & 15]);
  }
  name[32] = 0;
}
