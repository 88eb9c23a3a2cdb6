// The TBX source object and plug-in object in-process: loading by connection, the held
// document, values and commands, search and records, the records of one language, saving the
// document, and the plug-in's registry of sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <win32/qvtest.h>
#include "exchange.h"
#include "objects/alloc.h"
#include "plugin.h"
#include "support/test_env.h"
#include "tbxtest.h"

using namespace tbxtest;

namespace {

namespace fs = std::filesystem;

// Places the notes inside the tig, right after the term. Both strings go in unescaped, so callers
// must pass text that is already valid XML.
std::string Tig(const std::string &term, const std::string &notes = "") {
  return "<tig><term>" + term + "</term>" + notes + "</tig>";
}
std::string LangSet(const std::string &language, const std::string &body) {
  return "<langSet xml:lang=\"" + language + "\">" + body + "</langSet>";
}
// Takes the "en" term first, then the "de" one. The fixtures below put the German word under "en",
// so Entry("e1", "Haus", "house") gives a row whose en column reads "Haus" and whose de column
// reads "house".
std::string Entry(const std::string &id, const std::string &en, const std::string &de) {
  return "<termEntry id=\"" + id + "\">" + LangSet("en", Tig(en)) + LangSet("de", Tig(de)) + "</termEntry>";
}

// Three rows of "Haus", and the near miss "haus".
const std::string kTerms = Martif(Entry("e1", "Haus", "house") + Entry("e2", "Baum", "tree") +
                                  Entry("e3", "Haus", "home") + Entry("e4", "haus", "lower") +
                                  Entry("e6", "Haus", "building"));

// Row callback for FindRecord: an answer of 0 keeps the matching row.
int AcceptAll(const WCHAR *, const WCHAR *, void *) { return 0; }
// A non-zero answer drops the row, so a search whose text does match still ends with no result.
int RejectAll(const WCHAR *, const WCHAR *, void *) { return 1; }

// Gives every test its own folder and a heap for the strings that the interfaces allocate. The
// tests create the source themselves, because several of them look at its state before the first
// load.
class TbxSource : public ::testing::Test {
 protected:
  void SetUp() override {
    UseBuildModules();
    folder = qvtest::FreshFolder("tbxsource");
    heap = new iMallocHeap;
  }
  // Strings taken from this heap must be freed before the test body ends, since the heap is let go
  // here.
  void TearDown() override { heap->Release(); }

  // Writes the bytes unchanged, in binary mode, because the save test compares the file byte for
  // byte. The temporary stream closes at the end of its statement, so the file is complete before
  // its path is returned. Writing an existing name replaces its content.
  std::u16string Write(const std::string &name, const std::string &bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return qv::FromUtf8((folder / name).string());
  }
  // Reads one field through the test heap and frees the text again. Any answer other than S_OK
  // gives "(none)", which keeps a failed read apart from a field that is really empty; callers
  // that need the exact code pass answer.
  std::u16string Value(IRecordQV *record, LONG field, HRESULT *answer = nullptr) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    HRESULT hr = record->GetValue(field, heap, &text, &length);
    if (answer) *answer = hr;
    if (hr != S_OK) return u"(none)";
    std::u16string value(text, length);
    heap->Free(text);
    return value;
  }
  // The second column's texts of every record of a search result.
  std::vector<std::u16string> Found(IRecordSetQV *found, LONG field) {
    // Walks from the current position of the result to its end, so it expects a fresh result. Each
    // record is released before the next is asked for.
    std::vector<std::u16string> values;
    IRecordQV *record = nullptr;
    while (found->GetNextRecord(&record) == S_OK) {
      values.push_back(Value(record, field));
      record->Release();
    }
    // Sorted so that the comparison does not depend on the order in which rows with equal search
    // text come back.
    std::sort(values.begin(), values.end());
    return values;
  }

  fs::path folder;
  IMalloc *heap = nullptr;
};

