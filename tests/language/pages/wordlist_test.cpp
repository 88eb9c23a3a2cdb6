// The word-list editing pages over German's tables: growing the list when the last row is
// selected, the dirty mark, handlers that outlive their page, the nine pages' kinds, the
// number words' column mapping and digit check, and the grid of the widgets module.
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "pagetest.h"
#include "tabledata.h"
#include "wordlist_page.h"

namespace {

using pagetest::PageFixture;
using WordListPages = PageFixture;

// Drives the word-list pages mostly as bare objects. A test makes a page with new over a language,
// calls AttachTable before it uses cells, and then works through the page's cell methods or
// through DataHandler and EventHandler, the two objects a grid would call. Both ways end in the
// language's table, which some tests read directly to see what was stored. The handlers are
// counted objects of their own and can outlast the page. The last test gives a page a host and a
// window and looks at the real grid.
void Release(biPageEditWordList *page) { static_cast<IPropertyPage *>(page)->Release(); }

// A string cannot be built from a null pointer, so a missing text becomes the empty one and both
// compare alike.
std::u16string Str(const WCHAR *text) { return text ? text : u""; }

TEST_F(WordListPages, SelectingTheLastRowAddsAnEmptyRow) {
  auto *page = new iPageEditWordList_Prefix(German());
  page->AttachTable();
  ASSERT_TRUE(page->HasTable());
  int columns = 0, rows = 0;
  page->GetTableSize(&columns, &rows);
  ASSERT_GT(columns, 0);
  const struct {
    const char *name;
    std::vector<unsigned> selected;
    int rows;
  } cases[] = {
      {"row 0", {0}, 3}, {"row 1", {1}, 3}, {"row 2, the last", {2}, 4}, {"rows 0 and 2", {0, 2}, 4},
      {"nothing selected", {}, 3},
  };
  for (const auto &c : cases) {
    // Sets the list back to three rows for each case, since an earlier case may have left four.
    // The answer is 1 even when the size is already right.
    ASSERT_EQ(page->SetTableSize(columns, 3), 1);
    // With three rows the last index is 2. {0, 2} contains it and grows the list to four, {0} does
    // not, and an empty selection has no row to compare.
    page->EventHandler()->OnSelectionChanged(nullptr, c.selected.data(), static_cast<unsigned>(c.selected.size()));
    int now = 0;
    // The page's own method accepts null for a count that is not wanted, unlike the data handler's
    // GetSize, which answers E_POINTER.
    page->GetTableSize(nullptr, &now);
    EXPECT_EQ(now, c.rows) << c.name;
    if (now == 4) {
      for (int column = 0; column < columns; ++column) EXPECT_EQ(Str(page->GetCellText(column, 3)), u"") << c.name;
    }
  }
  Release(page);
}

TEST_F(WordListPages, OnlyAChangedTextMarksThePage) {
  auto *page = new iPageEditWordList_Suffix(German());
  page->AttachTable();
  EXPECT_EQ(page->IsPageDirty(), S_FALSE) << "clean after attaching";
  // Puts a known text into the cell. Attaching again then clears the mark this change made, so the
  // next steps start from a clean page.
  ASSERT_EQ(page->SetCellText(0, 0, u"-ung"), 1);
  page->AttachTable();
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  // 1 stands for a changed cell and 0 for an unchanged one; only the first marks the page.
  EXPECT_EQ(page->SetCellText(0, 0, u"-ung"), 0) << "the same text is no change";
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  // The same rule holds for a text that arrives through the grid's data handler.
  EXPECT_EQ(page->DataHandler()->SetText(0, 0, u"-heit"), 1);
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  Release(page);
}

TEST_F(WordListPages, HandlersAfterThePageAnswerFailure) {
  auto *page = new iPageEditWordList_Prefix(German());
  page->AttachTable();
  ITreeListDataW *data = page->DataHandler();
  ITreeListEvents *events = page->EventHandler();
  // These references keep both handlers alive after the page has given up its own.
  data->AddRef();
  events->AddRef();
  int columns = -1, rows = -1;
  // Asked while the page still lives, so this error is about the null pointer and differs from the
  // E_FAIL expected later.
  EXPECT_EQ(data->GetSize(nullptr, &rows), E_POINTER);
  EXPECT_EQ(data->GetSize(&columns, &rows), S_OK);
  Release(page);
  EXPECT_EQ(data->GetSize(&columns, &rows), E_FAIL);
  const WCHAR *text = nullptr;
  EXPECT_EQ(data->GetText(0, 0, &text), E_FAIL);
  EXPECT_EQ(data->SetText(0, 0, u"x"), E_FAIL);
  int flags = 0;
  EXPECT_EQ(data->GetItemInfo(0, 0, &flags), E_FAIL);
  unsigned last = static_cast<unsigned>(rows - 1);
  // Selecting the last row would add a row on a living page; without one the handler just answers
  // 0.
  EXPECT_EQ(events->OnSelectionChanged(nullptr, &last, 1), 0);
  data->Release();
  events->Release();
}

TEST_F(WordListPages, NoTableGivesAnEmptyGrid) {
  auto *page = new iPageEditWordList_Morphology(Blank(1031));
  page->AttachTable();
  // The checks apply only if the blank language really gives this page no table.
  if (!page->HasTable()) {
    int columns = -1, rows = -1;
    page->GetTableSize(&columns, &rows);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(Str(page->GetCellText(0, 0)), u"");
    EXPECT_EQ(page->SetCellText(0, 0, u"x"), 0);
  }
  page->Detach();
  auto *detached = new iPageEditWordList_Prefix(nullptr);
  detached->AttachTable();
  // Starting at -1 shows that both counts are set to 0 and not merely left alone.
  int columns = -1, rows = -1;
  detached->GetTableSize(&columns, &rows);
  EXPECT_EQ(columns, 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(Str(detached->GetCellText(0, 0)), u"");
  Release(detached);
}

TEST_F(WordListPages, TheOwnFrameDrawingObjectIsKept) {
  auto *page = new iPageEditWordList_Prefix(German());
  IUnknown *first = nullptr, *second = nullptr;
  // Each successful query adds a reference, so the one object is released twice below.
  ASSERT_EQ(page->QueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&first)), S_OK);
  ASSERT_EQ(page->QueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&second)), S_OK);
  EXPECT_EQ(first, second) << "asked twice: one object";
  first->Release();
  second->Release();
  Release(page);
}

