// iTextView: one cell's text prepared from its source, then measured, drawn over the DC's
// pixels or hit-tested through the layout object.
#include "textview/textview.h"

#include <algorithm>
#include <new>

// Any of the three parts may be null after a failed allocation; the constructor reports nothing,
// so the methods test the parts they use.
iTextView::iTextView(PFN_MAKE_RENDERER makeRenderer)
    : layout(new (std::nothrow) iTextLayout(makeRenderer)),
      buffer(new (std::nothrow) iTextBuffer),
      styles(new (std::nothrow) iTextStyles) {
  if (layout) layout->SetWordWrap(true);
}

iTextView::~iTextView() {
  ReleaseAndNull(source);
  if (styles) styles->Release();
  if (layout) layout->Release();
  if (buffer) buffer->Release();
}

HRESULT iTextView::CreateInstance(ITextView **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  iTextView *view = new (std::nothrow) iTextView;
  if (!view) return E_OUTOFMEMORY;
  *out = view;
  return S_OK;
}

HRESULT iTextView::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = UnkOf(this);
  } else if (IsEqualGuid(riid, IID_ITextView)) {
    *ppv = static_cast<ITextView *>(this);
  } else if (IsEqualGuid(riid, IID_ITextStyles) && styles) {
    // The style table is an object with its own reference count. Its QueryInterface has already
    // counted the reference, so this path must not reach the view's AddRef below.
    return styles->QueryInterface(riid, ppv);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// Drops the old source, the selection mark and the text before it looks at the new one. An object
// that is no ITextSource still gives S_OK but leaves the view without a source: Draw then paints
// nothing, and Measure fails.
HRESULT iTextView::SetSource(IUnknown *from) {
  ReleaseAndNull(source);
  selectionSet = false;
  if (!buffer) return S_OK;
  EmptyText();
  if (!from || FAILED(from->QueryInterface(IID_ITextSource, reinterpret_cast<void **>(&source)))) {
    source = nullptr;
    return S_OK;
  }
  const WCHAR *text = nullptr;
  UINT length = 0;
  if (SUCCEEDED(source->GetText(&text, &length)) && text) buffer->SetText(text, length);
  return S_OK;
}

// Callers check that layout is not null first. After true they must finish with EndOfUse, or with
// EndOfDrawing when drawing. ApplyRuns receives runs here, the list that IsInlineAt and
// GetTagRange search later, so their answers belong to the last prepared text.
bool iTextView::Prepare(HDC dc, const RECT &rectangle, bool drawing) {
  if (!layout->Prepare(buffer, styles, &rectangle, true)) return false;
  if (drawing) {
    layout->ApplyDefaultColours(styles);
    layout->SetState(iTextLayout::kDrawing);
  }
  layout->ApplyRuns(source, styles, dc, drawing, runs);
  return true;
}

HRESULT iTextView::Draw(HDC dc, const RECT *layoutRect, const RECT *clipRect, int dx, int dy) {
  if (!layoutRect || !clipRect) return E_POINTER;
  if (!layout || !buffer) return E_FAIL;
  HRESULT hr = S_OK;
  // The failure is kept in hr rather than returned, so that the text is emptied on this path too.
  if (!layout->HasRenderer()) {
    hr = E_FAIL;  // nothing to draw through
  } else if (source && Prepare(dc, *layoutRect, true)) {
    const RECT &l = *layoutRect, &c = *clipRect;
    // Rectangles that merely touch do not count as overlapping. Nothing is painted then, but the
    // prepared layout is still closed below.
    if (c.right > l.left && c.left < l.right && c.bottom > l.top && c.top < l.bottom) {
      POINT origin{0, 0};
      GetWindowOrgEx(dc, &origin);
      // A clip region is in device units, so the intersection is moved by dx and dy and the window
      // origin is taken off. With left edges 10 and 20, dx 5 and origin 8, the region starts at 20
      // + 5 - 8 = 17.
      HRGN clip = CreateRectRgn(std::max(l.left, c.left) + dx - origin.x, std::max(l.top, c.top) + dy - origin.y,
                                std::min(l.right, c.right) + dx - origin.x, std::min(l.bottom, c.bottom) + dy - origin.y);
      if (clip) {
        SelectClipRgn(dc, clip);
        // SelectClipRgn works with a copy, so the region can go at once.
        DeleteObject(clip);
      }
      layout->SetOffset(dx, dy);
      // Positions from before the last SetSource are not coloured, because SetSource clears the
      // mark.
      if (selectionSet) layout->ApplySelectionColours(styles);
      iTextRenderer *renderer = layout->Renderer();
      renderer->BeginDraw(dc, l.left, l.top);
      layout->DrawLayout();
      renderer->EndDraw(dc, l.left, l.top);
    }
    layout->EndOfDrawing();
  }
  // Every Draw needs its own SetSource.
  EmptyText();
  return hr;
}

// If the layout cannot place the position, the result is an empty rectangle with S_OK, so success
// alone does not prove that there is a caret to show.
HRESULT iTextView::GetCaretRect(HDC dc, const RECT *layoutRect, UINT position, RECT *out) {
  if (!out) return E_POINTER;
  if (!layout || !buffer || !layoutRect || !layout->HasRenderer()) return E_FAIL;
  *out = RECT{0, 0, 0, 0};
  if (!Prepare(dc, *layoutRect, false)) return E_FAIL;
  FLOAT x = 0, y = 0;
  DWRITE_HIT_TEST_METRICS metrics{};
  if (SUCCEEDED(layout->Layout()->HitTestTextPosition(position, FALSE, &x, &y, &metrics))) {
    UINT width = 0;
    FLOAT w = SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &width, 0) ? FLOAT(width) : 2.0f;
    // The caret is centred on the character edge: x 50 and width 2 give 49 to 51. Fractions are
    // cut off in the conversion to LONG.
    FLOAT left = x - w / 2;
    *out = RECT{LONG(left), LONG(y), LONG(left + w), LONG(y + metrics.height)};
  }
  layout->EndOfUse();
  return S_OK;
}

