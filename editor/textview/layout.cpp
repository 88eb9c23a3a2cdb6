// The text view's layout of one cell: default font and colours, the source's runs with tags
// as inline objects, the selection colours, and drawing, hit-testing and metrics over them.
#include "textview/layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "image/dib.h"

namespace {

// DirectWrite cuts a range at the end of the text, so this one fits a text of any length.
constexpr DWRITE_TEXT_RANGE kWholeText{0, 0xFFFFFFFF};

bool SameRect(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The picture of a tag: drawn by the source into a bitmap of the style's back colour, its
// alpha then inverted in place, so what GDI drew is opaque and the rest transparent. Null
// when no bitmap could be made.
HBITMAP RenderInline(ITextSource *source, HDC dc, SIZE size, COLORREF back, UINT start, UINT length) {
  CDib dib;
  if (!dib.Create(size.cx, size.cy, 32)) return nullptr;
  // The mask drops the top byte of the COLORREF, and every pixel starts with alpha 255 as the mark
  // of "not drawn on".
  dib.Fill(back & 0xFFFFFF, 255);
  void *bits = nullptr;
  HBITMAP drawn =
      CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO *>(dib.Header()), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!drawn) return nullptr;
  if (!bits) {
    DeleteObject(drawn);
    return nullptr;
  }
  // The CDib ends with this function, so its pixels move into a section bitmap that can be
  // returned. The caller then owns the handle.
  std::memcpy(bits, dib.GetBits(), dib.ImageSize());
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) {
    DeleteObject(drawn);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(memory, drawn);
  source->DrawInline(memory, 0, 0, start, length);
  SelectObject(memory, old);
  DeleteDC(memory);
  // GDI batches its calls, so they must be finished before the pixels are touched directly.
  GdiFlush();
  BYTE *pixels = static_cast<BYTE *>(bits);
  // Alpha is the fourth byte of each pixel. GDI leaves 0 there, which becomes 255 (opaque); an
  // untouched 255 becomes 0 (transparent).
  for (size_t i = 3; i < dib.ImageSize(); i += 4) pixels[i] = BYTE(255 - pixels[i]);
  return drawn;
}

}  // namespace

// ---- iInlineBox ----

HRESULT iInlineBox::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IDWriteInlineObject)) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  *ppv = static_cast<IDWriteInlineObject *>(this);
  AddRef();
  return S_OK;
}

ULONG iInlineBox::Release() {
  // The count is kept in a local because the member is gone after the delete.
  LONG left = --refcount;
  if (left == 0) delete this;
  return ULONG(left);
}

HRESULT iInlineBox::GetMetrics(DWRITE_INLINE_OBJECT_METRICS *metrics) {
  // The baseline equals the height, so the box stands on the text's baseline with nothing below
  // it.
  if (!metrics) return E_POINTER;
  *metrics = {FLOAT(size.cx), FLOAT(size.cy), FLOAT(size.cy), FALSE};
  return S_OK;
}

HRESULT iInlineBox::GetBreakConditions(DWRITE_BREAK_CONDITION *before, DWRITE_BREAK_CONDITION *after) {
  if (!before || !after) return E_POINTER;
  *before = *after = DWRITE_BREAK_CONDITION_CAN_BREAK;
  return S_OK;
}

// ---- iInlineBitmap ----

iInlineBitmap::iInlineBitmap(HBITMAP bitmap) : bitmap(bitmap) {
  // The bitmap's description is read once here and serves all later size questions. The object
  // owns the handle from now on and deletes it in its destructor.
  if (bitmap) GetObjectW(bitmap, sizeof(BITMAP), info);
}

iInlineBitmap::~iInlineBitmap() {
  if (bitmap) DeleteObject(bitmap);
}

