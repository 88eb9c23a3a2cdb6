// The checks of one segment on small bilingual fixtures: every finding with its value
// and ranges (mapped back across hidden elements), the proposed corrections, and what
// must not be reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "support.h"
#include "support/test_names.h"

using namespace typotest;

namespace {

// A setup runs after AllOff, so it names only the switches its case needs.
typedef void (*PFN_SETUP)(TYPO_SETTINGS &s);

// One row is one test. The names have to be unique and made of letters, digits and underscores,
// because the test framework builds the test names from them.
struct CheckCase {
  const char *name;
  PFN_SETUP setup;
  std::u16string source, target;
  // Ranges are half-open character offsets into the full text, elements included. A side without a
  // range is left out, a notice has an empty id, and an empty string means that nothing may be
  // reported.
  const char *findings;  // "id|value|s:a-b|t:a-b;..."
};

void SpaceAtEnd(TYPO_SETTINGS &s) { s.spaceAtEnd = 1; }
void SpaceAtBeginning(TYPO_SETTINGS &s) { s.spaceAtBeginning = 1; }
void BothEnds(TYPO_SETTINGS &s) { s.spaceAtEnd = s.spaceAtBeginning = 1; }
void Multiple(TYPO_SETTINGS &s) { s.multipleSpaces = 1; }
// With utAsNoSpaces on, an element separates the spaces on its two sides: "a {t} b" gives no
// finding here, while Multiple alone joins them into a run of two.
void MultipleAcrossElements(TYPO_SETTINGS &s) { s.multipleSpaces = 1, s.utAsNoSpaces = 1; }
void Tabs(TYPO_SETTINGS &s) { s.tabNumber = 1; }
void Capital(TYPO_SETTINGS &s) { s.capitalization = 1; }
void TagsBefore(TYPO_SETTINGS &s) { s.spaceBeforeTags = 1; }
void TagsAfter(TYPO_SETTINGS &s) { s.spaceAfterTags = 1; }
void Valid(TYPO_SETTINGS &s) { s.validChars = 1; }
// Type 0 accepts no space at the slash, so "and / or" is reported and "and/or" is not.
void Slash0(TYPO_SETTINGS &s) { s.slash = 1, s.slashType = 0, s.slashNumbers = 0; }
// Type 1 objects only to a space that follows the slash without one before it: "and/ or" is
// reported, while "and / or", "and /or" and "and/or" pass.
void Slash1(TYPO_SETTINGS &s) { s.slash = 1, s.slashType = 1, s.slashNumbers = 0; }
// Sets the lengths for short units, two characters before the slash and one after it, as in "km
// /h". Slash0 has to come first, since it supplies the type and turns the number exception off.
void Slash0Short21(TYPO_SETTINGS &s) {
  Slash0(s);
  s.slashCharsBeforeAfter = 1, s.slashCharsBefore = 2, s.slashCharsAfter = 1;
}
void Slash0Short11(TYPO_SETTINGS &s) {
  Slash0(s);
  s.slashCharsBeforeAfter = 1, s.slashCharsBefore = 1, s.slashCharsAfter = 1;
}
// Dashes: every format 0 unless named; "Found" also shows the correct ones.
void Dash0(TYPO_SETTINGS &s) { s.dash = 1; }
// With parenthesesShowFound a correct dash gives a notice too, so "10-20" is listed although
// nothing is wrong with it.
void Dash0Found(TYPO_SETTINGS &s) { s.dash = 1, s.parenthesesShowFound = 1; }
// Makes the hyphen itself the wrong character. Even a tight "a-b" is then a finding, and its value
// shows the same text on both sides of the arrow because the spacing is already right.
void Dash0Hyphen(TYPO_SETTINGS &s) { s.dash = 1, s.dashType = 0, s.dashIsError = 1; }
// Limits the judgement to dashes with spaces beside them, so the tight "a-b" that Dash0Hyphen
// reports is passed over.
void Dash0HyphenIfSpaces(TYPO_SETTINGS &s) { Dash0Hyphen(s), s.dashIfSpaces = 1; }
// Type 1 selects the en dash, and format 3 for words asks for a space on both sides. A spaced en
// dash is therefore reported for its character alone, and a hyphen in the same place is left
// alone.
void DashWords3EnDash(TYPO_SETTINGS &s) { s.dash = 1, s.dashSpacesWord = 3, s.dashType = 1, s.dashIsError = 1; }
// Sets format 1 for numbers, letters and words alike. Dashes of that format are not judged at all,
// so even the notices for found ones stay away.
void Dash1Found(TYPO_SETTINGS &s) {
  s.dash = 1, s.parenthesesShowFound = 1;
  s.dashSpacesNumber = s.dashSpacesLetter = s.dashSpacesWord = 1;
}

// The checks see the text without its elements, but ranges are mapped back to the full text. In
// "ab{tag} " the trailing space is at 7, so the range is 7-8. In "10 {t}- 20" the value reads ' -
// ' while the range 2-8 also spans the element. Findings come in the order of the searches and not
// of the text: hyphens are listed before en dashes even when the en dash stands first.
const CheckCase kCases[] = {
    {"end_trailing_space", SpaceAtEnd, u"xyz", u"abc ", "1.9.1.1||t:3-4"},
    {"end_trailing_space_kept_from_source", SpaceAtEnd, u"xyz ", u"abc ", ""},
    {"end_spaces_only", SpaceAtEnd, u"a", u"   ", "1.9.1.1||t:0-3"},
    {"end_clean", SpaceAtEnd, u"abc ", u"abc", ""},
    {"end_across_element", SpaceAtEnd, u"x", u"ab{tag} ", "1.9.1.1||t:7-8"},
    {"begin_spaces_only", SpaceAtBeginning, u"a", u"   ", "1.9.1.2||s:0-0|t:0-3"},
    {"begin_both_spaced", SpaceAtBeginning, u" a", u" b", ""},
    {"begin_source_opens_with_element", SpaceAtBeginning, u"{b}a", u" b", "1.9.1.2||s:0-0|t:0-1"},
    {"begin_source_only_element", SpaceAtBeginning, u"{b}", u" b", "1.9.1.2||s:0-0|t:0-1"},
    {"begin_and_end_spaces_only", BothEnds, u"a", u"  ", "1.9.1.1||t:0-2;1.9.1.2||s:0-0|t:0-2"},
    {"multiple_three_spaces", Multiple, u"a b", u"a   b", "1.9.1.3|3|t:1-4"},
    {"multiple_space_and_no_break", Multiple, u"a b", u"a \u00A0b", "1.9.1.3|2|t:1-3"},
    {"multiple_space_and_tab", Multiple, u"a b", u"a \tb", ""},
    {"multiple_split_by_element", MultipleAcrossElements, u"a b", u"a {t} b", ""},
    {"multiple_joined_across_element", Multiple, u"a b", u"a {t} b", "1.9.1.3|2|t:1-6"},
    {"tabs_differ", Tabs, u"a\tb", u"a\t\tb", "1.9.1.8||t:0-4"},
    {"tabs_equal", Tabs, u"a\tb", u"b\ta", ""},
    {"capital_lower_target", Capital, u"Hello", u"hello", "1.9.1.10|h|t:0-1"},
    {"capital_both_lower", Capital, u"hello", u"hallo", ""},
    {"capital_source_digit", Capital, u"1 Hello", u"hallo", ""},
    {"capital_after_element", Capital, u"Hello", u"{b}hello", "1.9.1.10|h|t:3-4"},
    {"capital_umlaut_lower_target", Capital, u"\u00DCbersicht", u"\u00FCbersicht", "1.9.1.10|\u00FC|t:0-1"},
    {"capital_cyrillic_lower_target", Capital, u"\u0422\u0435\u043A\u0441\u0442", u"\u0442\u0435\u043A\u0441\u0442",
     "1.9.1.10|\u0442|t:0-1"},
    {"tag_space_missing", TagsBefore, u"a <b>", u"a<b>", "1.9.1.13||t:1-2"},
    {"tag_source_lacks_too", TagsBefore, u"a<b>", u"x<b>", ""},
    {"tag_after_missing", TagsAfter, u"<b> a", u"<b>a", "1.9.1.14||t:2-3"},
    {"tag_after_last_character", TagsAfter, u"a", u"a>", ""},
    {"invalid_target_letter", Valid, u"abc", u"a\u0436\u0437b", "1.9.1.23|'\u0436\u0437' invalid in |t:1-3"},
    {"invalid_source_letter", Valid, u"\u0436", u"a", "1.9.2.23|'\u0436' invalid in |s:0-1"},
    {"invalid_none", Valid, u"abc 12", u"xyz 34", ""},
    {"slash0_spaced", Slash0, u"x", u"and / or", "1.9.1.7|/|t:3-6"},
    {"slash0_tight", Slash0, u"x", u"and/or", ""},
    {"slash1_space_after", Slash1, u"x", u"and/ or", "1.9.1.7|/|t:2-5"},
    {"slash1_spaced", Slash1, u"x", u"and / or", ""},
    {"slash1_space_before", Slash1, u"x", u"and /or", ""},
    {"slash1_tight", Slash1, u"x", u"and/or", ""},
    {"slash_short_space_before", Slash0Short21, u"x", u"speed in km /h", "1.9.1.7|/|t:11-14"},
    {"slash_short_space_after", Slash0Short21, u"x", u"go km/ h", "1.9.1.7|/|t:4-7"},
    {"slash_short_single_letters", Slash0Short11, u"x", u"s/ w", "1.9.1.7|/|t:0-3"},
    {"slash_last_character", Slash0, u"x", u"a /", "1.9.1.7|/|t:1-3"},
    {"slash_across_element", Slash0, u"x", u"a{t} / b", "1.9.1.7|/|t:4-7"},
    {"dash_numbers_tight", Dash0, u"x", u"10-20", ""},
    {"dash_numbers_tight_found", Dash0Found, u"x", u"10-20", "|-|t:2-3"},
    {"dash_numbers_spaced_both", Dash0, u"x", u"10 - 20", "1.9.1.28|' - ' \u2192 '-'|t:2-5"},
    {"dash_numbers_spaced_left", Dash0, u"x", u"10 -20", "1.9.1.26|' -' \u2192 '-'|t:2-4"},
    {"dash_spaced_left_wrong_character", Dash0Hyphen, u"x", u"10 -20", "1.9.1.27|' -' \u2192 '-'|t:2-4"},
    {"dash_words_en_dash_wrong", DashWords3EnDash, u"x", u"abc1 \u2013 2def", "1.9.1.25|' \u2013 ' \u2192 ' \u2013 '|t:4-7"},
    {"dash_words_hyphen_not_selected", DashWords3EnDash, u"x", u"abc1 - 2def", ""},
    {"dash_tight_wrong_character", Dash0Hyphen, u"x", u"a-b", "1.9.1.25|'-' \u2192 '-'|t:1-2"},
    {"dash_if_spaces_skips_tight", Dash0HyphenIfSpaces, u"x", u"a-b", ""},
    {"dash_at_first_position", Dash0Hyphen, u"x", u"-20", ""},
    {"dash_mixed_context_sides", Dash0Found, u"x", u"ab-12", "|-|t:2-3"},
    {"dash_format1_never_judged", Dash1Found, u"x", u"10 -20 a - b c-d", ""},
    {"dash_hyphens_before_en_dashes", Dash0Found, u"x", u"a\u2013b a-b", "|-|t:5-6;|\u2013|t:1-2"},
    {"dash_across_element", Dash0, u"x", u"10 {t}- 20", "1.9.1.28|' - ' \u2192 '-'|t:2-8"},
};

class Checks : public ::testing::TestWithParam<CheckCase> {};

// Plays the host's whole sequence for one segment: settings first, then run, file and segment, and
// the ends in reverse order.
TEST_P(Checks, ReportExactlyTheFindings) {
  const CheckCase &c = GetParam();
  iQVPlugIn *check = NewCheck();
  // Clears the switches so that a finding can come only from what the case turns on.
  AllOff(check->Settings());
  c.setup(check->Settings());
  CList *list = new CList;
  ASSERT_EQ(check->BeginRun(list, nullptr), S_OK);
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  CSegment segment(c.source, c.target);
  EXPECT_EQ(check->ProcessSegment(&segment.data), S_OK);
  // The whole list is compared as one text, so an additional finding, a missing one or a changed
  // order fails the case.
  EXPECT_EQ(Findings(*list), c.findings);
  // These two hold for every entry, the notices with an empty id included.
  for (const auto &entry : list->recorder.entries) {
    EXPECT_EQ(entry.type, u"Typography");
    EXPECT_TRUE(entry.flags & ERRINFO_PLUGIN);
  }
  EXPECT_TRUE(list->replacements.empty()) << "no correction without the switch";
  check->EndFile(nullptr);
  check->EndRun(nullptr);
  check->Release();
  // The test gives up its reference to the list last, after the run has ended and the check is
  // gone.
  list->Release();
}

INSTANTIATE_TEST_SUITE_P(Typography, Checks, ::testing::ValuesIn(kCases), qvtest::ByName);

// The corrections proposed with automatic correction on: range, text and owner.
struct CorrectionCase {
  const char *name;
  PFN_SETUP setup;
  std::u16string source, target;
  // The range in the target that the text replaces; an empty text deletes it.
  int start, end;
  std::u16string text;
};

// The two space corrections differ in reach. At the end only the spaces 2-4 are replaced, by
// nothing; at the beginning the range 0-4 covers the whole text, and "ab" is written back. The
// umlaut case shows that the capital is also found outside ASCII.
const CorrectionCase kCorrections[] = {
    {"end", SpaceAtEnd, u"a", u"ab  ", 2, 4, u""},
    {"begin", SpaceAtBeginning, u"a", u"  ab", 0, 4, u"ab"},
    {"multiple", Multiple, u"a b", u"a   b", 1, 4, u" "},
    {"capital", Capital, u"Hello", u"hello", 0, 1, u"H"},
    {"capital_umlaut", Capital, u"\u00C4nderung", u"\u00E4nderung", 0, 1, u"\u00C4"},
    {"dash", Dash0, u"a", u"10 - 20", 2, 5, u"-"},
};

class Corrections : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(Corrections, ProposeTheReplacement) {
  const CorrectionCase &c = GetParam();
  iQVPlugIn *check = NewCheck();
  AllOff(check->Settings());
  c.setup(check->Settings());
  // Set after the case's own switches and before BeginRun, in the place where the other settings
  // are made.
  check->Settings().automaticCorrect = 1;
  CList *list = new CList;
  check->BeginRun(list, nullptr);
  check->BeginFile(list, nullptr);
  // The segment number 7 has to come back in the replacement, which shows that it is taken from
  // the segment and not assumed.
  CSegment segment(c.source, c.target, 7);
  check->ProcessSegment(&segment.data);
  // An assertion that ends the test, because the next line takes the first element.
  ASSERT_EQ(list->replacements.size(), 1u);
  const auto &r = list->replacements[0];
  EXPECT_EQ(r.size, 72u);
  EXPECT_EQ(r.kind, REPLACE_TARGET);
  EXPECT_EQ(r.segment, 7);
  EXPECT_EQ(r.start, c.start);
  EXPECT_EQ(r.end, c.end);
  EXPECT_EQ(r.text, c.text);
  // The replacement names the check's class as its owner, so it can be traced to the check that
  // proposed it.
  EXPECT_TRUE(IsEqualGuid(r.owner, CLSID_QVTypeCheck));
  check->EndRun(nullptr);
  check->Release();
  list->Release();
}

INSTANTIATE_TEST_SUITE_P(Typography, Corrections, ::testing::ValuesIn(kCorrections), qvtest::ByName);

TEST(TypographyChecks, CheckCodesAndProbabilityGoWithTheFindings) {
  iQVPlugIn *check = NewCheck();
  AllOff(check->Settings());
  check->Settings().capitalization = 1;
  check->Settings().multipleSpaces = 1;
  CList *list = new CList;
  check->BeginRun(list, nullptr);
  check->BeginFile(list, nullptr);
  // The target breaks two rules at once: a small letter at 0 where the source has a capital, and
  // two spaces at 5.
  CSegment segment(u"Hello", u"hello  x");
  check->ProcessSegment(&segment.data);
  ASSERT_EQ(list->codes.size(), 2u);
  EXPECT_EQ(list->codes[0], 3);
  EXPECT_EQ(list->codes[1], 10);
  check->EndRun(nullptr);
  check->Release();
  list->Release();
}

TEST(TypographyChecks, NothingIsReportedWithoutAnErrorList) {
  iQVPlugIn *check = NewCheck();
  check->Settings().automaticCorrect = 1;
  check->BeginRun(nullptr, nullptr);
  // The target offends several rules together, with leading, repeated and trailing spaces, a small
  // first letter and a spaced slash, and the segment still has to return S_OK with no list to
  // write to.
  CSegment segment(u"Hello", u" hello   /  x ");
  EXPECT_EQ(check->ProcessSegment(&segment.data), S_OK);
  check->EndRun(nullptr);
  check->Release();
}

// ---- prohibited sequences and the language tables ----

TEST(TypographyChecks, ProhibitedSequenceIsReportedWithEverySwitchOff) {
  iQVPlugIn *check = NewCheck();
  AllOff(check->Settings());
  CList *list = new CList;
  check->BeginRun(list, nullptr);
  // The languages are set within the run and before the file begins, and here they supply the
  // prohibited sequence, since every switch is off.
  ASSERT_EQ(check->SetLanguages(CLanguage(1033), CLanguage(1031)), S_OK);
  check->BeginFile(list, nullptr);
  // The element takes the characters 1 to 3, so the two commas lie at 4 and 5 and the range is
  // 4-6. The source has a single comma.
  CSegment segment(u"a, b", u"a{x},, b");
  check->ProcessSegment(&segment.data);
  EXPECT_EQ(Findings(*list), "1.9.1.19|prohibited|t:4-6");
  check->EndRun(nullptr);
  check->Release();
  list->Release();
}

// ---- the slash's number exception and exclusion file ----

std::filesystem::path WriteBytes(const std::string &name, const std::string &bytes) {
  std::filesystem::path p = qvtest::HomeFolder("typo") / name;
  // Binary mode keeps the line ends exactly as given. The stream closes when the function returns,
  // so the file is complete before its path is used.
  std::ofstream out(p, std::ios::binary);
  out << bytes;
  return p;
}

// Widens byte by byte, which fits paths made of ASCII characters.
std::u16string PathText(const std::filesystem::path &p) {
  std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

// Runs the check over one target in a run and a list of its own, so findings of earlier calls
// don't mix in and a setting changed between two calls counts for the next one.
std::string SlashFindings(iQVPlugIn *check, const std::u16string &target) {
  CList *list = new CList;
  check->BeginRun(list, nullptr);
  check->SetLanguages(CLanguage(1033), CLanguage(1033));
  check->BeginFile(list, nullptr);
  CSegment segment(u"x", target);
  check->ProcessSegment(&segment.data);
  // Taken as text while the list is still held, because the list is released below.
  std::string found = Findings(*list);
  check->EndFile(nullptr);
  check->EndRun(nullptr);
  list->Release();
  return found;
}

TEST(TypographySlash, ExclusionFileEntriesMatchAtTheirSlash) {
  iQVPlugIn *check = NewCheck();
  AllOff(check->Settings());
  check->Settings().slash = 1;
  check->Settings().slashExcludeList = PathText(WriteBytes("exclude.txt", "km / h\nand / or\n"));
  EXPECT_EQ(SlashFindings(check, u"this and / or that"), "");
  // An entry has to match with its spaces: "and / or" doesn't cover "and/ or". The slash is at 8,
  // and the range takes one character on each side of it, 7-10.
  EXPECT_EQ(SlashFindings(check, u"this and/ or that"), "1.9.1.7|/|t:7-10");
  // A file that doesn't exist counts as no exclusions: the text excluded above is reported again,
  // and the run goes on.
  check->Settings().slashExcludeList = PathText(std::filesystem::path(qvtest::HomeFolder("typo") / "missing.txt"));
  EXPECT_EQ(SlashFindings(check, u"this and / or that"), "1.9.1.7|/|t:8-11");
  check->Release();
}

TEST(TypographySlash, ExclusionLinesSplitAtLineFeedsAndCrLf) {
  // Holds each kind of line end: a line feed, a CR LF whose two characters both go, and a lone CR
  // that stays inside its entry. The line feed at the very end leaves an empty last entry.
  std::u16string text = u"a/b\nc/d\r\ne\rf/g\n";
  std::vector<std::u16string> entries;
  iQVPlugIn::ReadExclusionText(text.data(), static_cast<UINT>(text.size()), entries);
  EXPECT_EQ(entries, (std::vector<std::u16string>{u"a/b", u"c/d", u"e\rf/g", u""}));
}

TEST(TypographySlash, NumberExceptionNeedsATokenOfNumberCharactersOnly) {
  iQVPlugIn *check = NewCheck();
  AllOff(check->Settings());
  check->Settings().slash = 1;
  check->Settings().slashNumbers = 1;
  CList *list = new CList;
  check->BeginRun(list, nullptr);
  check->SetLanguages(CLanguage(1033), CLanguage(1033));
  // The number characters depend on the languages, so they are read after SetLanguages and within
  // the run. Without the slash among them the next expectation would have no basis.
  ASSERT_NE(check->NumberCharacters().find(u'/'), std::u16string::npos) << "en-US writes dates with a slash";
  check->EndRun(nullptr);
  list->Release();
  // The token "//" consists of number characters only and is exempt.
  EXPECT_EQ(SlashFindings(check, u"a // b"), "");
  // Digits beside the slash are not enough for the exception: "12/" followed by a space is still
  // reported, with the slash at 5 and the range 4-7.
  EXPECT_EQ(SlashFindings(check, u"on 12/ 5"), "1.9.1.7|/|t:4-7");
  check->Settings().slashNumbers = 0;
  // With the exception off each slash gives its own finding. They stand at 2 and 3, so the ranges
  // 1-4 and 2-5 overlap.
  EXPECT_EQ(SlashFindings(check, u"a // b"), "1.9.1.7|/|t:1-4;1.9.1.7|/|t:2-5");
  check->Release();
}

}  // namespace

TEST(TypographyDash, FoundNoticeHasItsMessageAndStateButNoIdentifier) {
  iQVPlugIn *check = NewCheck();
  AllOff(check->Settings());
  Dash0Found(check->Settings());
  // Turned on so that the empty replacement list below says something about notices and not about
  // the switch.
  check->Settings().automaticCorrect = 1;
  CList *list = new CList;
  check->BeginRun(list, nullptr);
  check->BeginFile(list, nullptr);
  CSegment segment(u"x", u"10-20");
  check->ProcessSegment(&segment.data);
  ASSERT_EQ(list->recorder.entries.size(), 1u);
  const auto &e = list->recorder.entries[0];
  EXPECT_EQ(e.message, u"Dash found");
  EXPECT_TRUE(e.flags & ERRINFO_STATE);
  // The missing identifier is why such notices appear with an empty id in the table of cases.
  EXPECT_FALSE(e.flags & ERRINFO_ERRORID);
  EXPECT_TRUE(list->replacements.empty()) << "a notice proposes nothing";
  check->EndRun(nullptr);
  check->Release();
  list->Release();
}
