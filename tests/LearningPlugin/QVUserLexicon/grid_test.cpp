// The book page's grid: the adapter between the open table and the tree-list view (sorting,
// case-mark check boxes, the context menu's rows) and the page's window it reaches the page by.
#include <interfaces/drawframe.h>
#include "bookfixture.h"
#include "gridadapter.h"
#include "treelist/treelistview.h"

namespace {
using namespace booktest;

// Records the check boxes it is asked to draw.
class RecordingFrame final : public IDrawFrame {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IDrawFrame)) return E_NOINTERFACE;
    *ppv = static_cast<IDrawFrame *>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }  // lives on the test's stack
  HRESULT Initialize() override { return E_NOTIMPL; }
  HRESULT BeginDraw(const DRAW_CONTEXT *context) override {
    ++begun;
    return context && (context->flags & DRAWCTX_DC) ? S_OK : E_INVALIDARG;
  }
  HRESULT EndDraw() override {
    ++ended;
    return S_OK;
  }
  HRESULT GetFrameMetrics(DWORD, const void *, void *, DWORD) override { return E_NOTIMPL; }
  HRESULT GetFont(UINT, HGDIOBJ *) override { return E_NOTIMPL; }
  HRESULT GetFixedFont(UINT, HGDIOBJ *) override { return E_NOTIMPL; }
  HRESULT DrawBorder(RECT *, UINT, UINT) override { return E_NOTIMPL; }
  HRESULT DrawHorzScrollBar(const RECT *, const SCROLLINFO *, int) override { return E_NOTIMPL; }
  HRESULT DrawVertScrollBar(const RECT *, const SCROLLINFO *, int) override { return E_NOTIMPL; }
  HRESULT DrawControl(const RECT *, UINT kind, UINT state) override {
    if (kind == 4) controls.push_back({kind, state});  // check boxes only, not the view's own frame
    return S_OK;
  }
  HRESULT GetFrameWidths(DWORD, DWORD, int *, int *, int *, int *) override { return E_NOTIMPL; }
  HRESULT DrawNonClientFrame(NC_FRAME *) override { return E_NOTIMPL; }
  HRESULT FillRect(const RECT *, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT FillArea(int, int, int, int, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradient(const RECT *, COLORREF, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientVert(const RECT *, COLORREF, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientStops(const RECT *, const int *, const COLORREF *, UINT, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientStopsVert(const RECT *, const int *, const COLORREF *, UINT, BYTE) override {
    return E_NOTIMPL;
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT ShadeColor(COLORREF, COLORREF *, int) override { return E_NOTIMPL; }
  HRESULT SaturateColor(COLORREF, COLORREF *, int, int) override { return E_NOTIMPL; }
  HRESULT BlendColors(COLORREF, COLORREF, COLORREF *, int) override { return E_NOTIMPL; }

  std::vector<std::pair<UINT, UINT>> controls;  // kind, state
  int begun = 0, ended = 0;
};

// The view the page gets, keeping the data it was last given.
class ShownView final : public iTreeListView {
 public:
  HRESULT SetData(IUnknown *given) override {
    data = given;
    return iTreeListView::SetData(given);
  }
  IUnknown *data = nullptr;
};

// The page's host: it makes the tree-list view and hands out the draw frame.
class GridHost final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IClassFactory))
      *ppv = static_cast<IClassFactory *>(this);
    else if (IsEqualGuid(riid, IID_IDrawFrame))
      *ppv = static_cast<IDrawFrame *>(&frame);
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown *, REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_ITreeListView)) return E_NOINTERFACE;
    view = new ShownView;
    view->AddRef();  // the test's own, so that the view outlives the page
    *ppv = static_cast<ITreeListView *>(view);
    return S_OK;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  RecordingFrame frame;
  ShownView *view = nullptr;
};

