// The widgets' parts in-process: the table adapter's column map and item flags, the
// scriptable tree-list view's members, in-place activation and its font use, and the
// hexadecimal text reader.
#include <gtest/gtest.h>
#include <string>
#include <win32/user.h>

#include "container.h"
#include "dispview.h"
#include "grid/hextext.h"
#include "support.h"
#include "tableadapter.h"
#include "windows/fakedrawframe.h"

namespace {
using widgetstest::Arg;
using widgetstest::Call;
using widgetstest::FakeTable;
using widgetstest::HostWindow;
using widgetstest::Number;
using widgetstest::Text;

// Copies the column map into a vector for comparing. The index is the column as the view counts
// it, the value the column in the table.
std::vector<int> Map(const iTableData2TreeListData *a) {
  std::vector<int> m;
  for (UINT i = 0; i < a->MappedCount(); ++i) m.push_back(a->MappedColumn(i));
  return m;
}

// The test keeps its own reference to the table beside the adapter, so it can change the table's
// answers and read what it heard during the test. The adapter is released first.
struct Adapter {
  explicit Adapter(int columns) : table(new FakeTable(columns, 2)), a(new iTableData2TreeListData(table)) {}
  ~Adapter() {
    a->Release();
    table->Release();
  }
  IDispatch *d() const { return a->AsDispatch(); }
  FakeTable *table;
  iTableData2TreeListData *a;
};

TEST(TableAdapter, ShowColumnsKeepsTheValidColumnsInOrder) {
  struct Case {
    const char *name;
    std::vector<Arg> args;
    std::vector<int> map;
  };
  // Columns outside 0 to 2 are dropped without an error, even if that leaves the map empty. Text
  // that is no number counts as 0, so it shows column 0. Repeated columns stay repeated.
  Case cases[] = {
      {"two and zero", {2, 0}, {2, 0}},
      {"past the table", {5}, {}},
      {"negative", {-1}, {}},
      {"text that is no number", {u"abc"}, {0}},
      {"repeated", {1, 1}, {1, 1}},
  };
  for (Case &c : cases) {
    Adapter t(3);
    EXPECT_EQ(Call(t.d(), u"ShowColumns", std::move(c.args)), S_OK) << c.name;
    EXPECT_EQ(Map(t.a), c.map) << c.name;
  }
  Adapter t(3);
  // A call without arguments fails and must leave the map as it was, here still the full one from
  // the start.
  EXPECT_EQ(Call(t.d(), u"ShowColumns"), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Map(t.a), (std::vector<int>{0, 1, 2}));
}

TEST(TableAdapter, TreeGroupMovesColumnsToTheFront) {
  Adapter t(4);
  EXPECT_EQ(Call(t.d(), u"TreeGroup", {2, 3}), S_OK);
  // The named columns come first in the order given, then the rest in their earlier order. Column
  // 7 doesn't exist in a table of four, so the second call succeeds and moves nothing.
  EXPECT_EQ(Map(t.a), (std::vector<int>{2, 3, 0, 1}));
  EXPECT_EQ(Call(t.d(), u"TreeGroup", {7}), S_OK);
  EXPECT_EQ(Map(t.a), (std::vector<int>{2, 3, 0, 1}));
}

TEST(TableAdapter, ItemFlagsFromCellFlags) {
  struct Case {
    // Cell flag 0 gives 6. Bit 1 takes away 4 (6 becomes 2), bit 2 adds 0x10 (6 becomes 0x16), and
    // both together give 0x12. With bit 8 set the result is 0, whether bit 1 is set or not.
    int cell, item;
  } cases[] = {{1, 2}, {0, 6}, {2, 0x16}, {9, 0}, {8, 0}, {3, 0x12}};
  for (const Case &c : cases) {
    Adapter t(2);
    t.table->cellFlags = c.cell;
    // Starts at a value no case expects, so a call that writes nothing can't pass.
    int flags = -1;
    EXPECT_EQ(t.a->GetItemInfo(1, 0, &flags), S_OK);
    EXPECT_EQ(flags, c.item) << c.cell;
  }
  Adapter t(2);
  int flags = 5;
  // Column 2 is past a map of two columns. The error still sets the output to 0, which is why it
  // held 5 before.
  EXPECT_EQ(t.a->GetItemInfo(2, 0, &flags), E_INVALIDARG);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(t.a->GetItemInfo(0, 0, nullptr), E_POINTER);
  t.table->flagsFail = true;
  // An error from the table itself reaches the caller unchanged.
  EXPECT_EQ(t.a->GetItemInfo(0, 0, &flags), E_FAIL);
  t.table->flagsFail = false;
  EXPECT_EQ(t.a->GetItemInfo(0, 0xFFFFFFFFu, &flags), S_OK);  // the column's own flags
  // The item number 0xFFFFFFFF reaches the table as row -1, so the test checks what the table was
  // asked and not only the result.
  EXPECT_EQ(t.table->heard.back(), "flags 0,-1");
}

TEST(TableAdapter, MapsColumnsForTextsAndTitles) {
  Adapter t(3);
  // From here view column 0 is table column 2 and view column 1 is table column 0. The text "c2r1"
  // is therefore the right answer for view column 0, row 1.
  Call(t.d(), u"ShowColumns", {2, 0});
  int columns = 0, items = 0;
  EXPECT_EQ(t.a->GetSize(&columns, &items), S_OK);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(items, 2);
  const WCHAR *text = nullptr;
  EXPECT_EQ(t.a->GetText(0, 1, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"c2r1");
  EXPECT_EQ(t.a->GetColumnTitle(1, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Column 0");
  // The limit is the map's length, not the table's: the table has a column 2, but only two columns
  // are shown.
  EXPECT_EQ(t.a->GetText(2, 0, &text), E_INVALIDARG);
  EXPECT_EQ(t.a->SetText(0, 1, u"x"), S_OK);
  EXPECT_EQ(t.table->heard.back(), "set 2,1");
  EXPECT_EQ(t.a->GetParent(0, nullptr), E_NOTIMPL);
  EXPECT_EQ(t.a->DrawCell(nullptr, 0, 0, nullptr), E_NOTIMPL);
  // The column is checked before the call is turned down as not implemented, so a bad column gives
  // a different error from a good one.
  EXPECT_EQ(t.a->DrawCell(nullptr, 5, 0, nullptr), E_INVALIDARG);
}

TEST(TableAdapter, WithoutTableItIsNoTreeListData) {
  iTableData2TreeListData *a = new iTableData2TreeListData(nullptr);
  void *out = nullptr;
  // The data interfaces are offered only while a table is bound. Otherwise a view could take the
  // empty adapter for usable data. The script interface stays available, so that a table can be
  // set later.
  EXPECT_EQ(a->QueryInterface(IID_ITreeListData, &out), E_NOINTERFACE);
  EXPECT_EQ(a->QueryInterface(IID_ITableDataW, &out), E_NOINTERFACE);
  ASSERT_EQ(a->QueryInterface(IID_IDispatchEx, &out), S_OK);
  static_cast<IUnknown *>(out)->Release();
  int c = 0, i = 0;
  EXPECT_EQ(a->GetSize(&c, &i), E_FAIL);
  EXPECT_EQ(Call(a->AsDispatch(), u"ShowAllColumns"), S_OK);
  EXPECT_EQ(a->MappedCount(), 0u);
  a->Release();
}

TEST(TableAdapter, AnswersTheWrappedTable) {
  Adapter t(3);
  ITableDataW *back = nullptr;
  ASSERT_EQ(t.a->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&back)), S_OK);
  // The adapter hands out the table it wraps and not itself, so the caller gets the real table
  // back, with a reference of its own to release.
  EXPECT_EQ(back, static_cast<ITableDataW *>(t.table));
  back->Release();
}

TEST(TableAdapter, DataSourceKeepsTheMapAndConstructRebinds) {
  Adapter t(3);
  Call(t.d(), u"ShowColumns", {2});
  FakeTable *other = new FakeTable(5, 1);
  VARIANT r;
  EXPECT_EQ(Call(t.d(), u"DataSource", {static_cast<ITableDataW *>(other)}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_NULL);
  EXPECT_EQ(t.a->Table(), static_cast<ITableDataW *>(other));
  // A new table doesn't reset the map: column 2 alone stays shown although the table now has five
  // columns. ShowAllColumns then builds the map from the new table.
  EXPECT_EQ(Map(t.a), (std::vector<int>{2}));
  Call(t.d(), u"ShowAllColumns");
  EXPECT_EQ(t.a->MappedCount(), 5u);

  Call(t.d(), u"ShowColumns", {4, 1});
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VariantInit(&r);
  // Without arguments the new adapter is a copy that shares the table and the map.
  ASSERT_EQ(t.a->Construct(&none, &r), S_OK);
  ASSERT_EQ(r.vt, VT_DISPATCH);
  // The cast goes down through IDispatchEx, the base through which the adapter is reached as
  // IDispatch. A cast that skipped the class layout would give a wrong address.
  auto *copy = static_cast<iTableData2TreeListData *>(static_cast<IDispatchEx *>(r.pdispVal));
  EXPECT_EQ(Map(copy), (std::vector<int>{4, 1}));
  EXPECT_EQ(copy->Table(), static_cast<ITableDataW *>(other));
  VariantClear(&r);

  VARIANT arg;
  arg.vt = VT_UNKNOWN;
  // The argument borrows the table pointer without adding a reference, so it must not be cleared.
  // Constructing with a table starts again with the full map 0, 1, 2 and doesn't copy {4, 1}.
  arg.punkVal = static_cast<ITableDataW *>(t.table);
  DISPPARAMS one{&arg, nullptr, 1, 0};
  ASSERT_EQ(t.a->Construct(&one, &r), S_OK);
  copy = static_cast<iTableData2TreeListData *>(static_cast<IDispatchEx *>(r.pdispVal));
  EXPECT_EQ(copy->Table(), static_cast<ITableDataW *>(t.table));
  EXPECT_EQ(Map(copy), (std::vector<int>{0, 1, 2}));
  VariantClear(&r);
  EXPECT_EQ(t.a->Construct(&one, nullptr), E_FAIL);
  other->Release();
}

TEST(HexText, PairsOfDigitsAndALastSingleDigit) {
  tArr<BYTE> bytes;
  EXPECT_EQ(HexTextToBytes(u"0aFf1", 5, bytes), 3u);
  ASSERT_EQ(bytes.Count(), 3u);
  EXPECT_EQ(bytes[0], 0x0A);
  EXPECT_EQ(bytes[1], 0xFF);
  // A single last digit is the high half of its byte: "1" becomes 0x10, not 0x01. Five digits thus
  // give three bytes, 0A, FF and 10.
  EXPECT_EQ(bytes[2], 0x10);
  // A text of length 0 must also clear what the array held from the call before.
  EXPECT_EQ(HexTextToBytes(u"", 0, bytes), 0u);
  EXPECT_EQ(bytes.Count(), 0u);
}

// ---- the scriptable tree-list view ------------------------------------------------------

struct View {
  View() : v(new iDispatchTreeListView) {}
  ~View() {
    // One test releases the view itself and sets the pointer to null, so the destructor has to
    // allow for that.
    if (v) v->Release();
  }
  IDispatch *d() const { return v->AsDispatch(); }
  iDispatchTreeListView *v;
};

TEST(TreeListView, NameAndMembers) {
  View view;
  EXPECT_EQ(Text(view.d(), u"Name", {5}), u"TreeListView");
  EXPECT_EQ(Number(view.d(), u"Style"), 2);
  // Text that is no number keeps the old style and doesn't fail.
  EXPECT_EQ(Number(view.d(), u"Style", {u"wide"}), 2);
  EXPECT_EQ(Number(view.d(), u"Style", {9}), 9);
  VARIANT r;
  EXPECT_EQ(Call(view.d(), u"Events", {1}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_NULL);
  // Without a place for the result there is nothing to hand the font object to, and the call
  // fails. Events above, by contrast, succeeds and answers null.
  EXPECT_EQ(Call(view.d(), u"Font"), E_FAIL);
  EXPECT_EQ(Call(view.d(), u"Nothing"), DISP_E_UNKNOWNNAME);
}

TEST(TreeListView, DataSourceWithANumberATableAndEarlierData) {
  View view;
  VARIANT r;
  EXPECT_EQ(Call(view.d(), u"DataSource", {7}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_NULL);
  EXPECT_EQ(Call(view.d(), u"DataSource", {u"text"}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_NULL);

  FakeTable *table = new FakeTable(3, 4);
  EXPECT_EQ(Call(view.d(), u"DataSource", {static_cast<ITableDataW *>(table)}, &r), S_OK);
  ASSERT_TRUE(r.vt == VT_DISPATCH || r.vt == VT_UNKNOWN);
  ITableDataW *back = nullptr;
  ASSERT_EQ(r.punkVal->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&back)), S_OK);
  EXPECT_EQ(back, static_cast<ITableDataW *>(table));
  back->Release();
  // Kept only to compare addresses; no reference is taken. Binding the earlier result again must
  // find the same data object and not wrap it a second time.
  IUnknown *bound = view.v->BoundData();

  // The earlier result, still held, binds the same data again.
  VARIANT again;
  EXPECT_EQ(Call(view.d(), u"DataSource", {r.punkVal}, &again), S_OK);
  EXPECT_EQ(view.v->BoundData(), bound);
  VariantClear(&again);
  VariantClear(&r);
  table->Release();
}

TEST(TreeListView, TableStateReadsAndWritesHexadecimalWidths) {
  View view;
  EXPECT_EQ(Text(view.d(), u"TableState"), u"");  // no columns
  FakeTable *table = new FakeTable(2, 3);
  Call(view.d(), u"DataSource", {static_cast<ITableDataW *>(table)});
  HostWindow host(nullptr);
  ASSERT_EQ(view.v->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, nullptr), S_OK);
  // Each width is a little-endian 32-bit value: 64000000 is 100 and FA000000 is 250.
  EXPECT_EQ(Text(view.d(), u"TableState", {u"64000000FA000000"}), u"64000000FA000000");
  EXPECT_EQ(Text(view.d(), u"TableState", {u"000"}), u"64000000FA000000");  // fewer than four bytes
  // One width for two columns changes the first to 0x78 = 120 and leaves the second at 250.
  EXPECT_EQ(Text(view.d(), u"TableState", {u"78000000"}), u"78000000FA000000");
  table->Release();
}

// Stored widths come from settings files: huge ones are kept within what the view can lay
// out, so that its column edges stay valid numbers.
TEST(TreeListView, TableStateWithHugeWidthsKeepsTheLayoutValid) {
  View view;
  FakeTable *table = new FakeTable(3, 3);
  Call(view.d(), u"DataSource", {static_cast<ITableDataW *>(table)});
  HostWindow host(nullptr);
  ASSERT_EQ(view.v->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, nullptr), S_OK);
  // FFFFFF7F is 0x7FFFFFFF, the largest int, and two such widths added up would overflow. Each
  // width therefore has to be limited before the column edges are summed.
  Text(view.d(), u"TableState", {u"FFFFFF7FFFFFFF7F44444444"});
  int widths[3] = {};
  unsigned count = 3;
  ASSERT_EQ(view.v->GetColumnWidths(widths, &count), S_OK);
  for (unsigned c = 0; c < count; ++c) {
    EXPECT_GT(widths[c], 0) << c;
    EXPECT_LE(widths[c], iTreeListView::kMaxColumnWidth) << c;
  }
  RECT r{};
  // The last column's left edge is the sum of the widths before it, so an overflow there would
  // show as a rectangle with its right side not past its left.
  EXPECT_TRUE(view.v->CellRect(2, 0, &r));
  EXPECT_GT(r.right, r.left);
  SendMessageW(view.v->Window(), WM_PAINT, 0, 0);
  table->Release();
}

TEST(TreeListView, DoVerbServesOnlyInPlaceActivationOnce) {
  View view;
  HostWindow host(nullptr);
  EXPECT_EQ(view.v->DoVerb(-1, nullptr, nullptr, 0, host.window, nullptr), E_FAIL);
  // A value other than null, so that the S_FALSE answer can't be mistaken for a window found
  // earlier.
  HWND none = reinterpret_cast<HWND>(1);
  EXPECT_EQ(view.v->GetWindow(&none), S_FALSE);
  RECT r{5, 6, 105, 56};
  EXPECT_EQ(view.v->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, &r), S_OK);
  HWND first = view.v->Window();
  ASSERT_TRUE(IsWindow(first));
  EXPECT_TRUE(IsWindowVisible(first));
  // Activating again succeeds but keeps the window that exists; a second one would leave the first
  // without an owner.
  EXPECT_EQ(view.v->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, &r), S_OK);
  EXPECT_EQ(view.v->Window(), first);
  IOleWindow *ole = nullptr;
  ASSERT_EQ(view.v->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole)), S_OK);
  HWND got = nullptr;
  EXPECT_EQ(ole->GetWindow(&got), S_OK);
  EXPECT_EQ(got, first);
  ole->Release();
}

