// Texts and numbers written to a workbook file read back as they were: a new workbook, and one
// saved over with its changed cells patched in.
#include <gtest/gtest.h>
#include <string>

#include "files.h"
#include "office_support.h"
#include <win32/wstring.h>

namespace {

using namespace qv::excel;

struct Kept {
  const char *name;
  std::u16string text;
};

std::vector<Kept> KeptTexts() {
  return {
      {"Plain", u"Haus"},
      {"OutsideTheBasicPlane", u"a\U0001F600b"},
      {"LineFeed", u"one\ntwo"},
      {"CarriageReturnLineFeed", u"one\r\ntwo"},
      {"CarriageReturn", u"one\rtwo"},
      {"Tab", u"a\tb"},
      {"LeadingAndTrailingBlanks", u"  padded  "},
      {"OnlyBlanks", u"   "},
      {"LooksLikeANumber", u"0012"},
      {"LooksLikeADate", u"2024-01-31"},
      {"LooksLikeAnEscape", u"_x0041_"},
      {"ControlCharacter", std::u16string(u"a\x0001" u"b")},
      {"NotACharacterFFFE", std::u16string(u"a\xFFFE" u"b")},
      {"NotACharacterFFFF", std::u16string(u"a\xFFFF" u"b")},
      {"LoneSurrogate", std::u16string(u"a\xD800" u"b")},
      {"Markup", u"<b>&amp;\"'"},
      {"Long", std::u16string(32767, u'x')},
      {"LongWithControls", std::u16string(32760, u'x') + std::u16string(u"\x0001\x0002\r\x0003\x0004\x0005\x0006", 7)},
  };
}

Workbook OneSheet() {
  Workbook book;
  auto sheet = std::make_shared<qv::excel::Sheet>();
  sheet->name = u"Sheet1";
  book.sheets.push_back(sheet);
  return book;
}

std::u16string ReadBack(const std::filesystem::path &path) {
  Workbook book;
  std::u16string error;
  if (!ReadXlsx(officetest::ReadFile(path), &book, &error)) return u"refused: " + error;
  auto found = book.sheets.at(0)->cells.find(CellKey(1, 1));
  return found == book.sheets.at(0)->cells.end() ? u"no cell" : found->second.text;
}

class XlsxKeeps : public ::testing::TestWithParam<Kept> {};

TEST_P(XlsxKeeps, TextOfANewWorkbook) {
  auto folder = qvtest::FreshFolder("roundtrip_new");
  Workbook book = OneSheet();
  Cell cell;
  cell.kind = Kind::Text;
  cell.text = GetParam().text;
  book.sheets[0]->cells[CellKey(1, 1)] = cell;
  std::u16string error;
  ASSERT_TRUE(WriteXlsx(book, (folder / "new.xlsx").string(), &error)) << qv::ToUtf8(error);
  EXPECT_TRUE(ReadBack(folder / "new.xlsx") == GetParam().text) << qv::ToUtf8(ReadBack(folder / "new.xlsx"));
}

TEST_P(XlsxKeeps, TextPatchedIntoAWorkbookRead) {
  auto folder = qvtest::FreshFolder("roundtrip_patch");
  Workbook first = OneSheet();
  Cell seed;
  seed.kind = Kind::Number;
  seed.number = 1;
  first.sheets[0]->cells[CellKey(1, 1)] = seed;
  std::u16string error;
  ASSERT_TRUE(WriteXlsx(first, (folder / "source.xlsx").string(), &error)) << qv::ToUtf8(error);
  Workbook book;
  book.source = officetest::ReadFile(folder / "source.xlsx");
  ASSERT_TRUE(ReadXlsx(book.source, &book, &error)) << qv::ToUtf8(error);
  book.opened = true;
  Cell &cell = book.sheets[0]->cells[CellKey(1, 1)];
  cell.kind = Kind::Text;
  cell.text = GetParam().text;
  cell.changed = true;
  ASSERT_TRUE(PatchXlsx(book, (folder / "patched.xlsx").string(), &error)) << qv::ToUtf8(error);
  EXPECT_TRUE(ReadBack(folder / "patched.xlsx") == GetParam().text) << qv::ToUtf8(ReadBack(folder / "patched.xlsx"));
}

INSTANTIATE_TEST_SUITE_P(Texts, XlsxKeeps, ::testing::ValuesIn(KeptTexts()),
                         [](const auto &info) { return std::string(info.param.name); });

// A workbook that counts its dates from 1904 (as Excel for the Mac long did) gives and takes
// its dates as serials from 1899-12-30 like any other; its file keeps its own count.
TEST(XlsxDates, OfThe1904SystemReadAndWrittenInTheFilesCount) {
  auto folder = qvtest::FreshFolder("dates1904");
  std::string workbook = officetest::kWorkbook;
  workbook.insert(workbook.find("<sheets>"), "<workbookPr date1904=\"1\"/>");
  Workbook book;
  book.source = officetest::ZipBytes(officetest::FixtureWith("xl/workbook.xml", workbook));
  std::u16string error;
  ASSERT_TRUE(ReadXlsx(book.source, &book, &error)) << qv::ToUtf8(error);
  book.opened = true;
  Cell &date = book.sheets[0]->cells.at(CellKey(3, 3));  // 45000 in the file: 2027-03-16
  ASSERT_EQ(date.kind, Kind::Date);
  EXPECT_EQ(date.number, 46462);
  EXPECT_EQ(book.sheets[0]->cells.at(CellKey(3, 1)).number, 7);  // a plain number stays as it is
  date.number = 46463;
  date.changed = true;
  ASSERT_TRUE(PatchXlsx(book, (folder / "saved.xlsx").string(), &error)) << qv::ToUtf8(error);
  Workbook again;
  ASSERT_TRUE(ReadXlsx(officetest::ReadFile(folder / "saved.xlsx"), &again, &error)) << qv::ToUtf8(error);
  EXPECT_TRUE(again.date1904);
  EXPECT_EQ(again.sheets[0]->cells.at(CellKey(3, 3)).number, 46463);
}

TEST(XlsxDates, OfThe1900SystemReadAsTheyAre) {
  Workbook book;
  std::u16string error;
  ASSERT_TRUE(ReadXlsx(officetest::ZipBytes(officetest::FixtureParts()), &book, &error)) << qv::ToUtf8(error);
  EXPECT_FALSE(book.date1904);
  EXPECT_EQ(book.sheets[0]->cells.at(CellKey(3, 3)).number, 45000);
}

}  // namespace
