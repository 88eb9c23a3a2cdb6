// How menus look: measuring items into bars and popups, drawing them, finding the item at
// a point. The classic look at 96 DPI with the non-client metrics' menu font.
#pragma once
#include <win32/gdi.h>
#include <win32/menu.h>

namespace qv::user::menu {

// The popup's frame: a raised edge and one pixel of menu colour inside it.
constexpr int kPopupFrame = 3;

HFONT MenuFont(bool bold);
// The popup's columns left of the label (check marks) and right of it (submenu arrows).
int CheckWidth(DWORD menuStyle);
int ArrowWidth();

// Measures the items of a popup (WM_MEASUREITEM to `owner` for owner-drawn ones), places
// them in client coordinates and returns the window's size.
SIZE LayoutPopup(HMENU menu, HWND owner);
// Places the items of a menu bar inside `bar` (window coordinates of `owner`).
void LayoutBar(HMENU menu, HWND owner, const RECT &bar);

// Draws a popup into its client area and a bar into its band of the window DC.
// `prefixes`: underline mnemonics (the menu was opened from the keyboard).
void DrawPopup(HDC dc, HMENU menu, HWND owner, const RECT &client, bool prefixes);
void DrawBar(HDC dc, HMENU menu, HWND owner, const RECT &bar, bool prefixes, bool open);

// The item whose placed rectangle holds `p` (-1: none), and an item's placed rectangle.
int ItemAt(HMENU menu, POINT p);
bool ItemRect(HMENU menu, int index, RECT &out);

// The mnemonic of an item's text (the character after a single '&'), lowered; 0 for none.
char16_t Mnemonic(const std::u16string &text);

}  // namespace qv::user::menu
