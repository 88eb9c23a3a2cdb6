// The text view's renderer: an offscreen bitmap render target that glyph runs are drawn into
// over a copy of what the window shows, with GDI for run backgrounds, lines and tag pictures.
#include "textview/renderer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "objects/unk.h"

namespace {

// Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2. A plain cast would cut
// towards zero and shift negative coordinates the other way.
int Round(FLOAT v) { return int(std::floor(v + 0.5f)); }

// Effects keep an opacity in the top byte, which GDI would read as a kind of colour reference.
// 0xFF0000FF becomes 0x0000FF, plain red.
COLORREF Rgb(COLORREF c) { return c & 0xFFFFFF; }

// Written as negated comparisons so that a NaN edge also counts as empty.
bool Empty(const D2D1_RECT_F &r) { return !(r.left < r.right) || !(r.top < r.bottom); }

// A memory DC with a bitmap selected, given back on every path.
class SelectedBitmap {
 public:
  SelectedBitmap(HDC compatible, HBITMAP bitmap) : dc(CreateCompatibleDC(compatible)) {
    if (dc) old = SelectObject(dc, bitmap);
  }
  ~SelectedBitmap() {
    if (!dc) return;
    // The bitmap must leave the DC before the DC goes: a bitmap can be selected into only one DC
    // at a time, and its owner cannot delete it while it is selected.
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  SelectedBitmap(const SelectedBitmap &) = delete;
  SelectedBitmap &operator=(const SelectedBitmap &) = delete;
  HDC dc;
  HGDIOBJ old = nullptr;
};

}  // namespace

// ---- CTextEffect ----

CTextEffect::~CTextEffect() {
  if (brush) DeleteObject(brush);
}

void CTextEffect::SetBackColor(COLORREF color) {
  backColor = color;
  hasBackColor = true;
  // The cached brush still has the old colour. Dropping it makes DrawGlyphRun create a new one on
  // the next run with this effect.
  if (brush) {
    DeleteObject(brush);
    brush = nullptr;
  }
}

HRESULT CTextEffect::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (!IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  *ppv = static_cast<IUnknown *>(this);
  AddRef();
  return S_OK;
}

ULONG CTextEffect::AddRef() { return counted ? ULONG(++refcount) : 1; }

ULONG CTextEffect::Release() {
  // An uncounted effect is a member of its layout, so it must never reach the delete below.
  if (!counted) return 0;
  LONG left = --refcount;
  if (left == 0) delete this;
  return ULONG(left);
}

// An effect of another class gives null as well. The result is borrowed: no reference is added.
CTextEffect *TextEffectOf(IUnknown *effect) { return effect ? dynamic_cast<CTextEffect *>(effect) : nullptr; }

// ---- creation ----

iTextRenderer::iTextRenderer(IDWriteFactory *factory, HWND window) : factory(factory), window(window) {
  factory->AddRef();
}

iTextRenderer::~iTextRenderer() {
  ResizeHandleTable(bitmapCache, 0);
  ReleaseAndNull(params);
  ReleaseAndNull(target);
  ReleaseAndNull(interop);
  factory->Release();
}

HRESULT iTextRenderer::Create(IDWriteFactory *factory, HWND window, iTextRenderer **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!factory) return E_POINTER;
  iTextRenderer *renderer = new (std::nothrow) iTextRenderer(factory, window);
  if (!renderer) return E_OUTOFMEMORY;
  HRESULT hr = renderer->Init();
  // The count starts at one, so this Release destroys the half-built renderer, and the caller's
  // pointer stays null.
  if (FAILED(hr)) {
    renderer->Release();
    return hr;
  }
  *out = renderer;
  return S_OK;
}

HRESULT iTextRenderer::Init() {
  HRESULT hr = factory->GetGdiInterop(&interop);
  if (FAILED(hr)) return hr;
  HDC dc = GetDC(window);
  RECT client{0, 0, 0, 0};
  if (window) GetClientRect(window, &client);
  hr = interop->CreateBitmapRenderTarget(dc, UINT32(client.right - client.left), UINT32(client.bottom - client.top),
                                         &target);
  if (dc) ReleaseDC(window, dc);
  if (FAILED(hr)) return hr;
  // One DIP is one pixel here, so layout coordinates can go to the GDI calls below without
  // scaling.
  target->SetPixelsPerDip(1.0f);
  UpdateMonitor();
  // The monitor step is judged by its outcome: without rendering parameters no glyph run could be
  // drawn, so creation fails.
  return params ? S_OK : E_FAIL;
}

