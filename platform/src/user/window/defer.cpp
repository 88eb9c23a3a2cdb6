// DeferWindowPos batches: collected positions applied together by EndDeferWindowPos.
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "user/window/geometry.h"
#include <win32/error.h>

namespace qv::user {
namespace {

// Collects window moves under a handle and carries them out in one go. Begin opens a list, Defer
// adds to it or merges into an entry it already has, and End takes the list away and applies it.
// The window lock guards the table of open lists, but not the moves themselves.
struct Batches {
  std::unordered_map<uintptr_t, std::vector<WINDOWPOS>> open;
  uintptr_t next = 0x30000;
};

Batches &All() {
  static auto *batches = new Batches;
  return *batches;
}

}  // namespace
}  // namespace qv::user

using namespace qv::user;

HDWP BeginDeferWindowPos(int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Guard g(Lock());
  auto &b = All();
  // Handles are plain numbers that go up by 4, starting at 0x30004, so an ended batch's handle
  // isn't soon given out again.
  uintptr_t id = b.next += 4;
  // The count is only a hint for memory, capped at 1024; a batch may grow past it.
  b.open[id].reserve(static_cast<size_t>(std::min(count, 1024)));
  return reinterpret_cast<HDWP>(id);
}

HDWP DeferWindowPos(HDWP info, HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Guard g(Lock());
  auto &b = All();
  auto it = b.open.find(reinterpret_cast<uintptr_t>(info));
  if (it == b.open.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!GetChecked(window)) {
    b.open.erase(it);  // a failed DeferWindowPos ends the batch, as on Windows
    return nullptr;
  }
  auto &list = it->second;
  auto same = std::find_if(list.begin(), list.end(), [&](const WINDOWPOS &p) { return p.hwnd == window; });
  if (same == list.end()) {
    list.push_back(WINDOWPOS{window, insertAfter, x, y, cx, cy, flags});
    return info;
  }
  // A second entry for the same window merges into the first.
  if (!(flags & SWP_NOZORDER)) {
    same->hwndInsertAfter = insertAfter;
    same->flags &= ~SWP_NOZORDER;
  }
  if (!(flags & SWP_NOMOVE)) {
    same->x = x;
    same->y = y;
    same->flags &= ~SWP_NOMOVE;
  }
  if (!(flags & SWP_NOSIZE)) {
    same->cx = cx;
    same->cy = cy;
    same->flags &= ~SWP_NOSIZE;
  }
  // These restraints survive only if both calls ask for them: one call without SWP_NOREDRAW is
  // enough to allow redrawing.
  same->flags &= flags | ~(SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOOWNERZORDER);
  // These requests add up, so either call is enough.
  same->flags |= flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED);
  return info;
}

BOOL EndDeferWindowPos(HDWP info) {
  std::vector<WINDOWPOS> list;
  {
    Guard g(Lock());
    auto &b = All();
    auto it = b.open.find(reinterpret_cast<uintptr_t>(info));
    if (it == b.open.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The batch is closed before any window moves, so handlers run without the lock and the handle
    // can't be applied twice.
    list = std::move(it->second);
    b.open.erase(it);
  }
  BOOL ok = TRUE;
  // A failed move doesn't stop the rest; it only makes the result FALSE.
  for (const WINDOWPOS &p : list)
    if (!SetWindowPos(p.hwnd, p.hwndInsertAfter, p.x, p.y, p.cx, p.cy, p.flags)) ok = FALSE;
  return ok;
}
