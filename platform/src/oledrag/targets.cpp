// The drop targets of this process's windows (RegisterDragDrop/RevokeDragDrop) and the
// target under a point, which may be a window that accepts files instead.
#include <map>
#include <mutex>

#include <win32/user.h>
#include <win32/winstyle.h>

#include "oledrag/internal.h"

namespace qv::ole {
namespace {

// Keeps one process-wide map from window to registered IDropTarget, guarded by a mutex, and sends
// drag events to whatever lies under a screen point. UnderPoint looks for the nearest registered
// window from the hit window upwards, and only when there is none for a window with
// WS_EX_ACCEPTFILES. Enter, Over, Leave and DropOn then work on that result, and Release gives
// back the reference it holds. Because of that reference, a target revoked in the middle of a drag
// stays alive until Release.
struct Table {
  std::mutex lock;
  std::map<HWND, IDropTarget *> targets;
};

Table &TheTable() {
  static Table *table = new Table;  // left alive: targets may be revoked during exit
  return *table;
}

// Picks a single effect in the order copy, move, link: COPY|LINK gives COPY. With none of the
// three allowed the result is 0, which is DROPEFFECT_NONE.
DWORD FileEffect(DWORD ok) {
  if (ok & DROPEFFECT_COPY) return DROPEFFECT_COPY;
  if (ok & DROPEFFECT_MOVE) return DROPEFFECT_MOVE;
  return ok & DROPEFFECT_LINK;
}

// Only S_OK counts as an offer; S_FALSE is a success code too, so SUCCEEDED would not do here.
bool OffersFiles(IDataObject *data) {
  FORMATETC fe{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  return data && data->QueryGetData(&fe) == S_OK;
}

}  // namespace

IDropTarget *TargetAt(HWND window, HWND *owner) {
  Table &t = TheTable();
  for (HWND h = window; h; h = GetAncestor(h, GA_PARENT)) {
    // The lock is taken anew for each window, so it is not held while GetAncestor runs.
    std::lock_guard g(t.lock);
    auto it = t.targets.find(h);
    if (it == t.targets.end()) continue;
    // The reference is taken under the lock; otherwise a revoke on another thread could drop the
    // last one between the lookup and this call. The caller owes a Release.
    it->second->AddRef();
    if (owner) *owner = h;
    return it->second;
  }
  return nullptr;
}

HWND FileAcceptorAt(HWND window) {
  for (HWND h = window; h; h = GetAncestor(h, GA_PARENT))
    if (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) return h;
  return nullptr;
}

// Follows the same precedence as UnderPoint but takes no reference, so there is nothing to
// release.
HWND DropWindowAt(POINT screen) {
  HWND hit = WindowFromPoint(screen);
  Table &t = TheTable();
  for (HWND h = hit; h; h = GetAncestor(h, GA_PARENT)) {
    std::lock_guard g(t.lock);
    if (t.targets.count(h)) return h;
  }
  return hit ? FileAcceptorAt(hit) : nullptr;
}

Under UnderPoint(POINT screen) {
  Under u;
  HWND hit = WindowFromPoint(screen);
  if (!hit) return u;
  u.target = TargetAt(hit, &u.window);
  if (!u.target) u.files = FileAcceptorAt(hit);
  return u;
}

void Release(Under &under) {
  if (under.target) under.target->Release();
  under = Under{};
}

HRESULT Enter(Under &under, IDataObject *data, DWORD keys, POINT pt, DWORD *effect) {
  // On entry *effect holds the allowed effects, on return the chosen one. A window that merely
  // accepts files gets no call; its answer is worked out here.
  if (under.target) return under.target->DragEnter(data, keys, POINTL{pt.x, pt.y}, effect);
  *effect = under.files && OffersFiles(data) ? FileEffect(*effect) : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT Over(Under &under, IDataObject *data, DWORD keys, POINT pt, DWORD *effect) {
  if (under.target) return under.target->DragOver(keys, POINTL{pt.x, pt.y}, effect);
  *effect = under.files && OffersFiles(data) ? FileEffect(*effect) : DROPEFFECT_NONE;
  return S_OK;
}

void Leave(Under &under) {
  if (under.target) under.target->DragLeave();
}

HRESULT DropOn(Under &under, IDataObject *data, DWORD keys, POINT pt, DWORD *effect) {
  if (under.target) return under.target->Drop(data, keys, POINTL{pt.x, pt.y}, effect);
  *effect = under.files && OffersFiles(data) ? FileEffect(*effect) : DROPEFFECT_NONE;
  // A failed post is reported through the effect, while the result stays S_OK.
  if (*effect && !PostDroppedFiles(under.files, data, pt)) *effect = DROPEFFECT_NONE;
  return S_OK;
}

}  // namespace qv::ole

using namespace qv::ole;

HRESULT RegisterDragDrop(HWND window, LPDROPTARGET target) {
  if (!target) return E_INVALIDARG;
  if (!IsWindow(window)) return DRAGDROP_E_INVALIDHWND;
  try {
    ListenForDrops();
    Table &t = TheTable();
    std::lock_guard g(t.lock);
    // emplace leaves an existing entry alone, and AddRef comes after it so that a refused or
    // throwing insertion does not change the reference count.
    if (!t.targets.emplace(window, target).second) return DRAGDROP_E_ALREADYREGISTERED;
    target->AddRef();
    return S_OK;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RevokeDragDrop(HWND window) {
  IDropTarget *target = nullptr;
  {
    Table &t = TheTable();
    std::lock_guard g(t.lock);
    auto it = t.targets.find(window);
    // The map is searched before IsWindow is asked, so a target can still be revoked after its
    // window is gone.
    if (it == t.targets.end()) return IsWindow(window) ? DRAGDROP_E_NOTREGISTERED : DRAGDROP_E_INVALIDHWND;
    target = it->second;
    t.targets.erase(it);
  }
  // Released outside the lock: the target's destructor may run here, and if it called back into
  // this table the non-recursive mutex would deadlock.
  target->Release();
  return S_OK;
}
