// The Excel source's filter pass through QVScriptFilter (from the build's module folder): term
// filters narrowing the view, flag filters and their extra columns, expressions changed on the
// filter's side, the row object for the filter's host, and the source's other object parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/wstring.h>
#include "../QVCsvSource/filters.h"
#include "objects/alloc.h"
#include "source.h"
#include "support/test_env.h"
#include "view.h"

namespace {

// QVScriptFilter is taken from the build's module folder.
const WCHAR *BuildFolderCandidate(int index, const WCHAR *name, WCHAR *buffer) {
  // One candidate is offered; a null pointer for each later index says there are no more.
  if (index != 0) return nullptr;
  std::u16string path = qv::FromUtf8(QV_BIN_DIR) + u"/" + name;
  // A path of exactly kPathRoom characters is refused too, since the closing zero needs a place.
  if (path.size() >= size_t(DependentModules::kPathRoom)) return nullptr;
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = 0;
  return buffer;
}

using Rows = std::vector<std::vector<std::u16string>>;

// Row 0 is the header. Each note occurs once, so a filter on "note" picks out or drops exactly one
// known row.
const Rows kTerms = {{u"en", u"de", u"note"},
                     {u"house", u"Haus", u"a"},
                     {u"tree", u"Baum", u"b"},
                     {u"stone", u"Stein", u"c"}};

// Every test gets a fresh source holding its own table, with no workbook file behind it. Fill
// stores the filter parts and the cells; the view shows them once RefreshView has run.
class XlsFilters : public ::testing::Test {
 protected:
  // Set before the first test makes a source, so that the filter module is looked for in the build
  // folder.
  static void SetUpTestSuite() { SetCsvModuleCandidates(&BuildFolderCandidate); }
  void SetUp() override {
    source = new iExchangeXLS;
    source->SetSaveMode(1);
  }
  // The source is reference counted, so it is released and not deleted.
  void TearDown() override { source->Release(); }
  // A new workbook's table (header row 0, records from row 1) with the connection's parts.
  void Fill(const std::u16string &parts, const Rows &rows = kTerms) {
    source->PrepareNewWorkbook((u"/none/terms.xlsx" + parts).c_str());
    // The table must have its size before cells are set.
    source->SetColumnCount(UINT(rows[0].size()));
    source->SetRowCount(UINT(rows.size()));
    for (UINT r = 0; r < rows.size(); ++r)
      for (UINT c = 0; c < rows[r].size(); ++c) source->SetCell(c, r, rows[r][c].c_str());
  }
  // Column 0 of every row of the view.
  std::vector<std::u16string> Terms() {
    std::vector<std::u16string> terms;
    // The view is borrowed from the source and not released here. Without one the list is empty.
    iExchangeXLSfiltered *view = source->View();
    if (!view) return terms;
    int columns = 0, rows = 0;
    EXPECT_EQ(view->GetSize(&columns, &rows), S_OK);
    for (int r = 0; r < rows; ++r) terms.emplace_back(view->GetText(0, r));
    return terms;
  }
  // Expects a view to exist, unlike Terms, which checks for one.
  std::vector<std::u16string> Column(int column) {
    std::vector<std::u16string> texts;
    int columns = 0, rows = 0;
    source->View()->GetSize(&columns, &rows);
    for (int r = 0; r < rows; ++r) texts.emplace_back(source->View()->GetText(column, r));
    return texts;
  }
  iExchangeXLS *source = nullptr;
};

struct FilterCase {
  const char *name;
  const WCHAR *parts;
  std::vector<std::u16string> terms;
  std::vector<std::u16string> titles;  // the view's columns
};

TEST_F(XlsFilters, TermFiltersNarrowTheViewAndFlagFiltersAddColumns) {
  // Parts may be divided by "," or "&". The last case names the four flags in reverse, yet their
  // columns must come out in the fixed order.
  const FilterCase cases[] = {
      {"no filter", u"", {u"house", u"tree", u"stone"}, {u"en", u"de", u"note"}},
      {"source term filter", u"?stf=note != \"b\"", {u"house", u"stone"}, {u"en", u"de", u"note"}},
      {"through the side object", u"?stf=source.note != \"b\"", {u"house", u"stone"}, {u"en", u"de", u"note"}},
      {"target term filter", u"?ttf=de == \"Baum\"", {u"tree"}, {u"en", u"de", u"note"}},
      {"both must hold", u"?stf=note != \"a\"&ttf=de != \"Stein\"", {u"tree"}, {u"en", u"de", u"note"}},
      // Only VT_BOOL false leaves a row out.
      {"a number keeps the row", u"?stf=1", {u"house", u"tree", u"stone"}, {u"en", u"de", u"note"}},
      {"an error keeps the row", u"?stf=(", {u"house", u"tree", u"stone"}, {u"en", u"de", u"note"}},
      {"source prohibited", u"?spr=note == \"b\"", {u"house", u"tree", u"stone"},
       {u"en", u"de", u"note", u"SourceProhibited"}},
      {"all four flags in order", u"?tcs=1 == 1&scs=1 == 1&tpr=1 == 1&spr=1 == 1", {u"house", u"tree", u"stone"},
       {u"en", u"de", u"note", u"SourceProhibited", u"TargetProhibited", u"SourceCase", u"TargetCase"}},
  };
  for (const FilterCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The same source is filled again for each case, so nothing of the previous case's filters may
    // remain.
    Fill(c.parts);
    // S_FALSE says there was no filter to run; a view is made all the same, as the checks below
    // need.
    EXPECT_EQ(source->RefreshView(), *c.parts ? S_OK : S_FALSE);
    EXPECT_EQ(Terms(), c.terms);
    std::vector<std::u16string> titles;
    int columns = 0, rows = 0;
    ASSERT_EQ(source->View()->GetSize(&columns, &rows), S_OK);
    for (int k = 0; k < columns; ++k) titles.emplace_back(source->View()->GetColumnTitle(k));
    EXPECT_EQ(titles, c.titles);
  }
}

TEST_F(XlsFilters, FlagColumnsReadTrueOrFalse) {
  Fill(u"?spr=note == \"b\",tpr=de == \"Haus\"");
  ASSERT_EQ(source->RefreshView(), S_OK);
  // The view leaves the header out, so its row 1 is "tree", the row with note "b".
  EXPECT_EQ(Column(3), (std::vector<std::u16string>{u"false", u"true", u"false"}));
  EXPECT_EQ(Column(4), (std::vector<std::u16string>{u"true", u"false", u"false"}));
  // The record of a flagged row carries the flags after its cells.
  IRecordSetQV *set = nullptr;
  ASSERT_EQ(source->View()->QueryInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&set)), S_OK);
  // Positions in the record set follow the view: record 1 is "tree", whose first flag is true.
  ASSERT_EQ(set->MoveTo(1), S_OK);
  IRecordQV *record = nullptr;
  ASSERT_EQ(set->GetRecord(&record), S_OK);
  // The record allocates the text from this heap, so the text must be freed through it before the
  // heap is released.
  IMalloc *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(record->GetValue(3, heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"true");
  heap->Free(text);
  heap->Release();
  record->Release();
  set->Release();
}

