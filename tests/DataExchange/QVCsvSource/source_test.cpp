// The CSV data source in-process: record numbering ("dr", "hr"), records, values, edits in
// record numbers, and saving (header only, a refused file, Execute with and without changes).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <cstring>
#include <vector>
#include <sys/stat.h>
#include <interfaces/logfile.h>
#include "filters.h"
#include "objects/alloc.h"
#include "source.h"
#include "streams/streammem.h"
#include "support/test_env.h"
#include "win32/sync.h"
#include "win32/wstring.h"
#include <win32/qvtest.h>

namespace {

namespace fs = std::filesystem;

// A UTF-16 file with byte-order mark, lines joined by CR LF.
void WriteUtf16(const fs::path &path, const std::vector<std::u16string> &lines) {
  // The mark is an ordinary code unit at the front, so it is written in the same byte order as the
  // text that follows.
  std::u16string text = u"\ufeff";
  // CR LF follows every line, the last one too, which is why the expected file texts below also
  // end in a line break.
  for (const auto &line : lines) text += line + u"\r\n";
  // The stream is a temporary: it is closed at the end of this statement, so the file is complete
  // on disk before a test opens it. The size is in bytes, two for each code unit.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(text.data()),
                                              std::streamsize(text.size() * 2));
}

// Gives back the whole file with its byte-order mark and line ends, so a comparison also catches a
// lost mark or a changed line end. A file that cannot be opened reads as an empty text.
std::u16string ReadUtf16(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep the compiler from reading this line as a
  // function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text;
}

std::u16string U16(const fs::path &path) { return qv::FromUtf8(path.string()); }

// One header line and four data rows. With "?dr=2" the row Begriff is skipped and the records are
// house = 0, tree = 1, stone = 2, the numbers used in most tests. "approved" occurs twice, "draft"
// once.
const std::vector<std::u16string> kTerms = {u"Term;Status;Note", u"Begriff;Stand;Notiz", u"house;approved;a",
                                            u"tree;draft;b", u"stone;approved;c"};

// These tests run without the script filter: no module is found.
const WCHAR *NoModule(int, const WCHAR *, WCHAR *) { return nullptr; }

// Each test gets its own folder with a new terms.csv and a source that is created but not yet
// opened. A test that releases the source itself must set the pointer to null, or TearDown would
// release it a second time.
class CsvSource : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the choice is in place before any source is
  // created.
  static void SetUpTestSuite() { SetCsvModuleCandidates(&NoModule); }
  void SetUp() override {
    folder = qvtest::FreshFolder("csvsource");
    file = folder / "terms.csv";
    WriteUtf16(file, kTerms);
    source = new iExchangeCSV;
  }
  void TearDown() override {
    if (source) source->Release();
  }
  // The parts are appended to the path as they stand, for example "?dr=2&hr=1"; an empty text
  // opens the file with the default numbering.
  HRESULT Open(const std::u16string &parts) {
    std::u16string text = U16(file) + parts;
    return source->SetConnection(text.c_str());
  }
  // The column comes first, then the record. The text is copied, so the result stays valid when
  // the table changes afterwards.
  std::u16string Cell(int column, int record) { return source->GetText(column, record); }
  // Reads a numbered value as a LONG. If the call fails without writing, -99 comes back, so the
  // caller's comparison fails as well as the check in here.
  LONG Integer(DWORD code) {
    LONG value = -99;
    ULONG size = sizeof value;
    EXPECT_EQ(source->GetValue(code, &value, &size), S_OK) << code;
    return value;
  }
  fs::path folder, file;
  iExchangeCSV *source = nullptr;
};

// One connection and what it must show. The records are counted after the skipped rows: "?dr=3"
// leaves 4 - 2 = 2 of the four data rows, and record 0 is then tree.
struct NumberingCase {
  const char *name;
  const WCHAR *parts;
  int records;
  const WCHAR *first;  // column 0 of record 0 (null: no records)
  const WCHAR *title;  // title of column 1
};

// "dr" moves record 0 and "hr" picks the row the titles come from, each without touching the
// other: "?dr=3" keeps the title Status, while "hr=1" turns it into Stand. A headline row past the
// end falls back to the header line.
TEST_F(CsvSource, RecordNumberingByFirstDataRowAndHeadlineRow) {
  const NumberingCase cases[] = {
      {"defaults", u"", 4, u"Begriff", u"Status"},
      {"first_data_row_3", u"?dr=3", 2, u"tree", u"Status"},
      {"data_after_a_headline", u"?dr=2&hr=1", 3, u"house", u"Stand"},
      {"headline_past_the_end", u"?hr=9", 4, u"Begriff", u"Status"},
      {"first_data_row_past_the_end", u"?dr=9", 0, nullptr, u"Status"},
      {"first_data_row_0_reads_as_1", u"?dr=0", 4, u"Begriff", u"Status"},
  };
  // The same source is opened again for each case, so a new connection must fully replace the
  // numbering of the one before.
  for (const NumberingCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(c.parts), S_OK);
    int columns = 0, rows = 0;
    ASSERT_EQ(source->GetSize(&columns, &rows), S_OK);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows, c.records);
    ULONG count = 0;
    EXPECT_EQ(source->GetRecordCount(&count), S_OK);
    EXPECT_EQ(count, ULONG(c.records));
    if (c.first) {
      EXPECT_EQ(Cell(0, 0), c.first);
    }
    EXPECT_EQ(Cell(0, c.records), u"");  // past the last record
    EXPECT_EQ(std::u16string(source->GetColumnTitle(1)), c.title);
    // Column 3 is one past the last. The answer is an empty text and not null, otherwise building
    // the string here would fail.
    EXPECT_EQ(std::u16string(source->GetColumnTitle(3)), u"");
  }
  // A header line alone: no records, the header's names.
  WriteUtf16(file, {u"Term;Status"});
  ASSERT_EQ(Open(u""), S_OK);
  // Starts at 9 so that the 0 expected below must have been written by the call.
  ULONG count = 9;
  EXPECT_EQ(source->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(std::u16string(source->GetColumnTitle(1)), u"Status");
  EXPECT_EQ(source->MoveTo(0), E_FAIL);
}