TEST_F(TbxSource, MissingFileAnswersTwoAndLeavesTheSourceUnloaded) {
  auto *source = new iExchangeTBX;
  std::u16string connection = qv::FromUtf8((folder / "none.tbx").string()) + u"?atn=de,asn=en";
  EXPECT_EQ(source->SetConnection(connection.c_str()), TBX_FILE_MISSING);
  // Execute repeats the load failure instead of reporting a general error.
  EXPECT_EQ(source->Execute(1, 0, 0), TBX_FILE_MISSING);
  int columns = 0, rows = 0;
  EXPECT_EQ(source->GetSize(&columns, &rows), E_FAIL);
  LONG index = 0;
  ULONG size = 4;
  // The size is right for a number, so the refusal comes from the missing table and not from the
  // buffer.
  EXPECT_EQ(source->GetValue(13, &index, &size), E_INVALIDARG);
  EXPECT_EQ(source->Validate(), E_FAIL);
  source->Release();
}

TEST_F(TbxSource, SecondSetConnectionReadsNothingAndLanguagesRebuildFromTheHeldDocument) {
  std::u16string path = Write("terms.tbx", kTerms);
  auto *source = new iExchangeTBX;
  std::u16string connection = path + u"?atn=de,asn=en";
  ASSERT_EQ(source->SetConnection(connection.c_str()), S_OK);
  // Kept for comparing addresses later. No reference is taken here, so it must not be used once
  // the source has replaced its table.
  iDataTable *first = source->Table();
  ASSERT_NE(first, nullptr);
  // The file changes on disk: neither the same text nor other languages read it again.
  Write("terms.tbx", Martif(Entry("x", "neu", "new")));
  ASSERT_EQ(source->SetConnection(connection.c_str()), S_OK);
  // The same address shows that an unchanged connection text does not even rebuild the table.
  EXPECT_EQ(source->Table(), first);
  // The file part stays the same and just the languages trade places, so the table has to be built
  // anew from the document already in memory.
  std::u16string swapped = path + u"?atn=en,asn=de";
  ASSERT_EQ(source->SetConnection(swapped.c_str()), S_OK);
  ASSERT_NE(source->Table(), nullptr);
  // The file on disk now holds a single entry, so a count of 5 can come only from the held
  // document.
  EXPECT_EQ(source->Table()->RowCount(), 5);  // the rows read before the change
  EXPECT_EQ(source->Execute(1, 0, 0), S_OK);
  EXPECT_EQ(source->Validate(), S_OK);
  source->Release();
}

TEST_F(TbxSource, ValuesByNumber) {
  std::u16string path = Write("terms.tbx", kTerms);
  auto *source = new iExchangeTBX;
  LONG number = 0;
  // The size goes in as the room in bytes and comes out as the bytes used, so it has to be set
  // again before each call.
  ULONG size = 4;
  EXPECT_EQ(source->GetValue(13, &number, &size), E_INVALIDARG);  // before any load
  // No entry has a "fr" term, which makes one of the two languages resolvable and the other not.
  // The number cases below depend on this.
  std::u16string connection = path + u"?atn=de,asn=fr";
  ASSERT_EQ(source->SetConnection(connection.c_str()), S_OK);
  EXPECT_EQ(source->Validate(), S_FALSE);  // no "fr" column
  struct NumberCase {
    DWORD code;
    LONG expected;
  };
  // Looked up rather than written as a constant, so the test does not depend on where the table
  // places its language columns.
  const LONG de = source->Table()->FindColumn(u"de", false);
  ASSERT_GE(de, 0);
  // Codes 13 and 14 answer the column indexes of the asn and atn languages: "fr" has no column and
  // gives -1, while "de" gives the index found above. A missing column is thus a valid value with
  // S_OK, not an error.
  for (const NumberCase &c : {NumberCase{1, 1}, {4, 1}, {18, 1}, {19, 1}, {20, 1}, {25, 0}, {13, -1}, {14, de}}) {
    size = 4;
    EXPECT_EQ(source->GetValue(c.code, &number, &size), S_OK) << c.code;
    EXPECT_EQ(number, c.expected) << c.code;
    EXPECT_EQ(size, 4u);
  }
  struct TextCase {
    DWORD code;
    std::u16string expected;
  };
  // Codes 15 and 16 answer the language names as the connection gives them, so 15 still says "fr"
  // although the table has no such column.
  for (const TextCase &c : {TextCase{15, u"fr"}, {16, u"de"}, {21, u"SourceProhibited"}, {22, u"TargetProhibited"},
                            {23, u"true"}, {24, u"true"}, {26, u"SourceCase"}, {27, u"TargetCase"}, {28, u"true"},
                            {29, u"true"}}) {
    WCHAR buffer[64] = {};
    size = sizeof buffer;
    EXPECT_EQ(source->GetValue(c.code, buffer, &size), S_OK) << c.code;
    EXPECT_EQ(std::u16string(buffer), c.expected) << c.code;
    // The size returned is in bytes and leaves out the closing zero: "fr" reports 4.
    EXPECT_EQ(size, c.expected.size() * 2) << c.code;
    // With exactly 4 bytes for "fr" the two characters would fit but the zero would not, and the
    // call must refuse.
    size = ULONG(c.expected.size() * 2);  // no room for the closing zero
    EXPECT_EQ(source->GetValue(c.code, buffer, &size), TYPE_E_BUFFERTOOSMALL) << c.code;
  }
  // Numbers below, between and above the known codes are refused.
  for (DWORD other : {0u, 2u, 17u, 30u}) EXPECT_EQ(source->GetValue(other, &number, &size), E_INVALIDARG) << other;
  source->Release();
}

