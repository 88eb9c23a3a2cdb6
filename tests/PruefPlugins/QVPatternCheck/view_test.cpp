// The page's table view: QVWidgets' tree-list view created in a parent window over the
// plug-in's rows, its selection and the events that load the edit row.
#include <gtest/gtest.h>

#include <vector>
#include <win32/gdi.h>
#include <win32/user.h>
#include "plugin.h"
#include "support.h"

using namespace pattest;

namespace {

// Creates the plug-in's table view in a real parent window and follows a selection from the view
// through the event sink to LoadEditRow. This class stands in for the page and records the row of
// each such call, with -1 for no selection, so the tests can check both that an event arrived and
// which row it named. The plug-in objects are reference counted and end with Release, not delete.
class CViewPlugin : public iQVPlugIn {
 public:
  void LoadEditRow(int row) override { loaded.push_back(row); }
  std::vector<int> loaded;
};

void AddRow(CExpressionData &rows, const char16_t *src, const char16_t *dst) {
  CExpressionEdit edit;
  edit.SetSource(src);
  edit.SetTarget(dst);
  rows.AddRow(edit);
}

}  // namespace

TEST(PatternView, OnlyTheWidgetInterfacesAreHandedOut) {
  // Not null beforehand, so the check below proves that a refused interface clears the pointer.
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(bRegexPlugin::GetWidgetInterface(IID_ITreeListData, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(bRegexPlugin::GetWidgetInterface(IID_ITreeListView, nullptr), E_POINTER);
  ASSERT_EQ(bRegexPlugin::GetWidgetInterface(IID_ITreeListView, &out), S_OK);
  static_cast<IUnknown *>(out)->Release();
}

TEST(PatternView, WithoutAViewThereIsNoCurrentRow) {
  auto *p = new CViewPlugin;
  EXPECT_EQ(p->GetSelectedRow(), -1);
  int column = 7, row = 7;
  p->GetTableCursor(&column, &row);
  EXPECT_EQ(column, 7);  // nothing without a view
  // Without a view these two calls have nothing to act on and must simply return.
  p->SelectTableRow(0, 1);
  p->SetTableData(nullptr);
  p->Release();
}

TEST(PatternView, CreatedInTheParentAndSelectingLoadsTheEditRow) {
  BindTexts();
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(parent);
  HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Sans");
  // Set before the view is created, which takes over its parent's font; the WM_GETFONT check below
  // relies on this order.
  SendMessageW(parent, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  auto *p = new CViewPlugin;
  p->Rows().SetColumns(nullptr, 0);
  AddRow(p->Rows(), u"a", u"x");
  AddRow(p->Rows(), u"b", u"y");
  AddRow(p->Rows(), u"c", u"z");
  const RECT rect{10, 10, 390, 200};
  HWND view = p->CreateTableView(parent, &rect, 106, static_cast<ITreeListDataW *>(p->TableData()), p->TableEvents());
  ASSERT_TRUE(view);
  EXPECT_EQ(GetParent(view), parent);
  EXPECT_EQ(GetDlgCtrlID(view), 106);
  EXPECT_EQ(SendMessageW(view, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
  // Creating the view over filled rows already selects the first one and reports it, exactly once.
  EXPECT_EQ(p->loaded, std::vector<int>{0});

  p->SelectTableRow(0, 2);
  EXPECT_EQ(p->GetSelectedRow(), 2);
  int column = -5, row = -5;
  p->GetTableCursor(&column, &row);
  EXPECT_EQ(row, 2);
  ASSERT_FALSE(p->loaded.empty());
  EXPECT_EQ(p->loaded.back(), 2);
  // Clearing the selection is reported as well, as row -1, so the edit row does not keep the old
  // one.
  p->SelectTableRow(0, -1);
  EXPECT_EQ(p->GetSelectedRow(), -1);
  EXPECT_EQ(p->loaded.back(), -1);

  // A second page window gets the same view object again.
  ITreeListView *first = p->TableView();
  HWND again = p->CreateTableView(parent, &rect, 107, nullptr, nullptr);
  EXPECT_EQ(p->TableView(), first);
  (void)again;
  // The windows go first, while the plug-in and the font they use still exist. WM_SETFONT does not
  // pass ownership, so the font is deleted here.
  DestroyWindow(parent);
  p->Release();
  DeleteObject(font);
}

TEST(PatternView, TheEditRowIsFoundByItsTexts) {
  auto *p = new CViewPlugin;
  AddRow(p->Rows(), u"a", u"x");
  p->EditRow().SetSource(u"a");
  p->EditRow().SetTarget(u"x");
  // The row sits at index 0 and yet the answer is 1; 0 means that no row matches. Source and
  // target both have to agree, as the changed target shows.
  EXPECT_EQ(p->EditRowInTable(), 1);
  p->EditRow().SetTarget(u"y");
  EXPECT_EQ(p->EditRowInTable(), 0);
  p->Release();
}

TEST(PatternView, TheEventSink) {
  auto *p = new CViewPlugin;
  ITreeListEvents *events = p->TableEvents();
  void *out = nullptr;
  ASSERT_EQ(events->QueryInterface(IID_ITreeListEvents, &out), S_OK);
  EXPECT_EQ(out, events);
  EXPECT_EQ(events->QueryInterface(IID_ITreeListData, &out), E_NOINTERFACE);
  // Both calls answer 1, so the sink keeps no count that a caller could raise or lower.
  EXPECT_EQ(events->AddRef(), 1u);
  EXPECT_EQ(events->Release(), 1u);
  // Out of order on purpose: the first entry, 4, is the one loaded, not the smallest. An empty
  // selection gives -1.
  const unsigned items[] = {4, 1};
  EXPECT_EQ(events->OnSelectItem(nullptr, 3), S_OK);
  EXPECT_EQ(events->OnSelectionChanged(nullptr, items, 2), S_OK);
  EXPECT_EQ(events->OnSelectionChanged(nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(p->loaded, (std::vector<int>{3, 4, -1}));
  EXPECT_EQ(events->OnHeaderClick(nullptr, 0), E_NOTIMPL);
  EXPECT_EQ(events->OnUnselect(nullptr, 0), E_NOTIMPL);
  p->Release();
}
