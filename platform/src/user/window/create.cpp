// CreateWindowExW: WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE,
// WM_MOVE, WM_PARENTNOTIFY, then showing for WS_VISIBLE.
#include <algorithm>

#include "user/backend/backend.h"
#include "user/message/broadcast.h"
#include "user/message/hooks.h"
#include "user/message/queue.h"
#include "user/window/classes.h"
#include "user/window/geometry.h"
#include "user/window/tree.h"
#include <win32/error.h>
#include <win32/menu.h>
#include <win32/sysmetrics.h>
#include <win32/userinput.h>

namespace qv::user {
namespace {

// Builds a window in stages: find the class and parent, fix the position, create the object and
// its handle, then let hooks and the window procedure see it. The CREATESTRUCTW is shared by these
// stages, so changes a hook makes to position or size take effect. Messages are sent with the lock
// released, and their handlers may destroy the window, so the code looks the handle up again
// afterwards. A refusal after the handle exists goes through Discard. Message-only windows hang
// below a hidden root that MessageRoot makes on first use.
LRESULT CALLBACK MessageRootProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Where CW_USEDEFAULT puts a new overlapped window: a cascade over the work area.
void DefaultPlace(CREATESTRUCTW &cs) {
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  static int cascade = 0;
  int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  // A default x makes y default too, whatever the caller passed. With a step of 27, the fourth
  // window is offset by 81 both ways, and the eleventh starts again at the corner.
  if (cs.x == CW_USEDEFAULT) {
    int k = cascade++ % 10;
    cs.x = mi.rcWork.left + k * step;
    cs.y = mi.rcWork.top + k * step;
  }
  // A default width likewise replaces the height. A work area of 1920 by 1040 gives a window of
  // 1440 by 780.
  if (cs.cx == CW_USEDEFAULT) {
    cs.cx = (mi.rcWork.right - mi.rcWork.left) * 3 / 4;
    cs.cy = (mi.rcWork.bottom - mi.rcWork.top) * 3 / 4;
  }
}

WindowPtr NewWindow(const std::shared_ptr<WndClass> &cls, const CREATESTRUCTW &cs, HWND parent, HWND owner) {
  auto w = std::make_shared<Window>();
  w->cls = cls;
  w->thread = CurrentThread();
  w->parent = parent;
  w->owner = owner;
  // The window starts hidden whatever was asked; Create shows it at the end through ShowWindow,
  // after the creation messages.
  w->style = static_cast<DWORD>(cs.style) & ~WS_VISIBLE;
  w->exStyle = cs.dwExStyle;
  // Neither child nor popup means overlapped, and such a window gets a caption even if the caller
  // left it out.
  if (!(w->style & (WS_CHILD | WS_POPUP))) w->style |= WS_CAPTION | WS_CLIPSIBLINGS;
  if ((w->exStyle & WS_EX_DLGMODALFRAME) || (w->style & (WS_DLGFRAME | WS_THICKFRAME)))
    w->exStyle |= WS_EX_WINDOWEDGE;
  w->proc = cls->proc;
  w->instance = cs.hInstance;
  // One field serves two purposes: a child's number, or the menu handle of any other window, which
  // GetMenu reads back.
  w->id = reinterpret_cast<LONG_PTR>(cs.hMenu);
  w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
  // This rectangle is provisional. Create sets it again after the hooks and the size limits.
  w->window = {cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
  w->client = w->window;
  w->normal = w->window;
  // Keyboard cues are the top-level window's: a new child shows them as its parent does.
  if (Window *p = (cs.style & WS_CHILD) ? Get(parent) : nullptr) w->uiState = p->uiState;
  return w;
}

// The error is set after DestroyWindow so that nothing run during destruction can replace it.
void Discard(HWND hwnd) {
  DestroyWindow(hwnd);
  SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
}

// Climbs from the window to its ancestors, telling each about the original window and its number.
// For a button in a panel in a dialog, first the panel and then the dialog hear of the button. The
// climb ends at the first window that is not a child or that has WS_EX_NOPARENTNOTIFY. The lock is
// dropped for each send, since the parent's procedure runs then.
void NotifyParents(HWND hwnd, UINT event) {
  HWND cur = hwnd;
  LONG_PTR id;
  {
    Guard g(Lock());
    Window *w = Get(hwnd);
    if (!w) return;
    id = w->id;
  }
  for (;;) {
    HWND parent;
    {
      Guard g(Lock());
      Window *w = Get(cur);
      if (!w || !(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
      parent = w->parent;
    }
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id), reinterpret_cast<LPARAM>(hwnd));
    cur = parent;
  }
}

}  // namespace

HWND MessageRoot() {
  static HWND root = [] {
    RegisterSystemClass(u"Message", MessageRootProc, 0, 0);
    Guard g(Lock());
    auto w = std::make_shared<Window>();
    w->cls = FindClass(u"Message", nullptr);
    w->proc = MessageRootProc;
    w->style = WS_POPUP | WS_CLIPCHILDREN;
    return NewHandle(w);
  }();
  return root;
}

void SendParentNotify(HWND hwnd, UINT event) { NotifyParents(hwnd, event); }

}  // namespace qv::user

using namespace qv::user;

static HWND Create(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                   int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // The structure lists height before width and y before x, the reverse of the parameters.
  CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                   className, exStyle};
  HWND realParent, owner = nullptr;
  std::shared_ptr<WndClass> cls;
  {
    Guard g(Lock());
    cls = FindClass(className, instance);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parent == HWND_MESSAGE) {
      realParent = MessageRoot();
      cs.style &= ~static_cast<LONG>(WS_VISIBLE);
    } else if (style & WS_CHILD) {
      if (!parent || !GetChecked(parent)) {
        // A missing parent and an invalid one give different errors.
        SetLastError(parent ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
      realParent = parent;
    } else {
      realParent = Desktop();
      if (parent) {
        if (!GetChecked(parent)) return nullptr;
        // An owner is always a top-level window: passing a button makes the dialog around it the
        // owner.
        owner = GetAncestor(parent, GA_ROOT);
      }
    }
  }
  // A top-level window without a menu of its own gets its class's menu.
  if (!(style & WS_CHILD) && !menu && (cls->menuId || !cls->menuName.empty())) {
    cs.hMenu = LoadMenuW(cs.hInstance, cls->menuId ? MAKEINTRESOURCEW(cls->menuId) : cls->menuName.c_str());
  }
  bool overlapped = !(style & (WS_CHILD | WS_POPUP)) && parent != HWND_MESSAGE;
  if (overlapped) {
    DefaultPlace(cs);
  } else {
    // Other windows have no cascade, so a default position or size becomes zero in both
    // directions.
    if (cs.x == CW_USEDEFAULT) cs.x = cs.y = 0;
    if (cs.cx == CW_USEDEFAULT) cs.cx = cs.cy = 0;
  }
  MyQueue();  // a thread with windows has a queue, so input and other threads can reach it
  HWND hwnd;
  {
    Guard g(Lock());
    WindowPtr w = NewWindow(cls, cs, realParent, owner);
    // From here the window can be found by others, so each way of giving up must destroy it.
    hwnd = NewHandle(w);
    // UnregisterClassW refuses while this count is above zero.
    ++cls->windows;
    PlaceInZOrder(w.get(), (style & WS_CHILD) ? HWND_BOTTOM : HWND_TOP);
  }
  // Only windows directly under the desktop get a surface of their own from the backend.
  if (realParent == Desktop()) {
    ListenForBroadcasts();
    backend::Current().CreateSurface(hwnd, {cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy});
  }

  if (HasHook(WH_CBT)) {
    CBT_CREATEWNDW cbt{&cs, (style & WS_CHILD) ? HWND_BOTTOM : HWND_TOP};
    // A nonzero answer from the hook forbids the window.
    if (CallHooks(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt))) {
      Discard(hwnd);
      return nullptr;
    }
  }
  if ((style & WS_THICKFRAME) || overlapped) {
    MINMAXINFO mmi = MinMaxInfo(hwnd);
    // The minimum is applied last and so wins over a smaller maximum: limits of 900 minimum and
    // 800 maximum give 900.
    cs.cx = std::max<int>(std::min<int>(cs.cx, mmi.ptMaxTrackSize.x), mmi.ptMinTrackSize.x);
    cs.cy = std::max<int>(std::min<int>(cs.cy, mmi.ptMaxTrackSize.y), mmi.ptMinTrackSize.y);
  }
  cs.cx = std::max(cs.cx, 0);
  cs.cy = std::max(cs.cy, 0);
  RECT window{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
  {
    Guard g(Lock());
    if (Window *w = Get(hwnd)) w->window = w->client = w->normal = window;
  }
  // The procedure refuses the window here by returning zero, but in WM_CREATE by returning -1.
  if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    Discard(hwnd);
    return nullptr;
  }
  RECT client = CalcClient(hwnd, window, false, nullptr, nullptr, nullptr, nullptr);
  {
    Guard g(Lock());
    Window *w = Get(hwnd);
    if (!w) return nullptr;
    w->client = client;
  }
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    Discard(hwnd);
    return nullptr;
  }
  bool sendSizeMove;
  {
    Guard g(Lock());
    Window *w = Get(hwnd);
    if (!w) return nullptr;
    // The flag may already be set by something that ran during WM_CREATE; size and move are then
    // not sent a second time.
    sendSizeMove = !w->sizeMoveSent;
    w->sizeMoveSent = true;
    // WM_CREATE may have resized the window, so the client area is read afresh.
    client = w->client;
  }
  if (sendSizeMove) {
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
  }
  SendParentNotify(hwnd, WM_CREATE);
  if (!IsWindow(hwnd)) return nullptr;
  if (style & WS_VISIBLE) {
    // Maximize wins if both bits are set.
    int show = (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW;
    ShowWindow(hwnd, show);
  } else if (style & (WS_MAXIMIZE | WS_MINIMIZE)) {
    Guard g(Lock());
    // Nothing has maximized or minimized the hidden window, so the bits would claim a state it
    // isn't in.
    if (Window *w = Get(hwnd)) w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
  }
  return hwnd;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  try {
    return Create(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, param);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}
