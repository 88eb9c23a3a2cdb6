/*
 * Stands in for the two sides a grid talks to: the window above it and the data below it. The
 * window procedure finds its Parent through the window's user data, records notifications and
 * commands there and replies from the answers a test has set. The table makes up a text from
 * column and row unless one was stored, and counts the requests it gets. Texts it makes up share
 * one buffer, so such a pointer holds only until the next text or title is asked for.
 */
#include "grid/gridhost.h"

#include <algorithm>

namespace gridtest {

namespace {
// User data is still null while CreateWindowExW runs, so messages from the creation go straight to
// DefWindowProcW.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *self = reinterpret_cast<Parent *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == WM_NOTIFY) {
    auto *nm = reinterpret_cast<NMCHART *>(lParam);
    Notice n{int(nm->hdr.code), {}, {}};
    // The cells are copied, because the sender's arrays need not live longer than the message. A
    // null array leaves the list empty.
    if (nm->oldCells) n.oldCells.assign(nm->oldCells, nm->oldCells + nm->oldCount);
    if (nm->newCells) n.newCells.assign(nm->newCells, nm->newCells + nm->newCount);
    self->notices.push_back(n);
    auto at = self->answers.find(n.code);
    return at == self->answers.end() ? 0 : at->second;
  }
  if (self && message == WM_COMMAND) self->commands.push_back(LOWORD(wParam));
  return DefWindowProcW(window, message, wParam, lParam);
}
}  // namespace

Parent::Parent(int width, int height, DWORD style) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ParentProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = u"GridTestParent";
  // From the second Parent on this fails because the class exists already; the result is ignored
  // and the first registration serves.
  RegisterClassW(&wc);
  window = CreateWindowExW(0, u"GridTestParent", u"Grid", style, 20, 20, width, height, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Parent::~Parent() {
  // Cleared first, so that messages sent during the destruction are no longer recorded.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

int Parent::Count(int code) const {
  return int(std::count_if(notices.begin(), notices.end(), [&](const Notice &n) { return n.code == code; }));
}

namespace {
std::u16string Number(unsigned n) {
  std::u16string out;
  // Runs at least once, so 0 gives "0" and not an empty text.
  do {
    out.insert(out.begin(), char16_t(u'0' + n % 10));
    n /= 10;
  } while (n);
  return out;
}
}  // namespace

int Table::SetText(unsigned column, unsigned row, const WCHAR *text) {
  if (int(column) >= columnCount || int(row) >= rowCount) return 0;
  // Compares with the made-up text too: storing "c1r1" in cell (1, 1) counts as no change and is
  // not recorded.
  if (GetText(column, row) == std::u16string(text)) return 0;
  texts[{column, row}] = text;
  setTexts.push_back(text);
  return 1;
}

const WCHAR *Table::GetText(unsigned column, unsigned row) {
  auto at = texts.find({column, row});
  if (at != texts.end()) return at->second.c_str();
  if (int(column) >= columnCount || int(row) >= rowCount) return u"";
  scratch = rowTitles && column == 0 ? u"R" + Number(row) : u"c" + Number(column) + u"r" + Number(row);
  return scratch.c_str();
}

const WCHAR *Table::GetColumnTitle(unsigned column) {
  scratch = u"Spalte " + Number(column);
  return scratch.c_str();
}

const WCHAR *Table::GetRowTitle(unsigned row) {
  scratch = Number(row);
  return scratch.c_str();
}

int Table::GetCellFlags(unsigned column, unsigned) {
  int flags = 0;
  if (int(column) == dropColumn) flags |= CCF_DROPBUTTON;
  if (int(column) == readOnlyColumn) flags |= CCF_READONLY;
  if (int(column) == noEditColumn) flags |= CCF_NOEDIT;
  return flags;
}

int Table::GetColumnInfo(unsigned, int kind) {
  auto at = info.find(kind);
  return at == info.end() ? 0 : at->second;
}

int Table::Sort(unsigned, unsigned *rows, unsigned count, int, int) {
  ++sorts;
  if (!sortable) return 0;
  // Reverses the order of the given rows.
  std::vector<unsigned> sorted(rows, rows + count);
  std::sort(sorted.begin(), sorted.end());
  for (unsigned i = 0; i < count; ++i) {
    auto at = std::find(sorted.begin(), sorted.end(), rows[i]);
    // The smallest row becomes the largest and so on: 5, 1, 9 gives 5, 9, 1. The lookup uses the
    // sorted copy, so overwriting rows does no harm.
    rows[i] = sorted[count - 1 - unsigned(at - sorted.begin())];
  }
  return 1;
}

}  // namespace gridtest
