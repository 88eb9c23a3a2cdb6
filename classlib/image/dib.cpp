// CDib's block, its exchange with GDI bitmaps, and BMP files.
#include "image/dib.h"

#include <algorithm>
#include <cstring>
#include <win32/user.h>

namespace {
constexpr DWORD kHeaderSize = sizeof(BITMAPINFOHEADER);
// Headers are read from and written to files as raw bytes, and the offsets below count 40 bytes
// for the header and 4 per colour, so both sizes are pinned.
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);

bool ValidBits(int bits) {
  // 7 is not a stored depth: Create takes it as a request for an 8-bit bitmap with a grey ramp,
  // and Read refuses it in files.
  return bits == 1 || bits == 4 || bits == 7 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The packed 14-byte file header, little-endian.
struct FileHeader {
  WORD type;
  DWORD size;
  DWORD offset;
};
// sizeof(FileHeader) cannot serve here: the struct omits the 4 reserved bytes and may be padded.
// The fields are therefore moved one by one at offsets 0, 2 and 10.
constexpr ULONG kFileHeaderSize = 14;

void PutWord(BYTE *at, WORD v) {
  at[0] = BYTE(v);
  at[1] = BYTE(v >> 8);
}
void PutDword(BYTE *at, DWORD v) {
  for (int k = 0; k < 4; ++k) at[k] = BYTE(v >> (8 * k));
}
WORD GetWord(const BYTE *at) { return WORD(at[0] | (at[1] << 8)); }
DWORD GetDword(const BYTE *at) { return DWORD(at[0]) | DWORD(at[1]) << 8 | DWORD(at[2]) << 16 | DWORD(at[3]) << 24; }

// Reads exactly n bytes (the stream may hand them out in smaller reads).
bool ReadAll(vStream *stream, void *data, ULONG n) {
  auto *at = static_cast<BYTE *>(data);
  while (n) {
    ULONG got = stream->Read(at, n);
    // Zero means the stream has ended or failed. A count above n would wrap the remaining length
    // and run past the buffer.
    if (got == 0 || got > n) return false;
    at += got;
    n -= got;
  }
  return true;
}

bool ReadFileHeader(vStream *stream, FileHeader *out) {
  BYTE bytes[kFileHeaderSize];
  if (!ReadAll(stream, bytes, kFileHeaderSize)) return false;
  out->type = GetWord(bytes);
  out->size = GetDword(bytes + 2);
  out->offset = GetDword(bytes + 10);
  return true;
}

// A 4096-byte window on the stream for the RLE decoders.
class PieceReader {
 public:
  explicit PieceReader(vStream *s) : stream(s) {}
  bool Next(BYTE *out) {
    // Refills once the window is used up. Because whole pieces are fetched, the stream may stand
    // beyond the image's data when decoding ends.
    if (at == filled) {
      filled = stream->Read(piece, sizeof piece);
      if (filled == 0 || filled > sizeof piece) {
        // Empties the window so that a later call asks the stream again and does not hand out old
        // bytes.
        filled = at = 0;
        return false;
      }
      at = 0;
    }
    *out = piece[at++];
    return true;
  }

 private:
  vStream *stream;
  BYTE piece[4096];
  ULONG at = 0, filled = 0;
};
}  // namespace

CDib::CDib(vAlloc *a) : allocator(a ? a : DefaultAlloc()) {}

CDib::~CDib() { Free(); }

// A count of 0 in the header means the full table for the depth: 16 colours for 4 bits, 256 for 8,
// and none from 16 bits up.
UINT CDib::ColorCountOf(const BITMAPINFOHEADER *header) {
  if (header->biClrUsed) return header->biClrUsed;
  return header->biBitCount < 16 ? 1u << header->biBitCount : 0;
}

// Returns the bytes for header, colour table and rows, or 0 when the request is refused. Top-down
// bitmaps, which have a negative height, are refused here too.
size_t CDib::BlockSizeOf(int width, int height, int bits, UINT colors) {
  if (width <= 0 || height <= 0 || !ValidBits(bits) || colors > 256) return 0;
  uint64_t stride = uint64_t(StrideOf(width, bits));
  // 71 is the 40-byte header plus 31, so clearing the low five bits below rounds up to a multiple
  // of 32. With 100 bytes of rows and no colours, 171 becomes 160, which covers the 140 needed.
  uint64_t size = stride * uint64_t(height) + 4ull * colors + 71;
  // The row bytes must fit the 32-bit biSizeImage.
  if (stride * uint64_t(height) > 0xFFFFFFFFull) return 0;
  size &= ~uint64_t{31};
  return size <= kDibMaxBlock ? size_t(size) : 0;
}

