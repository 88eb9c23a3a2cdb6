// Finding windows: relations, enumeration, search by class and text, windows at a point.
#include <algorithm>
#include <set>

#include "user/core/state.h"
#include "user/window/geometry.h"
#include "user/window/tree.h"
#include <win32/error.h>
#include <win32/wstring.h>

namespace qv::user {
namespace {

// The right and bottom edges lie outside: in {0,0,10,10} the point (9,9) is a hit and (10,9) is
// not.
bool InScreen(const RECT &r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Returns a copy, so callers can walk it without the lock while callbacks create, destroy or
// reorder windows.
std::vector<HWND> Children(HWND parent) {
  Guard g(Lock());
  Window *w = Get(parent);
  return w ? w->children : std::vector<HWND>{};
}

// The deepest visible window at a screen point below `parent` (lock held).
HWND DeepestAt(HWND parent, POINT p, const std::set<HWND> &skip) {
  Window *w = Get(parent);
  if (!w) return nullptr;
  // Children are kept front to back, so the first match is the one on top.
  for (HWND h : w->children) {
    Window *c = Get(h);
    if (!c || !(c->style & WS_VISIBLE) || skip.count(h)) continue;
    if (!InScreen(ScreenWindowRect(c), p)) continue;
    // A disabled child is passed over and a sibling beneath it, or else the parent, takes the hit.
    // A disabled top-level window still counts.
    if ((c->style & WS_DISABLED) && (c->style & WS_CHILD)) continue;
    // Children lie within the client area, so a point on the frame belongs to the window itself.
    if (InScreen(ScreenClientRect(c), p)) {
      if (HWND deeper = DeepestAt(h, p, skip)) return deeper;
    }
    return h;
  }
  return nullptr;
}

// A null class or text matches anything. Class names compare without regard to case, window text
// exactly; the class may also be given as an atom in place of a pointer.
bool Matches(HWND h, LPCWSTR className, LPCWSTR windowName) {
  Guard g(Lock());
  Window *w = Get(h);
  if (!w) return false;
  if (className) {
    if (IS_INTRESOURCE(className)) {
      if (!w->cls || w->cls->atom != static_cast<ATOM>(reinterpret_cast<uintptr_t>(className))) return false;
    } else if (!w->cls || _wcsicmp(w->cls->name.c_str(), className) != 0) {
      return false;
    }
  }
  return !windowName || w->text == windowName;
}

// Visits each window before its descendants. One false from the callback ends the whole walk,
// through all levels.
bool EnumTree(HWND parent, WNDENUMPROC proc, LPARAM param) {
  for (HWND h : Children(parent)) {
    // An earlier callback may have destroyed this window after the list was copied.
    if (!IsWindow(h)) continue;
    if (!proc(h, param)) return false;
    if (!EnumTree(h, proc, param)) return false;
  }
  return true;
}

}  // namespace
}  // namespace qv::user

using namespace qv::user;

HWND GetDesktopWindow(void) { return Desktop(); }

HWND GetWindow(HWND window, UINT command) {
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return nullptr;
  // The first three commands need no siblings, so they are answered before the parent is looked
  // up.
  if (command == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (command == GW_OWNER) return w->owner;
  if (command == GW_ENABLEDPOPUP) {
    // Takes the frontmost owned window that is visible and enabled.
    for (HWND h : Get(Desktop())->children) {
      Window *o = Get(h);
      if (o && o->owner == window && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return h;
    }
    return nullptr;
  }
  Window *parent = Get(w->parent);
  if (!parent) return nullptr;
  auto &v = parent->children;
  auto it = std::find(v.begin(), v.end(), window);
  switch (command) {
    case GW_HWNDFIRST: return v.empty() ? nullptr : v.front();
    case GW_HWNDLAST: return v.empty() ? nullptr : v.back();
    // Next means one step towards the back, previous one towards the front; both ends give null.
    case GW_HWNDNEXT: return (it == v.end() || it + 1 == v.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == v.end() || it == v.begin()) ? nullptr : *(it - 1);
  }
  SetLastError(ERROR_INVALID_GW_COMMAND);
  return nullptr;
}

HWND GetNextWindow(HWND window, UINT command) { return GetWindow(window, command); }

HWND GetTopWindow(HWND window) { return GetWindow(window ? window : Desktop(), GW_CHILD); }

// A child answers with its parent and a popup with its owner. An overlapped window gives null even
// when it has an owner.
HWND GetParent(HWND window) {
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND GetAncestor(HWND window, UINT flags) {
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return nullptr;
  HWND desktop = Desktop();
  if (window == desktop) return nullptr;
  switch (flags) {
    case GA_PARENT: return w->parent;
    case GA_ROOT:
    case GA_ROOTOWNER: {
      // The climb ends below the desktop or the message root, so those two are never returned as a
      // root. GA_ROOTOWNER then goes on along the owners, from a dialog to its main window, say.
      Window *cur = w;
      while (cur->parent && cur->parent != desktop && cur->parent != MessageRoot()) cur = Get(cur->parent);
      if (flags == GA_ROOTOWNER) {
        while (cur->owner && Get(cur->owner)) cur = Get(cur->owner);
      }
      return cur->handle;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// Works in two locked steps with the hiding between them, as ShowWindow sends messages and must
// run without the lock. A visible window is hidden at the old place and shown at the new one, so
// both get repainted.
HWND SetParent(HWND child, HWND newParent) {
  HWND old;
  bool visible;
  {
    Guard g(Lock());
    Window *w = GetChecked(child);
    if (!w) return nullptr;
    if (newParent == HWND_MESSAGE) newParent = MessageRoot();
    if (!newParent) newParent = Desktop();
    Window *p = GetChecked(newParent);
    if (!p) return nullptr;
    // Moving a window below itself or a descendant would close the tree into a loop, and every
    // walk up the parents would run forever.
    if (newParent == child || IsDescendant(child, newParent)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    old = w->parent;
    visible = w->style & WS_VISIBLE;
  }
  if (visible) ShowWindow(child, SW_HIDE);
  {
    Guard g(Lock());
    // The handlers run by hiding may have destroyed the window.
    Window *w = Get(child);
    if (!w) return nullptr;
    // The window keeps its position relative to the old parent's client area.
    if (Window *from = Get(old)) {
      auto &v = from->children;
      v.erase(std::remove(v.begin(), v.end(), child), v.end());
    }
    // Must come before PlaceInZOrder, which finds the list to insert into through this field.
    w->parent = newParent;
    PlaceInZOrder(w, HWND_TOP);
  }
  if (visible) ShowWindow(child, SW_SHOW);
  return old == Desktop() ? Desktop() : old;
}

HWND GetLastActivePopup(HWND window) {
  HWND popup = GetWindow(window, GW_ENABLEDPOPUP);
  return popup ? popup : window;
}

// Climbs as long as the window has WS_CHILD, so a top-level window isn't a child of the desktop
// here, and a window isn't its own child.
BOOL IsChild(HWND parent, HWND window) {
  Guard g(Lock());
  for (Window *w = Get(window); w && (w->style & WS_CHILD); w = Get(w->parent)) {
    if (w->parent == parent) return TRUE;
  }
  return FALSE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  for (HWND h : Children(Desktop()))
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

// Returns TRUE even when the callback stops the walk, unlike EnumWindows. A null parent walks the
// whole tree below the desktop.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  EnumTree(parent ? parent : Desktop(), proc, param);
  return TRUE;
}

// FALSE means either that the callback stopped or that the thread has no top-level window.
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  bool any = false;
  for (HWND h : Children(Desktop())) {
    DWORD thread;
    {
      Guard g(Lock());
      Window *w = Get(h);
      if (!w) continue;
      thread = w->thread;
    }
    if (thread != threadId) continue;
    any = true;
    if (!proc(h, param)) return FALSE;
  }
  return any ? TRUE : FALSE;
}

// Searches direct children alone, front to back. Passing the last result as `childAfter` continues
// behind it, which lets a caller step through all matches.
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  if (parent == HWND_MESSAGE) parent = MessageRoot();
  std::vector<HWND> list = Children(parent ? parent : Desktop());
  auto it = list.begin();
  if (childAfter) {
    it = std::find(list.begin(), list.end(), childAfter);
    if (it == list.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    ++it;
  }
  for (; it != list.end(); ++it)
    if (Matches(*it, className, windowName)) return *it;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return FindWindowExW(nullptr, nullptr, className, windowName);
}

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
  Guard g(Lock());
  Window *w = GetChecked(parent);
  if (!w) return nullptr;
  RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  // The point is in client coordinates, and outside the client area the answer is null rather than
  // the parent. The children are then compared in screen coordinates.
  if (parent != Desktop() && !InScreen(client, point)) return nullptr;
  POINT origin = parent == Desktop() ? POINT{0, 0} : ClientOrigin(w);
  POINT screen{point.x + origin.x, point.y + origin.y};
  for (HWND h : w->children) {
    Window *c = Get(h);
    if (!c) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
    if (InScreen(ScreenWindowRect(c), screen)) return h;
  }
  // Inside the parent but on none of the accepted children: the parent itself is the hit.
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) { return ChildWindowFromPointEx(parent, point, CWP_ALL); }

HWND RealChildWindowFromPoint(HWND parent, POINT point) {
  return ChildWindowFromPointEx(parent, point, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
}

// Finds a window under the lock, then asks it with WM_NCHITTEST without the lock. On HTTRANSPARENT
// it joins `skip` and the search starts again, now passing over it and its children. After 64 such
// answers the result is null.
HWND WindowFromPoint(POINT point) {
  std::set<HWND> skip;
  for (int round = 0; round < 64; ++round) {
    HWND hit;
    {
      Guard g(Lock());
      hit = DeepestAt(Desktop(), point, skip);
      Window *w = Get(hit);
      // Windows of other threads are returned without asking, and so is a null hit.
      if (!w || w->thread != CurrentThread()) return hit;
    }
    // Windows of this thread may let the point through to what lies below.
    if (SendMessageW(hit, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y)) != HTTRANSPARENT) return hit;
    skip.insert(hit);
  }
  return nullptr;
}

HWND GetDlgItem(HWND dialog, int id) {
  Guard g(Lock());
  Window *w = GetChecked(dialog);
  if (!w) return nullptr;
  // With duplicate ids the frontmost direct child wins.
  for (HWND h : w->children) {
    Window *c = Get(h);
    if (c && static_cast<int>(c->id) == id) return h;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  Guard g(Lock());
  Window *w = GetChecked(window);
  // Other windows keep a menu handle in `id`, which must not pass for a control id.
  if (!w || !(w->style & WS_CHILD)) return 0;
  return static_cast<int>(w->id);
}

int SetDlgCtrlID(HWND window, int id) {
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return 0;
  int old = static_cast<int>(w->id);
  w->id = id;
  return old;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}
