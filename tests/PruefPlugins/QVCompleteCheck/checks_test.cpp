// The checks of one segment on texts classified by the real language objects: every
// finding with its value and ranges, and what must not be reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "support.h"
#include "support/test_names.h"

using namespace comptest;

namespace {

typedef void (*PFN_SETUP)(COMPLETE_SETTINGS &s);

// A row of the table below. An empty findings text demands that nothing is reported, and result is
// what ProcessSegment must answer, 1 for a segment that is skipped.
struct CheckCase {
  const char *name;
  PFN_SETUP setup;
  std::u16string source, target;
  const char *findings;  // "id|value|s:a-b|t:a-b;..." (ranges only when set)
  HRESULT result = S_OK;
};

std::string Findings(const CRecordingList &list) {
  std::string out;
  for (const auto &e : list.entries) {
    if (!out.empty()) out += ';';
    out += Narrow(e.id) + "|" + Narrow(e.value);
    if (e.flags & ERRINFO_SOURCERANGE) out += "|s:" + std::to_string(e.sourceStart) + "-" + std::to_string(e.sourceEnd);
    if (e.flags & ERRINFO_TARGETRANGE) out += "|t:" + std::to_string(e.targetStart) + "-" + std::to_string(e.targetEnd);
  }
  return out;
}

// UTF-16 little endian with its byte-order mark.
std::filesystem::path WriteUtf16(const std::string &name, const std::u16string &text) {
  std::filesystem::path p = qvtest::HomeFolder("complete") / name;
  std::ofstream out(p, std::ios::binary);
  out.put(static_cast<char>(0xFF)).put(static_cast<char>(0xFE));
  for (char16_t c : text) out.put(static_cast<char>(c & 0xFF)).put(static_cast<char>(c >> 8));
  return p;
}

// Widens byte by byte, which is right for ASCII paths only.
std::u16string PathText(const std::filesystem::path &p) {
  std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

class Checks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Checks, ReportExactlyTheFindings) {
  const CheckCase &c = GetParam();
  CHost *host = new CHost;
  // The list has a title line and a second column after a tab, neither of which is a word to look
  // for. The quoted entry "Zeta" has to match the source "zeta", so the quotes are taken off and
  // case is ignored.
  host->services->listFile =
      PathText(WriteUtf16("words.txt", u"Untranslatables\tnote\r\nQuorvix\tproduct\r\n\"Zeta\"\r\n"));
  // Holds the entry "Learned entry". One case skips the segment of exactly this text; another has
  // "Learned, entry" as its source and expects the comma to make no difference.
  host->services->selectionFile = PathText(WriteUtf16(
      "learned.xml", u"<omitted_translation_selection><omitted_translation_selection_project_noterm>Learned "
                     u"entry</omitted_translation_selection_project_noterm></omitted_translation_selection>"));
  iQVCompletenessPlugin *check = NewCheck();
  // The settings are changed before BeginFile, so the whole run of the segment sees them.
  c.setup(check->Settings());
  check->SetHost(static_cast<IEnumShareData *>(host));
  ASSERT_EQ(check->SetLanguages(Language(1033), Language(1031)), S_OK);
  auto *list = new CRecordingList;
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  CSegment segment(c.source, c.target);
  EXPECT_EQ(check->ProcessSegment(&segment.data), c.result);
  // The complete text is compared, so an additional finding fails the case just as a missing one
  // does.
  EXPECT_EQ(Findings(*list), c.findings);
  for (const auto &e : list->entries) {
    EXPECT_EQ(e.type, u"Completeness");
    EXPECT_EQ(e.segment, 0);
  }
  check->EndFile(nullptr);
  check->EndRun(nullptr);
  // The check goes first, while the list and the host it was given are still held by the test.
  check->Release();
  list->Release();
  host->Release();
}

// Leaves the settings as NewCheck made them, so these cases pin down the default limits.
void Defaults(COMPLETE_SETTINGS &) {}
void Everything(COMPLETE_SETTINGS &s) {
  s.checkEmptyTarget = s.checkSourceEqualTarget = s.checkPartial = s.useUntranslatables = 1;
}
// Counts characters and lowers the minimum length to 0, so texts as short as "abc" are examined.
// Without that a short source goes unchecked, as the case with five source words under the default
// settings shows.
void Characters0(COMPLETE_SETTINGS &s) {
  s.mode = COUNT_CHARACTERS;
  WcsCopyLimit(s.minLength, u"0", 32);
  s.checkSourceEqualTarget = 1;
}
void Characters0Case(COMPLETE_SETTINGS &s) {
  Characters0(s);
  s.caseSensitive = 1;
}
// Tags are left out of the count but not out of the range: "a<b>c</b>d" counts as 3 characters,
// while its range 0-10 still covers the whole text with the tags.
void Characters0Tags(COMPLETE_SETTINGS &s) {
  Characters0(s);
  s.ignoreTags = 1;
}
// Keeps the default minimum length, and so "Stop." against "stop" is not reported here although
// Characters0 reports it.
void SourceEqual(COMPLETE_SETTINGS &s) { s.checkSourceEqualTarget = 1; }
// Partial and identical checks are on as well, and the target repeats all six source words. That
// only the length finding 10:3 appears proves that exceeding the limit ends the examination of the
// segment.
void TargetLimit3(COMPLETE_SETTINGS &s) {
  s.checkTargetLength = 1;
  WcsCopyLimit(s.targetLength, u"3", 32);
  s.checkPartial = s.checkSourceEqualTarget = 1;
}
void Partial(COMPLETE_SETTINGS &s) { s.checkPartial = 1; }
// Two of four words are 50 percent, which is reported by default but lies below the 60 required
// here.
void Partial60(COMPLETE_SETTINGS &s) {
  s.checkPartial = 1;
  WcsCopyLimit(s.partialPercentage, u"60", 32);
}
// With x42 left out, "alpha beta x42 delta" has three words, of which alpha alone is found in the
// target: 33% (1:3). Counted in, it would have been two of four.
void PartialDigits(COMPLETE_SETTINGS &s) {
  s.checkPartial = 1;
  s.ignoreDigitWords = 1;
}
// Uses the expression the settings start with, which counts the same 6 and 3 as the word mode.
// Findings of this mode carry no ranges.
void User(COMPLETE_SETTINGS &s) { s.mode = COUNT_USER; }
// The texts "+++---" and "++" hold no match for the expression. The lengths are then compared
// instead, 6 against 2, giving 33%.
void UserNoWords(COMPLETE_SETTINGS &s) {
  s.mode = COUNT_USER;
  WcsCopyLimit(s.minLength, u"0", 32);
}
// A segment of exactly 3 characters counts as short with this limit, so "abc" against "abc" is not
// called identical.
void ShortLimit3(COMPLETE_SETTINGS &s) {
  Characters0(s);
  s.ignoreShort = 1;
  WcsCopyLimit(s.shortLimit, u"3", 256);
}

// With an empty target the reported value is cut to the first 32 characters, in the middle of
// "longer", and a blank and an ellipsis follow. The range 0-62 still covers the full text.
const std::u16string kLong = u"This source text is clearly longer than thirty-two characters.";

// Percentages are target by source with the fraction dropped: 13 to 6 gives 216, 4 to 9 gives 44.
// The label rule shows in two cases with 6 and 4 words, both 66%: "Start the program when Windows
// starts" passes, the same text with a stop at its end is reported. Nine words are no label any
// more, so 9 to 6, also 66%, is reported too.
INSTANTIATE_TEST_SUITE_P(
    Segments, Checks,
    ::testing::Values(
        CheckCase{"words_six_against_three_incomplete", Defaults, u"one two three four five six", u"eins zwei drei",
                  "1.6.1.3|50% (6:3)|s:0-27|t:0-14"},
        CheckCase{"words_six_against_ten_within_the_default_maximum", Defaults, u"one two three four five six",
                  u"eins zwei drei vier f\u00FCnf sechs sieben acht neun zehn", ""},
        CheckCase{"words_six_against_thirteen_too_long", Defaults, u"one two three four five six",
                  u"eins zwei drei vier f\u00FCnf sechs sieben acht neun zehn elf zw\u00F6lf dreizehn",
                  "1.6.1.4|216% (6:13)|s:0-27|t:0-71"},
        // Professional translations with fewer or more words than their English source are
        // complete; the same with half of their words removed are not.
        CheckCase{"fr_complete_with_fewer_words", Defaults, u"Enter the text of the suffix.",
                  u"Entrez le texte du suffixe.", ""},
        CheckCase{"fr_half_of_the_words_removed", Defaults, u"Enter the text of the suffix.", u"Entrez le texte.",
                  "1.6.1.3|50% (6:3)|s:0-29|t:0-16"},
        CheckCase{"de_complete_with_fewer_words", Defaults, u"Select the folders that you want to back up.",
                  u"W\u00E4hlen Sie die zu sichernden Ordner aus.", ""},
        CheckCase{"de_half_of_the_words_removed", Defaults, u"Select the folders that you want to back up.",
                  u"W\u00E4hlen Sie die Ordner.", "1.6.1.3|44% (9:4)|s:0-44|t:0-22"},
        CheckCase{"es_complete_with_more_words", Defaults, u"Error searching text in TM database.",
                  u"Error al buscar texto en base de datos de TM.", ""},
        CheckCase{"es_half_of_the_words_removed", Defaults, u"Add Selection to Default Terminology Database",
                  u"A\u00F1adir texto seleccionado", "1.6.1.3|50% (6:3)|s:0-45|t:0-25"},
        // A label (fewer than nine words, no stop right behind its last word) is measured
        // against six sevenths of the minimum: German compounds its words.
        CheckCase{"de_label_compounded", Defaults, u"End of day value for Bid Macaulay Duration .",
                  u"Tagesendwert f\u00FCr Geld, Macaulay Duration .", ""},
        CheckCase{"de_label_with_half_of_its_words", Defaults, u"End of day value for Bid Macaulay Duration .",
                  u"Tagesende, Geld, Macaulay Duration .", "1.6.1.3|50% (8:4)|s:0-44|t:0-36"},
        CheckCase{"de_label_without_stop", Defaults, u"Start the program when Windows starts",
                  u"Programm beim Systemstart ausf\u00FChren", ""},
        CheckCase{"de_sentence_of_the_same_ratio", Defaults, u"Start the program when Windows starts.",
                  u"Programm beim Systemstart ausf\u00FChren.", "1.6.1.3|66% (6:4)|s:0-38|t:0-36"},
        CheckCase{"de_label_with_two_names_left_out", Defaults, u"End of day value for Bid and Ask",
                  u"Tagesendwert f\u00FCr (, )", "1.6.1.3|25% (8:2)|s:0-32|t:0-21"},
        CheckCase{"de_label_of_nine_words", Defaults, u"End of day value for the Bid Macaulay Duration",
                  u"Tageswert f\u00FCr Geld der Macaulay Duration", "1.6.1.3|66% (9:6)|s:0-46|t:0-40"},
        CheckCase{"words_source_at_minimum_length_unchecked", Defaults, u"one two three four five", u"eins", ""},
        CheckCase{"characters_truncate_two_of_three", Characters0, u"abc", u"xy", "1.6.1.3|66% (3:2)|s:0-3|t:0-2"},
        CheckCase{"target_counting_zero_no_incomplete", Characters0, u"abcdef", u"...", ""},
        CheckCase{"empty_target_alone_value_cut", Everything, kLong, u"",
                  "1.6.1.2|This source text is clearly long \u2026|s:0-62|t:0-0"},
        CheckCase{"target_limit_exceeded_stops_the_rest", TargetLimit3, u"one two three four five six",
                  u"one two three four five six seven eight nine ten", "1.6.1.5|10:3 Words|t:0-48"},
        CheckCase{"identical_folded_case_and_stop", Characters0, u"Stop.", u"stop", "1.6.1.1|Stop.|s:0-5|t:0-4"},
        CheckCase{"identical_case_sensitive_differs", Characters0Case, u"Stop.", u"stop", ""},
        CheckCase{"identical_below_minimum_words", SourceEqual, u"Stop.", u"stop", ""},
        CheckCase{"identical_spaces_and_no_break_spaces", Characters0, u"a  b\u00A0\u00A0c", u"a b c",
                  "1.6.1.1|a  b\u00A0\u00A0c|s:0-7|t:0-5"},
        CheckCase{"identical_no_break_space_before_closing_punctuation", Characters0, u"ab\u00A0,", u"AB",
                  "1.6.1.1|ab\u00A0,|s:0-4|t:0-2"},
        CheckCase{"identical_learned_segment_without_separators", Characters0, u"Learned, entry",
                  u"learned entry", ""},
        CheckCase{"short_segment_not_identical", ShortLimit3, u"abc", u"abc", ""},
        CheckCase{"partial_two_of_four", Partial, u"alpha beta gamma delta", u"alpha beta eins zwei",
                  "1.6.1.7|50% (2:4)|s:0-22|t:0-20"},
        CheckCase{"partial_below_required_percentage", Partial60, u"alpha beta gamma delta", u"alpha beta eins zwei",
                  ""},
        CheckCase{"partial_all_words_matched", Partial, u"alpha beta gamma", u"gamma alpha beta", ""},
        CheckCase{"partial_digit_words_left_out", PartialDigits, u"alpha beta x42 delta", u"alpha eins x42 zwei",
                  "1.6.1.7|33% (1:3)|s:0-20|t:0-19"},
        CheckCase{"list_word_translated", Everything, u"Quorvix", u"Kworviks",
                  "1.6.1.9|Quorvix - Kworviks|s:0-7|t:0-8"},
        CheckCase{"list_word_before_no_break_spaces_translated", Everything, u"Quorvix\u00A0\u00A0\u00A0",
                  u"Kworviks", "1.6.1.9|Quorvix\u00A0\u00A0\u00A0 - Kworviks|s:0-10|t:0-8"},
        CheckCase{"quoted_list_word", Everything, u"zeta", u"Zett", "1.6.1.9|zeta - Zett|s:0-4|t:0-4"},
        CheckCase{"list_word_matched_one_to_one", Everything, u"Quorvix", u"Quorvix", ""},
        CheckCase{"learned_project_entry_skipped", Everything, u"Learned entry", u"", "", 1},
        CheckCase{"user_expression_without_ranges", User, u"one two three four five six", u"eins zwei drei",
                  "1.6.1.3|50% (6:3)"},
        CheckCase{"user_expression_without_matches_counts_length", UserNoWords, u"+++---", u"++",
                  "1.6.1.3|33% (6:2)"},
        CheckCase{"ignored_tags_counted_out_and_mapped", Characters0Tags, u"a<b>c</b>d", u"x",
                  "1.6.1.3|33% (3:1)|s:0-10|t:0-1"}),
    qvtest::ByName);

}  // namespace