bool CDib::Reallocate(size_t size) {
  // On failure block keeps its old value, so the caller decides whether to free it or go on using
  // it. On success the block may have moved, and pointers into it must be fetched again.
  void *grown = allocator->Realloc(block, size);
  if (!grown) return false;
  block = static_cast<BYTE *>(grown);
  return true;
}

// Reuses the present block through Realloc and lays out header, colour table and rows in one
// piece. On failure the old bitmap is gone as well. The colour table starts out black, except for
// the grey ramp of depth 7.
BYTE *CDib::Create(int width, int height, int bits) {
  if (!ValidBits(bits)) {
    Free();
    return nullptr;
  }
  int stored = bits == 7 ? 8 : bits;
  UINT colors = stored <= 8 ? 1u << stored : 0;
  size_t size = BlockSizeOf(width, height, bits, colors);
  if (!size || !Reallocate(size)) {
    Free();
    return nullptr;
  }
  // New pixel memory is cleared: bytes no operation writes never carry stale heap bytes.
  std::memset(block, 0, size);
  BITMAPINFOHEADER *h = Header();
  h->biSize = kHeaderSize;
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = WORD(stored);
  h->biCompression = BI_RGB;
  h->biSizeImage = DWORD(size_t(StrideOf(width, stored)) * size_t(height));
  h->biXPelsPerMeter = 300;
  h->biYPelsPerMeter = 300;
  h->biClrUsed = colors;
  h->biClrImportant = colors;
  if (bits == 7) {
    RGBQUAD *table = ColorTable();
    for (UINT i = 0; i < 256; ++i) table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  }
  flags &= ~kDibTransparent;
  return block;
}

void CDib::Free() {
  if (block) allocator->Free(block);
  block = nullptr;
  flags = 0;
  transparent = 0;
}

// With a shared allocator the pointers simply change places. Otherwise both copies are made before
// either original is freed, so a failed allocation leaves the two bitmaps as they were.
void CDib::Swap(CDib &other) {
  if (&other == this) return;
  if (allocator == other.allocator) {
    std::swap(block, other.block);
  } else {
    // Each block moves into memory of the other bitmap's allocator.
    size_t mine = block ? allocator->Size(block) : 0;
    size_t theirs = other.block ? other.allocator->Size(other.block) : 0;
    BYTE *forOther = mine ? static_cast<BYTE *>(other.allocator->Realloc(nullptr, mine)) : nullptr;
    BYTE *forThis = theirs ? static_cast<BYTE *>(allocator->Realloc(nullptr, theirs)) : nullptr;
    if ((mine && !forOther) || (theirs && !forThis)) {
      if (forOther) other.allocator->Free(forOther);
      if (forThis) allocator->Free(forThis);
      return;  // nothing exchanged
    }
    if (mine) std::memcpy(forOther, block, mine);
    if (theirs) std::memcpy(forThis, other.block, theirs);
    if (block) allocator->Free(block);
    if (other.block) other.allocator->Free(other.block);
    block = forThis;
    other.block = forOther;
  }
  std::swap(flags, other.flags);
  std::swap(transparent, other.transparent);
}

BYTE *CDib::GetBits() const {
  if (!block) return nullptr;
  // Rows follow the colour table, so their address depends on the colour count: 40 + 4 * 256 =
  // 1064 bytes into an 8-bit block with a full table.
  return block + Header()->biSize + 4 * size_t(ColorCount());
}

// Resizes the colour table and shifts the rows behind it, keeping the pixels. The header's count
// is changed last, because ImageSize and the offsets are worked out for the old layout.
int CDib::SetColorCount(UINT n) {
  if (!block || n > 256) return 0;
  UINT old = ColorCount();
  size_t current = BlockSizeOf(Width(), Height(), BitCount(), old);
  size_t wanted = BlockSizeOf(Width(), Height(), BitCount(), n);
  if (!current || !wanted) return 0;
  size_t rows = ImageSize();
  size_t offset = Header()->biSize;
  if (n < old) {
    // When shrinking, the rows move down before the block is cut, or their end would be lost. From
    // 256 to 16 colours they go from offset 1064 to 104; the ranges can overlap, hence memmove.
    std::memmove(block + offset + 4 * size_t(n), block + offset + 4 * size_t(old), rows);
    Reallocate(wanted);  // a failed shrink keeps the larger block
  } else if (n > old) {
    // When growing, the room must exist before the rows move up. The added colours are then
    // cleared, as old row bytes lie there.
    if (!Reallocate(wanted)) return 0;
    std::memmove(block + offset + 4 * size_t(n), block + offset + 4 * size_t(old), rows);
    std::memset(block + offset + 4 * size_t(old), 0, 4 * size_t(n - old));
  }
  Header()->biClrUsed = n;
  Header()->biClrImportant = n;
  return 1;
}

