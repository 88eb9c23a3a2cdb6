// The frame parts: the error table part over a recording tree-list view (style bits, data of
// either face, selection, refresh), the events adapter's mapping onto the core's table
// notifications, the data adapter, and the status part's life in the frame host.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include "bars/statusbar.h"
#include "fakes.h"
#include "frame.h"
#include "framehost.h"
#include "frameparts.h"
#include "fronttexts.h"
#include "lang/multilang.h"

namespace {

// The caller's cast picks the base, and with it the address that goes into the untyped output.
// Passing the object itself without a cast would store an address that need not match the
// interface asked for.
template <class I>
HRESULT Hand(I *object, void **ppv) {
  object->AddRef();
  *ppv = object;
  return S_OK;
}

// A tree-list view that records what the part hands it.
class RecordingView final : public bUnk, public ITreeListView {
 public:
  // A single face serves three identifiers, since a tree-list view is also a window and an
  // IUnknown.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_ITreeListView) || IsEqualGuid(riid, IID_IWindow) || IsEqualGuid(riid, IID_IUnknown))
      return Hand(static_cast<ITreeListView *>(this), ppv);
    return E_NOINTERFACE;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetWindow(HWND *window) override {
    *window = nullptr;
    return S_FALSE;
  }
  HRESULT Create() override { return S_OK; }
  HRESULT GetWindowRect(RECT *) override { return E_NOTIMPL; }
  HRESULT Move(RECT *) override { return E_NOTIMPL; }
  HRESULT Create(IWindow *, const RECT *) override { return S_OK; }
  // Only the address is noted, without a reference, so the entries serve for comparison and not
  // for calls. Null is noted too: that is how a test sees that the part handed over "no data".
  HRESULT SetData(IUnknown *value) override {
    data.push_back(value);
    return S_OK;
  }
  // Unlike the data, the events object is held by reference, because the tests query it later
  // through this field. The new one is referenced before the old one is released, so setting the
  // same object again is harmless.
  HRESULT SetEvents(IUnknown *value) override {
    if (value) value->AddRef();
    if (events) events->Release();
    events = value;
    return S_OK;
  }
  HRESULT UpdateCell(unsigned, unsigned) override { return S_OK; }
  HRESULT GetSelectedCount(int *count) override {
    *count = static_cast<int>(selection.size());
    return S_OK;
  }
  // An index past the end still succeeds and gives item -1; the column is reported as 0 in every
  // case.
  HRESULT GetSelectedItem(unsigned index, int *column, int *item) override {
    *column = 0;
    *item = index < selection.size() ? static_cast<int>(selection[index]) : -1;
    return S_OK;
  }
  // The list is replaced, not extended. The counter rises even for an empty selection, so a reset
  // leaves a trace that the list alone would not show.
  HRESULT SetSelection(const int *, const unsigned *items, unsigned count) override {
    selection.assign(items, items + count);
    ++selections;
    return S_OK;
  }
  HRESULT GetStyle(int *value) override {
    *value = style;
    return S_OK;
  }
  // The value is stored unchanged, so any masking or merging a test observes was done by the table
  // part.
  HRESULT SetStyle(int value) override {
    style = value;
    return S_OK;
  }
  HRESULT GetColumnWidths(int *, unsigned *) override { return E_NOTIMPL; }
  HRESULT SetColumnWidths(const int *, unsigned) override { return E_NOTIMPL; }
  HRESULT GetExpandState(unsigned char *, unsigned *) override { return E_NOTIMPL; }
  HRESULT SetExpandState(const unsigned char *, unsigned) override { return E_NOTIMPL; }
  LRESULT WindowProc(unsigned, WPARAM, LPARAM) override { return 0; }
  LRESULT VertThumbProc(unsigned, WPARAM, LPARAM) override { return 0; }
  LRESULT HorzThumbProc(unsigned, WPARAM, LPARAM) override { return 0; }
  LRESULT DefaultWindowProc(unsigned, WPARAM, LPARAM) override { return 0; }
  int TranslateAccelerator(MSG *) override { return 0; }
  void OnCreate(HWND) override {}
  void OnDestroy(HWND) override {}
  ~RecordingView() override {
    if (events) events->Release();
  }