// Walks the records from a set position, then checks that a record object stands apart from the
// table it was read from.
TEST_F(CsvSource, RecordsAreWalkedAndReadByField) {
  ASSERT_EQ(Open(u"?dr=2&hr=1"), S_OK);
  // Texts handed out by the source and its records are allocated with the caller's allocator, and
  // the caller must free them with the same one.
  IMalloc *heap = new iMallocHeap;
  WCHAR *name = nullptr;
  ULONG length = 0;
  // Field names come from the file's header line, not the headline row.
  ASSERT_EQ(source->GetFieldName(1, heap, &name, &length), S_OK);
  // The text is built from pointer and length, so the length must count characters without a
  // terminator.
  EXPECT_EQ(std::u16string(name, length), u"Status");
  heap->Free(name);
  EXPECT_EQ(source->GetFieldName(3, heap, &name, &length), S_FALSE);  // no computed fields
  // Sets the position from which GetNextRecord starts; each call then hands out one record and
  // moves on, until the answer is no longer S_OK.
  ASSERT_EQ(source->MoveTo(0), S_OK);
  std::vector<std::u16string> terms;
  IRecordQV *record = nullptr;
  while (source->GetNextRecord(&record) == S_OK) {
    WCHAR *text = nullptr;
    ASSERT_EQ(record->GetValue(0, heap, &text, &length), S_OK);
    terms.emplace_back(text, length);
    heap->Free(text);
    // Each record handed out carries a reference for the caller, so it is released in every round.
    record->Release();
  }
  // Begriff is missing here because "dr=2" makes house the first record.
  EXPECT_EQ(terms, (std::vector<std::u16string>{u"house", u"tree", u"stone"}));
  // A record keeps its values when the table is read again.
  ASSERT_EQ(source->MoveTo(1), S_OK);
  // Position 1 is tree, whose status is draft.
  ASSERT_EQ(source->GetRecord(&record), S_OK);
  // Nothing is unsaved, so the refresh reads the file again and replaces the rows from which the
  // record was made.
  ASSERT_EQ(source->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0), S_OK);
  WCHAR *text = nullptr;
  ASSERT_EQ(record->GetValue(1, heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"draft");
  heap->Free(text);
  // A field number past the columns is answered with S_FALSE, not with an error code.
  EXPECT_EQ(record->SetValue(9, u"x", 1), S_FALSE);
  record->Release();
  heap->Release();
}

// Cell writes: a change, an equal text, out of range.
TEST_F(CsvSource, SetTextAnswersByWhatItDid) {
  ASSERT_EQ(Open(u"?dr=2"), S_OK);
  // Record 0 is house, which already has this status. An equal text is no change, so the unsaved
  // flag must stay 0 and no needless save follows.
  EXPECT_EQ(source->SetText(1, 0, u"approved"), S_FALSE);
  EXPECT_EQ(Integer(EXCHANGE_VALUE_UNSAVED), 0);
  EXPECT_EQ(source->SetText(1, 0, u"rejected"), S_OK);
  EXPECT_EQ(Integer(EXCHANGE_VALUE_UNSAVED), 1);
  EXPECT_EQ(Cell(1, 0), u"rejected");
  // Three columns and three records: index 3 is the first one out of range in both directions.
  EXPECT_EQ(source->SetText(3, 0, u"x"), E_INVALIDARG);
  EXPECT_EQ(source->SetText(0, 3, u"x"), E_INVALIDARG);
  EXPECT_EQ(source->SetText(0, 0, nullptr), E_POINTER);
}

// The own cell operations: SetCell answers what it did; a source that goes writes its edits.
TEST_F(CsvSource, CellsAndUnsavedEditsAtTheEnd) {
  ASSERT_EQ(Open(u"?dr=2"), S_OK);
  // SetCell counts records like SetText: record 0 is house, although the table row before it is
  // Begriff.
  EXPECT_EQ(source->SetCell(1, 0, u"approved"), S_FALSE);
  EXPECT_EQ(source->SetCell(1, 0, u"rejected"), S_OK);
  EXPECT_EQ(source->SetCell(1, 9, u"x"), E_INVALIDARG);
  IMalloc *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  ASSERT_EQ(source->GetCell(1, 0, heap, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"rejected");
  heap->Free(text);
  // Reading one past the last record answers E_FAIL, while writing out of range above answers
  // E_INVALIDARG.
  EXPECT_EQ(source->GetCell(1, 3, heap, &text), E_FAIL);
  EXPECT_EQ(source->GetCell(1, 0, nullptr, &text), E_INVALIDARG);
  heap->Release();
  // This drops the last reference. No Execute was called, so the changed status can reach the file
  // only through the save made while the source goes.
  source->Release();
  source = nullptr;
  EXPECT_EQ(ReadUtf16(file), u"\ufeffTerm;Status;Note\r\nBegriff;Stand;Notiz\r\nhouse;rejected;a\r\n"
                             u"tree;draft;b\r\nstone;approved;c\r\n");
}

// Records added, changed and removed, in record numbers; added ones reach the file on saving.
TEST_F(CsvSource, RecordsAddedUpdatedAndRemoved) {
  // A new record is added first, then tree is changed and house removed by their record numbers.
  // The single refresh at the end writes all three edits.
  ASSERT_EQ(Open(u"?dr=2"), S_OK);
  IRecordQV *fresh = nullptr;
  ASSERT_EQ(source->NewRecord(&fresh), S_OK);
  // The last argument is the number of characters without the terminator: 3 for "oak".
  EXPECT_EQ(fresh->SetValue(0, u"oak", 3), S_OK);
  EXPECT_EQ(fresh->SetValue(2, u"d", 1), S_OK);
  EXPECT_EQ(fresh->SetValue(3, u"x", 1), S_FALSE);  // past the value count
  EXPECT_EQ(source->AddRecord(fresh), S_OK);
  // The caller may let go of the record as soon as it is added: its values still appear in the
  // file below.
  fresh->Release();
  EXPECT_EQ(source->AddRecord(nullptr), E_INVALIDARG);
  IRecordQV *record = nullptr;
  ASSERT_EQ(source->MoveTo(1), S_OK);
  ASSERT_EQ(source->GetRecord(&record), S_OK);
  // Updating with an unchanged record answers S_FALSE, in the same way as writing an equal cell
  // text.
  EXPECT_EQ(source->UpdateRecord(record), S_FALSE);  // nothing differs
  EXPECT_EQ(record->SetValue(1, u"approved", 8), S_OK);
  EXPECT_EQ(source->UpdateRecord(record), S_OK);
  record->Release();
  // Record 0 is table row 1. Taking the record number for a row number would delete Begriff, and
  // the file check below would show it.
  ASSERT_EQ(source->MoveTo(0), S_OK);
  ASSERT_EQ(source->GetRecord(&record), S_OK);
  EXPECT_EQ(source->RemoveRecord(record), S_OK);  // house, not the line before it
  EXPECT_EQ(source->RemoveRecord(record), E_INVALIDARG);  // the record is gone
  record->Release();
  EXPECT_EQ(source->RemoveRecord(nullptr), E_INVALIDARG);
  // With edits waiting, the refresh writes the file. The added record comes last, and the field
  // that was not set stays empty: "oak;;d".
  ASSERT_EQ(source->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0), S_OK);
  EXPECT_EQ(ReadUtf16(file), u"\ufeffTerm;Status;Note\r\nBegriff;Stand;Notiz\r\ntree;approved;b\r\n"
                             u"stone;approved;c\r\noak;;d\r\n");
}

