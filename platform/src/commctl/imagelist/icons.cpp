// Image lists and icons: adding icons at the list's size, making icons of images, and lists
// loaded from bitmap and icon resources.
#include <algorithm>

#include "commctl/imagelist/list.h"
#include <win32/error.h>

using namespace qv::commctl::imagelist;

namespace {

// Nearest-neighbour scaling of top-down pixels.
std::vector<uint32_t> Scale(const std::vector<uint32_t> &from, int fw, int fh, int tw, int th) {
  // Integer division picks the source pixel: going from 32 to 16 wide, target 5 reads source 10.
  // Equal sizes give a plain copy.
  std::vector<uint32_t> to(size_t(tw) * size_t(th));
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x)
      to[size_t(y) * size_t(tw) + size_t(x)] = from[size_t(y * fh / th) * size_t(fw) + size_t(x * fw / tw)];
  return to;
}

// Stores the icon at index, or appends it for a negative index, and returns the index used or -1.
// The icon itself is only read.
int PutIcon(_IMAGELIST &list, int index, HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return -1;
  int w = 0, h = 0, mw = 0, mh = 0;
  std::vector<uint32_t> color, mask;
  bool ok = ReadPixels(info.hbmMask, &mw, &mh, &mask);
  if (ok && info.hbmColor) {
    ok = ReadPixels(info.hbmColor, &w, &h, &color);
  } else if (ok) {
    // A monochrome icon keeps its AND mask over its XOR image in one bitmap.
    h = mh / 2, w = mw;
    // The colour half must be copied out before the mask is cut short. A 32 by 64 bitmap gives
    // pixels 0 to 1023 to the mask and 1024 to 2047 to the colour.
    color.assign(mask.begin() + std::ptrdiff_t(size_t(w) * size_t(h)), mask.end());
    mask.resize(size_t(w) * size_t(h));
    mh = h;
  }
  // GetIconInfo makes bitmaps that the caller has to delete. Doing it before the checks below
  // covers the failure return as well.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (!ok || w <= 0 || h <= 0 || mw < w || mh < h) return -1;
  // The mask is brought to the colour's size first, so both can then be scaled to the list's size
  // from the same w and h.
  if (mw != w || mh != h) mask = Scale(mask, mw, mh, w, h);
  color = Scale(color, w, h, list.cx, list.cy);
  mask = Scale(mask, w, h, list.cx, list.cy);
  // The list grows only once the icon has been read and scaled, so an unreadable icon leaves it
  // unchanged.
  if (index < 0) {
    index = list.count;
    Resize(list, list.count + 1);
  }
  // An icon is always transparent where its mask says so, even in a list without ILC_MASK.
  UINT flags = list.flags;
  list.flags |= ILC_MASK;
  // Icons without alpha of their own come with alpha 0 throughout.
  StoreImages(list, index, 1, color, list.cx, &mask, list.cx, CLR_NONE, AnyAlpha(color));
  list.flags = flags;
  return index;
}

