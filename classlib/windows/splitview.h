// The split view: a child window that carries a splitter tree, lays its panes out, paints
// the bars, drags bars live and re-docks panes dragged onto other panes.
#pragma once
#include <vector>
#include <win32/win32.h>

#include "interfaces/drawframe.h"
#include "windows/splitter.h"
#include "windows/wnd.h"

class CSplitView : public bWnd, public CSplitter {
 public:
  CSplitView();
  ~CSplitView() override;

  HWND CreateWindowAt(HWND parent, const RECT *rect, vSplitterViewHost *host);
  // Lays all panes out for the client area; answers the changed nodes. grow: 0 as the
  // panes' limits were last read; kGrowTopLevel reads them again and first enlarges the
  // top-level window when the client area is below the tree's minimum; kFitLimits reads
  // them again and keeps the window's size.
  enum : int { kGrowTopLevel = 1, kFitLimits = 2 };
  int RecalcLayout(int grow);
  // 1 when added (the view owns the icon), 0 when the id has one already.
  int SetPaneIcon(UINT id, HICON icon) override;
  using CSplitter::Clear;
  void Clear();
  // Arrangement editing (0: off): the pane windows give way to their snapshot icons; when
  // editing ends they come back and the creator hears that the layout changed.
  void SetEditMode(DWORD mode);
  DWORD EditMode() const { return editMode; }
  HICON PaneIcon(UINT id) const;
  size_t PaneIconCount() const { return icons.size(); }
  void SetPaneFrames(int on) { paneFrames = on; }
  UINT ActivePane() const { return activePane; }
  bool Dragging() const { return dragged != nullptr; }
  vSplitterViewHost *Host() const { return host; }

  void DrawBar(HDC dc, const RECT *bar, const RECT *clip) override;
  void DrawBarH(HDC dc, const RECT *bar, const RECT *clip) override;
  void DrawPaneCaption(HDC dc, const RECT *pane, const RECT *clip, UINT id) override;
  virtual void EraseBackground(HDC dc, const RECT *rect);
  // Called for WM_SETCURSOR before the view sets its own cursor.
  virtual void CursorHook(HWND, UINT, UINT) {}

  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;

  // ---- handlers ----
  void WmWindowPosChanged(WPARAM *wParam, LPARAM *lParam);
  void WmGetMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  void WmEraseBkgnd(WPARAM *wParam, LPARAM *lParam);
  void WmSetCursor(WPARAM *wParam, LPARAM *lParam);
  void WmMouseMove(WPARAM *wParam, LPARAM *lParam);
  void WmLButtonDown(WPARAM *wParam, LPARAM *lParam);
  void WmLButtonUp(WPARAM *wParam, LPARAM *lParam);

 protected:
  // Stripes of 2 pixels inside `rect`, alternating from the top between two colours.
  static void DrawStripes(HDC dc, const RECT *rect, COLORREF a, COLORREF b);

 private:
  int LayoutAndMove(const RECT *area);
  void DragBar(POINT client);
  void EndDrag();
  void DragPane(CSplitter *pane);
  void GrowTopLevel(int needX, int needY);

  vSplitterViewHost *host = nullptr;
  int paneFrames = 0;
  UINT activePane = 0;
  std::vector<UINT> iconIds;
  std::vector<HICON> icons;
  HCURSOR cursor;
  DWORD state = 0;
  CSplitter *dragged = nullptr;
  POINT dragStart{};
  int startPos = 0;
  DWORD editMode = 0;

  static MessageMap map_;
  static MessageMapEntry entries_[25];
};

// A split view that draws its bars and background through the look; classic drawing
// without one.
class CSettingsSplitter : public CSplitView {
 public:
  CSettingsSplitter() = default;
  ~CSettingsSplitter() override;
  // Holds one reference to the frame drawing object (null: classic drawing).
  void SetDrawFrame(IDrawFrame *frame);
  IDrawFrame *DrawFrame() const { return drawFrame; }

  int GetBarWidth() override;
  void DrawBar(HDC dc, const RECT *bar, const RECT *clip) override;
  void DrawBarH(HDC dc, const RECT *bar, const RECT *clip) override;
  void EraseBackground(HDC dc, const RECT *rect) override;

 private:
  void DrawLine(HDC dc, const RECT &line, UINT state);
  IDrawFrame *drawFrame = nullptr;
};