TEST_F(TbxSource, FieldTypesSetTheExtraFlagsAndColumns) {
  std::string notes = "<termNote type=\"termType\">fullForm</termNote>";
  // Both terms carry the same termType note, so a field type can be found on either language side.
  std::u16string path =
      Write("notes.tbx", Martif("<termEntry id=\"n\">" + LangSet("en", Tig("valve", notes)) +
                                LangSet("de", Tig("Ventil", notes)) + "</termEntry>"));
  struct FlagCase {
    const char *name;
    std::u16string parts;
    DWORD flags;
    std::u16string column;  // a column the table must have, or empty
  };
  // The asv part sets flag 4 and the atv part sets flag 8; with both the result is 4 + 8 = 12. The
  // extra column is named after the language of its side and the note type, as in "en::termType".
  const FlagCase cases[] = {
      {"no_field_types", u"?atn=de,asn=en", 0, u""},
      {"source_field_type", u"?atn=de,asn=en,asv=termType", 4, u"en::termType"},
      {"target_field_type", u"?atn=de,atv=termType,asn=en", 8, u"de::termType"},
      {"both_field_types", u"?atn=de,atv=termType,asn=en,asv=termType", 12, u"en::termType"},
  };
  for (const FlagCase &c : cases) {
    auto *source = new iExchangeTBX;
    std::u16string connection = path + c.parts;
    ASSERT_EQ(source->SetConnection(connection.c_str()), S_OK) << c.name;
    // Masked with 12 so that other flag bits cannot disturb the comparison.
    EXPECT_EQ(source->Flags() & 12u, c.flags) << c.name;
    ASSERT_NE(source->Table(), nullptr) << c.name;
    if (!c.column.empty()) {
      EXPECT_GE(source->Table()->FindColumn(c.column.c_str(), false), 0) << c.name;
    }
    source->Release();
  }
}

