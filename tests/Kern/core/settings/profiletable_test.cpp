// The error table's columns page: the fifteenth column below "Advanced", moves at the ends,
// "Reset", and orders saved without gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <interfaces/errorlist.h>
#include <interfaces/profile.h>
#include "errlist/errlist.h"
#include "errlist/tablelayout.h"
#include "profilepagesfixture.h"
#include "settings/profiletable.h"

namespace {

// Drives the table page through real window messages and compares its column list, button states
// and stored order record. A test may first write records into the document, then Open stores the
// user mode, attaches the host, loads the document and shows the page. The columns come from the
// error list registered with the host in SetUp, so that registration has to precede SetHost.
// Columns() is checked in storage order, while Listed() gives column indices in display order.
// Saving goes back into the same document, where StoredOrder reads the record for comparison.
class TablePage : public qvtest::ProfilePagesFixture {
 protected:
  void SetUp() override {
    ProfilePagesFixture::SetUp();
    ERRORLIST_CREATE create{0, 0};
    ASSERT_EQ(CreateErrorList(nullptr, &create, IID_IErrorList, reinterpret_cast<void **>(&errorList)), S_OK);
    host->Add(IID_IErrorList, errorList);
    page = new iProfile_Table;
  }
  void TearDown() override {
    // The window and the host go before the page's reference is dropped, and the fixture's own
    // teardown runs last because the page works with the fixture's host and document.
    page->Deactivate();
    page->SetHost(nullptr);
    page->Release();
    errorList->Release();
    ProfilePagesFixture::TearDown();
  }
  HWND Open(int mode) {
    // The mode is stored before the host is attached and the document loaded, so both steps see
    // the new value. Detaching first lets one page object be opened repeatedly, as the loop over
    // four modes does.
    SetValue(QVPROF_USERMODE, mode);
    page->SetHost(nullptr);
    page->SetHost(host);
    page->LoadFrom(document, nullptr);
    return Show(static_cast<IPropertyPage *>(page));
  }
  void Select(HWND window, int row) {
    HWND list = GetDlgItem(window, iProfile_Table::kList);
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    // Index -1 addresses all rows, so this clears the old selection. Without it a second Select
    // could leave two rows selected and the moves would have no single row to act on.
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
  void Click(HWND window, UINT id) {
    // The command goes straight to the page window, so it arrives even when the button is
    // disabled. The tests at the ends of the list depend on that.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
  }
  std::vector<_ERRLIST_COLSTATE> StoredOrder() {
    tArr<BYTE> bytes;
    EXPECT_EQ(ProfileGetSectionBinary(document, kTableViewSection, kOrderValue, bytes), S_OK);
    // A record is 12 bytes: visible, position and width at four bytes apiece. 180 bytes give 15
    // records, and a remainder below 12 bytes is dropped by the division.
    std::vector<_ERRLIST_COLSTATE> states(bytes.Count() / 12);
    if (!states.empty()) std::memcpy(states.data(), bytes.Items(), states.size() * 12);
    return states;
  }
  bool Enabled(HWND window, UINT id) { return IsWindowEnabled(GetDlgItem(window, id)) != 0; }

  IErrorList *errorList = nullptr;
  iProfile_Table *page = nullptr;
};

TEST_F(TablePage, TheFifteenthColumnIsListedFromAdvancedUsersOn) {
  struct Case {
    int mode;
    size_t rows;
  };
  // All 15 columns are loaded in each mode; modes 0 and 1 merely list 14 of them.
  for (const Case &c : {Case{0, 14}, Case{1, 14}, Case{2, 15}, Case{4, 15}}) {
    HWND window = Open(c.mode);
    ASSERT_TRUE(window);
    EXPECT_EQ(page->Columns().size(), 15u);
    EXPECT_EQ(page->Listed().size(), c.rows) << "mode " << c.mode;
    EXPECT_EQ(SendDlgItemMessageW(window, iProfile_Table::kList, LVM_GETITEMCOUNT, 0, 0),
              static_cast<LRESULT>(c.rows));
    page->Deactivate();
  }
}

TEST_F(TablePage, MovesStopAtTheEnds) {
  HWND window = Open(2);
  Select(window, 0);
  SendMessageW(window, WM_NOTIFY, 0, 0);
  page->FillControls(window);  // the button state for row 0
  EXPECT_FALSE(Enabled(window, iProfile_Table::kUp));
  EXPECT_TRUE(Enabled(window, iProfile_Table::kDown));
  std::vector<int> before = page->Listed();
  // Up is disabled for row 0, yet the command still reaches the page, so the handler itself has to
  // leave the order alone.
  Click(window, iProfile_Table::kUp);
  EXPECT_EQ(page->Listed(), before);
  Click(window, iProfile_Table::kDown);
  std::vector<int> moved = before;
  std::swap(moved[0], moved[1]);
  EXPECT_EQ(page->Listed(), moved);
  // The selection travels with the moved column, from row 0 to row 1, so repeated clicks keep
  // moving the same column.
  EXPECT_EQ(SendDlgItemMessageW(window, iProfile_Table::kList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED),
            1);
  int last = static_cast<int>(page->Listed().size()) - 1;
  Select(window, last);
  Click(window, iProfile_Table::kDown);
  EXPECT_EQ(page->Listed(), moved);
  // With 15 rows the last index is 14: Down changes nothing there, and Up takes the column to row
  // 13, after which Down has room again and is enabled.
  Click(window, iProfile_Table::kUp);
  EXPECT_EQ(page->Listed()[static_cast<size_t>(last - 1)], moved[static_cast<size_t>(last)]);
  EXPECT_TRUE(Enabled(window, iProfile_Table::kDown));
}

TEST_F(TablePage, ResetShowsTheFirstNineInStorageOrder) {
  std::vector<_ERRLIST_COLSTATE> stored(15, _ERRLIST_COLSTATE{1, 0, 40});
  // Positions run backwards: record 0 gets 14 and record 14 gets 0, so column 14 leads the list
  // before the reset.
  for (int i = 0; i < 15; ++i) stored[static_cast<size_t>(i)].position = 14 - i;
  ASSERT_EQ(ProfileSetSectionBinary(document, kTableViewSection, kOrderValue,
                                    reinterpret_cast<const BYTE *>(stored.data()), 15 * 12),
            S_OK);
  // A stored zero makes Flags() start at 0, so the 3 expected after the reset can come from
  // nothing but the reset.
  int32_t none = 0;
  ASSERT_EQ(ProfileSetSectionBinary(document, kTableViewSection, kAutoWidthValue,
                                    reinterpret_cast<const BYTE *>(&none), 4),
            S_OK);
  HWND window = Open(2);
  EXPECT_EQ(page->Flags(), 0u);
  EXPECT_EQ(page->Listed().front(), 14);
  Click(window, iProfile_Table::kReset);
  EXPECT_EQ(page->Flags(), 3u);
  for (int i = 0; i < 15; ++i) {
    const auto &column = page->Columns()[static_cast<size_t>(i)];
    EXPECT_EQ(column.visible, i < 9 ? 1 : 0) << i;
    EXPECT_EQ(column.order, i);
    EXPECT_EQ(column.width, 0);
  }
  EXPECT_EQ(IsDlgButtonChecked(window, iProfile_Table::kNotes), BST_CHECKED);
}

TEST_F(TablePage, SavedOrdersHaveNoGapsAndShortRecordsFillIn) {
  // Two records with orders far apart; the other columns take visible 1 and their index.
  _ERRLIST_COLSTATE two[2] = {{0, 40, 55}, {1, 7, 60}};
  ASSERT_EQ(ProfileSetSectionBinary(document, kTableViewSection, kOrderValue, reinterpret_cast<const BYTE *>(two),
                                    sizeof two),
            S_OK);
  Open(2);
  EXPECT_EQ(page->Columns()[0].visible, 0);
  EXPECT_EQ(page->Columns()[2].visible, 1);
  EXPECT_EQ(page->Columns()[2].order, 2);
  // Saving happens after the window is gone, so the values must come from the page object and not
  // from its controls.
  page->Deactivate();
  page->OnSaveValues(document, nullptr);
  std::vector<_ERRLIST_COLSTATE> saved = StoredOrder();
  ASSERT_EQ(saved.size(), 15u);
  std::vector<int> orders;
  for (const auto &state : saved) orders.push_back(state.position);
  std::vector<int> sorted = orders;
  std::sort(sorted.begin(), sorted.end());
  // Column 1 was stored with position 7, which column 7 also takes from its index. The saved
  // positions must still be 0 to 14 without duplicates; which of the two comes first is not
  // checked.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(sorted[static_cast<size_t>(i)], i);
  EXPECT_EQ(orders[0], 14);  // order 40 was the last
  EXPECT_EQ(saved[0].width, 55);
  tArr<BYTE> word;
  ASSERT_EQ(ProfileGetSectionBinary(document, kTableViewSection, kAutoWidthValue, word), S_OK);
  EXPECT_EQ(word.Count(), 4u);
}

TEST_F(TablePage, WithoutAnErrorListNothingIsListed) {
  // The profile takes the place of the host that offers the error list, so the page finds no
  // source for its columns. Saving in that state must leave no order records.
  page->SetHost(static_cast<IProfileW *>(profile));
  page->LoadFrom(document, nullptr);
  EXPECT_TRUE(page->Columns().empty());
  page->OnSaveValues(document, nullptr);
  EXPECT_TRUE(StoredOrder().empty());
}
}  // namespace
