// Window data: Get/SetWindowLongPtrW and extra bytes, texts, menus, identity.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "user/core/state.h"
#include "user/window/tree.h"
#include <win32/error.h>
#include <win32/menu.h>

namespace qv::user {
namespace {

// Reads and writes what a window stores. Indexes from zero up are offsets into its extra bytes,
// handled by ReadExtra and WriteExtra, while negative ones name fixed fields. Plain fields are
// changed under the lock, but styles go through SetStyle, which sends messages and so must not
// hold it. The text calls also send messages, leaving the answer to the window's procedure;
// InternalGetWindowText reads the stored text directly. GetMenu and SetMenu use the same field as
// the window's number.
bool ExtraSlot(Window *w, int index, size_t size) {
  if (index < 0 || static_cast<size_t>(index) + size > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  return true;
}

// A return of 0 can mean a stored zero or a failure; only the last error tells them apart. The
// range check uses the size of T, so the same offset may suit a WORD but not a LONG_PTR.
template <class T>
T ReadExtra(HWND hwnd, int index) {
  Guard g(Lock());
  Window *w = GetChecked(hwnd);
  if (!w || !ExtraSlot(w, index, sizeof(T))) return 0;
  T value;
  std::memcpy(&value, w->extra.data() + index, sizeof value);
  return value;
}

// Returns the previous value, or 0 with nothing written if the value doesn't fit.
template <class T>
T WriteExtra(HWND hwnd, int index, T value) {
  Guard g(Lock());
  Window *w = GetChecked(hwnd);
  if (!w || !ExtraSlot(w, index, sizeof(T))) return 0;
  T old;
  std::memcpy(&old, w->extra.data() + index, sizeof old);
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  return old;
}

// The change has three steps: announce it, store it, report it. The structure is passed by
// address, so a WM_STYLECHANGING handler can alter styleNew, and the altered value is what gets
// stored.
LONG_PTR SetStyle(HWND hwnd, int index, LONG_PTR value) {
  STYLESTRUCT ss{};
  {
    Guard g(Lock());
    Window *w = GetChecked(hwnd);
    if (!w) return 0;
    ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
  }
  ss.styleNew = static_cast<DWORD>(value);
  SendMessageW(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
  {
    Guard g(Lock());
    // The window is looked up again because the handler may have destroyed it.
    Window *w = GetChecked(hwnd);
    if (!w) return 0;
    if (index == GWL_STYLE) {
      w->style = ss.styleNew;
    } else {
      // Topmost is changed only through SetWindowPos.
      w->exStyle = (ss.styleNew & ~WS_EX_TOPMOST) | (w->exStyle & WS_EX_TOPMOST);
    }
  }
  SendMessageW(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
  return static_cast<LONG_PTR>(ss.styleOld);
}

}  // namespace
}  // namespace qv::user

using namespace qv::user;

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  if (index >= 0) return ReadExtra<LONG_PTR>(window, index);
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    // A child answers with its parent, any other window with its owner.
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA: return w->userdata;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  if (index >= 0) return WriteExtra<LONG_PTR>(window, index, value);
  if (index == GWL_STYLE || index == GWL_EXSTYLE) return SetStyle(window, index, value);
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return 0;
  // A window procedure can be replaced only from the thread that owns the window.
  if (w->thread != CurrentThread() && index == GWLP_WNDPROC) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  LONG_PTR old = GetWindowLongPtrW(window, index);
  switch (index) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); return old;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); return old;
    case GWLP_HWNDPARENT:
      // For a child nothing changes here, and its current parent is returned.
      if (!(w->style & WS_CHILD)) w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID: w->id = value; return old;
    case GWLP_USERDATA: w->userdata = value; return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG GetWindowLongW(HWND window, int index) {
  if (index >= 0) return ReadExtra<LONG>(window, index);
  // Named values are cut to 32 bits.
  return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
  if (index >= 0) return WriteExtra<LONG>(window, index, value);
  // Styles are widened without sign: WS_POPUP, 0x80000000, is negative as a LONG and would
  // otherwise fill the upper half with ones. Other values keep their sign.
  return static_cast<LONG>(SetWindowLongPtrW(window, index, index == GWL_STYLE || index == GWL_EXSTYLE
                                                                ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                                : value));
}

// Named fields can't be reached as words; a negative index fails the range check and gives 0.
WORD GetWindowWord(HWND window, int index) { return ReadExtra<WORD>(window, index); }
WORD SetWindowWord(HWND window, int index, WORD value) { return WriteExtra<WORD>(window, index, value); }

BOOL IsWindow(HWND window) {
  Guard g(Lock());
  return Get(window) ? TRUE : FALSE;
}

BOOL IsWindowUnicode(HWND window) { return IsWindow(window); }

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return 0;
  // The caller's own process is reported for every valid window.
  if (processId) *processId = static_cast<DWORD>(getpid());
  // A window with no thread recorded is reported as belonging to the calling thread.
  return w->thread ? w->thread : CurrentThread();
}

int GetWindowTextW(HWND window, LPWSTR text, int count) {
  if (!text || count <= 0) return 0;
  // The buffer is ended first, so it holds an empty string even if the window is invalid or its
  // procedure writes nothing.
  text[0] = 0;
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND window) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

// Sends no message, so no window procedure runs and the lock can be held throughout. A control
// that answers WM_GETTEXT in its own way may therefore give a different text there. Long text is
// cut to count - 1 characters and ended with a zero.
int InternalGetWindowText(HWND window, LPWSTR text, int count) {
  if (!text || count <= 0) return 0;
  Guard g(Lock());
  Window *w = GetChecked(window);
  if (!w) return 0;
  size_t n = std::min(w->text.size(), static_cast<size_t>(count - 1));
  std::memcpy(text, w->text.data(), n * sizeof(WCHAR));
  text[n] = 0;
  return static_cast<int>(n);
}

HMENU GetMenu(HWND window) {
  Guard g(Lock());
  Window *w = GetChecked(window);
  // A child's field holds its number, which must not be handed out as a menu handle.
  if (!w || (w->style & WS_CHILD)) return nullptr;
  return reinterpret_cast<HMENU>(w->id);
}

BOOL SetMenu(HWND window, HMENU menu) {
  // Null is allowed and removes the menu; anything else must be a real menu.
  if (menu && !IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return FALSE;
    if (w->style & WS_CHILD) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->id = reinterpret_cast<LONG_PTR>(menu);
  }
  // The size and place stay as they are. SWP_FRAMECHANGED has the client area worked out again,
  // since a menu bar takes room from it. The lock is already released, because this sends
  // messages.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

BOOL DrawMenuBar(HWND window) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}