// Only an expression whose first character is a space or above asks for the script filter.
TEST_F(TbxSource, ExpressionStartingWithSpaceCountsOneWithTabDoesNot) {
  std::u16string path = Write("terms.tbx", kTerms);
  struct ExpressionCase {
    const char *name;
    std::u16string parts;
    bool factory;
  };
  // The doubled backslash puts a backslash and a letter into the connection text, and the
  // connection parser turns them into the control character. A tab (9) and a line break (10) lie
  // below the space (32), so they do not count; an unconverted backslash (92) would. The last case
  // shows that scs alone does not ask for the filter either.
  const ExpressionCase cases[] = {
      {"space_first", u"?atn=de,asn=en,stf= true", true},
      {"tab_first", u"?atn=de,asn=en,stf=\"\\t true\"", false},
      {"line_break_first", u"?atn=de,asn=en,ttf=\"\\n true\"", false},
      {"case_expression_only", u"?atn=de,asn=en,scs=true", false},
  };
  for (const ExpressionCase &c : cases) {
    auto *source = new iExchangeTBX;
    std::u16string connection = path + c.parts;
    ASSERT_EQ(source->SetConnection(connection.c_str()), S_OK) << c.name;
    EXPECT_EQ(source->FilterFactory() != nullptr, c.factory) << c.name;
    // Without the filter the table must also lack the filter's column, which FindColumn reports
    // with a negative index.
    if (!c.factory) {
      EXPECT_LT(source->Table()->FindColumn(u"SourceCase", false), 0) << c.name;
    }
    source->Release();
  }
}