// A project package takes the file and puts it elsewhere; the source reads it from there.
TEST_F(CsvSource, PackageFileNameAndFileType) {
  // The package interface hands out the path of the file and accepts a new one; the file type
  // interface names the extension.
  ASSERT_EQ(Open(u"?dr=2"), S_OK);
  IPreparePack *pack = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IPreparePack, reinterpret_cast<void **>(&pack)), S_OK);
  EXPECT_EQ(pack->Begin(1), S_OK);
  WCHAR small[4];
  // On the way in, the size is the room in characters; on success it comes back as the length of
  // the path without the terminator. Four characters cannot hold the path.
  ULONG size = 4;
  EXPECT_EQ(pack->GetFileName(0, small, &size), TYPE_E_BUFFERTOOSMALL);
  WCHAR name[512];
  size = 512;
  ASSERT_EQ(pack->GetFileName(0, name, &size), S_OK);
  EXPECT_EQ(std::u16string(name), U16(file));
  EXPECT_EQ(size, U16(file).size());
  EXPECT_EQ(pack->GetFileName(1, name, &size), E_INVALIDARG);
  fs::path moved = folder / "moved.csv";
  WriteUtf16(moved, {u"Term;Status", u"x;y", u"elm;approved"});
  // The new file is read at once, and the numbering of the connection stays: "dr=2" skips the row
  // x;y, so record 0 is elm. The watched path must move along with it.
  EXPECT_EQ(pack->SetFileName(0, U16(moved).c_str()), S_OK);
  EXPECT_EQ(Cell(0, 0), u"elm");
  EXPECT_EQ(std::u16string(source->WatchedPath()), U16(moved));
  pack->Release();
  IExchangeDataFileBased *type = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IExchangeDataFileBased, reinterpret_cast<void **>(&type)), S_OK);
  IMalloc *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(type->GetExtension(0, heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"csv");
  heap->Free(text);
  // There is one extension, at index 0; the next index is refused.
  EXPECT_EQ(type->GetExtension(1, heap, &text, &length), E_INVALIDARG);
  ASSERT_EQ(type->GetTypeName(heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"csv Table files");
  heap->Free(text);
  heap->Release();
  type->Release();
}

// Values are read and written by number with a size in bytes. The checks cover the size rules, the
// text values, and columns chosen by name.
TEST_F(CsvSource, NumberedValues) {
  ASSERT_EQ(Open(u""), S_OK);
  for (DWORD code : {1u, 4u, 18u, 20u, 32u}) EXPECT_EQ(Integer(code), 1) << code;
  EXPECT_EQ(Integer(EXCHANGE_VALUE_SEPARATOR), LONG(u';'));
  LONG space = u' ';
  // A space is accepted as a value, but the separator then reads back as 0.
  EXPECT_EQ(source->SetValue(EXCHANGE_VALUE_SEPARATOR, &space, sizeof space), S_OK);
  EXPECT_EQ(Integer(EXCHANGE_VALUE_SEPARATOR), 0);
  // A size of 2 bytes does not fit a LONG, so the value is refused and not read in part.
  EXPECT_EQ(source->SetValue(EXCHANGE_VALUE_SOURCE_COLUMN, &space, 2), E_INVALIDARG);
  const WCHAR status[] = u"Status";
  // Text sizes are in bytes without the terminator: sizeof counts 7 units or 14 bytes for
  // "Status", so 12 are passed. Choosing the column by name also sets the column number.
  EXPECT_EQ(source->SetValue(EXCHANGE_VALUE_TARGET_COLUMN_NAME, status, sizeof status - 2), S_OK);
  EXPECT_EQ(Integer(EXCHANGE_VALUE_TARGET_COLUMN), 1);
  // Names compare exactly, so this one matches no column. The call still succeeds, and the column
  // number becomes -1.
  const WCHAR other[] = u"status";
  EXPECT_EQ(source->SetValue(EXCHANGE_VALUE_TARGET_COLUMN_NAME, other, sizeof other - 2), S_OK);
  EXPECT_EQ(Integer(EXCHANGE_VALUE_TARGET_COLUMN), -1);
  WCHAR title[16] = {};
  // Four bytes are too few for "Term". The failed call reports the room needed, (4 + 1) * 2 = 10
  // bytes with the terminator; the successful one reports the 8 bytes of text.
  ULONG size = 4;
  EXPECT_EQ(source->GetValue(EXCHANGE_VALUE_SOURCE_COLUMN_NAME, title, &size), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, 10u);
  size = sizeof title;
  EXPECT_EQ(source->GetValue(EXCHANGE_VALUE_SOURCE_COLUMN_NAME, title, &size), S_OK);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::u16string(title), u"Term");
  // A known code without a value answers E_FAIL; an unknown code such as 99 answers E_INVALIDARG.
  EXPECT_EQ(source->GetValue(EXCHANGE_VALUE_SOURCE_PROHIBITED_FIELD, title, &size), E_FAIL);
  EXPECT_EQ(source->GetValue(99, title, &size), E_INVALIDARG);
}

// With a first data row above 1, rows found and written are records: the line written is
// the record's, never a line before the first record.
TEST_F(CsvSource, FindRowsAndSetFieldValueWorkInRecordNumbers) {
  ASSERT_EQ(Open(u"?dr=2&hr=1"), S_OK);
  IExchangeDataModify *modify = nullptr;
  ASSERT_EQ(source->GetObject(EXCHANGE_OBJECT_MODIFY, IID_IExchangeDataModify, reinterpret_cast<void **>(&modify)),
            S_OK);
  // Released and fetched again below, so the object must be obtainable more than once from the
  // same source.
  modify->Release();
  EXPECT_EQ(source->GetObject(EXCHANGE_OBJECT_MODIFY, IID_IUnknown, reinterpret_cast<void **>(&modify)),
            E_NOINTERFACE);
  ASSERT_EQ(source->GetObject(EXCHANGE_OBJECT_MODIFY, IID_IExchangeDataModify, reinterpret_cast<void **>(&modify)),
            S_OK);
  EXCHANGE_ROWS rows{};
  // A null term is left out of the search, so only the source term counts. tree is table row 2 but
  // record 1.
  ASSERT_EQ(modify->FindRows(u"tree", nullptr, &rows), S_OK);
  EXPECT_EQ(rows.first, 1u);
  EXPECT_EQ(rows.count, 1u);
  EXPECT_EQ(modify->FindRows(u"Begriff", nullptr, &rows), E_FAIL);  // the headline row is no record
  // house and stone match, records 0 and 2. The count is the number of matches, 2, although the
  // two lines are not neighbours in the file.
  EXPECT_EQ(modify->FindRows(nullptr, u"approved", &rows), S_OK);
  EXPECT_EQ(rows.first, 0u);
  EXPECT_EQ(rows.count, 2u);
  // Both terms exist, but not in one record, so there is no match.
  EXPECT_EQ(modify->FindRows(u"house", u"draft", &rows), E_FAIL);
  // Searched again because the range was used for other searches in between; the writes below must
  // go to tree.
  ASSERT_EQ(modify->FindRows(u"tree", nullptr, &rows), S_OK);
  EXPECT_EQ(modify->SetFieldValue(&rows, u"Status", u"approved"), S_OK);
  // An unknown field name adds a column at the end. The other lines get an empty field there, so
  // they end in a separator in the saved file.
  EXPECT_EQ(modify->SetFieldValue(&rows, u"Source", u"web"), S_OK);  // a new column
  EXPECT_EQ(modify->SetFieldValue(&rows, u"", u"x"), S_FALSE);
  // First record 3 with a count of 1: the first range that lies outside the three records.
  EXCHANGE_ROWS past{3, 1};
  EXPECT_EQ(modify->SetFieldValue(&past, u"Status", u"x"), E_INVALIDARG);
  modify->Release();
  ASSERT_EQ(source->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0), S_OK);
  EXPECT_EQ(Integer(EXCHANGE_VALUE_UNSAVED), 0);
  EXPECT_EQ(ReadUtf16(file), u"\ufeffTerm;Status;Note;Source\r\nBegriff;Stand;Notiz;\r\nhouse;approved;a;\r\n"
                             u"tree;approved;b;web\r\nstone;approved;c;\r\n");
}

