// The widgets' table view in-process: members, window operations, column widths text,
// clicks reaching the data notify, and the grid's notify relay.
#include <gtest/gtest.h>
#include <string>
#include <win32/commctrl.h>
#include <win32/user.h>
#include <win32/userinput.h>

#include "grid/ccnotify.h"
#include "support.h"
#include "tableview.h"

namespace {
using widgetstest::Arg;
using widgetstest::Call;
using widgetstest::FakeTable;
using widgetstest::HostWindow;
using widgetstest::Number;
using widgetstest::Text;

// Owns the reference that comes with new and hands the view to the tests as IDispatch. On the way
// out it destroys any window that is still alive, since a test may already have done so, and only
// then releases the view.
struct Table {
  Table() : v(new iDispatchTableView) {}
  ~Table() {
    if (v) {
      if (v->Window() && IsWindow(v->Window())) DestroyWindow(v->Window());
      v->Release();
    }
  }
  IDispatch *d() const { return v->AsDispatch(); }
  iDispatchTableView *v;
};

// Gives the middle of a cell packed as a mouse message's lParam. The view needs its window and
// source first, because the rectangle comes from the grid's layout.
LPARAM CellPoint(iDispatchTableView *v, int column, int row) {
  RECT r{};
  v->GetCellRect(column, row, &r);
  return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// A view with neither source nor window: properties still answer with defaults, while operations
// that need a window fail with distinct codes.
TEST(TableView, FreshViewDefaults) {
  Table t;
  EXPECT_EQ(Text(t.d(), u"Name", {1}), u"TableView");
  VARIANT r;
  ASSERT_EQ(Call(t.d(), u"Style", {}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_UI4);
  EXPECT_EQ(r.ulVal, 0x1082080u);
  // An argument that is not a number is no error: the call succeeds and reports the style
  // unchanged.
  EXPECT_EQ(Call(t.d(), u"Style", {u"no number"}, &r), S_OK);
  EXPECT_EQ(r.ulVal, 0x1082080u);
  EXPECT_EQ(Call(t.d(), u"DataSource", {}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_NULL);
  EXPECT_EQ(Text(t.d(), u"ColumnWidths"), u"+");  // zero is the sign alone
  EXPECT_EQ(Call(t.d(), u"Events", {}, &r), E_FAIL);
  EXPECT_EQ(Call(t.d(), u"Font"), E_FAIL);
  // Starts as a non-null value, so the check below proves that GetWindow clears it when there is
  // no window.
  HWND w = reinterpret_cast<HWND>(1);
  EXPECT_EQ(t.v->GetWindow(&w), S_FALSE);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(t.v->GetWindow(nullptr), E_POINTER);
  RECT rect{};
  EXPECT_EQ(t.v->GetWindowRect(&rect), E_FAIL);
  // The missing rectangle is reported as a bad argument even though there is no window either;
  // with a rectangle given, the missing window gives E_FAIL.
  EXPECT_EQ(t.v->Move(nullptr), E_INVALIDARG);
  EXPECT_EQ(t.v->Move(&rect), E_FAIL);
  EXPECT_EQ(t.v->CreateWindowed(), E_FAIL);
  EXPECT_EQ(t.v->Clear(), E_NOTIMPL);
  EXPECT_EQ(t.v->GetColumnInfo(0, 8), 32);
  EXPECT_EQ(t.v->GetColumnInfo(0, 3), 0);
  // The expected value goes through the view's own font scaling, so the check does not depend on a
  // fixed pixel size.
  EXPECT_EQ(t.v->GetColumnInfo(0, 18), t.v->FontObject()->ScaleBySize(12));
}

// A verb other than in-place activation fails and leaves no window behind. Activating a second
// time succeeds but keeps the first window.
TEST(TableView, DoVerbOnlyInPlaceAndOnce) {
  Table t;
  HostWindow host(nullptr);
  RECT r{0, 0, 300, 150};
  EXPECT_EQ(t.v->DoVerb(-1, nullptr, nullptr, 0, host.window, &r), E_FAIL);
  EXPECT_EQ(t.v->Window(), nullptr);
  EXPECT_EQ(t.v->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, &r), S_OK);
  HWND first = t.v->Window();
  ASSERT_TRUE(IsWindow(first));
  EXPECT_EQ(t.v->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, &r), S_OK);
  EXPECT_EQ(t.v->Window(), first);
  // Two activations count as one use of the font, and destroying the window gives that use back.
  EXPECT_EQ(t.v->FontObject()->UseCount(), 1);
  DestroyWindow(first);
  EXPECT_EQ(t.v->FontObject()->UseCount(), 0);
}

// The text is a column count followed by one width per column, each after a plus sign. A width of
// 5 is raised to 10, which is written back as "A"; a count of 5 for a two-column table comes back
// as 2.
TEST(TableView, ColumnWidthsFromText) {
  struct Case {
    const char *name;
    const char16_t *text;
    int columns;
    const char16_t *back;
  } cases[] = {
      {"three columns", u"+3+a1+G1+u1", 3, u"+3+a1+G1+u1"},
      {"width 5 stored as 10", u"+1+5", 1, u"+1+A"},
      {"count past the columns", u"+5+a1+a1+a1+a1+a1", 2, u"+2+a1+a1"},
      {"no columns", u"+3+a1+G1+u1", 0, u"+"},
      {"empty text", u"", 1, nullptr},
  };
  for (const Case &c : cases) {
    // Each case gets a fresh view, so widths set by one cannot leak into the next.
    Table t;
    FakeTable *table = new FakeTable(c.columns, 3);
    Call(t.d(), u"DataSource", {static_cast<ITableDataW *>(table)});
    HostWindow host(nullptr);
    RECT r{0, 0, 400, 150};
    ASSERT_EQ(t.v->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, &r), S_OK);
    // Read before the change, as the expected value for the empty text, which must leave the
    // widths as they were.
    std::u16string before = Text(t.d(), u"ColumnWidths");
    std::u16string after = Text(t.d(), u"ColumnWidths", {c.text});
    // Only as much of the result is compared as the case spells out, so "+" for the table without
    // columns checks just the first character.
    if (c.back)
      EXPECT_EQ(after.substr(0, std::u16string(c.back).size()), std::u16string(c.back)) << c.name;
    else
      EXPECT_EQ(after, before) << c.name;
    // Drops the test's reference; the view holds its own until it lets the source go.
    table->Release();
  }
}

// A stored count larger than the numbers that follow it stops at the text's end: the
// columns without a number keep their widths.
TEST(TableView, ColumnWidthsCountPastTheNumbersStopsAtTheEnd) {
  Table t;
  FakeTable *table = new FakeTable(3, 3);
  Call(t.d(), u"DataSource", {static_cast<ITableDataW *>(table)});
  HostWindow host(nullptr);
  RECT r{0, 0, 400, 150};
  ASSERT_EQ(t.v->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, &r), S_OK);
  // Gives the three columns a known width first, so that the next line can tell kept widths from
  // changed ones.
  EXPECT_EQ(Text(t.d(), u"ColumnWidths", {u"+3+a1+a1+a1"}), u"+3+a1+a1+a1");
  // The count is far too large and only one width follows. The first column takes it, the other
  // two keep a1, and the count is written back as the real 3.
  EXPECT_EQ(Text(t.d(), u"ColumnWidths", {u"+_____+G1"}), u"+3+G1+a1+a1");
  table->Release();
}

