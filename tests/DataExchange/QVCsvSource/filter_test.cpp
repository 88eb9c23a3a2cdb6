// The CSV source's row filters run by QVScriptFilter: term filters, prohibited flags and their
// computed fields, the side objects' members, and expressions changed on the filter's page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "editor.h"
#include "filters.h"
#include "objects/alloc.h"
#include "source.h"
#include "support/test_env.h"
#include "win32/wstring.h"

namespace {

namespace fs = std::filesystem;

// QVScriptFilter is taken from the build's module folder.
const WCHAR *BuildFolderCandidate(int index, const WCHAR *name, WCHAR *buffer) {
  if (index != 0) return nullptr;
  std::u16string path = qv::FromUtf8(QV_BIN_DIR) + u"/" + name;
  if (path.size() >= size_t(DependentModules::kPathRoom)) return nullptr;
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = 0;
  return buffer;
}

void WriteUtf16(const fs::path &path, const std::vector<std::u16string> &lines) {
  std::u16string text = u"\ufeff";
  for (const auto &line : lines) text += line + u"\r\n";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(text.data()),
                                              std::streamsize(text.size() * 2));
}

class CsvFilters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetCsvModuleCandidates(&BuildFolderCandidate); }
  void SetUp() override {
    file = qvtest::FreshFolder("csvfilters") / "terms.csv";
    WriteUtf16(file, {u"Term;Status;Note", u"Begriff;Stand;Notiz", u"house;approved;a", u"tree;draft;b",
                      u"stone;approved;c"});
    source = new iExchangeCSV;
  }
  void TearDown() override { source->Release(); }
  HRESULT Open(const std::u16string &parts) {
    CCsvURI uri;
    uri.Parse(qv::FromUtf8(file.string()).c_str());
    CCsvURI given;
    given.Parse(parts.c_str());
    for (size_t i = 0; i < given.PartCount(); ++i)
      uri.SetValue(given.PartName(i).c_str(), given.PartValue(i).c_str());
    return source->SetConnection(uri.Format().c_str());
  }
  // Column 0 of every record in the view.
  std::vector<std::u16string> Terms() {
    std::vector<std::u16string> terms;
    for (ULONG record : source->View()) terms.emplace_back(source->GetText(0, int(record)));
    return terms;
  }
  std::u16string Field(ULONG field, ULONG record) { return source->FieldText(field, record); }
  fs::path file;
  iExchangeCSV *source = nullptr;
};

struct FilterCase {
  const char *name;
  const WCHAR *parts;  // of the connection besides the file (values unescaped)
  std::vector<std::u16string> terms;
};

TEST_F(CsvFilters, TermFiltersDecideTheRecords) {
  const FilterCase cases[] = {
      {"bare_field", u"?dr=2&stf=Status != \"draft\"", {u"house", u"stone"}},
      {"through_source", u"?dr=2&stf=source.Status != \"draft\"", {u"house", u"stone"}},
      {"target_side", u"?dr=2&ttf=target.Note == \"b\"", {u"tree"}},
      {"both_must_hold", u"?dr=2&stf=Status == \"approved\"&ttf=Note != \"a\"", {u"stone"}},
      {"number_passes", u"?dr=2&stf=1", {u"house", u"tree", u"stone"}},
      {"text_passes", u"?dr=2&stf=\"false\"", {u"house", u"tree", u"stone"}},
      {"error_passes", u"?dr=2&stf=(", {u"house", u"tree", u"stone"}},
      // The record is read-only to scripts: a write fails and changes nothing.
      {"write_refused", u"?dr=2&stf=(Status = \"draft\") == \"draft\"&ttf=Status != \"draft\"", {u"house", u"stone"}},
      // With a headline row, scripts name the columns by its cells.
      {"headline_titles", u"?dr=2&hr=1&stf=source.Stand == \"approved\"", {u"house", u"stone"}},
      // The header's name is no member then: it reads as nothing, which equals no text.
      {"header_name_not_a_title_with_headline", u"?dr=2&hr=1&stf=source.Status == \"approved\"", {}},
  };
  for (const FilterCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(c.parts), S_OK);
    EXPECT_EQ(Terms(), c.terms);
  }
}