// Column edits on a table whose target column is Note. The refused calls run first and must leave
// no trace; then two columns are removed and the column numbers must follow.
TEST_F(CsvSource, ColumnsRemovedAndRenamed) {
  ASSERT_EQ(Open(u"?dr=2&hr=1"), S_OK);
  IExchangeDataModify *modify = nullptr;
  ASSERT_EQ(source->GetObject(EXCHANGE_OBJECT_MODIFY, IID_IExchangeDataModify, reinterpret_cast<void **>(&modify)),
            S_OK);
  // The target column is set to 2 so that removing Status, column 1, has to shift it.
  LONG third = 2;
  ULONG size = sizeof third;
  ASSERT_EQ(source->SetValue(EXCHANGE_VALUE_TARGET_COLUMN, &third, size), S_OK);  // Note
  EXCHANGE_ROWS rows{0, 1};
  EXCHANGE_ROWS past{3, 1}, none{0, 0};
  // Lambdas without captures convert to plain function pointers, so each refused call can stand in
  // the table beside its answer. All get the same three ranges and use the one they need.
  const struct {
    const char *what;
    HRESULT answer;
    HRESULT (*run)(IExchangeDataModify *, EXCHANGE_ROWS *, EXCHANGE_ROWS *, EXCHANGE_ROWS *);
  } refused[] = {
      {"remove without confirmation", E_INVALIDARG,
       [](IExchangeDataModify *m, EXCHANGE_ROWS *r, EXCHANGE_ROWS *, EXCHANGE_ROWS *) {
         return m->RemoveColumn(r, u"Status", FALSE);
       }},
      {"remove an unknown column", E_INVALIDARG,
       [](IExchangeDataModify *m, EXCHANGE_ROWS *r, EXCHANGE_ROWS *, EXCHANGE_ROWS *) {
         return m->RemoveColumn(r, u"status", TRUE);
       }},
      {"remove without rows", E_POINTER,
       [](IExchangeDataModify *m, EXCHANGE_ROWS *, EXCHANGE_ROWS *, EXCHANGE_ROWS *) {
         return m->RemoveColumn(nullptr, u"Status", TRUE);
       }},
      {"rename past the records", E_INVALIDARG,
       [](IExchangeDataModify *m, EXCHANGE_ROWS *, EXCHANGE_ROWS *p, EXCHANGE_ROWS *) {
         return m->RenameColumn(p, u"Status", u"State");
       }},
      {"rename no rows", E_INVALIDARG,
       [](IExchangeDataModify *m, EXCHANGE_ROWS *, EXCHANGE_ROWS *, EXCHANGE_ROWS *n) {
         return m->RenameColumn(n, u"Status", u"State");
       }},
      {"rename an unknown column", S_FALSE,
       [](IExchangeDataModify *m, EXCHANGE_ROWS *r, EXCHANGE_ROWS *, EXCHANGE_ROWS *) {
         return m->RenameColumn(r, u"Missing", u"State");
       }},
      {"rename to nothing", E_POINTER,
       [](IExchangeDataModify *m, EXCHANGE_ROWS *r, EXCHANGE_ROWS *, EXCHANGE_ROWS *) {
         return m->RenameColumn(r, u"Status", nullptr);
       }},
  };
  // A column name that is not found is an error for a removal but only S_FALSE for a rename, since
  // then nothing needed doing.
  for (const auto &c : refused) EXPECT_EQ(c.run(modify, &rows, &past, &none), c.answer) << c.what;
  EXPECT_EQ(Integer(EXCHANGE_VALUE_UNSAVED), 0);  // nothing refused changed the table

  // The range names record 0 alone, yet the column goes from the whole table: the saved file has
  // no trace of it in any line.
  EXPECT_EQ(modify->RemoveColumn(&rows, u"Status", TRUE), S_OK);
  EXPECT_EQ(Integer(EXCHANGE_VALUE_UNSAVED), 1);
  EXPECT_EQ(Integer(EXCHANGE_VALUE_TARGET_COLUMN), 1);  // Note moved one to the left
  // Column 1 is now Note, and record 1 is tree, so the cell reads b.
  EXPECT_EQ(Cell(1, 1), u"b");
  EXPECT_EQ(std::u16string(source->GetColumnTitle(1)), u"Notiz");
  // The rename changes the name in the header line; the title checked above comes from the
  // headline row.
  EXPECT_EQ(modify->RenameColumn(&rows, u"Note", u"Remark"), S_OK);
  EXPECT_EQ(modify->RemoveColumn(&rows, u"Note", TRUE), E_INVALIDARG);  // known only by its new name
  // The target column is now Remark, so b counts as the target term of tree.
  ASSERT_EQ(modify->FindRows(u"tree", u"b", &rows), S_OK);
  EXPECT_EQ(rows.first, 1u);
  EXPECT_EQ(modify->RemoveColumn(&rows, u"Remark", TRUE), S_OK);
  EXPECT_EQ(Integer(EXCHANGE_VALUE_TARGET_COLUMN), -1);  // its column is gone
  // Without a target column the search fails, even though only a source term is given.
  EXPECT_EQ(modify->FindRows(u"tree", nullptr, &rows), E_FAIL);
  modify->Release();
  ASSERT_EQ(source->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0), S_OK);
  EXPECT_EQ(ReadUtf16(file), u"\ufeffTerm\r\nBegriff\r\nhouse\r\ntree\r\nstone\r\n");
}

// An added record waits outside the table rows until it is saved. Removing a column must cut its
// values too: wall, empty, d becomes wall, d. Otherwise the last line would keep three fields
// under two columns.
TEST_F(CsvSource, RemovingAColumnKeepsAddedRecordsInLine) {
  ASSERT_EQ(Open(u""), S_OK);
  IRecordQV *record = nullptr;
  ASSERT_EQ(source->NewRecord(&record), S_OK);
  ASSERT_EQ(record->SetValue(0, u"wall", 4), S_OK);
  ASSERT_EQ(record->SetValue(2, u"d", 1), S_OK);
  ASSERT_EQ(source->AddRecord(record), S_OK);  // waits as a pending row
  record->Release();
  IExchangeDataModify *modify = nullptr;
  ASSERT_EQ(source->GetObject(EXCHANGE_OBJECT_MODIFY, IID_IExchangeDataModify, reinterpret_cast<void **>(&modify)),
            S_OK);
  EXCHANGE_ROWS rows{0, 1};
  EXPECT_EQ(modify->RemoveColumn(&rows, u"Status", TRUE), S_OK);
  modify->Release();
  ASSERT_EQ(source->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0), S_OK);
  EXPECT_EQ(ReadUtf16(file), u"\ufeffTerm;Note\r\nBegriff;Notiz\r\nhouse;a\r\ntree;b\r\nstone;c\r\nwall;d\r\n");
}

