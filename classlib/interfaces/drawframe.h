// The frame drawing interface of the current look (IDrawFrame) and the records it takes.
// QVLook hands it out; windows and dialogs reach it through their host chain.
#pragma once
#include <win32/com.h>
#include <win32/gdi.h>
#include <win32/user.h>

QV_DEFINE_GUID(IID_IDrawFrame, 0x8063034F, 0x59CF, 0x40CF, 0x82, 0xF3, 0x76, 0x9C, 0xAB, 0x15, 0x00, 0x94);

// Flags of DRAW_CONTEXT.
#define DRAWCTX_DC 0x1       // the device context is valid
#define DRAWCTX_CLIP 0x2     // the clip rectangle is valid (else the DC's clip box)
#define DRAWCTX_VALUES 0x4   // the two integers are valid

// Handed to BeginDraw: the target of the drawing calls until EndDraw.
struct DRAW_CONTEXT {
  DWORD flags;
  HDC dc;
  RECT clip;
  LONG values[2];  // 0, 0 unless DRAWCTX_VALUES
};

// Flag of NC_FRAME: write the client rectangle back into `window`.
#define NCFRAME_CLIENTRECT 0x1

// Handed to DrawNonClientFrame: one window's non-client frame.
struct NC_FRAME {
  DWORD size;       // sizeof(NC_FRAME)
  DWORD flags;      // NCFRAME_*
  DWORD style;      // WS_*
  DWORD exStyle;    // WS_EX_*
  HWND hwnd;        // the window whose frame is drawn (may be null)
  HDC dc;           // the device context drawn into
  RECT window;      // device coordinates; the client rectangle on return with NCFRAME_CLIENTRECT
  DWORD active;     // non-zero: the caption is drawn active
  SCROLLINFO vert;  // the vertical scroll bar
  int vertPressed;  // its pressed part (0, 1 arrows, 2, 3 page areas, 5 thumb; else none)
  SCROLLINFO horz;  // the horizontal scroll bar
  int horzPressed;
};

// Query kinds of GetFrameMetrics used by the class library.
#define DFM_TEXTCOLOR 2      // key: system colour index; 4 bytes (COLORREF)
#define DFM_FILLCOLOR 3      // key: look colour id; 4 bytes (COLORREF)
#define DFM_ZOOM 4           // key 1; 8 bytes (double)
#define DFM_SPLITTERWIDTH 6  // no key; 4 bytes
#define DFM_INTERFACEFONT 7  // key 0; sizeof(LOGFONTW): the look's interface font
#define DFM_DIALOGFONT 8     // key DFM_DIALOGFONT_KEY; sizeof(LOGFONTW); lfHeight holds the point size
#define DFM_GLYPHSIZE 9      // key 5; 4 bytes
#define DFM_DIALOGFONT_KEY 0x4000000

// GetFont indexes.
#define DFF_BACKGROUND 0  // the dialog background brush
#define DFF_NORMAL 1      // the normal interface font
#define DFF_CAPTION 2     // the caption (bold) font
#define DFF_FIXED 3       // the fixed-pitch font

struct IDrawFrame : IUnknown {
  virtual HRESULT Initialize() = 0;
  virtual HRESULT BeginDraw(const DRAW_CONTEXT *context) = 0;
  virtual HRESULT EndDraw() = 0;
  // One value of the look: kind, pointer to the key (or null), out buffer and its size in bytes.
  virtual HRESULT GetFrameMetrics(DWORD kind, const void *key, void *out, DWORD size) = 0;
  // One of the look's GDI objects (owned by the draw frame; never deleted by the caller).
  virtual HRESULT GetFont(UINT index, HGDIOBJ *out) = 0;
  virtual HRESULT GetFixedFont(UINT index, HGDIOBJ *out) = 0;
  virtual HRESULT DrawBorder(RECT *rect, UINT edges, UINT flags) = 0;
  virtual HRESULT DrawHorzScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) = 0;
  virtual HRESULT DrawVertScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) = 0;
  virtual HRESULT DrawControl(const RECT *rect, UINT kind, UINT state) = 0;
  virtual HRESULT GetFrameWidths(DWORD style, DWORD exStyle, int *left, int *top, int *right, int *bottom) = 0;
  virtual HRESULT DrawNonClientFrame(NC_FRAME *frame) = 0;
  virtual HRESULT FillRect(const RECT *rect, COLORREF color, BYTE alpha) = 0;
  virtual HRESULT FillArea(int x, int y, int width, int height, COLORREF color, BYTE alpha) = 0;
  virtual HRESULT DrawGradient(const RECT *rect, COLORREF first, COLORREF second, BYTE alpha) = 0;
  virtual HRESULT DrawGradientVert(const RECT *rect, COLORREF first, COLORREF second, BYTE alpha) = 0;
  virtual HRESULT DrawGradientStops(const RECT *rect, const int *positions, const COLORREF *colors, UINT count,
                                    BYTE alpha) = 0;
  virtual HRESULT DrawGradientStopsVert(const RECT *rect, const int *positions, const COLORREF *colors, UINT count,
                                        BYTE alpha) = 0;
  virtual HRESULT Reserved1() = 0;  // E_NOTIMPL
  virtual HRESULT Reserved2() = 0;  // E_NOTIMPL
  // Lightens (percent > 0) or darkens (percent < 0).
  virtual HRESULT ShadeColor(COLORREF color, COLORREF *out, int percent) = 0;
  virtual HRESULT SaturateColor(COLORREF color, COLORREF *out, int saturation, int lightness) = 0;
  // Mixes the second colour into the first by percent.
  virtual HRESULT BlendColors(COLORREF first, COLORREF second, COLORREF *out, int percent) = 0;
};