TEST(TreeListView, FontIsInUseWhileTheWindowExists) {
  View view;
  EXPECT_EQ(Number(view.d(), u"Font"), -1);  // an object, not a number
  VARIANT f;
  ASSERT_EQ(Call(view.d(), u"Font", {}, &f), S_OK);
  ASSERT_EQ(f.vt, VT_DISPATCH);
  IDispatch *font = f.pdispVal;
  EXPECT_EQ(Number(font, u"Size", {12}), 12);
  HostWindow host(nullptr);
  ASSERT_EQ(view.v->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, nullptr), S_OK);
  // The window holds one use of the font for as long as it exists. With no listener linked, that
  // use makes the size change below fail while the colour still goes through.
  EXPECT_EQ(view.v->FontObject()->UseCount(), 1);
  EXPECT_EQ(SendMessageW(view.v->Window(), WM_GETFONT, 0, 0),
            reinterpret_cast<LRESULT>(view.v->FontObject()->CurrentHFont()));
  EXPECT_EQ(Call(font, u"Size", {14}), E_FAIL);
  EXPECT_EQ(Number(font, u"Color", {255}), 255);
  // Destroying the window directly, without going through the view, must give the use back too.
  // The count falls to 0, the GDI font goes, and the size can change.
  DestroyWindow(view.v->Window());
  EXPECT_EQ(view.v->FontObject()->UseCount(), 0);
  EXPECT_EQ(view.v->FontObject()->CurrentHFont(), nullptr);
  EXPECT_EQ(Number(font, u"Size", {14}), 14);
  // Made again: one use again.
  ASSERT_EQ(view.v->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, nullptr), S_OK);
  EXPECT_EQ(view.v->FontObject()->UseCount(), 1);
  VariantClear(&f);
}

