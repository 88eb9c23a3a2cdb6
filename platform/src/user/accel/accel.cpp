// Accelerator tables: loading, creating, copying, destroying, and keys turned into commands.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "user/core/state.h"
#include "user/menu/menu.h"
#include <win32/error.h>
#include <win32/menu.h>
#include <win32/userinput.h>

namespace qv::user {
namespace {

constexpr BYTE kFlagMask = FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT;
// Marks the last entry in resource data. The bit lies outside kFlagMask, so it is never stored in
// a table.
constexpr WORD kLastEntry = 0x80;

// Maps handle values to their entries. Each access is made with Lock() held.
struct Tables {
  std::unordered_map<uintptr_t, std::vector<ACCEL>> tables;
  // Odd values, apart from menus and windows.
  uintptr_t next = 0x5000001;
};

Tables &All() {
  // Allocated once and never destroyed, so the tables remain usable while other static objects are
  // being torn down.
  static auto *tables = new Tables;
  return *tables;
}

HACCEL Add(std::vector<ACCEL> entries) {
  Guard g(Lock());
  auto &t = All();
  uintptr_t value = t.next;
  while (t.tables.count(value)) value += 2;
  // Steps of 2 keep the values odd. A destroyed table's value is not handed out again until the
  // counter passes 0x6FFFFFF and wraps, so a stale handle doesn't soon name a new table.
  t.next = value + 2 > 0x6FFFFFF ? 0x5000001 : value + 2;
  t.tables.emplace(value, std::move(entries));
  return reinterpret_cast<HACCEL>(value);
}

// Copies the table's entries (lock taken here); false for an unknown handle.
bool Entries(HACCEL table, std::vector<ACCEL> &out) {
  Guard g(Lock());
  auto &t = All();
  auto it = t.tables.find(reinterpret_cast<uintptr_t>(table));
  if (it == t.tables.end()) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return false;
  }
  // A copy lets the caller match keys and send messages after the lock is released.
  out = it->second;
  return true;
}

// The high bit of GetKeyState means the key is down, as of the messages the thread has already
// taken from its queue, so it matches the key message being translated.
bool Held(int vk) { return GetKeyState(vk) & 0x8000; }

// The entry a key message matches: virtual keys with exactly their modifiers, characters
// with Alt as the entry says (Shift and Ctrl are already in the character).
const ACCEL *Match(const std::vector<ACCEL> &entries, const MSG &msg) {
  bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  bool character = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
  if (!keyDown && !character) return nullptr;
  bool shift = Held(VK_SHIFT), ctrl = Held(VK_CONTROL), alt = Held(VK_MENU);
  for (const ACCEL &a : entries) {
    if (a.key != (msg.wParam & 0xFFFF)) continue;
    bool wantAlt = a.fVirt & FALT;
    if (a.fVirt & FVIRTKEY) {
      // Modifiers must agree both ways: an entry for Ctrl+S doesn't match Ctrl+Shift+S. The first
      // matching entry wins.
      if (keyDown && shift == bool(a.fVirt & FSHIFT) && ctrl == bool(a.fVirt & FCONTROL) && alt == wantAlt) return &a;
    } else if (character && alt == wantAlt) {
      return &a;
    }
  }
  return nullptr;
}

// The position of the bar item whose submenu holds the command (-1: none).
int PopupHolding(HMENU bar, WORD command) {
  int count = GetMenuItemCount(bar);
  for (int i = 0; i < count; ++i) {
    HMENU sub = GetSubMenu(bar, i);
    // A lookup by command also searches nested submenus, so a command deep in the menu is found
    // under its top-level popup.
    if (sub && GetMenuState(sub, command, MF_BYCOMMAND) != static_cast<UINT>(-1)) return i;
  }
  return -1;
}

// A command of the window's menu is announced as if the menu were opened (so the
// application can update its items) and swallowed when its item is grayed; one of the
// system menu goes as WM_SYSCOMMAND.
void Deliver(HWND window, WORD command) {
  constexpr UINT kMissing = static_cast<UINT>(-1);
  HMENU bar = GetMenu(window);
  if (bar && GetMenuState(bar, command, MF_BYCOMMAND) != kMissing) {
    // A minimised or disabled window, or one working under a mouse capture, isn't told that its
    // menu opens, but the state of the item is still honoured below.
    if (!IsIconic(window) && !GetCapture() && IsWindowEnabled(window)) {
      SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
      int top = PopupHolding(bar, command);
      if (top >= 0)
        SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(bar, top)), MAKELPARAM(top, FALSE));
    }
    // Read again because the handlers of the two messages above may have grayed, enabled or
    // removed the item. If it is gone, the command is still sent.
    UINT state = GetMenuState(bar, command, MF_BYCOMMAND);
    if (state == kMissing || !(state & (MF_GRAYED | MF_DISABLED)))
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(command, 1), 0);
    return;
  }
  HMENU system = menu::SystemMenuFor(window);
  UINT sysState = system ? GetMenuState(system, command, MF_BYCOMMAND) : kMissing;
  if (sysState != kMissing) {
    if (!(sysState & (MF_GRAYED | MF_DISABLED))) SendMessageW(window, WM_SYSCOMMAND, MAKEWPARAM(command, 1), 0);
    return;
  }
  // A command found in neither menu goes straight to the window. The 1 in the high word marks it
  // as coming from an accelerator rather than from a menu.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(command, 1), 0);
}

}  // namespace
}  // namespace qv::user