TEST_F(TbxSource, FileNameNeedsRoomForTheClosingZero) {
  std::u16string path = Write("terms.tbx", kTerms);
  auto *source = new iExchangeTBX;
  std::u16string connection = path + u"?atn=de,asn=en";
  ASSERT_EQ(source->SetConnection(connection.c_str()), S_OK);
  std::vector<WCHAR> buffer(path.size() + 1, 0);
  // GetFileName counts characters, unlike GetValue, which counts bytes. This count has room for
  // the path but not for its closing zero.
  ULONG count = ULONG(path.size());
  EXPECT_EQ(source->GetFileName(0, buffer.data(), &count), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(count, path.size());
  count = ULONG(path.size() + 1);
  EXPECT_EQ(source->GetFileName(0, buffer.data(), &count), S_OK);
  // On success the count leaves out the closing zero again, so it can serve directly as the string
  // length.
  EXPECT_EQ(std::u16string(buffer.data(), count), path);
  // A source has one file, so index 0 is the last valid one.
  EXPECT_EQ(source->GetFileName(1, buffer.data(), &count), E_INVALIDARG);
  source->Release();
}

TEST_F(TbxSource, FindRecordIsExactAndCaseSensitive) {
  std::u16string path = Write("terms.tbx", kTerms);
  auto *source = new iExchangeTBX;
  std::u16string connection = path + u"?atn=de,asn=en";
  ASSERT_EQ(source->SetConnection(connection.c_str()), S_OK);
  LONG en = source->Table()->FindColumn(u"en", false), de = source->Table()->FindColumn(u"de", false);
  IRecordSetQV *found = nullptr;
  ASSERT_EQ(source->FindRecord(en, u"Haus", AcceptAll, nullptr, &found), S_OK);
  // Four rows match when case is ignored, but "lower" belongs to "haus" and must stay out.
  EXPECT_EQ(Found(found, de), (std::vector<std::u16string>{u"building", u"home", u"house"}));
  found->Release();
  // When the callback drops every match, the answer is S_FALSE and the result pointer is set to
  // null, so there is nothing to release.
  EXPECT_EQ(source->FindRecord(en, u"Haus", RejectAll, nullptr, &found), S_FALSE);
  EXPECT_EQ(found, nullptr);
  // Neither a prefix nor a trailing space may match: the whole text is compared.
  EXPECT_EQ(source->FindRecord(en, u"Hau", AcceptAll, nullptr, &found), S_FALSE);
  EXPECT_EQ(source->FindRecord(en, u"Haus ", AcceptAll, nullptr, &found), S_FALSE);
  EXPECT_EQ(source->FindRecord(99, u"Haus", AcceptAll, nullptr, &found), E_INVALIDARG);
  // Another column sorts again; the first one again too.
  EXPECT_EQ(source->SortColumn(), en);
  ASSERT_EQ(source->FindRecord(de, u"tree", AcceptAll, nullptr, &found), S_OK);
  EXPECT_EQ(source->SortColumn(), de);
  EXPECT_EQ(Found(found, en), (std::vector<std::u16string>{u"Baum"}));
  found->Release();
  // Going back to the first column must sort by it again. This also finds "haus" apart from the
  // three "Haus" rows.
  ASSERT_EQ(source->FindRecord(en, u"haus", AcceptAll, nullptr, &found), S_OK);
  EXPECT_EQ(source->SortColumn(), en);
  EXPECT_EQ(Found(found, de), (std::vector<std::u16string>{u"lower"}));
  found->Release();
  source->Release();
}

TEST_F(TbxSource, RecordsAreReusedWhileNobodyHoldsThem) {
  std::u16string path = Write("terms.tbx", kTerms);
  auto *source = new iExchangeTBX;
  std::u16string connection = path + u"?atn=de,asn=en";
  ASSERT_EQ(source->SetConnection(connection.c_str()), S_OK);
  IRecordQV *first = nullptr, *second = nullptr;
  ASSERT_EQ(source->GetRecord(&first), S_OK);
  // Kept as an address for the comparison below; the reference itself is given back on the next
  // line.
  IRecordQV *seen = first;
  first->Release();
  ASSERT_EQ(source->MoveTo(1), S_OK);
  ASSERT_EQ(source->GetRecord(&second), S_OK);
  EXPECT_EQ(second, seen);  // rebound
  ASSERT_EQ(source->MoveTo(2), S_OK);
  ASSERT_EQ(source->GetRecord(&first), S_OK);
  // The record from row 1 is still referenced, so the source has to hand out another object
  // instead of rebinding that one.
  EXPECT_NE(first, second);  // still held
  LONG de = source->Table()->FindColumn(u"de", false);
  EXPECT_EQ(Value(second, de), u"tree");  // keeps its values
  first->Release();
  second->Release();
  // Five rows have the positions 0 to 4, so 5 is just past the end. The position is then invalid,
  // and GetRecord fails rather than repeating the last row.
  EXPECT_EQ(source->MoveTo(5), S_FALSE);
  EXPECT_EQ(source->GetRecord(&first), E_FAIL);

  // A search result's record still held after the next GetRecord is emptied.
  IRecordSetQV *found = nullptr;
  ASSERT_EQ(source->FindRecord(de, u"house", AcceptAll, nullptr, &found), S_OK);
  IRecordQV *held = nullptr, *next = nullptr;
  ASSERT_EQ(found->GetRecord(&held), S_OK);
  // Asks again at the same position while held is still referenced. Unlike the source, which
  // leaves a held record alone, the search result takes the values away from the earlier record.
  ASSERT_EQ(found->GetRecord(&next), S_OK);
  HRESULT answer = S_OK;
  Value(held, 0, &answer);
  // An emptied record has no fields, so even field 0 is out of range. The object itself stays
  // alive and still needs its Release.
  EXPECT_EQ(answer, E_INVALIDARG);
  EXPECT_EQ(Value(next, de), u"house");
  held->Release();
  next->Release();
  found->Release();

  IRecordQV *empty = nullptr;
  // A new record starts without fields, and the source takes no records back: adding and updating
  // both answer E_NOTIMPL.
  ASSERT_EQ(source->NewRecord(&empty), S_OK);
  Value(empty, 0, &answer);
  EXPECT_EQ(answer, E_INVALIDARG);
  EXPECT_EQ(source->AddRecord(empty), E_NOTIMPL);
  EXPECT_EQ(source->UpdateRecord(empty), E_NOTIMPL);
  empty->Release();
  source->Release();
}

TEST_F(TbxSource, LanguageRecordsNameFieldsInFirstAppearanceOrder) {
  std::string first = "<termNote type=\"termType\">fullForm</termNote><termNote type=\"usage\">first</termNote>"
                      "<termNote type=\"usage\">second</termNote>";
  std::string other = "<termNote type=\"gender\">n</termNote>";
  // The second entry has no "de" term and a different note type, so the "en" rows differ in the
  // fields they fill.
  std::u16string path = Write("fields.tbx", Martif("<termEntry id=\"a\">" + LangSet("en", Tig("valve", first)) +
                                                   LangSet("de", Tig("Ventil")) + "</termEntry><termEntry id=\"b\">" +
                                                   LangSet("en", Tig("hose", other)) + "</termEntry>"));
  auto *source = new iExchangeTBX;
  std::u16string connection = path + u"?atn=de,asn=en";
  ASSERT_EQ(source->SetConnection(connection.c_str()), S_OK);
  IQVXmlDocument *doc = nullptr;
  ASSERT_EQ(source->GetDocument(&doc), S_OK);
  auto *set = new iRecordSetTBXtree(doc, u"en");
  int columns = 0, rows = 0;
  ASSERT_EQ(set->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(rows, 2);
  std::vector<std::u16string> names;
  for (int c = 0; c < columns; ++c) names.push_back(set->GetColumnTitle(c));
  // termType and usage come from the first term and gender from the second. The repeated usage
  // adds no second column.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"termType", u"usage", u"gender"}));
  IRecordQV *record = nullptr;
  ASSERT_EQ(set->GetRecord(&record), S_OK);
  EXPECT_EQ(Value(record, 0), u"fullForm");
  EXPECT_EQ(Value(record, 1), u"second");  // the last of a repeated type
  // The first term has no gender note. The field still reads successfully as empty text, since a
  // failed read would give "(none)".
  EXPECT_EQ(Value(record, 2), u"");
  record->Release();
  // The column comes first, then the row: column 2 is gender and row 1 is "hose".
  EXPECT_EQ(std::u16string(set->GetText(2, 1)), u"n");
  set->Release();
  // A language that does not occur in the document gives an empty set with S_OK, not an error.
  auto *none = new iRecordSetTBXtree(doc, u"fr");
  ASSERT_EQ(none->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 0);
  EXPECT_EQ(rows, 0);
  none->Release();
  doc->Release();
  source->Release();
}

// The script filter's language objects hand out the records of their language.
TEST_F(TbxSource, LanguageObjectsOfTheFilterGiveTheLanguageRecords) {
  std::u16string path = Write("terms.tbx", kTerms);
  auto *source = new iExchangeTBX;
  std::u16string connection = path + u"?atn=de,asn=en";
  ASSERT_EQ(source->SetConnection(connection.c_str()), S_OK);
  IQVScriptFilterDispatch *rows = nullptr;
  ASSERT_EQ(source->QueryHostInterface(IID_IQVScriptFilterDispatch, reinterpret_cast<void **>(&rows)), S_OK);
  // One object from the source side and one from the target side. Each language has a term in all
  // five entries, so both counts are 5.
  for (const auto &[kind, count] : {std::pair<const GUID *, ULONG>{&GUID_SourceTermFilter, 5},
                                    {&GUID_TargetProhibited, 5}}) {
    IDispatch *side = nullptr;
    ASSERT_EQ(rows->GetRowObject(*kind, &side), S_OK);
    IRecordSetQV *records = nullptr;
    // The same language object answers for the record set and, further down, for the table
    // interface; each pointer carries its own reference.
    ASSERT_EQ(side->QueryInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&records)), S_OK);
    ULONG n = 0;
    EXPECT_EQ(records->GetRecordCount(&n), S_OK);
    EXPECT_EQ(n, count);
    records->Release();
    ITableDataW *table = nullptr;
    EXPECT_EQ(side->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table)), S_OK);
    if (table) table->Release();
    side->Release();
  }
  rows->Release();
  source->Release();
}