TEST_F(XlsFilters, ValuesOfTheFilterColumnsNeedTheModule) {
  Fill(u"");
  struct Case {
    DWORD code;
    const char16_t *text;
  } cases[] = {{21, u"SourceProhibited"}, {22, u"TargetProhibited"}, {23, u"true"}, {24, u"true"},
               {26, u"SourceCase"},       {27, u"TargetCase"},       {28, u"true"}, {29, u"true"}};
  for (const auto &c : cases) {
    WCHAR buffer[40] = {};
    // The size goes in as the buffer's bytes, not its characters.
    ULONG size = sizeof buffer;
    ASSERT_EQ(source->GetValue(c.code, buffer, &size), S_OK) << c.code;
    EXPECT_EQ(std::u16string(buffer), c.text);
    // The size comes back in bytes without the closing zero: "SourceProhibited" has 16 characters,
    // giving 32.
    EXPECT_EQ(size, std::u16string_view(c.text).size() * 2);
  }
  WCHAR small[16] = {};
  // 32 bytes hold the 16 characters but not the closing zero, so the buffer counts as too small.
  ULONG size = 32;
  EXPECT_EQ(source->GetValue(21, small, &size), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, 32u);
}

TEST_F(XlsFilters, ExpressionsChangedOnTheFilterSide) {
  EXPECT_EQ(source->FilterChanged(GUID_NULL), E_FAIL);  // no factory yet
  Fill(u"?stf=note != \"b\"");
  ASSERT_EQ(source->RefreshView(), S_OK);
  // Borrowed from the source, so it is not released here.
  IQVScriptFilterFactory *factory = source->FilterFactory();
  ASSERT_NE(factory, nullptr);
  // The factory exists now, so this error is about the GUID: it names no kind of filter.
  EXPECT_EQ(source->FilterChanged(IID_IUnknown), E_INVALIDARG);

  // The same expression again: no pass, so the view a client holds stays attached.
  ITableDataW *held = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&held)), S_OK);
  EXPECT_EQ(source->FilterChanged(GUID_NULL), S_OK);
  int columns = 0, rows = 0;
  EXPECT_EQ(held->GetSize(&columns, &rows), S_OK);
  // The held view still answers with its two rows, which shows it was not replaced.
  EXPECT_EQ(rows, 2);

  // A new target filter: both connections take it, the pass runs (the held view is let go).
  const char16_t *expression = u"de != \"Haus\"";
  ASSERT_EQ(factory->SetExpression(GUID_TargetTermFilter, expression, -1), S_OK);
  EXPECT_EQ(source->FilterChanged(GUID_TargetTermFilter), S_OK);
  EXPECT_EQ(std::u16string(source->LoadedConnection().GetValue(u"ttf")), expression);
  EXPECT_EQ(std::u16string(source->EditedConnection().GetValue(u"ttf")), expression);
  EXPECT_EQ(held->GetSize(&columns, &rows), E_FAIL);  // detached
  // The source filter still drops "tree" (note "b") and the new one drops "house", which leaves
  // "stone".
  EXPECT_EQ(Terms(), (std::vector<std::u16string>{u"stone"}));
  held->Release();

  // Only the named kind is read back: an expression set for another kind waits.
  ASSERT_EQ(factory->SetExpression(GUID_SourceTermFilter, u"", 0), S_OK);
  EXPECT_EQ(source->FilterChanged(GUID_TargetTermFilter), S_OK);
  EXPECT_EQ(Terms(), (std::vector<std::u16string>{u"stone"}));
  // GUID_NULL reads every kind back. The emptied source filter takes effect now, so "tree" returns
  // while the target filter still drops "house".
  EXPECT_EQ(source->FilterChanged(GUID_NULL), S_OK);
  EXPECT_EQ(Terms(), (std::vector<std::u16string>{u"tree", u"stone"}));
}