TEST_F(WordListPages, TheNinePages) {
  using Make = std::function<biPageEditWordList *(iParseTable *)>;
  const struct {
    // The lambdas capture nothing and hide nine different classes behind the base pointer, so that
    // one loop can check them all.
    Make make;
    DWORD key;
    const WCHAR *name;
    DWORD title;
    GUID classId;
  } cases[] = {
      {[](iParseTable *l) { return new iPageEditWordList_Prefix(l); }, 0x10007, u"WordListPrefix", 1209,
       {0xABE1BD9C, 0xEACC, 0xD8EF, {0xAD, 0x20, 0xFC, 0x7B, 0x33, 0x41, 0xBE, 0x7B}}},
      {[](iParseTable *l) { return new iPageEditWordList_Suffix(l); }, 0x10008, u"WordListSuffix", 1210,
       {0xD01102D6, 0x84B3, 0x9AD5, {0x9B, 0x95, 0x59, 0x04, 0x6B, 0xEA, 0xBB, 0xC7}}},
      {[](iParseTable *l) { return new iPageEditWordList_Numbers(l); }, 0x10009, u"WordListNumbers", 1211,
       {0xCF79C545, 0x8F31, 0x08D4, {0xBE, 0x6E, 0x76, 0x39, 0x3C, 0xA9, 0xCC, 0x17}}},
      {[](iParseTable *l) { return new iPageEditWordList_Weekdays(l); }, 0x1000A, u"WordListWeekdays", 1212,
       {0x2C7E636D, 0x5570, 0x207C, {0x8D, 0x97, 0x70, 0x3D, 0xA0, 0x6E, 0x18, 0x71}}},
      {[](iParseTable *l) { return new iPageEditWordList_Months(l); }, 0x1000B, u"WordListMonths", 1213,
       {0x29043370, 0xB0BD, 0x3A38, {0x85, 0x0E, 0x3C, 0xB6, 0xEF, 0xF3, 0x46, 0xAC}}},
      {[](iParseTable *l) { return new iPageEditWordList_NonTranslating(l); }, 0x1000C, u"WordListNonTranslating",
       1214, {0x8A73EFE9, 0x14F7, 0xA3D9, {0xAD, 0x85, 0x9A, 0x7C, 0xDA, 0x06, 0x19, 0xA3}}},
      {[](iParseTable *l) { return new iPageEditWordList_Captions(l); }, 0x1001C, u"WordListCaptionNames", 1232,
       {0x27AE52A3, 0xFFE1, 0xE245, {0x8A, 0x1E, 0x73, 0x9C, 0xF7, 0x1A, 0x43, 0x4F}}},
      {[](iParseTable *l) { return new iPageEditWordList_Morphology(l); }, 0x10020, u"Morphology", 1233,
       {0x59FEBCAC, 0xE51E, 0xE123, {0x90, 0xD4, 0xA0, 0x03, 0x98, 0x08, 0x0B, 0xA4}}},
      {[](iParseTable *l) { return new iPageEditWordList_Abbreviations(l); }, 0x10024, u"WordListAbbreviations", 1234,
       {0x5CD3B1BE, 0x1A5E, 0xF635, {0x03, 0x94, 0x88, 0x2C, 0xFA, 0xC1, 0x44, 0xBA}}},
  };
  for (const auto &c : cases) {
    biPageEditWordList *page = c.make(German());
    const std::u16string name = c.name;
    EXPECT_EQ(page->GetTableKey(), c.key);
    WCHAR buffer[129] = {};
    DWORD title = 0;
    // The answer is the length without the closing zero: "WordListPrefix" gives 14.
    EXPECT_EQ(page->GetTitle(buffer, 129, &title), static_cast<int>(name.size()));
    EXPECT_EQ(std::u16string(buffer), name);
    // The names are plain ASCII, so copying them character by character into a narrow string for
    // the message loses nothing.
    EXPECT_EQ(title, c.title) << std::string(name.begin(), name.end());
    EXPECT_EQ(page->GetTitle(buffer, 129, nullptr), static_cast<int>(name.size())) << "without a title number";
    CLSID clsid{};
    EXPECT_EQ(page->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualGuid(clsid, c.classId)) << std::string(name.begin(), name.end());
    EXPECT_EQ(page->GetClassID(nullptr), E_POINTER);
    Release(page);
  }
}