// The document is written to the file it was read from, through a file beside it; a failed
// save is answered and leaves the file as it was.
TEST_F(TbxSource, SaveDocumentWritesTheFileReadSafely) {
  std::u16string path = Write("terms.tbx", kTerms);
  std::u16string elsewhere = qv::FromUtf8((folder / "other.tbx").string());
  auto *source = new iExchangeTBX;
  std::u16string connection = path + u"?atn=de,asn=en";
  ASSERT_EQ(source->SetConnection(connection.c_str()), S_OK);
  IQVXmlDocument *doc = nullptr;
  ASSERT_EQ(source->GetDocument(&doc), S_OK);
  // The edited file part names another file; the loaded document still belongs to the first.
  source->EditedConnection().SetFileName(elsewhere.c_str());
  // A document whose save fails, so the target must keep its old bytes. This runs before the good
  // save, while the file still equals kTerms.
  auto *refusing = new CRefusingDocument;
  EXPECT_TRUE(FAILED(source->SaveDocument(refusing)));
  refusing->Release();
  EXPECT_EQ(FileBytes((folder / "terms.tbx").string()), kTerms);
  EXPECT_EQ(source->SaveDocument(doc), S_OK);
  EXPECT_FALSE(fs::exists(folder / "other.tbx"));
  EXPECT_EQ(FileBytes((folder / "terms.tbx").string()), Saved(doc));
  // Exactly one entry is left in the folder: neither the failed nor the successful save leaves its
  // side file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  doc->Release();
  source->Release();
}