using namespace qv::user;

HACCEL CreateAcceleratorTableW(LPACCEL entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    std::vector<ACCEL> table(entries, entries + count);
    // Unknown flag bits are dropped from the copy; the caller's array is left unchanged.
    for (ACCEL &a : table) a.fVirt &= kFlagMask;
    return Add(std::move(table));
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
  HRSRC found = FindResourceW(instance, name, RT_ACCELERATOR);
  HGLOBAL data = found ? LoadResource(instance, found) : nullptr;
  const BYTE *bytes = data ? static_cast<const BYTE *>(LockResource(data)) : nullptr;
  if (!bytes) return nullptr;
  // Division rounds down, so a partial entry at the end of the resource is not read.
  size_t count = SizeofResource(instance, found) / sizeof(ACCELTABLEENTRY);
  try {
    std::vector<ACCEL> table;
    for (size_t i = 0; i < count; ++i) {
      ACCELTABLEENTRY e;
      // Copied out byte by byte because resource data need not be aligned for the structure.
      std::memcpy(&e, bytes + i * sizeof e, sizeof e);
      table.push_back(ACCEL{static_cast<BYTE>(e.fFlags & kFlagMask), e.wAnsi, e.wId});
      // The marked entry is itself kept; whatever follows it, such as padding, is ignored.
      if (e.fFlags & kLastEntry) break;
    }
    if (table.empty()) {
      SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return nullptr;
    }
    return Add(std::move(table));
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count) {
  try {
    std::vector<ACCEL> all;
    if (!Entries(table, all)) return 0;
    // Without a buffer the call answers the number of entries, so a caller can size its array
    // first.
    if (!entries) return static_cast<int>(all.size());
    int n = std::min(count, static_cast<int>(all.size()));
    for (int i = 0; i < n; ++i) entries[i] = all[static_cast<size_t>(i)];
    // A negative count copies nothing and answers 0.
    return std::max(n, 0);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  Guard g(Lock());
  if (!All().tables.erase(reinterpret_cast<uintptr_t>(table))) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return FALSE;
  }
  return TRUE;
}

int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG msg) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  try {
    std::vector<ACCEL> entries;
    if (!Entries(table, entries)) return 0;
    // The match points into the local copy, so it stays valid even if a message handler destroys
    // the table during delivery.
    const ACCEL *hit = Match(entries, *msg);
    if (!hit) return 0;
    Deliver(window, hit->cmd);
    // A match counts as translated even when Deliver swallowed the command of a grayed item, so
    // the caller doesn't also process the key as ordinary input.
    return 1;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}