// A table of two columns that records the rows it was asked to delete.
class RecordingTable final : public ITableDataW {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_ITableDataW) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }  // lives on the test's stack
  HRESULT GetSize(int *columns, int *count) override {
    *columns = 2;
    *count = int(rows.size());
    return S_OK;
  }
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT SetText(int, int, const WCHAR *) override { return E_NOTIMPL; }
  const WCHAR *GetText(int, int row) override { return row >= 0 && size_t(row) < rows.size() ? rows[size_t(row)] : u""; }
  HRESULT PasteCell(int, int, IDataObject *) override { return E_NOTIMPL; }
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int, int, int) override { return E_NOTIMPL; }
  HRESULT GetCellFlags(int, int, int *) override { return E_NOTIMPL; }
  const WCHAR *GetColumnTitle(int column) override { return column ? u"Target" : u"Source"; }
  const WCHAR *GetRowTitle(int) override { return u""; }
  HRESULT GetColumnInfo(int, int, int *) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, const RECT *, int, int, DWORD) override { return E_NOTIMPL; }
  HRESULT Sort(int) override { return E_NOTIMPL; }
  HRESULT DeleteRow(int row) override {
    deleted.push_back(row);
    if (row < 0 || size_t(row) >= rows.size()) return S_OK;  // a lenient table
    rows.erase(rows.begin() + row);
    return S_OK;
  }
  HRESULT BeginEdit(int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PreDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PostDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT ResetView() override { return E_NOTIMPL; }
  HRESULT SaveView() override { return E_NOTIMPL; }

  std::vector<const WCHAR *> rows{u"b", u"a"};
  std::vector<int> deleted;
};

const std::vector<std::string> kFourColumns = {"Source;Target;CaseSource;CaseTarget", "b;B;1;", "a;A;;", "c;C;;1"};
const std::vector<std::string> kWithComment = {"Source;Target;CaseSource;CaseTarget;Comment", "b;B;1;;x", "a;A;;;1",
                                               "c;C;;1;z"};

class Grid : public Book {
 protected:
  void TearDown() override {
    if (parent) {
      static_cast<IPropertyPage *>(book)->Deactivate();
      DestroyWindow(parent);
    }
    Book::TearDown();
    if (host.view) host.view->Release();
    qvtest::ui::Pump();
  }
  // The book's page shown with the lines as its book.
  void Show(const std::vector<std::string> &lines) {
    BindModuleTexts();
    book->SetHost(&host);
    Open("grid.book-csv", lines);
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 634, 356};
    ASSERT_EQ(static_cast<IPropertyPage *>(book)->Activate(parent, &area, FALSE), S_OK);
    ShowWindow(parent, SW_SHOW);
    static_cast<IPropertyPage *>(book)->Show(SW_SHOW);
    qvtest::ui::Pump();
    ASSERT_NE(host.view, nullptr);
    ASSERT_EQ(book->GridView(), static_cast<ITreeListView *>(host.view));
  }
  ITreeListDataW *Shown() {
    ITreeListDataW *data = nullptr;
    if (host.view->data) host.view->data->QueryInterface(IID_ITreeListData, reinterpret_cast<void **>(&data));
    if (data) data->Release();  // the view holds it
    return data;
  }
  // The texts of a column as the view shows them.
  std::u16string ViewColumn(unsigned column) {
    ITreeListDataW *data = Shown();
    std::u16string answer;
    int columns = 0, rows = 0;
    if (!data || FAILED(data->GetSize(&columns, &rows))) return u"none";
    for (int r = 0; r < rows; ++r) {
      const WCHAR *text = nullptr;
      data->GetText(column, unsigned(r), &text);
      answer += (r ? u"," : u"") + std::u16string(text ? text : u"?");
    }
    return answer;
  }
  // The texts of a column in the table's own order.
  std::u16string TableColumn(int column) {
    ITableDataW *table = book->TableData();
    std::u16string answer;
    int columns = 0, rows = 0;
    if (table && SUCCEEDED(table->GetSize(&columns, &rows)))
      for (int r = 0; r < rows; ++r) {
        const WCHAR *text = table->GetText(column, r);
        answer += (r ? u"," : u"") + std::u16string(text ? text : u"?");
      }
    if (table) table->Release();
    return answer;
  }
  POINT CellPoint(unsigned column, unsigned row) {
    RECT r{};
    host.view->CellRect(column, row, &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(host.view->Window(), &p);
    return p;
  }
  POINT HeaderPoint(unsigned column) {
    POINT p = CellPoint(column, 0);
    RECT r{};
    host.view->CellRect(column, 0, &r);
    p.y -= (r.bottom - r.top) / 2 + host.view->HeaderHeight() / 2;
    return p;
  }
  void Click(POINT p, int button = VK_LBUTTON) {
    qvtest::ui::Click(p.x, p.y, button);
    qvtest::ui::Pump();
  }
  // The context menu's second command ("Delete row") chosen by keys.
  static void ChooseDeleteRow() {
    qvtest::ui::Press(VK_DOWN);
    qvtest::ui::Press(VK_DOWN);
    qvtest::ui::Press(VK_RETURN);
  }

  GridHost host;
  HWND parent = nullptr;
};