HRESULT iTextRenderer::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // Both bases carry an IUnknown. It is always answered through ITextCanvas, because COM identity
  // needs the same pointer on every query.
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_ITextCanvas)) {
    *ppv = static_cast<ITextCanvas *>(this);
  } else if (IsEqualGuid(riid, IID_IDWriteTextRenderer)) {
    *ppv = static_cast<IDWriteTextRenderer *>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG iTextRenderer::Release() {
  LONG left = --refcount;
  if (left == 0) delete this;
  return ULONG(left);
}

// ---- ITextCanvas ----

HRESULT iTextRenderer::DrawBitmap(IUnknown *image, const D2D1_RECT_F *source, const D2D1_RECT_F *to) {
  if (!source || !to || Empty(*source) || Empty(*to) || !image) return E_FAIL;
  IInlineBitmap *picture = nullptr;
  if (FAILED(image->QueryInterface(IID_IInlineBitmap, reinterpret_cast<void **>(&picture)))) return E_FAIL;
  HBITMAP bitmap = nullptr;
  HRESULT hr = picture->GetBitmap(&bitmap);
  // The description comes as a 44-byte block with the BITMAP at its start.
  alignas(8) BYTE block[44] = {};
  if (SUCCEEDED(hr) && bitmap) hr = picture->GetBitmapInfo(sizeof block, block);
  BITMAP info;
  static_assert(sizeof info <= sizeof block);
  // Copied before the result is checked. The block starts zeroed, so the copy is defined even when
  // the query failed.
  std::memcpy(&info, block, sizeof info);
  picture->Release();
  if (FAILED(hr) || !bitmap) return E_FAIL;
  HDC into = memoryDc ? memoryDc : target->GetMemoryDC();
  SelectedBitmap from(into, bitmap);
  if (!from.dc) return E_FAIL;
  int x = Round(to->left), y = Round(to->top);
  int w = Round(to->right - to->left), h = Round(to->bottom - to->top);
  int sx = int(source->left), sy = int(source->top);
  // Below 32 bits there is no alpha channel, so the pixels are copied one to one at the target's
  // size. Pictures with 32 bits are stretched from the source's size to the target's and blended;
  // AC_SRC_ALPHA expects colours already multiplied by their alpha.
  if (info.bmBitsPixel < 32) {
    BitBlt(into, x, y, w, h, from.dc, sx, sy, SRCCOPY | NOMIRRORBITMAP);
  } else {
    int sw = int(source->right - source->left), sh = int(source->bottom - source->top);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(into, x, y, w, h, from.dc, sx, sy, sw, sh, blend);
  }
  return S_OK;
}

HRESULT iTextRenderer::FillRect(const D2D1_RECT_F *rect, IUnknown *effect) {
  CTextEffect *e = TextEffectOf(effect);
  // The fill takes the text colour, not the back colour, and cannot blend, so only nearly opaque
  // colours are accepted: 0xFF0000FF passes, 0x800000FF gives E_FAIL.
  if (!rect || !e || (e->textColor >> 24) < 0xE0) return E_FAIL;
  HDC dc = memoryDc ? memoryDc : target->GetMemoryDC();
  RECT r{Round(rect->left), Round(rect->top), Round(rect->right), Round(rect->bottom)};
  SetDCBrushColor(dc, Rgb(e->textColor));
  ::FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  return S_OK;
}

HRESULT iTextRenderer::BeginDraw(HDC dc, int x, int y) {
  memoryDc = target->GetMemoryDC();
  SetLayout(memoryDc, LAYOUT_BITMAPORIENTATIONPRESERVED);
  SetGraphicsMode(memoryDc, GM_ADVANCED);
  // Glyph edges are blended with the pixels already in the bitmap, so the window's content has to
  // be there first. Without a DC the bitmap keeps what it held.
  if (dc) {
    SIZE size{0, 0};
    target->GetSize(&size);
    BitBlt(memoryDc, 0, 0, size.cx, size.cy, dc, x, y, SRCCOPY | NOMIRRORBITMAP);
  }
  return S_OK;
}

HRESULT iTextRenderer::EndDraw(HDC dc, int x, int y) {
  HDC from = target->GetMemoryDC();
  // Windows leaves advanced mode only while the world transform is the identity, so a transform
  // given to SetTransform has to be reset before this call.
  SetGraphicsMode(from, GM_COMPATIBLE);
  SIZE size{0, 0};
  target->GetSize(&size);
  if (dc) BitBlt(dc, x, y, size.cx, size.cy, from, 0, 0, SRCCOPY | NOMIRRORBITMAP);
  return S_OK;
}

HRESULT iTextRenderer::Clear(COLORREF color) {
  HDC dc = target->GetMemoryDC();
  SIZE size{0, 0};
  target->GetSize(&size);
  RECT all{0, 0, size.cx, size.cy};
  SetDCBrushColor(dc, Rgb(color));
  ::FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  return S_OK;
}

HRESULT iTextRenderer::Resize(UINT width, UINT height) { return target->Resize(width, height); }

HRESULT iTextRenderer::UpdateMonitor() {
  HMONITOR now = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  // The monitor is recorded only after success, so a failed attempt is repeated on the next call.
  // A change repaints the window, since text already shown was drawn with the old parameters.
  if (params && now == monitor) return S_OK;
  ReleaseAndNull(params);
  HRESULT hr = factory->CreateMonitorRenderingParams(now, &params);
  if (FAILED(hr)) return hr;
  monitor = now;
  if (window) InvalidateRect(window, nullptr, FALSE);
  return S_OK;
}

HRESULT iTextRenderer::SetTransform(const DWRITE_MATRIX *m) {
  if (!m) return E_POINTER;
  // Glyphs follow the target's transform, while backgrounds, lines and pictures follow the DC's
  // world transform. Both must be equal: with dx = -10, a run at x = 50 and its background both
  // land at 40.
  HRESULT hr = target->SetCurrentTransform(m);
  if (FAILED(hr)) return hr;
  HDC dc = target->GetMemoryDC();
  XFORM x{m->m11, m->m12, m->m21, m->m22, m->dx, m->dy};
  // SetWorldTransform fails on a DC that is not in advanced mode.
  SetGraphicsMode(dc, GM_ADVANCED);
  SetWorldTransform(dc, &x);
  return S_OK;
}

HRESULT iTextRenderer::GetTransform(DWRITE_MATRIX *m) { return m ? target->GetCurrentTransform(m) : E_POINTER; }

HRESULT iTextRenderer::DrawLayout(IDWriteTextLayout *layout, const D2D1_POINT_2F *origin) {
  if (!layout) return S_OK;
  // There is no default effect here, so a glyph run is drawn only if its range carries a
  // CTextEffect. The context may live on the stack because Draw makes its callbacks before it
  // returns.
  TEXT_DRAW_CONTEXT context{this, nullptr};
  D2D1_POINT_2F at = origin ? *origin : D2D1_POINT_2F{0, 0};
  return layout->Draw(&context, this, at.x, at.y);
}

// ---- IDWriteTextRenderer ----

HRESULT iTextRenderer::IsPixelSnappingDisabled(void *, BOOL *disabled) {
  if (!disabled) return E_POINTER;
  *disabled = FALSE;
  return S_OK;
}

HRESULT iTextRenderer::GetCurrentTransform(void *, DWRITE_MATRIX *transform) {
  return transform ? target->GetCurrentTransform(transform) : E_POINTER;
}

HRESULT iTextRenderer::GetPixelsPerDip(void *, FLOAT *pixelsPerDip) {
  if (!pixelsPerDip) return E_POINTER;
  *pixelsPerDip = target->GetPixelsPerDip();
  return S_OK;
}

namespace {
// The run's own effect, else the context's default.
CTextEffect *EffectFor(void *context, IUnknown *effect) {
  CTextEffect *e = TextEffectOf(effect);
  if (!e && context) e = TextEffectOf(static_cast<TEXT_DRAW_CONTEXT *>(context)->defaultEffect);
  return e;
}
}  // namespace

HRESULT iTextRenderer::DrawGlyphRun(void *context, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode,
                                    const DWRITE_GLYPH_RUN *run, const DWRITE_GLYPH_RUN_DESCRIPTION *,
                                    IUnknown *effect) {
  CTextEffect *e = EffectFor(context, effect);
  if (!e || !run) return E_FAIL;
  if (e->hasBackColor && !e->brush) e->brush = CreateSolidBrush(Rgb(e->backColor));
  // A back colour with a zero top byte counts as transparent and paints nothing, even though the
  // brush exists.
  if (e->brush && (e->backColor >> 24) != 0 && run->fontFace) {
    FLOAT sum = 0;
    for (UINT32 i = 0; i < run->glyphCount; ++i) sum += run->glyphAdvances ? run->glyphAdvances[i] : 0;
    DWRITE_FONT_METRICS metrics{};
    run->fontFace->GetMetrics(&metrics);
    // Converts font design units to DIPs. With 2048 units per em and size 16, an ascent of 1900
    // becomes 14.84, so a baseline at 100 puts the top at 85. The fallback avoids a division by
    // zero.
    FLOAT s = run->fontEmSize / FLOAT(metrics.designUnitsPerEm ? metrics.designUnitsPerEm : 2048);
    // An odd bidi level runs right to left with its origin at the right edge: x = 100 and a width
    // of 30 cover 70 to 100 instead of 100 to 130.
    FLOAT left = (run->bidiLevel & 1) ? x - sum : x, right = (run->bidiLevel & 1) ? x : x + sum;
    RECT box{Round(left), Round(y - FLOAT(metrics.ascent) * s), Round(right), Round(y + FLOAT(metrics.descent) * s)};
    ::FillRect(target->GetMemoryDC(), &box, e->brush);
  }
  // Glyphs come after the box, which would otherwise cover them.
  return target->DrawGlyphRun(x, y, mode, run, params, Rgb(e->textColor), nullptr);
}

// Both callers resolve the effect first, so it is not null here.
HRESULT iTextRenderer::FillLine(FLOAT x, FLOAT y, FLOAT width, FLOAT offset, FLOAT thickness, IUnknown *effect) {
  RECT r{int(x), int(y + offset), int(x + width), int(y + offset + thickness)};
  // Truncation can swallow a thin line: y = 20, offset 1.3 and thickness 0.6 give 21 for both
  // edges. The bottom then becomes 22, one pixel high.
  if (r.bottom == r.top) r.bottom = r.top + 1;
  HDC dc = target->GetMemoryDC();
  CTextEffect *e = TextEffectOf(effect);
  SetBkColor(dc, Rgb(e->textColor));
  // With no characters, ETO_OPAQUE just fills the rectangle with the background colour set above,
  // so no brush is needed.
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, u"", 0, nullptr);
  return S_OK;
}