HRESULT iInlineBitmap::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IDWriteInlineObject)) {
    *ppv = static_cast<IDWriteInlineObject *>(this);
  } else if (IsEqualGuid(riid, IID_IInlineBitmap)) {
    *ppv = static_cast<IInlineBitmap *>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG iInlineBitmap::Release() {
  LONG left = --refcount;
  if (left == 0) delete this;
  return ULONG(left);
}

HRESULT iInlineBitmap::GetMetrics(DWRITE_INLINE_OBJECT_METRICS *metrics) {
  if (!metrics) return E_POINTER;
  BITMAP b;
  std::memcpy(&b, info, sizeof b);
  // A negative height would only tell the order of the rows, so its magnitude is used.
  FLOAT height = FLOAT(std::abs(b.bmHeight));
  *metrics = {FLOAT(b.bmWidth), height, height, FALSE};
  return S_OK;
}

HRESULT iInlineBitmap::GetBreakConditions(DWRITE_BREAK_CONDITION *before, DWRITE_BREAK_CONDITION *after) {
  if (!before || !after) return E_POINTER;
  *before = *after = DWRITE_BREAK_CONDITION_CAN_BREAK;
  return S_OK;
}

HRESULT iInlineBitmap::Draw(void *, IDWriteTextRenderer *renderer, FLOAT x, FLOAT y, BOOL, BOOL, IUnknown *) {
  ITextCanvas *canvas = nullptr;
  // Drawing needs a renderer that also answers ITextCanvas; with any other the call fails.
  if (!renderer || FAILED(renderer->QueryInterface(IID_ITextCanvas, reinterpret_cast<void **>(&canvas))))
    return E_FAIL;
  BITMAP b;
  std::memcpy(&b, info, sizeof b);
  FLOAT w = FLOAT(b.bmWidth), h = FLOAT(std::abs(b.bmHeight));
  // Both rectangles have the same size, so nothing is scaled: a 40 by 12 picture at (100, 5) fills
  // 100, 5 to 140, 17.
  D2D1_RECT_F source{0, 0, w, h}, target{x, y, x + w, y + h};
  HRESULT hr = canvas->DrawBitmap(static_cast<IInlineBitmap *>(this), &source, &target);
  canvas->Release();
  return hr;
}

HRESULT iInlineBitmap::GetBitmap(HBITMAP *out) {
  if (!out) return E_POINTER;
  *out = bitmap;
  return S_OK;
}

HRESULT iInlineBitmap::GetBitmapInfo(UINT size, void *out) {
  if (!out) return E_POINTER;
  // A larger buffer is accepted, but only its first kInfoSize bytes are written.
  if (size < kInfoSize) return E_FAIL;
  std::memcpy(out, info, kInfoSize);
  return S_OK;
}

// ---- iTextLayout ----

iTextLayout::iTextLayout(PFN_MAKE_RENDERER makeRenderer) {
  // This window is never made visible here; it exists to be handed to the renderer's maker.
  window = CreateWindowExW(0, u"Static", u"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, 16, 16, nullptr, nullptr,
                           nullptr, nullptr);
  if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory,
                                 reinterpret_cast<IUnknown **>(&factory))))
    factory = nullptr;
  // A constructor cannot report failure, so what could not be made stays null. Without factory or
  // renderer Prepare returns 0; without interop the font is set from the LOGFONT fields.
  if (factory && FAILED(factory->GetGdiInterop(&interop))) interop = nullptr;
  if (factory && makeRenderer && FAILED(makeRenderer(factory, window, &renderer))) renderer = nullptr;
}

iTextLayout::~iTextLayout() {
  ReleaseAndNull(buffer);
  // The renderer was made from the factory and the window, so it is released before both.
  ReleaseAndNull(renderer);
  ReleaseAndNull(layout);
  ReleaseAndNull(format);
  ReleaseAndNull(interop);
  ReleaseAndNull(factory);
  if (window) DestroyWindow(window);
}

FLOAT iTextLayout::FontSizeOf(LONG height) {
  if (height > 0) return FLOAT(height);
  // Negative heights are scaled by 4/3 and rounded down: -9 gives 12 and -10 gives 13. The
  // constant lies just above 4/3, so multiples of three do not fall one short. Negating as double
  // also avoids overflow for the smallest LONG.
  return std::floor(FLOAT(-double(height)) * 1.3333334f);
}

