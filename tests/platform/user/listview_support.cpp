// The shared parts of the list-view and header tests.
#include "listview_support.h"

#include <win32/qvtest.h>

namespace lvtest {
namespace {

// Flattens each WM_NOTIFY into a Note, because the structure behind lParam belongs to the sender
// and is gone after the call. Which fields are filled depends on the code; the others keep their
// defaults.
LRESULT NoteTap(HWND, UINT m, WPARAM, LPARAM l, bool *handled) {
  // Returns with `handled` untouched, so other messages take their normal course.
  if (m != WM_NOTIFY) return 0;
  auto *hdr = reinterpret_cast<NMHDR *>(l);
  Note n;
  n.code = hdr->code;
  n.from = hdr->hwndFrom;
  switch (hdr->code) {
    case LVN_ITEMCHANGING:
    case LVN_ITEMCHANGED:
    case LVN_INSERTITEM:
    case LVN_DELETEITEM:
    case LVN_DELETEALLITEMS:
    case LVN_COLUMNCLICK: {
      auto *nm = reinterpret_cast<NMLISTVIEW *>(l);
      n.item = nm->iItem, n.sub = nm->iSubItem, n.newState = nm->uNewState, n.oldState = nm->uOldState;
      n.changed = nm->uChanged;
      break;
    }
    case NM_CLICK:
    case NM_DBLCLK:
    case NM_RCLICK:
    case LVN_ITEMACTIVATE: {
      // Only the list view sends NMITEMACTIVATE; the header's clicks carry a bare NMHDR.
      WCHAR cls[32] = {};
      GetClassNameW(hdr->hwndFrom, cls, 32);
      auto *nm = reinterpret_cast<NMITEMACTIVATE *>(l);
      if (std::u16string(cls) == WC_LISTVIEWW) n.item = nm->iItem, n.sub = nm->iSubItem;
      break;
    }
    case LVN_BEGINLABELEDITW:
    case LVN_ENDLABELEDITW:
    case LVN_GETDISPINFOW: {
      auto *di = reinterpret_cast<NMLVDISPINFOW *>(l);
      // For these codes `changed` carries the item's mask, not the uChanged bits it holds for the
      // item notifications above.
      n.item = di->item.iItem, n.sub = di->item.iSubItem, n.changed = di->item.mask;
      // Tells a null text, as a cancelled label edit sends, from an empty one. In LVN_GETDISPINFOW
      // the pointer is a buffer for the answer, so its content is not read.
      n.nullText = di->item.pszText == nullptr;
      if (di->item.pszText && hdr->code != LVN_GETDISPINFOW) n.text = di->item.pszText;
      break;
    }
    case LVN_KEYDOWN: n.key = reinterpret_cast<NMLVKEYDOWN *>(l)->wVKey; break;
    case LVN_GETINFOTIPW: n.item = reinterpret_cast<NMLVGETINFOTIPW *>(l)->iItem; break;
    case NM_CUSTOMDRAW: {
      auto *cd = reinterpret_cast<NMLVCUSTOMDRAW *>(l);
      n.stage = cd->nmcd.dwDrawStage;
      n.item = static_cast<int>(cd->nmcd.dwItemSpec);
      n.sub = cd->iSubItem;
      break;
    }
    default:
      // Header codes count down from HDN_FIRST, so the range runs from HDN_FIRST down to HDN_FIRST
      // - 99.
      if (hdr->code <= HDN_FIRST && hdr->code > HDN_FIRST - 100) {
        auto *nm = reinterpret_cast<NMHEADERW *>(l);
        n.item = nm->iItem;
        // The new width is kept in newState. pitem can be null, and cxy counts only when the mask
        // names it.
        if (nm->pitem && (nm->pitem->mask & HDI_WIDTH)) n.newState = static_cast<UINT>(nm->pitem->cxy);
      }
  }
  // The note is stored before Answer runs, so it is recorded even when the test's answer refuses
  // the change.
  Notes().push_back(n);
  *handled = true;
  // With no answer set the result is 0, which lets the control go ahead with what it announced.
  return Answer() ? Answer()(hdr) : 0;
}

}  // namespace

// The list lives as long as the process and is shared by all tests, so SetUp and TearDown have to
// clear it.
std::vector<Note> &Notes() {
  static std::vector<Note> notes;
  return notes;
}

// Returned by reference so that a test can assign its own function to it.
std::function<LRESULT(NMHDR *)> &Answer() {
  static std::function<LRESULT(NMHDR *)> answer;
  return answer;
}

// Leaves out drawing and focus codes, which would otherwise mix with the sequences the tests
// compare.
std::vector<UINT> Codes() {
  std::vector<UINT> codes;
  for (const Note &n : Notes())
    if (n.code != NM_CUSTOMDRAW && n.code != NM_SETFOCUS && n.code != NM_KILLFOCUS) codes.push_back(n.code);
  return codes;
}

void ListTest::SetUp() {
  ControlTest::SetUp();
  Notes().clear();
  Answer() = nullptr;
  // Installed last, after the notes and the answer of any earlier test are gone.
  usertest::SetTap(NoteTap);
}

void ListTest::TearDown() {
  // Dropped before the base class cleans up, so that late notifications cannot call a test's
  // function whose captured locals no longer exist. The notes are cleared last because that
  // cleanup may add some.
  Answer() = nullptr;
  ControlTest::TearDown();
  Notes().clear();
}

HWND ListTest::MakeList(DWORD style, DWORD ex) {
  HWND list = MakeControl(WC_LISTVIEWW, style, {10, 10, 310, 210}, 7);
  if (!list) return nullptr;
  // A mask of 0 in wParam makes the control take all the bits of `ex` as given.
  if (ex) SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(ex));
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH;
  c.pszText = const_cast<LPWSTR>(u"Name");
  c.cx = 100;
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&c));
  c.pszText = const_cast<LPWSTR>(u"Size");
  c.cx = 80;
  SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&c));
  // Creating the control and its columns may already have sent notifications; a test should see
  // only its own.
  Notes().clear();
  return list;
}