// A memory stream holding the bytes, read from its start.
IStream *StreamOf(const std::u16string &text) {
  IStream *stream = nullptr;
  EXPECT_EQ(CreateStreamOnMemory(nullptr, &stream), S_OK);
  ULONG written = 0;
  stream->Write(text.data(), ULONG(text.size() * 2), &written);
  // Writing leaves the position at the end; without the move back to the start, a reader would
  // find nothing.
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  return stream;
}

// Finds the length by seeking to the end, halves it to get code units, then goes back to the start
// to read. The position the stream had before is not kept.
std::u16string StreamText(IStream *stream) {
  LARGE_INTEGER start{};
  ULARGE_INTEGER end{};
  stream->Seek(start, STREAM_SEEK_END, &end);
  std::u16string text(size_t(end.QuadPart / 2), u'\0');
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  stream->Read(text.data(), ULONG(text.size() * 2), &read);
  return text;
}

// Covers the calls that count table rows instead of records, saving to and loading from a stream,
// and closing. The file on disk must stay as it was through all of it.
TEST_F(CsvSource, StreamsRowsAndClose) {
  ASSERT_EQ(Open(u"?dr=2"), S_OK);
  ULONG rows = 0, row = 0;
  ASSERT_EQ(source->GetRowCount(&rows), S_OK);
  EXPECT_EQ(rows, 4u);  // every line after the header line, the one before the first record too
  ASSERT_EQ(source->AppendRow(&row), S_OK);
  // The answer is the index of the new row in the table: four rows before, so the new one is 4.
  EXPECT_EQ(row, 4u);
  EXPECT_EQ(Integer(EXCHANGE_VALUE_UNSAVED), 1);
  ASSERT_EQ(source->GetRowCount(&rows), S_OK);
  EXPECT_EQ(rows, 5u);
  // Record number = table row - (dr - 1), here 4 - 1 = 3.
  EXPECT_EQ(source->SetCell(0, 3, u"moss"), S_OK);  // record 3 is the new table row 4
  EXPECT_EQ(source->AppendRow(nullptr), E_POINTER);

  IStream *out = StreamOf(u"");
  EXPECT_EQ(source->SaveToStream(out), S_OK);
  EXPECT_EQ(StreamText(out), u"\ufeffTerm;Status;Note\r\nBegriff;Stand;Notiz\r\nhouse;approved;a\r\n"
                             u"tree;draft;b\r\nstone;approved;c\r\nmoss;;\r\n");
  out->Release();
  EXPECT_EQ(Integer(EXCHANGE_VALUE_UNSAVED), 1);  // a stream is no save of the file
  EXPECT_EQ(source->SaveToStream(nullptr), E_POINTER);

  // This text uses commas, so the columns are only split correctly if the separator is found from
  // the text that is loaded.
  IStream *in = StreamOf(u"\ufeffA,B\r\n1,2\r\n3,4\r\n");
  ASSERT_EQ(source->LoadFromStream(in), S_OK);
  in->Release();
  // Loading replaces the table together with its unsaved edits, so the added row moss is gone.
  EXPECT_EQ(Integer(EXCHANGE_VALUE_UNSAVED), 0);
  ASSERT_EQ(source->GetRowCount(&rows), S_OK);
  EXPECT_EQ(rows, 2u);
  EXPECT_EQ(std::u16string(source->GetColumnTitle(1)), u"B");

  // A stream without text is refused, but the old table does not survive it: the row count below
  // is 0 and there are no columns.
  IStream *empty = StreamOf(u"");
  EXPECT_EQ(source->LoadFromStream(empty), E_FAIL);
  empty->Release();
  EXPECT_EQ(source->LoadFromStream(nullptr), E_POINTER);
  ASSERT_EQ(source->GetRowCount(&rows), S_OK);
  EXPECT_EQ(rows, 0u);
  EXPECT_EQ(source->AppendRow(&row), E_FAIL);  // no columns to give a row
  IStream *refused = StreamOf(u"");
  EXPECT_EQ(source->SaveToStream(refused), E_FAIL);  // never a table without columns
  refused->Release();

  // Closing must not write the now empty table over the file.
  source->Close();
  EXPECT_EQ(Integer(EXCHANGE_VALUE_UNSAVED), 0);
  // The file itself was never written.
  EXPECT_EQ(ReadUtf16(file), u"\ufeffTerm;Status;Note\r\nBegriff;Stand;Notiz\r\nhouse;approved;a\r\n"
                             u"tree;draft;b\r\nstone;approved;c\r\n");
}

// The name at the enumerator's position. "(none)" stands for any answer but S_OK, so a missing
// property can be told from one with an empty text.
std::u16string Current(IPropertyENUM *properties, IMalloc *heap) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (properties->GetCurrent(heap, &text, &length) != S_OK) return u"(none)";
  std::u16string name(text, length);
  heap->Free(text);
  return name;
}

// The value of a property by its name, with the same "(none)" for a failed lookup.
std::u16string ByName(IPropertyENUM *properties, const WCHAR *name, IMalloc *heap) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (properties->GetByName(name, heap, &text, &length) != S_OK) return u"(none)";
  std::u16string value(text, length);
  heap->Free(text);
  return value;
}

