// Font and style tables: code pages by charset, the document defaults, names after nested
// groups, and the comparison of font names.
#include <gtest/gtest.h>

#include <string>
#include "support.h"
#include "tables.h"

using namespace rtfkit;
using namespace rtftest;

namespace {

// ASSERT_EQ leaves this helper but not the test that called it, so after a failed load the test
// runs on with whatever the parser holds.
void Load(CRTFParser &parser, const std::string &text) {
  CTestStream stream(text);
  ASSERT_EQ(parser.Load(&stream), S_OK);
}

TEST(FontTable, CodePagesFromCharsets) {
  CRTFParser parser;
  Load(parser,
       "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
       "{\\f1\\fnil\\fcharset128 MS Mincho;}}\\pard x}");
  CRTFFontTable fonts;
  EXPECT_EQ(fonts.Build(parser), 2u);
  EXPECT_EQ(fonts.GetCodePage(0), 1252u);
  EXPECT_EQ(fonts.GetCodePage(1), 932u);
  // Font 7 is not in the table: it gets the code page of the document's \ansicpg1252, and its name
  // below is an empty string rather than a null pointer.
  EXPECT_EQ(fonts.GetCodePage(7), 1252u);
  EXPECT_STREQ(fonts.GetFontName(1), "MS Mincho");
  EXPECT_STREQ(fonts.GetFontName(7), "");
}

TEST(FontTable, DefaultLanguageGivesTheDocumentCodePage) {
  CRTFParser parser;
  Load(parser, "{\\rtf1\\ansi\\deflang1031{\\fonttbl{\\f0 Arial;}}\\pard x}");
  CRTFFontTable fonts;
  fonts.Build(parser);
  EXPECT_EQ(fonts.DefaultLanguage(), 1031u);
  // The header names no code page here. Language 1031 is German, whose ANSI code page is 1252, and
  // the unknown font 5 gets that value.
  EXPECT_EQ(fonts.GetCodePage(5), 1252u);
  EXPECT_EQ(fonts.GetLanguage(0), 1031u);
  EXPECT_EQ(fonts.GetLanguage(5), 1031u);
}

TEST(FontTable, NameAfterNestedPanoseGroup) {
  CRTFParser parser;
  Load(parser,
       "{\\rtf1{\\fonttbl{\\f0\\fbidi \\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}"
       "Times New Roman;}{\\f2 Arial Narrow;}{\\f3 Arial;}}\\pard x}");
  CRTFFontTable fonts;
  fonts.Build(parser);
  EXPECT_STREQ(fonts.GetFontName(0), "Times New Roman");
  // Arial Narrow against Arial gives 0, so a result of 0 does not mean that the two names are
  // identical.
  EXPECT_EQ(fonts.CompareFontNames(2, 3), 0);
  EXPECT_NE(fonts.CompareFontNames(0, 3), 0);
  EXPECT_EQ(fonts.CompareFontNames(3, 5), -2);  // 5 is unknown: the numbers are compared
}

TEST(StyleTable, NumbersAndNames) {
  CRTFParser parser;
  Load(parser,
       "{\\rtf1{\\stylesheet{\\ql Normal;}{\\s1\\ql heading 1;}{\\*\\cs15 \\additive \\f1 tw4winMark;}}"
       "\\pard x}");
  CRTFStyleTable styles;
  // The sheet has three entries, but Normal carries no style number and is not counted, so number
  // 0 has no name below.
  EXPECT_EQ(styles.Build(parser), 2u);
  EXPECT_STREQ(styles.GetStyleName(15), "tw4winMark");
  EXPECT_STREQ(styles.GetStyleName(1), "heading 1");
  EXPECT_STREQ(styles.GetStyleName(0), "");
}

}  // namespace
