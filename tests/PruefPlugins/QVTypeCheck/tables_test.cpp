// The language tables: reading rows from a table, the user's own marks, the take-over
// of source rows, the sequence search and the white-space classes.
#include <gtest/gtest.h>

#include "support.h"

using namespace typotest;

namespace {

// Writes each row as character:type/spacing, with ">partner" added only when there is a partner.
// Rows appear in the order the table holds them, so the expected strings check the sorting too.
std::string Rows(const CCharTable &table) {
  std::string out;
  for (const CHAR_TYPE_SPACE &row : table.Rows()) {
    if (!out.empty()) out += ' ';
    out += Narrow(std::u16string(1, row.character[0])) + ":" + std::to_string(row.type) + "/" +
           std::to_string(row.spacing);
    if (row.partner[0]) out += ">" + Narrow(std::u16string(1, row.partner[0]));
  }
  return out;
}

// Case counts: "Left" and "Right" are not recognised as types and leave 0, while "left", "right"
// and "segright" give 1, 2 and 5. The rows come out sorted by character, with "!" first although
// it was read last.
TEST(TypographyTables, CellsAreComparedWhole) {
  CTable *table = new CTable({u"C", u"T", u"S", u"O"}, {{u"(", u"Left", u"left", u")"},
                                                       {u")", u"right", u"both", u"("},
                                                       {u"!", u"segright", u"Right", u""}});
  CCharTable rows;
  rows.ReadRows(table);
  EXPECT_EQ(Rows(rows), "!:5/0 (:0/1>) ):2/3>(");
  table->Release();
}

// The type column is missing here, so the type stays 0, and "both" under the spacing title gives
// 3. The order of the columns plays no part.
TEST(TypographyTables, ColumnsAreFoundByTitleAndAMissingOneLeavesItsField) {
  CTable *table = new CTable({u"S", u"C"}, {{u"both", u"?"}});
  CCharTable rows;
  rows.ReadRows(table);
  EXPECT_EQ(Rows(rows), "?:0/3");
  table->Release();
}

// A character in only the left or the right text gets type 1 or 2, and one in both gets a single
// row of type 0. Spaces between the marks are skipped. The second call replaces the rows of the
// first.
TEST(TypographyTables, UserMarksGiveOneRowEach) {
  CCharTable table;
  table.BuildUser(u"\u00AB", u"\u00BB");
  EXPECT_EQ(Rows(table), "\u00AB:1/4 \u00BB:2/4");
  table.BuildUser(u"\" \u201E", u"\"\u201C");
  EXPECT_EQ(Rows(table), "\":0/4 \u201C:2/4 \u201E:1/4");
}

// The second argument of Find counts through the rows of one character and gives null past the
// last. The types are added, left 1 and right 2, so that the test does not depend on which row
// comes first.
TEST(TypographyTables, RowsOfOneCharacterAreReachedInTurn) {
  CTable *table = new CTable({u"C", u"T"}, {{u"\u201C", u"left"}, {u"\u201D", u"right"}, {u"\u201C", u"right"}});
  CCharTable rows;
  rows.ReadRows(table);
  ASSERT_NE(rows.Find(u'\u201C', 0), nullptr);
  ASSERT_NE(rows.Find(u'\u201C', 1), nullptr);
  EXPECT_EQ(rows.Find(u'\u201C', 2), nullptr);
  EXPECT_EQ(rows.Find(u'\u201C', 0)->type + rows.Find(u'\u201C', 1)->type, 3);
  EXPECT_EQ(rows.Find(u'x'), nullptr);
  table->Release();
}

// Index 0 is the source language and 1 the target. Take-over works by character: the target lacks
// the opening question mark and gets the source row, but it has its own full stop, so no second
// row is added for that.
TEST(TypographyTables, TargetTakesOverSourceRowsItLacks) {
  iQVPlugIn *check = NewCheck();
  check->BeginRun(nullptr, nullptr);
  ASSERT_EQ(check->SetLanguages(CLanguage(3082), CLanguage(1031)), S_OK);
  const CCharTable &target = check->Punctuation(1);
  ASSERT_NE(target.Find(u'\u00BF'), nullptr) << "the Spanish opening question mark taken over";
  EXPECT_EQ(target.Find(u'\u00BF')->partner[0], u'?');
  ASSERT_NE(target.Find(u'.'), nullptr);
  EXPECT_EQ(target.Find(u'.', 1), nullptr) << "a character of both languages keeps the target's rows";
  // The changed setting takes effect once the run is begun and the languages are set again, which
  // builds the tables anew.
  check->Settings().takeOverPunctuation = 0;
  check->BeginRun(nullptr, nullptr);
  check->SetLanguages(CLanguage(3082), CLanguage(1031));
  EXPECT_EQ(check->Punctuation(1).Find(u'\u00BF'), nullptr);
  check->EndRun(nullptr);
  check->Release();
}

TEST(TypographyTables, ShippedLanguagesKeepQuotationMarksApartFromPunctuation) {
  iQVPlugIn *check = NewCheck();
  check->BeginRun(nullptr, nullptr);
  check->SetLanguages(CLanguage(1036), CLanguage(1031));
  EXPECT_NE(check->Quotation(1).Find(u'\u201E'), nullptr);
  EXPECT_NE(check->Quotation(1).Find(u'\u201A'), nullptr) << "single quotation marks are quotation marks";
  ASSERT_NE(check->Apostrophe(1).Find(u'\u2019'), nullptr);
  EXPECT_EQ(check->Apostrophe(1).Find(u'\u2019')->type, CT_IGNORE) << "an apostrophe pairs with nothing";
  EXPECT_EQ(check->Punctuation(1).Find(u'\u201E'), nullptr);
  ASSERT_NE(check->Punctuation(0).Find(u';'), nullptr);
  EXPECT_EQ(check->Punctuation(0).Find(u';')->spacing, SPACING_BOTH) << "French sets ; apart";
  EXPECT_NE(check->Parentheses(1).Find(u'('), nullptr);
  EXPECT_GT(check->Prohibited(1).Count(), 0u);
  EXPECT_GT(check->Allowed(1).Count(), 0u);
  // With the language settings off, both sides get the same user marks in place of their own
  // tables. Setting the same languages again is enough to rebuild them.
  check->Settings().useLangSettings = 0;
  check->Settings().userQuotLeft = u"\u00AB";
  check->Settings().userQuotRight = u"\u00BB";
  check->SetLanguages(CLanguage(1036), CLanguage(1031));
  EXPECT_EQ(Rows(check->Quotation(0)), "\u00AB:1/4 \u00BB:2/4");
  EXPECT_EQ(Rows(check->Quotation(1)), "\u00AB:1/4 \u00BB:2/4");
  check->EndRun(nullptr);
  check->Release();
}

// Writes each item as start+length, followed by "p" for a prohibited sequence or "a" for an
// allowed one.
std::string Found(const CSegementSequence &found) {
  std::string out;
  for (const auto &item : found.Items())
    out += (out.empty() ? "" : " ") + std::to_string(item.start) + "+" + std::to_string(item.length) +
           (item.kind ? "p" : "a");
  return out;
}

// At position 0 both entries fit and the one-character sequence is taken. The search goes on at 1,
// where it fits again, so the longer entry is never reported.
TEST(TypographyTables, ShorterSequenceWinsAndTheSearchGoesOnBehindIt) {
  CSequenceList list;
  list.Add(u"!!", 2);
  list.Add(u"!", 1);
  CSegementSequence found;
  list.FindIn(u"!!?", 3, 0, found);
  EXPECT_EQ(Found(found), "0+1a 1+1a");
}

// Matches do not overlap: the commas at 1 and 2 are taken, and the one left at 3 is too short for
// another match.
TEST(TypographyTables, AnEmptySequenceCellIsSkipped) {
  CTable *table = new CTable({u"Q"}, {{u""}, {u",,"}, {u""}});
  CSequenceList list;
  list.ReadRows(table);
  EXPECT_EQ(list.Count(), 1u);
  CSegementSequence found;
  list.FindIn(u"a,,,b", 5, 1, found);
  EXPECT_EQ(Found(found), "1+2p");
  table->Release();
}

TEST(TypographyTables, SequencesOfBothKindsAreSortedByStartAndLookedUpByPosition) {
  CSequenceList allowed, prohibited;
  allowed.Add(u"...", 3);
  prohibited.Add(u",,", 2);
  CSegementSequence found;
  const std::u16string text = u"a,,b...";
  allowed.FindIn(text.c_str(), 7, 0, found);
  // FindIn adds to the items already there. The allowed match at 4 is therefore in front of the
  // prohibited one at 1 until Sort puts them in order.
  prohibited.FindIn(text.c_str(), 7, 1, found);
  found.Sort();
  EXPECT_EQ(Found(found), "1+2p 4+3a");
  ASSERT_NE(found.At(5), nullptr);
  EXPECT_EQ(found.At(5)->start, 4);
  EXPECT_EQ(found.At(3), nullptr);
}

// Only a prohibited match lying wholly inside an allowed one is dropped. In the last run, at 10 to
// 13, the allowed sequence covers 10 to 12. The prohibited match at 10 falls within it, but the
// one at 12 reaches 13 and is kept, although the two share a full stop.
TEST(TypographyTables, AProhibitedSequenceInsideAnAllowedOneIsPartOfIt) {
  CSequenceList allowed, prohibited;
  allowed.Add(u"...", 3);
  prohibited.Add(u"..", 2);
  CSegementSequence found;
  const std::u16string text = u"a... b.. c....";
  FindSequences(allowed, prohibited, text.c_str(), static_cast<UINT>(text.size()), found);
  EXPECT_EQ(Found(found), "1+3a 6+2p 10+3a 12+2p") << "the fourth full stop is no part of the ellipsis";
}

// Class 0 is no white space, 1 a space and 2 a tab. The zero-width space and the vertical tab
// count as 0. IsWhiteSpace accepts the tab and IsSpace does not, so the two cannot be swapped.
TEST(TypographyTables, WhiteSpaceClasses) {
  EXPECT_EQ(WhiteSpaceClass(u'\u200B'), 0);
  EXPECT_EQ(WhiteSpaceClass(u'\u000B'), 0);
  EXPECT_EQ(WhiteSpaceClass(u'\u00A0'), 1);
  EXPECT_EQ(WhiteSpaceClass(u'\u3000'), 1);
  EXPECT_EQ(WhiteSpaceClass(u'\t'), 2);
  EXPECT_TRUE(IsWhiteSpace(u'\t'));
  EXPECT_FALSE(IsSpace(u'\t'));
}

}  // namespace