// Every column that is neither source nor target acts as a property of a term pair. The test goes
// from listing the names to looking up values, and ends with the lifetime of an enumerator.
TEST_F(CsvSource, PropertyColumnsAndTheirValuesForATermPair) {
  ASSERT_EQ(Open(u"?dr=2"), S_OK);
  EXPECT_EQ(Integer(EXCHANGE_VALUE_ENTRY_PROPERTIES), 1);
  EXPECT_EQ(Integer(EXCHANGE_VALUE_PAIR_PROPERTIES), 1);
  IMalloc *heap = new iMallocHeap;
  IPropertyENUM *entry = nullptr, *pairs = nullptr;
  // Starts as a pointer that is not null, so the check below proves that a refused call clears it.
  void *refused = reinterpret_cast<void *>(1);
  EXPECT_EQ(source->GetObject(EXCHANGE_OBJECT_ENTRY_PROPERTIES, IID_IUnknown, &refused), E_INVALIDARG);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(source->GetObject(EXCHANGE_OBJECT_SOURCE_PROPERTIES, IID_IPropertyENUM, &refused), E_INVALIDARG);
  ASSERT_EQ(source->GetObject(EXCHANGE_OBJECT_ENTRY_PROPERTIES, IID_IPropertyENUM, reinterpret_cast<void **>(&entry)),
            S_OK);
  EXPECT_EQ(entry->Reset(), S_FALSE);  // the entry has no properties
  EXPECT_EQ(Current(entry, heap), u"(none)");
  entry->Release();

  ASSERT_EQ(source->GetObject(EXCHANGE_OBJECT_TARGET_PROPERTIES, IID_IPropertyENUM, reinterpret_cast<void **>(&pairs)),
            S_OK);
  // Reset goes to the first name. Next past the last one answers S_FALSE, and a further Next stays
  // at the end.
  EXPECT_EQ(pairs->Reset(), S_OK);
  EXPECT_EQ(Current(pairs, heap), u"Note");  // every column but Term (source) and Status (target)
  EXPECT_EQ(pairs->Next(), S_FALSE);
  EXPECT_EQ(Current(pairs, heap), u"(none)");
  EXPECT_EQ(pairs->Next(), S_FALSE);
  EXPECT_EQ(ByName(pairs, u"Note", heap), u"(none)");  // empty terms match no record

  IPropertiesOfItem *items = nullptr;
  // The enumerator also gives access to the lookup by terms, which is how values for a given pair
  // are reached.
  ASSERT_EQ(pairs->QueryInterface(IID_IPropertiesOfItem, reinterpret_cast<void **>(&items)), S_OK);
  const struct {
    const WCHAR *sourceTerm, *targetTerm, *name;
    const char16_t *value;
  } cases[] = {
      {u"tree", u"draft", u"Note", u"b"},
      {u"stone", u"approved", u"Note", u"c"},
      {u"tree", u"draft", u"note", u"(none)"},          // titles compare exactly
      {u"tree", u"approved", u"Note", u"(none)"},       // the terms of no common record
      {u"Begriff", u"Stand", u"Note", u"(none)"},       // the line before the first record is none
      {u"", u"draft", u"Note", u"(none)"},
  };
  for (const auto &c : cases) {
    IPropertyENUM *first = nullptr, *term = nullptr;
    // Two enumerators come back: the first for the entry, which is empty, the second for the term
    // pair. Both belong to the caller.
    ASSERT_EQ(items->GetTermProperties(c.sourceTerm, c.targetTerm, &first, &term), S_OK);
    EXPECT_EQ(first->Reset(), S_FALSE);
    EXPECT_EQ(term->Reset(), S_OK);
    // The name is listed for each pair, even one without a record; only the lookup of the value
    // fails then.
    EXPECT_EQ(Current(term, heap), u"Note");
    EXPECT_EQ(ByName(term, c.name, heap), std::u16string(c.value)) << qv::ToUtf8(c.sourceTerm) << " " << qv::ToUtf8(c.name);
    first->Release();
    term->Release();
  }
  IPropertyENUM *first = nullptr, *term = nullptr;
  EXPECT_EQ(items->GetTermProperties(nullptr, u"x", &first, &term), E_POINTER);
  EXPECT_EQ(items->GetTermProperties(u"x", u"x", &first, nullptr), E_POINTER);
  // The enumerator keeps its source alive.
  ASSERT_EQ(items->GetTermProperties(u"house", u"approved", &first, &term), S_OK);
  // Everything but the last enumerator is released, the fixture's source included. The value can
  // still be read only if that enumerator holds its own reference.
  items->Release();
  pairs->Release();
  first->Release();
  source->Release();
  source = nullptr;
  EXPECT_EQ(ByName(term, u"Note", heap), u"a");
  term->Release();
  heap->Release();
}

// With a headline row, a property has two names: the list gives Note from the header line, while
// values are looked up by the title Notiz. Passing a listed name to the lookup therefore finds
// nothing here.
TEST_F(CsvSource, PropertyValuesAreFoundByTheColumnTitles) {
  ASSERT_EQ(Open(u"?dr=2&hr=1"), S_OK);
  IPropertyENUM *pairs = nullptr;
  ASSERT_EQ(source->GetObject(EXCHANGE_OBJECT_TARGET_PROPERTIES, IID_IPropertyENUM, reinterpret_cast<void **>(&pairs)),
            S_OK);
  IPropertiesOfItem *items = nullptr;
  ASSERT_EQ(pairs->QueryInterface(IID_IPropertiesOfItem, reinterpret_cast<void **>(&items)), S_OK);
  IMalloc *heap = new iMallocHeap;
  IPropertyENUM *first = nullptr, *term = nullptr;
  ASSERT_EQ(items->GetTermProperties(u"tree", u"draft", &first, &term), S_OK);
  term->Reset();
  EXPECT_EQ(Current(term, heap), u"Note");             // the field name: the header line
  EXPECT_EQ(ByName(term, u"Notiz", heap), u"b");       // the title: the headline row
  EXPECT_EQ(ByName(term, u"Note", heap), u"(none)");
  first->Release();
  term->Release();
  items->Release();
  pairs->Release();
  heap->Release();
}

// Builds a table in memory, from columns to rows to cells, and writes it to a new path. It also
// checks the calls refused along the way and what the table looks like after each.
TEST_F(CsvSource, ExportWritesANewFileFromATermList) {
  void *none = reinterpret_cast<void *>(1);
  EXPECT_EQ(source->QueryInterface(IID_IExchangeDataExport, &none), E_NOINTERFACE);  // the plain source
  auto *made = new iExchangeCSVExport;
  IExchangeDataExport *exporter = nullptr;
  ASSERT_EQ(made->QueryInterface(IID_IExchangeDataExport, reinterpret_cast<void **>(&exporter)), S_OK);
  // The exporter pointer holds the remaining reference, so made stays usable until exporter is
  // released near the end.
  made->Release();
  const fs::path target = folder / "export.csv";
  const std::u16string connection = U16(target) + u"?dr=1";
  EXPECT_EQ(exporter->Export(connection.c_str()), E_FAIL);  // never a file without columns
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(exporter->Export(nullptr), E_POINTER);
  // A repeated name and an empty one among four: two columns must come out, Source and Target.
  const WCHAR *names[] = {u"Source", u"Target", u"Source", u""};
  EXPECT_EQ(exporter->AddColumns(names, 0), E_INVALIDARG);
  EXPECT_EQ(exporter->AddColumns(nullptr, 1), E_POINTER);
  ASSERT_EQ(exporter->AddColumns(names, 4), S_OK);  // each name once, the empty one not at all
  ULONG row = 0;
  for (const char16_t *term : {u"Haus", u"Baum", u"Stein"}) {
    ASSERT_EQ(made->AppendRow(&row), S_OK);
    // No first data row is set, so the row index from AppendRow can be used as the record number.
    ASSERT_EQ(made->SetCell(0, int(row), term), S_OK);
  }
  // The text contains the separator, so it must be quoted in the file or it would read back as two
  // fields.
  ASSERT_EQ(made->SetCell(1, 0, u"house; big"), S_OK);
  // Removes Baum. Two rows are left, so index 2, valid a moment ago, is now past the end.
  EXPECT_EQ(made->DeleteRow(1), S_OK);
  EXPECT_EQ(made->DeleteRow(2), E_INVALIDARG);
  EXPECT_EQ(made->DeleteRow(-1), E_INVALIDARG);

  // The folder "missing" does not exist, so the file cannot be created.
  const fs::path refused = folder / "missing" / "export.csv";
  const std::u16string refusedConnection = U16(refused);
  EXPECT_TRUE(FAILED(exporter->Export(refusedConnection.c_str())));
  EXPECT_TRUE(made->IsModified());  // the failure keeps the changes

  ASSERT_EQ(exporter->Export(connection.c_str()), S_OK);
  EXPECT_FALSE(made->IsModified());
  EXPECT_EQ(ReadUtf16(target), u"\ufeffSource;Target\r\nHaus;\"house; big\"\r\nStein;\r\n");
  IMalloc *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(made->GetConnection(heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), connection);  // the export's connection is the source's
  heap->Free(text);
  heap->Release();

  // Clearing also resets the modified state, so the release that follows has no changes to save
  // and leaves the exported file as it is.
  EXPECT_EQ(exporter->Clear(), S_OK);
  EXPECT_EQ(made->ColumnCount(), 0u);
  EXPECT_FALSE(made->IsModified());
  exporter->Release();
  EXPECT_EQ(ReadUtf16(target), u"\ufeffSource;Target\r\nHaus;\"house; big\"\r\nStein;\r\n");  // nothing rewritten
}