// Stored widths come from settings files: huge ones are kept within what the grid lays out.
TEST(TableView, ColumnWidthsWithHugeNumbersKeepTheLayoutValid) {
  Table t;
  FakeTable *table = new FakeTable(3, 3);
  Call(t.d(), u"DataSource", {static_cast<ITableDataW *>(table)});
  HostWindow host(nullptr);
  RECT r{0, 0, 400, 150};
  ASSERT_EQ(t.v->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, &r), S_OK);
  // Two widths beyond the limit are followed by an ordinary one. The last reads back as 100, which
  // shows that the huge numbers do not spoil the parsing of what comes after them.
  Text(t.d(), u"ColumnWidths", {u"+3+_____1+_____1+a1"});
  int widths[3] = {};
  // Both column indexes are inclusive, so 0 to 2 fills three entries and returns 3.
  ASSERT_EQ(t.v->GetColumnWidths(widths, 0, 2), 3);
  EXPECT_EQ(widths[0], CChartControl::kMaxColumnWidth);
  EXPECT_EQ(widths[1], CChartControl::kMaxColumnWidth);
  EXPECT_EQ(widths[2], 100);
  // Sent directly, so the paint runs with the limited widths before the test ends.
  SendMessageW(t.v->Window(), WM_PAINT, 0, 0);
  table->Release();
}

