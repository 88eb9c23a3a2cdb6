// Window and control helpers.
#include "windows/wndutil.h"

#include "interfaces/frame.h"
#include "interfaces/proppage.h"
#include "objects/unk.h"
#include "windows/cmdui.h"

HWND GetTopLevelWindow(HWND window) {
  while (window != nullptr && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0) {
    HWND parent = GetParent(window);
    if (parent == nullptr) break;
    window = parent;
  }
  return window;
}

int ChangeWindowStyle(HWND window, DWORD set, DWORD clear) {
  if (window == nullptr) return 0;
  DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  DWORD changed = (style & ~clear) | set;
  if (changed == style) return 0;
  SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(changed));
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  return 1;
}

void ForceForeground(HWND window) {
  if (window == nullptr) return;
  DWORD own = GetWindowThreadProcessId(window, nullptr);
  HWND foreground = GetForegroundWindow();
  DWORD other = foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr) : own;
  if (other == own) {
    SetForegroundWindow(window);
    return;
  }
  AttachThreadInput(other, own, TRUE);
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_ASYNCWINDOWPOS);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS);
  SetForegroundWindow(window);
  AttachThreadInput(other, own, FALSE);
}

int IsDialogClass(HWND window, WCHAR *buffer, int size) {
  WCHAR own[16];
  if (buffer == nullptr || size <= 0) buffer = own, size = 16;
  if (GetClassNameW(window, buffer, size) <= 0) return 1;
  return lstrcmpW(buffer, u"#32770") == 0 ? 0 : 1;
}

namespace {

struct TabStopWalk {
  TABSTOPS *stops;
  bool met;
};

bool VisitTabStop(HWND window, void *data) {
  auto *walk = static_cast<TabStopWalk *>(data);
  if (!IsWindowEnabled(window) || !IsWindowVisible(window)) return false;
  if (window == walk->stops->window) walk->met = true;
  DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  if ((style & (WS_CHILD | WS_TABSTOP)) != (WS_CHILD | WS_TABSTOP) || IsDialogClass(window, nullptr, 0) == 0) return true;
  TABSTOPS *stops = walk->stops;
  if (stops->first == nullptr) stops->first = window;
  stops->last = window;
  if (!walk->met) {
    stops->previous = window;
  } else if (stops->next == nullptr && window != stops->window) {
    stops->next = window;
  }
  return true;
}

}  // namespace

bool FindTabStops(HWND window, TABSTOPS *stops) {
  if (stops == nullptr) return false;
  stops->previous = stops->next = stops->first = stops->last = nullptr;
  HWND top = GetTopLevelWindow(window);
  if (top == nullptr) return false;
  TabStopWalk walk{stops, false};
  WalkWindowTreeCallbacks(top, VisitTabStop, nullptr, &walk);
  return walk.met;
}

void SelectComboItemByData(HWND combo, LPARAM value) {
  if (combo == nullptr) return;
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  LRESULT found = -1;
  for (LRESULT i = 0; i < count; ++i) {
    if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == value) {
      found = i;
      break;
    }
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
}

LPARAM GetComboSelData(HWND combo) {
  if (combo == nullptr) return 0;
  LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (selected < 0) return 0;
  return SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
}

namespace {

HTREEITEM NextItem(HWND tree, HTREEITEM item, UINT how) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

void WalkSiblings(HWND tree, HTREEITEM first, TVITEMW *item, PFN_TVVISIT pre, PFN_TVVISIT post, void *data) {
  for (HTREEITEM current = first; current != nullptr; current = NextItem(tree, current, TVGN_NEXT)) {
    item->hItem = current;
    TreeViewWalk(tree, item, pre, post, data);
  }
}

}  // namespace

void TreeViewWalk(HWND tree, TVITEMW *item, PFN_TVVISIT pre, PFN_TVVISIT post, void *data) {
  if (tree == nullptr || item == nullptr) return;
  if (item->hItem == TVI_ROOT) {
    WalkSiblings(tree, NextItem(tree, nullptr, TVGN_ROOT), item, pre, post, data);
    item->hItem = TVI_ROOT;
    return;
  }
  HTREEITEM self = item->hItem;
  item->mask |= TVIF_HANDLE;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item));
  if (pre != nullptr && pre(tree, item, data) == 0) return;
  WalkSiblings(tree, NextItem(tree, self, TVGN_CHILD), item, pre, post, data);
  item->hItem = self;
  if (post != nullptr) {
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item));
    post(tree, item, data);
  }
}

namespace {

struct ParamFind {
  LPARAM value;
  HTREEITEM found;
};

int VisitForParam(HWND, TVITEMW *item, void *data) {
  auto *find = static_cast<ParamFind *>(data);
  if (find->found != nullptr) return 0;
  if (item->lParam == find->value) {
    find->found = item->hItem;
    return 0;
  }
  return 1;
}

}  // namespace