// Adds a plug-in object to the folder and heap of the base fixture. It is made after them and
// released before them.
class TbxPlugIn : public TbxSource {
 protected:
  void SetUp() override {
    TbxSource::SetUp();
    plugin = new iExchangeTBXPlugIn;
  }
  void TearDown() override {
    plugin->Release();
    TbxSource::TearDown();
  }
  // Opens a source and passes its reference to the caller, who must release it. EXPECT is used
  // because the fatal ASSERT macros do not compile in a function that returns a value.
  IUnknown *Open(const std::u16string &connection) {
    IUnknown *source = nullptr;
    EXPECT_EQ(plugin->OpenSource(connection.c_str(), IID_IUnknown, reinterpret_cast<void **>(&source)), S_OK);
    return source;
  }
  iExchangeTBXPlugIn *plugin = nullptr;
};

TEST_F(TbxPlugIn, RegistryKeepsOneSourcePerExactText) {
  std::u16string lower = Write("terms.tbx", kTerms);
  // The two names differ only in case. Where the file system ignores case they are one file, and
  // the equal content keeps both connections loadable either way.
  std::u16string upper = Write("TERMS.tbx", kTerms);
  IUnknown *a = Open(lower + u"?atn=de,asn=en");
  IUnknown *b = Open(upper + u"?atn=de,asn=en");
  IUnknown *again = Open(lower + u"?atn=de,asn=en");
  // The second open of the same text returns the registered object with a further reference, hence
  // the three releases at the end.
  EXPECT_EQ(a, again);
  EXPECT_NE(a, b);
  EXPECT_EQ(plugin->OpenCount(), 2u);
  // A missing file is never registered.
  IUnknown *missing = reinterpret_cast<IUnknown *>(1);
  std::u16string none = qv::FromUtf8((folder / "none.tbx").string());
  // The plug-in answers a plain E_FAIL here, not the TBX_FILE_MISSING that the source itself
  // gives.
  EXPECT_EQ(plugin->OpenSource(none.c_str(), IID_IUnknown, reinterpret_cast<void **>(&missing)), E_FAIL);
  EXPECT_EQ(plugin->OpenCount(), 2u);
  // Two sources brought to one connection leave one registered.
  IExchangeDataInfo *info = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)), S_OK);
  // The parts stand in another order than in the text that opened a, yet both count as one
  // connection. The registry therefore compares the connection as the source holds it, not the raw
  // text passed in.
  std::u16string same = lower + u"?asn=en,atn=de";
  ASSERT_EQ(info->SetConnection(same.c_str()), S_OK);
  info->Release();
  EXPECT_EQ(plugin->OpenCount(), 1u);
  // The source that dropped out of the registry is still alive through the reference held here, so
  // all three pointers are released as usual.
  a->Release();
  b->Release();
  again->Release();
}

