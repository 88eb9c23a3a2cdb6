// Grid helper (small operations): progress bar, word positions, position records, icons.
#include "grid/viewops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <win32/win32.h>
#include "image/dib.h"
#include "objects/strings.h"
#include "objects/words.h"
#include "windows/winhelpers.h"

// Paints small parts of the grid and answers questions about positions in its text. The functions
// keep no state between calls: what they make goes into structures, arrays or handles that the
// caller holds. CreatePaintResources empties the holder through ReleasePaintResources and fills it
// again, making greyed icons with RecolorIcon and GreyPixel and tag pieces with
// TagPictureFromBitmap; DrawCellIcon then draws from one icon pair. The text helpers take their
// rule as a function: FindBackward and FindForward a test such as IsWordStart, AppendFiltered a
// copy step such as CopyVisible.
void DrawProgressBar(HDC dc, const RECT &rect, int percent, COLORREF done, COLORREF rest) {
  if (!dc || rect.right <= rect.left || rect.bottom <= rect.top) return;
  // Only the geometry uses the clamped value, so the split stays within rect.
  const int shown = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  HPEN pen = CreatePen(PS_SOLID, 0, ShadeColor(done, -20));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // RoundRect fills its inside with the current brush; the null brush keeps the gradients painted
  // before it.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  // For a rect from 10 to 210 at 25 percent the split is 10 + 50 = 60. At 0 or 100 percent one
  // part has no width, and its gradient is skipped below.
  const int split = rect.left + MulDiv(rect.right - rect.left, shown, 100);
  const RECT donePart{rect.left, rect.top, split, rect.bottom};
  const RECT restPart{split, rect.top, rect.right, rect.bottom};
  if (split > rect.left) FillVerticalGradientRect(dc, &donePart, &donePart, done, ShadeColor(done, -10));
  if (rect.right > split) FillVerticalGradientRect(dc, &restPart, &restPart, rest, ShadeColor(rest, 10));
  RoundRect(dc, rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1, 5, 5);
  WCHAR label[16];
  const int n = WcsFormat(label, 16, u"%i%%", percent);
  RECT place{rect.left + 5, rect.top, rect.right - 5, rect.bottom};
  // Transparent mode lets the gradient show behind the digits. The old mode is put back with the
  // old objects, because the DC belongs to the caller.
  const int mode = SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, label, n, &place, DT_SINGLELINE | DT_VCENTER | (percent >= 50 ? DT_LEFT : DT_RIGHT));
  SetBkMode(dc, mode);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBrush);
  // The pen has to leave the DC before DeleteObject, since GDI does not delete a pen that is still
  // selected.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

bool IsWordStart(WCHAR a, WCHAR b) { return !IsLetterOrDigit(a) && IsLetterOrDigit(b); }

UINT FindBackward(UINT pos, const WCHAR *text, UINT length, PFN_CHAR_TEST test) {
  // This check also keeps text[j] in range, as the loop starts at pos itself. In "ab cd" with
  // IsWordStart and pos 4, j = 4 compares c and d and fails, then j = 3 compares the space and c
  // and is the answer.
  if (pos >= length) return 0;
  if (!text) return pos;
  for (UINT j = pos; j >= 1; --j)
    if (test(text[j - 1], text[j])) return j;
  return 0;
}

UINT FindForward(UINT pos, const WCHAR *text, UINT length, PFN_CHAR_TEST test) {
  if (pos >= length) return length;
  if (!text) return pos;
  // Starting at pos + 1 means that a match at pos itself is passed over, so repeated calls move
  // on. In "ab cd" with IsWordStart, pos 0 gives 3, and pos 3 gives the length 5.
  for (UINT j = pos + 1; j < length; ++j)
    if (test(text[j - 1], text[j])) return j;
  return length;
}

UINT WordEnd(const WCHAR *text, UINT length, UINT pos) {
  // A pos equal to the length still goes on to WordEndOf; only larger ones are answered here.
  if (length < pos || !text) return pos;
  return WordEndOf(text, length, pos);
}

