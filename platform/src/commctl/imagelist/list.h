// The image list object: images kept as 32-bit pixels with a transparency mask, the table of
// live lists, and the pixel helpers its functions share.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include <win32/commctrl.h>

struct _IMAGELIST {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  int grow = 1;
  COLORREF background = CLR_NONE;
  // Image i's pixels are row-major, top-down, cx * cy each: 0xAARRGGBB with straight alpha
  // (255 unless a 32-bit source carried its own), and 1 in `masks` where it is transparent.
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> masks;
  int count = 0;
  std::array<int, 15> overlays{};  // image index of overlay 1..15, -1 unset

  size_t Area() const { return size_t(cx) * size_t(cy); }
  bool HasMask() const { return flags & ILC_MASK; }
  bool KeepsAlpha() const { return (flags & 0xFE) == ILC_COLOR32; }
};

namespace qv::commctl::imagelist {

// Every image-list function holds this while it works on a list.
std::recursive_mutex &Lock();
// The list behind a handle, null (ERROR_INVALID_HANDLE) when it is not a live list.
_IMAGELIST *Lookup(HIMAGELIST handle);
HIMAGELIST Register(_IMAGELIST *list);
void Unregister(_IMAGELIST *list);

// A bitmap's pixels as top-down 0xAARRGGBB rows; false when it is no bitmap.
bool ReadPixels(HBITMAP bitmap, int *width, int *height, std::vector<uint32_t> *pixels);
// True when a source's alpha bytes are its own: a 32-bpp DIB section with any alpha set, as
// GDI has it (other bitmaps, and GDI drawing, leave alpha 0).
bool CarriesAlpha(HBITMAP bitmap, const std::vector<uint32_t> &pixels);
bool AnyAlpha(const std::vector<uint32_t> &pixels);
// Stores `count` images taken from the source pixels (images side by side) at `at`; an empty
// `mask` source means opaque, `maskColor` (when not CLR_NONE) marks transparent pixels too.
// `alpha` keeps the source's alpha in an ILC_COLOR32 list.
void StoreImages(_IMAGELIST &list, int at, int count, const std::vector<uint32_t> &image, int width,
                 const std::vector<uint32_t> *mask, int maskWidth, COLORREF maskColor, bool alpha);
// Grows or shrinks the list to `count` images; new images are black and transparent.
void Resize(_IMAGELIST &list, int count);
// A 32-bit top-down DIB section of the size; null on failure.
HBITMAP MakeDib(int width, int height, uint32_t **bits);

}  // namespace qv::commctl::imagelist
