// Pane windows with size limits and a host that creates them, for the splitter tests.
#pragma once
#include <map>
#include <vector>
#include <win32/win32.h>

#include "windows/splitter.h"
#include "windows/wnd.h"

namespace wintest {

struct Limits {
  int minWidth = 0, maxWidth = 0x7FFFFFFF, minHeight = 0, maxHeight = 0x7FFFFFFF;
};

// A child window answering WM_GETMINMAXINFO with its limits; remembers the last wParam.
class LimitWnd : public bWnd {
 public:
  explicit LimitWnd(Limits limits) : limits(limits) {}
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override {
    if (message == WM_GETMINMAXINFO) {
      lastWParam = *wParam;
      auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
      info->ptMinTrackSize = POINT{limits.minWidth, limits.minHeight};
      info->ptMaxTrackSize = POINT{limits.maxWidth, limits.maxHeight};
      return;
    }
    bWnd::RouteMessage(message, wParam, lParam);
  }
  Limits limits;
  WPARAM lastWParam = 0;
};

// Creates a LimitWnd per pane id under `parent`, with limits preset by id.
class PaneHost : public vSplitterViewHost {
 public:
  explicit PaneHost(HWND parent) : parent(parent) {}
  ~PaneHost() {
    for (auto &w : windows) delete w.second;
  }
  HWND CreateView(UINT id, const RECT *rect) override {
    if (refuse) return nullptr;
    auto *window = new LimitWnd(limits[id]);
    RECT r = rect ? *rect : RECT{};
    window->Create(WS_CHILD | WS_VISIBLE, parent, 0, u"pane", r.left, r.top, r.right - r.left, r.bottom - r.top, id,
                   nullptr);
    delete windows[id];  // a pane made again under the same id
    windows[id] = window;
    return window->GetHwnd();
  }
  void ViewDestroyed(UINT) override {}
  void LayoutChanged(HWND view) override { layouts.push_back(view); }
  HRESULT GetPaneObject(UINT, IUnknown **) override { return E_NOINTERFACE; }

  HWND parent;
  bool refuse = false;
  std::map<UINT, Limits> limits;
  std::map<UINT, LimitWnd *> windows;
  std::vector<HWND> layouts;
};

}  // namespace wintest