// Only "spr": every record stays, the prohibited ones read "true" in the computed field.
TEST_F(CsvFilters, ProhibitedExpressionFillsTheComputedField) {
  ASSERT_EQ(Open(u"?dr=2&spr=Status == \"draft\"&tpr=Note == \"c\""), S_OK);
  EXPECT_EQ(Terms(), (std::vector<std::u16string>{u"house", u"tree", u"stone"}));
  ASSERT_TRUE(source->ProhibitedColumnsAvailable());
  EXPECT_EQ(source->FieldCount(), 5u);
  EXPECT_EQ(Field(3, 0), u"false");
  EXPECT_EQ(Field(3, 1), u"true");
  EXPECT_EQ(Field(4, 1), u"false");
  EXPECT_EQ(Field(4, 2), u"true");
  IMalloc *heap = new iMallocHeap;
  WCHAR *name = nullptr;
  ULONG length = 0;
  ASSERT_EQ(source->GetFieldName(3, heap, &name, &length), S_OK);
  EXPECT_EQ(std::u16string(name, length), u"SourceProhibited");
  heap->Free(name);
  // Switched off, the computed fields are gone.
  LONG off = 1;
  ASSERT_EQ(source->SetValue(EXCHANGE_VALUE_PROHIBITED_OFF, &off, sizeof off), S_OK);
  EXPECT_EQ(source->GetFieldName(3, heap, &name, &length), S_FALSE);
  heap->Release();
}

TEST_F(CsvFilters, SideObjectMembersAreTheColumnTitles) {
  ASSERT_EQ(Open(u"?dr=2&hr=1"), S_OK);
  IQVScriptFilterDispatch *dispatch = nullptr;
  ASSERT_EQ(source->QueryHostInterface(IID_IQVScriptFilterDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  IDispatch *row = nullptr;
  EXPECT_EQ(dispatch->GetRowObject(GUID_NULL, &row), E_NOINTERFACE);
  ASSERT_EQ(dispatch->GetRowObject(GUID_TargetProhibited, &row), S_OK);
  IDispatchEx *side = nullptr;
  ASSERT_EQ(row->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&side)), S_OK);
  DISPID id = 0;
  EXPECT_EQ(side->GetNextDispID(0, 0, &id), S_OK);
  EXPECT_EQ(id, 27);
  EXPECT_EQ(side->GetNextDispID(0, DISPID_STARTENUM, &id), S_OK);
  EXPECT_EQ(id, 27);
  EXPECT_EQ(side->GetNextDispID(0, 29, &id), E_INVALIDARG);
  DWORD props = 0;
  ASSERT_EQ(side->GetMemberProperties(28, 0xF01, &props), S_OK);
  EXPECT_EQ(props & 0xA01, 0xA01u);
  BSTR name = nullptr;
  ASSERT_EQ(side->GetMemberName(28, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"Stand");
  SysFreeString(name);
  BSTR wanted = SysAllocString(u"Stand");
  ASSERT_EQ(side->GetDispID(wanted, 0, &id), S_OK);
  SysFreeString(wanted);
  EXPECT_EQ(id, 28);
  ASSERT_EQ(source->MoveTo(1), S_OK);
  ASSERT_EQ(source->QueryHostInterface(IID_IQVScriptFilterDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  dispatch->Release();
  VARIANT value;
  VariantInit(&value);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(side->InvokeEx(28, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr), S_OK);
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(value.bstrVal), u"draft");
  VariantClear(&value);
  side->Release();
  row->Release();
  dispatch->Release();
}

// The source's node leads to the script filter's (its page follows the source's).
TEST_F(CsvFilters, NodeLeadsToTheScriptFilter) {
  ASSERT_EQ(Open(u"?dr=2"), S_OK);
  INode *node = nullptr, *next = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)), S_OK);
  ASSERT_EQ(node->GetNext(&next), S_OK);
  ASSERT_NE(source->FilterFactory(), nullptr);
  INode *expected = nullptr;
  ASSERT_EQ(source->FilterFactory()->QueryInterface(IID_INode, reinterpret_cast<void **>(&expected)), S_OK);
  EXPECT_EQ(next, expected);
  INode *none = reinterpret_cast<INode *>(1);
  EXPECT_EQ(node->GetParent(&none), E_FAIL);
  EXPECT_EQ(none, nullptr);
  expected->Release();
  next->Release();
  node->Release();
}