  std::vector<IUnknown *> data;
  IUnknown *events = nullptr;
  std::vector<unsigned> selection;
  // Counts the calls to SetSelection, not the selected items.
  int selections = 0;
  int style = 0;
};

// Table data of either face, or both.
class Source final : public bUnk, public ITableDataW, public ITreeListDataW {
 public:
  // The two switches decide which data faces the object admits to, so one class covers all four
  // combinations.
  Source(bool table, bool tree) : table(table), tree(tree) {}
  // IUnknown is answered through bUnk and so by neither data face. A part that is given the bUnk
  // pointer has to query for the face it wants, and the tests can tell by address which one it
  // used.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (table && IsEqualGuid(riid, IID_ITableDataW)) return Hand(static_cast<ITableDataW *>(this), ppv);
    if (tree && IsEqualGuid(riid, IID_ITreeListData)) return Hand(static_cast<ITreeListDataW *>(this), ppv);
    if (IsEqualGuid(riid, IID_IUnknown)) return Hand(static_cast<bUnk *>(this), ppv);
    return E_NOINTERFACE;
  }
  QV_UNK_FORWARD(bUnk)
  // ITableDataW
  HRESULT GetSize(int *columns, int *rows) override {
    *columns = 3;
    *rows = 7;
    return S_OK;
  }
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT SetText(int, int, const WCHAR *) override { return E_NOTIMPL; }
  const WCHAR *GetText(int, int) override { return u"cell"; }
  HRESULT PasteCell(int, int, IDataObject *) override { return E_NOTIMPL; }
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int, int, int) override { return E_NOTIMPL; }
  // The flags are the row number itself, so choosing a row chooses the bits: row 5 carries bits 1
  // and 4.
  HRESULT GetCellFlags(int, int row, int *flags) override {
    *flags = row;
    return S_OK;
  }
  const WCHAR *GetColumnTitle(int) override { return u"title"; }
  const WCHAR *GetRowTitle(int) override { return u""; }
  // The value spells out the question: column 1 and kind 3 give 13, so a result shows which column
  // and kind were asked for.
  HRESULT GetColumnInfo(int column, int kind, int *value) override {
    *value = column * 10 + kind;
    return S_OK;
  }
  HRESULT DrawCell(HDC, const RECT *, int, int, DWORD) override { return S_OK; }
  HRESULT Sort(int) override { return E_NOTIMPL; }
  HRESULT DeleteRow(int) override { return E_NOTIMPL; }
  HRESULT BeginEdit(int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PreDrawCell(HDC, int, int, const RECT *) override { return S_OK; }
  HRESULT PostDrawCell(HDC, int, int, const RECT *) override { return S_OK; }
  HRESULT ResetView() override { return S_OK; }
  HRESULT SaveView() override { return S_OK; }
  // tITreeListData
  HRESULT GetColumnTitle(unsigned, const WCHAR **text) override {
    *text = u"tree";
    return S_OK;
  }
  HRESULT GetText(unsigned, unsigned, const WCHAR **text) override {
    *text = u"tree";
    return S_OK;
  }
  HRESULT SetText(unsigned, unsigned, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT GetItemInfo(unsigned, unsigned, int *flags) override {
    *flags = 0;
    return S_OK;
  }
  HRESULT GetParent(unsigned, unsigned *) override { return S_FALSE; }
  HRESULT GetTextColor(unsigned, unsigned, COLORREF *) override { return E_NOTIMPL; }
  HRESULT GetExtent(unsigned, unsigned, int *) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, unsigned, unsigned, const RECT *) override { return S_OK; }

 private:
  bool table, tree;
};

