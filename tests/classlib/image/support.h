// Bitmap tests: byte streams in memory and the fixtures of tests/data/bmp/.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "image/dib.h"

namespace dibtest {

// Reads from a byte vector, at most `piece` bytes per call (to split pairs across reads).
class ByteReader : public vStream {
 public:
  explicit ByteReader(std::vector<BYTE> data, ULONG piece = 0xFFFFFFFF) : bytes(std::move(data)), most(piece) {}
  ULONG Write(const void *, ULONG) override { return 0; }
  ULONG Read(void *data, ULONG n) override {
    size_t left = bytes.size() - at;
    ULONG take = ULONG(std::min<size_t>({size_t(n), left, size_t(most)}));
    if (take) std::memcpy(data, bytes.data() + at, take);
    at += take;
    return take;
  }

 private:
  std::vector<BYTE> bytes;
  size_t at = 0;
  ULONG most;
};

class ByteWriter : public vStream {
 public:
  ULONG Write(const void *data, ULONG n) override {
    const auto *p = static_cast<const BYTE *>(data);
    bytes.insert(bytes.end(), p, p + n);
    return n;
  }
  ULONG Read(void *, ULONG) override { return 0; }
  std::vector<BYTE> bytes;
};

inline std::vector<BYTE> Fixture(const std::string &name) {
  std::ifstream in(std::string(QV_TEST_DATA) + "/bmp/" + name, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a fixture; fails the test when it does not read.
inline void ReadFixture(const std::string &name, CDib &dib) {
  ByteReader reader(Fixture(name));
  ASSERT_EQ(1, BmpConvert()->Read(&reader, &dib)) << name << ": " << (BmpConvert()->LastError() ? BmpConvert()->LastError() : "");
}

inline std::vector<BYTE> Written(const CDib &dib) {
  ByteWriter writer;
  EXPECT_EQ(1, BmpConvert()->Write(&writer, dib.block));
  return writer.bytes;
}

// The file bytes of a BMP: file header, information header, table and rows.
inline std::vector<BYTE> BmpBytes(int width, int height, int bits, UINT compression, const std::vector<BYTE> &table,
                                  const std::vector<BYTE> &pixels, UINT colorsUsed, DWORD gap = 0) {
  std::vector<BYTE> out;
  auto u16 = [&](unsigned v) {
    out.push_back(BYTE(v));
    out.push_back(BYTE(v >> 8));
  };
  auto u32 = [&](unsigned long v) {
    for (int k = 0; k < 4; ++k) out.push_back(BYTE(v >> (8 * k)));
  };
  DWORD offset = DWORD(54 + table.size() + gap);
  u16(0x4D42);
  u32(offset + pixels.size());
  u16(0);
  u16(0);
  u32(offset);
  u32(40);
  u32(DWORD(width));
  u32(DWORD(height));
  u16(1);
  u16(unsigned(bits));
  u32(compression);
  u32(DWORD(pixels.size()));
  u32(0);
  u32(0);
  u32(colorsUsed);
  u32(colorsUsed);
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), gap, 0);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

}  // namespace dibtest