TEST(TreeListView, ReleasedWithItsWindowGivesTheFontUseBack) {
  View view;
  iFont *font = view.v->FontObject();
  // An extra reference keeps the font alive after the view is gone, so its use count can still be
  // read.
  font->AddRef();
  HostWindow host(nullptr);
  ASSERT_EQ(view.v->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, nullptr), S_OK);
  HWND window = view.v->Window();
  EXPECT_EQ(font->UseCount(), 1);
  view.v->Release();
  // Stops the helper's destructor from releasing the view a second time.
  view.v = nullptr;
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(font->UseCount(), 0);
  EXPECT_EQ(font->CurrentHFont(), nullptr);
  font->Release();
}

TEST(TreeListView, DesignReplacesTheDrawFrameOfALiveWindow) {
  View view;
  wintest::FakeDrawFrame *frame = new wintest::FakeDrawFrame;
  EXPECT_EQ(Call(view.d(), u"Design", {static_cast<IDrawFrame *>(frame)}), S_OK);
  EXPECT_EQ(view.v->HeldDesign(), static_cast<IDrawFrame *>(frame));
  HostWindow host(nullptr);
  ASSERT_EQ(view.v->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, nullptr), S_OK);
  // The design is dropped while the window is alive, so the view has to let go of a frame its
  // window may have been drawing with. The frame itself lives on through the test's reference.
  EXPECT_EQ(Call(view.d(), u"Design"), S_OK);  // no argument: dropped
  EXPECT_EQ(view.v->HeldDesign(), nullptr);
  frame->Release();
}

