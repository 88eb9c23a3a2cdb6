// DestroyWindow: hide, owned windows, WM_DESTROY parent first, WM_NCDESTROY children first.
#include <algorithm>

#include "user/backend/backend.h"
#include "user/input/activation.h"
#include "user/menu/hooks.h"
#include "user/message/hooks.h"
#include "user/message/sources.h"
#include "user/paint/paint.h"
#include "user/window/tree.h"
#include <win32/error.h>
#include <win32/userinput.h>

namespace qv::user {
namespace {

// Marks the window and sends WM_DESTROY to it, then to its descendants. The mark is set before
// sending, so a nested DestroyWindow from a handler returns at once and no window gets the message
// twice.
void SendDestroy(HWND hwnd) {
  {
    Guard g(Lock());
    Window *w = Get(hwnd);
    if (!w || w->destroying) return;
    w->destroying = true;
  }
  ForgetInputState(hwnd);
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    Guard g(Lock());
    Window *w = Get(hwnd);
    // Read after WM_DESTROY, whose handler may have destroyed or added children.
    if (w) children = w->children;
  }
  for (HWND child : children) SendDestroy(child);
}

// Releases the subtree from the leaves up, so a parent still exists while its children get
// WM_NCDESTROY. The list is copied because each child removes itself from it.
void Free(HWND hwnd) {
  std::vector<HWND> children;
  {
    Guard g(Lock());
    Window *w = Get(hwnd);
    if (!w) return;
    children = w->children;
  }
  for (HWND child : children) Free(child);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  KillWindowTimers(hwnd);
  bool topLevel;
  HMENU bar = nullptr;
  {
    Guard g(Lock());
    // Looked up anew, since the WM_NCDESTROY handler ran without the lock.
    Window *w = Get(hwnd);
    if (!w) return;
    // Noted while the window still has its handle; the surface is dropped after that is gone.
    topLevel = IsTopLevel(w);
    if (!(w->style & WS_CHILD)) bar = reinterpret_cast<HMENU>(w->id);
    if (Window *parent = Get(w->parent)) {
      auto &v = parent->children;
      v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
    }
    if (w->cls) --w->cls->windows;
    w->dead = true;
    w->props.clear();
    DropHandle(hwnd);
  }
  menu::WindowGone(hwnd, bar);
  if (topLevel) {
    backend::Current().DestroySurface(hwnd);
    DropSurface(hwnd);
  }
  {
    // Posted messages for the window are dropped with it.
    Queue &q = MyQueue();
    std::lock_guard lk(QueueLock());
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [&](const MSG &m) { return m.hwnd == hwnd; }),
                   q.posted.end());
  }
}

std::vector<HWND> OwnedBy(HWND owner) {
  Guard g(Lock());
  std::vector<HWND> owned;
  Window *desktop = Get(Desktop());
  for (HWND h : desktop->children) {
    Window *w = Get(h);
    if (w && w->owner == owner) owned.push_back(h);
  }
  return owned;
}

}  // namespace
}  // namespace qv::user

using namespace qv::user;

// Works on the calling thread's own windows. A hook may veto before anything has changed. Each
// later step can run window procedures that destroy the window, hence the repeated IsWindow tests,
// which count that as success.
BOOL DestroyWindow(HWND window) {
  bool child, visible;
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return FALSE;
    if (window == Desktop() || window == MessageRoot() || w->thread != CurrentThread()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    child = w->style & WS_CHILD;
    visible = w->style & WS_VISIBLE;
  }
  if (HasHook(WH_CBT) && CallHooks(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(window), 0)) return FALSE;
  if (child) SendParentNotify(window, WM_DESTROY);
  if (!IsWindow(window)) return TRUE;
  if (visible) {
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  }
  if (!child) {
    // Owned windows go first, while their owner is still whole.
    for (HWND owned : OwnedBy(window)) DestroyWindow(owned);
  }
  if (!IsWindow(window)) return TRUE;
  SendDestroy(window);
  Free(window);
  return TRUE;
}
