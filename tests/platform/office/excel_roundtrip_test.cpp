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

}  // namespace