// As the user works the page: the grid shows the book, a click on a CaseSource cell toggles
// it, a header click sorts and a second one reverses, and "Delete row" from the context menu
// removes the row shown.
TEST_F(Grid, PageShowsSortsTogglesAndDeletes) {
  Show(kFourColumns);
  EXPECT_EQ(ViewColumn(0), u"b,a,c");
  EXPECT_EQ(host.view->ColumnCount(), 4u);
  // The check cells as drawn through the draw frame: two check box columns, one box checked each.
  ASSERT_FALSE(host.frame.controls.empty());
  int checked = 0;
  for (const auto &[kind, state] : host.frame.controls) {
    EXPECT_EQ(kind, 4u);
    checked += state == 0x400 ? 1 : 0;
    EXPECT_TRUE(state == 0 || state == 0x400);
  }
  EXPECT_EQ(host.frame.controls.size() % 6, 0u) << "three rows of two check cells";
  EXPECT_EQ(checked * 3, int(host.frame.controls.size()));
  EXPECT_EQ(host.frame.begun, host.frame.ended);

  // Each second click goes elsewhere first, so that no two make a double click.
  Click(CellPoint(2, 1));
  EXPECT_EQ(TableColumn(2), u"1,1,");
  Click(CellPoint(0, 2));
  Click(CellPoint(2, 1));
  EXPECT_EQ(TableColumn(2), u"1,,");
  EXPECT_EQ(TableColumn(0), u"b,a,c") << "a click on a term cell changes nothing";
  Click(HeaderPoint(0));
  EXPECT_EQ(ViewColumn(0), u"a,b,c");
  Click(CellPoint(0, 2));
  Click(HeaderPoint(0));
  EXPECT_EQ(ViewColumn(0), u"c,b,a");
  const POINT second = CellPoint(0, 1);
  qvtest::ui::Click(second.x, second.y, VK_RBUTTON);
  ChooseDeleteRow();
  qvtest::ui::Pump();
  EXPECT_EQ(TableColumn(0), u"a,c") << "the row shown second (b), not table row 1";
  EXPECT_EQ(ViewColumn(0), u"a,c");
}

struct Step {
  char kind;  // h header click, l left click, d "Delete row" from the menu
  unsigned column, row;
};
struct EdgeCase {
  const char *name;
  std::vector<Step> steps;
  const char16_t *shown;       // column 0 in the view's order
  const char16_t *caseSource;  // column 2 in the table's order
  const char16_t *sources;     // column 0 in the table's order
};

