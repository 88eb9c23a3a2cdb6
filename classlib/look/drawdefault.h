// iDrawFrameDefault: the built-in frame-drawing object of every module and the base of
// QVLook's looks. Plain GDI drawing with flat colours derived from the button face, sizes and
// fonts from the system, and an optional design file beside the module that carries it.
// A module whose host hands out no IDrawFrame makes one with CreateInstance (and keeps it:
// DrawFrameOf). QVLook's looks derive from it with asLook set, which keeps the few answers
// where the frame drawing module differs (see the constructor).
#pragma once
#include <interfaces/drawframe.h>
#include "look/lookfile.h"
#include "objects/unk.h"

// Modifier bits of look colour ids.
constexpr DWORD kColorModifierMask = 0xFC000000;
constexpr DWORD kColorIdMask = 0x03FFFFFF;
constexpr DWORD kColorDisabled = 0x04000000;
constexpr DWORD kColorDarken = 0x40000000;
constexpr DWORD kColorNoDarken = 0x20000000;
// Font roles (GetFontInfo): role 1 and roles with this bit are scaled to dialog points.
constexpr DWORD kFontDialogBit = 0x04000000;

// The module whose design file ("<module>.ini" beside it) the objects read and whose
// instance the measuring dialog uses: the one set here (QVLook's DllMain sets its own), else
// the module that carries this copy of the class library.
void SetDesignModule(HMODULE module);
HMODULE DesignModule();

// The host's IDrawFrame (through IHostDepends), else this module's built-in object, made
// once and kept; null only when neither can be had. The caller releases the answer.
IDrawFrame *DrawFrameOf(IUnknown *host);

class iDrawFrameDefault : public bUnk, public IDrawFrame {
 public:
  // asLook: the answers of QVLook's looks where they differ from the built-in object's:
  // saturation limited by the largest channel (not the blue one), font records chosen by
  // the whole index, border rings only on the sides the style names, and the progress bar's
  // area inset one pixel more.
  explicit iDrawFrameDefault(bool asLook = false);
  ~iDrawFrameDefault() override;

  // A new object for riid: it lives as long as the interface handed out.
  static HRESULT CreateInstance(REFIID riid, void **ppv);

  // IUnknown: IUnknown and IDrawFrame; everything else E_NOINTERFACE.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }

