// The typography page over German: its six panels in the container, characters added to and
// removed from a character table panel, a character list panel, the shown row with its
// preview, and «» added in the modal frame and kept when the language is stored and loaded.
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <win32/qvtest.h>

#include "broker.h"
#include "page_typography.h"
#include "pagetest.h"
#include "tabledata.h"

namespace {

using pagetest::PageFixture;
using Page = iParseTable_PageTypography;
// Panel numbers start at 1, so they are one above the index in the title array below: 2 is
// "Quotation marks" and 5 is "Permitted sequences".
constexpr int kQuotes = 2, kPermitted = 5;

// Handles the messages waiting for this thread. The limit of 200 keeps a window that posts or
// repaints without end from hanging the test.
void Pump() {
  MSG msg;
  for (int i = 0; i < 200 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Works the page as a user would, through window messages to the controls of its panels, and then
// compares the controls with the table behind them. Items are found by their data, which holds a
// type, a spaces choice or a table row, and not by their position.
class Typography : public PageFixture {
 protected:
  Page *Open() {
    auto *page = Make<Page>(German());
    Pump();
    return page;
  }
  // The panels share one set of control constants; adding the panel's base gives the identifier
  // that is unique on the page.
  static HWND Item(Page *page, int panel, int control) { return page->PanelControl(Page::Base(panel) + control); }
  // Setting a selection or a text by message does not make a combo box or list box report a
  // selection change to its parent. This sends the WM_COMMAND that a user's action would cause,
  // with the identifier in the low word and the code in the high word.
  static void Notify(Page *page, int panel, int control, WORD code) {
    HWND window = Item(page, panel, control);
    SendMessageW(page->Panel(panel)->GetHwnd(), WM_COMMAND, MAKEWPARAM(Page::Base(panel) + control, code),
                 reinterpret_cast<LPARAM>(window));
    Pump();
  }
  // If no item carries the data, the selection stays as it was and the notification is still sent.
  static void Choose(Page *page, int panel, int control, int data) {
    HWND combo = Item(page, panel, control);
    LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
      if (SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0) == data) SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
    Notify(page, panel, control, CBN_SELENDOK);
  }
  // The row is a table index kept as item data, so the helper works whatever order the list shows
  // its rows in.
  static void SelectRow(Page *page, int panel, int row) {
    HWND list = Item(page, panel, Page::kList);
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
      if (SendMessageW(list, LB_GETITEMDATA, WPARAM(i), 0) == row) SendMessageW(list, LB_SETCURSEL, WPARAM(i), 0);
    Notify(page, panel, Page::kList, LBN_SELCHANGE);
  }
  // BM_CLICK makes the button notify its parent itself, so no separate Notify is needed.
  static void Press(Page *page, int panel, int control) {
    SendMessageW(Item(page, panel, control), BM_CLICK, 0, 0);
    Pump();
  }
  static std::u16string TextOf(HWND window) {
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
  }
  // A cell without text reads as empty, since a string must not be built from a null pointer.
  static std::u16string Cell(const iParseTable_TableData *table, const WCHAR *column, int row) {
    const WCHAR *text = table->Cell(table->ColumnNamed(column), row);
    return text ? text : u"";
  }
};

TEST_F(Typography, SixPanelsWithTheirTitlesAndShiftedControls) {
  Page *page = Open();
  ASSERT_NE(page->Container(), nullptr);
  EXPECT_EQ(page->Container()->PanelCount(), 6);
  const std::u16string titles[] = {u"Punctuation marks",   u"Quotation marks",     u"Apostrophe marks",
                                   u"Parentheses",         u"Permitted sequences", u"Prohibited sequences"};
  for (int panel = 1; panel <= 6; ++panel) {
    ASSERT_NE(page->Panel(panel), nullptr) << panel;
    EXPECT_EQ(TextOf(page->Panel(panel)->GetHwnd()), titles[panel - 1]);
    EXPECT_NE(Item(page, panel, Page::kAdd), nullptr) << panel;
    // Looking for the bare constant must fail: only the identifier with the panel's base added
    // belongs to a control.
    EXPECT_EQ(GetDlgItem(page->Panel(panel)->GetHwnd(), Page::kAdd), nullptr) << "identifiers carry the base";
  }
  EXPECT_EQ(SendMessageW(Item(page, kQuotes, Page::kType), CB_GETCOUNT, 0, 0), 6);
  EXPECT_EQ(SendMessageW(Item(page, kQuotes, Page::kSpaces), CB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(SendMessageW(Item(page, kQuotes, Page::kList), LB_GETCOUNT, 0, 0), page->TableBinding(kQuotes).Rows());
  EXPECT_EQ(SendMessageW(Item(page, kQuotes, Page::kList), LB_GETCURSEL, 0, 0), LB_ERR) << "no selection";
  EXPECT_EQ(page->SaveSettings(German()), S_OK);
  // S_FALSE also counts as success for SUCCEEDED, so the two answers are told apart by exact
  // comparison.
  EXPECT_EQ(page->SaveSettings(nullptr), S_FALSE);
}

TEST_F(Typography, TitleClassAndIcon) {
  Page *page = Open();
  WCHAR title[64] = {};
  DWORD number = 0;
  page->GetTitle(title, 64, &number);
  EXPECT_EQ(std::u16string(title), u"LangSettingsTypography");
  EXPECT_EQ(number, 1219u);
  CLSID clsid{};
  ASSERT_EQ(S_OK, page->GetClassID(&clsid));
  const CLSID expected = {0x1A611119, 0xF80C, 0x5E11, {0xB7, 0x8A, 0x88, 0x9E, 0x58, 0x55, 0xE0, 0x56}};
  EXPECT_TRUE(IsEqualGuid(clsid, expected));
  HICON large = nullptr, small = nullptr;
  // The low word asks for a large icon of 32 pixels and the high word for a small one of 16. The
  // caller owns the icons it gets and has to destroy them.
  EXPECT_EQ(S_OK, page->Extract(nullptr, 0, &large, &small, MAKELONG(32, 16)));
  EXPECT_NE(large, nullptr);
  if (large) DestroyIcon(large);
  if (small) DestroyIcon(small);
  // The panels are built again each time the controls are filled.
  page->BuildPanels();
  // Building over existing panels must replace them, so the count stays at 6 and does not grow to
  // 12.
  EXPECT_EQ(page->Container()->PanelCount(), 6);
  EXPECT_EQ(page->LoadSettings(German()), S_OK);
  EXPECT_NE(Item(page, kQuotes, Page::kAdd), nullptr);
}

// Without a host each panel reports COLORREF(-1), meaning no colour of its own. Once a host with a
// look is set, the panels and their container take the fill colour of that look.
TEST_F(Typography, PanelsTakeTheBackgroundOfTheHostsLook) {
  Page *plain = Open();
  for (int panel = 1; panel <= 6; ++panel) EXPECT_EQ(plain->Panel(panel)->Background(), COLORREF(-1)) << panel;
  IDrawFrame *look = nullptr;
  ASSERT_EQ(S_OK, ModuleQueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&look)));
  DWORD key = 15, colour = 0;
  // The expected colour is asked from the same look that the host hands to the page, so the test
  // depends on no fixed colour value.
  ASSERT_EQ(S_OK, look->GetFrameMetrics(DFM_FILLCOLOR, &key, &colour, sizeof colour));
  pagetest::CPageHost host(look);
  plain->SetHost(static_cast<IHostDepends *>(&host));
  for (int panel = 1; panel <= 6; ++panel) EXPECT_EQ(plain->Panel(panel)->Background(), colour) << panel;
  EXPECT_EQ(plain->Container()->BackColor(), colour);
  HWND panel = plain->Panel(kQuotes)->GetHwnd();
  HDC dc = GetDC(panel);
  // A dialog answers this message with the brush for its background. The brush stays with the
  // panel, so the test reads its colour but does not delete it.
  HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessageW(panel, WM_CTLCOLORDLG, WPARAM(dc), LPARAM(panel)));
  ReleaseDC(panel, dc);
  LOGBRUSH shown{};
  ASSERT_NE(brush, nullptr);
  GetObjectW(brush, sizeof shown, &shown);
  EXPECT_EQ(shown.lbColor, colour) << "the panel answers a brush of its colour";
  // The host is a local object, while the page lives on until the fixture drops it. It has to be
  // detached before the function returns, or the page would keep a pointer to a dead object.
  plain->SetHost(nullptr);
  look->Release();
}

// Each character of the edit text becomes a row of its own at the end of the table, with the
// chosen type and spaces and no partner. For «» with type 1 and spaces 2, two rows are added that
// differ only in their character.
TEST_F(Typography, AddingCharacters) {
  const struct {
    const char *name;
    const WCHAR *text;
    int type, spaces;
    std::u16string characters;
  } cases[] = {
      {"a pair of marks gives two rows", u"\u00AB\u00BB", 1, 2, u"\u00AB\u00BB"},
      {"a character already in the table is added again", u"\"", 0, 0, u"\""},
      {"segment types by name", u"|", 5, 4, u"|"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Page *page = Open();
    const iParseTable_TableData *table = page->TableBinding(kQuotes).Table();
    ASSERT_NE(table, nullptr);
    int before = table->Rows();
    SetWindowTextW(Item(page, kQuotes, Page::kEdit), c.text);
    // No row is selected on a freshly opened page, so these choices only set up the next Add. With
    // a selection, a changed choice would be written into the selected row.
    Choose(page, kQuotes, Page::kType, c.type);
    Choose(page, kQuotes, Page::kSpaces, c.spaces);
    Press(page, kQuotes, Page::kAdd);
    // This has to stop the test when it fails, because the loop below reads the rows from the old
    // count onwards.
    ASSERT_EQ(table->Rows(), before + int(c.characters.size()));
    for (size_t i = 0; i < c.characters.size(); ++i) {
      int row = before + int(i);
      CharRow read;
      ASSERT_TRUE(ReadTypographyRow(*table, row, &read));
      EXPECT_EQ(read.character, c.characters[i]);
      EXPECT_EQ(read.partner, 0);
      // The table stores the names of types and spaces, not their numbers, so the chosen number is
      // turned into its name for the comparison.
      EXPECT_EQ(Cell(table, u"T", row), TypographyTypeName(c.type));
      EXPECT_EQ(Cell(table, u"S", row), TypographySpacesName(c.spaces));
    }
    HWND list = Item(page, kQuotes, Page::kList);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), table->Rows());
    LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, WPARAM(selected), 0), table->Rows() - 1) << "the last row selected";
    // Adding the same again to the table of a fresh language is not what is asked here:
    // the page is dropped with the fixture's pages.
    TearDown();
    // The next case starts with a fresh language, without the rows just added. The page and table
    // pointers of this pass are no longer valid, which is why each pass opens its own page. The
    // TearDown that follows the test body matches the last SetUp.
    SetUp();
  }
}