TEST_F(Grid, AdapterEdgeCases) {
  const EdgeCase cases[] = {
      {"sort", {{'h', 0, 0}}, u"a,b,c", u"1,,", u"b,a,c"},
      {"re-sort", {{'h', 0, 0}, {'h', 0, 0}}, u"c,b,a", u"1,,", u"b,a,c"},
      {"third click", {{'h', 0, 0}, {'h', 0, 0}, {'h', 0, 0}}, u"a,b,c", u"1,,", u"b,a,c"},
      {"another column", {{'h', 0, 0}, {'h', 3, 0}}, u"b,a,c", u"1,,", u"b,a,c"},
      {"toggle 1", {{'l', 2, 0}}, u"b,a,c", u",,", u"b,a,c"},
      {"toggle empty", {{'l', 2, 1}}, u"b,a,c", u"1,1,", u"b,a,c"},
      {"term cell", {{'l', 0, 0}, {'l', 4, 1}}, u"b,a,c", u"1,,", u"b,a,c"},
      {"toggle after sort", {{'h', 0, 0}, {'l', 2, 0}}, u"a,b,c", u"1,1,", u"b,a,c"},
      {"delete after descending sort", {{'h', 0, 0}, {'h', 0, 0}, {'d', 0, 1}}, u"a,c", u",", u"a,c"},
      {"delete below the last row", {{'d', 0, 3}}, u"b,a,c", u"1,,", u"b,a,c"},
  };
  Show(kWithComment);
  ITableDataW *table = book->TableData();
  ASSERT_NE(table, nullptr);
  iDelegateIWindow *window = book->GridWindow();
  ASSERT_NE(window, nullptr);
  const std::vector<std::string> rows(kWithComment.begin() + 1, kWithComment.end());
  for (const EdgeCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The book's rows as they were.
    table->SetSize(5, 3);
    for (int r = 0; r < 3; ++r)
      for (int column = 0; column < 5; ++column) {
        std::string line = rows[size_t(r)];
        for (int skip = 0; skip < column; ++skip) line = line.substr(line.find(';') + 1);
        table->SetText(column, r, qv::FromUtf8(line.substr(0, line.find(';'))).c_str());
      }
    auto *adapter = new iTableData2TreeListData(window, table, book->ColumnMap());
    host.view->SetData(static_cast<ITreeListDataW *>(adapter));
    host.view->SetEvents(static_cast<ITreeListEvents *>(adapter));
    for (const Step &step : c.steps) {
      if (step.kind == 'h') {
        EXPECT_EQ(adapter->OnHeaderClick(host.view, step.column), S_OK);
      }
      if (step.kind == 'l') {
        EXPECT_EQ(adapter->OnMouse(host.view, WM_LBUTTONDOWN, step.column, step.row), S_OK);
      }
      if (step.kind == 'd') {
        ChooseDeleteRow();
        EXPECT_EQ(adapter->OnMouse(host.view, WM_RBUTTONUP, step.column, step.row), S_OK);
      }
    }
    EXPECT_EQ(ViewColumn(0), c.shown);
    EXPECT_EQ(TableColumn(2), c.caseSource);
    EXPECT_EQ(TableColumn(0), c.sources);
    host.view->SetEvents(nullptr);
    host.view->SetData(nullptr);
    adapter->Release();
  }
  // Column flags: the terms editable, the case marks drawn, Comment neither.
  auto *adapter = new iTableData2TreeListData(window, table, book->ColumnMap());
  const int want[5] = {6, 0x10000000, 0x10000000, 0x10000000, 0};
  for (unsigned column = 0; column < 5; ++column) {
    int flags = -1;
    EXPECT_EQ(adapter->GetItemInfo(column, kTreeListColumnItem, &flags), S_OK);
    EXPECT_EQ(flags, column == 1 ? 6 : want[column]) << column;
  }
  // The Comment cell holds "1" yet is no check box; the case-mark cell is one.
  host.frame.controls.clear();
  RECT cell{0, 0, 16, 16};
  HDC dc = GetDC(host.view->Window());
  EXPECT_EQ(adapter->DrawCell(dc, 4, 1, &cell), S_OK);
  EXPECT_TRUE(host.frame.controls.empty());
  EXPECT_EQ(adapter->DrawCell(dc, 3, 2, &cell), S_OK);
  ReleaseDC(host.view->Window(), dc);
  EXPECT_EQ(host.frame.controls, (std::vector<std::pair<UINT, UINT>>{{4u, 0x400u}}));
  EXPECT_EQ(adapter->OnMouse(host.view, WM_MBUTTONDOWN, 0, 0), E_INVALIDARG);
  adapter->Release();
  table->Release();
}

// "Delete row" where no row is shown (below the last row) maps to no table row: the table is
// not asked to delete anything, however lenient it is; on a shown row the one shown goes.
TEST_F(Grid, DeleteRowBelowTheLastRowAsksNothing) {
  Show(kFourColumns);
  RecordingTable table;
  auto *adapter = new iTableData2TreeListData(book->GridWindow(), &table, book->ColumnMap());
  host.view->SetData(static_cast<ITreeListDataW *>(adapter));
  ChooseDeleteRow();
  EXPECT_EQ(adapter->OnMouse(host.view, WM_RBUTTONUP, 0, 2), S_OK);
  EXPECT_TRUE(table.deleted.empty());
  EXPECT_EQ(adapter->OnHeaderClick(host.view, 0), S_OK);  // a, b
  ChooseDeleteRow();
  EXPECT_EQ(adapter->OnMouse(host.view, WM_RBUTTONUP, 0, 1), S_OK);
  EXPECT_EQ(table.deleted, std::vector<int>{0});
  host.view->SetData(nullptr);
  adapter->Release();
}

// The page's window for the grid answers for the page while it lives; once the book has gone,
// a window still held answers failures and never reaches the destroyed page.
TEST_F(Grid, WindowIsCutOffWhenTheBookGoes) {
  Show(kFourColumns);
  iDelegateIWindow *window = book->GridWindow();
  ASSERT_NE(window, nullptr);
  window->AddRef();
  HWND shown = nullptr;
  EXPECT_EQ(window->GetWindow(&shown), S_OK);
  EXPECT_EQ(shown, book->PageWindow());
  IUnknown *depends = nullptr;
  EXPECT_EQ(window->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)), S_OK);
  if (depends) depends->Release();
  static_cast<IPropertyPage *>(book)->Deactivate();
  DestroyWindow(parent);
  parent = nullptr;
  book->Release();
  book = nullptr;
  RECT rect{};
  EXPECT_EQ(window->GetWindow(&shown), E_FAIL);
  EXPECT_EQ(window->GetWindowRect(&rect), E_FAIL);
  EXPECT_EQ(window->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)), E_NOINTERFACE);
  window->Release();
}
}  // namespace
