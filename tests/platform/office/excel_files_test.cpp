// Reading untrusted OOXML workbooks: what is read whole, and what is refused with a reason.
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include <string>

#include "office/common/converter.h"
#include "files.h"
#include "office_support.h"
#include "zipfile.h"
#include <win32/registry.h>
#include <win32/wstring.h>

namespace {

using namespace qv::excel;
using officetest::FixtureParts;
using officetest::FixtureWith;
using officetest::ZipBytes;

TEST(XlsxRead, ReadsSheetsValuesAndFormats) {
  Workbook book;
  std::u16string error;
  ASSERT_TRUE(ReadXlsx(ZipBytes(FixtureParts()), &book, &error)) << qv::ToUtf8(error);
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(book.sheets[0]->name, u"Terms");
  EXPECT_EQ(book.sheets[1]->name, u"Notes");
  const auto &cells = book.sheets[0]->cells;
  EXPECT_EQ(cells.at(CellKey(2, 1)).kind, Kind::Text);
  EXPECT_EQ(cells.at(CellKey(2, 1)).text, u"0012");
  EXPECT_EQ(cells.at(CellKey(2, 2)).text, u"Haus");  // rich text runs joined
  EXPECT_EQ(cells.at(CellKey(3, 2)).kind, Kind::Number);
  EXPECT_EQ(cells.at(CellKey(3, 2)).number, 42);  // a formula's cached value
  EXPECT_EQ(cells.at(CellKey(3, 3)).kind, Kind::Date);
  const Style &header = book.styles[cells.at(CellKey(1, 1)).style];
  EXPECT_EQ(header.fontName, u"Arial");
  EXPECT_TRUE(header.bold);
  EXPECT_EQ(header.fontSize, 14);
  EXPECT_EQ(header.fontColor, 3);  // red
  EXPECT_EQ(header.fill, 6);       // yellow
  EXPECT_EQ(book.sheets[1]->cells.at(CellKey(4, 3)).text, u"only");
}

struct Refused {
  const char *name;
  std::string bytes;
  const char *reason;  // a word of the reason given
};

std::string Sheet(const std::string &data) {
  return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + data +
         "</sheetData></worksheet>";
}

std::string Deep(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<x>";
    close += "</x>";
  }
  return Sheet("<row r=\"1\">" + open + close + "</row>");
}

// The archive with the signature of its last central directory entry spoilt.
std::string WithLastDirectoryEntryDamaged(std::string bytes) {
  size_t last = bytes.rfind(std::string("PK\1\2", 4));
  if (last != std::string::npos) bytes[last + 2] = 'X';
  return bytes;
}