TEST_F(XlsFilters, RowObjectForTheFilterHostAndTheSettingsNode) {
  Fill(u"");
  void *out = nullptr;
  EXPECT_EQ(source->QueryHostInterface(IID_IQVScriptFilterDispatch, nullptr), E_POINTER);
  ASSERT_EQ(source->QueryHostInterface(IID_IQVScriptFilterDispatch, &out), S_OK);
  // The void pointer holds the interface that was asked for, so it may be cast to that type and no
  // other.
  auto *row = static_cast<IQVScriptFilterDispatch *>(out);
  const GUID *sourceKinds[] = {&GUID_SourceTermFilter, &GUID_SourceProhibited, &GUID_SourceCaseSensitive};
  const GUID *targetKinds[] = {&GUID_TargetTermFilter, &GUID_TargetProhibited, &GUID_TargetCaseSensitive};
  IDispatch *first = nullptr;
  // Kept until both loops are done. While it is held its address cannot be used again, so
  // comparing pointers tells the objects apart.
  ASSERT_EQ(row->GetRowObject(GUID_SourceTermFilter, &first), S_OK);
  for (const GUID *kind : sourceKinds) {
    IDispatch *side = nullptr;
    ASSERT_EQ(row->GetRowObject(*kind, &side), S_OK);
    // The three source kinds give one and the same object.
    EXPECT_EQ(side, first);
    side->Release();
  }
  for (const GUID *kind : targetKinds) {
    IDispatch *side = nullptr;
    ASSERT_EQ(row->GetRowObject(*kind, &side), S_OK);
    // The target kinds give an object of the other side.
    EXPECT_NE(side, first);
    side->Release();
  }
  IDispatch *none = nullptr;
  EXPECT_EQ(row->GetRowObject(IID_IUnknown, &none), E_NOINTERFACE);
  first->Release();
  row->Release();
  // Without a host any other service is refused.
  EXPECT_EQ(source->QueryHostInterface(IID_IRecordSetQV, &out), E_NOINTERFACE);

  INode *next = nullptr;
  ASSERT_EQ(source->GetNext(&next), S_OK);
  ASSERT_NE(next, nullptr);
  next->Release();
  // Starts as a pointer that is not null, to show that a failing GetRoot still sets the output to
  // null.
  INode *other = reinterpret_cast<INode *>(1);
  EXPECT_EQ(source->GetRoot(&other), E_FAIL);
  EXPECT_EQ(other, nullptr);
}

// A search sorts the source; the rows the filters took, and their flags, stay the rows the
// view shows and edits.
TEST_F(XlsFilters, ViewKeepsItsRowsWhenASearchSorts) {
  // "tree" is left out by the term filter and "stone" gets the flag, so either slipping to another
  // row would show.
  Fill(u"?stf=note != \"b\",spr=note == \"c\"");
  ASSERT_EQ(source->RefreshView(), S_OK);
  ASSERT_EQ(Terms(), (std::vector<std::u16string>{u"house", u"stone"}));
  IRecordSetQV *found = nullptr;
  // The search runs over the source and finds "tree", a row the view has left out.
  ASSERT_EQ(source->FindRecord(0, u"tree", nullptr, nullptr, &found), S_OK);  // sorts by column 0
  found->Release();
  EXPECT_EQ(Terms(), (std::vector<std::u16string>{u"house", u"stone"}));
  // The flag has to stay with "stone" after the source's rows were reordered.
  EXPECT_EQ(Column(3), (std::vector<std::u16string>{u"false", u"true"}));
  ASSERT_EQ(source->View()->SetText(1, 0, u"Gebäude"), S_OK);
  // Row 0 of the view is row 1 of the source: the header keeps row 0, and "house" sorts first
  // among the terms.
  EXPECT_EQ(std::u16string(source->Cell(1, 1)), u"Gebäude");  // the house row
  // Only the changed bit is tested, since the row may carry other flags.
  EXPECT_EQ(source->RowFlag(1) & iExchangeXLS::kRowChanged, iExchangeXLS::kRowChanged);
}

}  // namespace
