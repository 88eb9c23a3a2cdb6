// The error list in the main window's table, end to end: a frame host whose table holds a
// real tree-list view is given 60 findings of three types in every state. The capture shows
// rows coloured by state and tinted for corrections, colours and match flags; real clicks
// sort and group by the "Error type" header, select findings and open one; the built-in
// source-and-target form comes and goes; the layout is saved to the profile and loaded again.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include "fakeframe.h"
#include "gdi/surface_dc.h"
#include "listfixture.h"
#include "support/test_env.h"
#include "tablelayout.h"
#include "treelist/fakedata.h"
#include "treelist/treelistview.h"
#include "user/golden.h"

using namespace errtest;


namespace {

const WCHAR *const kTypes[] = {u"Spelling", u"Numbers", u"Tags"};
constexpr int kFindings = 60;

class TableViewEndToEnd : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    BindCoreTexts();
    LOGFONTW font{};
    font.lfHeight = -12;
    font.lfWeight = 400;
    const std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    profile->records[QVPROF_TABLEFONT].assign(reinterpret_cast<BYTE *>(&font),
                                               reinterpret_cast<BYTE *>(&font) + sizeof(font));
    profile->values[QVPROF_STATEOPTIONS] = QVSTATE_MAYCHANGE;
    frame = std::make_unique<FakeFrame>(profile);
    frame->style = 4;
    host = std::make_unique<treelisttest::Host>(900, 640);
    view = new iTreeListView;
    view->SetStyle(TLVS_MULTISELECT);
    view->SetEvents(static_cast<ITreeListEvents *>(list));
    ASSERT_EQ(view->Create(host.get(), nullptr), S_OK);
    frame->view = view;
    list->SetHost(static_cast<IFrameHost *>(frame.get()));
    for (int k = 0; k < kFindings; ++k) AddFinding(k);
    // The table takes the list: the entries join, the rows are built and the layout loaded.
    ASSERT_EQ(static_cast<ITableDataW *>(list)->ResetView(), S_OK);
    Run();
  }
  void TearDown() override {
    frame->view = nullptr;
    view->SetEvents(nullptr);
    view->SetData(nullptr);
    list->SetHost(nullptr);
    ::DestroyWindow(view->Window());
    view->Release();
    host.reset();
    ListTest::TearDown();
  }

  // Finding k: type k % 3, state k % 8; every fifth carries a correction, every seventh
  // colours for its segment texts, every ninth match flags.
  void AddFinding(int k) {
    ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_WEIGHT |
                           ERRINFO_STATE | ERRINFO_AUX1 | ERRINFO_AUX2 | ERRINFO_MATCHFLAGS);
    const std::u16string number = Number(k);
    messages.push_back(u"Message " + Number(k % 4));
    values.push_back(u"value " + number);
    info.segment = k;
    info.errorType = kTypes[k % 3];
    info.message = messages.back().c_str();
    info.value = values.back().c_str();
    info.weight = 10 + k;
    info.state = k % 8;
    if (k % 7 == 3) {
      info.aux1 = 0x80FF80;
      info.aux2 = 0xFF8080;
    }
    if (k % 9 == 4) info.matchFlags = 2;
    ASSERT_EQ(report->AddError(&info), S_OK);
    if (k % 5 == 1) {
      REPLACEMENT r{};
      r.size = 40;
      r.kind = 1;
      r.segment = k;
      r.text = u"corrected";
      r.key4 = k % 10 == 1 ? 1 : 0;
      ASSERT_EQ(report->AddReplacement(&r), S_OK);
    }
  }
  static std::u16string Number(int n) {
    std::u16string s;
    do s.insert(s.begin(), char16_t(u'0' + n % 10));
    while (n /= 10);
    return s;
  }
  // The program's loop until nothing is left.
  void Run() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!view->TranslateAccelerator(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  // The middle of a column's header, in screen coordinates.
  POINT HeaderPoint(unsigned position) {
    RECT client{};
    GetClientRect(view->Window(), &client);
    POINT p{view->ColumnLeft(position) + view->ColumnWidth(position) / 2 + view->Origin().x, client.top};
    ClientToScreen(view->Window(), &p);
    p.y -= view->HeaderHeight() / 2;
    return p;
  }
  POINT CellPoint(unsigned position, unsigned row) {
    RECT r{};
    view->CellRect(position, row, &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(view->Window(), &p);
    return p;
  }
  // Successive clicks land a few pixels apart, so that no two of them make a double click.
  void ClickHeader(unsigned position) {
    POINT p = HeaderPoint(position);
    p.x += 8 * (headerClicks++ % 3) - 8;
    qvtest::ui::Click(p.x, p.y);
    Run();
  }
  int headerClicks = 0;
  // A double click in the group column of a row, `dx` pixels right of its middle.
  void DoubleClickRow(unsigned row, int dx) {
    POINT p = CellPoint(Position(ECI_GROUPED), row);
    p.x += dx;
    qvtest::ui::DoubleClick(p.x, p.y);
    Run();
  }
  void ClickCell(unsigned position, unsigned row, bool ctrl = false) {
    const POINT p = CellPoint(position, row);
    if (ctrl) qvtest::ui::KeyDown(VK_CONTROL);
    qvtest::ui::Click(p.x, p.y);
    if (ctrl) qvtest::ui::KeyUp(VK_CONTROL);
    Run();
  }
  // The first row that shows the entry, or of a group header with no entry.
  unsigned RowOf(LONG entry) {
    for (ULONG r = 0; r < list->RowCount(); ++r)
      if (list->RowEntry(r) == entry) return view->RowOfItem(r);
    return 0xFFFFFFFFu;
  }
  unsigned Position(int column) {
    const auto &shown = list->VisibleColumns();
    return static_cast<unsigned>(std::find(shown.begin(), shown.end(), column) - shown.begin());
  }
  // Pixels of one row's cell in a capture.
  std::vector<COLORREF> CellPixels(HBITMAP image, unsigned position, unsigned row) {
    RECT outer{}, client{}, cell{};
    GetWindowRect(view->Window(), &outer);
    GetClientRect(view->Window(), &client);
    MapWindowPoints(view->Window(), nullptr, reinterpret_cast<POINT *>(&client), 2);
    view->CellRect(position, row, &cell);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, image);
    std::vector<COLORREF> pixels;
    for (int y = cell.top + 1; y < cell.bottom - 1; ++y)
      for (int x = cell.left + 1; x < cell.right - 1; ++x)
        pixels.push_back(GetPixel(dc, x + client.left - outer.left, y + client.top - outer.top));
    SelectObject(dc, old);
    DeleteDC(dc);
    return pixels;
  }
  static bool Has(const std::vector<COLORREF> &pixels, bool (*test)(COLORREF)) {
    return std::any_of(pixels.begin(), pixels.end(), test);
  }

  std::unique_ptr<FakeFrame> frame;
  std::unique_ptr<treelisttest::Host> host;
  iTreeListView *view = nullptr;
  std::vector<std::u16string> messages, values;
};

