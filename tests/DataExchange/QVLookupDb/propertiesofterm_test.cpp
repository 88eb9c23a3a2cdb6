// The properties object of a term over the look-up server's rows: the cells a table control
// reads (read-only without the write right), the name and value menus, the column widths and
// the record set of its rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <win32/menu.h>
#include <win32/user.h>

#include "editserver.h"
#include "propertiesofterm.h"

namespace {

using editserver::Server;

// The two arrays differ at index 5 alone, which is the write right. With 0 there the cells lose
// flag 32, the fresh row is missing and SetSize answers 12 instead of 1.
constexpr LONG kWriter[7] = {1, 1, 1, 1, 1, 1, 1};
constexpr LONG kReader[7] = {1, 1, 1, 1, 1, 0, 1};

// Counts the notifications of one properties object. It lives on the test's stack and is passed by
// address, so the properties object is released before it goes out of scope.
class CCountingOwner final : public vPropertiesOfTermOwner {
 public:
  void OnPropertiesChanged(iPropertiesOfTerm *) override { ++told; }
  int told = 0;
};

// A copy of one menu entry. A separator has id 0, and state keeps just the greyed and checked
// bits.
struct MenuItem {
  UINT id;
  std::u16string text;
  UINT state;
};

// Copies the entries out so that a test can destroy the menu before it checks them. A failed count
// of -1 skips the loop and gives an empty vector; at most 64 entries are read, with up to 79
// characters of text.
std::vector<MenuItem> Items(HMENU menu) {
  std::vector<MenuItem> items;
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n && i < 64; ++i) {
    WCHAR text[80] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
    info.dwTypeData = text;
    // GetMenuItemInfoW overwrites cch with the length it copied, so the structure is built anew
    // for each entry.
    info.cch = 80;
    GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
    items.push_back({(info.fType & MFT_SEPARATOR) ? 0u : info.wID, text, UINT(info.fState & (MFS_GRAYED | MFS_CHECKED))});
  }
  return items;
}

class LookUpPropertiesOfTerm : public Server {};

// Entry 8 in English: term 81 "size" with Status "forbidden".
TEST_F(LookUpPropertiesOfTerm, TheCellsOfAWriterAndOfAReader) {
  iTableFactory *factory = Factory(1);
  CStringPool *pool = new CStringPool;
  // Both setSize results, 1 and 12, are non-negative, so a FAILED check would not tell them from
  // S_OK. The test compares the exact numbers.
  struct Case {
    const LONG *rights;
    int rows;
    HRESULT setSize;
    // The writer's 33 is 32 + 1 and the reader's 1 lacks the 32. The value cell of the writer's
    // fresh row is 0 because no field is chosen yet. The reader's second pair is filler: the loop
    // stops at rows, which is 1.
    int cells[2][2];  // [row][column]
  } cases[] = {
      {kWriter, 2, 1, {{33, 33}, {33, 0}}},  // the list row, then the fresh row
      {kReader, 1, 12, {{1, 1}, {0, 0}}},
  };
  for (const Case &c : cases) {
    auto *properties = new iPropertiesOfTerm(nullptr, pool, factory, 1033, c.rights, 8, 81);
    ITableDataW *table = properties;
    int columns = 0, rows = 0;
    ASSERT_EQ(table->GetSize(&columns, &rows), S_OK);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(std::u16string(table->GetText(0, 0)), u"Status");
    EXPECT_EQ(std::u16string(table->GetText(1, 0)), u"forbidden");
    // A row past the end must give an empty string rather than null, because a std::u16string
    // cannot be built from a null pointer.
    EXPECT_EQ(std::u16string(table->GetText(0, 5)), u"");
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < 2; ++col) {
        int flags = -1;
        EXPECT_EQ(table->GetCellFlags(col, r, &flags), S_OK);
        EXPECT_EQ(flags, c.cells[r][col]) << "row " << r << " column " << col;
      }
    int flags = 0;
    // Rows count from 0, so c.rows is the first index out of range.
    EXPECT_EQ(table->GetCellFlags(0, c.rows, &flags), E_INVALIDARG);
    // Asks for two rows more than there are: 4 for the writer, 3 for the reader. The size is read
    // again afterwards, since the return code alone does not show that the count stayed.
    EXPECT_EQ(table->SetSize(2, c.rows + 2), c.setSize);
    ASSERT_EQ(table->GetSize(&columns, &rows), S_OK);
    EXPECT_EQ(rows, c.rows) << "never a second empty row, none without the write right";
    EXPECT_EQ(std::u16string(table->GetColumnTitle(0)), u"field name");
    EXPECT_EQ(std::u16string(table->GetColumnTitle(1)), u"field value");
    EXPECT_EQ(std::u16string(table->GetColumnTitle(2)), u"");
    properties->Release();
  }
  pool->Release();
  factory->Release();
}

