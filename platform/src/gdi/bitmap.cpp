// Bitmap objects: DDBs and DIB sections, and keeping converted layouts in step with their surface.
#include "gdi/objects.h"

#include <cstring>

namespace qv::gdi {

// Depths other than 1 become 32. A 32-bit surface is laid directly over the storage, while a
// monochrome bitmap draws on a separate surface that Load and Store keep in step with the packed
// bits.
std::shared_ptr<Bitmap> Bitmap::CreateDdb(int width, int height, int bpp) {
  auto b = std::make_shared<Bitmap>();
  DibFormat &f = b->format;
  f.width = width, f.height = height, f.top_down = true, f.bpp = bpp == 1 ? 1 : 32;
  f.FillDefaultMasksAndColors();
  if (f.bpp == 1) f.colors = DefaultColors(1);
  b->storage.assign((f.Bytes() + 3) / 4, 0);
  b->bits = reinterpret_cast<uint8_t *>(b->storage.data());
  if (f.bpp == 32) {
    b->surface = std::make_unique<Surface>(b->bits, width, height, ptrdiff_t(f.Stride()));
  } else {
    b->shadowed = true;
    b->surface = std::make_unique<Surface>(width, height);
  }
  if (!b->surface->Valid()) return nullptr;
  return b;
}

std::shared_ptr<Bitmap> Bitmap::CreateDib(const DibFormat &format) {
  auto b = std::make_shared<Bitmap>();
  b->format = format;
  b->is_dib = true;
  DibFormat &f = b->format;
  b->storage.assign((f.Bytes() + 3) / 4, 0);
  b->bits = reinterpret_cast<uint8_t *>(b->storage.data());
  if (f.Direct()) {
    ptrdiff_t stride = ptrdiff_t(f.Stride());
    // A bitmap without rows has no last row to start from.
    uint8_t *row0 = f.top_down || f.height <= 0 ? b->bits : b->bits + stride * (f.height - 1);
    // Surface row 0 must be the top row, which a bottom-up DIB stores last: with 3 rows of 8 bytes
    // it starts at byte 16 and steps by -8.
    b->surface = std::make_unique<Surface>(row0, f.width, f.height, f.top_down ? stride : -stride);
  } else {
    b->shadowed = true;
    b->surface = std::make_unique<Surface>(f.width, f.height);
  }
  if (!b->surface->Valid()) return nullptr;
  return b;
}

int Bitmap::WidthBytes() const {
  if (is_dib) return int(format.Stride());
  // Monochrome DDB rows are padded to 16 bits, so 17 pixels take 4 bytes.
  return format.bpp == 1 ? ((format.width + 15) / 16) * 2 : format.width * 4;
}

void Bitmap::Load() {
  // An application may write a DIB's bits through its pointer unannounced, so a shadowed DIB is
  // decoded on each call, a monochrome DDB only after native_changed was set.
  if (!shadowed || !(is_dib || native_changed)) return;
  surface->BeginDirect();
  for (int y = 0; y < format.height; ++y) DecodeRow(format, bits + format.RowOffset(y), surface->Row(y));
  surface->EndDirect();
  native_changed = false;
}

void Bitmap::Store() {
  if (!shadowed) return;
  surface->BeginDirect();
  RowEncoder encoder(format);
  for (int y = 0; y < format.height; ++y) encoder.Encode(surface->Row(y), bits + format.RowOffset(y));
  native_changed = false;
}

}  // namespace qv::gdi