TEST_F(TableViewEndToEnd, ColoursSortingGroupingSelectionLayoutsAndProfile) {
  ASSERT_EQ(list->RowCount(), static_cast<ULONG>(kFindings));
  int changed = 0;
  for (ULONG k = 0; k < kFindings; ++k) changed += IsDecidedState(list->Entry(k)->state) ? 1 : 0;
  ASSERT_GT(changed, 30);  // states 1, 2, 3, 6 and 7 of every eight, and the corrected findings
  EXPECT_EQ(frame->panes[0], u"Changed: " + Number(changed));
  EXPECT_EQ(frame->panes[1], u"Remains: " + Number(kFindings - changed));
  EXPECT_EQ(frame->panes[2], u"All: 60");
  EXPECT_EQ(frame->panes[3], u"Shown: 60");
  ASSERT_EQ(list->VisibleColumns(), (std::vector<int>{std::begin(kDefaultErrorColumns), std::end(kDefaultErrorColumns)}));

  // ---- the capture: state colours and tints ----
  const std::string path = qvtest::Home() + "/errlist-table.png";
  ASSERT_TRUE(qvtest::ui::CaptureWindow(view->Window(), path));
  HBITMAP image = qv::gdi::ReadPng(path);
  ASSERT_NE(image, nullptr);
  const unsigned type = Position(ECI_ERRORTYPE);
  auto red = [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 90 && GetBValue(c) < 90; };
  auto green = [](COLORREF c) { return GetGValue(c) > 150 && GetRValue(c) < 90 && GetBValue(c) < 90; };
  EXPECT_TRUE(Has(CellPixels(image, type, RowOf(9)), red)) << "IsError";    // state 1
  EXPECT_TRUE(Has(CellPixels(image, type, RowOf(2)), green)) << "NoError";  // state 2
  EXPECT_TRUE(Has(CellPixels(image, type, RowOf(7)), green)) << "Locked";   // state 7
  EXPECT_FALSE(Has(CellPixels(image, type, RowOf(8)), red)) << "Undefined";
  // Light green behind the correction of finding 6, light orange behind that of finding 1,
  // gold behind the match flags of finding 4: blended over the window with weight 192.
  const auto at = [&](LONG entry) { return CellPixels(image, Position(ECI_ERRORVALUE), RowOf(entry)); };
  const auto tinted = [](COLORREF tint) {
    return [tint](COLORREF c) {
      const auto near = [](int got, int colour) { return std::abs(got - (255 * 63 + colour * 192) / 255) <= 12; };
      return near(GetRValue(c), GetRValue(tint)) && near(GetGValue(c), GetGValue(tint)) &&
             near(GetBValue(c), GetBValue(tint));
    };
  };
  const auto share = [](const std::vector<COLORREF> &pixels, auto test) {
    return std::count_if(pixels.begin(), pixels.end(), test) * 2 > static_cast<long>(pixels.size());
  };
  EXPECT_TRUE(share(at(6), tinted(0x65CD82))) << "correction";
  EXPECT_TRUE(share(at(1), tinted(0x65CDFF))) << "correction with an odd fourth key";
  EXPECT_TRUE(share(at(4), tinted(0x00D7FF))) << "match flags";
  EXPECT_FALSE(share(at(8), tinted(0x00D7FF))) << "no tint";
  DeleteObject(image);
  usertest::ExpectMatchesGolden(view->Window(), "errlist_table");

  // ---- three clicks on "Error type": ascending, descending, grouped ----
  ClickHeader(type);
  EXPECT_EQ(list->SortColumn(), ECI_ERRORTYPE);
  EXPECT_EQ(list->SortMode(), kSortAscending);
  EXPECT_EQ(std::u16string(list->GridGetText(static_cast<int>(type), 0)), u"Numbers");
  ClickHeader(type);
  EXPECT_EQ(list->SortMode(), kSortDescending);
  EXPECT_EQ(std::u16string(list->GridGetText(static_cast<int>(type), 0)), u"Tags");
  ClickHeader(type);
  ASSERT_TRUE(list->Grouped());
  EXPECT_EQ(std::u16string(list->GridColumnTitle(static_cast<int>(type))), u"Error type / Error message / Value");
  EXPECT_EQ(view->ColumnCount(), 6u);
  EXPECT_EQ(list->RowEntry(0), -1);

  // A double click on a group header toggles it; on a finding it opens the finding only.
  const bool expanded = view->IsExpanded(0);
  DoubleClickRow(0, 0);
  EXPECT_NE(view->IsExpanded(0), expanded);
  EXPECT_EQ(list->OpenedEntry(), -1);
  if (!view->IsExpanded(0)) DoubleClickRow(0, 12);
  ASSERT_TRUE(view->IsExpanded(0));
  // The message headers under the type: open the first.
  ASSERT_LT(list->RowEntry(1), 0);
  if (!view->IsExpanded(1)) DoubleClickRow(view->RowOfItem(1), 0);
  ASSERT_TRUE(view->IsExpanded(1));
  const LONG finding = list->RowEntry(2);
  ASSERT_GE(finding, 0);
  DoubleClickRow(view->RowOfItem(2), 0);
  EXPECT_EQ(list->OpenedEntry(), finding);
  EXPECT_TRUE(view->IsExpanded(0));
  EXPECT_TRUE(view->IsExpanded(1));

  // The group column's header ends the grouping.
  ClickHeader(type);
  EXPECT_FALSE(list->Grouped());
  EXPECT_EQ(list->SortColumn(), ECI_ERRORTYPE);
  EXPECT_EQ(view->ColumnCount(), 8u);

  // ---- selection ----
  list->SortBy(ECI_NUMBER, kSortAscending, true);
  Run();
  ClickCell(Position(ECI_NUMBER), RowOf(9));
  EXPECT_EQ(CurrentOf(list), 9);
  EXPECT_EQ(list->SelectionStateCode(), 1);
  ClickCell(Position(ECI_NUMBER), RowOf(17), true);  // state 1 as well
  EXPECT_EQ(list->SelectionStateCode(), 1);
  ClickCell(Position(ECI_NUMBER), RowOf(10), true);  // state 2
  EXPECT_EQ(list->SelectionStateCode(), 10);
  EXPECT_EQ(list->SelectedEntries().size(), 3u);
  unsigned current = 0;
  EXPECT_EQ(static_cast<viErrorList *>(list)->GetCurrentEntry(&current), S_OK);
  EXPECT_EQ(current, 9u);

  // ---- the source-and-target form and back ----
  std::vector<_ERRLIST_COLSTATE> user = {{1, 0, 60}, {1, 2, 70}, {1, 1, 180}, {0, 0, 0}, {0, 0, 0},
                                         {0, 0, 0},  {1, 3, 90}, {0, 0, 0},   {1, 4, 200}};
  static_cast<viErrorList *>(list)->ApplyColumnStates(user.data(), static_cast<unsigned>(user.size()),
                                                      static_cast<IFrameTable *>(frame.get()));
  const std::vector<int> mine = list->VisibleColumns();
  EXPECT_EQ(mine, (std::vector<int>{0, 2, 1, 6, 8}));
  vListLayout *layout = nullptr;
  IUnknown *table = static_cast<IFrameTable *>(frame.get());
  SwitchListLayout(layout, static_cast<IErrorListReport *>(report), table, true);
  Run();
  EXPECT_EQ(view->ColumnCount(), 5u);
  EXPECT_EQ(std::u16string(list->GridColumnTitle(2)), u"Source segment");
  EXPECT_EQ(view->ColumnWidth(2), 316);
  SwitchListLayout(layout, static_cast<IErrorListReport *>(report), table, false);
  Run();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(view->ColumnCount(), 6u);
  layout->Restore(list, table);
  delete layout;
  Run();
  EXPECT_EQ(list->VisibleColumns(), mine);
  EXPECT_EQ(view->ColumnCount(), 5u);
  EXPECT_EQ(frame->style, 4u);

  // ---- "TableView"/"Order" saved and loaded again ----
  ASSERT_EQ(static_cast<ITableDataW *>(list)->SaveView(), S_OK);
  ASSERT_EQ((profile->binaries[{u"TableView", u"Order"}].size()), 180u);
  list->SetVisibleColumns({2, 3});
  ASSERT_EQ(static_cast<ITableDataW *>(list)->ResetView(), S_OK);
  Run();
  EXPECT_EQ(list->VisibleColumns(), mine);
  EXPECT_EQ(view->ColumnCount(), 5u);
  EXPECT_EQ(std::u16string(list->GridColumnTitle(1)), u"Error type");
}

}  // namespace
