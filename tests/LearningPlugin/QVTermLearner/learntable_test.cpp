// The learned terminology table: its file header, its embedded form, pruning and the safe write.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "checktest.h"
#include "learntable.h"
#include "support/test_env.h"

namespace {

// The byte order mark is built with an explicit length of 2, and each unit follows low byte first,
// so u"w" becomes FF FE 77 00. Surrogate pairs need no special care, because the loop copies
// 16-bit units and not characters.
std::string Utf16(const std::u16string &text) {
  std::string out("\xFF\xFE", 2);
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// The byte order mark is not stripped: it comes back as the first unit, 0xFEFF, and callers must
// skip or expect it. The loop condition drops an odd last byte. The casts to unsigned char keep
// bytes from 0x80 up from being sign-extended into the high half of the unit.
std::u16string ReadUtf16(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return out;
}

void WriteFile(const std::filesystem::path &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The function returns a value, so it can only use EXPECT, as ASSERT needs a void function; after
// a failed creation the caller still gets the pointer. The caller owns the reference and ends with
// Release.
iPlugInData *NewTable() {
  iPlugInData *table = nullptr;
  EXPECT_EQ(NewTableData(&table), S_OK);
  return table;
}

// A comma follows each name, the last one included, so the expected lists end in a comma too. The
// narrowing cast suits the plain ASCII titles used here.
std::string Names(iPlugInData *table) {
  std::string out;
  for (UINT c = 0; c < table->ColumnCount(); ++c) {
    for (const WCHAR *p = table->Table().Name(c); *p; ++p) out.push_back(static_cast<char>(*p));
    out.push_back(',');
  }
  return out;
}

TEST(LearnedTable, HeaderCasesOfTheFile) {
  const auto folder = qvtest::FreshFolder("learntable_header");
  struct CASE {
    const char *name;
    std::u16string header;
    std::string columns;
  };
  // Titles that are not recognised stay where they stand, and the missing known columns are
  // appended after them. In the second case "Word" differs in case from "word", so it remains as a
  // foreign column and a separate "word" column is added.
  const CASE cases[] = {
      {"missing prefix and suffix, a note kept", u"word;frequency;dropped;remove;casesesitive;noifsegment;useregex;note",
       "word,frequency,dropped,remove,casesesitive,noifsegment,useregex,note,prefix,suffix,"},
      {"Word does not map", u"Word;remove",
       "Word,remove,word,frequency,dropped,casesesitive,noifsegment,useregex,prefix,suffix,"},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / "table.tlearn";
    // In the first case the eight cells fall under the eight titles: frequency and dropped are 1,
    // remove is true and the note is x. That gives the frequency check below a real value that
    // must have been cleared.
    WriteFile(path, Utf16(c.header + u"\r\n" + u"log on;1;1;true;;;;x\r\n"));
    iPlugInData *table = NewTable();
    ASSERT_EQ(table->ReadFile(path.u16string().c_str()), S_OK);
    EXPECT_EQ(Names(table), c.columns);
    EXPECT_FALSE(table->IsChanged());
    EXPECT_EQ(std::u16string(table->Named(0, LC_FREQUENCY)), u"") << "statistics cleared";
    const auto out = folder / "out.tlearn";
    ASSERT_EQ(table->WriteFile(out.u16string().c_str()), S_OK);
    const std::u16string written = ReadUtf16(out);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written[0], 0xFEFF);
    // The byte order mark sits at index 0, so the text starts at 1 and the length is one less than
    // the position of the line end. For a mark followed by "word" the line end is at 5, which
    // leaves 4 characters.
    const std::u16string firstLine = written.substr(1, written.find(u"\r\n") - 1);
    std::string narrow;
    // The separator is turned into a comma so that the line can be compared with the same list
    // Names was checked against; the comma added below stands for the trailing one.
    for (char16_t ch : firstLine) narrow.push_back(ch == u';' ? ',' : static_cast<char>(ch));
    EXPECT_EQ(narrow + ",", c.columns) << "the other columns are written back";
    table->Release();
  }
}

TEST(LearnedTable, AFailedWriteLeavesTheOldFile) {
  const auto folder = qvtest::FreshFolder("learntable_write");
  const auto path = folder / "keep.tlearn";
  WriteFile(path, Utf16(u"word\r\nold\r\n"));
  iPlugInData *table = NewTable();
  table->Reset();
  // The appended row is what sets the changed state that must survive both failed writes below.
  table->AppendLearned(u"new", 2);
  // The folder "missing" is not created, so a file cannot be opened in it.
  const auto blocked = folder / "missing" / "x.tlearn";
  EXPECT_EQ(table->WriteFile(blocked.u16string().c_str()), E_FAIL);
  EXPECT_EQ(table->WriteFile(u""), E_FAIL);
  EXPECT_TRUE(table->IsChanged()) << "the changed state stays";
  // The mark can stand directly before the text because the hexadecimal escape ends at "w". A word
  // starting with a letter from a to f would be read as part of the escape.
  EXPECT_EQ(ReadUtf16(path), u"\xFEFFword\r\nold\r\n");
  table->Release();
}

TEST(LearnedTable, PruneKeepsMarkedAndExpressionRows) {
  iPlugInData *table = NewTable();
  table->Reset();
  // The three rows carry the same count of 1, so the count cannot explain which ones survive.
  // AppendLearned returns the row's index, which SetCheck needs.
  const int plain = table->AppendLearned(u"zeta", 1);
  const int marked = table->AppendLearned(u"beta", 1);
  table->SetCheck(static_cast<UINT>(marked), LC_REMOVE, true);
  const int expression = table->AppendLearned(u"al.*", 1);
  table->SetCheck(static_cast<UINT>(expression), LC_USEREGEX, true);
  (void)plain;
  table->Prune();
  // The unmarked "zeta" is gone. Indexes taken before Prune no longer hold: "al.*" was appended
  // last, at 2, and is now at 0, so the rows are looked up by their new places.
  ASSERT_EQ(table->RowCount(), 2u);
  EXPECT_EQ(std::u16string(table->Named(0, LC_WORD)), u"al.*") << "sorted ignoring case";
  EXPECT_EQ(std::u16string(table->Named(1, LC_WORD)), u"beta");
  EXPECT_TRUE(table->IsChanged());
  table->Release();
}

TEST(LearnedTable, EmbeddedFormRoundTrip) {
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
  // The first row has eleven cells, two more than the table takes, and the second has one cell, so
  // both a long and a short row are covered.
  ASSERT_EQ(checktest::SettingsNode("<termlearn><table><tr><td>restore wizard</td><td>3</td><td>1</td><td>true</td>"
                                    "<td>false</td><td>1</td><td>false</td><td>p</td><td>s</td><td>ten</td>"
                                    "<td>eleven</td></tr><tr><td>log on</td></tr></table></termlearn>",
                                    &document, &node),
            S_OK);
  INode *child = nullptr;
  ASSERT_EQ(node->GetFirstChild(&child), S_OK);
  IQVXmlNode *element = nullptr;
  ASSERT_EQ(child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element)), S_OK);
  // QueryInterface gave the element a reference of its own, so the child's can go at once.
  child->Release();
  iPlugInData *table = NewTable();
  ASSERT_EQ(table->ReadEmbedded(element), S_OK);
  element->Release();
  ASSERT_EQ(table->RowCount(), 2u);
  EXPECT_EQ(table->ColumnCount(), 9u) << "cells beyond the ninth are dropped";
  EXPECT_EQ(std::u16string(table->Named(0, LC_WORD)), u"restore wizard");
  EXPECT_EQ(std::u16string(table->Named(0, LC_FREQUENCY)), u"") << "statistics cleared";
  // Cells map to columns by position: the fourth, "true", is the remove mark, the fifth, "false",
  // the case mark, the sixth, "1", the segment mark, and the ninth, "s", the suffix.
  EXPECT_TRUE(table->IsTrue(0, LC_REMOVE));
  EXPECT_TRUE(table->IsTrue(0, LC_NOIFSEGMENT)) << "\"1\" reads as true";
  EXPECT_FALSE(table->IsTrue(0, LC_CASESENSITIVE));
  EXPECT_EQ(std::u16string(table->Named(0, LC_SUFFIX)), u"s");
  EXPECT_FALSE(table->IsChanged());
  // Written under a new element and read back.
  IQVXmlNode *out = nullptr;
  // The new element is written from the table already read, so the second reading starts from
  // cleared statistics and the cell by cell comparison below holds for those columns as well.
  ASSERT_EQ(document->CreateElement(u"table", node, &out), S_OK);
  ASSERT_EQ(table->WriteEmbedded(document, out), S_OK);
  iPlugInData *back = NewTable();
  ASSERT_EQ(back->ReadEmbedded(out), S_OK);
  out->Release();
  ASSERT_EQ(back->RowCount(), 2u);
  for (UINT r = 0; r < 2; ++r)
    for (UINT k = 0; k < LC_COUNT; ++k)
      EXPECT_EQ(std::u16string(back->Named(r, k)), std::u16string(table->Named(r, k))) << r << " " << k;
  back->Release();
  table->Release();
  node->Release();
  document->Release();
}

}  // namespace

