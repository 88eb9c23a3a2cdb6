// Image lists: creation, the handle table, adding, replacing and removing images.
#include "commctl/imagelist/list.h"

#include <algorithm>
#include <new>
#include <set>

#include <win32/error.h>

namespace qv::commctl::imagelist {
namespace {

// The set is created on first use and never deleted, so the table still exists while other static
// objects are destroyed at exit. Callers hold Lock() when they touch it.
std::set<_IMAGELIST *> &Live() {
  static auto *live = new std::set<_IMAGELIST *>;
  return *live;
}

// Swaps a COLORREF (0x00BBGGRR) into the 0x00RRGGBB order the stored pixels use: RGB(255, 128, 0)
// is 0x0080FF and comes out as 0xFF8000.
uint32_t Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace

// Recursive, so a thread that already holds it can call another image-list function without
// deadlocking on itself.
std::recursive_mutex &Lock() {
  static auto *lock = new std::recursive_mutex;
  return *lock;
}

// The pointer is looked up by value before anything reads through it, so a handle to a destroyed
// list is refused without touching freed memory. Call it with Lock() held, and keep the lock for
// as long as the result is used.
_IMAGELIST *Lookup(HIMAGELIST handle) {
  if (handle && Live().count(handle)) return handle;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

HIMAGELIST Register(_IMAGELIST *list) {
  Live().insert(list);
  return list;
}

void Unregister(_IMAGELIST *list) { Live().erase(list); }

// Negative heights, which mark top-down bitmaps, are turned positive for the caller. Width and
// height are already written when GetDIBits fails, so they mean nothing unless the result is true.
bool ReadPixels(HBITMAP bitmap, int *width, int *height, std::vector<uint32_t> *pixels) {
  BITMAP bm{};
  if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight == 0) return false;
  *width = bm.bmWidth;
  *height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = *width;
  // A negative height asks GDI for top-down rows, so pixel (x, y) sits at y * width + x. A
  // positive one would give the image upside down.
  info.bmiHeader.biHeight = -*height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Rows of 32-bit pixels need no padding, so width * height entries hold exactly what GetDIBits
  // writes.
  pixels->assign(size_t(*width) * size_t(*height), 0);
  // GetDIBits returns the number of rows copied; anything short of the full height counts as
  // failure.
  return GetDIBits(nullptr, bitmap, 0, UINT(*height), pixels->data(), &info, DIB_RGB_COLORS) == *height;
}

// Images below both the old and the new count keep their pixels. Growing a 16x16 list from 2 to 3
// images takes both vectors from 512 to 768 entries, the added ones with colour 0 and mask 1.
void Resize(_IMAGELIST &list, int count) {
  list.pixels.resize(list.Area() * size_t(count), 0);
  list.masks.resize(list.Area() * size_t(count), 1);
  list.count = count;
  // An overlay must not point past the last image. A count of 0 therefore unsets them all.
  for (int &overlay : list.overlays)
    if (overlay >= count) overlay = -1;
}

bool AnyAlpha(const std::vector<uint32_t> &pixels) {
  return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p >> 24; });
}

bool CarriesAlpha(HBITMAP bitmap, const std::vector<uint32_t> &pixels) {
  DIBSECTION dib{};
  // GetObjectW fills a whole DIBSECTION only for a DIB section; for a device-dependent bitmap it
  // returns the smaller BITMAP size, and the alpha bytes are then ignored.
  if (GetObjectW(bitmap, sizeof dib, &dib) != sizeof dib || dib.dsBm.bmBitsPixel != 32) return false;
  return AnyAlpha(pixels);
}