// The filter's page changed an expression: the connection takes it and the view is rebuilt.
TEST_F(CsvFilters, FilterChangedTakesTheNewExpressions) {
  ASSERT_EQ(Open(u"?dr=2&stf=Status != \"x\""), S_OK);
  EXPECT_EQ(Terms().size(), 3u);
  IQVScriptFilterFactory *factory = source->FilterFactory();
  ASSERT_NE(factory, nullptr);
  const WCHAR expression[] = u"Status == \"approved\"";
  ASSERT_EQ(factory->SetExpression(GUID_SourceTermFilter, expression, -1), S_OK);
  EXPECT_EQ(source->FilterChanged(GUID_SourceProhibited), S_OK);  // another kind: nothing changes
  EXPECT_EQ(Terms().size(), 3u);
  EXPECT_EQ(source->FilterChanged(GUID_NULL), S_OK);
  EXPECT_EQ(Terms(), (std::vector<std::u16string>{u"house", u"stone"}));
  EXPECT_EQ(std::u16string(source->CurrentConnection().GetValue(u"stf")), expression);
  EXPECT_EQ(std::u16string(source->EditedConnection().GetValue(u"stf")), expression);
  EXPECT_EQ(source->FilterChanged(GUID_SourceCaseSensitive), E_INVALIDARG);
}

}  // namespace

namespace {

// The record set a source hands out for IRecordSetQV: a grid of the records with the
// computed columns, over copies of the view as it was when the set was made.
TEST_F(CsvFilters, RecordSetShowsTheComputedColumns) {
  ASSERT_EQ(Open(u"?dr=2&spr=Status == \"draft\""), S_OK);
  IRecordSetQV *records = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&records)), S_OK);
  IRecordSetQV *second = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IRecordSetQV2, reinterpret_cast<void **>(&second)), S_OK);
  EXPECT_NE(records, second);  // a new set each time
  second->Release();
  ITableDataW *grid = nullptr;
  ASSERT_EQ(records->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&grid)), S_OK);
  IExchangeDataInfo *info = reinterpret_cast<IExchangeDataInfo *>(1);
  EXPECT_EQ(records->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)), E_NOINTERFACE);
  int columns = 0, rows = 0;
  ASSERT_EQ(grid->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 5);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(std::u16string(grid->GetColumnTitle(1)), u"Status");  // the header, not the row
  EXPECT_EQ(std::u16string(grid->GetColumnTitle(3)), u"SourceProhibited");
  EXPECT_EQ(std::u16string(grid->GetColumnTitle(4)), u"TargetProhibited");
  EXPECT_EQ(std::u16string(grid->GetColumnTitle(5)), u"");
  EXPECT_EQ(std::u16string(grid->GetText(0, 1)), u"tree");
  EXPECT_EQ(std::u16string(grid->GetText(3, 1)), u"true");
  EXPECT_EQ(std::u16string(grid->GetText(3, 0)), u"false");
  EXPECT_EQ(std::u16string(grid->GetText(4, 1)), u"false");
  EXPECT_EQ(std::u16string(grid->GetText(0, 7)), u"");
  EXPECT_EQ(grid->SetText(0, 0, u"x"), E_FAIL);  // read-only
  EXPECT_EQ(grid->Sort(0), E_NOTIMPL);
  // The walk is the source's own.
  ULONG count = 0;
  EXPECT_EQ(records->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(records->MoveTo(2), S_OK);
  IMalloc *heap = new iMallocHeap;
  IRecordQV *record = nullptr;
  ASSERT_EQ(records->GetRecord(&record), S_OK);
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(record->GetValue(0, heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"stone");
  heap->Free(text);
  record->Release();
  heap->Release();
  grid->Release();
  records->Release();
}

// Without any prohibited expression, or with the computed columns switched off, the set's grid
// has the table's columns only.
TEST_F(CsvFilters, RecordSetWithoutComputedColumns) {
  struct Case {
    const char *name;
    const WCHAR *parts;
    bool switchedOff;
  };
  const Case cases[] = {{"no_expression", u"?dr=2", false}, {"switched_off", u"?dr=2&spr=1 == 1", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LONG off = c.switchedOff ? 1 : 0;
    ASSERT_EQ(source->SetValue(EXCHANGE_VALUE_PROHIBITED_OFF, &off, sizeof off), S_OK);
    ASSERT_EQ(Open(c.parts), S_OK);
    IRecordSetQV *records = nullptr;
    ASSERT_EQ(source->QueryInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&records)), S_OK);
    ITableDataW *grid = nullptr;
    ASSERT_EQ(records->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&grid)), S_OK);
    int columns = 0, rows = 0;
    ASSERT_EQ(grid->GetSize(&columns, &rows), S_OK);
    EXPECT_EQ(columns, c.switchedOff ? 3 : 5);  // the factory is there: the fields are offered
    if (!c.switchedOff) {
      EXPECT_EQ(std::u16string(grid->GetColumnTitle(3)), u"");  // no flags copied
    }
    grid->Release();
    records->Release();
  }
}

