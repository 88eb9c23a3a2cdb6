// The settings page: the tree list of the types and annotations (the real list view of
// QVWidgets), column widths after a resize, Remove on a group row and Apply.
#include <gtest/gtest.h>

#include <interfaces/treelist.h>
#include <win32/qvtest.h>
#include "support.h"

namespace {

// Drives the settings page of a live plug-in object through its COM interfaces and its real list
// view. SetUp hands the page an XML node with two types and three annotations, loads the values
// and shows the page in a visible owner window; TearDown takes this apart in the opposite
// direction. The tests then select rows, resize or send a click, and read the outcome back as list
// text, column widths or the settings XML.
class SettingsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = uetest::NewPlugIn();
    ASSERT_EQ(settings.loaded, S_OK);
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    owner = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 700, 500, nullptr,
                            nullptr, nullptr, nullptr);
    page = static_cast<IPropertyPage *>(plugin);
    IUnknown *objects[] = {settings.document.p, settings.node.p};
    ASSERT_EQ(page->SetObjects(2, objects), S_OK);
    // LoadValues reads from the objects given by SetObjects, so it stands after that call and
    // before the page is shown.
    ASSERT_EQ(static_cast<IPropertyValidate *>(plugin)->LoadValues(), S_OK);
    RECT area{0, 0, 480, 300};
    ASSERT_EQ(page->Activate(owner, &area, FALSE), S_OK);
    ASSERT_EQ(page->Show(SW_SHOW), S_OK);
  }
  void TearDown() override {
    page->Deactivate();
    // An empty object list makes the page let go of the document and node, which the fixture still
    // owns.
    page->SetObjects(0, nullptr);
    static_cast<IPlugIn *>(plugin)->Release();
    DestroyWindow(owner);
    qvtest::ui::Pump();
    OleUninitialize();
  }
  // Joins the text of column 1 over group and annotation rows alike, so one string shows both
  // content and order. The text pointer is copied at once and not freed here; null counts as an
  // empty cell.
  std::string Rows() {
    auto *data = static_cast<ITreeListDataW *>(plugin);
    int columns = 0, rows = 0;
    data->GetSize(&columns, &rows);
    std::string out;
    for (int r = 0; r < rows; ++r) {
      const WCHAR *text = nullptr;
      data->GetText(1, static_cast<unsigned>(r), &text);
      out += uetest::Narrow(text ? text : u"") + ";";
    }
    return out;
  }
  HWND ListWindow() {
    HWND window = nullptr;
    if (plugin->ListView()) plugin->ListView()->GetWindow(&window);
    return window;
  }

  // An item names its type by position: type 0 is A, type 1 is B. Item a9 stands before a2 on
  // purpose, so the listing a2, a9 shows that the rows are sorted.
  uetest::CSettings settings{
      "<usererror><types><type name=\"A\" eid=\"3\"/><type name=\"B\" eid=\"5\"/></types><items>"
      "<item value=\"a9\" type=\"0\" segment=\"9\"/><item value=\"a2\" type=\"0\" segment=\"2\"/>"
      "<item value=\"b\" type=\"1\" segment=\"4\"/></items></usererror>"};
  iQVPlugIn *plugin = nullptr;
  IPropertyPage *page = nullptr;
  HWND owner = nullptr;
};

TEST_F(SettingsPage, ListsGroupsWithTheirAnnotations) {
  ASSERT_TRUE(plugin->ListView());
  EXPECT_EQ(Rows(), "A;a2;a9;B;b;");
  HWND list = ListWindow();
  ASSERT_TRUE(list);
  EXPECT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & WS_TABSTOP);
  int style = 0;
  plugin->ListView()->GetStyle(&style);
  EXPECT_TRUE(style & 4);
}

TEST_F(SettingsPage, ColumnWidthsFollowTheSize) {
  ASSERT_TRUE(plugin->ListView());
  for (RECT area : {RECT{0, 0, 480, 300}, RECT{0, 0, 640, 360}}) {
    ASSERT_EQ(page->Move(&area), S_OK);
    RECT client{};
    GetClientRect(ListWindow(), &client);
    int widths[4] = {};
    unsigned count = 4;
    ASSERT_EQ(plugin->ListView()->GetColumnWidths(widths, &count), S_OK);
    ASSERT_GE(count, 2u);
    EXPECT_EQ(widths[0], 32);
    // The second column gets 80 percent of what the scroll bar and the 32 pixel first column
    // leave. With a client width of 480 and a scroll bar of 16 that is 432 * 80 / 100, rounded by
    // MulDiv to 346.
    EXPECT_EQ(widths[1], MulDiv(client.right - GetSystemMetrics(SM_CXVSCROLL) - 32, 80, 100));
  }
}

TEST_F(SettingsPage, RemoveOnAGroupRowAndApplyDropTheType) {
  ASSERT_TRUE(plugin->ListView());
  int columns[] = {-1};
  unsigned items[] = {0};  // group row A
  ASSERT_EQ(plugin->ListView()->SetSelection(columns, items, 1), S_OK);
  HWND window = nullptr;
  static_cast<IOleWindow *>(plugin)->GetWindow(&window);
  // Sends what a button click sends to its parent. SendMessageW returns after the handler has run,
  // so the rows can be read straight away.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 101)));
  EXPECT_EQ(Rows(), "B;b;");
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  ASSERT_EQ(page->Apply(), S_OK);
  // Removing A moves B from position 1 to 0, so item b is stored with type 0. The sizes absent
  // from the input are written as 0.
  EXPECT_EQ(settings.Text(),
            "<usererror><types><type name=\"B\" eid=\"5\"/></types><items>"
            "<item value=\"b\" type=\"0\" segment=\"4\" dseek=\"0\" dsize=\"0\"/></items></usererror>");
}

TEST_F(SettingsPage, RemoveOnAnAnnotationRow) {
  ASSERT_TRUE(plugin->ListView());
  int columns[] = {-1};
  // Rows count groups and annotations together: 0 is A, 1 is a2, 2 is a9.
  unsigned items[] = {2};  // a9
  ASSERT_EQ(plugin->ListView()->SetSelection(columns, items, 1), S_OK);
  plugin->RemoveSelected();
  EXPECT_EQ(Rows(), "A;a2;B;b;");
}

}  // namespace
