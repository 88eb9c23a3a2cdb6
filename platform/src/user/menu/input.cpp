// Keyboard and mouse in the menu loop: arrows, Enter, Esc, Alt and F10, mnemonics with
// WM_MENUCHAR, pointer tracking over bar and popups, clicks that choose or dismiss.
#include "user/menu/input.h"

#include "user/menu/view.h"
#include <win32/nls.h>
#include <win32/sysmetrics.h>

namespace qv::user::menu {
namespace {

// Copies the item out under the lock, so callers can send messages or open popups without holding
// it. An index of -1, meaning that nothing is selected, fails here, as does a menu that has since
// been destroyed.
bool ItemAtIndex(HMENU handle, int index, Item &out) {
  Guard g(Lock());
  Menu *m = Get(handle);
  if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return false;
  out = m->items[static_cast<size_t>(index)];
  return true;
}

// Needs at least one level, since the subtraction would wrap around on an empty list. HandleInput
// turns input away in that case before any handler runs.
size_t Deepest(const Tracker &t) { return t.levels.size() - 1; }
bool IsBarLevel(const Tracker &t, size_t level) { return t.bar && level == 0; }

// Moves along the bar, keeping a popup open if one was.
void BarStep(Tracker &t, int step) {
  // This must be read before CloseLevels removes the popup, or the answer would be false each
  // time. When no other item can be selected, the bar and its popup stay as they are.
  bool wasOpen = t.levels.size() > 1;
  int next = NextSelectable(t.levels[0].menu, t.levels[0].selected, step);
  if (next < 0) return;
  CloseLevels(t, 1);
  Select(t, 0, next, false);
  if (wasOpen) OpenSubmenu(t, 0, true);
}

// Closes the deepest popup; from a bar's only popup the bar item stays selected.
void Escape(Tracker &t) {
  size_t d = Deepest(t);
  // At level 0 there is nothing left to step back to, whether that is the bar without a popup or a
  // lone popup menu, so the loop ends.
  if (d == 0)
    t.done = true;
  else
    CloseLevels(t, d);
}

void Vertical(Tracker &t, int step) {
  size_t d = Deepest(t);
  // On the bar itself both Up and Down open the selected item's popup; inside a popup they move
  // the selection.
  if (IsBarLevel(t, d)) {
    OpenSubmenu(t, 0, true);
    return;
  }
  Select(t, d, NextSelectable(t.levels[d].menu, t.levels[d].selected, step), false);
}

void Right(Tracker &t) {
  size_t d = Deepest(t);
  // Right first tries to open the selected item's submenu. If there is none, it moves on to the
  // next bar item from however deep the popups are; a popup menu without a bar stays put.
  if (!IsBarLevel(t, d) && OpenSubmenu(t, d, true)) return;
  if (t.bar) BarStep(t, 1);
}

void Left(Tracker &t) {
  size_t d = Deepest(t);
  // The popup directly below the bar has no parent popup, so Left goes to the previous bar item.
  // With bar, popup and submenu open, the first Left closes the submenu and the second one moves
  // along the bar.
  if (IsBarLevel(t, d) || (t.bar && d == 1)) {
    BarStep(t, -1);
    return;
  }
  if (d > 0) CloseLevels(t, d);
}

void Enter(Tracker &t) {
  size_t d = Deepest(t);
  Item item;
  if (!ItemAtIndex(t.levels[d].menu, t.levels[d].selected, item)) return;
  if (item.submenu) {
    OpenSubmenu(t, d, true);
    return;
  }
  Choose(t, d, t.levels[d].selected);
}

// A typed character: the item with that mnemonic, else the owner's WM_MENUCHAR answer.
void Character(Tracker &t, char16_t typed) {
  WCHAR ch = typed;
  CharLowerBuffW(&ch, 1);
  size_t d = Deepest(t);
  Level &level = t.levels[d];
  std::vector<int> matches = MnemonicMatches(level.menu, ch);
  int pick = -1;
  bool act = false;
  // A single match is carried out at once. Several matches only move the selection to the next one
  // after the current item: with matches 1 and 4, the key goes from 1 to 4, and then, as none is
  // larger, back to 1.
  if (matches.size() == 1) {
    pick = matches[0];
    act = true;
  } else if (matches.size() > 1) {
    pick = matches[0];
    for (int m : matches)
      if (m > level.selected) {
        pick = m;
        break;
      }
  } else {
    // The flags tell the owner what kind of menu is active: MF_POPUP for anything but the bar, and
    // MF_SYSMENU for a system menu. Without notification the answer counts as 0, which ends in the
    // beep below.
    UINT flags = (IsBarLevel(t, d) ? 0 : MF_POPUP) | (t.system ? MF_SYSMENU : 0);
    LRESULT r = t.notify ? SendMessageW(t.owner, WM_MENUCHAR, MAKEWPARAM(typed, flags),
                                        reinterpret_cast<LPARAM>(level.menu))
                         : 0;
    switch (HIWORD(r)) {
      case MNC_CLOSE: t.done = true; return;
      case MNC_EXECUTE: pick = LOWORD(r); act = true; break;
      case MNC_SELECT: pick = LOWORD(r); break;
      default: MessageBeep(0); return;
    }
  }
  Select(t, d, pick, false);
  if (!act) return;
  Item item;
  if (!ItemAtIndex(level.menu, pick, item)) return;
  if (item.submenu)
    OpenSubmenu(t, d, true);
  else
    Choose(t, d, pick);
}

bool Key(Tracker &t, MSG &msg) {
  if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
    // Codes below 0x20 are control characters, which cannot be mnemonics. They are swallowed so
    // that they cause no beep.
    if (msg.wParam >= 0x20) Character(t, static_cast<char16_t>(msg.wParam));
    return true;
  }
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return true;  // key ups and dead keys
  t.keyboard = true;
  switch (msg.wParam) {
    case VK_ESCAPE: Escape(t); return true;
    case VK_MENU: case VK_F10: t.done = true; return true;
    case VK_UP: Vertical(t, -1); return true;
    case VK_DOWN: Vertical(t, 1); return true;
    case VK_LEFT: Left(t); return true;
    case VK_RIGHT: Right(t); return true;
    case VK_RETURN: Enter(t); return true;
    case VK_HOME: case VK_END: {
      size_t d = Deepest(t);
      if (!IsBarLevel(t, d)) Select(t, d, NextSelectable(t.levels[d].menu, -1, msg.wParam == VK_HOME ? 1 : -1), false);
      return true;
    }
  }
  // Only keys without a case above get here. Enter and Escape, for instance, have already returned
  // and so produce no character message.
  TranslateMessage(&msg);  // the character comes as the next message
  return true;
}

// A level of -1 means the point is outside every menu. A valid level with index -1 means it is
// over a popup but on no item, such as its frame; that must not count as outside, or a press there
// would dismiss the menu.
struct Hit {
  int level = -1, index = -1;
};

Hit HitTest(const Tracker &t, POINT p) {
  // Goes from the deepest level up, because a submenu may overlap its parent. A popup claims any
  // point in its window, but the bar claims only points on its items, since the rest of the
  // owner's window is not menu.
  for (int l = static_cast<int>(t.levels.size()) - 1; l >= 0; --l) {
    const Level &level = t.levels[static_cast<size_t>(l)];
    RECT r;
    GetWindowRect(level.window ? level.window : t.owner, &r);
    POINT local{p.x - r.left, p.y - r.top};
    if (level.window) {
      if (PtInRect(&r, p)) return {l, ItemAt(level.menu, local)};
      continue;
    }
    int index = ItemAt(level.menu, local);
    if (index >= 0) return {l, index};
  }
  return {};
}

void MouseMove(Tracker &t, Hit hit) {
  if (hit.level < 0 || hit.index < 0) return;
  size_t l = static_cast<size_t>(hit.level);
  if (IsBarLevel(t, l)) {
    // Sliding along the bar moves the open popup with the pointer.
    if (t.levels.size() > 1 && t.levels[0].selected != hit.index) {
      CloseLevels(t, 1);
      Select(t, 0, hit.index, true);
      OpenSubmenu(t, 0, false);
    }
    return;
  }
  Select(t, l, hit.index, true);
  Item item;
  if (!ItemAtIndex(t.levels[l].menu, hit.index, item)) return;
  if (item.submenu) {
    // The submenu is opened only if it is not already showing at the next level; otherwise each
    // small movement over its item would open it again.
    if (t.levels.size() <= l + 1 || t.levels[l + 1].menu != item.submenu) OpenSubmenu(t, l, false);
  } else {
    CloseLevels(t, l + 1);
  }
}

void ButtonDown(Tracker &t, Hit hit) {
  if (hit.level < 0) {
    t.done = true;  // a press outside every menu dismisses it
    return;
  }
  size_t l = static_cast<size_t>(hit.level);
  // A press inside a popup does nothing yet: the item is chosen on release, so the user can still
  // slide to another one.
  if (!IsBarLevel(t, l) || hit.index < 0) return;
  if (t.levels[0].selected == hit.index && t.levels.size() > 1) {
    // A press on the item whose popup is already open is only noted here. ButtonUp closes the menu
    // if the button is released over the same item, and forgets the press if it is released over
    // another bar item.
    t.closeOnUp = true;
    return;
  }
  CloseLevels(t, 1);
  Select(t, 0, hit.index, true);
  OpenSubmenu(t, 0, false);
}

void ButtonUp(Tracker &t, Hit hit, bool chooses) {
  if (hit.level < 0 || hit.index < 0) return;
  size_t l = static_cast<size_t>(hit.level);
  Item item;
  if (!ItemAtIndex(t.levels[l].menu, hit.index, item)) return;
  if (IsBarLevel(t, l)) {
    if (t.closeOnUp && t.levels[0].selected == hit.index) t.done = true;
    t.closeOnUp = false;
    if (!item.submenu && chooses) Choose(t, l, hit.index);
    return;
  }
  // A right button that is not allowed to choose is reported to the owner, which may then show a
  // context menu for the item.
  if (!chooses) {
    if (t.notify)
      SendMessageW(t.owner, WM_MENURBUTTONUP, static_cast<WPARAM>(hit.index), reinterpret_cast<LPARAM>(t.levels[l].menu));
    return;
  }
  if (!item.submenu) Choose(t, l, hit.index);
}

bool Mouse(Tracker &t, const MSG &msg) {
  UINT m = msg.message;
  // The bar lies in the non-client area, so its mouse messages are mapped to their client
  // counterparts, which follow the same order. WM_NCLBUTTONDOWN, 0xA1, becomes 0xA1 - 0xA0 + 0x200
  // = 0x201, WM_LBUTTONDOWN.
  if (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK) m = m - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
  // msg.pt is in screen coordinates for both kinds of message, while lParam is relative to the
  // client area in one and to the screen in the other.
  Hit hit = HitTest(t, msg.pt);
  bool right = t.flags & TPM_RIGHTBUTTON;
  switch (m) {
    case WM_MOUSEMOVE: MouseMove(t, hit); break;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: ButtonDown(t, hit); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
      // Without TPM_RIGHTBUTTON the right button does not work the menu, but a press outside still
      // dismisses it.
      if (right || hit.level < 0) ButtonDown(t, hit);
      break;
    case WM_LBUTTONUP: ButtonUp(t, hit, true); break;
    case WM_RBUTTONUP: ButtonUp(t, hit, right); break;
  }
  return true;
}

}  // namespace