// Row 0 is the stored Status row and row 1 the fresh one. The order of calls matters: SetText on
// row 1 is refused until RunNameCommand has given the row its field.
TEST_F(LookUpPropertiesOfTerm, AFreshRowTakesAValueOnlyAfterItsFieldIsChosenFromTheNameMenu) {
  iTableFactory *factory = Factory(1);
  CStringPool *pool = new CStringPool;
  CCountingOwner owner;
  auto *properties = new iPropertiesOfTerm(&owner, pool, factory, 1033, kWriter, 8, 81);
  ITableDataW *table = properties;
  EXPECT_EQ(table->SetText(1, 1, u"typed"), E_INVALIDARG);
  EXPECT_EQ(table->SetText(0, 2, u"typed"), E_INVALIDARG) << "past the rows";
  // The stored row: only "Delete individual value".
  HMENU loaded = nullptr;
  // NameMenu returns the menu to show and fills a second handle, loaded. Clean-up goes through
  // loaded, while the menu from ValueMenu is destroyed directly.
  HMENU menu = properties->NameMenu(0, &loaded);
  ASSERT_NE(menu, nullptr);
  std::vector<MenuItem> items = Items(menu);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, 101u);
  EXPECT_EQ(items[0].text, u"Delete individual value");
  EXPECT_EQ(items[0].state, 0u);
  DestroyMenu(loaded);
  // The fresh row: 101 greyed, then the fields not shown yet (Status is) of a level above 2.
  menu = properties->NameMenu(1, &loaded);
  ASSERT_NE(menu, nullptr);
  items = Items(menu);
  // The delete command, the separator and at least one field make three. The check stops the test
  // before the fixed indexes below could run past the end.
  ASSERT_GE(items.size(), 3u);
  EXPECT_NE(items[0].state & UINT(MF_GRAYED), 0u);
  EXPECT_EQ(items[1].id, 0u) << "a separator";
  // The command id is found by the entry's text and not written into the test. 0 can stand for
  // "not found" because Items gives that id to separators.
  UINT definition = 0;
  for (size_t i = 2; i < items.size(); ++i) {
    EXPECT_NE(items[i].text, u"Status");
    EXPECT_NE(items[i].text, u"Source") << "level 2";
    if (items[i].text == u"Definition") definition = items[i].id;
  }
  DestroyMenu(loaded);
  ASSERT_NE(definition, 0u);
  ASSERT_TRUE(properties->RunNameCommand(1, definition));
  EXPECT_EQ(owner.told, 1);
  EXPECT_EQ(std::u16string(table->GetText(0, 1)), u"Definition");
  EXPECT_EQ(table->SetText(1, 1, u"a measure"), S_OK);
  // Writing the text a cell already holds succeeds with 1 (S_FALSE) instead of S_OK, so a caller
  // can tell that nothing changed.
  EXPECT_EQ(table->SetText(1, 1, u"a measure"), 1) << "the same text";
  EXPECT_EQ(properties->Rows().Record(1).state, DWORD(CTermPropertyRows::kRowNew | CTermPropertyRows::kRowChanged));
  // Deleting the never-written row sends nothing and is counted as done.
  ASSERT_TRUE(properties->RunNameCommand(1, 101));
  // The count was 1 after the field was chosen. The two SetText calls and the deletion together
  // add a single notification.
  EXPECT_EQ(owner.told, 2);
  EXPECT_EQ(properties->SaveChanges(), 1);
  EXPECT_EQ(properties->Error().errorCode, 0);
  properties->Release();
  pool->Release();
  factory->Release();
}