TEST(TreeListView, DataHandlerMakesAnUnboundAdapter) {
  View view;
  VARIANT r;
  ASSERT_EQ(Call(view.d(), u"DataHandler", {}, &r), S_OK);
  ASSERT_EQ(r.vt, VT_DISPATCH);
  void *out = nullptr;
  EXPECT_EQ(r.pdispVal->QueryInterface(IID_ITreeListData, &out), E_NOINTERFACE);
  VariantClear(&r);
  // Making an adapter doesn't bind it; a script still has to give it a table and pass it to
  // DataSource.
  EXPECT_EQ(view.v->BoundData(), nullptr);
}

TEST(TreeListView, ClientSiteAndOleDefaults) {
  View view;
  IOleObject *ole = nullptr;
  ASSERT_EQ(view.v->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole)), S_OK);
  IOleClientSite *site = nullptr;
  EXPECT_EQ(ole->GetClientSite(nullptr), E_POINTER);
  EXPECT_EQ(ole->GetClientSite(&site), E_NOINTERFACE);
  EXPECT_EQ(ole->Update(), S_OK);
  // The pointer is checked before the method answers that it isn't implemented, hence two
  // different errors.
  EXPECT_EQ(ole->GetExtent(1, nullptr), E_POINTER);
  SIZE s;
  EXPECT_EQ(ole->GetExtent(1, &s), E_NOTIMPL);
  ole->Release();
  void *drop = nullptr;
  EXPECT_EQ(view.v->QueryInterface(IID_IDropTarget, &drop), E_NOINTERFACE);
}

}  // namespace