std::vector<int> MnemonicMatches(HMENU handle, char16_t ch) {
  Guard g(Lock());
  std::vector<int> out;
  Menu *m = Get(handle);
  if (!m) return out;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item &item = m->items[i];
    // Separators, bitmaps and owner-drawn items are skipped because the menu draws no text for
    // them. The indices come out in ascending order, which Character relies on to find the next
    // match.
    if (!(item.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)) && Mnemonic(item.text) == ch)
      out.push_back(static_cast<int>(i));
  }
  return out;
}

void Choose(Tracker &t, size_t level, int index) {
  Item item;
  if (!ItemAtIndex(t.levels[level].menu, index, item)) return;
  // Submenus, separators and grayed items cannot be chosen. The call then changes nothing and the
  // loop goes on, so a click on a grayed item leaves the menu open.
  if (item.submenu || (item.type & MFT_SEPARATOR) || (item.state & MFS_GRAYED)) return;
  t.chosen = true;
  t.command = item.id;
  t.chosenMenu = t.levels[level].menu;
  t.chosenIndex = index;
  // Only records the choice and asks the loop to stop; Deliver tells the owner once the loop has
  // returned.
  t.done = true;
}

bool HandleInput(Tracker &t, MSG &msg) {
  if (t.levels.empty()) return false;
  UINT m = msg.message;
  if (m >= WM_KEYFIRST && m <= WM_KEYLAST) return Key(t, msg);
  if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK))
    return Mouse(t, msg);
  return false;
}

}  // namespace qv::user::menu