namespace {

// An empty target is reported when its source holds text to translate; a source of
// inline codes (hidden characters) and blanks only has none.
struct EmptyTargetCase {
  const char *name;
  std::u16string source;
  std::u16string hidden;  // 'h' marks a hidden character of the source
  int ignoreTags;
  const char *findings;
};

// A code counts as text unless it is marked hidden or, for tags, ignored: "<br/>" is reported with
// ignoreTags 0 and passes with 1. Where a code stands beside real text, the value and the range
// 0-5 include the code.
const EmptyTargetCase kEmptyTargets[] = {
    {"source_text", u"Save the file.", u"", 0, "1.6.1.2|Save the file.|s:0-14|t:0-0"},
    {"source_text_beside_a_code", u"\u25BASave", u"h", 0, "1.6.1.2|\u25BASave|s:0-5|t:0-0"},
    {"source_one_inline_code", u"\u25BA", u"h", 0, ""},
    {"source_codes_and_line_ends", u"\n\u25BA\n\u25BA\n", u" h h ", 0, ""},
    {"source_blanks_only", u" \u00A0\t", u"", 0, ""},
    {"source_empty", u"", u"", 0, ""},
    {"source_tag_text", u"<br/>", u"", 0, "1.6.1.2|<br/>|s:0-5|t:0-0"},
    {"source_tag_text_with_tags_ignored", u"<br/>", u"", 1, ""},
};

class EmptyTargets : public ::testing::TestWithParam<EmptyTargetCase> {};

TEST_P(EmptyTargets, AreReportedWhenTheSourceHasText) {
  const EmptyTargetCase &c = GetParam();
  iQVCompletenessPlugin *check = NewCheck();
  // The one check switched on here. No host is set either, so no word list or learned entry from a
  // file can play a part.
  check->Settings().checkEmptyTarget = 1;
  check->Settings().ignoreTags = c.ignoreTags;
  ASSERT_EQ(check->SetLanguages(Language(1033), Language(1031)), S_OK);
  auto *list = new CRecordingList;
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  // One mark for each source character, zero meaning an ordinary one.
  std::vector<DWORD> marks(c.source.size(), 0);
  // The pattern may be shorter than the source; characters past its end stay unmarked. In " h h "
  // the marks fall on positions 1 and 3, and the line ends between them are left as plain blanks.
  for (size_t k = 0; k < c.hidden.size() && k < marks.size(); ++k)
    if (c.hidden[k] == u'h') marks[k] = SEGCHAR_UNTRANSLATABLE;
  CSegment segment(Language(1033), Language(1031), c.source, u"", marks.data(), nullptr, 0);
  // S_OK is expected in every case, so a source without text is a segment examined and found in
  // order, not one skipped with 1.
  EXPECT_EQ(check->ProcessSegment(&segment.data), S_OK);
  EXPECT_EQ(Findings(*list), c.findings);
  check->EndFile(nullptr);
  check->Release();
  list->Release();
}

INSTANTIATE_TEST_SUITE_P(Segments, EmptyTargets, ::testing::ValuesIn(kEmptyTargets), qvtest::ByName);

}  // namespace