std::vector<Refused> RefusedCases() {
  std::string good = ZipBytes(FixtureParts());
  return {
      {"DamagedDirectory", WithLastDirectoryEntryDamaged(good), "damaged"},
      {"NotAZip", "plain text, not a workbook", "zip"},
      {"TruncatedZip", good.substr(0, good.size() / 2), "zip"},
      {"NoWorkbookPart", ZipBytes({{"xl/other.xml", "<a/>"}}), "no workbook"},
      {"DocumentType",
       ZipBytes(FixtureWith("xl/workbook.xml",
                            "<!DOCTYPE workbook [<!ENTITY e \"x\">]><workbook "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                            "<sheet name=\"&e;\" r:id=\"rId1\"/></sheets></workbook>")),
       "document type"},
      {"TooDeep", ZipBytes(FixtureWith("xl/worksheets/sheet1.xml", Deep(300))), "deeply"},
      {"RowPastTheGrid",
       ZipBytes(FixtureWith("xl/worksheets/sheet1.xml", Sheet("<row r=\"1048577\"><c><v>1</v></c></row>"))),
       "past the grid"},
      {"ColumnPastTheGrid",
       ZipBytes(FixtureWith("xl/worksheets/sheet1.xml", Sheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"))),
       "past the grid"},
      {"SharedTextMissing",
       ZipBytes(FixtureWith("xl/worksheets/sheet1.xml", Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>99</v></c></row>"))),
       "shared text"},
      {"ColumnRecords",
       ZipBytes(FixtureWith("xl/worksheets/sheet1.xml",
                            "<worksheet><cols>" + [] {
                              std::string cols;
                              for (int i = 0; i < 5; ++i) cols += "<col min=\"1\" max=\"16384\" width=\"10\"/>";
                              return cols;
                            }() + "</cols><sheetData/></worksheet>")),
       "column records"},
      {"MalformedSheet", ZipBytes(FixtureWith("xl/worksheets/sheet1.xml", "<worksheet><sheetData>")), "well-formed"},
      {"BadNumber",
       ZipBytes(FixtureWith("xl/worksheets/sheet1.xml", Sheet("<row r=\"1\"><c r=\"A1\"><v>1e999</v></c></row>"))),
       "number"},
      {"DuplicateSheetNames",
       ZipBytes(FixtureWith("xl/workbook.xml",
                            "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                            "<sheets><sheet name=\"A\" r:id=\"rId1\"/><sheet name=\"a\" r:id=\"rId2\"/></sheets>"
                            "</workbook>")),
       "unique"},
  };
}

class XlsxRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(XlsxRefused, WithAReason) {
  Workbook book;
  std::u16string error;
  EXPECT_FALSE(ReadXlsx(GetParam().bytes, &book, &error));
  EXPECT_NE(qv::ToUtf8(error).find(GetParam().reason), std::string::npos) << qv::ToUtf8(error);
}

INSTANTIATE_TEST_SUITE_P(Untrusted, XlsxRefused, ::testing::ValuesIn(RefusedCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// A member with a long name (past any fixed buffer) is read by its whole name and kept.
TEST(XlsxRead, MemberWithALongNameIsKept) {
  officetest::Parts parts = FixtureParts();
  const std::string longName = "customXml/" + std::string(1500, 'n') + ".xml";
  parts.push_back({longName, "<kept/>"});
  ZipReader zip;
  std::u16string error;
  std::string bytes = ZipBytes(parts);
  ASSERT_TRUE(zip.Open(bytes, &error)) << qv::ToUtf8(error);
  EXPECT_TRUE(zip.Has(longName));
  std::string content;
  ASSERT_TRUE(zip.Read(longName, &content, &error)) << qv::ToUtf8(error);
  EXPECT_EQ(content, "<kept/>");
  // Saved over with a cell changed: the member goes into the new file as it was.
  Workbook book;
  book.source = bytes;
  ASSERT_TRUE(ReadXlsx(book.source, &book, &error)) << qv::ToUtf8(error);
  book.opened = true;
  Cell &cell = book.sheets[0]->cells.at(CellKey(3, 1));
  cell.number = 8;
  cell.changed = true;
  auto saved = qvtest::FreshFolder("long_member") / "saved.xlsx";
  ASSERT_TRUE(PatchXlsx(book, saved.string(), &error)) << qv::ToUtf8(error);
  const std::string savedBytes = officetest::ReadFile(saved);
  ZipReader again;
  ASSERT_TRUE(again.Open(savedBytes, &error)) << qv::ToUtf8(error);
  content.clear();
  ASSERT_TRUE(again.Read(longName, &content, &error)) << qv::ToUtf8(error);
  EXPECT_EQ(content, "<kept/>");
}

TEST(XlsxRead, ReferencesAndNames) {
  int32_t r = 0, c = 0;
  EXPECT_TRUE(ParseCellReference(u"XFD1048576", &r, &c));
  EXPECT_EQ(r, 1048576);
  EXPECT_EQ(c, 16384);
  EXPECT_FALSE(ParseCellReference(u"XFE1", &r, &c));
  EXPECT_FALSE(ParseCellReference(u"A0", &r, &c));
  EXPECT_FALSE(ParseCellReference(u"A1048577", &r, &c));
  EXPECT_TRUE(ValidSheetName(u"Evaluation report"));
  EXPECT_FALSE(ValidSheetName(u""));
  EXPECT_FALSE(ValidSheetName(u"a:b"));
  EXPECT_FALSE(ValidSheetName(std::u16string(32, u'x')));
  EXPECT_TRUE(IsDateFormat(u"m/d/yyyy"));
  EXPECT_FALSE(IsDateFormat(u"0.00"));
  EXPECT_FALSE(IsDateFormat(u"\"day\" 0"));
}

}  // namespace

namespace {

using namespace qv::excel;

TEST(XlsRead, ReadsSheetsAndValues) {
  Workbook book;
  std::u16string error;
  ASSERT_TRUE(ReadXls(QV_TEST_DATA "/office/terms.xls", &book, &error)) << qv::ToUtf8(error);
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0]->name, u"Terms");
  const auto &cells = book.sheets[0]->cells;
  EXPECT_EQ(cells.at(CellKey(2, 1)).text, u"0012");
  EXPECT_EQ(cells.at(CellKey(2, 2)).text, u"Haus");
  EXPECT_EQ(cells.at(CellKey(3, 1)).kind, Kind::Number);
  EXPECT_EQ(cells.at(CellKey(3, 1)).number, 7);
  EXPECT_EQ(cells.at(CellKey(3, 3)).kind, Kind::Date);
  EXPECT_EQ(cells.at(CellKey(3, 3)).number, 45000);
}

// The .xls reader runs apart: a file that makes it fail, however it fails, is refused.
TEST(XlsRead, RefusesWhatItCannotRead) {
  auto folder = qvtest::FreshFolder("xls");
  std::string good = officetest::ReadFile(QV_TEST_DATA "/office/terms.xls");
  // The last: a file found by fuzzing on which freexl itself overruns a buffer.
  for (const std::string &bytes : {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), good.substr(0, 1536),
                                   std::string("plain text"), officetest::ReadFile(QV_TEST_DATA "/office/freexl_fault.xls")}) {
    officetest::WriteFile(folder / "bad.xls", bytes);
    Workbook book;
    std::u16string error;
    EXPECT_FALSE(ReadXls((folder / "bad.xls").string(), &book, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(book.sheets.empty());
  }
}

// A workbook the real converter wrote as BIFF8, with more shared texts than one record holds
// (so that they continue in further records): read whole, every text as it was put.
TEST(XlsRead, ReadsWhatTheConverterWrote) {
  if (system("command -v soffice > /dev/null 2>&1") != 0) GTEST_SKIP() << "soffice is not installed";
  // The real converter, whatever an earlier test set up.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Office", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const std::u16string program = u"soffice";
  const DWORD timeout = 60000;
  RegSetValueExW(key, u"Converter", 0, REG_SZ, reinterpret_cast<const BYTE *>(program.c_str()),
                 DWORD((program.size() + 1) * 2));
  RegSetValueExW(key, u"ConvertTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&timeout), sizeof(timeout));
  RegCloseKey(key);
  auto folder = qvtest::FreshFolder("xls_converted");
  qv::excel::Workbook written;
  auto sheet = std::make_shared<qv::excel::Sheet>();
  sheet->name = u"Terms";
  for (int32_t row = 1; row <= 1500; ++row) {
    qv::excel::Cell text;
    text.kind = Kind::Text;
    text.text = u"Begriff Nummer " + qv::FromUtf8(std::to_string(row)) + (row % 2 ? u" \u00fcber" : u" \u0416\u0436");
    sheet->cells[CellKey(row, 1)] = text;
    qv::excel::Cell number;
    number.kind = Kind::Number;
    number.number = row;
    sheet->cells[CellKey(row, 2)] = number;
  }
  written.sheets.push_back(sheet);
  std::u16string error;
  ASSERT_TRUE(WriteXlsx(written, (folder / "terms.xlsx").string(), &error)) << qv::ToUtf8(error);
  ASSERT_EQ(qv::office::Convert((folder / "terms.xlsx").string(), "xls", "MS Excel 97", (folder / "terms.xls").string()),
            u"");
  qv::excel::Workbook book;
  ASSERT_TRUE(ReadXls((folder / "terms.xls").string(), &book, &error)) << qv::ToUtf8(error);
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0]->name, u"Terms");
  const auto &cells = book.sheets[0]->cells;
  ASSERT_EQ(cells.size(), sheet->cells.size());
  for (const auto &[key, cell] : sheet->cells) {
    ASSERT_TRUE(cells.count(key));
    if (cell.kind == Kind::Text) {
      EXPECT_EQ(cells.at(key).text, cell.text);
    } else {
      EXPECT_EQ(cells.at(key).number, cell.number);
    }
  }
}

// Damaged copies of a good file: lengths that claim more than their record, sector chain or
// stream holds. Each is refused with a reason and gives no cells (not texts read from
// whatever bytes lie beyond).
TEST(XlsRead, RefusesLengthsBeyondTheirRecords) {
  const std::string good = officetest::ReadFile(QV_TEST_DATA "/office/terms.xls");
  auto patched = [&](size_t at, std::string bytes) {
    std::string copy = good;
    copy.replace(at, bytes.size(), bytes);
    return copy;
  };
  const size_t sst = good.find(std::string("\xFC\x00\x28\x00", 4));
  const size_t sheet = good.find(std::string("\x85\x00\x0D\x00", 4));
  const size_t end = good.rfind(std::string("\x0A\x00\x00\x00", 4), 1536 + 4096);
  ASSERT_NE(sst, std::string::npos);
  ASSERT_NE(sheet, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"a shared text longer than its record", patched(sst + 12, std::string("\xF7\x03", 2))},  // 1,015
      {"more shared texts than the record holds", patched(sst + 8, std::string("\x32\x00\x00\x00", 4))},
      {"a sheet name longer than its record", patched(sheet + 10, std::string("\xC8", 1))},
      {"a record past the end of the stream", patched(end + 2, std::string("\x00\x20", 2))},
      {"a sector chain that loops", patched(512 + 9 * 4, std::string("\x02\x00\x00\x00", 4))},
  };
  auto folder = qvtest::FreshFolder("xls_lengths");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    officetest::WriteFile(folder / "damaged.xls", c.bytes);
    Workbook book;
    std::u16string error;
    EXPECT_FALSE(ReadXls((folder / "damaged.xls").string(), &book, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(book.sheets.empty());
  }
}

}  // namespace
