// The pair checks of punctuation marks, quotation marks, parentheses and apostrophes and
// double punctuation on small segments with the shipped English and French tables.
#include <gtest/gtest.h>

#include "support.h"
#include "support/test_names.h"

using namespace typotest;

namespace {

// A setup runs after AllOff, so it names just the switches its case needs and the number settings
// it leaves out stay 0.
typedef void (*PFN_SETUP)(TYPO_SETTINGS &s);

void Quotes(TYPO_SETTINGS &s) { s.quotation = 1, s.quotationSpacing = 4; }
void QuotesFound(TYPO_SETTINGS &s) { Quotes(s), s.parenthesesShowFound = 1; }
void Parens(TYPO_SETTINGS &s) { s.parentheses = 1, s.parenthesesFormat = 4; }
void ParensMissing(TYPO_SETTINGS &s) { Parens(s), s.parenthesesShowMissing = 1; }
void Double(TYPO_SETTINGS &s) { s.punctuation = 1, s.punctuationFormat = 4, s.doublePunct = 1; }
// Format 3 asks for a space on both sides in French and so reports "Quoi?". Double and Count use
// 4, which leaves spacing alone, so their cases show only sequence and count findings.
void Spacing(TYPO_SETTINGS &s) { s.punctuation = 1, s.punctuationFormat = 3; }
void Count(TYPO_SETTINGS &s) { s.punctuation = 1, s.punctuationFormat = 4; }
void CountMissing(TYPO_SETTINGS &s) { Count(s), s.parenthesesShowMissing = 1; }

// The findings string is compared whole, so both the order and the number of findings matter.
// Ranges are half-open, and an empty string means that nothing may be reported.
struct PairCheckCase {
  const char *name;
  PFN_SETUP setup;
  std::u16string source, target;
  const char *findings;  // "id|value|s:a-b|t:a-b;..."
};

// In "Wait.." the two stops at 4-6 form a prohibited sequence and drop out of the count. The
// source's one stop then stands against none, which gives "1:0" with the empty target range 0-0.
// With missing marks shown, the count finding instead has an empty value and no target range.
const PairCheckCase kCases[] = {
    {"guillemets_against_quotation_marks", Quotes, u"\u201Ca\u201D", u"\u00AB a \u00BB", ""},
    {"guillemets_found", QuotesFound, u"\u201Ca\u201D", u"\u00AB a \u00BB", "||s:0-3|t:0-5"},
    {"guillemets_additional", Quotes, u"a", u"\u00AB a \u00BB", "1.9.1.31||t:0-5"},
    {"guillemet_unclosed", Quotes, u"\u201Ca\u201D", u"\u00AB a", "1.9.1.29||t:0-1"},
    {"unclosed_parenthesis", Parens, u"(a)", u"(a", "1.9.1.21||t:0-1"},
    {"unclosed_parenthesis_missing_shown", ParensMissing, u"(a)", u"(a", "1.9.1.21||t:0-1;1.9.1.44||s:0-3"},
    {"parentheses_missing", ParensMissing, u"(a)", u"a", "1.9.1.44||s:0-3"},
    {"parentheses_missing_not_shown", Parens, u"(a)", u"a", ""},
    {"double_colon", Double, u"Wait:", u"Voici::", "1.9.1.19|:|t:5-7"},
    {"allowed_ellipsis", Double, u"Wait...", u"Warten...", ""},
    {"marks_before_the_end_are_not_segment_marks", Double, u"Wait!", u"Wait!!", ""},
    {"two_full_stops_prohibited_and_not_counted", Double, u"Wait.", u"Wait..",
     "1.9.1.19|prohibited|t:4-6;1.9.1.11|. 1:0 |s:4-5|t:0-0"},
    {"comma_in_prohibited_sequence_not_counted", Count, u"a: b", u"a ,: b", "1.9.1.19|prohibited|t:1-3"},
    {"question_mark_unspaced", Spacing, u"What?", u"Quoi?", "1.9.1.5|'?' \u2192 ' ?'|t:4-5"},
    {"question_mark_spaced", Spacing, u"What?", u"Quoi ?", ""},
    {"count_final_mark_left_out", Count, u"a, b; c.", u"a, b", "1.9.1.11|. 1:0 |s:7-8|t:0-0"},
    {"count_commas_and_semicolons_not_counted", Count, u"a, b; c.", u"a, b.", ""},
    {"count_missing_shown", CountMissing, u"a, b; c.", u"a, b", "1.9.1.11||s:7-8"},
};

class PairChecks : public ::testing::TestWithParam<PairCheckCase> {};

TEST_P(PairChecks, ReportExactlyTheFindings) {
  const PairCheckCase &c = GetParam();
  iQVPlugIn *check = NewCheck();
  // AllOff has to come before the setup, since it zeroes the number settings the setup is about to
  // make.
  AllOff(check->Settings());
  c.setup(check->Settings());
  CLanguage source(1033), target(1036);
  CList *list = new CList;
  ASSERT_EQ(check->BeginRun(list, nullptr), S_OK);
  ASSERT_EQ(check->SetLanguages(source, target), S_OK);
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  // The segment data points into the strings and class words held by this object, so it must stay
  // alive while the check reads it.
  CSegment segment(c.source, c.target);
  EXPECT_EQ(check->ProcessSegment(&segment.data), S_OK);
  EXPECT_EQ(Findings(*list), c.findings);
  check->EndFile(nullptr);
  check->EndRun(nullptr);
  check->Release();
  list->Release();
}

INSTANTIATE_TEST_SUITE_P(Typography, PairChecks, ::testing::ValuesIn(kCases), qvtest::ByName);

}  // namespace

namespace {

// Findings prints an absent value and an empty one alike, so the table above cannot tell them
// apart. This test looks at the recorded entry itself: the value flag must be set although the
// text is empty.
TEST(TypographyPairChecks, MismatchAndAdditionalFindingsCarryTheEmptyValue) {
  iQVPlugIn *check = NewCheck();
  AllOff(check->Settings());
  Quotes(check->Settings());
  CLanguage source(1033), target(1036);
  CList *list = new CList;
  check->BeginRun(list, nullptr);
  check->SetLanguages(source, target);
  check->BeginFile(list, nullptr);
  CSegment segment(u"a", u"\u00AB a \u00BB");
  check->ProcessSegment(&segment.data);
  ASSERT_EQ(list->recorder.entries.size(), 1u);
  EXPECT_TRUE(list->recorder.entries[0].flags & ERRINFO_VALUE);
  EXPECT_EQ(list->recorder.entries[0].value, u"");
  check->EndRun(nullptr);
  check->Release();
  list->Release();
}

}  // namespace
