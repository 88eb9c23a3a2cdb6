// CSV tables: encodings on read, separator detection, quoting, the last line without a
// line end, the exact bytes of a save, and saves that fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <win32/error.h>
#include <win32/file.h>
#include <win32/wstring.h>
#include "csv/csvio.h"
#include "streams/streammem.h"
#include "support/test_env.h"
#include "support/test_names.h"

namespace {
using namespace std::string_literals;

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Fixture(const char *name) { return ReadFile(std::string(QV_TEST_DATA "/csv/") + name); }

IStream *StreamOf(const std::string &bytes) {
  IStream *stream = nullptr;
  CreateStreamOnMemory(nullptr, &stream);
  ULONG written = 0;
  stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

HRESULT LoadBytes(dbcsvIO &table, const std::string &bytes) {
  IStream *stream = StreamOf(bytes);
  HRESULT hr = table.Load(stream);
  stream->Release();
  return hr;
}

// UTF-16LE bytes of a text, with a byte-order mark.
std::string Utf16(const std::u16string &text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

std::string SaveBytes(dbcsvIO &table, WCHAR separator = 0, HRESULT *result = nullptr) {
  iMallocHeap *heap = new iMallocHeap;
  iStreamMem *mem = new iStreamMem(heap, nullptr);
  heap->Release();
  HRESULT hr = table.Save(mem, separator);
  if (result) *result = hr;
  ULONG size = 0;
  BYTE *data = mem->GetBuffer(&size);
  std::string out(reinterpret_cast<const char *>(data), size);
  mem->Release();
  return out;
}

// The table as rows of UTF-8 fields, the header first.
std::vector<std::vector<std::string>> Rows(const dbcsvIO &table) {
  std::vector<std::vector<std::string>> rows(1);
  for (UINT c = 0; c < table.ColumnCount(); ++c) rows[0].push_back(qv::ToUtf8(table.Name(c)));
  for (UINT r = 0; r < table.RowCount(); ++r) {
    rows.emplace_back();
    for (UINT c = 0; c < table.ColumnCount(); ++c) rows.back().push_back(qv::ToUtf8(table.Cell(r, c)));
  }
  return rows;
}

using Table = std::vector<std::vector<std::string>>;
const Table kTerms = {{"Term", "Translation", "Note"},
                      {"Haus", "house", "a \"big\" one"},
                      {"Straße", "street", "multi\r\nline"},
                      {"Größe", "size", ""},
                      {"€uro", "euro", "naïve"}};

class CsvEncoding : public testing::TestWithParam<const char *> {};

// Every encoding gives the same table, the last field of the unterminated last line
// included, and saves to the same UTF-16LE bytes with CR LF.
TEST_P(CsvEncoding, ReadsTheSameTableAndSavesTheExpectedBytes) {
  dbcsvIO table(nullptr, nullptr);
  ASSERT_EQ(LoadBytes(table, Fixture(GetParam())), S_OK);
  EXPECT_EQ(table.Separator(), u';');
  EXPECT_EQ(Rows(table), kTerms);
  EXPECT_EQ(SaveBytes(table), Fixture("terms_saved.csv"));
}

INSTANTIATE_TEST_SUITE_P(Files, CsvEncoding,
                         testing::Values("terms_utf16le.csv", "terms_utf16be.csv", "terms_utf8_bom.csv",
                                         "terms_utf8.csv", "terms_ansi.csv", "terms_saved.csv"),
                         qvtest::ByPath);

struct SeparatorCase {
  const char16_t *firstLine;
  char16_t separator;
};

TEST(Csv, DetectsTheSeparatorFromTheFirstLine) {
  const SeparatorCase cases[] = {
      {u"a;b;c,d,e,f", u','},            // three "," beat two ";"
      {u"a;b\tc", u';'},                 // a tie of ";" and tab goes to ";"
      {u"a\tb\tc;d", u'\t'},
      {u"a:b:c,d", u':'},
      {u"a:b;c", u';'},                  // ";" beats ":" on a tie
      {u"abc", u';'},                    // none: the table's separator stays
      {u"\"x,y,z\";w", u';'},            // characters inside quotes do not count
      {u"a,b\r\nc;d;e;f", u','},         // only the first line counts
  };
  for (const SeparatorCase &c : cases) {
    dbcsvIO table(nullptr, nullptr);
    LoadBytes(table, Utf16(c.firstLine));
    EXPECT_EQ(table.Separator(), c.separator) << qv::ToUtf8(c.firstLine);
  }
  dbcsvIO kept(nullptr, nullptr);
  kept.SetSeparator('|');
  LoadBytes(kept, Utf16(u"a|b"));
  EXPECT_EQ(kept.Separator(), u'|');
}

struct ParseCase {
  std::u16string text;
  Table rows;
};

TEST(Csv, ParsesQuotingLineEndsAndShortRows) {
  const ParseCase cases[] = {
      {u"h1;h2\r\n\"a\"\"b\";\"x;y\"", {{"h1", "h2"}, {"a\"b", "x;y"}}},
      {u"h1;h2\n\"multi\nline\";z\n", {{"h1", "h2"}, {"multi\nline", "z"}}},
      {u"h1;h2;h3\r\nonly\r\n", {{"h1", "h2", "h3"}, {"only", "", ""}}},
      {u"h1;h2\r\na;b;dropped\r\n", {{"h1", "h2"}, {"a", "b"}}},
      {u"h1;h2\r\n\r\nlast;x", {{"h1", "h2"}, {"", ""}, {"last", "x"}}},
      {u"h1;h2\r\nskip\"in\"after;y", {{"h1", "h2"}, {"in", "y"}}},  // text around quotes is passed over
      {u"h1;h2\r\n\"open;to the end", {{"h1", "h2"}, {"open;to the end", ""}}},
      {u"h1;h2\ra;b\rc;d", {{"h1", "h2"}, {"a", "b"}, {"c", "d"}}},  // old line ends
      {u"h1;h2\r\na;b\0\0"s, {{"h1", "h2"}, {"a", "b"}}},            // zeros at the end drop nothing
      {u"h1;;h3\r\n", {{"h1", "", "h3"}}},
  };
  for (const ParseCase &c : cases) {
    const std::u16string &text = c.text;
    dbcsvIO table(nullptr, nullptr);
    ASSERT_EQ(LoadBytes(table, Utf16(text)), S_OK) << qv::ToUtf8(text);
    EXPECT_EQ(Rows(table), c.rows) << qv::ToUtf8(text);
  }
}

// A text the reading rules cannot take whole still loads, but the table says so, so that
// its owner does not write the misreading back over the file.
TEST(Csv, MarksALoadThatPassedTextOver) {
  const struct {
    const char *what;
    std::string bytes;
    bool misread;
  } cases[] = {
      {"stray quote", Utf16(u"Word;Remove\r\n12\" disk;true\r\nnext;true\r\n"s), true},
      {"text before a quote", Utf16(u"Word\r\nPress \"OK\"\r\n"s), true},
      {"text after a quote", Utf16(u"Word\r\n\"OK\" now\r\n"s), true},
      {"odd trailing byte", Utf16(u"Word\r\nkeep\r\n"s) + "x", true},
      {"stray quote in 8-bit text", "Word;Remove\r\n12\" disk;true\r\n", true},
      {"quoted fields", Utf16(u"Word;Note\r\n\"a;b\";\"say \"\"hi\"\"\"\r\n\"two\nlines\";x\r\n"s), false},
      {"plain fields", "Word;Note\r\na;b\r\n", false},
  };
  for (const auto &c : cases) {
    dbcsvIO table(nullptr, nullptr);
    ASSERT_EQ(LoadBytes(table, c.bytes), S_OK) << c.what;
    EXPECT_EQ(table.Misread(), c.misread) << c.what;
    ASSERT_EQ(LoadBytes(table, "Word\r\nclean\r\n"), S_OK) << c.what;
    EXPECT_FALSE(table.Misread()) << c.what;  // each load says it for itself
  }
  dbcsvIO table(nullptr, nullptr);
  ASSERT_EQ(LoadBytes(table, "Word\r\n\"open\r\n"), S_OK);
  ASSERT_TRUE(table.Misread());
  table.Clear();
  EXPECT_FALSE(table.Misread());
}

// A table notes the encoding it was read in; written back in it, an unchanged text comes
// out byte for byte. Without being told, a save writes UTF-16LE, and a text the ANSI code
// page cannot hold is written as UTF-16LE rather than lost.
TEST(Csv, KeepsTheEncodingItWasReadInWhenAsked) {
  const std::u16string text = u"Term;Note\r\nBr\u00FCcke;bridge\r\n";
  std::string be = "\xFE\xFF";
  for (char16_t c : text) be.append({static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)});
  const struct {
    const char *what;
    std::string bytes;
    CsvTextEncoding encoding;
  } cases[] = {
      {"UTF-16LE", Utf16(text), kCsvUtf16Le},
      {"UTF-16BE", be, kCsvUtf16Be},
      {"UTF-8 with its mark", "\xEF\xBB\xBFTerm;Note\r\nBr\xC3\xBC" "cke;bridge\r\n", kCsvUtf8Bom},
      {"UTF-8", "Term;Note\r\nBr\xC3\xBC" "cke;bridge\r\n", kCsvUtf8},
      {"ANSI", "Term;Note\r\nBr\xFC" "cke;bridge\r\n", kCsvAnsi},
  };
  for (const auto &c : cases) {
    dbcsvIO table(nullptr, nullptr);
    ASSERT_EQ(LoadBytes(table, c.bytes), S_OK) << c.what;
    EXPECT_EQ(table.LoadedEncoding(), c.encoding) << c.what;
    EXPECT_EQ(SaveBytes(table), Utf16(text)) << c.what << ": UTF-16LE unless asked";
    table.SetWriteEncoding(table.LoadedEncoding());
    EXPECT_EQ(SaveBytes(table), c.bytes) << c.what;
  }
  dbcsvIO table(nullptr, nullptr);
  ASSERT_EQ(LoadBytes(table, "Term\r\nBr\xFC" "cke\r\n"), S_OK);
  table.SetWriteEncoding(table.LoadedEncoding());
  const WCHAR *omega = u"\u03A9";
  table.SetRow(table.RowCount(), &omega, 1, FALSE);
  EXPECT_EQ(SaveBytes(table), Utf16(u"Term\r\nBr\u00FCcke\r\n\u03A9\r\n"));
}

// A load that fails says so and keeps what the table held: a zero inside the text (its
// fields are zero-closed, so it could only cut the table short), a file that is not there.
TEST(Csv, AFailedLoadLeavesTheTableAsItWas) {
  const std::string folder = qvtest::Home() + "/csvload";
  std::filesystem::create_directories(folder);
  const struct {
    const char *what;
    std::string bytes;  // the file's bytes; none: no file
    HRESULT expected;
  } cases[] = {
      {"zero inside UTF-16", Utf16(u"h1;h2\r\na;b\0c;d\r\n"s), HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"zero inside UTF-8", "h1;h2\r\na\0b;c\r\n"s, HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"zero in the header", Utf16(u"h1\0,h2,h3\r\na"s), HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"missing file", "", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
  };
  for (const auto &c : cases) {
    std::string path = folder + "/" + c.what + ".csv";
    if (!c.bytes.empty()) std::ofstream(path, std::ios::binary) << c.bytes;
    dbcsvIO table(nullptr, nullptr);
    ASSERT_EQ(LoadBytes(table, Fixture("terms_utf8.csv")), S_OK);
    EXPECT_EQ(table.LoadFile(qv::FromUtf8(path).c_str()), c.expected) << c.what;
    EXPECT_EQ(Rows(table), kTerms) << c.what;
    EXPECT_EQ(table.Separator(), u';') << c.what;
    if (c.bytes.empty()) continue;
    EXPECT_EQ(LoadBytes(table, c.bytes), c.expected) << c.what;
    EXPECT_EQ(Rows(table), kTerms) << c.what;
  }
}

TEST(Csv, TextWithoutAUsableHeaderGivesNoTable) {
  for (const char16_t *text : {u"", u";b\r\nx;y", u"\r\nh", u"\"\";b"}) {
    dbcsvIO table(nullptr, nullptr);
    EXPECT_EQ(LoadBytes(table, Utf16(text)), S_FALSE) << qv::ToUtf8(text);
    EXPECT_EQ(table.ColumnCount(), 0u);
    EXPECT_EQ(table.RowCount(), 0u);
  }
  dbcsvIO table(nullptr, nullptr);
  EXPECT_EQ(table.Load(nullptr), S_OK);
  EXPECT_EQ(LoadBytes(table, ""), S_FALSE);
}

TEST(Csv, QuotesOnlyWhereNeededOrEverywhereWithAGivenSeparator) {
  dbcsvIO table(nullptr, nullptr);
  const WCHAR *names[] = {u"Term", u"Note", u"Term"};
  table.AddColumns(names, 3, TRUE);  // the repeated name is not added
  ASSERT_EQ(table.ColumnCount(), 2u);
  table.SetRowCount(1, TRUE);
  table.SetCell(0, 0, u"a;b");
  table.SetCell(0, 1, u"plain");
  EXPECT_EQ(SaveBytes(table), Utf16(u"Term;Note\r\n\"a;b\";plain\r\n"));
  EXPECT_EQ(SaveBytes(table, ','), Utf16(u"\"Term\",\"Note\"\r\n\"a;b\",\"plain\"\r\n"));
  // Characters that separator detection counts are quoted too, so a reader finds ";" again.
  table.SetCell(0, 1, u"x,y");
  EXPECT_EQ(SaveBytes(table), Utf16(u"Term;Note\r\n\"a;b\";\"x,y\"\r\n"));
}

TEST(Csv, AddedColumnsAndRowsAreEmptyOrNullAndSaveAsEmpty) {
  dbcsvIO table(nullptr, nullptr);
  ASSERT_EQ(LoadBytes(table, Utf16(u"a\r\n1\r\n2\r\n")), S_OK);
  const WCHAR *more[] = {u"b"};
  table.AddColumns(more, 1, FALSE);
  EXPECT_EQ(table.Cell(1, 1), nullptr);
  EXPECT_TRUE(table.Flags() & dbcsvIO::kChanged);
  table.SetRowCount(3, TRUE);
  EXPECT_EQ(table.Cell(2, 0), table.Empty());
  auto skipTwo = [](const WCHAR *const *values, UINT, void *) { return values[0][0] == '2' ? 1 : 0; };
  EXPECT_EQ(table.Save(nullptr), E_POINTER);
  iMallocHeap *heap = new iMallocHeap;
  iStreamMem *mem = new iStreamMem(heap, nullptr);
  heap->Release();
  EXPECT_EQ(table.Save(mem, 0, u"\n", skipTwo, nullptr), S_OK);
  ULONG size = 0;
  BYTE *data = mem->GetBuffer(&size);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(data), size), Utf16(u"a;b\n1;\n;\n"));
  mem->Release();
}

TEST(Csv, RemovedAndRenamedColumnsSaveWithoutTheirOldSelves) {
  dbcsvIO table(nullptr, nullptr);
  ASSERT_EQ(LoadBytes(table, Utf16(u"a;b;c\r\n1;2;3\r\n4;5;6\r\n")), S_OK);
  EXPECT_FALSE(table.Flags() & dbcsvIO::kChanged);
  EXPECT_FALSE(table.RemoveColumn(3));
  EXPECT_FALSE(table.SetName(3, u"x"));
  EXPECT_FALSE(table.SetName(0, nullptr));
  EXPECT_FALSE(table.Flags() & dbcsvIO::kChanged);  // refused changes change nothing

  EXPECT_TRUE(table.RemoveColumn(1));
  EXPECT_TRUE(table.Flags() & dbcsvIO::kChanged);
  EXPECT_EQ(table.ColumnCount(), 2u);
  EXPECT_EQ(table.FindColumn(u"b"), -1);
  EXPECT_EQ(table.RowCount(), 2u);
  EXPECT_TRUE(table.SetName(1, u"z"));
  EXPECT_EQ(table.FindColumn(u"z"), 1);
  EXPECT_EQ(SaveBytes(table), Utf16(u"a;z\r\n1;3\r\n4;6\r\n"));

  EXPECT_TRUE(table.RemoveColumn(0));
  EXPECT_TRUE(table.RemoveColumn(0));
  EXPECT_EQ(table.ColumnCount(), 0u);
  EXPECT_EQ(table.RowCount(), 0u);
}

// A target that takes `room` bytes and then reports a full disk.
class CLimitedStream : public ISequentialStream {
 public:
  explicit CLimitedStream(ULONG room) : room(room) {}
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Write(const void *, ULONG n, ULONG *written) override {
    ULONG take = n < room ? n : room;
    room -= take;
    *written = take;
    return take < n ? STG_E_MEDIUMFULL : S_OK;
  }
  ULONG room;
};

TEST(Csv, FailedWritesAreReportedAndLeaveTheOldFile) {
  dbcsvIO table(nullptr, nullptr);
  ASSERT_EQ(LoadBytes(table, Fixture("terms_utf8.csv")), S_OK);
  table.SetRowCount(2000, TRUE);  // more than one cache buffer
  CLimitedStream full(5000);
  EXPECT_EQ(table.Save(&full), STG_E_MEDIUMFULL);

  std::string folder = qvtest::Home() + "/csvsave";
  std::filesystem::create_directories(folder + "/occupied");
  std::u16string path = qv::FromUtf8(folder + "/terms.csv");
  ASSERT_EQ(table.SaveFile(path.c_str()), S_OK);
  dbcsvIO back(nullptr, nullptr);
  ASSERT_EQ(back.LoadFile(path.c_str()), S_OK);
  EXPECT_EQ(back.RowCount(), 2000u);
  // A save that cannot complete (the target is a folder) fails and leaves no temporary file.
  std::u16string occupied = qv::FromUtf8(folder + "/occupied");
  EXPECT_TRUE(FAILED(table.SaveFile(occupied.c_str())));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/occupied"));
  size_t files = 0;
  for (auto &entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
  EXPECT_TRUE(FAILED(back.LoadFile(qv::FromUtf8(folder + "/missing.csv").c_str())));
}
TEST(Csv, RowsSetAndRead) {
  dbcsvIO table(nullptr, nullptr);
  ASSERT_EQ(LoadBytes(table, Utf16(u"a;b\r\n1;2\r\n")), S_OK);
  ASSERT_FALSE(table.Flags() & dbcsvIO::kChanged);
  const WCHAR *same[] = {u"1", u"2"}, *other[] = {u"x", u"y", u"z"}, *one[] = {u"only"};
  struct Case {
    const char *name;
    UINT index;
    const WCHAR *const *texts;
    UINT n;
    BOOL compare;
    UINT rows;
    bool changed;
    std::u16string saved;
  } cases[] = {
      {"equal texts with compare keep the changed flag", 0, same, 2, TRUE, 1, false, u"a;b\r\n1;2\r\n"},
      {"no texts change nothing", 0, other, 0, FALSE, 1, false, u"a;b\r\n1;2\r\n"},
      {"equal texts without compare mark the table", 0, same, 2, FALSE, 1, true, u"a;b\r\n1;2\r\n"},
      {"more texts than columns set the columns", 0, other, 3, TRUE, 1, true, u"a;b\r\nx;y\r\n"},
      {"an index far past the end adds exactly one row", 40, one, 1, FALSE, 2, true, u"a;b\r\nx;y\r\nonly;\r\n"},
      {"the end itself adds one row too", 2, same, 2, TRUE, 3, true, u"a;b\r\nx;y\r\nonly;\r\n1;2\r\n"},
  };
  for (const auto &c : cases) {
    table.SetRow(c.index, c.texts, c.n, c.compare);
    EXPECT_EQ(table.RowCount(), c.rows) << c.name;
    EXPECT_EQ((table.Flags() & dbcsvIO::kChanged) != 0, c.changed) << c.name;
    EXPECT_EQ(SaveBytes(table), Utf16(c.saved)) << c.name;
  }
  CStrArray row;
  table.GetRow(1, row, TRUE);
  ASSERT_EQ(row.Count(), 2u);
  EXPECT_EQ(std::u16string(row.GetString(0)), u"only");
  EXPECT_EQ(std::u16string(row.GetString(1)), u"");
  table.GetRow(9, row, TRUE);  // no such row: empty texts
  ASSERT_EQ(row.Count(), 2u);
  EXPECT_EQ(std::u16string(row.GetString(0)), u"");
  CStrArray first;
  first.AddString(u"-");
  table.GetRow(0, first, FALSE);  // as many entries as the array has
  ASSERT_EQ(first.Count(), 1u);
  EXPECT_EQ(std::u16string(first.GetString(0)), u"x");
  CStrArray set;
  set.AddString(u"p");
  set.AddString(u"q");
  table.SetRow(0, set, TRUE);
  EXPECT_EQ(std::u16string(table.Cell(0, 1)), u"q");
}

TEST(Csv, SavedToAFileOrNotAtAll) {
  dbcsvIO table(nullptr, nullptr);
  ASSERT_EQ(LoadBytes(table, Utf16(u"n;t\r\n1;\r\n")), S_OK);
  std::string folder = qvtest::Home() + "/csvtofile";
  std::filesystem::create_directories(folder);
  std::u16string path = qv::FromUtf8(folder + "/list.csv");
  ASSERT_EQ(table.SaveToFile(path.c_str(), '\t'), 1);
  std::ifstream in(folder + "/list.csv", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The tab separator quotes every field, numbers and empty texts too.
  EXPECT_EQ(bytes, Utf16(u"\"n\"\t\"t\"\r\n\"1\"\t\"\"\r\n"));
  // Saves that cannot complete: the target is a folder, or its folder is missing.
  std::filesystem::create_directories(folder + "/occupied");
  EXPECT_EQ(table.SaveToFile(qv::FromUtf8(folder + "/occupied").c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/occupied"));
  EXPECT_EQ(table.SaveToFile(qv::FromUtf8(folder + "/missing/list.csv").c_str()), 0);
  std::ifstream again(folder + "/list.csv", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), bytes);
}
}  // namespace
