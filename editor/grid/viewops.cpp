// The grid's small operations.
#include "grid/viewops.h"

#include <cstring>
#include <cwctype>
#include <utility>
#include <win32/win32.h>
#include "objects/strings.h"
#include "windows/winhelpers.h"

void DrawProgressBar(HDC dc, const RECT &rect, int percent, COLORREF done, COLORREF rest) {
  if (!dc || rect.right <= rect.left || rect.bottom <= rect.top) return;
  const int shown = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  HPEN pen = CreatePen(PS_SOLID, 0, ShadeColor(done, -20));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  const int split = rect.left + MulDiv(rect.right - rect.left, shown, 100);
  const RECT donePart{rect.left, rect.top, split, rect.bottom};
  const RECT restPart{split, rect.top, rect.right, rect.bottom};
  if (split > rect.left) FillVerticalGradientRect(dc, &donePart, &donePart, done, ShadeColor(done, -10));
  if (rect.right > split) FillVerticalGradientRect(dc, &restPart, &restPart, rest, ShadeColor(rest, 10));
  RoundRect(dc, rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1, 5, 5);
  WCHAR label[16];
  const int n = WcsFormat(label, 16, u"%i%%", percent);
  RECT place{rect.left + 5, rect.top, rect.right - 5, rect.bottom};
  const int mode = SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, label, n, &place, DT_SINGLELINE | DT_VCENTER | (percent >= 50 ? DT_LEFT : DT_RIGHT));
  SetBkMode(dc, mode);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

bool IsWordStart(WCHAR a, WCHAR b) { return !std::iswalnum(a) && std::iswalnum(b); }

UINT FindBackward(UINT pos, const WCHAR *text, UINT length, PFN_CHAR_TEST test) {
  if (pos >= length) return 0;
  if (!text) return pos;
  for (UINT j = pos; j >= 1; --j)
    if (test(text[j - 1], text[j])) return j;
  return 0;
}

UINT FindForward(UINT pos, const WCHAR *text, UINT length, PFN_CHAR_TEST test) {
  if (pos >= length) return length;
  if (!text) return pos;
  for (UINT j = pos + 1; j < length; ++j)
    if (test(text[j - 1], text[j])) return j;
  return length;
}

void InitPosition(TEXT_POSITION *position) {
  if (!position) return;
  std::memset(position, 0, sizeof *position);
  position->size = sizeof(TEXT_POSITION);
  position->flags = TEXTPOS_ROW | TEXTPOS_COLUMN | TEXTPOS_RANGE;
  position->indexInFile = position->file = position->row = -1;
  position->column = TEXTPOS_NOCOLUMN;
}

void SwapPositions(TEXT_POSITION *a, TEXT_POSITION *b) {
  if (a && b) std::swap(*a, *b);
}
