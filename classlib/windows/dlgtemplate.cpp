// Rewriting dialog templates with the look's dialog font, within the template's size.
#include "windows/dlgtemplate.h"

#include <cstring>
#include "windows/colors.h"

namespace {

// Parses standard and extended dialog templates as raw bytes and rebuilds them with another font.
// ReadHeader records in a Layout where the font section and the first item lie, and WalkItems
// steps from item to item by ItemLength, both reading through a Cursor that fails at the end of
// the data. ReplaceDlgTemplateFont walks the whole template before copying, so its second walk,
// which does the copying, meets the same items.
constexpr size_t kHeader = 18, kHeaderEx = 26, kItem = 18, kItemEx = 24;

// Rounds up to a multiple of four: 26 becomes 28, and 28 stays.
size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

bool IsExtended(const BYTE *bytes, size_t size) {
  if (size < 4) return false;
  WORD version, signature;
  std::memcpy(&version, bytes, 2);
  std::memcpy(&signature, bytes + 2, 2);
  return version == 1 && signature == 0xFFFF;
}

// A cursor over the template's bytes that fails instead of reading past the end.
struct Cursor {
  const BYTE *base;
  size_t size, pos;
  bool ok = true;

  bool Skip(size_t n) {
    // Compared by subtraction because pos + n could wrap; this relies on pos never exceeding size.
    if (!ok || n > size - pos) return ok = false;
    pos += n;
    return true;
  }
  WORD Word() {
    // A failed read also yields 0, which ends the string loops like a real terminator, so callers
    // have to check ok.
    WORD w = 0;
    if (ok && size - pos >= 2) std::memcpy(&w, base + pos, 2);
    Skip(2);
    return w;
  }
  // A string ending in a zero character, or 0xFFFF and an ordinal.
  bool NameOrOrdinal() {
    if (!ok || size - pos < 2) return ok = false;
    WORD first = 0;
    std::memcpy(&first, base + pos, 2);
    // The marker and the ordinal take two bytes each.
    if (first == 0xFFFF) return Skip(4);
    while (Word() != 0)
      if (!ok) return false;
    return ok;
  }
  bool String() {
    while (ok && Word() != 0) {
    }
    return ok;
  }
};

// The size of the item at `pos` without its trailing padding; 0 when it runs past the end.
size_t ItemLength(const BYTE *base, size_t size, size_t pos, bool extended) {
  Cursor c{base, size, pos};
  c.Skip(extended ? kItemEx : kItem);
  c.NameOrOrdinal();
  c.NameOrOrdinal();
  WORD data = c.Word();
  c.Skip(data);
  // A standard item with an ordinal class, an empty title and no creation data measures 18 + 4 + 2
  // + 2 = 26 bytes. Success is never 0, as the fixed part alone is longer.
  return c.ok ? c.pos - pos : 0;
}

struct Layout {
  bool extended = false;
  DWORD style = 0;
  WORD items = 0;
  size_t fontStart = 0, fontEnd = 0;  // equal when there is no font section
  size_t itemsStart = 0;
};

// Walks the header within the size; false when it runs past it.
bool ReadHeader(const BYTE *base, size_t size, Layout &layout) {
  layout.extended = IsExtended(base, size);
  size_t fixed = layout.extended ? kHeaderEx : kHeader;
  if (size < fixed) return false;
  // The extended header has its version, signature, help id and extended style before the style,
  // hence offset 12 instead of 0.
  std::memcpy(&layout.style, base + (layout.extended ? 12 : 0), 4);
  std::memcpy(&layout.items, base + (layout.extended ? 16 : 8), 2);
  Cursor c{base, size, fixed};
  c.NameOrOrdinal();  // menu
  c.NameOrOrdinal();  // window class
  c.NameOrOrdinal();  // title
  if (!c.ok) return false;
  layout.fontStart = layout.fontEnd = c.pos;
  if (layout.style & DS_SETFONT) {
    // Skips the point size and, in an extended template, also weight, italic and character set, to
    // reach the face name.
    c.Skip(layout.extended ? 6 : 2);
    c.String();
    if (!c.ok) return false;
    layout.fontEnd = c.pos;
  }
  layout.itemsStart = Align4(c.pos);
  return true;
}

// Calls `item` for every item (its position and unpadded length); false when one runs past the end.
template <class F>
bool WalkItems(const BYTE *base, size_t size, const Layout &layout, F &&item) {
  size_t pos = layout.itemsStart;
  for (WORD i = 0; i < layout.items; ++i) {
    // Rounding up can carry pos beyond the data when the last item is unpadded. That is accepted
    // after the final item, but another item cannot start there.
    if (pos > size) return false;
    size_t length = ItemLength(base, size, pos, layout.extended);
    if (!length) return false;
    item(pos, length);
    pos = Align4(pos + length);
  }
  return true;
}

void Append(tArr<BYTE> &out, const void *bytes, size_t n) {
  if (!n) return;
  UINT at = out.Count();
  out.SetSize(at + static_cast<UINT>(n));
  std::memcpy(out.Items() + at, bytes, n);
}

void PadTo4(tArr<BYTE> &out) {
  static const BYTE zeros[4] = {};
  Append(out, zeros, Align4(out.Count()) - out.Count());
}

UINT ItemSizeUnbounded(const void *item, bool extended) {
  const auto *base = static_cast<const BYTE *>(item);
  // No size is known here, so the bound is only nominal and the item must be well formed. The
  // result includes the padding, unlike the lengths from GetDlgItemSpans.
  size_t length = ItemLength(base, SIZE_MAX / 2, 0, extended);
  return static_cast<UINT>(Align4(length));
}

}  // namespace