HICON MakeIcon(const _IMAGELIST &list, int index) {
  uint32_t *bits = nullptr;
  HBITMAP color = MakeDib(list.cx, list.cy, &bits);
  if (!color) return nullptr;
  // Rows of a one-bit bitmap are padded to 16 bits: a width of 16 takes 2 bytes, 17 takes 4.
  size_t stride = size_t((list.cx + 15) / 16 * 2);
  std::vector<uint8_t> maskBits(stride * size_t(list.cy), 0);
  size_t base = list.Area() * size_t(index);
  for (int y = 0; y < list.cy; ++y)
    for (int x = 0; x < list.cx; ++x) {
      size_t at = base + size_t(y) * size_t(list.cx) + size_t(x);
      bool clear = list.HasMask() && list.masks[at];
      // Masked pixels have to be zero in the colour bitmap, so that they leave the screen as it is
      // where the mask is set.
      bits[size_t(y) * size_t(list.cx) + size_t(x)] = clear ? 0 : list.pixels[at];
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1 of the row.
      if (clear) maskBits[size_t(y) * stride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
  HBITMAP mask = CreateBitmap(list.cx, list.cy, 1, 1, maskBits.data());
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it succeeded.
  if (mask) DeleteObject(mask);
  DeleteObject(color);
  return icon;
}

}  // namespace

int ImageList_ReplaceIcon(HIMAGELIST handle, int index, HICON icon) {
  try {
    std::lock_guard guard(Lock());
    _IMAGELIST *list = Lookup(handle);
    // An index of -1 is let through here and means append; any other index must name an existing
    // image.
    if (!list || !icon || index < -1 || index >= list->count) return -1;
    return PutIcon(*list, index, icon);
  } catch (const std::bad_alloc &) {
    // Running out of memory is reported as an ordinary failure, so no exception leaves the API
    // function.
    return -1;
  }
}

HICON ImageList_GetIcon(HIMAGELIST handle, int index, UINT flags) {
  (void)flags;
  try {
    std::lock_guard guard(Lock());
    _IMAGELIST *list = Lookup(handle);
    if (!list || index < 0 || index >= list->count) return nullptr;
    return MakeIcon(*list, index);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

namespace {

// Treats the bitmap as a strip of images cx wide. A cx of 0 or less means square images: a 64 by
// 16 bitmap then makes a list of 16 by 16 images with room for 4 at the start.
HIMAGELIST FromBitmap(HBITMAP bitmap, int cx, int grow, COLORREF mask) {
  BITMAP bm{};
  if (!GetObjectW(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0) return nullptr;
  int height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  if (cx <= 0) cx = height;
  if (mask == CLR_DEFAULT) {
    // The top-left pixel names the transparent colour.
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    mask = GetPixel(memory, 0, 0);
    // The bitmap is released from this DC before it is added below, as a bitmap can be selected
    // into only one DC at a time.
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  UINT flags = (bm.bmBitsPixel == 32 ? ILC_COLOR32 : ILC_COLOR24) | (mask != CLR_NONE ? ILC_MASK : 0);
  HIMAGELIST list = ImageList_Create(cx, height, flags, bm.bmWidth / cx, grow);
  if (!list) return nullptr;
  int added = mask != CLR_NONE ? ImageList_AddMasked(list, bitmap, mask) : ImageList_Add(list, bitmap, nullptr);
  if (added < 0) {
    // An empty list would look like success to the caller, so a failed add discards it.
    ImageList_Destroy(list);
    return nullptr;
  }
  return list;
}

// Sizes the list after the icon itself. A monochrome icon has only the mask bitmap with two images
// stacked, so half its height counts: 32 by 64 gives 32 by 32. The icon stays with the caller.
HIMAGELIST FromIcon(HICON icon, int grow) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return nullptr;
  BITMAP bm{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
  int cy = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  HIMAGELIST list = ImageList_Create(bm.bmWidth, cy, ILC_COLOR32 | ILC_MASK, 1, grow);
  if (list && ImageList_ReplaceIcon(list, -1, icon) < 0) {
    ImageList_Destroy(list);
    return nullptr;
  }
  return list;
}

}  // namespace

HIMAGELIST ImageList_LoadImageW(HINSTANCE instance, LPCWSTR name, int cx, int grow, COLORREF mask, UINT type,
                                UINT flags) {
  if (type != IMAGE_BITMAP && type != IMAGE_ICON) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (type == IMAGE_ICON) {
    // LR_SHARED is removed because the icon is destroyed below, which must not happen to a shared
    // one. Here cx is both width and height.
    HANDLE icon = LoadImageW(instance, name, IMAGE_ICON, cx, cx, flags & ~LR_SHARED);
    if (!icon) return nullptr;
    HIMAGELIST list = FromIcon(static_cast<HICON>(icon), grow);
    DestroyIcon(static_cast<HICON>(icon));
    return list;
  }
  // LR_CREATEDIBSECTION keeps the bitmap's own colour depth, which FromBitmap looks at to choose
  // the list's format. The size is left at 0, as cx is the width of one image and not of the
  // strip.
  HANDLE bitmap = LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, (flags & ~LR_SHARED) | LR_CREATEDIBSECTION);
  if (!bitmap) return nullptr;
  HIMAGELIST list = FromBitmap(static_cast<HBITMAP>(bitmap), cx, grow, mask);
  DeleteObject(bitmap);
  return list;
}