// Match callbacks for FindRecord: 0 accepts the record and goes on, 1 ends the search. With
// StopAtOnce the first match is already refused, so nothing is found.
int TakeAll(const WCHAR *, const WCHAR *, void *) { return 0; }
int StopAtOnce(const WCHAR *, const WCHAR *, void *) { return 1; }

// The terms of a found set, walked with GetNextRecord.
std::vector<std::u16string> FoundTerms(IRecordSetQV *found) {
  std::vector<std::u16string> terms;
  IMalloc *heap = new iMallocHeap;
  IRecordQV *record = nullptr;
  // The walk begins at the set's current position, so it is put on the first record beforehand.
  found->MoveTo(0);
  while (found->GetNextRecord(&record) == S_OK) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (record->GetValue(0, heap, &text, &length) == S_OK) terms.emplace_back(text, length);
    heap->Free(text);
    record->Release();
  }
  heap->Release();
  return terms;
}

// Searches sort and cover only the records: never a line before the first record nor the
// headline row; afterwards the source still offers its records.
TEST_F(CsvSource, FindRecordSearchesTheRecordsOnly) {
  // Five data rows, Begriff first and the rest out of order, so that sorting would show in the
  // results.
  WriteUtf16(file, {u"Term;Status", u"Begriff;Stand", u"tree;draft", u"house;approved", u"oak;approved",
                    u"ash;draft"});
  struct Case {
    const char *name;
    const WCHAR *parts;
    LONG field;
    const WCHAR *text;
    PFN_RECORD_MATCH match;
    HRESULT result;
    std::vector<std::u16string> terms;
  } cases[] = {
      {"equal_run", u"?dr=2&hr=1", 1, u"approved", &TakeAll, S_OK, {u"house", u"oak"}},
      {"no_callback_file_order_kept", u"?dr=2&hr=1", 1, u"draft", nullptr, S_OK, {u"tree", u"ash"}},
      {"headline_row_before_the_records", u"?dr=2&hr=1", 0, u"Begriff", &TakeAll, S_FALSE, {}},
      {"headline_row_among_the_records", u"?hr=1", 0, u"Begriff", &TakeAll, S_FALSE, {}},
      {"first_equal_refused", u"?dr=2", 1, u"draft", &StopAtOnce, S_FALSE, {}},
      {"missing", u"?dr=2", 0, u"elm", &TakeAll, S_FALSE, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(c.parts), S_OK);
    IRecordSetQV *found = nullptr;
    EXPECT_EQ(source->FindRecord(c.field, c.text, c.match, nullptr, &found), c.result);
    // The pointer starts as null and is released only when a set was handed out.
    if (found) {
      EXPECT_EQ(FoundTerms(found), c.terms);
      found->Release();
    }
    ULONG count = 0;
    source->GetRecordCount(&count);
    // Four records with "dr=2", all five rows with "?hr=1" alone. The comparison builds a string,
    // so it compares texts and not addresses.
    EXPECT_EQ(count, ULONG(c.parts == std::u16string(u"?hr=1") ? 5 : 4));  // the view is rebuilt
  }
  // Sorted by the searched field; the headline row stays where it is.
  ASSERT_EQ(Open(u"?hr=1"), S_OK);
  IRecordSetQV *found = nullptr;
  ASSERT_EQ(source->FindRecord(0, u"oak", &TakeAll, nullptr, &found), S_OK);
  found->Release();
  std::vector<std::u16string> order;
  // Begriff stays at record 0 as the headline row; the other four follow in the order of their
  // terms.
  for (int r = 0; r < 5; ++r) order.push_back(Cell(0, r));
  EXPECT_EQ(order, (std::vector<std::u16string>{u"Begriff", u"ash", u"house", u"oak", u"tree"}));
  EXPECT_EQ(Integer(EXCHANGE_VALUE_UNSAVED), 0);  // sorting is no change of the table
  EXPECT_EQ(source->FindRecord(2, u"x", &TakeAll, nullptr, &found), E_INVALIDARG);
}

// Without unsaved edits a refresh takes the file as the newer side and reads it. "dr=2" still
// applies, so record 0 is oak, after the skipped row x;y.
TEST_F(CsvSource, ExecuteRereadsTheFileWhenNothingChanged) {
  ASSERT_EQ(Open(u"?dr=2"), S_OK);
  WriteUtf16(file, {u"Term;Status", u"x;y", u"oak;approved"});
  ASSERT_EQ(source->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0), S_OK);
  EXPECT_EQ(Cell(0, 0), u"oak");
  EXPECT_EQ(source->Execute(2, 0, 0), E_INVALIDARG);
}

// A refused file: the failure is answered, the old file stays, the changes stay unsaved.
TEST_F(CsvSource, SaveFailureKeepsTheOldFileAndTheChanges) {
  ASSERT_EQ(Open(u""), S_OK);
  // No "dr" here: record 0 is Begriff and record 1 is house.
  ASSERT_EQ(source->SetText(0, 1, u"home"), S_OK);
  std::u16string before = ReadUtf16(file);
  // Taking away the write permission is what makes the save fail; the file can still be read for
  // the comparison.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  EXPECT_TRUE(FAILED(source->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0)));
  EXPECT_EQ(ReadUtf16(file), before);
  EXPECT_EQ(Integer(EXCHANGE_VALUE_UNSAVED), 1);
  chmod(file.c_str(), 0644);
  // The same save succeeds once writing is allowed, which shows that the edit outlived the
  // failure.
  EXPECT_EQ(source->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0), S_OK);
  EXPECT_EQ(Integer(EXCHANGE_VALUE_UNSAVED), 0);
}

// A host with a log that keeps what is written to it.
class CLogHost : public ILogFile {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_ILogFile)) return E_NOINTERFACE;
    *ppv = static_cast<ILogFile *>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  // Only counts and deletes nothing, because the host lives on the test's stack. The count must be
  // back at 1 when the source is gone.
  ULONG Release() override { return --references; }
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override {
    // Keeps entries up to level 10 and drops the others. The text is taken by its count, so it
    // needs no terminator.
    if (level <= 10) errors.append(text, static_cast<size_t>(count));
    return S_OK;
  }
  ULONG references = 1;
  std::u16string errors;
};