// The view asks the source itself for the notify interface, which this table answers because it
// was built with notify set.
TEST(TableView, DataSourceFindsTheNotifyOnTheSource) {
  Table t;
  FakeTable *table = new FakeTable(2, 2, true);
  Call(t.d(), u"DataSource", {static_cast<ITableDataW *>(table)});
  EXPECT_EQ(t.v->DataNotify(), static_cast<ITableDataNotify *>(table));
  // A number is not an object, so it clears the source and the notify found with it.
  Call(t.d(), u"DataSource", {7});
  EXPECT_EQ(t.v->Source(), nullptr);
  EXPECT_EQ(t.v->DataNotify(), nullptr);
  // The count is back to the test's own reference, so the view has returned those it took for both
  // source and notify.
  EXPECT_EQ(table->Refs(), 1u);
  table->Release();
}

TEST(TableView, HandlerFallbacksWithoutSource) {
  Table t;
  // Starts at 5 so that the zeros can only have been written by GetSize.
  int c = 5, r = 5;
  t.v->GetSize(&c, &r);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(std::u16string(t.v->GetText(0, 0)), u"");
  EXPECT_EQ(std::u16string(t.v->GetColumnTitle(0)), u"");
  EXPECT_EQ(t.v->GetCellFlags(0, 0), 0);
  EXPECT_EQ(t.v->SetText(0u, 0u, u"x"), 0);
  EXPECT_EQ(t.v->Reserved2(0, 0, nullptr), nullptr);
}

TEST(TableView, ClicksReachTheDataNotify) {
  Table t;
  FakeTable *table = new FakeTable(3, 4, true);
  Call(t.d(), u"Style", {0x1080080});  // cell selection
  Call(t.d(), u"DataSource", {static_cast<ITableDataW *>(table)});
  HostWindow host(nullptr);
  RECT r{0, 0, 400, 200};
  ASSERT_EQ(t.v->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, &r), S_OK);
  HWND w = t.v->Window();
  // Forgets whatever was recorded while the source was set and the window made, so the list starts
  // with the first click.
  table->heard.clear();
  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(t.v, 0, 0));
  SendMessageW(w, WM_LBUTTONUP, 0, CellPoint(t.v, 0, 0));
  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, CellPoint(t.v, 1, 2));
  SendMessageW(w, WM_LBUTTONUP, MK_SHIFT, CellPoint(t.v, 1, 2));
  SendMessageW(w, WM_LBUTTONDBLCLK, MK_LBUTTON, CellPoint(t.v, 1, 2));
  std::string all;
  // Flag queries are left out because the grid asks for them as it needs them; the order of the
  // notices is what matters here.
  for (const std::string &h : table->heard)
    if (h.rfind("flags", 0) != 0) all += h + ";";
  // 513 is WM_LBUTTONDOWN and 515 is WM_LBUTTONDBLCLK. The first click leaves cell -1,-1, meaning
  // there was no current cell before it. Each later move reports the cell left before the one
  // selected; releasing the button adds nothing.
  EXPECT_EQ(all, "mouse 0,0 513;left -1,-1;select 0,0;mouse 1,2 513;left 0,0;select 1,2;mouse 1,2 515;");
  // A change to several cells at once reaches the notify as one list.
  table->heard.clear();
  tagCELL cells[2] = {{0, 1}, {2, 3}};
  t.v->OnSelChange(cells, 2, nullptr, 0);
  EXPECT_EQ(table->heard, (std::vector<std::string>{"cells 2"}));
  // Focus tells the current cell.
  table->heard.clear();
  // Losing focus reports the current cell as left and regaining it selects the same cell. That is
  // still 1,2 from the clicks, as the direct selection call above did not move it.
  t.v->OnFocus(0);
  t.v->OnFocus(1);
  EXPECT_EQ(table->heard, (std::vector<std::string>{"left 1,2", "select 1,2"}));
  table->Release();
}

// ---- the grid's notify relay ----

struct NotifyLog {
  // Window procedures get no object, so the log is static. The fields are copied at once because
  // the structure behind lp is only sure to exist while the message is handled.
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NOTIFY) {
      const NMCHART *nm = reinterpret_cast<const NMCHART *>(lp);
      codes.push_back(int(nm->hdr.code));
      extras.push_back(nm->extra);
      counts.push_back(nm->newCount);
      return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
  }
  // The three lists grow together: one index in each belongs to the same notification.
  static std::vector<int> codes, counts;
  static std::vector<DWORD> extras;
};
std::vector<int> NotifyLog::codes, NotifyLog::counts;
std::vector<DWORD> NotifyLog::extras;

