// Window classes: registration, lookup, class data.
#include "user/window/classes.h"

#include "module/names.h"
#include "user/controls/common.h"

#include <algorithm>
#include <cstring>

#include <win32/error.h>
#include <win32/module.h>
#include <win32/wstring.h>

namespace qv::user {
namespace {

// Keeps one process-wide list of window classes and answers the class calls from it. Registration
// goes through Add, which rejects duplicates and stores a copy of the caller's data, and name
// lookups go through FindClass, whose search order decides which of several equal names wins.
// Calls that take a window reach the class through the window's shared pointer instead. The window
// lock guards all of this and is taken again by nested calls, so it must be re-entrant.
std::vector<std::shared_ptr<WndClass>> &Classes() {
  static auto *classes = new std::vector<std::shared_ptr<WndClass>>;
  return *classes;
}

// No instance: the program's. Its handle is its load address, had without the loader's lock:
// callers hold the window lock, and a module's entry point registers classes while the
// loader's lock is held.
HINSTANCE Normal(HINSTANCE instance) {
  return instance ? instance : reinterpret_cast<HINSTANCE>(qv::module::ProgramBase());
}

// A class can be asked for by atom or by name. An atom arrives as a small integer in the pointer
// itself, so it must be told apart before the pointer is read as text. Names compare without
// regard to case.
bool SameName(const WndClass &c, LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  return _wcsicmp(c.name.c_str(), name) == 0;
}

ATOM Add(const WNDCLASSEXW &wc, bool system) {
  // The upper bounds also keep the later buffer sizes small; the negative checks matter because
  // the counts are cast to size_t.
  if (!wc.lpszClassName || wc.cbClsExtra < 0 || wc.cbWndExtra < 0 || wc.cbClsExtra > 40000 ||
      wc.cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Guard g(Lock());
  HINSTANCE instance = Normal(wc.hInstance);
  bool global = wc.style & CS_GLOBALCLASS;
  for (auto &c : Classes()) {
    if (!SameName(*c, wc.lpszClassName)) continue;
    // The same name may exist once per instance. Two global classes clash even across instances,
    // since a lookup of a global class ignores the instance.
    if (c->instance == instance || (global && (c->style & CS_GLOBALCLASS))) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_shared<WndClass>();
  c->name = NameText(wc.lpszClassName);
  // A class named by an atom keeps that number; a text name is turned into a global atom, which
  // becomes the return value.
  c->atom = IS_INTRESOURCE(wc.lpszClassName) ? static_cast<ATOM>(reinterpret_cast<uintptr_t>(wc.lpszClassName))
                                             : GlobalAddAtomW(wc.lpszClassName);
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->clsExtra = wc.cbClsExtra;
  c->wndExtra = wc.cbWndExtra;
  c->instance = instance;
  c->icon = wc.hIcon;
  c->iconSmall = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  // The menu is kept either as a number or as copied text, and the pointer must be tested as a
  // number before it is read as a string.
  if (wc.lpszMenuName && IS_INTRESOURCE(wc.lpszMenuName))
    c->menuId = reinterpret_cast<ULONG_PTR>(wc.lpszMenuName);
  else if (wc.lpszMenuName)
    c->menuName = wc.lpszMenuName;
  c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  c->system = system;
  Classes().push_back(c);
  return c->atom;
}

// The result is a bare pointer into the window's shared class, so callers hold the lock for as
// long as they use it.
WndClass *ClassOf(HWND window) {
  Window *w = GetChecked(window);
  return w ? w->cls.get() : nullptr;
}

// Checks that the whole value fits, not just its first byte. With 8 extra bytes, a 4-byte value at
// index 4 passes, while an 8-byte value there fails with ERROR_INVALID_INDEX.
bool ExtraSlot(WndClass *c, int index, size_t size) {
  if (index < 0 || static_cast<size_t>(index) + size > c->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<WndClass> FindClass(LPCWSTR name, HINSTANCE instance) {
  if (!name) return nullptr;
  // The built-in controls must be in the table before it is searched, or the first lookup of one
  // would miss.
  controls::EnsureBuiltinClasses();
  HINSTANCE want = Normal(instance);
  auto &all = Classes();
  // Three passes give the order of preference: the instance's own local class, then a program's
  // global class, then a system class. A program can thus have its own class under a built-in
  // name, and it wins for that program's lookups.
  for (auto &c : all)
    if (!c->system && !(c->style & CS_GLOBALCLASS) && c->instance == want && SameName(*c, name)) return c;
  for (auto &c : all)
    if (!c->system && (c->style & CS_GLOBALCLASS) && SameName(*c, name)) return c;
  for (auto &c : all)
    if (c->system && SameName(*c, name)) return c;
  return nullptr;
}

void RegisterSystemClass(LPCWSTR name, WNDPROC proc, UINT style, int wndExtra) {
  Guard g(Lock());
  // A name that can already be found is left alone, so repeated calls do no harm.
  if (FindClass(name, nullptr)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = wndExtra;
  wc.lpszClassName = name;
  Add(wc, true);
}

}  // namespace qv::user

using namespace qv::user;

ATOM RegisterClassExW(const WNDCLASSEXW *wc) {
  // The size field must match exactly; callers fill it in before registering.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    // Running out of memory is turned into an error code here, so no C++ exception leaves the API
    // call.
    return Add(*wc, false);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

ATOM RegisterClassW(const WNDCLASSW *wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The fields are given by position, in WNDCLASSEXW order, with null for the small icon that the
  // older structure lacks.
  WNDCLASSEXW ex{sizeof ex,        wc->style,         wc->lpfnWndProc,   wc->cbClsExtra,
                 wc->cbWndExtra,   wc->hInstance,     wc->hIcon,         wc->hCursor,
                 wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  Guard g(Lock());
  auto c = FindClass(className, instance);
  // System classes are reported as not existing, so a program can't remove them.
  if (!c || c->system) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Create counts a window in once it has a handle; a class still in use stays registered.
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  auto &all = Classes();
  // The entry is certain to be found, because c came from this same table under the same lock.
  all.erase(std::find(all.begin(), all.end(), c));
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Guard g(Lock());
  auto c = FindClass(className, instance);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  // System classes show no instance, although the table stores one for them.
  wc->hInstance = c->system ? nullptr : c->instance;
  wc->hIcon = c->icon;
  wc->hIconSm = c->iconSmall;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  // The text pointers lead into the class's own strings, not to copies, so they last no longer
  // than the class and its menu name do.
  wc->lpszMenuName = c->menuId ? MAKEINTRESOURCEW(c->menuId) : c->menuName.empty() ? nullptr : c->menuName.c_str();
  // A lookup by atom gives the same atom back; a lookup by text gives the name as it was
  // registered, which may differ in case.
  wc->lpszClassName = IS_INTRESOURCE(className) ? className : c->name.c_str();
  // The atom doubles as the success value, so callers may use it as more than TRUE.
  return c->atom;
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  BOOL atom = GetClassInfoExW(instance, className, &ex);
  if (!atom) return FALSE;
  *wc = WNDCLASSW{ex.style,   ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
                  ex.hIcon,   ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return atom;
}

int GetClassNameW(HWND window, LPWSTR name, int count) {
  if (!name || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Guard g(Lock());
  WndClass *c = ClassOf(window);
  if (!c) return 0;
  // One place is kept for the terminator: "Button" with a count of 5 is cut to "Butt" and 4 is
  // returned.
  size_t n = std::min(c->name.size(), static_cast<size_t>(count - 1));
  std::memcpy(name, c->name.data(), n * sizeof(WCHAR));
  name[n] = 0;
  return static_cast<int>(n);
}

ULONG_PTR GetClassLongPtrW(HWND window, int index) {
  Guard g(Lock());
  WndClass *c = ClassOf(window);
  if (!c) return 0;
  // The named values all have negative indexes. Whatever matches none of them is treated as an
  // offset into the class's extra bytes, where an unknown negative index fails the range check.
  switch (index) {
    case GCLP_MENUNAME: return c->menuId ? c->menuId : reinterpret_cast<ULONG_PTR>(c->menuName.empty() ? nullptr : c->menuName.c_str());
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c->background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c->cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c->icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c->iconSmall);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c->instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c->wndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c->clsExtra);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c->proc);
    case GCL_STYLE: return c->style;
    case GCW_ATOM: return c->atom;
  }
  if (!ExtraSlot(c, index, sizeof(ULONG_PTR))) return 0;
  ULONG_PTR value;
  // Copying bytes allows any offset, including ones not aligned for the type.
  std::memcpy(&value, c->extra.data() + index, sizeof value);
  return value;
}

ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value) {
  Guard g(Lock());
  WndClass *c = ClassOf(window);
  if (!c) return 0;
  // The old value is read through the getter before anything changes, under the lock already held
  // here.
  ULONG_PTR old = GetClassLongPtrW(window, index);
  switch (index) {
    case GCLP_HBRBACKGROUND: c->background = reinterpret_cast<HBRUSH>(value); return old;
    case GCLP_HCURSOR: c->cursor = reinterpret_cast<HCURSOR>(value); return old;
    case GCLP_HICON: c->icon = reinterpret_cast<HICON>(value); return old;
    case GCLP_HICONSM: c->iconSmall = reinterpret_cast<HICON>(value); return old;
    case GCLP_HMODULE: c->instance = reinterpret_cast<HINSTANCE>(value); return old;
    case GCLP_WNDPROC: c->proc = reinterpret_cast<WNDPROC>(value); return old;
    case GCL_STYLE: c->style = static_cast<UINT>(value); return old;
    // This reaches only windows created later, because NewWindow sizes a window's extra bytes from
    // it once.
    case GCL_CBWNDEXTRA: c->wndExtra = static_cast<int>(value); return old;
    case GCLP_MENUNAME:
      c->menuName.clear();
      c->menuId = 0;
      if (IS_INTRESOURCE(value)) c->menuId = static_cast<ULONG_PTR>(value);
      else if (value) c->menuName = reinterpret_cast<LPCWSTR>(value);
      return old;
    // The extra bytes were sized at registration, and the atom identifies the class, so neither
    // can be changed.
    case GCL_CBCLSEXTRA:
    case GCW_ATOM:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  if (!ExtraSlot(c, index, sizeof(ULONG_PTR))) return 0;
  std::memcpy(c->extra.data() + index, &value, sizeof value);
  return old;
}

DWORD GetClassLongW(HWND window, int index) {
  // Extra bytes are handled here and not by the pointer-sized call, because only 4 bytes have to
  // fit: with 4 extra bytes index 0 works here but fails there.
  if (index >= 0) {
    Guard g(Lock());
    WndClass *c = ClassOf(window);
    if (!c || !ExtraSlot(c, index, sizeof(DWORD))) return 0;
    DWORD value;
    std::memcpy(&value, c->extra.data() + index, sizeof value);
    return value;
  }
  // Named values keep only their low 32 bits.
  return static_cast<DWORD>(GetClassLongPtrW(window, index));
}

DWORD SetClassLongW(HWND window, int index, LONG value) {
  if (index >= 0) {
    Guard g(Lock());
    WndClass *c = ClassOf(window);
    if (!c || !ExtraSlot(c, index, sizeof(DWORD))) return 0;
    DWORD old;
    std::memcpy(&old, c->extra.data() + index, sizeof old);
    std::memcpy(c->extra.data() + index, &value, sizeof value);
    return old;
  }
  return static_cast<DWORD>(SetClassLongPtrW(window, index, value));
}

WORD GetClassWord(HWND window, int index) {
  // The atom is the one named value served here; other negative indexes fail in ExtraSlot.
  if (index == GCW_ATOM) return static_cast<WORD>(GetClassLongPtrW(window, index));
  Guard g(Lock());
  WndClass *c = ClassOf(window);
  if (!c || !ExtraSlot(c, index, sizeof(WORD))) return 0;
  WORD value;
  std::memcpy(&value, c->extra.data() + index, sizeof value);
  return value;
}