TEST_F(LookUpPropertiesOfTerm, TheValueMenuOfAListRowChecksTheCurrentValue) {
  iTableFactory *factory = Factory(1);
  CStringPool *pool = new CStringPool;
  auto *properties = new iPropertiesOfTerm(nullptr, pool, factory, 1033, kWriter, 8, 81);
  CCatalogItems catalog(pool);
  HMENU menu = properties->ValueMenu(0, catalog);
  ASSERT_NE(menu, nullptr);
  const std::vector<MenuItem> items = Items(menu);
  // Destroyed before the first check on the items, so that a failing ASSERT cannot leave the menu
  // behind.
  DestroyMenu(menu);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, u"Approved");
  EXPECT_EQ(items[0].state, 0u);
  EXPECT_EQ(items[1].text, u"Forbidden");
  EXPECT_EQ(items[1].state, UINT(MFS_CHECKED));
  // The id read from the menu is passed with the same catalog that ValueMenu was given. The menu
  // shows "Approved", but the cell receives the stored form "approved".
  ASSERT_TRUE(properties->RunValueCommand(0, items[0].id, catalog));
  EXPECT_EQ(std::u16string(properties->GetText(1, 0)), u"approved");
  CCatalogItems none(pool);
  EXPECT_EQ(properties->ValueMenu(1, none), nullptr) << "the fresh row has no field";
  RECT cell{0, 0, 10, 10};
  // Arguments are column, then row. With two columns and two rows the valid indexes are 0 and 1,
  // so each call is one past the end in one direction.
  EXPECT_EQ(properties->BeginEdit(2, 0, &cell), E_INVALIDARG);
  EXPECT_EQ(properties->BeginEdit(0, 2, &cell), E_INVALIDARG);
  properties->Release();
  pool->Release();
  factory->Release();
}

TEST_F(LookUpPropertiesOfTerm, ColumnWidthsFollowTheTableWindowAndTheRowsAreARecordSet) {
  iTableFactory *factory = Factory(1);
  CStringPool *pool = new CStringPool;
  auto *properties = new iPropertiesOfTerm(nullptr, pool, factory, 1033, kWriter, 8, 81);
  int width = 0;
  EXPECT_EQ(properties->GetColumnInfo(0, 3, &width), E_NOTIMPL) << "no table window";
  // A popup without a border has a client area as wide as the window, 304 pixels. The columns get
  // 100 and 200, a third and two thirds of 300, which leaves 4 pixels unassigned.
  HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 304, 100, nullptr, nullptr, nullptr, nullptr);
  properties->SetTableWindow(window);
  EXPECT_EQ(properties->GetColumnInfo(0, 3, &width), S_OK);
  EXPECT_EQ(width, 100);
  EXPECT_EQ(properties->GetColumnInfo(1, 3, &width), S_OK);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(properties->GetColumnInfo(1, 4, &width), E_NOTIMPL);
  // The window is taken back before it is destroyed, so the object does not keep a dead handle.
  properties->SetTableWindow(nullptr);
  DestroyWindow(window);

  IRecordSetQV *set = nullptr;
  ASSERT_EQ(properties->QueryInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&set)), S_OK);
  // Names and values come back in memory from the allocator passed in, and the caller frees them
  // with it. The strings are built from pointer and length, without relying on a terminator.
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(set->GetFieldName(1, heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"field value");
  heap->Free(text);
  EXPECT_EQ(set->GetFieldName(2, heap, &text, &length), HRESULT(1413));
  ULONG count = 0;
  ASSERT_EQ(set->GetRecordCount(&count), S_OK);
  // The fresh row counts as a record too: one stored row plus one fresh row.
  EXPECT_EQ(count, 2u);
  IRecordQV *first = nullptr;
  EXPECT_EQ(set->GetRecord(&first), E_FAIL) << "before MoveTo";
  ASSERT_EQ(set->MoveTo(0), S_OK);
  // GetNextRecord hands out the record at the position and then steps on. After MoveTo(0), first
  // is row 0 and the GetRecord that follows gives row 1.
  ASSERT_EQ(set->GetNextRecord(&first), S_OK);
  ASSERT_EQ(first->GetValue(0, heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"Status");
  heap->Free(text);
  EXPECT_EQ(first->GetValue(2, heap, &text, &length), E_FAIL) << "no third field";
  // A record still held is not reused; a released one is.
  IRecordQV *second = nullptr;
  ASSERT_EQ(set->GetRecord(&second), S_OK);
  EXPECT_NE(second, first);
  ASSERT_EQ(second->GetValue(0, heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"");
  heap->Free(text);
  EXPECT_EQ(second->SetValue(1, u"x", 1), E_FAIL) << "the fresh row has no field";
  second->Release();
  IRecordQV *again = nullptr;
  ASSERT_EQ(set->MoveTo(0), S_OK);
  ASSERT_EQ(set->GetRecord(&again), S_OK);
  // The set hands out the released object again, now for row 0. Only the addresses are compared
  // here; second gave up its reference above and must not be used through its old pointer.
  EXPECT_EQ(again, second);
  EXPECT_EQ(set->MoveTo(2), E_FAIL);
  again->Release();
  set->Release();
  properties->Release();
  // The first record outlives its set, detached.
  EXPECT_EQ(first->GetValue(0, heap, &text, &length), E_FAIL);
  // Released before the heap, which its last GetValue call still needed as an argument.
  first->Release();
  heap->Release();
  pool->Release();
  factory->Release();
}

}  // namespace
