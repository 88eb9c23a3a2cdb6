// Mouse-wheel scrolling of windows that keep their own scroll bars, the scroll-bar interface
// of custom controls, the touch-gesture mix-in and the edge state of self-framed controls.
#pragma once
#include <win32/win32.h>

// Mouse-wheel and tilt-wheel scrolling for any window with its own scroll bars.
class bWndWheelScroll {
 public:
  virtual ~bWndWheelScroll() = default;
  // Moves the content by (dx, dy) after the bars took their new positions.
  virtual void ScrollContent(HWND window, int dx, int dy, SCROLLINFO *horizontal, SCROLLINFO *vertical);
  // Lines of one wheel notch: page / 16.
  virtual int GetWheelLines(HWND window, int position, int page);
  virtual int GetWheelLinesH(HWND window, int position, int page);

  // WM_MOUSEWHEEL and WM_MOUSEHWHEEL; both answer 0.
  LRESULT OnMouseWheel(HWND window, WPARAM *wParam, LPARAM *lParam);
  LRESULT OnMouseHWheel(HWND window, WPARAM *wParam, LPARAM *lParam);
};

// Adds nothing; the name the windows that want wheel scrolling derive from.
class bWndUsability : public bWndWheelScroll {};

// The scroll-bar interface of custom controls. The control keeps a flag word and a copy of
// its scroll-bar style bits and hands them in through the two accessors.
class vScrollWnd {
 public:
  virtual ~vScrollWnd() = default;
  virtual BOOL ScrollWindow(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip);
  virtual BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO *info);
  virtual int SetScrollInfo(HWND window, int bar, const SCROLLINFO *info, BOOL redraw);
  virtual BOOL ShowScrollBar(HWND window, int bar, BOOL show);
  virtual DWORD GetScrollStyle();
  virtual int GetMetric(HWND window, int index);
  virtual BOOL GetClientRect(HWND window, RECT *rect);
  virtual int GetLineStep(HWND window, int page);
  virtual int GetLineStepV(HWND window, int page);
  virtual int GetPageStep(HWND window, int page);
  virtual int GetPageStepV(HWND window, int page);
  virtual void Reserved() {}

 protected:
  // Flag 8: a vertical scroll also invalidates the strip it uncovers.
  virtual DWORD &ScrollFlags() = 0;
  virtual DWORD &ScrollStyleCopy() = 0;
};

// The strip that a vertical content move of dy uncovers in `scroll`, shifted by dx and
// clipped to `clip`; false when there is none.
bool UncoveredStrip(const RECT &scroll, const RECT &clip, int dx, int dy, RECT *strip);

// Touch-gesture mix-in: pans a scrollable window by the pan gestures it receives, through
// the three virtual scroll operations below. The gesture functions are looked up by name at
// first use; where the system lacks them, WM_GESTURE is simply never handled.
class bTouch {
 public:
  using GetGestureFunction = BOOL (*)(HGESTUREINFO, PGESTUREINFO);
  using CloseGestureFunction = BOOL (*)(HGESTUREINFO);

  bTouch() = default;
  bTouch(const bTouch &) = delete;
  bTouch &operator=(const bTouch &) = delete;
  virtual ~bTouch();
  virtual void ScrollContent(HWND window, int dx, int dy, SCROLLINFO *horizontal, SCROLLINFO *vertical);
  virtual BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO *info);
  virtual int SetScrollInfo(HWND window, int bar, const SCROLLINFO *info, BOOL redraw);

  // WM_GESTURE goes to OnGesture; every other message is declined (false).
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
  // False when the gesture was not handled (no handle, no gesture functions, no record).
  bool OnGesture(HWND window, HGESTUREINFO handle);
  // Scrolls by (dx, dy) held within the scroll ranges; 0 when nothing moved.
  int PanBy(HWND window, int dx, int dy);
  // Binds the two gesture functions once; always 1 (a missing function is never called).
  int BindGestureFunctions();
  // Takes these functions in place of the system's (for hosts that deliver gestures
  // themselves); no library is loaded then.
  void UseGestureFunctions(GetGestureFunction get, CloseGestureFunction close);

 protected:
  DWORD gestureState = 0;  // the last gesture seen: 1 begin, 2 end, 4 pan, 0 none
  short startX = 0, startY = 0, lastX = 0, lastY = 0;
  HMODULE user32 = nullptr;
  bool functionsGiven = false;
  CloseGestureFunction closeGesture = nullptr;
  GetGestureFunction getGesture = nullptr;
};

// Non-client edge and scroll-bar state of controls that draw their own frame.
class wndEdged {
 public:
  struct ScrollBarState {
    DWORD flags = 0;
    int position = 0, page = 0, minimum = 0, maximum = 0;
  };
  virtual ~wndEdged() = default;
  virtual LONG_PTR GetStyle(HWND window);
  virtual COLORREF HighlightColor();
  virtual COLORREF ShadowColor();
  virtual COLORREF FaceColor();

  // style = set | (style & ~clear); a change of the edge bits (the low five) recalculates the
  // window's frame.
  DWORD SetEdgeStyle(HWND window, DWORD set, DWORD clear);
  DWORD EdgeStyle() const { return edgeStyle; }

 protected:
  DWORD edgeStyle = 32;
  DWORD flags = 0;
  ScrollBarState bars[2];
  RECT redraw{};
};
