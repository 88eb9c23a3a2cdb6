// The text view's renderer: glyph runs, run backgrounds, lines and tag pictures drawn into
// an offscreen GDI bitmap (a bitmap render target), and the drawing effect of text ranges.
#pragma once
#include <atomic>
#include <vector>
#include <win32/dwrite.h>
#include <win32/gdi.h>

#include "interfaces/textview.h"
#include "windows/viewhelpers.h"

// The colours of a text range. Effects of runs and selections are counted; the one a layout
// embeds for its whole text is not (AddRef answers 1, Release 0).
class CTextEffect final : public IUnknown {
 public:
  explicit CTextEffect(bool counted) : counted(counted) {}
  ~CTextEffect();
  CTextEffect(const CTextEffect &) = delete;
  CTextEffect &operator=(const CTextEffect &) = delete;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  void SetTextColor(COLORREF color) {
    textColor = color;
    hasTextColor = true;
  }
  void SetBackColor(COLORREF color);

  COLORREF textColor = 0, backColor = 0;
  bool hasTextColor = false, hasBackColor = false;
  HBRUSH brush = nullptr;  // the back colour's, made by the renderer on first use

 private:
  bool counted;
  std::atomic<LONG> refcount{1};
};

// The effect behind an effect argument of the renderer's callbacks, or null.
CTextEffect *TextEffectOf(IUnknown *effect);

class iTextRenderer final : public ITextCanvas, public IDWriteTextRenderer {
 public:
  // A renderer drawing for the factory, with the reference window's DC and monitor. A
  // failing step gives its error and a null renderer.
  static HRESULT Create(IDWriteFactory *factory, HWND window, iTextRenderer **out);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ULONG(++refcount); }
  ULONG Release() override;

  // ITextCanvas
  HRESULT DrawBitmap(IUnknown *image, const D2D1_RECT_F *source, const D2D1_RECT_F *target) override;
  HRESULT FillRect(const D2D1_RECT_F *rect, IUnknown *effect) override;
  HRESULT BeginDraw(HDC dc, int x, int y) override;
  HRESULT EndDraw(HDC dc, int x, int y) override;
  HRESULT Clear(COLORREF color) override;
  HRESULT Resize(UINT width, UINT height) override;
  HRESULT UpdateMonitor() override;
  HRESULT SetTransform(const DWRITE_MATRIX *m) override;
  HRESULT GetTransform(DWRITE_MATRIX *m) override;
  HRESULT DrawLayout(IDWriteTextLayout *layout, const D2D1_POINT_2F *origin) override;

  // IDWriteTextRenderer
  HRESULT IsPixelSnappingDisabled(void *context, BOOL *disabled) override;
  HRESULT GetCurrentTransform(void *context, DWRITE_MATRIX *transform) override;
  HRESULT GetPixelsPerDip(void *context, FLOAT *pixelsPerDip) override;
  HRESULT DrawGlyphRun(void *context, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode, const DWRITE_GLYPH_RUN *run,
                       const DWRITE_GLYPH_RUN_DESCRIPTION *description, IUnknown *effect) override;
  HRESULT DrawUnderline(void *context, FLOAT x, FLOAT y, const DWRITE_UNDERLINE *underline,
                        IUnknown *effect) override;
  HRESULT DrawStrikethrough(void *context, FLOAT x, FLOAT y, const DWRITE_STRIKETHROUGH *strikethrough,
                            IUnknown *effect) override;
  HRESULT DrawInlineObject(void *context, FLOAT x, FLOAT y, IDWriteInlineObject *object, BOOL sideways,
                           BOOL rightToLeft, IUnknown *effect) override;

  // The offscreen bitmap's memory DC (null before the first BeginDraw).
  HDC MemoryDC() const { return memoryDc; }

 private:
  iTextRenderer(IDWriteFactory *factory, HWND window);
  ~iTextRenderer();
  HRESULT Init();
  HRESULT FillLine(FLOAT x, FLOAT y, FLOAT width, FLOAT offset, FLOAT thickness, IUnknown *effect);

  std::atomic<LONG> refcount{1};
  IDWriteFactory *factory;
  IDWriteGdiInterop *interop = nullptr;
  IDWriteBitmapRenderTarget *target = nullptr;
  IDWriteRenderingParams *params = nullptr;
  HWND window;
  HDC memoryDc = nullptr;
  HMONITOR monitor = nullptr;
  // Pictures of image paths the text view does not take: {object, GDI object} pairs.
  std::vector<HANDLE_ENTRY> bitmapCache;
};
