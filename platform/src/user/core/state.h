// The window system's records: classes and windows, the lock that guards them, and
// what every part needs to walk the tree and convert coordinates.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "user/core/update_area.h"
#include <win32/user.h>

namespace qv::user {

// One lock guards classes, windows, focus and capture. It is never held while a
// window procedure, hook or callback runs: take what is needed, unlock, call.
std::recursive_mutex &Lock();
using Guard = std::unique_lock<std::recursive_mutex>;

// The kernel thread id of the caller (what GetCurrentThreadId reports).
DWORD CurrentThread();

struct WndClass {
  ATOM atom = 0;
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0, wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr, iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::u16string menuName;
  ULONG_PTR menuId = 0;  // a numeric menu name
  std::vector<BYTE> extra;
  bool system = false;
  int windows = 0;
};

struct ScrollBar {
  int min = 0, max = 100;
  UINT page = 0;
  int pos = 0, trackPos = 0;
  UINT disabled = 0;  // ESB_* arrows
};

struct Prop {
  ATOM atom = 0;  // an integer name
  std::u16string name;
  HANDLE data = nullptr;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WndClass> cls;
  DWORD thread = 0;
  HWND parent = nullptr;  // the desktop for top-level windows
  HWND owner = nullptr;
  std::vector<HWND> children;  // z-order, topmost first
  DWORD style = 0, exStyle = 0;
  RECT window{}, client{};  // in the parent's client coordinates (screen for top-level windows)
  std::u16string text;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;  // GWLP_ID; the menu of a top-level window
  LONG_PTR userdata = 0;
  std::vector<BYTE> extra;
  std::vector<Prop> props;
  HICON iconBig = nullptr, iconSmall = nullptr;
  HRGN region = nullptr;

  // Painting: the update area in client coordinates, and what the next paint must do.
  UpdateArea update;
  bool erase = false, ncPaint = false, internalPaint = false;
  bool redrawOff = false;

  // States.
  bool destroying = false, dead = false;
  bool sizeMoveSent = false;
  RECT normal{};  // the restored position
  POINT minPos{-1, -1}, maxPos{-1, -1};
  bool restoreToMax = false;
  ScrollBar scroll[3];  // SB_HORZ, SB_VERT, and SB_CTL for a scroll bar control's own state
  // The standard frame and scroll bars lie in the rectangle the window handed to the default
  // WM_NCCALCSIZE processing: how far in from the window's edges it was (left, top, right,
  // bottom), zero for a window that passes its rectangle on unchanged.
  RECT ncInset{};
  RECT ncCalcWindow{};  // the window rectangle of the WM_NCCALCSIZE under way
  bool ncCalcPending = false;
  UINT dpi = 96;
  WORD uiState = 0;  // UISF_* bits of WM_QUERYUISTATE
};

using WindowPtr = std::shared_ptr<Window>;

// Lookups (lock held by the caller). Get returns null for unknown handles and
// windows whose WM_NCDESTROY has been sent.
Window *Get(HWND handle);
WindowPtr Share(HWND handle);
// As Get, setting ERROR_INVALID_WINDOW_HANDLE when there is no such window.
Window *GetChecked(HWND handle);
HWND Desktop();
HWND NewHandle(WindowPtr window);
void DropHandle(HWND handle);
std::vector<HWND> AllWindows();

// Tree helpers (lock held).
bool IsTopLevel(const Window *w);
bool IsDescendant(HWND ancestor, HWND window);
// Screen position of a window's client origin and window origin.
POINT ClientOrigin(const Window *w);
POINT WindowOrigin(const Window *w);
RECT ScreenWindowRect(const Window *w);
RECT ScreenClientRect(const Window *w);
// Visible: WS_VISIBLE on the window and all its ancestors.
bool ReallyVisible(const Window *w);
bool IsEnabledWindow(const Window *w);
// Windows of the calling thread from `w` down (w first, then its children recursively).
void CollectTree(HWND root, std::vector<HWND> &out);

// The DWORD value of a class name argument: an atom or a string.
std::u16string NameText(LPCWSTR name);

}  // namespace qv::user
