// The text view's cell text and style table.
#include "textview/textdata.h"

#include <cstring>

// ---- iTextBuffer ----

void iTextBuffer::SetText(const WCHAR *from, UINT length) {
  // A null text counts as empty whatever the length says, so it is tested before the length is
  // looked at.
  if (!from) {
    text.clear();
  } else if (length == UINT(-1)) {
    text.assign(from);
  } else {
    text.assign(from, length);
  }
  // Setting the same characters again also raises the counter: a holder of the old stamp sees a
  // change without any text being compared.
  ++counter;
}

// The characters stay in the buffer's own string, so the pointer holds only until the next
// SetText.
UINT iTextBuffer::GetText(const WCHAR **out) const {
  *out = text.c_str();
  return UINT(text.size());
}

// Tests for a different stamp, not a larger one. With known 3 and the counter at 5 it returns 1
// and writes 5; with known 5 it returns 0 and leaves *current untouched.
int iTextBuffer::HasChanged(LONG known, LONG *current) {
  LONG now = counter.load();
  if (now == known) return 0;
  if (current) *current = now;
  return 1;
}

// ---- iTextStyles ----

iTextStyles::iTextStyles() {
  std::memset(styles, 0, sizeof styles);
  // Style 0 carries all four flags because GetStyle takes from it whatever another style lacks.
  styles[0].flags = TEXTSTYLE_FONT | TEXTSTYLE_TEXTCOLOR | TEXTSTYLE_BACKCOLOR | TEXTSTYLE_EXTRA;
  GetObjectW(GetStockObject(ANSI_VAR_FONT), sizeof(LOGFONTW), &styles[0].font);
  styles[0].color = GetSysColor(COLOR_WINDOWTEXT);
  styles[0].color2 = GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
  styles[1].flags = TEXTSTYLE_TEXTCOLOR | TEXTSTYLE_BACKCOLOR;
  styles[1].color = GetSysColor(COLOR_HIGHLIGHTTEXT);
  // The top byte is kept apart from the colour: SetSelectionBackColor replaces the low 24 bits
  // only.
  styles[1].color2 = (GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF) | 0x80000000u;
}

HRESULT iTextStyles::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = UnkOf(this);
  } else if (IsEqualGuid(riid, IID_ITextStyles)) {
    *ppv = static_cast<ITextStyles *>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// Merges: just the flagged fields are copied, and the flags of style 0 stay complete. A null style
// succeeds without raising the counter.
HRESULT iTextStyles::SetDefaultStyle(const SEGMENT_STYLE *style) {
  if (!style) return S_OK;
  SEGMENT_STYLE &to = styles[0];
  if (style->flags & TEXTSTYLE_FONT) to.font = style->font;
  if (style->flags & TEXTSTYLE_TEXTCOLOR) to.color = style->color;
  if (style->flags & TEXTSTYLE_BACKCOLOR) to.color2 = style->color2;
  if (style->flags & TEXTSTYLE_EXTRA) to.extra = style->extra;
  ++counter;
  return S_OK;
}

void iTextStyles::SetSelectionTextColor(COLORREF color) {
  styles[1].color = color & 0xFFFFFF;
  ++counter;
}

void iTextStyles::SetSelectionBackColor(COLORREF color) {
  // With 0x80D77800 stored, a new colour 0x0000FF gives 0x800000FF.
  styles[1].color2 = (color & 0xFFFFFF) | (styles[1].color2 & 0xFF000000u);
  ++counter;
}

HRESULT iTextStyles::AddStyle(const SEGMENT_STYLE *style, UINT *index) {
  return style && index ? E_FAIL : E_POINTER;
}

// Index 1 yields its own two colours with the font and extra part of style 0. The flags returned
// are still the style's own, so a caller can tell which fields were filled in.
HRESULT iTextStyles::GetStyle(UINT index, SEGMENT_STYLE *out) {
  if (!out) return E_POINTER;
  if (index >= kCount) return E_FAIL;
  const SEGMENT_STYLE &from = styles[index], &base = styles[0];
  *out = from;
  if (!(from.flags & TEXTSTYLE_FONT)) out->font = base.font;
  if (!(from.flags & TEXTSTYLE_TEXTCOLOR)) out->color = base.color;
  if (!(from.flags & TEXTSTYLE_BACKCOLOR)) out->color2 = base.color2;
  if (!(from.flags & TEXTSTYLE_EXTRA)) out->extra = base.extra;
  return S_OK;
}

int iTextStyles::HasChanged(LONG known, LONG *current) {
  LONG now = counter.load();
  if (now == known) return 0;
  if (current) *current = now;
  return 1;
}