HRESULT iTextRenderer::DrawUnderline(void *context, FLOAT x, FLOAT y, const DWRITE_UNDERLINE *underline,
                                     IUnknown *effect) {
  CTextEffect *e = EffectFor(context, effect);
  if (!e || !underline) return E_FAIL;
  return FillLine(x, y, underline->width, underline->offset, underline->thickness, e);
}

HRESULT iTextRenderer::DrawStrikethrough(void *context, FLOAT x, FLOAT y, const DWRITE_STRIKETHROUGH *strikethrough,
                                         IUnknown *effect) {
  CTextEffect *e = EffectFor(context, effect);
  if (!e || !strikethrough) return E_FAIL;
  return FillLine(x, y, strikethrough->width, strikethrough->offset, strikethrough->thickness, e);
}

HRESULT iTextRenderer::DrawInlineObject(void *context, FLOAT x, FLOAT y, IDWriteInlineObject *object, BOOL, BOOL,
                                        IUnknown *effect) {
  if (!object) return E_FAIL;
  TEXT_DRAW_CONTEXT *given = static_cast<TEXT_DRAW_CONTEXT *>(context);
  IUnknown *used = effect ? effect : (given ? given->defaultEffect : nullptr);
  // The object gets the outer canvas and the resolved effect as its context, so a tag picture can
  // draw through the canvas and nested text inherits the colours.
  TEXT_DRAW_CONTEXT inner{given ? given->canvas : this, used};
  // The result is dropped, so an object that cannot draw, such as an iInlineBox answering
  // E_NOTIMPL, does not report a failure to the layout.
  object->Draw(&inner, this, x, y, FALSE, FALSE, used);
  return S_OK;
}