// With a filter hiding a record and the first record on line 3, the editor's writes land on
// the records it showed: view positions and record numbers differ here.
struct FilteredEditCase {
  const char *name;
  const WCHAR *sourceTerm, *targetTerm;  // the pair shown
  const WCHAR *typedSource, *typedTarget;
  const WCHAR *note;  // the grid's value (null: unchanged)
  UINT command;
  std::vector<std::u16string> records;  // every record as "Term;Status;Note" afterwards
};

TEST_F(CsvFilters, EditorWritesAddressRecordsUnderAFilter) {
  const FilteredEditCase cases[] = {
      {"pair_after_hidden_record_updated", u"stone", u"approved", u"stone", u"approved", u"z",
       iExchangeDataEdit::kTargetUpdate, {u"tree;draft;b", u"stone;approved;z"}},
      {"hidden_record_updated", u"tree", u"draft", u"tree", u"draft", u"y", iExchangeDataEdit::kTargetUpdate,
       {u"tree;draft;y", u"stone;approved;c"}},
      {"source_renamed", u"stone", u"approved", u"rock", u"approved", nullptr, iExchangeDataEdit::kSourceUpdate,
       {u"tree;draft;b", u"rock;approved;c"}},
      {"pair_deleted", u"stone", u"approved", u"stone", u"approved", nullptr, iExchangeDataEdit::kTargetDelete,
       {u"tree;draft;b"}},
  };
  for (const FilteredEditCase &c : cases) {
    SCOPED_TRACE(c.name);
    source->SetModified(false);
    source->Release();
    source = new iExchangeCSV;
    ASSERT_EQ(Open(u"?dr=3&stf=Status != \"draft\""), S_OK);
    // Records "tree" and "stone"; the view holds "stone" only.
    ASSERT_EQ(Terms(), (std::vector<std::u16string>{u"stone"}));
    IPropertyPage *page = nullptr;
    ASSERT_EQ(source->GetObject(EXCHANGE_OBJECT_EDITOR, IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
    auto *editor = static_cast<iExchangeDataEdit *>(static_cast<biPropertyPage *>(page));
    editor->SetTerms(c.sourceTerm, c.targetTerm);
    editor->Refresh(false, false);
    if (c.note) editor->Data()->SetValue(2, c.note);
    editor->SetTerms(c.typedSource, c.typedTarget);
    editor->RunCommand(c.command);
    std::vector<std::u16string> records;
    for (ULONG r = 0; r < source->RecordCount(); ++r)
      records.push_back(Field(0, r) + u";" + Field(1, r) + u";" + Field(2, r));
    EXPECT_EQ(records, c.records);
    page->Release();
    source->SetModified(false);
  }
}

}  // namespace
