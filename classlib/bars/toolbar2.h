// CToolBar2: the owner-drawn toolbar with hot tracking, grey images of disabled buttons,
// delayed tips from the owner's command state and commands sent to the parent.
#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <vector>
#include <win32/win32.h>
#include "bars/shadow.h"
#include "image/dib.h"
#include "windows/wnd.h"

// One button as the owner describes it. The tip text is a wide string, or, below 0x10000,
// the offset of the string from the start of the descriptor array; 0 for none.
struct TOOLBUTTON2 {
  int image;
  int command;
  BYTE state;  // TBSTATE_CHECKED, TBSTATE_PRESSED, TBSTATE_ENABLED, TBSTATE_HIDDEN
  BYTE style;  // 1 separator
  BYTE ownerData[14];
  const WCHAR *text;
};
constexpr BYTE TOOLBUTTON2_SEPARATOR = 1;
static_assert(sizeof(TOOLBUTTON2) == 32 && offsetof(TOOLBUTTON2, text) == 24);

class CToolBar2 : public bWnd {
 public:
  static constexpr UINT kLeaveTimer = 100, kTipDelayTimer = 101, kTipEndTimer = 102;
  static constexpr UINT kLeaveEvery = 33, kTipDelay = 333, kTipShown = 2000;

  CToolBar2();
  ~CToolBar2() override;
  const MessageMap *GetMessageMap() override;
  // Sends the command of a released button to the parent (WM_COMMAND, lParam the toolbar).
  virtual void OnButton(int visibleIndex, int command);
  // A released enabled button: OnButton here.
  virtual void OnClick(int visibleIndex, int command);

  using bWnd::Create;
  // The toolbar window: a visible child named "toolbar" with an empty rectangle.
  bool Create(HWND parent);

  // Resets, copies descriptors and texts, builds the visible list and loads the strip.
  // A list whose block (descriptors and texts) would not fit in 32 bits leaves the strip empty.
  void SetButtons(const TOOLBUTTON2 *buttons, int count, HBITMAP bitmap, int imageCount, bool keepBitmap);
  // SetButtons, then the whole strip repainted with its background; 1.
  int SetButtonsAndRepaint(const TOOLBUTTON2 *buttons, int count, HBITMAP bitmap, int imageCount, bool keepBitmap);
  void SetImages(HBITMAP bitmap, bool keep);
  void Reset();
  // Reset, the minimum size 0 and the pool of answered tip texts emptied.
  void Clear();
  // The background from top (highlight) to bottom (face); the checked faces follow the face.
  void SetColors(COLORREF top, COLORREF bottom);
  void SetHotColor(COLORREF color);
  void SetPressedColor(COLORREF color);
  // Asks the owner for every button's state; mode 0 does nothing.
  void UpdateStates(HWND owner, UINT message, int mode);
  void DoUI(HWND owner, UINT message, int apply) { UpdateStates(owner, message, apply); }
  void SetButtonState(int visibleIndex, BYTE set, BYTE clear);
  void SetPressed(int visibleIndex);
  void SetHot(int visibleIndex);
  int HitTest(POINT point) const;
  RECT GetButtonRect(int visibleIndex) const;
  std::u16string GetTipText(int visibleIndex);
  void ShowTip(int visibleIndex, UINT delay);
  void HideTip();
  // Also ends the leave timer and releases an unlocked pressed button.
  void HideTipAndRelease();

  int VisibleCount() const { return int(visible.size()); }
  const TOOLBUTTON2 &VisibleButton(int visibleIndex) const { return buttons[size_t(visible[size_t(visibleIndex)])]; }
  // The button's own text (from the copied buffer), empty for none.
  std::u16string ButtonText(const TOOLBUTTON2 &button) const;
  // The tip text of a visible button (GetTipText).
  std::u16string ButtonText(int visibleIndex) { return GetTipText(visibleIndex); }

  void OnPaint(WPARAM *wParam, LPARAM *lParam);
  void OnMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  void OnLButtonDown(WPARAM *wParam, LPARAM *lParam);
  void OnLButtonUp(WPARAM *wParam, LPARAM *lParam);
  void OnMouseMove(WPARAM *wParam, LPARAM *lParam);
  void OnLeaveTimer(WPARAM *wParam, LPARAM *lParam);
  void OnTipDelayTimer(WPARAM *wParam, LPARAM *lParam);
  void OnTipEndTimer(WPARAM *wParam, LPARAM *lParam);

  std::vector<TOOLBUTTON2> buttons;
  std::u16string texts;  // every text, each ended by 0; offset 0 is the empty text
  std::vector<int> visible;
  CDib images, grey;
  int imageCount = 0;
  SIZE cell{16, 16};
  SIZE minimum{0, 0};
  int hot = -1, pressed = -1;
  COLORREF top, bottom, hotColor, pressedColor = 0, checkedDark, checkedLight;
  bool flat = false;
  CSimpleTip tip;
  std::set<std::u16string> tipPool;
  DWORD stateBits = 0;  // 1 leave timer runs, 2 press locked, 4 press in progress

 private:
  void RebuildVisible();
  void RepaintCell(int visibleIndex);
  void Release();
  void DrawCell(HDC dc, int visibleIndex, const RECT &cellRect);
  static MessageMap map_;
  static MessageMapEntry entries_[9];
};

// The editor's button strip is this toolbar.
using CButtonStrip = CToolBar2;