// Turns each notification into a line of text, so a test compares what arrived, in which order and
// with which numbers, in one step.
class Notify final : public bUnk, public ITableDataNotify {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_ITableDataNotify) || IsEqualGuid(riid, IID_IUnknown))
      return Hand(static_cast<ITableDataNotify *>(this), ppv);
    return E_NOINTERFACE;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT OnSelectCell(int c, int r) override { return Note("select", c, r, 0); }
  HRESULT OnUnselect(int c, int r) override { return Note("unselect", c, r, 0); }
  // Recorded under a word of its own: if the adapter passed a changed selection straight through,
  // the expected "select" line would not match.
  HRESULT OnSelectionChanged(const unsigned *, const unsigned *, unsigned) override { return Note("changed", 0, 0, 0); }
  HRESULT OnMouse(int c, int r, unsigned m) override { return Note("mouse", c, r, m); }
  HRESULT OnDoubleClick(int c, int r) override { return Note("double", c, r, 0); }
  HRESULT ReservedNotify() override { return S_OK; }
  // The last number is written only when it is not zero, so a selection reads "select 0 4" and a
  // mouse message "mouse 1 7 516", where 516 is WM_RBUTTONDOWN.
  HRESULT Note(const char *what, int c, int r, unsigned m) {
    calls.push_back(std::string(what) + " " + std::to_string(c) + " " + std::to_string(r) +
                    (m ? " " + std::to_string(m) : std::string()));
    return S_OK;
  }
  std::vector<std::string> calls;
};

// Holds a table part together with the view it drives, so a test can call one and look into the
// other. The view starts with one reference, which passes to the part; the second one added here
// keeps the view readable for as long as the structure lives.
struct TablePart {
  RecordingView *view = new RecordingView;
  iFrameTable *table;
  TablePart() {
    view->AddRef();  // the test's own reference; the part takes the first
    table = new iFrameTable(view, true);
  }
  // The part is released first and gives up its reference to the view; the test's own release then
  // ends the view.
  ~TablePart() {
    table->Release();
    view->Release();
  }
};

// Writing and reading use different bits of the view's style. SetStyle adds what is in bits 0 and
// 1, so 4 leaves 0, 3 gives 3, and a later 0 changes nothing. GetStyle reads 0x10 and 0x20 and
// swaps their order: 0x10 is reported as 2 and 0x20 as 1. The value 0x0F therefore reads as 0,
// although it holds both bits that SetStyle writes.
TEST(FrameTable, StyleTakesOnlyItsTwoBitsAndReadsItsOwnTwo) {
  TablePart t;
  EXPECT_EQ(t.table->SetStyle(4), S_OK);
  EXPECT_EQ(t.view->style, 0);  // nothing but bits 0 and 1 is taken
  EXPECT_EQ(t.table->SetStyle(3), S_OK);
  EXPECT_EQ(t.view->style, 3);
  EXPECT_EQ(t.table->SetStyle(0), S_OK);
  EXPECT_EQ(t.view->style, 3);  // bits are only ever set
  const struct {
    int style;
    DWORD read;
  } cases[] = {{0, 0}, {0x10, 2}, {0x20, 1}, {0x30, 3}, {0x0F, 0}};
  for (const auto &c : cases) {
    // Written straight into the view, because SetStyle cannot produce the bits that GetStyle
    // reads.
    t.view->style = c.style;
    // A start value that no case expects, so an output left unwritten would show.
    DWORD read = 99;
    EXPECT_EQ(t.table->GetStyle(&read), S_OK);
    EXPECT_EQ(read, c.read) << c.style;
  }
  EXPECT_EQ(t.table->GetStyle(nullptr), E_POINTER);
}

