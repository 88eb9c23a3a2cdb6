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

// A titled frame in the non-client area of a window over the window base W (bWnd, bDlg):
// four margins (4 pixels each at start) that a user widens for its caption line, and the
// height of the caption text, which the frame's top line runs through the middle of.
template <class W>
class tNcGroupFrame : public W {
 public:
  tNcGroupFrame() { this->LinkMessageMap(map_, entries_); }
  void SetDrawFrame(IDrawFrame *frame) { drawFrame = frame; }  // not held
  void SetTextHeight(int height) { textHeight = height; }
  int TextHeight() const { return textHeight; }
  void AddMargins(int left, int top, int right, int bottom) {
    margins.left += left;
    margins.top += top;
    margins.right += right;
    margins.bottom += bottom;
  }
  const RECT &Margins() const { return margins; }

  void WmNcCalcSize(WPARAM *, LPARAM *lParam) {
    NcGroupFrameCalcSize(margins, *lParam);
    this->SetResult(0);
  }
  void WmNcDestroy(WPARAM *, LPARAM *) {
    margins = RECT{4, 4, 4, 4};
    textHeight = 0;
    this->DefaultProcessing();
  }
  void WmNcPaint(WPARAM *, LPARAM *) {
    NcGroupFramePaint(this->hwnd, margins, textHeight, drawFrame);
    this->SetResult(0);
  }

 private:
  RECT margins{4, 4, 4, 4};
  int textHeight = 0;
  IDrawFrame *drawFrame = nullptr;

  static inline MessageMap map_{};
  static inline MessageMapEntry entries_[3] = {
      MapEntry(WM_NCCALCSIZE, &tNcGroupFrame::WmNcCalcSize),
      MapEntry(WM_NCDESTROY, &tNcGroupFrame::WmNcDestroy),
      MapEntry(WM_NCPAINT, &tNcGroupFrame::WmNcPaint),
  };
};

// The frame over a plain window.
using CNcGroupFrame = tNcGroupFrame<bWnd>;