UINT WordStart(const WCHAR *text, UINT length, UINT pos) {
  if (pos > length || pos == 0 || !text) return pos;
  return WordStartOf(text, length, pos);
}

UINT AppendFiltered(std::vector<WCHAR> &array, UINT index, const WCHAR *text, int count, PFN_COPY_CHAR copy,
                    const void *context) {
  UINT n = 0;
  if (text) {
    if (count < 0)
      while (text[n]) ++n;
    else
      n = static_cast<UINT>(count);
  }
  // There must be room for n characters and the zero, which holds as long as copy moves index on
  // by at most one per call. The array only grows, and by 31 more than needed, so short appends
  // that follow often need no new resize.
  if (array.size() < size_t(index) + n + 1) array.resize(size_t(index) + n + 32);
  for (UINT i = 0; i < n; ++i) index = copy(array.data(), index, text, i, context);
  // The zero is not counted in the result, so a next call that starts at the returned index writes
  // over it. A null text adds nothing and just closes the array at index.
  array[index] = 0;
  return index;
}

UINT CopyVisible(WCHAR *buffer, UINT index, const WCHAR *text, UINT i, const void *attributes) {
  // The attributes run parallel to text, one DWORD per character at the same i. Without attributes
  // every character is copied.
  const auto *marks = static_cast<const DWORD *>(attributes);
  // Returning index unchanged drops the character: the next one copied lands in the same place.
  if (marks && (marks[i] & 0x80000)) return index;
  buffer[index] = text[i];
  return index + 1;
}

std::u16string JoinWithCommas(const WCHAR *const *texts, UINT count) {
  std::u16string joined;
  for (UINT i = 0; i < count; ++i) {
    if (i) joined += u", ";
    // A null entry adds no text but keeps its separator, so "a", null, "b" gives "a, , b".
    if (texts && texts[i]) joined += texts[i];
  }
  return joined;
}

void InitPosition(TEXT_POSITION *position) {
  if (!position) return;
  // Clearing the whole record first leaves every field not set below at zero.
  std::memset(position, 0, sizeof *position);
  position->size = sizeof(TEXT_POSITION);
  position->flags = TEXTPOS_ROW | TEXTPOS_COLUMN | TEXTPOS_RANGE;
  position->indexInFile = position->file = position->row = -1;
  position->column = TEXTPOS_NOCOLUMN;
}

void SwapPositions(TEXT_POSITION *a, TEXT_POSITION *b) {
  if (a && b) std::swap(*a, *b);
}

// ---- paint resources and icons ----

void GreyPixel(BYTE red, BYTE green, BYTE blue, BYTE *outRed, BYTE *outGreen, BYTE *outBlue, void *ramp) {
  // The sum is an int, so three bytes cannot overflow; the highest index is 765 / 3 = 255, the
  // last byte of the ramp.
  const BYTE grey = static_cast<const BYTE *>(ramp)[(red + green + blue) / 3];
  *outRed = *outGreen = *outBlue = grey;
}

