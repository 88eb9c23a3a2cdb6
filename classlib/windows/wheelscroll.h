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

// The scroll base of custom controls: turns a content rectangle into scroll-bar settings
// and scrolls by lines, pages and smoothly. It does not own the window; the deriving class
// hands it in on every call.
class vScrollWnd {
 public:
  enum : DWORD { kUpdating = 0x1, kNoHorizontal = 0x2, kNoVertical = 0x4, kInvalidateUncovered = 0x8 };
  virtual ~vScrollWnd() = default;
  // ScrollWindow; with flag 8 the strip a vertical move uncovers is invalidated too.
  virtual BOOL ScrollContent(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip);
  virtual BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO *info);
  virtual int SetScrollInfo(HWND window, int bar, const SCROLLINFO *info, BOOL redraw);
  // Records the bar in the shown-bars word, then the system call.
  virtual BOOL ShowScrollBar(HWND window, int bar, BOOL show);
  virtual DWORD GetShownBars();
  virtual int GetMetric(HWND window, int index);
  virtual BOOL GetClientRect(HWND window, RECT *rect);
  virtual int GetLineStep(HWND window, int page);
  virtual int GetLineStepV(HWND window, int page);
  virtual int GetPageStep(HWND window, int page);
  virtual int GetPageStepV(HWND window, int page);
  virtual void Reserved() {}

  // Sets both bars for the content rectangle; origin = offset - position per axis.
  void UpdateScrollBars(HWND window, const RECT *content, POINT *origin);
  // Moves one bar by the distance (clamped); unless noScroll, the content follows.
  int ScrollHorz(HWND window, int distance, POINT *origin, SCROLLINFO *info, BOOL noScroll);
  int ScrollVert(HWND window, int distance, POINT *origin, SCROLLINFO *info, BOOL noScroll);
  void ScrollBy(HWND window, int dx, int dy, POINT *origin);
  // In steps of an eighth of the distance with a 10 ms pause after each full step.
  void SmoothScroll(HWND window, int dx, int dy, POINT *origin);
  // The pixels a scroll code stands for on a bar.
  int ScrollAmount(HWND window, int bar, int code);
  // Forces the position into [minimum, maximum - page + 1]; new minus old position.
  static int ClampScrollPos(SCROLLINFO *info);

  DWORD scrollFlags = 0;
  POINT offset{};
  RECT margins{};
  DWORD shownBars = 0;

 protected:
  // The pause between two smooth-scroll steps; tests make it instant.
  virtual void StepPause() { Sleep(10); }

 private:
  int ScrollAxis(HWND window, int bar, int distance, POINT *origin, SCROLLINFO *info, BOOL noScroll);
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

// Non-client edges and own scroll bars of controls that draw their own frame. The deriving
// class calls HandleNcMessage first in its window procedure.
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
  // The edge bits in force: no bit of 0x1F means all four edges.
  DWORD Edges() const { return (edgeStyle & 0x1F) ? (edgeStyle & 0x1F) : 0x1E; }

  bool HandleNcMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
  // The stored bar records, as the system calls would answer them.
  BOOL GetBarInfo(HWND window, int bar, SCROLLINFO *info);
  int SetBarInfo(HWND window, int bar, const SCROLLINFO *info, BOOL redraw);
  LRESULT OnNcCalcSize(HWND window, RECT *rect, WPARAM wParam, LONG_PTR style);
  LRESULT OnNcHitTest(int x, int y, HWND window, LONG_PTR style);
  void OnNcPaint(HWND window);
  int OnNcLButtonDown(int x, int y, HWND window, LONG_PTR style);
  int TrackScrollBar(HWND window, WPARAM command, int part, int x, int y);
  // The bar part under a window point (window coordinates): 2/3 arrows, 4/5 page, 7 thumb.
  int BarPart(HWND window, int bar, POINT point, LONG_PTR style);

 protected:
  void PaintFrame(HWND window, HDC dc, const RECT &clip);
  // A bar's strip in window coordinates (the window rectangle moved to 0,0).
  RECT BarStrip(const RECT &window, int bar, LONG_PTR style) const;

  DWORD edgeStyle = 32;
  DWORD flags = 0;
  ScrollBarState bars[2];
  RECT redraw{};
  int trackPosition = 0;
};

// Colour helpers of the drawn frames and the grid.
COLORREF ScaleColorPercent(COLORREF color, int percent);
COLORREF ScaleColorBrightness(COLORREF color, int brightness);
int AverageBrightness(COLORREF color);
// An arrow button: direction 0 up, 1 down, 2 left, 3 right; state 0x100 disabled, 0x200
// pressed, 0x4000 flat, 0x10000 the face gradient turned; `frames` edge lines.
void DrawScrollArrow(HDC dc, const RECT &rect, int direction, DWORD state, int frames, COLORREF light,
                     COLORREF dark, COLORREF face);

// Turns the mouse wheel into scroll messages and runs the middle-button auto-scroll.
class wndWheel {
 public:
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
  // One timer tick of the auto-scroll: the line scrolls the cursor's distance asks for.
  void AutoScrollTick(HWND window, POINT cursor);
  POINT origin{};
  int accumulated[2] = {};

 private:
  void AutoScroll(HWND window);
};

// Holds the mouse during a drag: mouse messages stay in the queue for the drag loop, the
// window's own procedure still runs for everything else.
class CMouseCapture {
 public:
  enum : DWORD { kCancelled = 0x1, kLost = 0x2, kDragged = 0x4 };
  void Begin(HWND window, POINT *start, DWORD *keys);
  // 1 with a new pointer position; 0 when `endMessage` arrived or the capture ended.
  int WaitMove(UINT endMessage, POINT *point, DWORD *keys);
  void End();
  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window = nullptr;
  LONG_PTR savedUserData = 0;
  WNDPROC savedProc = nullptr;
  DWORD state = 0;
  POINT start{};
  DWORD startKeys = 0;
  CMouseCapture *next = nullptr;
};