TEST_F(WordListPages, NumberWordsTakeOnlyDigits) {
  iParseTable *german = German();
  auto *page = new iPageEditWordList_Numbers(german);
  page->AttachTable();
  ASSERT_TRUE(page->HasTable());
  iParseTable_TableData *table = german->GetTable(0x10009);
  ASSERT_NE(table, nullptr);
  int columns = 0, rows = 0;
  page->GetTableSize(&columns, &rows);
  ASSERT_GE(columns, 2);
  ASSERT_GT(rows, 0);
  EXPECT_EQ(Str(page->GetColumnTitle(0)), u"Number");
  EXPECT_EQ(Str(page->GetColumnTitle(1)), u"Written number");
  const struct {
    const char *name;
    const WCHAR *typed;
    const WCHAR *stored;  // in the table's second column afterwards
  } cases[] = {
      {"digits", u"12", u"12"},
      {"a comma", u"1,2", u"12"},
      {"a letter", u"12a", u"12"},
      {"another script's digits", u"\u0661\u0662", u"12"},
      {"the empty text clears", u"", u""},
  };
  for (const auto &c : cases) {
    // The order of the cases matters. The first stores "12"; the next three are refused as a
    // whole, so "12" stays. Arabic digits stripped one by one would have left an empty cell. The
    // empty text is accepted and clears it.
    page->SetCellText(0, 0, c.typed);
    EXPECT_EQ(Str(table->Cell(1, 0)), c.stored) << c.name;
    EXPECT_EQ(Str(page->GetCellText(0, 0)), c.stored) << c.name << ": shown column 0 is table column 1";
  }
  // The two columns are swapped between grid and table: shown column 1 is table column 0, and the
  // digit check belongs to shown column 0 alone.
  page->SetCellText(1, 0, u"zw\u00f6lf");
  EXPECT_EQ(Str(table->Cell(0, 0)), u"zw\u00f6lf") << "the written number goes to table column 0 unchecked";
  EXPECT_EQ(Str(page->GetCellText(1, 0)), u"zw\u00f6lf");
  Release(page);
}