// Has to succeed before the Apply methods, drawing or hit-testing have a layout to work on. Format
// and layout are rebuilt on each call; the changed flag only decides whether the renderer is
// resized. Returns 1 on success and 0 when the layout or the resize failed, with the text
// released.
int iTextLayout::Prepare(iTextBuffer *text, iTextStyles *styles, const RECT *rectangle, bool keep) {
  bool changed = false;
  if (rectangle && !SameRect(*rectangle, rect)) {
    rect = *rectangle;
    changed = true;
  }
  if (text == buffer) {
    LONG now = 0;
    if (text && text->HasChanged(textStamp, &now)) {
      textStamp = now;
      changed = true;
    }
  } else {
    // After EndOfUse has dropped the buffer, the same text arrives here as a new one.
    ReleaseAndNull(buffer);
    buffer = text;
    if (buffer) {
      buffer->AddRef();
      textStamp = buffer->Stamp();
    }
    changed = true;
  }
  textLength = 0;
  const WCHAR *chars = u"";
  UINT length = buffer ? buffer->GetText(&chars) : 0;
  // A null or empty text still gets a layout, of length 0, so an empty cell can be measured and
  // drawn.
  if (!chars || !length) chars = u"", length = 0;

  ReleaseAndNull(format);
  ReleaseAndNull(layout);
  LOGFONTW font{};
  styles->DefaultFont(&font);
  // Size, weight and style given here are provisional; ApplyDefaultFont sets the real ones over
  // the whole text.
  if (factory && renderer &&
      SUCCEEDED(factory->CreateTextFormat(font.lfFaceName, nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                          DWRITE_FONT_STRETCH_NORMAL, 10.0f, u"", &format)) &&
      SUCCEEDED(factory->CreateTextLayout(chars, length, format, FLOAT(rect.right - rect.left),
                                          FLOAT(rect.bottom - rect.top), &layout))) {
    layout->SetWordWrapping(wordWrap ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
    // The new layout carries no styles yet, so the stamps that belonged to the old one must not
    // suppress setting them again.
    fontStamp = colourStamp = 0;
  } else {
    ReleaseAndNull(layout);
  }
  if (!layout) {
    state = kIdle;
    ReleaseAndNull(buffer);
    return 0;
  }
  textLength = length;
  if (changed) {
    // An inverted rectangle counts as empty, since a negative difference would turn into a huge
    // UINT.
    if (FAILED(renderer->Resize(UINT(std::max<LONG>(0, rect.right - rect.left)),
                                UINT(std::max<LONG>(0, rect.bottom - rect.top))))) {
      state = kIdle;
      ReleaseAndNull(buffer);
      return 0;
    }
  }
  ApplyDefaultFont(styles);
  // Only a kept layout reports an extent and has its buffer released by EndOfUse.
  state = keep ? kPrepared : kIdle;
  return 1;
}

void iTextLayout::ApplyDefaultFont(iTextStyles *styles) {
  LONG now = 0;
  if (!styles->HasChanged(fontStamp, &now)) return;
  fontStamp = now;
  LOGFONTW font{};
  styles->DefaultFont(&font);
  FLOAT size = FontSizeOf(font.lfHeight);
  IDWriteFont *mapped = nullptr;
  // GDI's mapping of the LOGFONT to a real font supplies weight, stretch and slant. If it fails,
  // the LOGFONT's own fields are used, with weight 0 (no preference) taken as normal, 400.
  if (interop && FAILED(interop->CreateFontFromLOGFONT(&font, &mapped))) mapped = nullptr;
  if (mapped) {
    layout->SetUnderline(font.lfUnderline != 0, kWholeText);
    layout->SetStrikethrough(font.lfStrikeOut != 0, kWholeText);
    layout->SetFontWeight(mapped->GetWeight(), kWholeText);
    layout->SetFontStretch(mapped->GetStretch(), kWholeText);
    layout->SetFontStyle(mapped->GetStyle(), kWholeText);
    layout->SetFontSize(size, kWholeText);
    layout->SetFontFamilyName(font.lfFaceName, kWholeText);
    mapped->Release();
  } else {
    layout->SetFontFamilyName(font.lfFaceName, kWholeText);
    layout->SetFontSize(size, kWholeText);
    layout->SetFontWeight(DWRITE_FONT_WEIGHT(font.lfWeight ? font.lfWeight : FW_NORMAL), kWholeText);
    layout->SetFontStyle(font.lfItalic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL, kWholeText);
  }
}

void iTextLayout::ApplyDefaultColours(iTextStyles *styles) {
  LONG now = 0;
  if (!layout || !styles->HasChanged(colourStamp, &now)) return;
  colourStamp = now;
  defaultEffect.SetTextColor(styles->DefaultTextColor());
  // This covers the whole text and replaces any effect already set, so it has to run before the
  // colours of runs and selection are applied.
  layout->SetDrawingEffect(&defaultEffect, kWholeText);
}

void iTextLayout::ApplyRuns(ITextSource *source, iTextStyles *styles, HDC dc, bool renderInline,
                            std::vector<TEXT_RUN> &runs) {
  runs.clear();
  if (!layout || !source) return;
  SEGMENT_STYLE defaults{};
  styles->GetStyle(0, &defaults);
  for (UINT index = 0;; ++index) {
    SEGMENT_STYLE run{};
    UINT start = 0, end = 0;
    if (source->GetRun(index, &run, &start, &end, &defaults) != S_OK) break;
    // An end before the start gives an empty range; the plain subtraction would wrap around.
    UINT length = end > start ? end - start : 0;
    DWRITE_TEXT_RANGE range{start, length};
    bool isInline = run.flags & TEXTSTYLE_INLINE;
    // Kind 1 is an inline tag, 2 is text. The run is listed before anything below can fail, so the
    // list stays complete.
    runs.push_back(TEXT_RUN{int(start), int(length), isInline ? 1 : 2});
    if (isInline) {
      SIZE size{0, 0};
      int baseline = 0;
      if (FAILED(source->MeasureInline(dc, start, length, &size, &baseline))) continue;
      // A picture is never of negative size nor larger than a render target can be.
      size.cx = std::clamp<LONG>(size.cx, 0, 0x7FFF);
      size.cy = std::clamp<LONG>(size.cy, 0, 0x7FFF);
      IDWriteInlineObject *object = nullptr;
      if (renderInline) {
        HBITMAP picture = RenderInline(source, dc, size, defaults.color2, start, length);
        if (picture) {
          object = new (std::nothrow) iInlineBitmap(picture);
          // The bitmap object would have owned the picture; without it the handle must be deleted
          // here.
          if (!object) DeleteObject(picture);
        }
      }
      // Without a picture, whether unwanted or failed, an empty box of the same size takes its
      // place, so the text around it is laid out alike.
      if (!object) object = new (std::nothrow) iInlineBox(size);
      if (!object) continue;
      layout->SetInlineObject(object, range);
      // The layout holds its own reference, so the one from creation is given up.
      object->Release();
      continue;
    }
    if (run.flags & TEXTSTYLE_FONT) {
      // The run's whole font: its face, weight, slant and lines (a deleted word's strike line).
      const LOGFONTW &font = run.font;
      layout->SetFontFamilyName(font.lfFaceName, range);
      // DirectWrite takes weights from 1 to 999: 0 or less becomes 400, and 1000 becomes 999. The
      // run's font height is not applied, so it keeps the default size.
      const LONG weight = font.lfWeight > 0 ? std::clamp<LONG>(font.lfWeight, 1, 999) : LONG(FW_NORMAL);
      layout->SetFontWeight(DWRITE_FONT_WEIGHT(weight), range);
      layout->SetFontStyle(font.lfItalic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL, range);
      layout->SetUnderline(font.lfUnderline != 0, range);
      layout->SetStrikethrough(font.lfStrikeOut != 0, range);
    }
    if (run.flags & (TEXTSTYLE_TEXTCOLOR | TEXTSTYLE_BACKCOLOR)) {
      // A range has one drawing effect, so text and back colour go into the same object; two calls
      // would leave only the second.
      CTextEffect *effect = new (std::nothrow) CTextEffect(true);
      if (!effect) continue;
      if (run.flags & TEXTSTYLE_TEXTCOLOR) effect->SetTextColor(run.color);
      if (run.flags & TEXTSTYLE_BACKCOLOR) effect->SetBackColor(run.color2);
      layout->SetDrawingEffect(effect, range);
      effect->Release();
    }
  }
}

void iTextLayout::ApplySelectionColours(iTextStyles *styles) {
  if (!layout) return;
  // The selection may run backwards or past the text: anchor 12 and caret 4 in a text of 10 give 4
  // to 10. An empty selection gives a range of length 0.
  UINT from = std::min(std::min(anchor, caret), textLength), to = std::min(std::max(anchor, caret), textLength);
  CTextEffect *effect = new (std::nothrow) CTextEffect(true);
  if (!effect) return;
  effect->SetTextColor(styles->SelectionTextColor());
  effect->SetBackColor(styles->SelectionBackColor());
  layout->SetDrawingEffect(effect, DWRITE_TEXT_RANGE{from, to - from});
  effect->Release();
}

DWRITE_MATRIX iTextLayout::Transform() const {
  // Rounded down to whole pixels: a scroll offset of 2.5 shifts by -3. Drawing and hit-testing
  // both use this matrix, so a click meets the text where it was drawn.
  return DWRITE_MATRIX{1, 0, 0, 1, std::floor(-offsetX), std::floor(-offsetY)};
}

HRESULT iTextLayout::DrawLayout() {
  if (!renderer) return E_FAIL;
  if (!layout) return S_OK;
  // Identity is what gets restored if the renderer cannot tell its transform. The old one is put
  // back even when drawing fails.
  DWRITE_MATRIX saved{1, 0, 0, 1, 0, 0};
  renderer->GetTransform(&saved);
  DWRITE_MATRIX m = Transform();
  renderer->SetTransform(&m);
  D2D1_POINT_2F origin{0, 0};
  HRESULT hr = renderer->DrawLayout(layout, &origin);
  renderer->SetTransform(&saved);
  return hr;
}

bool iTextLayout::HitTestPoint(FLOAT x, FLOAT y, TEXT_CARET *hit) {
  if (!layout || !buffer || textLength == 0) return false;
  DWRITE_MATRIX m = Transform();
  BOOL trailing = FALSE, inside = FALSE;
  DWRITE_HIT_TEST_METRICS metrics{};
  // Taking the shift away turns view into layout coordinates: x 10 with a shift of -3 is 13.
  if (FAILED(layout->HitTestPoint(x - m.dx, y - m.dy, &trailing, &inside, &metrics))) return false;
  TEXT_CARET record{anchor, caret, 0};
  if (!trailing) {
    record.position = metrics.textPosition;
  } else {
    FLOAT cx = 0, cy = 0;
    DWRITE_HIT_TEST_METRICS cluster{};
    // On the trailing half the caret goes behind the whole cluster: position 4 with length 2 gives
    // 6, so it never lands between the two halves of a surrogate pair.
    if (SUCCEEDED(layout->HitTestTextPosition(metrics.textPosition, FALSE, &cx, &cy, &cluster))) {
      record.position = cluster.textPosition;
      record.trailing = cluster.length;
    } else {
      record.position = metrics.textPosition;
      record.trailing = metrics.length;
    }
  }
  record.anchor = record.position + record.trailing;
  // The nearest position is delivered even for a point outside the text; only the result tells the
  // two apart. On the early exits hit is left untouched.
  if (hit) *hit = record;
  return inside != FALSE;
}

bool iTextLayout::GetTextMetrics(DWRITE_TEXT_METRICS *metrics) {
  return layout && SUCCEEDED(layout->GetMetrics(metrics));
}

SIZE iTextLayout::GetExtent() {
  DWRITE_TEXT_METRICS m{};
  if ((state != kPrepared && state != kDrawing) || !GetTextMetrics(&m)) return SIZE{0, 0};
  // Text that overflows the cell widens the extent: 140 of text in a layout of 100 gives 140,
  // while 60 gives 100.
  return SIZE{LONG(std::max(m.layoutWidth, m.left + m.width)), LONG(std::max(m.layoutHeight, m.height))};
}

void iTextLayout::EndOfUse() {
  // Does nothing while drawing is under way. Format and layout stay until the next Prepare or the
  // destructor.
  if (state != kPrepared) return;
  state = kIdle;
  textLength = 0;
  ReleaseAndNull(buffer);
}

void iTextLayout::EndOfDrawing() {
  // Stepping back to prepared comes first, because EndOfUse acts in that state alone.
  if (state == kDrawing) state = kPrepared;
  EndOfUse();
}