TEST_F(TbxPlugIn, SaveModeReachesEverySourceOnLoad) {
  std::u16string path = Write("terms.tbx", kTerms);
  // Both sources are opened before the settings load, so the new mode has to be passed on to
  // sources that already exist.
  IUnknown *a = Open(path + u"?atn=de,asn=en");
  IUnknown *b = Open(path + u"?atn=en,asn=de");
  IQVXmlDocument *made = nullptr;
  ASSERT_EQ(CreateModuleObject(IID_IQVXmlDocument, reinterpret_cast<void **>(&made)), S_OK);
  Ptr<IQVXmlDocument> settings(made);
  Ptr<IStream> stream(StreamOf("<qvtbxex><val Name=\"saveopt\">3</val></qvtbxex>"));
  ASSERT_EQ(settings->Load(stream, 0), S_OK);
  Ptr<IQVXmlNode> element(TbxRootElement(settings));
  plugin->OnLoadValues(settings, element);
  EXPECT_EQ(plugin->SaveMode(), 3);
  for (IUnknown *source : {a, b}) {
    void *self = nullptr;
    // This interface id yields the iExchangeTBX object itself, which is what makes the cast from
    // void pointer valid. The query adds a reference, released after the check.
    ASSERT_EQ(source->QueryInterface(IID_TbxExchangeIdentity, &self), S_OK);
    EXPECT_EQ(static_cast<iExchangeTBX *>(self)->SaveMode(), 3);
    static_cast<iExchangeTBX *>(self)->Release();
  }
  a->Release();
  b->Release();
}

TEST_F(TbxPlugIn, FiltersAndChoosingTheCurrentFile) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(plugin->GetExtension(0, heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"tbx");
  heap->Free(text);
  // Index 0 is the single extension; the next index ends the list with E_FAIL, while a null heap
  // is an invalid argument.
  EXPECT_EQ(plugin->GetExtension(1, heap, &text, &length), E_FAIL);
  EXPECT_EQ(plugin->GetExtension(0, nullptr, &text, &length), E_INVALIDARG);
  ASSERT_EQ(plugin->GetTypeName(heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"TBX file");
  heap->Free(text);

  std::u16string path = Write("terms.tbx", kTerms);
  std::u16string other = Write("other.tbx", kTerms);
  // The answer must be queued before ChooseSource opens the dialog. Choosing the current file
  // again counts as no change and gives S_FALSE, the same answer as a cancelled dialog.
  qvtest::ui::QueueFileDialogAnswer(path);
  EXPECT_EQ(plugin->ChooseSource(nullptr, heap, path.c_str(), &text, &length), S_FALSE);
  qvtest::ui::QueueFileDialogAnswer(other);
  ASSERT_EQ(plugin->ChooseSource(nullptr, heap, path.c_str(), &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), other);
  heap->Free(text);
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  EXPECT_EQ(plugin->ChooseSource(nullptr, heap, path.c_str(), &text, &length), S_FALSE);
  // Leaves no queued answer behind for a later test.
  qvtest::ui::ClearCommonDialogAnswers();
}

}  // namespace

namespace {

// Threads that ask for a module object at the same time, from a fresh module table, each get
// one, and the table is made once (a bounded number of rounds).
TEST(TbxModules, FirstUseFromSeveralThreads) {
  UseBuildModules();
  for (int round = 0; round < 8; ++round) {
    // Throws the module table away so that every round runs through the first use again; otherwise
    // only round 0 would test it.
    CloseTbxModules();
    // A starting gate: each thread counts down and then spins until the count is 0, so the four
    // calls begin close together. The number must equal the number of threads, or they would wait
    // forever.
    std::atomic<int> waiting{4};
    // Each thread writes only its own element, so no lock is needed. Starting from E_FAIL keeps an
    // unwritten slot from passing as success.
    std::vector<HRESULT> answers(4, E_FAIL);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while earlier threads are
    // running. The rest is captured by reference and outlives the threads, which are joined within
    // the round.
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        IQVXmlDocument *doc = nullptr;
        answers[size_t(t)] = CreateModuleObject(IID_IQVXmlDocument, reinterpret_cast<void **>(&doc));
        if (doc) doc->Release();
      });
    // All threads must have ended before the answers are read and before the next round closes the
    // table.
    for (auto &thread : threads) thread.join();
    for (HRESULT hr : answers) EXPECT_EQ(hr, S_OK) << round;
  }
}

}  // namespace