HTREEITEM TreeViewFindItemByParam(HWND tree, LPARAM value) {
  TVITEMW item{};
  item.mask = TVIF_PARAM;
  item.hItem = TVI_ROOT;
  ParamFind find{value, nullptr};
  TreeViewWalk(tree, &item, VisitForParam, nullptr, &find);
  return find.found;
}

// ---- callback timers ----------------------------------------------------------------------------

namespace {

struct TimerNode {
  PFN_TIMERCALLBACK callback;
  void *data;
  UINT_PTR id;
  DWORD busy;
  TimerNode *next;
};

// Used from the user-interface thread only (the timers are thread timers).
TimerNode *g_timers = nullptr;

void Unlink(TimerNode *node) {
  for (TimerNode **link = &g_timers; *link != nullptr; link = &(*link)->next) {
    if (*link == node) {
      *link = node->next;
      KillTimer(nullptr, node->id);
      delete node;
      return;
    }
  }
}

void CALLBACK CallbackTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  TimerNode *node = g_timers;
  while (node != nullptr && node->id != id) node = node->next;
  if (node == nullptr) {
    KillTimer(nullptr, id);
    return;
  }
  if (node->busy & 1) return;
  node->busy |= 1;
  int done = node->callback(node->data);
  // The callback may have killed its own timer meanwhile.
  TimerNode *still = g_timers;
  while (still != nullptr && still != node) still = still->next;
  if (still == nullptr) return;
  if (done == 0) {
    node->busy &= ~1u;
  } else {
    Unlink(node);
  }
}

}  // namespace

int SetCallbackTimer(PFN_TIMERCALLBACK callback, void *data, UINT interval) {
  if (callback == nullptr) return 0;
  UINT_PTR id = SetTimer(nullptr, 0, interval, CallbackTimerProc);
  if (id == 0) return 0;
  g_timers = new TimerNode{callback, data, id, 0, g_timers};
  return 1;
}

int KillCallbackTimer(PFN_TIMERCALLBACK callback, void *data) {
  for (TimerNode *node = g_timers; node != nullptr; node = node->next) {
    if (node->callback == callback && node->data == data) {
      Unlink(node);
      return 1;
    }
  }
  return 0;
}

// ---- window texts -------------------------------------------------------------------------------

void GetWindowTextToArr(HWND window, tArr<WCHAR> &text) {
  UINT room = 256;
  for (;;) {
    text.SetSize(room);
    text[0] = 0;
    int length = window != nullptr ? GetWindowTextW(window, text.Items(), static_cast<int>(room)) : 0;
    if (length < 0) length = 0;
    if (static_cast<UINT>(length) < room - 1) {
      text.SetSize(static_cast<UINT>(length) + 1);
      text[static_cast<UINT>(length)] = 0;
      return;
    }
    room += 256;
  }
}

void GetDlgItemTextToArr(HWND dialog, int id, tArr<WCHAR> &text) {
  GetWindowTextToArr(dialog != nullptr ? GetDlgItem(dialog, id) : nullptr, text);
}

// ---- windows of objects --------------------------------------------------------------------------

namespace {

// The window of the object's IWindow, asked through riid first (null riid: the object itself).
HWND WindowThrough(IUnknown *object, const IID *through) {
  if (object == nullptr) return nullptr;
  IUnknown *step = object;
  if (through != nullptr) {
    step = nullptr;
    if (FAILED(object->QueryInterface(*through, reinterpret_cast<void **>(&step))) || step == nullptr) return nullptr;
  }
  HWND window = nullptr;
  IWindow *wnd = nullptr;
  if (SUCCEEDED(step->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&wnd))) && wnd != nullptr) {
    if (FAILED(wnd->GetWindow(&window))) window = nullptr;
    wnd->Release();
  }
  if (through != nullptr) step->Release();
  return window;
}

}  // namespace

HWND GetObjectWindow(IUnknown *object) {
  if (object == nullptr) return nullptr;
  if (HWND window = WindowThrough(object, nullptr)) return window;
  if (HWND window = WindowThrough(object, &IID_IFrameHost)) return window;
  IHostDepends *depends = nullptr;
  if (FAILED(object->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) || depends == nullptr)
    return nullptr;
  HWND window = nullptr;
  IWindow *hostWindow = nullptr;
  if (SUCCEEDED(depends->QueryHostInterface(IID_IWindow, reinterpret_cast<void **>(&hostWindow))) &&
      hostWindow != nullptr) {
    if (FAILED(hostWindow->GetWindow(&window))) window = nullptr;
    hostWindow->Release();
  }
  if (window == nullptr) {
    IFrameHost *frame = nullptr;
    if (SUCCEEDED(depends->QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) && frame != nullptr) {
      window = WindowThrough(frame, nullptr);
      frame->Release();
    }
  }
  depends->Release();
  return window;
}
