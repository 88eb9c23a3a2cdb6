// The working part of the text view: builds a text layout for one cell from the text
// buffer, the style table and the source's runs (fonts, colours, tags as inline objects),
// then draws it through the renderer, hit-tests a point or reports its metrics.
#pragma once
#include <vector>
#include <win32/dwrite.h>

#include "textview/renderer.h"
#include "textview/textdata.h"

// A tag while measuring and hit-testing: an empty box of the tag's size.
class iInlineBox final : public IDWriteInlineObject {
 public:
  explicit iInlineBox(SIZE size) : size(size) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ULONG(++refcount); }
  ULONG Release() override;
  HRESULT Draw(void *, IDWriteTextRenderer *, FLOAT, FLOAT, BOOL, BOOL, IUnknown *) override { return E_NOTIMPL; }
  HRESULT GetMetrics(DWRITE_INLINE_OBJECT_METRICS *metrics) override;
  HRESULT GetOverhangMetrics(DWRITE_OVERHANG_METRICS *) override { return E_NOTIMPL; }
  HRESULT GetBreakConditions(DWRITE_BREAK_CONDITION *before, DWRITE_BREAK_CONDITION *after) override;

 private:
  ~iInlineBox() = default;
  std::atomic<LONG> refcount{1};
  SIZE size;
};

// A tag while drawing: its picture as a GDI bitmap, drawn through the renderer's canvas.
class iInlineBitmap final : public IDWriteInlineObject, public IInlineBitmap {
 public:
  // Takes the bitmap (deleted with the object).
  explicit iInlineBitmap(HBITMAP bitmap);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ULONG(++refcount); }
  ULONG Release() override;
  HRESULT Draw(void *context, IDWriteTextRenderer *renderer, FLOAT x, FLOAT y, BOOL sideways, BOOL rightToLeft,
               IUnknown *effect) override;
  HRESULT GetMetrics(DWRITE_INLINE_OBJECT_METRICS *metrics) override;
  HRESULT GetOverhangMetrics(DWRITE_OVERHANG_METRICS *) override { return E_NOTIMPL; }
  HRESULT GetBreakConditions(DWRITE_BREAK_CONDITION *before, DWRITE_BREAK_CONDITION *after) override;
  HRESULT GetBitmap(HBITMAP *out) override;
  HRESULT GetBitmapInfo(UINT size, void *out) override;

  static constexpr UINT kInfoSize = 44;

 private:
  ~iInlineBitmap();
  std::atomic<LONG> refcount{1};
  HBITMAP bitmap;
  alignas(8) BYTE info[kInfoSize] = {};  // the BITMAP header as GetObject gives it
};
static_assert(sizeof(BITMAP) <= iInlineBitmap::kInfoSize);

// Where a hit lands: the caret record.
struct TEXT_CARET {
  UINT anchor, position, trailing;
};

// Makes the renderer of a layout; replaceable where a renderer cannot be had.
typedef HRESULT (*PFN_MAKE_RENDERER)(IDWriteFactory *factory, HWND window, iTextRenderer **out);

class iTextLayout final : public bUnk {
 public:
  enum State { kIdle = 0, kDrawing = 1, kPrepared = 2 };

  explicit iTextLayout(PFN_MAKE_RENDERER makeRenderer = iTextRenderer::Create);
  ~iTextLayout() override;

  // The layout for the buffer's text in the rectangle; 1 when one exists afterwards. No
  // layout without a renderer (resizing it is part of every preparation).
  int Prepare(iTextBuffer *buffer, iTextStyles *styles, const RECT *rectangle, bool keep);
  void ApplyDefaultColours(iTextStyles *styles);
  // The source's runs, recorded in `runs`; tags as pictures (renderInline) or empty boxes.
  void ApplyRuns(ITextSource *source, iTextStyles *styles, HDC dc, bool renderInline, std::vector<TEXT_RUN> &runs);
  void ApplySelectionColours(iTextStyles *styles);
  // Draws through the renderer with the drawing transform.
  HRESULT DrawLayout();
  // Whether the point lies on the text; the caret record where it lands.
  bool HitTestPoint(FLOAT x, FLOAT y, TEXT_CARET *caret);
  // The text metrics of the current layout; false without one.
  bool GetTextMetrics(DWRITE_TEXT_METRICS *metrics);
  // Width and height as the layout and the text need them; (0, 0) unless prepared or drawing.
  SIZE GetExtent();
  void EndOfUse();
  void EndOfDrawing();

  void SetSelection(UINT anchorAt, UINT caretAt) {
    anchor = anchorAt;
    caret = caretAt;
  }
  void GetSelection(UINT *anchorOut, UINT *caretOut) const {
    *anchorOut = anchor;
    *caretOut = caret;
  }
  void SetOffset(int dx, int dy) {
    offsetX = FLOAT(-dx);
    offsetY = FLOAT(-dy);
  }
  void SetWordWrap(bool on) { wordWrap = on; }
  void SetState(State s) { state = s; }
  State GetState() const { return state; }
  bool HasRenderer() const { return renderer != nullptr; }
  iTextRenderer *Renderer() const { return renderer; }
  IDWriteTextLayout *Layout() const { return layout; }
  UINT TextLength() const { return textLength; }

  // The size in DIPs a LOGFONTW height gives: positive heights as they are, others as
  // points at 96 DPI (floor(-height x 4 / 3)).
  static FLOAT FontSizeOf(LONG height);

 private:
  void ApplyDefaultFont(iTextStyles *styles);
  DWRITE_MATRIX Transform() const;

  iTextBuffer *buffer = nullptr;
  UINT textLength = 0;
  LONG fontStamp = 0, colourStamp = 0, textStamp = 0;
  IDWriteFactory *factory = nullptr;
  IDWriteGdiInterop *interop = nullptr;
  HWND window = nullptr;
  iTextRenderer *renderer = nullptr;
  IDWriteTextLayout *layout = nullptr;
  IDWriteTextFormat *format = nullptr;
  CTextEffect defaultEffect{false};
  FLOAT offsetX = 0, offsetY = 0;
  UINT anchor = 0, caret = 0;
  State state = kIdle;
  RECT rect{0, 0, 0, 0};
  bool wordWrap = false;
};