// Makes an independent GDI copy: the section has its own pixel memory, filled from the block. The
// caller owns the handle and deletes it with DeleteObject.
HBITMAP CDib::CreateBitmap() const {
  if (!block) return nullptr;
  HDC screen = GetDC(nullptr);
  void *bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO *>(block), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (screen) ReleaseDC(nullptr, screen);
  if (bitmap && bits) std::memcpy(bits, GetBits(), ImageSize());
  return bitmap;
}

// Replaces the content with a copy of the GDI bitmap, which stays the caller's. Failing to
// describe or allocate it leaves this object empty and returns 0.
int CDib::FromBitmap(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || GetObjectW(bitmap, sizeof info, &info) == 0) {
    Free();
    return 0;
  }
  if (!Create(info.bmWidth, info.bmHeight, info.bmBitsPixel)) return 0;
  HDC screen = GetDC(nullptr);
  int lines = GetDIBits(screen, bitmap, 0, UINT(Height()), GetBits(), reinterpret_cast<BITMAPINFO *>(block),
                        DIB_RGB_COLORS);
  if (lines == 0) {
    // A bitmap GetDIBits does not take: copied into a compatible one first.
    HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
    HBITMAP copy = CreateCompatibleBitmap(screen, info.bmWidth, info.bmHeight);
    HGDIOBJ oldFrom = SelectObject(from, bitmap), oldTo = SelectObject(to, copy);
    BitBlt(to, 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, SRCCOPY);
    // The bitmaps must be out of their device contexts before the contexts are deleted and before
    // GetDIBits reads the copy.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    BITMAP made{};
    // The copy has the screen's depth, which may differ from the source's, so the block is laid
    // out again to match it.
    if (copy && GetObjectW(copy, sizeof made, &made) && Create(made.bmWidth, made.bmHeight, made.bmBitsPixel)) {
      Fill(0xFFFFFF, 255);
      if (!GetDIBits(screen, copy, 0, UINT(Height()), GetBits(), reinterpret_cast<BITMAPINFO *>(block),
                     DIB_RGB_COLORS))
        GetBitmapBits(copy, LONG(ImageSize()), GetBits());
    }
    if (copy) DeleteObject(copy);
  }
  if (screen) ReleaseDC(nullptr, screen);
  // Indexed bitmaps end with a full table, 256 entries for 8 bits, whatever count the header
  // carries by now.
  if (block && BitCount() <= 8) SetColorCount(1u << BitCount());
  return block ? 1 : 0;
}

// ---- BMP files ---------------------------------------------------------------------------

vBmpConvert *BmpConvert() {
  // One converter serves all callers, so lastError tells of the most recent Read, whoever made it.
  static vBmpConvert converter;
  return &converter;
}

// Reads just the two headers and leaves the stream behind them. The values are reported as the
// file states them, so a height may be negative and a depth one that Read refuses.
int vBmpConvert::GetInfo(vStream *stream, BITMAP *info) {
  if (!stream || !info) return 0;
  FileHeader file{};
  if (!ReadFileHeader(stream, &file) || file.type != 0x4D42) return 0;
  BITMAPINFOHEADER header{};
  if (!ReadAll(stream, &header, sizeof header)) return 0;
  *info = BITMAP{};
  info->bmType = 0x4D42;
  info->bmWidth = header.biWidth;
  info->bmHeight = header.biHeight;
  // Bytes per row without padding: 10 pixels of 1 bit give (10 + 7) / 8 = 2. The header is
  // unchecked at this point, so the product is formed in 64 bits and clamped to what a LONG holds.
  int64_t row = (int64_t(header.biWidth) * header.biBitCount + 7) / 8;
  info->bmWidthBytes = LONG(std::clamp<int64_t>(row, INT32_MIN, INT32_MAX));
  info->bmPlanes = header.biPlanes;
  info->bmBitsPixel = header.biBitCount;
  info->bmBits = nullptr;
  return 1;
}