UINT DlgItemSize(const DLGITEMTEMPLATE *item) { return item ? ItemSizeUnbounded(item, false) : 0; }
UINT DlgItemExSize(const DLGITEMTEMPLATEEX *item) { return item ? ItemSizeUnbounded(item, true) : 0; }

bool IsDlgTemplateWithin(const void *dialogTemplate, DWORD size) {
  if (!dialogTemplate) return false;
  const auto *base = static_cast<const BYTE *>(dialogTemplate);
  Layout layout;
  return ReadHeader(base, size, layout) && WalkItems(base, size, layout, [](size_t, size_t) {});
}

bool GetDlgItemSpans(const void *dialogTemplate, DWORD size, tArr<DLGITEM_SPAN> &spans) {
  spans.RemoveAll();
  if (!dialogTemplate) return false;
  const auto *base = static_cast<const BYTE *>(dialogTemplate);
  Layout layout;
  if (!ReadHeader(base, size, layout)) return false;
  bool within = WalkItems(base, size, layout, [&](size_t pos, size_t length) {
    spans.Add(DLGITEM_SPAN{static_cast<DWORD>(pos), static_cast<DWORD>(length)});
  });
  // All or nothing: spans gathered before the failing item are dropped.
  if (!within) spans.RemoveAll();
  return within;
}

const DLGTEMPLATE *ReplaceDlgTemplateFont(const void *dialogTemplate, DWORD size, IDrawFrame *frame,
                                          tArr<BYTE> &copy) {
  copy.RemoveAll();
  if (!dialogTemplate) return nullptr;
  const auto *base = static_cast<const BYTE *>(dialogTemplate);
  Layout layout;
  if (!ReadHeader(base, size, layout) || !WalkItems(base, size, layout, [](size_t, size_t) {})) return nullptr;
  // Returns the caller's own template and leaves copy empty, so the result lives only as long as
  // that template.
  if (!frame) return static_cast<const DLGTEMPLATE *>(dialogTemplate);
  Append(copy, base, layout.fontStart);  // fixed header, menu, class, title
  // A template without a font section does not gain one.
  if (layout.fontEnd > layout.fontStart) {
    LOGFONTW font{};
    DWORD key = DFM_DIALOGFONT_KEY;
    if (frame->GetFrameMetrics(DFM_DIALOGFONT, &key, &font, sizeof font) == S_OK) {
      // Guarantees a terminator for the length scan below.
      font.lfFaceName[LF_FACESIZE - 1] = 0;
      // The low word of lfHeight is written directly as the point size, with no conversion from
      // pixels.
      WORD points = static_cast<WORD>(font.lfHeight & 0xFFFF);
      Append(copy, &points, 2);
      if (layout.extended) {
        WORD weight = static_cast<WORD>(font.lfWeight & 0xFFFF);
        BYTE italic = font.lfItalic, charset = font.lfCharSet;
        Append(copy, &weight, 2);
        Append(copy, &italic, 1);
        Append(copy, &charset, 1);
      }
      Append(copy, font.lfFaceName, (std::u16string_view(font.lfFaceName).size() + 1) * sizeof(WCHAR));
    } else {
      Append(copy, base + layout.fontStart, layout.fontEnd - layout.fontStart);
    }
  }
  // The new face name may differ in length, so padding is computed afresh: a font section at 24
  // with "Arial" takes 2 + 12 bytes, ends at 38 and is padded to 40.
  PadTo4(copy);
  WalkItems(base, size, layout, [&](size_t pos, size_t length) {
    Append(copy, base + pos, length);
    PadTo4(copy);
  });
  // Points into copy, so it is valid only while copy is neither changed nor destroyed.
  return reinterpret_cast<const DLGTEMPLATE *>(copy.Items());
}

const DLGTEMPLATE *ApplyHostFontToTemplate(const bColoredDialog *colors, const void *dialogTemplate, DWORD size,
                                           tArr<BYTE> &copy) {
  return ReplaceDlgTemplateFont(dialogTemplate, size, colors ? colors->DrawFrame() : nullptr, copy);
}
