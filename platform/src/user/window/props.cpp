// Window properties: named by a string (compared without case, as atoms are) or an atom.
#include <algorithm>

#include "user/core/state.h"
#include <win32/error.h>
#include <win32/wstring.h>

namespace qv::user {
namespace {

// Each window keeps its properties in a list, searched from the front, where an entry is named by
// an atom or by a string. Setting replaces the data of a matching entry or appends a new one. The
// list is read and changed under the global lock, while enumeration calls back on a copy with the
// lock released.
bool Same(const Prop &p, LPCWSTR name) {
  // A null name would count as atom 0 and match the string-named entries, so callers reject null
  // first.
  if (IS_INTRESOURCE(name)) return p.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  return !p.atom && _wcsicmp(p.name.c_str(), name) == 0;
}

// The result points into the vector, so it is valid just while the lock is held and no entry is
// added or erased.
Prop *FindProp(Window *w, LPCWSTR name) {
  auto it = std::find_if(w->props.begin(), w->props.end(), [&](const Prop &p) { return Same(p, name); });
  return it == w->props.end() ? nullptr : &*it;
}

}  // namespace
}  // namespace qv::user

using namespace qv::user;

BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return FALSE;
  if (Prop *p = FindProp(w, name)) {
    p->data = data;
    return TRUE;
  }
  Prop p;
  if (IS_INTRESOURCE(name))
    p.atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  else
    p.name = name;
  p.data = data;
  w->props.push_back(std::move(p));
  return TRUE;
}

HANDLE GetPropW(HWND window, LPCWSTR name) {
  if (!name) return nullptr;
  Guard g(Lock());
  Window *w = Get(window);
  if (!w) return nullptr;
  Prop *p = FindProp(w, name);
  return p ? p->data : nullptr;
}

HANDLE RemovePropW(HWND window, LPCWSTR name) {
  if (!name) return nullptr;
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return nullptr;
  auto it = std::find_if(w->props.begin(), w->props.end(), [&](const Prop &p) { return Same(p, name); });
  if (it == w->props.end()) return nullptr;
  // The data goes back to the caller; nothing here frees the handle.
  HANDLE data = it->data;
  w->props.erase(it);
  return data;
}

int EnumPropsExW(HWND window, PROPENUMPROCEXW proc, LPARAM param) {
  if (!proc) return -1;
  std::vector<Prop> copy;
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return -1;
    // The callback can set or remove properties without disturbing this loop, and it still sees
    // the entries as they were at the start.
    copy = w->props;
  }
  if (copy.empty()) return -1;
  int last = -1;
  for (Prop &p : copy) {
    // An atom travels as a small integer in the pointer, so the callback must test for it before
    // reading text.
    LPWSTR name = p.atom ? reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(p.atom)) : p.name.data();
    last = proc(window, name, p.data, static_cast<ULONG_PTR>(param));
    if (!last) break;
  }
  return last;
}

int EnumPropsW(HWND window, PROPENUMPROCW proc) {
  if (!proc) return -1;
  struct Adapter {
    static BOOL CALLBACK Call(HWND h, LPWSTR name, HANDLE data, ULONG_PTR param) {
      return reinterpret_cast<PROPENUMPROCW>(param)(h, name, data);
    }
  };
  // The caller's procedure rides in the parameter, which the adapter casts back.
  return EnumPropsExW(window, Adapter::Call, reinterpret_cast<LPARAM>(proc));
}