HICON RecolorIcon(HICON icon, void (*pixel)(BYTE, BYTE, BYTE, BYTE *, BYTE *, BYTE *, void *), void *data) {
  if (!icon || !pixel) return nullptr;
  ICONINFO info{};
  // GetIconInfo makes new bitmaps for colour and mask that the caller owns, hence the two deletes
  // at the end, which run on every path from here on.
  if (!GetIconInfo(icon, &info)) return nullptr;
  HICON made = nullptr;
  CDib colour;
  if (info.hbmColor && colour.FromBitmap(info.hbmColor) && (colour.BitCount() == 24 || colour.BitCount() == 32)) {
    colour.ForEachColor(pixel, data);
    if (HBITMAP recoloured = colour.CreateBitmap()) {
      // The mask is taken over from the source icon, so the transparent area stays the same.
      // CreateIconIndirect copies both bitmaps, so they can be deleted afterwards while the new
      // icon lives on; the caller destroys that icon.
      ICONINFO copy = info;
      copy.fIcon = TRUE;
      copy.hbmColor = recoloured;
      made = CreateIconIndirect(&copy);
      DeleteObject(recoloured);
    }
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return made;
}

bool TagPictureFromBitmap(HBITMAP bitmap, CDib *picture) {
  if (!picture) return false;
  if (!bitmap || !picture->FromBitmap(bitmap) || picture->IsEmpty()) {
    // Freeing here drops what the picture held from an earlier use, so a failure never leaves an
    // old image behind.
    picture->Free();
    return false;
  }
  if (picture->BitCount() == 32) picture->InvertAlpha();
  return true;
}

void CreatePaintResources(HINSTANCE module, bool withIcons, GRID_PAINT_RESOURCES *resources) {
  if (!resources) return;
  // Releasing first lets the same structure be filled again, for instance with other icons,
  // without leaking the old handles.
  ReleasePaintResources(resources);
  resources->line = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  if (withIcons) {
    BYTE ramp[256];
    // The ramp runs from light grey to lighter grey: index 0 gives 192, 64 gives 192 + 29 = 221
    // and 255 gives 249. Dark pixels thus turn pale, and the differences between them are kept in
    // a narrow range.
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<BYTE>(192 + static_cast<int>(58 * std::sqrt(i / 256.0)));
    const WORD images[kIconCount] = {204, 205, 207, 206, 1, 208};
    for (int i = 0; i < kIconCount; ++i) {
      // Loaded without LR_SHARED, the icon belongs to the structure and is destroyed on release.
      // If loading fails, RecolorIcon gets null and returns null, so both halves of the pair stay
      // empty.
      auto *icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(images[i]), IMAGE_ICON, 24, 24, 0));
      resources->icons[i][0] = icon;
      resources->icons[i][1] = RecolorIcon(icon, &GreyPixel, ramp);
    }
  }
  resources->framePen = CreatePen(PS_SOLID, 0, 0xC0C0C0);
  resources->tagBrush = CreateSolidBrush(0xDEDEDE);
  resources->markPen = CreatePen(PS_SOLID, 0, 0x4040DE);
  for (int i = 0; i < kTagPictureCount; ++i) {
    // Loaded at the bitmap's own depth, copied, and let go of.
    auto *bitmap = module ? static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(kTagPictureBitmaps[i]),
                                                             IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))
                          : nullptr;
    // Called for a null bitmap too, which leaves that picture empty.
    TagPictureFromBitmap(bitmap, &resources->tagPictures[i]);
    if (bitmap) DeleteObject(bitmap);
  }
  // These point into the structure's own array and own nothing.
  resources->diamondLeft = &resources->tagPictures[kTagLeftPointed];
  resources->diamondRight = &resources->tagPictures[kTagRightPointed];
}

void ReleasePaintResources(GRID_PAINT_RESOURCES *resources) {
  if (!resources) return;
  if (resources->line) DeleteObject(resources->line);
  resources->line = nullptr;
  for (auto &pair : resources->icons)
    for (HICON &icon : pair) {
      if (icon) DestroyIcon(icon);
      icon = nullptr;
    }
  // A generic lambda, because pens and brushes are different handle types. Setting each handle to
  // null makes a second release do nothing.
  auto remove = [](auto &object) {
    if (object) DeleteObject(object);
    object = nullptr;
  };
  remove(resources->framePen);
  remove(resources->tagBrush);
  remove(resources->markPen);
  for (CDib &picture : resources->tagPictures) picture.Free();
  resources->diamondLeft = resources->diamondRight = nullptr;
}

void DrawCellIcon(HDC dc, UINT index, HICON const pair[2], const RECT &cell) {
  if (index >= 2 || !pair || !pair[index]) return;
  // Each side is limited on its own. In a cell 40 wide the icon is 24 wide and starts 8 in from
  // the left; in one 16 wide it is scaled down to 16.
  const int w = std::min<int>(24, cell.right - cell.left), h = std::min<int>(24, cell.bottom - cell.top);
  if (w <= 0 || h <= 0) return;
  DrawIconEx(dc, cell.left + (cell.right - cell.left - w) / 2, cell.top + (cell.bottom - cell.top - h) / 2,
             pair[index], w, h, 0, nullptr, DI_NORMAL);
}