// The part prefers the tree-list face and hands it to the view as it is. Table data alone reaches
// the view through an adapter, and a source with neither face still returns S_OK but hands the
// view null.
TEST(FrameTable, DataOfEitherFace) {
  const struct {
    const char *name;
    bool table, tree;
    bool direct, adapted;
  } cases[] = {
      {"tree-list data alone", false, true, true, false},
      {"table data alone", true, false, false, true},
      {"both faces: used directly", true, true, true, false},
      {"neither: no data", false, false, false, false},
  };
  for (const auto &c : cases) {
    // A new part for each case, so that the one entry in data and the one selection call belong to
    // this case alone.
    TablePart t;
    auto *source = new Source(c.table, c.tree);
    EXPECT_EQ(t.table->SetData(static_cast<bUnk *>(source)), S_OK);
    ASSERT_EQ(t.view->data.size(), 1u) << c.name;
    IUnknown *given = t.view->data[0];
    // The address tells the cases apart: equal to the tree-list face means used directly, another
    // address that is not null means an adapter, null means no data.
    EXPECT_EQ(given == static_cast<ITreeListDataW *>(source), c.direct) << c.name;
    EXPECT_EQ(given != nullptr && !c.direct, c.adapted) << c.name;
    EXPECT_EQ(t.view->selections, 1) << c.name;  // selection reset after data
    source->Release();
  }
}

TEST(FrameTable, ARefreshHandsTheViewItsDataAgainOfEitherFace) {
  // A source given as tree-list data (the core's error list always is) is kept for the
  // refresh after a change of the interface language, so the table does not go empty.
  for (bool tree : {true, false}) {
    TablePart t;
    auto *source = new Source(!tree, tree);
    t.table->SetData(static_cast<bUnk *>(source));
    IUnknown *given = t.view->data.back();
    // Without this check a part that had handed over null twice would pass the comparison below.
    ASSERT_NE(given, nullptr);
    // For table data the comparison also shows that the refresh reuses the adapter made by
    // SetData, since a new one beside it would have another address.
    EXPECT_EQ(t.table->Refresh(), S_OK);
    ASSERT_EQ(t.view->data.size(), 2u);
    EXPECT_EQ(t.view->data.back(), given) << (tree ? "tree-list data" : "table data");
    source->Release();
  }
}