HRESULT iTextView::HitTest(HDC dc, const RECT *layoutRect, UINT x, UINT y, UINT *position, UINT *clusterStart) {
  if (!position) return E_POINTER;
  if (!layout || !buffer || !layout->HasRenderer()) return E_FAIL;
  if (!layoutRect || !Prepare(dc, *layoutRect, false)) return E_NOTIMPL;
  TEXT_CARET hit{0, 0, 0};
  // For a cluster at 4 hit on its trailing half with trailing 1, position becomes 5 while
  // clusterStart stays 4.
  bool inside = layout->HitTestPoint(FLOAT(x), FLOAT(y), &hit);
  // An empty text reports position 0.
  *position = hit.position + hit.trailing;
  if (clusterStart) *clusterStart = hit.position;
  layout->EndOfUse();
  // S_FALSE marks a point outside the text; both outs have been written all the same.
  return inside ? S_OK : S_FALSE;
}

// Must follow SetSource, which would otherwise clear the mark that Draw tests.
HRESULT iTextView::SetSelection(UINT anchor, UINT caret) {
  if (!layout) return E_FAIL;
  layout->SetSelection(anchor, caret);
  selectionSet = true;
  return S_OK;
}

// Puts the two ends in order: anchor 9 and caret 4 come back as 4 and 9. The outs are filled even
// when S_FALSE says that no selection was set since the last SetSource.
HRESULT iTextView::GetSelection(UINT *start, UINT *end) {
  if (!start || !end) return E_POINTER;
  if (!layout) return E_FAIL;
  UINT anchor = 0, caret = 0;
  layout->GetSelection(&anchor, &caret);
  *start = std::min(anchor, caret);
  *end = std::max(anchor, caret);
  return selectionSet ? S_OK : S_FALSE;
}

HRESULT iTextView::Measure(HDC dc, UINT width, UINT maxHeight, RECT *out) {
  if (!out) return E_POINTER;
  if (!source || !layout || !buffer || !layout->HasRenderer()) return E_FAIL;
  const WCHAR *text = nullptr;
  UINT length = 0;
  if (FAILED(source->GetText(&text, &length))) return E_FAIL;
  // The text is fetched again because Draw empties the buffer but keeps the source, so a Measure
  // after a Draw still has something to measure.
  buffer->SetText(text ? text : u"", text ? length : 0);
  // The layout width is capped at 32767; the requested width comes back in below, as the least
  // right edge.
  RECT rectangle{0, 0, LONG(std::min<UINT>(width, 0x7FFF)), 0};
  if (!Prepare(dc, rectangle, false)) return E_FAIL;
  DWRITE_TEXT_METRICS m{};
  layout->GetTextMetrics(&m);
  layout->EndOfUse();
  // Width 100 with text reaching to 130 reports 130, with text reaching to 40 it reports 100. The
  // height follows the text but stops at maxHeight.
  FLOAT right = std::max(FLOAT(width), m.left + m.width);
  UINT bottom = m.height > 0 ? UINT(m.height) : 0;
  *out = RECT{0, 0, LONG(right), LONG(std::min(bottom, maxHeight))};
  return S_OK;
}

// The binary search needs runs ordered by start. It finds the first run starting at or after the
// position, which counts only if it starts exactly there and has kind 1.
bool iTextView::IsInlineAt(UINT position) const {
  auto at = std::lower_bound(runs.begin(), runs.end(), position,
                             [](const TEXT_RUN &r, UINT p) { return UINT(r.start) < p; });
  return at != runs.end() && UINT(at->start) == position && at->kind == 1;
}

// The outs are set before any check, so without a source or text both are the position itself.
// That is also the answer after a Draw, which has emptied the buffer.
void iTextView::GetTagRange(UINT position, UINT *start, UINT *end) const {
  if (start) *start = position;
  if (end) *end = position;
  if (!source || !buffer) return;
  const WCHAR *text = nullptr;
  UINT length = buffer->GetText(&text);
  if (!length) return;
  int before = int(position), after = int(position);
  FindKindOneNeighbours(runs.data(), int(runs.size()), int(position), int(length), &before, &after);
  if (start) *start = UINT(before);
  if (end) *end = UINT(after);
}
