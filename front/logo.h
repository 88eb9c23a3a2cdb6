// CWndLogo: the small window of the bottom row beside the status bar that shows the
// program's icon on the colours of the pane next to it; and the icon made from a colour and
// a mask bitmap of the interface texts, which the frame uses too.
#pragma once
#include <win32/win32.h>
#include "interfaces/drawframe.h"
#include "windows/wnd.h"

class bMultiLangModule;

// The icon made from colour bitmap `colour` and mask bitmap `mask` of the texts, null when
// the colour bitmap cannot be read; `size` (when given) gets the colour bitmap's size.
HICON MakeIconFromBitmaps(bMultiLangModule &texts, UINT colour, UINT mask, SIZE *size);

// Flag of CWndLogo::SetFlags: an etched line along the bottom edge.
constexpr DWORD kLogoEtchedBottom = 8;

class CWndLogo : public bWnd {
 public:
  CWndLogo(UINT colourBitmap, UINT maskBitmap);
  ~CWndLogo() override;
  const MessageMap *GetMessageMap() override;

  // The frame drawing comes from the parent object (none when it gives none).
  bool Create(IUnknown *parentObject, DWORD style, HWND parent, const RECT *rect);
  void SetColors(COLORREF first, COLORREF second);
  void SetFlags(DWORD value);

  COLORREF FirstColor() const { return first; }
  COLORREF SecondColor() const { return second; }
  DWORD Flags() const { return flags; }
  SIZE IconSize() const { return SIZE{iconWidth, iconHeight}; }
  HICON Icon() const { return icon; }
  IDrawFrame *DrawFrame() const { return drawFrame; }

  void OnEraseBkgnd(WPARAM *wParam, LPARAM *lParam);
  void OnPaint(WPARAM *wParam, LPARAM *lParam);
  void OnMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  void OnSize(WPARAM *wParam, LPARAM *lParam);
  void OnDestroy(WPARAM *wParam, LPARAM *lParam);

 private:
  void Repaint();
  void DropDrawFrame();

  IDrawFrame *drawFrame = nullptr;
  int iconWidth = 16, iconHeight = 16;
  COLORREF first = 0, second = 0;
  DWORD flags = 0;
  HICON icon = nullptr;
  static MessageMap map_;
  static MessageMapEntry entries_[5];
};