int ListTest::Add(HWND list, const char16_t *text, LPARAM param, const char16_t *sub) {
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  // An index far past the end makes the control append the item. The real index is the one it
  // answers, and the sub-item text below needs it.
  item.iItem = 1 << 20;
  item.pszText = const_cast<LPWSTR>(text);
  item.lParam = param;
  int index = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (sub) {
    LVITEMW s{};
    s.iSubItem = 1;
    s.pszText = const_cast<LPWSTR>(sub);
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&s));
  }
  return index;
}

std::u16string ListTest::Text(HWND list, int item, int sub) {
  WCHAR buffer[128] = {};
  LVITEMW get{};
  get.iSubItem = sub;
  get.pszText = buffer;
  get.cchTextMax = 128;
  // The buffer starts zeroed, so a failed call reads as an empty string. Texts are cut at 127
  // characters.
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&get));
  return buffer;
}

UINT ListTest::State(HWND list, int item, UINT mask) {
  return static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask));
}

// An item counts only if it has every bit of the mask, so a mask of 0 would match all items.
std::vector<int> ListTest::With(HWND list, UINT mask) {
  std::vector<int> out;
  int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i)
    if ((State(list, i) & mask) == mask) out.push_back(i);
  return out;
}

POINT ListTest::Screen(HWND list, POINT client) {
  ClientToScreen(list, &client);
  return client;
}

void ListTest::ClickAt(HWND list, POINT client, bool ctrl, bool shift) {
  POINT p = Screen(list, client);
  // The modifiers go down before the click and up after it, and the queue is pumped before the
  // clock moves on.
  if (ctrl) qvtest::ui::KeyDown(VK_CONTROL);
  if (shift) qvtest::ui::KeyDown(VK_SHIFT);
  qvtest::ui::Click(p.x, p.y);
  if (shift) qvtest::ui::KeyUp(VK_SHIFT);
  if (ctrl) qvtest::ui::KeyUp(VK_CONTROL);
  qvtest::ui::Pump();
  // Clicks far apart in time are never a double click.
  qvtest::ui::AdvanceClock(2000);
}

}  // namespace lvtest