// The row is the first argument. Of row 5 and column 2 only the 5 reaches the view, as a list of
// one item, and GetSelection reads the row back from there.
TEST(FrameTable, SelectionAsOneCell) {
  TablePart t;
  EXPECT_EQ(t.table->SetSelection(5, 2), S_OK);
  EXPECT_EQ(t.view->selection, std::vector<unsigned>{5});
  LONG row = -1, column = -1;
  EXPECT_EQ(t.table->GetSelection(&row, &column), S_OK);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(t.table->GetSelection(nullptr, &column), E_POINTER);
  EXPECT_EQ(t.table->SetFont(nullptr), S_OK);
  // The verbs are told apart: activation in place is refused, while showing succeeds even without
  // a window, site or rectangle.
  EXPECT_EQ(t.table->DoVerb(OLEIVERB_UIACTIVATE, nullptr, nullptr, 0, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(t.table->DoVerb(OLEIVERB_SHOW, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
}

// The part puts an adapter between the view and the sink. The adapter turns tree-list events,
// which name an item, into table notifications, which name a column and a row; events that concern
// the item as a whole are reported with column 0.
TEST(FrameTable, ViewEventsBecomeTheCoresTableNotifications) {
  TablePart t;
  auto *sink = new Notify;
  ASSERT_EQ(t.table->SetEvents(static_cast<ITableDataNotify *>(sink)), S_OK);
  ITreeListEvents *events = nullptr;
  // The adapter is reached through the view, where the part has put it, so the test fires events
  // from the same place a real view would.
  ASSERT_EQ(t.view->events->QueryInterface(IID_ITreeListEvents, reinterpret_cast<void **>(&events)), S_OK);
  // Two selected items give one notification, for the first of them: "select 0 4". With a count of
  // 0 nothing is sent, although the call still succeeds.
  const unsigned items[] = {4, 5};
  // A double click gets its own notification and loses its message number, while other mouse
  // messages keep theirs. A header click arrives as a mouse message in row -1 with 513, which is
  // WM_LBUTTONDOWN. An empty expected text means that the sink must hear nothing, whether the
  // event succeeds or answers E_NOTIMPL.
  const struct {
    const char *expected;
    std::function<HRESULT()> event;
    HRESULT result;
  } cases[] = {
      {"unselect 0 3", [&] { return events->OnUnselect(t.view, 3); }, S_OK},
      {"select 0 4", [&] { return events->OnSelectItem(t.view, 4); }, S_OK},
      {"select 0 4", [&] { return events->OnSelectionChanged(t.view, items, 2); }, S_OK},
      {"", [&] { return events->OnSelectionChanged(t.view, items, 0); }, S_OK},
      {"double 2 6", [&] { return events->OnMouse(t.view, WM_LBUTTONDBLCLK, 2, 6); }, S_OK},
      {"mouse 1 7 516", [&] { return events->OnMouse(t.view, WM_RBUTTONDOWN, 1, 7); }, S_OK},
      {"mouse 3 -1 513", [&] { return events->OnHeaderClick(t.view, 3); }, S_OK},
      {"", [&] { return events->OnCollapsed(t.view, 1); }, E_NOTIMPL},
      {"", [&] { return events->CellEvent(t.view, 1, 1); }, E_NOTIMPL},
      {"", [&] { return events->OnAfterLayout(t.view, nullptr); }, S_OK},
  };
  for (const auto &c : cases) {
    // Emptied before each event, so that the comparison covers this event alone.
    sink->calls.clear();
    EXPECT_EQ(c.event(), c.result) << c.expected;
    std::vector<std::string> want;
    if (*c.expected) want.push_back(c.expected);
    EXPECT_EQ(sink->calls, want) << c.expected;
  }
  // The lambdas in the table use this pointer by reference, so it may be released only after the
  // loop has run them.
  events->Release();
  // Without a sink the header click is a negative answer.
  ASSERT_EQ(t.table->SetEvents(nullptr), S_OK);
  // Even with no sink the view has an events object. It is queried again, because the pointer used
  // above was released and may belong to an earlier adapter.
  ASSERT_EQ(t.view->events->QueryInterface(IID_ITreeListEvents, reinterpret_cast<void **>(&events)), S_OK);
  EXPECT_EQ(events->OnHeaderClick(t.view, 3), S_FALSE);
  events->Release();
  sink->Release();
}

// The adapter shows table data as tree-list data. Its source answers with numbers made from the
// question, so the results reveal which row, column and kind the adapter asked for.
TEST(FrameTable, TableDataAdapter) {
  auto *source = new Source(true, false);
  auto *adapter = new CCDH(source);
  int columns = 0, rows = 0;
  EXPECT_EQ(adapter->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(rows, 7);
  // Each row number doubles as its flags, so rows 1, 2 and 4 test one bit each and row 7 shows
  // that the bits combine. The table's bits 1, 2 and 4 become TLIF_READONLY, 0x10 and
  // TLIF_OWNERDRAW.
  const struct {
    unsigned row;
    int flags;
  } cases[] = {{0, 0}, {1, TLIF_READONLY}, {2, 0x10}, {4, TLIF_OWNERDRAW}, {7, TLIF_READONLY | 0x10 | TLIF_OWNERDRAW}};
  for (const auto &c : cases) {
    int flags = -1;
    EXPECT_EQ(adapter->GetItemInfo(0, c.row, &flags), S_OK);
    EXPECT_EQ(flags, c.flags) << c.row;
  }
  int extent[2] = {5, 5};
  // Both numbers come from GetColumnInfo: 1 * 10 + 3 is 13 and 2 * 10 + 2 is 22. For the height
  // the item number is passed where the column normally stands.
  EXPECT_EQ(adapter->GetExtent(1, 2, extent), S_OK);
  EXPECT_EQ(extent[0], 13);  // column 1's width (kind 3)
  EXPECT_EQ(extent[1], 22);  // column 2's row height (kind 2)
  EXPECT_EQ(adapter->SetText(0, 0, u"x"), E_NOTIMPL);
  // Cuts the adapter off from its source while others may still hold the adapter: it stays a valid
  // object, but asking for the size now fails.
  adapter->DropSource();
  EXPECT_EQ(adapter->GetSize(&columns, &rows), E_FAIL);
  adapter->Release();
  source->Release();
}

// A view part on the second base: a window of its own, nothing else.
class WindowPart final : public biFrameObject2 {
 public:
  // The output is written even before Create, as null together with E_FAIL, so a caller does not
  // keep an old handle.
  HRESULT GetWindow(HWND *out) override {
    if (!out) return E_POINTER;
    *out = window;
    return window ? S_OK : E_FAIL;
  }
  // The rectangle is ignored and the size fixed at 50 by 40, so a later Move to another width can
  // be told from the initial one. The window is a child of the given parent and goes when that is
  // destroyed.
  HRESULT Create(IUnknown *, HWND parent, const RECT *) override {
    window = CreateWindowExW(0, u"Static", u"part", WS_CHILD | WS_VISIBLE, 0, 0, 50, 40, parent, nullptr, nullptr,
                             nullptr);
    return window ? S_OK : E_FAIL;
  }
  HWND window = nullptr;
};

// A host whose chain answers one service and whose own face answers another.
class ChainHost final : public bUnk, public IHostDepends, public ITableDataNotify {
 public:
  // ITreeListEvents is not answered here, only by QueryHostInterface, and ITableDataNotify the
  // other way round. Each service can thus be found by one route alone, which lets a test see
  // which route was taken.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IHostDepends)) return Hand(static_cast<IHostDepends *>(this), ppv);
    if (IsEqualGuid(riid, IID_ITableDataNotify)) return Hand(static_cast<ITableDataNotify *>(this), ppv);
    if (IsEqualGuid(riid, IID_IUnknown)) return Hand(static_cast<bUnk *>(this), ppv);
    return E_NOINTERFACE;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return E_NOTIMPL; }
  // The pointer handed out is the IHostDepends face and not a real ITreeListEvents. It serves as a
  // token: a caller may release it but must not call event methods on it.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_ITreeListEvents)) return E_NOINTERFACE;
    chained = true;
    return Hand(static_cast<IHostDepends *>(this), ppv);
  }
  HRESULT OnSelectCell(int, int) override { return S_OK; }
  HRESULT OnUnselect(int, int) override { return S_OK; }
  HRESULT OnSelectionChanged(const unsigned *, const unsigned *, unsigned) override { return S_OK; }
  HRESULT OnMouse(int, int, unsigned) override { return S_OK; }
  HRESULT OnDoubleClick(int, int) override { return S_OK; }
  HRESULT ReservedNotify() override { return S_OK; }
  bool chained = false;
};

TEST(FrameObjectBase, TheDefaultsOfAViewPart) {
  HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                               nullptr);
  auto *part = new WindowPart;
  RECT r{};
  EXPECT_EQ(part->GetWindowRect(nullptr), E_POINTER);
  EXPECT_EQ(part->GetWindowRect(&r), E_FAIL);  // no window yet
  EXPECT_EQ(part->Move(&r), E_FAIL);
  // The part now has its window, so the calls that failed above can succeed. The host argument may
  // be null, as this part does not use it.
  EXPECT_EQ(part->Create(nullptr, owner, nullptr), S_OK);
  // The width is 45 - 5 = 40, unlike the 50 the window was created with, so the check below proves
  // that Move took effect.
  RECT to{5, 6, 45, 36};
  EXPECT_EQ(part->Move(&to), S_OK);
  EXPECT_EQ(part->GetWindowRect(&r), S_OK);
  EXPECT_EQ(r.right - r.left, 40);
  EXPECT_EQ(part->Refresh(), S_OK);
  EXPECT_EQ(part->Activate(), E_FAIL);
  // The cast is needed because the Create with three arguments hides the one without any when
  // called on the part's own type.
  EXPECT_EQ(static_cast<IWindow *>(part)->Create(), E_FAIL);
  EXPECT_EQ(part->ContextSensitiveHelp(TRUE), E_NOTIMPL);
  for (REFIID riid : {IID_IOleWindow, IID_IWindow, IID_IOleObject, IID_IHostDepends, IID_IFrameObject, IID_IUnknown}) {
    // Starts as null, so a refused identifier fails its expectation without the release touching a
    // stray pointer.
    IUnknown *face = nullptr;
    EXPECT_EQ(part->QueryInterface(riid, reinterpret_cast<void **>(&face)), S_OK);
    if (face) face->Release();
  }
  void *out = nullptr;
  EXPECT_EQ(part->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
  // The host chain first, then the host's own faces; nothing without a host.
  EXPECT_EQ(part->QueryHostInterface(IID_ITableDataNotify, &out), E_NOINTERFACE);
  auto *host = new ChainHost;
  // The cast chooses one of several IUnknown bases of the host; without it the conversion would be
  // ambiguous.
  EXPECT_EQ(part->SetHost(static_cast<IHostDepends *>(host)), S_OK);
  // Answered by the chain, as the flag in the host confirms.
  ASSERT_EQ(part->QueryHostInterface(IID_ITreeListEvents, &out), S_OK);
  EXPECT_TRUE(host->chained);
  static_cast<IUnknown *>(out)->Release();
  // The chain refuses this identifier, so the part falls back to the host's own QueryInterface.
  ASSERT_EQ(part->QueryHostInterface(IID_ITableDataNotify, &out), S_OK);
  static_cast<IUnknown *>(out)->Release();
  // Takes the part off its host before the test gives up its own reference to that host.
  EXPECT_EQ(part->SetHost(nullptr), S_OK);
  host->Release();
  part->Release();
  // Destroying the owner also destroys the child window that the part created in it.
  DestroyWindow(owner);
}

// The host's field does not count as a reference. Two GetStatus calls bring the same part to a
// count of 2, the first release to 1 with the field still set, the second to 0, which empties the
// field. The next GetStatus fills it again.
TEST(StatusPart, LivesWhileHeldAndTheLastReleaseEmptiesTheHostsField) {
  FrontTexts().Bind(GetModuleHandleW(nullptr));
  auto *core = new FakeCore;
  {
    // The frame lives in an inner block so that it is destroyed before the test releases the core.
    CFrame frame(GetModuleHandleW(nullptr), core);
    ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
    iFrameHost *host = frame.Host();
    IFrameStatus *status = nullptr;
    ASSERT_EQ(host->GetStatus(IID_IFrameStatus, reinterpret_cast<void **>(&status)), S_OK);
    ASSERT_NE(host->StatusPart(), nullptr);
    // The part drives the frame's status bar.
    EXPECT_EQ(status->SetPaneText(nullptr, u"x"), S_OK);
    EXPECT_EQ(status->SetProgress(3, 4, u"x"), S_OK);
    EXPECT_EQ(status->SetText(0, u"x"), S_OK);
    IFrameStatus *second = nullptr;
    ASSERT_EQ(host->GetStatus(IID_IFrameStatus, reinterpret_cast<void **>(&second)), S_OK);
    EXPECT_EQ(second, status);
    second->Release();
    EXPECT_NE(host->StatusPart(), nullptr);
    status->Release();
    EXPECT_EQ(host->StatusPart(), nullptr);
    ASSERT_EQ(host->GetStatus(IID_IFrameStatus, reinterpret_cast<void **>(&status)), S_OK);
    EXPECT_NE(host->StatusPart(), nullptr);
    status->Release();
    EXPECT_EQ(host->StatusPart(), nullptr);
    // Held past the host's end, the part lives on without its field.
    ASSERT_EQ(host->GetStatus(IID_IFrameStatus, reinterpret_cast<void **>(&status)), S_OK);
    // After this the held status object still answers, but with E_FAIL, since it has no bar left
    // to drive. The release that follows is the last one and comes when the host's run is over.
    frame.EndRun();
    EXPECT_EQ(status->SetText(0, u"x"), E_FAIL);
    status->Release();
  }
  core->Release();
}

// Runs the status part against a bar without a frame, so the panes can be read directly. The host
// is null, hence the last release has no field to empty.
TEST(StatusPart, DrivesTheStatusBar) {
  CStatusBar bar(u"Status");
  CSTBpriv &w = *bar.Window();
  auto *status = new iFrameStatus(nullptr, &bar);
  // A named pane is added at the end once and takes plain text.
  EXPECT_EQ(status->SetPaneText(u"All", u"12"), S_OK);
  EXPECT_EQ(status->SetPaneText(u"All", u"13"), S_OK);
  // Names are compared with regard to case: "All" was reused by the second call, while "all"
  // becomes a pane of its own. With the unnamed pane 0 that makes three.
  EXPECT_EQ(status->SetPaneText(u"all", u"1"), S_OK);
  ASSERT_EQ(w.names.size(), 3u);
  EXPECT_EQ(w.names[1], u"All");
  EXPECT_EQ(w.texts[1], u"13");
  EXPECT_EQ(w.names[2], u"all");
  EXPECT_EQ(w.kind, 0);
  // Pane 0 (no name) shows the text as a message.
  EXPECT_EQ(status->SetPaneText(u"", u"Checking"), S_OK);
  // The message is kept apart from the panes' texts; kind changes from 0 to 1 to mark it.
  EXPECT_EQ(w.message, u"Checking");
  EXPECT_EQ(w.kind, 1);
  // Progress: the percentage and the text in the two columns of its pane, made current.
  const struct {
    const char *name;
    DWORD done, total;
    const char16_t *text, *row;
  } cases[] = {
      {"a third", 1, 3, u"Reading", u"33.3 %\nReading"},
      {"all of it", 7, 7, u"Done", u"100.0 %\nDone"},
      {"no total counts as nothing done", 5, 0, u"Waiting", u"0.0 %\nWaiting"},
      {"no text leaves the second column empty", 1, 2, nullptr, u"50.0 %\n"},
  };
  for (const auto &c : cases) {
    // The percentage and the text are joined by a line feed that separates the columns: 1 of 3
    // gives "33.3 %", then "Reading". A total of 0 is shown as 0.0 % and not divided by. The pane
    // stays in that case, because 5 done is not the all-zero call that removes it.
    EXPECT_EQ(status->SetProgress(c.done, c.total, c.text), S_OK) << c.name;
    ASSERT_EQ(w.names.back(), u"Progress") << c.name;
    EXPECT_EQ(w.texts.back(), c.row) << c.name;
    // The current page is an index from 0, so with four panes the progress pane is page 3.
    EXPECT_EQ(w.currentPage, int(w.names.size()) - 1) << c.name;
  }
  // Still four after all the cases: the first call added the pane and the later ones reused it.
  EXPECT_EQ(w.names.size(), 4u);
  // All zero: the pane goes.
  EXPECT_EQ(status->SetProgress(0, 0, nullptr), S_OK);
  EXPECT_EQ(w.names.size(), 3u);
  // A column of pane 0.
  EXPECT_EQ(status->SetText(2, u"third"), S_OK);
  EXPECT_EQ(w.texts[0], u"\n\nthird");
  // From here on the part has no bar, and each of its three calls reports E_FAIL while the object
  // itself stays valid until released.
  status->Detach();
  EXPECT_EQ(status->SetPaneText(u"All", u"x"), E_FAIL);
  EXPECT_EQ(status->SetProgress(1, 2, u"x"), E_FAIL);
  EXPECT_EQ(status->SetText(0, u"x"), E_FAIL);
  status->Release();
}

}  // namespace
