// The shared layout of a trace channel and the byte ring in it. The ring functions
// work on memory only; the caller holds the channel's data mutex.
#pragma once
#include <cstdint>
#include <win32/types.h>

// The head of a channel's shared memory; the data area follows at offset 256.
struct ChannelHeader {
  WCHAR dataMutex[40];    // names: 32 lower-case hexadecimal digits and a zero
  WCHAR dataEvent[40];
  WCHAR readerMutex[40];
  uint32_t capacity;      // bytes in the data area
  uint32_t readOffset;
  uint32_t writeOffset;
  uint32_t reserved;
};
static_assert(sizeof(ChannelHeader) == 256);

constexpr uint32_t kRingGap = 8;          // the writer stays this far behind the reader
constexpr uint32_t kChannelSlack = 4359;  // size of a mapping: data + slack, down to pages
constexpr uint32_t kChannelTail = 264;    // mapping size - capacity

// The size of the mapping for a requested data size; 0 when it would not fit 32 bits.
uint32_t ChannelMappingSize(uint32_t dataSize);
// Whether the header's capacity fits the mapped bytes and its offsets lie inside it
// (another process may have left it damaged).
bool RingIsSound(const ChannelHeader &head, uint64_t mappedBytes);
// Copies as much of n bytes as fits in front of the read offset; the bytes written.
uint32_t RingWrite(ChannelHeader &head, uint8_t *data, const uint8_t *bytes, uint32_t n);
// Copies up to n waiting bytes out; the bytes read (0: the ring is empty).
uint32_t RingRead(ChannelHeader &head, const uint8_t *data, uint8_t *bytes, uint32_t n);
// The 16 bytes of a GUID as 32 lower-case hexadecimal digits and a zero (room for 33).
void GuidToHexName(const GUID &guid, WCHAR *name);