// Registering the class again in a later test fails harmlessly, and the existing class is used.
// The lists are emptied because they outlive each test.
HWND NotifyParent() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &NotifyLog::Proc;
  wc.lpszClassName = u"WidgetsNotifyParent";
  RegisterClassW(&wc);
  NotifyLog::codes.clear();
  NotifyLog::counts.clear();
  NotifyLog::extras.clear();
  return CreateWindowExW(0, u"WidgetsNotifyParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                         nullptr, nullptr);
}

// Focus and mouse events share one counter and double clicks have their own; the remaining events
// are ignored.
class Recorder final : public vChartNotifyHandler {
 public:
  void OnFocus(int) override { ++calls; }
  void OnMouse(const tagCELL, UINT) override { ++calls; }
  void OnDblClick(const tagCELL) override { ++doubles; }
  void OnSelChange(const tagCELL *, int, const tagCELL *, int) override {}
  int OnContextMenu(const tagCELL, int) override { return 0; }
  void OnCellChanged(const tagCELL, const WCHAR *) override {}
  const WCHAR *Complete(const tagCELL, const WCHAR *, int *, int *) override { return nullptr; }
  void OnCreate(HWND) override {}
  void OnDestroy(HWND) override {}
  void OnChar(WCHAR) override {}
  int calls = 0, doubles = 0;
};

TEST(GridNotify, RelayAgainstHandler) {
  HWND parent = NotifyParent();
  CChartControl grid;
  ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE, nullptr, parent));
  // Passing null installs the grid's built-in relay and returns it. The relay turns handler calls
  // into WM_NOTIFY messages to the parent.
  vChartNotifyHandler *relay = grid.SetNotifyHandler(nullptr);
  ASSERT_NE(relay, nullptr);
  EXPECT_EQ(grid.SetNotifyHandler(nullptr), relay);  // null twice: the same relay
  relay->OnDblClick(tagCELL{1, 1});
  relay->OnFocus(1);
  relay->OnFocus(0);
  relay->OnCellChanged(tagCELL{0, 2}, u"new text");
  // OnFocus(1) becomes NM_SETFOCUS and OnFocus(0) NM_KILLFOCUS. The matching counts are 1 for the
  // two calls that carry a cell and 0 for the focus changes.
  EXPECT_EQ(NotifyLog::codes, (std::vector<int>{int(NM_DBLCLK), int(NM_SETFOCUS), int(NM_KILLFOCUS), CHN_EDITCHANGE}));
  EXPECT_EQ(NotifyLog::counts, (std::vector<int>{1, 0, 0, 1}));
  EXPECT_EQ(NotifyLog::extras.back(), 0u);  // nothing of the text's address

  Recorder recorder;
  // With a handler of its own the call returns null, unlike the null case, which returns the
  // relay.
  EXPECT_EQ(grid.SetNotifyHandler(&recorder), nullptr);
  EXPECT_EQ(grid.NotifyHandler(), &recorder);
  NotifyLog::codes.clear();
  SendMessageW(grid.Window(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(60, 40));
  // Fails only when the parent received exactly one notification and it was NM_DBLCLK, the sign
  // that the relay was still in use.
  EXPECT_TRUE(NotifyLog::codes.empty() || NotifyLog::codes != std::vector<int>{int(NM_DBLCLK)});
  // The grid keeps the recorder's address, and the recorder goes out of scope before the grid, so
  // the window is destroyed while both still exist.
  DestroyWindow(grid.Window());
  DestroyWindow(parent);
}

// The grid object ends with the inner block while its window lives on, so messages arriving
// afterwards must no longer reach it.
TEST(GridNotify, GridDetachedFromALiveWindow) {
  HWND parent = NotifyParent();
  HWND window = nullptr;
  {
    CChartControl grid;
    ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE, nullptr, parent));
    grid.SetNotifyHandler(nullptr);
    // The handle is saved because the grid, the only other way to it, is about to go.
    window = grid.Window();
  }
  ASSERT_TRUE(IsWindow(window));
  SendMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(60, 40));  // default processing only
  SendMessageW(window, WM_PAINT, 0, 0);
  DestroyWindow(window);
  DestroyWindow(parent);
}

}  // namespace