// Checks the headers before allocating, then takes colour table, gap and pixels in file order,
// since the stream is only read forwards. Every failure after the null check frees the bitmap, so
// the caller does not see a half-read image.
int vBmpConvert::Read(vStream *stream, CDib *dib) {
  if (!stream || !dib) return Fail("no stream or bitmap");
  lastError = nullptr;
  auto failed = [&](const char *reason) {
    dib->Free();
    return Fail(reason);
  };
  FileHeader file{};
  BITMAPINFOHEADER header{};
  if (!ReadFileHeader(stream, &file)) return failed("the file header is incomplete");
  if (!ReadAll(stream, &header, sizeof header)) return failed("the information header is incomplete");
  if (header.biSize != kHeaderSize) return failed("the information header is not of 40 bytes");
  if (header.biCompression > BI_BITFIELDS) return failed("the compression is unknown");
  if (header.biCompression == BI_BITFIELDS) return failed("bit-field pixel data is not read");
  if (!ValidBits(header.biBitCount) || header.biBitCount == 7) return failed("the bit count is not supported");
  if ((header.biCompression == BI_RLE8 && header.biBitCount != 8) ||
      (header.biCompression == BI_RLE4 && header.biBitCount != 4))
    return failed("the compression does not fit the bit count");
  if (!dib->Create(header.biWidth, header.biHeight, header.biBitCount))
    return failed("the width, height or bit count gives no bitmap (zero, negative or too large)");
  // The file's colour counts, limited to what the depth holds (256 for true colour).
  UINT limit = header.biBitCount <= 8 ? 1u << header.biBitCount : 256;
  // A 4-bit file that states 20 colours gets 16. The 4 surplus entries are not stored; they are
  // skipped as part of the gap before the pixel data.
  UINT used = header.biClrUsed ? std::min<UINT>(header.biClrUsed, limit) : dib->ColorCount();
  if (header.biClrUsed && !dib->SetColorCount(used)) return failed("no memory for the colour table");
  // Fetched after SetColorCount, which may have moved the block.
  BITMAPINFOHEADER *h = dib->Header();
  if (header.biClrImportant) h->biClrImportant = std::min<UINT>(header.biClrImportant, used);
  if (header.biXPelsPerMeter) h->biXPelsPerMeter = header.biXPelsPerMeter;
  if (header.biYPelsPerMeter) h->biYPelsPerMeter = header.biYPelsPerMeter;
  UINT colors = dib->ColorCount();
  if (colors && !ReadAll(stream, dib->ColorTable(), 4 * colors)) return failed("the colour table is incomplete");
  // Position in the file so far, 14 + 40 + 1024 = 1078 for 256 colours. The loop reads on to the
  // stated offset; an offset at or before this position skips nothing, and the pixels are taken
  // from here.
  uint64_t consumed = kFileHeaderSize + kHeaderSize + 4ull * colors;
  BYTE skip[256];
  while (consumed < file.offset) {
    ULONG n = ULONG(std::min<uint64_t>(sizeof skip, file.offset - consumed));
    ULONG got = stream->Read(skip, n);
    if (got == 0 || got > n) return failed("the file ends before its pixel data");
    consumed += got;
  }
  int ok = 0;
  switch (header.biCompression) {
    case BI_RGB:
      ok = ReadAll(stream, dib->GetBits(), ULONG(dib->ImageSize()));
      if (!ok) return failed("the pixel rows are incomplete");
      break;
    case BI_RLE8:
      ok = DecodeRle8(stream, dib);
      if (!ok) return failed("the RLE8 data does not fill the image exactly");
      break;
    case BI_RLE4:
      ok = DecodeRle4(stream, dib);
      if (!ok) return failed("the RLE4 data does not fill the image exactly");
      break;
    default:
      ok = DecodeBitfields(stream, dib);
      if (!ok) return failed("bit-field pixel data is not read");
      break;
  }
  dib->Header()->biCompression = BI_RGB;
  lastError = nullptr;
  return 1;
}

