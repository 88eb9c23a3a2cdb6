// The extended report items in tree-list views: the mouse on weight and type cells, the
// type menu, the keys of the "Advanced weighting" page and its golden capture.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "../../../reports/common/extended.h"
#include "lang/multilang.h"
#include "pagehost.h"
#include "../../../reports/common/texts.h"
#include "user/golden.h"

namespace {

using ptest::CPageHost;
using ptest::CTitledCheck;

// Exercises the extended report items through the three ways a user reaches a row: mouse messages
// given to the event sink, texts written through the data interface, and keys on the items' own
// page. The fixture puts one fake check plug-in with two errors into a fake host, which yields a
// fixed table of four rows, and the tests work on the row of the first error. The mouse and cell
// tests switch to the full view before they address that row, because row numbers depend on the
// view mode.
const GUID kTerms = {0x5A5A5A5A, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

// The items with the type menu answered by the test.
class CItems : public iQVComReportExtended {
 public:
  // Takes the place of the popup menu, which would wait for a user: the call is counted and the
  // prepared command number is returned at once.
  UINT TrackTypeMenu(HWND) override {
    ++menus;
    return menuAnswer;
  }
  UINT menuAnswer = 0;
  int menus = 0;
};

class ExtendedItems : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static HMODULE module = LoadLibraryW(u"QVReportCommon.dll");
    ASSERT_NE(module, nullptr);
    ReportTexts().Bind(module);
  }
  void SetUp() override {
    host = new CPageHost;
    auto *terms = new CTitledCheck(kTerms, {u"1.1.1", u"1.1.2"}, u"Terminology");
    host->Add(UnkOf(static_cast<rtest::CFakeCheck *>(terms)));
    terms->Release();
    items = new CItems;
    ASSERT_EQ(items->SetHost(UnkOf(host)), S_OK);
    ASSERT_EQ(items->RowCount(), 4u);  // category 1, plug-in 1.1, errors 1.1.1 and 1.1.2
  }
  // Detaches the items from the host while both are still alive, then drops the references the
  // fixture got from new. A test that gives up its items must put others in their place, as the
  // pointer is used here without a check.
  void TearDown() override {
    if (owner) DestroyWindow(owner);
    items->SetHost(nullptr);
    items->Release();
    host->Release();
  }
  // Rows count from 0: the category is 0, the plug-in 1, then 1.1.1 is 2 and 1.1.2 is 3. The
  // plug-in view has two rows, so this index does not exist there.
  static constexpr unsigned kError = 2;  // the row of 1.1.1 in the full view

  CPageHost *host = nullptr;
  CItems *items = nullptr;
  HWND owner = nullptr;
};

// One mouse message on one cell. A weight of -1 means that the row has no weight of its own and
// inherits one; the types are 0 for inherit, 1 for warning and 2 for error.
struct MouseCase {
  const char *name;
  unsigned column;
  UINT message;
  LONG weight, type;  // the row's own values before
  UINT menuAnswer;
  LONG expectWeight, expectType;
};

class ExtendedMouse : public ExtendedItems, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(ExtendedMouse, SetsTheRowsOwnValues) {
  const MouseCase &c = GetParam();
  items->SetViewMode(1);
  items->SetRowWeight(kError, c.weight);
  items->SetRowType(kError, c.type);
  items->menuAnswer = c.menuAnswer;
  EXPECT_EQ(items->Events()->OnMouse(nullptr, c.message, c.column, kError), S_OK);
  EXPECT_EQ(items->Row(kError).weight, c.expectWeight);
  EXPECT_EQ(items->Row(kError).type, c.expectType);
  EXPECT_EQ(items->menus, c.message == WM_RBUTTONUP ? 1 : 0);
}

constexpr unsigned W = iQVComReportExtended::kColumnWeight, T = iQVComReportExtended::kColumnType;
// A step on an inherited weight starts from the inherited value, so an own weight of -1 becomes 2
// and not 0. A left double click on the type goes round (0 to 1, 2 back to 0), while a right one
// goes down and stops at 0. The menu commands 201, 202 and 203 stand for the types 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Cells, ExtendedMouse,
    ::testing::Values(MouseCase{"LeftDoubleRaisesTheInheritedWeight", W, WM_LBUTTONDBLCLK, -1, 0, 0, 2, 0},
                      MouseCase{"RightDoubleLowersTheWeight", W, WM_RBUTTONDBLCLK, 3, 0, 0, 2, 0},
                      MouseCase{"RightDoubleNeverGoesBelowZero", W, WM_RBUTTONDBLCLK, 0, 0, 0, 0, 0},
                      MouseCase{"LeftDoubleStepsInheritToWarning", T, WM_LBUTTONDBLCLK, -1, 0, 0, -1, 1},
                      MouseCase{"LeftDoubleStepsErrorToInherit", T, WM_LBUTTONDBLCLK, -1, 2, 0, -1, 0},
                      MouseCase{"RightDoubleStepsErrorToWarning", T, WM_RBUTTONDBLCLK, -1, 2, 0, -1, 1},
                      MouseCase{"RightDoubleLeavesInherit", T, WM_RBUTTONDBLCLK, -1, 0, 0, -1, 0},
                      MouseCase{"MenuChoosesError", T, WM_RBUTTONUP, -1, 0, 203, -1, 2},
                      MouseCase{"MenuChoosesWarning", T, WM_RBUTTONUP, -1, 2, 202, -1, 1},
                      MouseCase{"MenuChoosesInherit", T, WM_RBUTTONUP, -1, 2, 201, -1, 0}),
    [](const ::testing::TestParamInfo<MouseCase> &info) { return std::string(info.param.name); });