// Nothing is bounds-checked here: the list must already hold at + count images, and the sources
// must cover count * cx columns and cy rows. PutBitmap checks this before it calls.
void StoreImages(_IMAGELIST &list, int at, int count, const std::vector<uint32_t> &image, int width,
                 const std::vector<uint32_t> *mask, int maskWidth, COLORREF maskColor, bool alpha) {
  alpha = alpha && list.KeepsAlpha();
  uint32_t key = Rgb(maskColor);
  for (int n = 0; n < count; ++n) {
    size_t base = list.Area() * size_t(at + n);
    for (int y = 0; y < list.cy; ++y)
      for (int x = 0; x < list.cx; ++x) {
        // Image n starts at source column n * cx. With cx 16, pixel (3, 2) of image 1 in a 48-wide
        // strip is entry 2 * 48 + 19 = 115.
        size_t src = size_t(y) * size_t(width) + size_t(n * list.cx + x);
        uint32_t p = image[src];
        // The key is compared on the colour bits alone, so a source pixel's alpha byte can't stop
        // a match.
        bool clear = maskColor != CLR_NONE && (p & 0xFFFFFF) == key;
        // A non-black mask pixel means transparent. The mask has its own row width, as it may be
        // wider than the colour bitmap.
        if (mask) clear = clear || ((*mask)[size_t(y) * size_t(maskWidth) + size_t(n * list.cx + x)] & 0xFFFFFF);
        // A list made without ILC_MASK keeps each pixel opaque to the mask, even where the key or
        // the mask bitmap matched.
        if (!list.HasMask()) clear = false;
        size_t dst = base + size_t(y) * size_t(list.cx) + size_t(x);
        // Transparent pixels turn black, as the colour half of an icon has them.
        list.pixels[dst] = clear ? 0 : ((p & 0xFFFFFF) | (alpha ? p & 0xFF000000u : 0xFF000000u));
        list.masks[dst] = clear ? 1 : 0;
      }
  }
}

// The pixel memory behind `bits` belongs to the bitmap and goes away when the bitmap is deleted.
// On failure `bits` is null as well.
HBITMAP MakeDib(int width, int height, uint32_t **bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *data = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &data, nullptr, 0);
  *bits = static_cast<uint32_t *>(data);
  return dib;
}

}  // namespace qv::commctl::imagelist

using namespace qv::commctl::imagelist;

namespace {

// Adds or replaces from a bitmap pair; -1 or FALSE-like on failure.
int PutBitmap(_IMAGELIST &list, int at, HBITMAP image, HBITMAP mask, COLORREF maskColor, bool oneOnly) {
  int w = 0, h = 0, mw = 0, mh = 0;
  std::vector<uint32_t> pixels, maskPixels;
  if (!ReadPixels(image, &w, &h, &pixels)) return -1;
  // A mask that can't be read is treated like no mask at all, and the images are still stored.
  bool withMask = mask && ReadPixels(mask, &mw, &mh, &maskPixels);
  // Leftover columns are ignored: a 50-pixel strip with cx 16 gives 3 images and drops 2 columns.
  int count = oneOnly ? 1 : w / list.cx;
  // The width test matters for a replacement, where count is 1 however narrow the bitmap is. All
  // size checks come before Resize, so a refused bitmap leaves the list as it was.
  if (count < 1 || w < list.cx * count || h < list.cy) return -1;
  if (withMask && (mw < list.cx * count || mh < list.cy)) return -1;
  // A negative `at` means append. The old count becomes the index of the first new image and is
  // what the caller gets back.
  if (at < 0) {
    at = list.count;
    Resize(list, list.count + count);
  }
  StoreImages(list, at, count, pixels, w, withMask ? &maskPixels : nullptr, mw, maskColor,
              CarriesAlpha(image, pixels));
  return at;
}

}  // namespace