// Expands byte pairs: a count above 0 repeats the value, while count 0 makes the value an escape.
// Bytes beyond the image are not stored but still advance pos, so the final comparison notices
// data that is too long as well as too short.
int vBmpConvert::DecodeRle8(vStream *stream, CDib *dib) {
  if (!stream || !dib || !dib->block) return 0;
  BYTE *out = dib->GetBits();
  const size_t size = dib->ImageSize();
  size_t pos = 0;
  PieceReader in(stream);
  BYTE count, value;
  while (in.Next(&count) && in.Next(&value)) {
    if (count > 0) {
      for (UINT k = 0; k < count; ++k, ++pos)
        if (pos < size) out[pos] = value;
      continue;
    }
    if (value == 0) {
      // End of line moves on to the next multiple of 4: pos 5 becomes 8, while 8 stays 8.
      pos = (pos + 3) & ~size_t{3};
    } else if (value == 1) {
      // End of bitmap counts as complete; pixels not reached keep the zeros from Create.
      pos = size;
      break;
    } else if (value == 2) {
      // A delta move is not supported: the escape alone is consumed.
    } else {
      BYTE b = 0;
      for (UINT k = 0; k < value; ++k, ++pos) {
        if (!in.Next(&b)) return 0;
        if (pos < size) out[pos] = b;
      }
      // Literal runs are padded to an even length in the file, so 5 literals are followed by one
      // byte to drop.
      if (value & 1) in.Next(&b);
    }
  }
  return pos == size ? 1 : 0;
}

// Works like DecodeRle8 but in half bytes: pos counts bytes and low tells which half comes next.
// Count 5 with value 0x12 writes the pixels 1, 2, 1, 2, 1.
int vBmpConvert::DecodeRle4(vStream *stream, CDib *dib) {
  if (!stream || !dib || !dib->block) return 0;
  BYTE *out = dib->GetBits();
  const size_t size = dib->ImageSize();
  size_t pos = 0;
  bool low = false;  // the next pixel goes to the low nibble of out[pos]
  auto put = [&](BYTE nibble) {
    // The other half of the byte is preserved, so two pixels can be written one after the other.
    if (pos < size) out[pos] = low ? BYTE((out[pos] & 0xF0) | nibble) : BYTE((out[pos] & 0x0F) | (nibble << 4));
    if (low) ++pos;
    low = !low;
  };
  PieceReader in(stream);
  BYTE count, value;
  while (in.Next(&count) && in.Next(&value)) {
    if (count > 0) {
      for (UINT k = 0; k < count; ++k) put(k & 1 ? value & 0x0F : value >> 4);
      continue;
    }
    if (value == 0) {
      // A half-filled byte counts as used before rounding: with pos 4 and low set, pos becomes 5
      // and then 8.
      if (low) ++pos;
      low = false;
      pos = (pos + 3) & ~size_t{3};
    } else if (value == 1) {
      pos = size;
      low = false;
      break;
    } else if (value == 2) {
      // A delta move is not supported: the escape alone is consumed.
    } else {
      BYTE b = 0;
      UINT bytes = (value + 1u) / 2;
      for (UINT k = 0; k < value; ++k) {
        // One byte feeds two pixels, so a new one is fetched at even k.
        if (!(k & 1) && !in.Next(&b)) return 0;
        put(k & 1 ? b & 0x0F : b >> 4);
      }
      // The padding depends on bytes, not pixels: 5 pixels take 3 bytes and one pad, 3 pixels take
      // 2 and none.
      if (bytes & 1) in.Next(&b);
    }
  }
  // An odd last pixel leaves half a byte, which must count for the comparison with size.
  if (low) ++pos;
  return pos == size ? 1 : 0;
}

// Writes file header, information header, colour table and rows, stopping at the first short
// write. The block must hold uncompressed rows directly behind its colour table, as CDib lays them
// out.
int vBmpConvert::Write(vStream *stream, const BYTE *block) {
  if (!stream || !block) return 0;
  const auto *h = reinterpret_cast<const BITMAPINFOHEADER *>(block);
  UINT colors = CDib::ColorCountOf(h);
  size_t rows = size_t(CDib::StrideOf(h->biWidth, h->biBitCount)) * size_t(h->biHeight);
  DWORD offset = kFileHeaderSize + kHeaderSize + 4 * colors;
  BYTE file[kFileHeaderSize] = {};
  PutWord(file, 0x4D42);
  PutDword(file + 2, DWORD(offset + rows));
  PutDword(file + 10, offset);
  BITMAPINFOHEADER out = *h;
  // The file gets a 40-byte header even if the block's own is longer; colours and rows are still
  // located through the block's biSize.
  out.biSize = kHeaderSize;
  bool ok = stream->Write(file, sizeof file) == sizeof file;
  ok = ok && stream->Write(&out, sizeof out) == sizeof out;
  if (colors) ok = ok && stream->Write(block + h->biSize, 4 * colors) == 4 * colors;
  ok = ok && stream->Write(block + h->biSize + 4 * colors, ULONG(rows)) == rows;
  return ok ? 1 : 0;
}
