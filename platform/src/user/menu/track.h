// The modal menu loop: what it tracks, how bars and popups enter it, and the popup
// windows it shows.
#pragma once
#include <vector>

#include "user/menu/menu.h"

namespace qv::user::menu {

struct Level {
  HMENU menu = nullptr;
  HWND window = nullptr;  // the popup window; null for the menu bar
  int selected = -1;
};

struct Tracker {
  HWND owner = nullptr;
  UINT flags = 0;           // TPM_*
  bool bar = false;         // levels[0] is the owner's menu bar
  bool system = false;      // the popup is the system menu
  bool keyboard = false;    // opened from the keyboard: mnemonics are underlined
  bool notify = true;       // not TPM_NONOTIFY
  bool done = false;
  bool closeOnUp = false;   // a press on the open bar item closes the menu on release
  std::vector<Level> levels;
  // The choice, when one was made.
  bool chosen = false;
  UINT command = 0;
  HMENU chosenMenu = nullptr;
  int chosenIndex = -1;
  Tracker *outer = nullptr;
};

// The innermost menu loop of the calling thread (null: none).
Tracker *Current();

// Runs the loop for a prepared tracker (levels[0] set up and shown) until it ends; sends
// the closing notifications. Returns the chosen command (0: none).
UINT RunLoop(Tracker &t);
// Selects an item of a level (-1: none) and reports it with WM_MENUSELECT.
void Select(Tracker &t, size_t level, int index, bool mouse);
// Hides the popups from level `from` on, deepest first (WM_UNINITMENUPOPUP for each).
void CloseLevels(Tracker &t, size_t from);
// Opens the submenu of the selected item of `level` below or beside it.
bool OpenSubmenu(Tracker &t, size_t level, bool selectFirst);
// The index of the next item from `from` in `step` direction that can be selected.
int NextSelectable(HMENU menu, int from, int step);

// ---- popup windows (popup.cpp) -----------------------------------------------------------------
// Creates and shows the window of a measured popup at the given screen position.
HWND ShowPopupWindow(HMENU menu, HWND owner, POINT at, SIZE size);
// Where a popup of `size` goes for TrackPopupMenuEx's point, flags and excluded rectangle.
POINT PlacePopup(SIZE size, POINT at, UINT flags, const RECT *exclude);

// ---- the menu bar (bar.cpp) -----------------------------------------------------------------------
// The bar band of a top-level window in screen coordinates (empty without a bar).
RECT BarScreenRect(HWND window);
// Places the bar's items where the window shows them, so hit tests match what is drawn.
void LayoutForWindow(HWND window, HMENU bar);

}  // namespace qv::user::menu
