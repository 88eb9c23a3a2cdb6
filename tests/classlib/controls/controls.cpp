// The panel of the option-list tests and its hit helpers.
#include "controls.h"

#include <gtest/gtest.h>
#include <win32/qvtest.h>

namespace controltest {

// Provides the parent window for the controls under test, and the helpers that aim at, work and
// read them. The controls report by WM_NOTIFY to their parent, where Notify passes each report to
// the handler for that control and counts changes. The point helpers find a part of an item by hit
// tests and give a screen point for Click or DoubleClick, which send input and then let the
// messages run. The image helpers read the outcome from the control itself.
MessageMap CPanel::map_{};
MessageMapEntry CPanel::entries_[1] = {MapEntry(WM_NOTIFY, &CPanel::Notify)};

// The map is linked before Create, because a window gets messages while it is being made. The
// panel then comes to the front so that simulated keys reach its children.
CPanel::CPanel() {
  LinkMessageMap(map_, entries_);
  Create(WS_POPUP | WS_VISIBLE | WS_CAPTION, nullptr, 0, u"Options", 100, 100, 420, 260, 0, nullptr);
  SetForegroundWindow(hwnd);
}

// Destroying the panel destroys its child windows too, so list and tree need no call of their own.
CPanel::~CPanel() {
  if (hwnd) DestroyWindow(hwnd);
}

// Notify knows the list by this stored handle, so a second call makes the panel ignore the first
// list. For a child window the menu argument is its number, 1 here and 2 for the tree.
HWND CPanel::AddList(DWORD style, int x, int y, int width, int height) {
  list = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | style, x, y, width, height,
                         hwnd, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  return list;
}

HWND CPanel::AddTree(int x, int y, int width, int height) {
  tree = CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES,
                         x, y, width, height, hwnd, reinterpret_cast<HMENU>(2), nullptr, nullptr);
  return tree;
}

void CPanel::Notify(WPARAM *, LPARAM *lParam) {
  auto *header = reinterpret_cast<NMHDR *>(*lParam);
  BOOL changed = FALSE;
  LRESULT result = 0;
  // The null tests matter while a control is being created: its handle is not stored yet, and its
  // early reports are passed over.
  if (header->hwndFrom == tree && tree) {
    if (TreeViewCheckNotify(tree, header, &changed)) handled = true;
  } else if (header->hwndFrom == list && list) {
    switch (kind) {
      case kChecks: result = ListViewOnNotifyChecks(list, header, &changed); break;
      case kRadios: result = ListViewOnNotifyRadios(list, header, &changed); break;
      case kChoice: result = choice.OnNotify(list, header, &changed, &lastItem, &lastImage); break;
    }
  }
  // Counts notifications that changed something, not items: a key that flips two rows adds one.
  if (changed) ++changes;
  // The control gets the handler's answer back, which custom drawing needs.
  SetResult(result);
}

namespace {
POINT ToScreen(HWND window, POINT p) {
  ClientToScreen(window, &p);
  return p;
}
}  // namespace

POINT ListPoint(HWND list, int item, UINT flag) {
  RECT bounds{};
  // The message reads the wanted part of the item from left, then overwrites the record with the
  // rectangle.
  bounds.left = LVIR_BOUNDS;
  SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&bounds));
  int y = (bounds.top + bounds.bottom) / 2;
  for (int x = bounds.left; x < bounds.right; ++x) {
    LVHITTESTINFO hit{};
    hit.pt = POINT{x, y};
    // The low four bits hold the hit part, with the label as 4 and the state icon as 8. They must
    // equal the flag, so a caller passes one part, not a combination.
    if (SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == item && (hit.flags & 0xF) == flag) {
      // The middle of the part.
      int end = x;
      // Goes right while the next pixel is still the same part. With hits from x = 20 to 35, end
      // is 35 and the click lands at 27, clear of the edges.
      for (;; ++end) {
        LVHITTESTINFO next{};
        next.pt = POINT{end + 1, y};
        if (SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&next)) != item || (next.flags & 0xF) != flag)
          break;
      }
      return ToScreen(list, POINT{(x + end) / 2, y});
    }
  }
  // The failure is recorded but does not stop the test, which goes on with the point 0, 0.
  ADD_FAILURE() << "no such part of list item " << item;
  return POINT{0, 0};
}

POINT TreePoint(HWND tree, HTREEITEM item, UINT flag) {
  // The message takes the item's handle from the start of the rectangle it fills. FALSE asks for
  // the whole row, as the state icon lies outside the text's rectangle.
  RECT row{};
  *reinterpret_cast<HTREEITEM *>(&row) = item;
  SendMessageW(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row));
  int y = (row.top + row.bottom) / 2;
  for (int x = row.left; x < row.right; ++x) {
    TVHITTESTINFO hit{};
    hit.pt = POINT{x, y};
    // Tests for a shared bit, unlike the list version, so combined flags work here.
    if (reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))) == item &&
        (hit.flags & flag)) {
      int end = x;
      for (;; ++end) {
        TVHITTESTINFO next{};
        next.pt = POINT{end + 1, y};
        if (reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&next))) != item ||
            !(next.flags & flag))
          break;
      }
      return ToScreen(tree, POINT{(x + end) / 2, y});
    }
  }
  ADD_FAILURE() << "no such part of the tree item";
  return POINT{0, 0};
}

// Each action on a clock of its own, so that no two clicks make a double click by chance.
void Click(POINT at) {
  qvtest::ui::AdvanceClock(2000);
  qvtest::ui::Click(at.x, at.y);
  // Input waits in the queue until it is pumped; only then have the handlers run and can a test
  // check the result.
  qvtest::ui::Pump();
}

void DoubleClick(POINT at) {
  qvtest::ui::AdvanceClock(2000);
  qvtest::ui::DoubleClick(at.x, at.y);
  qvtest::ui::Pump();
}

// The key goes to the window with the focus, which the caller has to set first.
void PressKey(WORD key) {
  qvtest::ui::Press(key);
  qvtest::ui::Pump();
}

UINT ListImage(HWND list, int item) {
  // The state image number sits in bits 12 to 15: 0x2000 gives 2.
  return (static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_STATEIMAGEMASK)) >>
          12);
}

UINT TreeImage(HWND tree, HTREEITEM item) {
  TVITEMW record{};
  record.mask = TVIF_STATE | TVIF_HANDLE;
  record.hItem = item;
  record.stateMask = TVIS_STATEIMAGEMASK;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record));
  // Masked again, as the record's state may carry bits that were not asked for.
  return (record.state & TVIS_STATEIMAGEMASK) >> 12;
}

HTREEITEM TreeItem(HWND tree, HTREEITEM from, UINT how) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
}

}  // namespace controltest
