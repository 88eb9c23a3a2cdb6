// The editor's text view of one grid cell: the view (ITextView), its style table
// (ITextStyles), what a cell's content offers it (ITextSource), the drawing surface of its
// renderer (ITextCanvas) and the tag pictures drawn into it (IInlineBitmap).
#pragma once
#include <win32/com.h>
#include <win32/dwrite.h>
#include <win32/gdi.h>

struct SEGMENT_STYLE;

QV_DEFINE_GUID(IID_ITextView, 0x21FF91B3, 0xA586, 0xFA28, 0xAF, 0x15, 0xCF, 0x0F, 0xCE, 0x43, 0xBA, 0xFC);
QV_DEFINE_GUID(IID_ITextStyles, 0x092FACB2, 0xCC86, 0x4B5E, 0x99, 0x13, 0x08, 0x4F, 0xB5, 0xEC, 0x04, 0x6F);
QV_DEFINE_GUID(IID_ITextSource, 0x221A5DE7, 0x71C5, 0xA501, 0xA0, 0x51, 0xA0, 0xCC, 0x9C, 0x5F, 0xC9, 0x0C);
QV_DEFINE_GUID(IID_ITextCanvas, 0xBB261917, 0x0993, 0x5DA1, 0xB4, 0x96, 0x16, 0x9B, 0x03, 0xD1, 0xF2, 0xC3);
QV_DEFINE_GUID(IID_IInlineBitmap, 0x27BCA82D, 0xFAB2, 0x6DB3, 0xB0, 0xB5, 0xFA, 0x31, 0x83, 0x61, 0x09, 0x11);

// Mask bits of a style or run as the text view reads them (not the document's STYLE_* bits).
enum : uint32_t {
  TEXTSTYLE_FONT = 0x1,
  TEXTSTYLE_TEXTCOLOR = 0x2,
  TEXTSTYLE_BACKCOLOR = 0x4,
  TEXTSTYLE_EXTRA = 0x8,
  TEXTSTYLE_INLINE = 0x100,  // runs only: the run is one inline object (a tag)
};

// A cell's content: its text, its formatting runs and its inline objects (tags).
struct ITextSource : IUnknown {
  // The text (no closing zero needed) and its length in UTF-16 units.
  virtual HRESULT GetText(const WCHAR **text, UINT *length) = 0;
  virtual HRESULT Reserved4() = 0;
  // Run `index` (0, 1, 2, ...; anything but S_OK ends the list) over characters start to
  // end - 1; `defaults` is the view's style 0.
  virtual HRESULT GetRun(UINT index, SEGMENT_STYLE *run, UINT *start, UINT *end, const SEGMENT_STYLE *defaults) = 0;
  // Draws the inline object of a run at (x, y) into a memory DC of MeasureInline's size.
  virtual HRESULT DrawInline(HDC memoryDc, int x, int y, UINT start, UINT length) = 0;
  virtual HRESULT MeasureInline(HDC dc, UINT start, UINT length, SIZE *size, int *baseline) = 0;
};

// The default style (0) and the selection style (1) of a text view.
struct ITextStyles : IUnknown {
  // Copies the parts the style's mask names into style 0; a null style changes nothing.
  virtual HRESULT SetDefaultStyle(const SEGMENT_STYLE *style) = 0;
  // Not offered: E_FAIL when both arguments are given, else E_POINTER.
  virtual HRESULT AddStyle(const SEGMENT_STYLE *style, UINT *index) = 0;
  // Style `index` with the parts its mask lacks taken from style 0 (the mask as stored).
  virtual HRESULT GetStyle(UINT index, SEGMENT_STYLE *out) = 0;
  // Not offered (E_NOTIMPL).
  virtual HRESULT Reserved6() = 0;
  virtual HRESULT Reserved7() = 0;
  virtual HRESULT Reserved8() = 0;
  virtual HRESULT Reserved9() = 0;
  virtual HRESULT Reserved10() = 0;
  virtual HRESULT Reserved11() = 0;
  virtual HRESULT Reserved12() = 0;
};

// Measures, draws and hit-tests the text of one cell; SetSource comes before each use.
struct ITextView : IUnknown {
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT SetSource(IUnknown *source) = 0;
  virtual HRESULT Draw(HDC dc, const RECT *layoutRect, const RECT *clipRect, int dx, int dy) = 0;
  virtual HRESULT GetCaretRect(HDC dc, const RECT *layoutRect, UINT position, RECT *out) = 0;
  virtual HRESULT HitTest(HDC dc, const RECT *layoutRect, UINT x, UINT y, UINT *position, UINT *clusterStart) = 0;
  virtual HRESULT SetSelection(UINT anchor, UINT caret) = 0;
  virtual HRESULT GetSelection(UINT *start, UINT *end) = 0;
  virtual HRESULT Reserved10() = 0;
  virtual HRESULT Measure(HDC dc, UINT width, UINT maxHeight, RECT *out) = 0;
  // A value of a style (kind 0 to 3) into a buffer of *size bytes. Not offered (E_NOTIMPL):
  // callers keep their own defaults.
  virtual HRESULT GetStyleValue(UINT style, UINT kind, void *out, UINT *size) = 0;
};

// The drawing context a text layout is drawn with: the canvas and the effect of ranges
// that carry none.
struct TEXT_DRAW_CONTEXT {
  struct ITextCanvas *canvas;
  IUnknown *defaultEffect;
};

// The renderer's own operations: its offscreen bitmap and what is drawn into it.
struct ITextCanvas : IUnknown {
  // The GDI bitmap of an IInlineBitmap image from source into target: copied unscaled
  // below 32 bits, alpha-blended at 32. E_FAIL for empty rectangles or no bitmap.
  virtual HRESULT DrawBitmap(IUnknown *image, const D2D1_RECT_F *source, const D2D1_RECT_F *target) = 0;
  // Fills in the effect's text colour when its alpha is 0xE0 or more, else E_FAIL.
  virtual HRESULT FillRect(const D2D1_RECT_F *rect, IUnknown *effect) = 0;
  // Copies the offscreen size of pixels from dc at (x, y) into the bitmap (none for a null dc).
  virtual HRESULT BeginDraw(HDC dc, int x, int y) = 0;
  // Copies the whole bitmap to dc at (x, y).
  virtual HRESULT EndDraw(HDC dc, int x, int y) = 0;
  virtual HRESULT Clear(COLORREF color) = 0;
  virtual HRESULT Resize(UINT width, UINT height) = 0;
  virtual HRESULT UpdateMonitor() = 0;
  virtual HRESULT SetTransform(const DWRITE_MATRIX *m) = 0;
  virtual HRESULT GetTransform(DWRITE_MATRIX *m) = 0;
  virtual HRESULT DrawLayout(IDWriteTextLayout *layout, const D2D1_POINT_2F *origin) = 0;
};

// A tag picture: its GDI bitmap and the bitmap's description (a BITMAP in a 44-byte block).
struct IInlineBitmap : IUnknown {
  virtual HRESULT GetBitmap(HBITMAP *out) = 0;
  virtual HRESULT GetBitmapInfo(UINT size, void *out) = 0;
};
