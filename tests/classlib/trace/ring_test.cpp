// The byte ring of the trace channel, on memory: wrap-around, the gap a full ring
// keeps before the reader, an empty ring, damaged headers.
#include "trace/ring.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Ring {
  explicit Ring(uint32_t capacity, uint32_t read = 0, uint32_t write = 0) : data(capacity, '.') {
    head.capacity = capacity;
    head.readOffset = read;
    head.writeOffset = write;
  }
  uint32_t Write(const std::string &bytes) {
    return RingWrite(head, data.data(), reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  }
  std::string Read(uint32_t n) {
    std::string out(n, '\0');
    out.resize(RingRead(head, data.data(), reinterpret_cast<uint8_t *>(out.data()), n));
    return out;
  }
  ChannelHeader head{};
  std::vector<uint8_t> data;
};

TEST(TraceRing, BytesWrapAroundTheEndInOrder) {
  Ring ring(32, 24, 24);
  EXPECT_EQ(ring.Write("0123456789ABCDEF"), 16u);
  EXPECT_EQ(ring.head.writeOffset, 8u);  // 8 bytes to the end, 8 from the start
  EXPECT_EQ(std::string(ring.data.begin() + 24, ring.data.end()), "01234567");
  EXPECT_EQ(ring.Read(100), "0123456789ABCDEF");
  EXPECT_EQ(ring.head.readOffset, 8u);
  EXPECT_EQ(ring.Read(100), "");  // empty: read offset = write offset
}

TEST(TraceRing, AFullRingKeepsEightBytesBeforeTheReader) {
  struct Case {
    uint32_t read, write, fits;
  } cases[] = {
      {0, 0, 24},    // empty ring of 32: all but the gap
      {12, 4, 0},    // full: only the gap is free
      {20, 4, 8},    // writer behind the reader
      {5, 22, 7},    // the writer may not wrap onto the reader's gap
      {16, 30, 10},  // two pieces: 2 to the end, 8 from the start
  };
  for (const Case &c : cases) {
    Ring ring(32, c.read, c.write);
    EXPECT_EQ(ring.Write(std::string(40, 'x')), c.fits) << c.read << "," << c.write;
    uint32_t w = ring.head.writeOffset, r = ring.head.readOffset;
    uint32_t behind = r > w ? r - w : 32 - w + r;
    EXPECT_GE(behind, 8u) << c.read << "," << c.write;
    EXPECT_EQ(ring.Write("y"), 0u);
  }
}

TEST(TraceRing, DamagedHeadersAreRefused) {
  ChannelHeader head{};
  head.capacity = 1000;
  EXPECT_TRUE(RingIsSound(head, 256 + 1000));
  EXPECT_FALSE(RingIsSound(head, 256 + 999));   // more than is mapped
  head.readOffset = 1000;
  EXPECT_FALSE(RingIsSound(head, 4096));        // offsets outside the area
  head.readOffset = 0;
  head.writeOffset = 5000;
  EXPECT_FALSE(RingIsSound(head, 8192));
  head.writeOffset = 0;
  head.capacity = 0;
  EXPECT_FALSE(RingIsSound(head, 4096));
}

TEST(TraceRing, MappingSizesAndNames) {
  EXPECT_EQ(ChannelMappingSize(0x8000), 36864u);
  EXPECT_EQ(ChannelMappingSize(0x8000) - kChannelTail, 36600u);
  GUID guid = {0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
  WCHAR name[40];
  GuidToHexName(guid, name);
  EXPECT_EQ(std::u16string(name), u"67452301ab89efcdfedcba9876543210");  // storage order
}

}  // namespace