  // IDrawFrame
  HRESULT Initialize() override;
  HRESULT BeginDraw(const DRAW_CONTEXT *context) override;
  HRESULT EndDraw() override;
  HRESULT GetFrameMetrics(DWORD kind, const void *key, void *out, DWORD size) override;
  HRESULT GetFont(UINT index, HGDIOBJ *out) override;
  HRESULT GetFixedFont(UINT index, HGDIOBJ *out) override;
  HRESULT DrawBorder(RECT *rect, UINT edges, UINT flags) override;
  HRESULT DrawHorzScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) override;
  HRESULT DrawVertScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) override;
  HRESULT DrawControl(const RECT *rect, UINT kind, UINT state) override;
  HRESULT GetFrameWidths(DWORD style, DWORD exStyle, int *left, int *top, int *right, int *bottom) override;
  HRESULT DrawNonClientFrame(NC_FRAME *frame) override;
  HRESULT FillRect(const RECT *rect, COLORREF color, BYTE alpha) override;
  HRESULT FillArea(int x, int y, int width, int height, COLORREF color, BYTE alpha) override;
  HRESULT DrawGradient(const RECT *rect, COLORREF first, COLORREF second, BYTE alpha) override;
  HRESULT DrawGradientVert(const RECT *rect, COLORREF first, COLORREF second, BYTE alpha) override;
  HRESULT DrawGradientStops(const RECT *rect, const int *positions, const COLORREF *colors, UINT count,
                            BYTE alpha) override;
  HRESULT DrawGradientStopsVert(const RECT *rect, const int *positions, const COLORREF *colors, UINT count,
                                BYTE alpha) override;
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT ShadeColor(COLORREF color, COLORREF *out, int percent) override;
  HRESULT SaturateColor(COLORREF color, COLORREF *out, int saturation, int lightness) override;
  HRESULT BlendColors(COLORREF first, COLORREF second, COLORREF *out, int percent) override;

  // Own operations of the looks.
  virtual HRESULT DrawRoundFrame(const RECT *rect, int corner, COLORREF color);
  virtual HRESULT DrawBands(RECT *rect, int width, COLORREF left, COLORREF top, COLORREF right, COLORREF bottom,
                            BYTE alpha, UINT sides);
  virtual COLORREF GetColor(DWORD id);
  virtual COLORREF GetSystemColor(int index);
  virtual COLORREF ApplyColorModifiers(DWORD modifiers, COLORREF color);
  virtual double GetScale(DWORD id);
  virtual HRESULT GetFontInfo(DWORD role, LOGFONTW *out);
  virtual HRESULT GetMetricInt(DWORD id, int *out);
  virtual HRESULT GetMetric(DWORD id, double *out);

  IDrawFrame *AsDrawFrame() { return static_cast<IDrawFrame *>(this); }
  // For tests and the fuzz target: read this file instead of the one beside the module.
  void UseLookFile(const std::u16string &path);

 protected:
  enum : DWORD { kDrawing = 1, kZoomSet = 2, kMeasured = 4, kObjectsMade = 8 };

  // Drawing pieces the looks share (drawops.cpp, scrollbars.cpp, controls.cpp).
  HRESULT DrawProgress(int style, const RECT *rect, int percent, DWORD modifiers, BYTE alpha);
  HRESULT DrawBusy(const RECT *rect, int step);
  HRESULT DrawHeaderItem(const RECT *rect, UINT state);
  HRESULT DrawDefaultScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed, bool vertical);
  HRESULT DrawClassicScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed, bool vertical);
  HRESULT DrawDefaultControl(const RECT *rect, UINT kind, UINT state);
  // The frame in the order edge, caption, client/static edge, scroll bars; `clientEdge`
  // draws the client edge (the themed looks draw theirs in bands).
  HRESULT DrawFrameParts(NC_FRAME *frame, bool themedClientEdge);
  // A bottom-up 0x00RRGGBB buffer of the area onto the device: directly, or blended when translucent.
  HRESULT PutPixels(const RECT &area, const DWORD *pixels, BYTE alpha);
  HRESULT AlphaBlendBits(int x, int y, int width, int height, const DWORD *pixels, BYTE alpha);
  COLORREF ModifiedColor(DWORD modifiers, DWORD id) { return GetColor(modifiers | id); }

  // Colours of the default look, by id proper (colors.cpp).
  COLORREF BuiltInColor(DWORD id, DWORD modifiers);
  // The look file's colour of an id, or of its id proper with the modifiers applied.
  bool LookFileColor(DWORD id, COLORREF *out);

  // Initialize's work: fonts, zoom, measurements and cached objects afresh.
  void Reinitialize();
  void DeleteCachedObjects();
  void CreateCachedObjects();
  void ReadFonts();
  void ChooseFixedFace(const WCHAR *face);
  void ComputeZoom();
  void Measure();

  const bool lookForm;
  tLookFile lookFile;
  // Drawing context.
  HDC dc = nullptr;
  RECT clip{};
  DWORD contextFlags = 0;
  LONG values[2] = {0, 0};
  DWORD stateBits = 0;
  int dpi = 96;
  double zoom = 1.0;
  double dialogUnitFactor = 1.0;
  double heightRatio = 1.0;
  double fontSizeFactor = 1.0;
  LOGFONTW roles[8]{};
  // Background brush, normal font, bold font, fixed-pitch font, drawing-time object.
  HGDIOBJ cached[5] = {};
};
