// CBlindGroupBox: the panel container drawn as a column of group boxes, scrolled by the
// wheel, coloured by the look and known to the object-identity query; and CNcGroupFrame, a
// titled group frame drawn in the non-client area of a window.
#pragma once
#include <win32/win32.h>

#include "interfaces/drawframe.h"
#include "windows/blind.h"
#include "windows/objinfo.h"
#include "windows/wheelscroll.h"

// {FB2FB7B8-D0A2-F7A3-A9BD-04C16431753C}
QV_DEFINE_GUID(CLSID_BlindGroupBox, 0xFB2FB7B8, 0xD0A2, 0xF7A3, 0xA9, 0xBD, 0x04, 0xC1, 0x64, 0x31, 0x75, 0x3C);

constexpr COLORREF kGroupCaptionColour = 0xD54600;

// Group-box styles.
enum { BGB_ETCHED = 1, BGB_FLAT = 2, BGB_CAPTIONBARS = 3 };

class CBlindGroupBox : public CBlind, public bWndUsability, public biObjectInfo, public IPersist {
 public:
  CBlindGroupBox(HINSTANCE instance, int indent);
  ~CBlindGroupBox() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetClassID(CLSID *clsid) override;

  using CBlind::Create;
  HWND Create(HWND parent, const RECT *rect, UINT id, int indent);
  // Takes colours, background and caption font from the host's look.
  void QueryDrawFrame(IUnknown *host);
  void SetStyle(DWORD s) { style = s; }
  DWORD Style() const { return style; }
  COLORREF CaptionColour() const { return captionColour; }
  int Indent() const { return indent; }

  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  void AdjustBodyRect(RECT *rect, Panel *record) override;
  void DrawPanel(HDC dc, const RECT *area, const RECT *body, const RECT *clip, Panel *record) override;
  void ScrollContent(HWND window, int dx, int dy, SCROLLINFO *horizontal, SCROLLINFO *vertical) override;

 private:
  DWORD style = BGB_ETCHED;
  COLORREF captionColour = kGroupCaptionColour;
  COLORREF lineColour;
  int indent;
  IDrawFrame *drawFrame = nullptr;
};

// The non-client part of a titled group frame, for any window that has one: the margins
// taken off the proposed client rectangle of WM_NCCALCSIZE, and the frame with the window's
// text (drawn with the frame-drawing object when there is one) painted into them.
void NcGroupFrameCalcSize(const RECT &margins, LPARAM lParam);
void NcGroupFramePaint(HWND window, const RECT &margins, int textHeight, IDrawFrame *frame);

// A titled frame in the non-client area of a window of this class.
class CNcGroupFrame : public bWnd {
 public:
  CNcGroupFrame();
  void SetDrawFrame(IDrawFrame *frame) { drawFrame = frame; }  // not held
  void SetTextHeight(int height) { textHeight = height; }
  const RECT &Margins() const { return margins; }

  void WmNcCalcSize(WPARAM *wParam, LPARAM *lParam);
  void WmNcDestroy(WPARAM *wParam, LPARAM *lParam);
  void WmNcPaint(WPARAM *wParam, LPARAM *lParam);

 private:
  RECT margins{4, 4, 4, 4};
  int textHeight = 0;
  int spare = 0;
  IDrawFrame *drawFrame = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[3];
};
