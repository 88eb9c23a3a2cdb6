// libFuzzer target: arbitrary bytes as a BMP file read into the class library's bitmap
// (headers alone, then whole, in one read and in reads of 7 bytes), converted from its depth
// to every depth (1, 4, 8, 16, 24, 32 and grey levels), its palette copies reduced and painted
// through a mask of itself, a 24-bit copy resampled by 0.3, 0.75, 1.5 and 3, given alpha from
// itself as a mask, halved and written back; every bitmap that reads writes a file that reads
// again to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "image/dib.h"

namespace {

class Bytes : public vStream {
 public:
  Bytes(const uint8_t *d, size_t n, ULONG piece) : data(d), size(n), most(piece) {}
  ULONG Write(const void *, ULONG) override { return 0; }
  ULONG Read(void *out, ULONG n) override {
    ULONG take = ULONG(std::min<size_t>({size_t(n), size - at, size_t(most)}));
    if (take) std::memcpy(out, data + at, take);
    at += take;
    return take;
  }

 private:
  const uint8_t *data;
  size_t size, at = 0;
  ULONG most;
};

class Sink : public vStream {
 public:
  ULONG Write(const void *d, ULONG n) override {
    const auto *p = static_cast<const uint8_t *>(d);
    bytes.insert(bytes.end(), p, p + n);
    return n;
  }
  ULONG Read(void *, ULONG) override { return 0; }
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Written(const CDib &dib) {
  Sink sink;
  if (!dib.IsEmpty() && !BmpConvert()->Write(&sink, dib.block)) std::abort();
  return sink.bytes;
}

// What was written reads back to the same bytes.
void RoundTrip(const CDib &dib) {
  if (dib.IsEmpty()) return;
  std::vector<uint8_t> first = Written(dib);
  Bytes again(first.data(), first.size(), 0xFFFFFFFF);
  CDib back;
  if (!BmpConvert()->Read(&again, &back)) std::abort();
  if (Written(back) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Bytes head(data, size, 0xFFFFFFFF);
  BITMAP info{};
  BmpConvert()->GetInfo(&head, &info);
  CDib whole, pieces;
  Bytes all(data, size, 0xFFFFFFFF), small(data, size, 7);
  int read = BmpConvert()->Read(&all, &whole);
  int readInPieces = BmpConvert()->Read(&small, &pieces);
  if (read != readInPieces) std::abort();
  if (!read) {
    if (!whole.IsEmpty() || !BmpConvert()->LastError()) std::abort();
    return 0;
  }
  // A few bytes of RLE (an end-of-bitmap escape) make a bitmap of up to 64 MiB: such a bitmap
  // is compared once; the conversions below run on bitmaps of at most a million pixels.
  if (uint64_t(whole.Width()) * uint64_t(whole.Height()) > (1u << 20)) {
    if (whole.ImageSize() != pieces.ImageSize() ||
        std::memcmp(whole.block, pieces.block, whole.Header()->biSize + 4 * whole.ColorCount() + whole.ImageSize()))
      std::abort();
    return 0;
  }
  if (Written(whole) != Written(pieces)) std::abort();
  RoundTrip(whole);
  const int width = whole.Width(), height = whole.Height();
  // A one-bit mask of the image itself.
  CDib mask;
  mask.Convert(whole);
  if (!mask.SetBitCount(1) || mask.BitCount() != 1) std::abort();
  const BYTE wanted = size ? data[size - 1] : 0;
  for (int bits : {1, 4, 7, 8, 16, 24, 32}) {
    CDib copy;
    copy.Convert(whole);
    // Every depth converts to every depth and keeps the size.
    if (!copy.SetBitCount(bits) || copy.BitCount() != (bits == 7 ? 8 : bits) || copy.Width() != width ||
        copy.Height() != height)
      std::abort();
    RoundTrip(copy);
    if (copy.BitCount() <= 8) {
      const UINT colours = copy.ColorCount();
      copy.ReduceColors(wanted % (colours + 1));
      if (copy.ColorCount() != colours) std::abort();
      RoundTrip(copy);
    }
    const int index = copy.ApplyMask(mask, RGB(wanted, 255 - wanted, 77));
    if (copy.BitCount() <= 8 ? (index < 0 || UINT(index) >= copy.ColorCount()) : index != 0) std::abort();
    RoundTrip(copy);
  }
  // Resampling runs on images of up to 65,536 pixels (the largest target is 9 times that).
  if (uint64_t(width) * uint64_t(height) <= (1u << 16)) {
    for (double factor : {0.3, 0.75, 1.5, 3.0}) {
      CDib copy;
      copy.Convert(whole);
      if (!copy.SetBitCount(24)) std::abort();
      const int w = int(width * factor), h = int(height * factor);
      const int done = copy.Scale(factor);
      if (done != (w >= 1 && h >= 1)) std::abort();
      if (done && (copy.Width() != w || copy.Height() != h || copy.BitCount() != 24)) std::abort();
      RoundTrip(copy);
    }
  }
  CDib self;
  self.Convert(whole);
  whole.SetAlphaFromMask(self, 0xFF);
  CDib target;
  if (target.Create(std::max(1, whole.Width() / 2), std::max(1, whole.Height() / 2), 24)) {
    RECT all{-3, -3, whole.Width(), whole.Height()}, from{1, 1, whole.Width(), whole.Height()};
    target.AlphaBlend24(all, whole.block, from);
  }
  whole.Scale(0.5);
  RoundTrip(whole);
  return 0;
}