// The last save at tear-down: when it fails, the host's log names the file.
TEST_F(CsvSource, AFailedSaveAtTearDownIsLogged) {
  // Declared before the source is released and still alive after it, since the source writes to
  // the log while it goes.
  CLogHost host;
  source->SetHost(&host);
  ASSERT_EQ(Open(u""), S_OK);
  ASSERT_EQ(source->SetText(0, 1, u"home"), S_OK);
  std::u16string before = ReadUtf16(file);
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  // Release has no way to report a failed save, so the log is the only place where it can be seen.
  source->Release();
  source = nullptr;
  chmod(file.c_str(), 0644);
  EXPECT_EQ(ReadUtf16(file), before);
  EXPECT_NE(host.errors.find(U16(file)), std::u16string::npos) << qv::ToUtf8(host.errors);
  EXPECT_EQ(host.references, 1u);
}

// A table without rows is written as its header: deleting every row is not undone.
TEST_F(CsvSource, HeaderOnlyTableIsWritten) {
  WriteUtf16(file, {u"Term;Status"});
  ASSERT_EQ(Open(u""), S_OK);
  // The answer is the index of the column: two exist, so the new one is 2. Adding it is a change,
  // so the refresh below writes the file instead of reading it.
  ASSERT_EQ(source->EnsureColumn(u"Note"), 2);
  ASSERT_EQ(source->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0), S_OK);
  EXPECT_EQ(ReadUtf16(file), u"\ufeffTerm;Status;Note\r\n");
  // Never a file without columns.
  iExchangeCSV *empty = new iExchangeCSV;
  EXPECT_EQ(empty->SaveToFile(U16(folder / "none.csv").c_str()), E_FAIL);
  EXPECT_FALSE(fs::exists(folder / "none.csv"));
  empty->Release();
}

// Waits (bounded) for change notices until the condition holds.
template <class F>
bool NoticeUntil(HANDLE notice, F condition) {
  // The condition is tested before each wait, since the change may already be there. A wait lasts
  // up to a second; timeouts are tolerated in the first eleven rounds, and a later one ends the
  // loop. Without any notice that makes about twelve seconds.
  for (int i = 0; i < 20; ++i) {
    if (condition()) return true;
    if (WaitForSingleObject(notice, 1000) != WAIT_OBJECT_0 && i > 10) break;
  }
  return condition();
}

// A rewrite of the file by another program is reloaded; edits not yet saved are not dropped.
TEST_F(CsvSource, WatchReloadsTheFileUnlessItHasUnsavedEdits) {
  // An auto-reset event, not set at first: each successful wait uses up one notice.
  HANDLE notice = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  source->SetChangeNotice(notice);
  ASSERT_EQ(Open(u"?dr=2"), S_OK);
  EXPECT_TRUE(source->Running());
  WriteUtf16(file, {u"Term;Status", u"x;y", u"oak;approved"});
  // Waits for the content and not for a single notice, because one rewrite may be noticed more
  // than once or before it is complete.
  EXPECT_TRUE(NoticeUntil(notice, [&] { return Cell(0, 0) == u"oak"; }));
  ASSERT_EQ(source->SetText(0, 0, u"elm"), S_OK);
  WriteUtf16(file, {u"Term;Status", u"x;y", u"ash;approved", u"yew;draft"});
  // The notice comes even though the reload is held back; record 0 must still be the unsaved elm,
  // not ash from the file.
  ASSERT_EQ(WaitForSingleObject(notice, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(Cell(0, 0), u"elm");
  LONG unsaved = 0;
  ULONG size = sizeof unsaved;
  EXPECT_EQ(source->GetValue(EXCHANGE_VALUE_UNSAVED, &unsaved, &size), S_OK);
  EXPECT_EQ(unsaved, 1);
  // The source lives on until TearDown, so it must forget the event before the handle is closed.
  source->SetChangeNotice(nullptr);
  CloseHandle(notice);
}

// With a grid window the texts it paints are the table's own: a change of the file is
// reloaded on the window's thread (when it handles its messages), never under a paint from
// the watch thread.
TEST_F(CsvSource, WatchReloadRunsOnTheGridWindowsThread) {
  HANDLE notice = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  source->SetChangeNotice(notice);
  ASSERT_EQ(Open(u"?dr=2"), S_OK);
  ITableEdit *edit = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_ITableEdit, reinterpret_cast<void **>(&edit)), S_OK);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 300, 200};
  // The grid belongs to the thread that creates it, so its messages wait until this test handles
  // them.
  ASSERT_EQ(edit->Create(WS_CHILD | WS_VISIBLE, 0, parent, &area), S_OK);
  const std::u16string before = Cell(0, 0);
  WriteUtf16(file, {u"Term;Status", u"x;y", u"oak;approved"});
  // The watch thread only asks: nothing changes while this thread handles no messages.
  EXPECT_NE(WaitForSingleObject(notice, 1500), WAIT_OBJECT_0);
  EXPECT_EQ(Cell(0, 0), before);
  bool reloaded = false;
  // Up to 100 rounds of handling messages and waiting 100 ms, about ten seconds at most. Both must
  // alternate: the reload runs while messages are handled, and the notice tells that it is done.
  for (int i = 0; i < 100 && !reloaded; ++i) {
    qvtest::ui::Pump();
    reloaded = WaitForSingleObject(notice, 100) == WAIT_OBJECT_0;
  }
  EXPECT_TRUE(reloaded);
  EXPECT_EQ(Cell(0, 0), u"oak");
  edit->Release();
  DestroyWindow(parent);
  source->SetChangeNotice(nullptr);
  CloseHandle(notice);
}

// The source goes while its watch may be handling a change: the thread is waited for.
TEST_F(CsvSource, StopWhileTheHandlerRuns) {
  // Release follows the rewrite at once, so the watch thread may be anywhere in its work; three
  // rounds vary the timing. There is no result to compare: the test fails by crashing or hanging.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Open(u""), S_OK);
    WriteUtf16(file, {u"Term;Status", u"round" + std::u16string(1, char16_t(u'0' + i)) + u";x"});
    source->Release();
    // Gives the next round its source and leaves one for TearDown after the last.
    source = new iExchangeCSV;
  }
}

// A failed open separates two things: the connection in use still names the file that was read,
// while GetConnection returns the text last given.
TEST_F(CsvSource, ConnectionIsKeptWhenTheFileCannotBeRead) {
  ASSERT_EQ(Open(u"?dr=2"), S_OK);
  std::u16string missing = U16(folder / "missing.csv");
  EXPECT_EQ(source->SetConnection(missing.c_str()), E_FAIL);
  EXPECT_EQ(std::u16string(source->CurrentConnection().GetMainText()), U16(file));
  // The table stays; its numbering follows the edited connection, which has no "dr" now.
  EXPECT_EQ(Cell(0, 1), u"house");
  IMalloc *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(source->GetConnection(heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), missing);  // the connection as last given
  heap->Free(text);
  heap->Release();
}

// Without the script filter, a connection with expressions offers no records.
TEST_F(CsvSource, ExpressionsWithoutTheScriptFilterGiveNoRecords) {
  // The expression is percent-encoded in the connection and must come back decoded, as the last
  // check shows. None of the four rows has the status x, so a working filter would keep them all;
  // the count of 0 comes from the filter being absent.
  ASSERT_EQ(Open(u"?stf=Status%20!%3D%20%22x%22"), S_OK);
  ULONG count = 9;
  EXPECT_EQ(source->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(std::u16string(source->CurrentConnection().GetValue(u"stf")), u"Status != \"x\"");
}

}  // namespace