TEST_F(Typography, RemovingWithoutASelectionChangesNothing) {
  Page *page = Open();
  const iParseTable_TableData *table = page->TableBinding(kQuotes).Table();
  int before = table->Rows();
  ASSERT_GT(before, 0);
  Press(page, kQuotes, Page::kRemove);
  EXPECT_EQ(table->Rows(), before);
  SelectRow(page, kQuotes, 0);
  // Row 1 is read before the removal, since it moves up to index 0 when row 0 goes. Comparing the
  // characters shows which row was removed, which the count alone would not.
  CharRow second;
  ReadTypographyRow(*table, 1, &second);
  Press(page, kQuotes, Page::kRemove);
  EXPECT_EQ(table->Rows(), before - 1);
  CharRow first;
  ReadTypographyRow(*table, 0, &first);
  EXPECT_EQ(first.character, second.character) << "row 0 removed";
  // The selection is gone after a removal, so another press would not take the row that moved up.
  EXPECT_EQ(SendMessageW(Item(page, kQuotes, Page::kList), LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(Typography, TheSelectedRowIsShownWithItsPreview) {
  Page *page = Open();
  iParseTable_TableData *table = page->TableBinding(kQuotes).Table();
  // Writing at the index equal to the row count appends a row; the returned index is used below to
  // select it.
  int left = WriteTypographyRow(*table, CharRow{u'\u00AB', u'\u00BB', 1, 2}, table->Rows());
  WriteTypographyRow(*table, CharRow{u'\u00BB', 0, 2, 1}, table->Rows());
  int odd = -1;
  ASSERT_EQ(table->AddRow(&odd), S_OK);
  odd = table->Rows() - 1;
  // These cells are set directly, since writing through a CharRow takes a type number and could
  // not store an unknown name such as "sideways".
  table->SetText(table->ColumnNamed(u"C"), odd, u"~");
  table->SetText(table->ColumnNamed(u"T"), odd, u"sideways");
  // The rows were added to the table without the page's controls, so the list has to be filled
  // again before SelectRow can find items that carry their indexes.
  ASSERT_EQ(page->LoadSettings(German()), S_OK);
  Pump();
  SelectRow(page, kQuotes, left);
  EXPECT_EQ(TextOf(Item(page, kQuotes, Page::kEdit)), u"\u00AB");
  EXPECT_EQ(TextOf(Item(page, kQuotes, Page::kCode)), u"U-00AB");
  // The low lines stand for the neighbouring text. Spaces 2 puts a space after « only, and the
  // partner » has its space before it, which fits the spaces 1 of its own row.
  EXPECT_EQ(TextOf(Item(page, kQuotes, Page::kPreview)), u"\u2017\u00AB \u2017\u2017 \u00BB\u2017");
  HWND partner = Item(page, kQuotes, Page::kPartner);
  WCHAR shown[4] = {};
  // CB_GETLBTEXT takes no buffer size; four characters are enough for the single partner character
  // and its terminator.
  SendMessageW(partner, CB_GETLBTEXT, WPARAM(SendMessageW(partner, CB_GETCURSEL, 0, 0)), LPARAM(shown));
  EXPECT_EQ(std::u16string(shown), u"\u00BB");
  HWND type = Item(page, kQuotes, Page::kType);
  EXPECT_EQ(SendMessageW(type, CB_GETITEMDATA, WPARAM(SendMessageW(type, CB_GETCURSEL, 0, 0)), 0), 1);
  SelectRow(page, kQuotes, odd);
  EXPECT_EQ(SendMessageW(type, CB_GETITEMDATA, WPARAM(SendMessageW(type, CB_GETCURSEL, 0, 0)), 0), 0)
      << "an unknown type name shows \"both\"";
  // A changed spaces choice goes straight into the selected row.
  SelectRow(page, kQuotes, left);
  // Choice 3 is stored as "both", so the preview gains a space before « as well, while the part
  // around » stays the same.
  Choose(page, kQuotes, Page::kSpaces, 3);
  EXPECT_EQ(Cell(table, u"S", left), u"both");
  EXPECT_EQ(TextOf(Item(page, kQuotes, Page::kPreview)), u"\u2017 \u00AB \u2017\u2017 \u00BB\u2017");
}

TEST_F(Typography, AListPanelSelectsTheExistingRow) {
  Page *page = Open();
  iParseTable_TableData *table = const_cast<iParseTable_TableData *>(page->ListBinding(kPermitted).Table());
  ASSERT_NE(table, nullptr);
  // In a list panel this control is a combo box: its edit part takes the new sequence, and its
  // list holds the existing ones with their table rows as item data.
  HWND combo = Item(page, kPermitted, Page::kEdit);
  SetWindowTextW(combo, u"?!");
  Press(page, kPermitted, Page::kAdd);
  int rows = table->Rows();
  ASSERT_GE(rows, 1);
  // Clearing the selection and typing the sequence again makes sure that the second Add has to
  // find the row by its text. It must then select that row instead of appending another.
  SendMessageW(combo, CB_SETCURSEL, WPARAM(-1), 0);
  SetWindowTextW(combo, u"?!");
  Press(page, kPermitted, Page::kAdd);
  EXPECT_EQ(table->Rows(), rows) << "no second row";
  LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  ASSERT_GE(selected, 0);
  int row = int(SendMessageW(combo, CB_GETITEMDATA, WPARAM(selected), 0));
  EXPECT_EQ(std::u16string(table->Cell(table->ColumnNamed(u"Q"), row)), u"?!");
  Press(page, kPermitted, Page::kRemove);
  EXPECT_EQ(table->Rows(), rows - 1);
  // The removal before this left no selection, so this press has no row to act on and the count
  // must stay the same.
  Press(page, kPermitted, Page::kRemove);
  EXPECT_EQ(table->Rows(), rows - 1) << "nothing selected, nothing removed";
}

}  // namespace
