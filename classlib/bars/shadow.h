// CWndShadow: the soft layered shadow a popup (a tip window) casts, and CSimpleTip: the
// small popup that shows a button's tip text with such a shadow.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <win32/win32.h>
#include "windows/wnd.h"

typedef BOOL (*PFN_UPDATELAYEREDWINDOW)(HWND, HDC, POINT *, SIZE *, HDC, POINT *, COLORREF, BLENDFUNCTION *, DWORD);

class CWndShadow : public bWnd {
 public:
  CWndShadow();
  ~CWndShadow() override;

  // The shadow window over the owner's window rectangle, moved by the offset and grown by
  // the extension; shown without activation when the owner is visible. False when no
  // shadow can be drawn (no UpdateLayeredWindow) or the window could not be made.
  bool Create(HWND owner);
  void Destroy();
  void Reposition(HWND owner, UINT extraFlags);
  void OnOwnerPosChanged(HWND owner, const WINDOWPOS *position);
  // The shadow follows its owner's messages (made, shown, moved, hidden and destroyed with
  // it) and never takes them.
  void OnOwnerMessage(HWND owner, UINT message, WPARAM wParam, LPARAM lParam);
  // Makes the layered picture for the owner's shape; false when nothing was put.
  bool Paint(HWND owner);
  bool Render(HWND owner) { return Paint(owner); }
  // The owner's window rectangle moved by the offset and grown by the extension.
  RECT GetShadowRect(HWND owner) const;

  // The premultiplied top-down BGRA pixels of a shadow of width x height whose source
  // alpha plane (opacity where the owner lies, 0 elsewhere) is given.
  static std::vector<uint32_t> ShadePixels(const std::vector<BYTE> &source, int width, int height, int extX,
                                           int extY, int offX, int offY, BYTE opacity, COLORREF color);

  void OnPaint(WPARAM *wParam, LPARAM *lParam);
  void OnMouseActivate(WPARAM *wParam, LPARAM *lParam);
  void OnHitTest(WPARAM *wParam, LPARAM *lParam);

  PFN_UPDATELAYEREDWINDOW updateLayered;
  SIZE extension{5, 5};
  SIZE offset{3, 3};
  BYTE opacity = 160;
  COLORREF color = RGB(0, 0, 0);
  SIZE lastSize{0, 0};

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[4];
};

class CSimpleTip : public bWnd {
 public:
  CSimpleTip();
  ~CSimpleTip() override;

  // Keeps position and text, computes the rectangle, creates the window when needed and
  // shows it topmost without activation.
  void Show(HWND owner, int x, int y, const WCHAR *text);
  // Show; 1 when the tip window is shown.
  int ShowAt(HWND owner, int x, int y, const WCHAR *text);
  // Hiding a tip destroys its window (and its shadow's).
  void Destroy();
  void SetMargins(int left, int top, int right, int bottom) { margins = RECT{left, top, right, bottom}; }
  // The corner ellipse of the tip's region; 0, 0 for square corners.
  void SetRoundCorners(int width, int height) { corner = SIZE{width, height}; }
  // The window rectangle for the asked position and text: measured in the tip's font,
  // margins added, moved onto the nearest work area.
  RECT ComputeRect(int x, int y, const WCHAR *text);

  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  const MessageMap *GetMessageMap() override;

  void OnEraseBackground(WPARAM *wParam, LPARAM *lParam);
  void OnPaint(WPARAM *wParam, LPARAM *lParam);
  void OnPosChanging(WPARAM *wParam, LPARAM *lParam);
  void OnHitTest(WPARAM *wParam, LPARAM *lParam);
  void OnCreate(WPARAM *wParam, LPARAM *lParam);

  CWndShadow shadow;
  POINT asked{0, 0};
  std::u16string text;
  RECT margins{8, 2, 8, 2};
  UINT format = 0x850;
  HFONT font = nullptr;
  SIZE corner{0, 0};

 private:
  void MakeRegion();
  static MessageMap map_;
  static MessageMapEntry entries_[7];
};