TEST_F(WordListPages, AFourthWeekdayColumnIsEmptyAndReadOnly) {
  iParseTable *german = German();
  auto *page = new iPageEditWordList_Weekdays(german);
  page->AttachTable();
  ASSERT_TRUE(page->HasTable());
  int columns = 0, rows = 0;
  page->GetTableSize(&columns, &rows);
  ASSERT_GE(rows, 7);
  int fourth = -1;
  // The weekday table has three columns, so the new one gets index 3. It is added after the page
  // was attached.
  ASSERT_EQ(german->GetTable(0x1000A)->FindOrAddColumn(u"Note", &fourth), S_OK);
  ASSERT_EQ(fourth, 3);
  ITableDataW *table = nullptr;
  ASSERT_EQ(german->QueryTable(0x1000A, IID_ITableDataW, reinterpret_cast<void **>(&table)), S_OK);
  // Written through the table's own interface, because the page refuses text for this column.
  ASSERT_EQ(table->SetText(3, 0, u"kept"), S_OK);
  EXPECT_EQ(Str(page->GetCellText(3, 0)), u"") << "shown empty";
  EXPECT_EQ(page->SetCellText(3, 0, u"x"), 0);
  EXPECT_EQ(Str(table->GetText(3, 0)), u"kept") << "typing into it changes nothing";
  // The page has titles of its own for its known columns, such as "Full weekday", and falls back
  // on the table for the others.
  EXPECT_EQ(Str(page->GetColumnTitle(3)), Str(table->GetColumnTitle(3))) << "the table's own title";
  table->Release();
  EXPECT_EQ(Str(page->GetColumnTitle(0)), u"Full weekday");
  Release(page);
}

TEST_F(WordListPages, TheGridTakesThePlaceOfTheMarker) {
  auto *page = new iPageEditWordList_Numbers(German());
  page->SetHost(static_cast<IHostDepends *>(&plainHost));
  RECT area{0, 0, 600, 450};
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  page->Show(SW_SHOW);
  ASSERT_NE(page->GetHwnd(), nullptr);
  ASSERT_NE(page->ListControl(), nullptr) << "the widgets module's tree-list view";
  HWND grid = nullptr;
  ASSERT_EQ(page->ListControl()->GetWindow(&grid), S_OK);
  // The grid answers to the marker's number, so code that looks up 101 on the page finds the grid.
  EXPECT_EQ(GetDlgItem(page->GetHwnd(), 101), grid) << "the grid has the marker's identifier";
  EXPECT_TRUE(GetWindowLongW(grid, GWL_STYLE) & WS_TABSTOP);
  WCHAR text[64] = {};
  GetWindowTextW(page->GetHwnd(), text, 64);
  EXPECT_EQ(std::u16string(text), u"WordListNumbers");
  // Filling the grid while the page opens must not count as a change by the user.
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  // The window goes first, then the host, and the page itself last, the reverse of how they were
  // set up.
  page->Deactivate();
  page->SetHost(nullptr);
  Release(page);
}

}  // namespace