namespace {
// Terms holding the file's own separator, quotes, line breaks and characters beyond the
// basic plane come back from the file as they were learned.
TEST(LearnedTable, OddTermsSurviveTheFile) {
  const auto folder = qvtest::FreshFolder("learntable_oddterms");
  const auto path = folder / "odd.tlearn";
  // A term cut at a separator or line break would lose text or add rows. The emoji takes two
  // 16-bit units, the blanks around "spaced" must not be trimmed, and the markup must come back
  // without its entity being decoded.
  const std::u16string terms[] = {
      u"a;b", u"say \"hi\"", u"\"quoted\"", u"two\r\nlines", u"lf\nonly", u"emoji \U0001F600",
      u" spaced ", u"<b>&amp;</b>",
  };
  iPlugInData *table = NewTable();
  table->Reset();
  for (const std::u16string &term : terms) table->AppendLearned(term.c_str(), 1);
  ASSERT_EQ(table->WriteFile(path.u16string().c_str()), S_OK);
  iPlugInData *read = NewTable();
  ASSERT_EQ(read->ReadFile(path.u16string().c_str()), S_OK);
  // Eight terms must give eight rows; this is asserted first, because the loop below reads a row
  // for each term.
  ASSERT_EQ(read->RowCount(), std::size(terms));
  // Row k is compared with term k, so the round trip must keep the order of learning as well as
  // the texts.
  for (size_t k = 0; k < std::size(terms); ++k)
    EXPECT_EQ(std::u16string(read->Named(static_cast<UINT>(k), LC_WORD)), terms[k]) << k;
  read->Release();
  table->Release();
}
}  // namespace