// The list starts with no images whatever `initial` says; storage grows as images are added.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  (void)initial;
  if (cx <= 0 || cy <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    std::lock_guard guard(Lock());
    auto *list = new _IMAGELIST;
    list->cx = cx, list->cy = cy, list->flags = flags, list->grow = std::max(grow, 1);
    // The array starts out as zeros, which would make all overlays point at image 0.
    list->overlays.fill(-1);
    return Register(list);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL ImageList_Destroy(HIMAGELIST handle) {
  std::lock_guard guard(Lock());
  _IMAGELIST *list = Lookup(handle);
  if (!list) return FALSE;
  Unregister(list);
  delete list;
  return TRUE;
}

// The copy has its own pixels, masks, overlays and background colour, so later changes to one list
// don't show in the other.
HIMAGELIST ImageList_Duplicate(HIMAGELIST handle) {
  try {
    std::lock_guard guard(Lock());
    _IMAGELIST *list = Lookup(handle);
    return list ? Register(new _IMAGELIST(*list)) : nullptr;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// Allocation failure is turned into -1 here so that no C++ exception reaches a caller of this
// C-style function. CLR_NONE switches the colour key off.
int ImageList_Add(HIMAGELIST handle, HBITMAP image, HBITMAP mask) {
  try {
    std::lock_guard guard(Lock());
    _IMAGELIST *list = Lookup(handle);
    return list ? PutBitmap(*list, -1, image, mask, CLR_NONE, false) : -1;
  } catch (const std::bad_alloc &) {
    return -1;
  }
}

int ImageList_AddMasked(HIMAGELIST handle, HBITMAP image, COLORREF mask) {
  try {
    std::lock_guard guard(Lock());
    _IMAGELIST *list = Lookup(handle);
    return list ? PutBitmap(*list, -1, image, nullptr, mask, false) : -1;
  } catch (const std::bad_alloc &) {
    return -1;
  }
}

BOOL ImageList_Replace(HIMAGELIST handle, int index, HBITMAP image, HBITMAP mask) {
  try {
    std::lock_guard guard(Lock());
    _IMAGELIST *list = Lookup(handle);
    // The index has to be checked before PutBitmap, which would take a negative one as a request
    // to append.
    if (!list || index < 0 || index >= list->count) return FALSE;
    return PutBitmap(*list, index, image, mask, CLR_NONE, true) >= 0;
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
}

// Index -1 removes all images. Any other index closes the gap, so later images move down by one.
BOOL ImageList_Remove(HIMAGELIST handle, int index) {
  std::lock_guard guard(Lock());
  _IMAGELIST *list = Lookup(handle);
  if (!list || index >= list->count || index < -1) return FALSE;
  if (index == -1) {
    Resize(*list, 0);
    return TRUE;
  }
  auto from = list->pixels.begin() + std::ptrdiff_t(list->Area() * size_t(index));
  list->pixels.erase(from, from + std::ptrdiff_t(list->Area()));
  auto mfrom = list->masks.begin() + std::ptrdiff_t(list->Area() * size_t(index));
  list->masks.erase(mfrom, mfrom + std::ptrdiff_t(list->Area()));
  --list->count;
  // Overlays follow their images: after removing image 2, an overlay on 5 points to 4, one on 2 is
  // unset and one on 1 stays.
  for (int &overlay : list->overlays)
    if (overlay == index) overlay = -1;
    else if (overlay > index) --overlay;
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST handle) {
  std::lock_guard guard(Lock());
  _IMAGELIST *list = Lookup(handle);
  return list ? list->count : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST handle, UINT count) {
  try {
    std::lock_guard guard(Lock());
    _IMAGELIST *list = Lookup(handle);
    // The count is stored as an int, so larger unsigned values are refused before the cast.
    if (!list || count > 0x7FFFFFFF) return FALSE;
    Resize(*list, int(count));
    return TRUE;
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
}

BOOL ImageList_GetIconSize(HIMAGELIST handle, int *cx, int *cy) {
  std::lock_guard guard(Lock());
  _IMAGELIST *list = Lookup(handle);
  if (!list || !cx || !cy) return FALSE;
  *cx = list->cx, *cy = list->cy;
  return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST handle, int cx, int cy) {
  std::lock_guard guard(Lock());
  _IMAGELIST *list = Lookup(handle);
  if (!list || cx <= 0 || cy <= 0) return FALSE;
  // A new size drops every image, as the old pixels no longer fit.
  Resize(*list, 0);
  list->cx = cx, list->cy = cy;
  return TRUE;
}

// Returns the previous colour. CLR_NONE is also the default background, so that answer alone
// doesn't tell a bad handle from a list with no colour set.
COLORREF ImageList_SetBkColor(HIMAGELIST handle, COLORREF color) {
  std::lock_guard guard(Lock());
  _IMAGELIST *list = Lookup(handle);
  if (!list) return CLR_NONE;
  COLORREF old = list->background;
  list->background = color;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST handle) {
  std::lock_guard guard(Lock());
  _IMAGELIST *list = Lookup(handle);
  return list ? list->background : CLR_NONE;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST handle, int image, int overlay) {
  std::lock_guard guard(Lock());
  _IMAGELIST *list = Lookup(handle);
  // Overlay numbers run from 1 to 15 and are stored one lower in the array. Image -1 is accepted
  // and unsets the overlay.
  if (!list || overlay < 1 || overlay > 15 || image < -1 || image >= list->count) return FALSE;
  list->overlays[size_t(overlay - 1)] = image;
  return TRUE;
}