TEST_F(ExtendedItems, OtherCellsAndADeadSinkAreLeftAlone) {
  items->SetViewMode(1);
  EXPECT_EQ(items->Events()->OnMouse(nullptr, WM_LBUTTONDBLCLK, iQVComReportExtended::kColumnId, kError), S_FALSE);
  EXPECT_EQ(items->Events()->OnSelectItem(nullptr, 0), E_NOTIMPL);
  ITreeListEvents *events = items->Events();
  // The extra reference keeps the sink alive after its items are gone; the mouse call below must
  // then return E_FAIL instead of reaching into the destroyed object.
  events->AddRef();
  items->SetHost(nullptr);
  items->Release();
  items = nullptr;
  EXPECT_EQ(events->OnMouse(nullptr, WM_LBUTTONDBLCLK, W, kError), E_FAIL);
  events->Release();
  items = new CItems;  // for the tear-down
}

TEST_F(ExtendedItems, EditsOfTheWeightAndTypeCells) {
  items->SetViewMode(1);
  ITreeListDataW *data = items->Data();
  EXPECT_EQ(data->SetText(W, kError, u"7"), S_OK);
  EXPECT_EQ(items->Row(kError).weight, 7);
  EXPECT_EQ(data->SetText(W, kError, u""), S_OK);
  EXPECT_EQ(items->Row(kError).weight, -1);
  // Types go in as digits and come out as words: "1" is stored as 1 and read back below as
  // "Warning".
  EXPECT_EQ(data->SetText(T, kError, u"1"), S_OK);
  EXPECT_EQ(items->Row(kError).type, 1);
  EXPECT_EQ(data->SetText(iQVComReportExtended::kColumnName, kError, u"x"), QV_S_INVALIDINDEX);
  const WCHAR *text = nullptr;
  EXPECT_EQ(data->GetText(T, kError, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Warning");
  EXPECT_EQ(data->GetText(W, kError, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"");
  int flags = 0;
  EXPECT_EQ(data->GetItemInfo(W, kError, &flags), S_OK);
  EXPECT_EQ(flags & (TLIF_OWNERDRAW | TLIF_COLOR), TLIF_OWNERDRAW | TLIF_COLOR);  // inherited: grey
  // The plug-in view: the category and plug-in rows, names and weights.
  items->SetViewMode(0);
  int columns = 0, count = 0;
  data->GetSize(&columns, &count);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(data->GetColumnTitle(0, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Modul");
  EXPECT_EQ(data->GetText(0, 1, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Terminology");
}

// The own page: its view, the keys on the selected row and its golden capture.
TEST_F(ExtendedItems, OwnPageKeysActOnTheSelectedRow) {
  qvtest::Doc doc("<settings><page/></settings>");
  ptest::Settings settings;
  IUnknown *objects[] = {static_cast<IQVXmlDocument *>(settings.doc.doc), settings.element};
  ASSERT_EQ(items->SetObjects(2, objects), S_OK);
  ASSERT_EQ(items->LoadValues(), S_OK);
  int result = ptest::RunModal(
      items, {[&](HWND page) {
                ASSERT_NE(items->OwnView(), nullptr);
                EXPECT_EQ(items->AttachedView(), items->OwnView());
                usertest::ExpectMatchesGolden(GetParent(page), "reports_advanced_weighting_page");
                int column = 0;
                unsigned row = kError;
                items->OwnView()->SetSelection(&column, &row, 1);
                // The order matters: U sets the type to 0, which gives the space key a known
                // start, and the space key steps it to 1, the value expected in the saved
                // document.
                for (auto [key, type] : {std::pair<WORD, LONG>{'E', 2}, {'W', 1}, {'U', 0}, {VK_SPACE, 1}}) {
                  MSG msg{page, WM_KEYDOWN, key, 0, 0, {}};
                  EXPECT_EQ(items->TranslateAccelerator(&msg), S_OK) << key;
                  EXPECT_EQ(items->Row(kError).type, type) << key;
                }
              }});
  EXPECT_EQ(result, IDOK);
  // The test calls no save itself; the values reach the document because the frame is ended with
  // IDOK.
  std::string saved = settings.Saved();
  EXPECT_NE(saved.find("EID=\"1.1.1\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("typ=\"1\""), std::string::npos) << saved;
}

}  // namespace
