// The template engine: conditions, loops (the nesting rules included), value columns,
// summary columns and the function getters, over fake lists and summaries.
#include <gtest/gtest.h>

#include <string>
#include <win32/nls.h>
#include "htmlfakes.h"

namespace {

using htest::Entry;
using htest::Row;
using htest::World;

// Three rows: two errors and a warning; a summary root with one top entry holding two
// categories, the first with two identifiers.
void Standard(World &w) {
  // The rows b and c start as copies of a, so they share its type, value, languages and texts, and
  // differ just in what is set on them. Segments count from 0 here and from 1 in the output: 4 is
  // shown as 5, and 7 as 8.
  Row a;
  a.type = u"Terms";
  a.message = u"Term missing";
  a.value = u"v1";
  a.source = u"Quelle <b>";
  a.target = u"Target & co";
  a.comment = u"checked";
  a.segment = 4;
  Row b = a;
  b.message = u"Wrong term";
  b.state = 3;
  b.segment = 7;
  b.file = u"C:\\p\\other.ttx";
  Row c = a;
  c.message = u"Possible";
  c.state = 6;
  w.list->rows = {a, b, c};
  // The row lists hold indexes into the list's rows. The first feeds the error loop with rows 0
  // and 1, the second feeds the warning loop with row 2, and the third stays empty for the tests
  // of loops over nothing.
  w.rows[0].Add(0);
  w.rows[0].Add(1);
  w.rows[1].Add(2);
  auto &e = w.summary->entries;
  // The keys are dotted paths, and the last member names the children. The summary loop visits 1.6
  // and 1.7; the loop inside it goes straight to the identifiers two levels further down, so 1.6.1
  // and 1.7.1 never show up in the output. A new entry must be listed by its parent as well.
  e[u""] = Entry{u"All", u"", 4, 5, 1, -1, 2, 1, true, {u"1"}};
  e[u"1"] = Entry{u"Checks", u"", 4, 5, 1, -1, 2, 1, true, {u"1.6", u"1.7"}};
  e[u"1.6"] = Entry{u"Terminology", u"", 3, 4, 1, -1, 2, 1, true, {u"1.6.1"}};
  e[u"1.6.1"] = Entry{u"Term book", u"", 3, 4, 1, -1, 2, 1, true, {u"1.6.1.2", u"1.6.1.8"}};
  e[u"1.6.1.2"] = Entry{u"", u"Missing term", 2, 2, 0, 50, 1, 0, true, {}};
  e[u"1.6.1.8"] = Entry{u"", u"", 1, 2, 1, 100, 1, 1, false, {}};
  e[u"1.7"] = Entry{u"Numbers", u"", 1, 1, 0, -1, 0, 0, false, {u"1.7.1"}};
  e[u"1.7.1"] = Entry{u"Numbers", u"", 1, 1, 0, -1, 0, 0, false, {u"1.7.1.1"}};
  // A count of 0 on an active entry keeps the two conditions apart: IfHasCount is false while
  // IfErrorIsActive is true.
  e[u"1.7.1.1"] = Entry{u"", u"Number missing", 0, 1, 0, -1, 0, 0, true, {}};
}

// A case without a setup runs on the standard data. The setup is a plain function pointer, so a
// lambda given here cannot capture anything.
struct RunCase {
  const char *name;
  std::string text;
  std::string html;
  void (*setup)(World &) = nullptr;
};
class HtmlEngine : public ::testing::TestWithParam<RunCase> {};

TEST_P(HtmlEngine, Writes) {
  const RunCase &c = GetParam();
  World w;
  Standard(w);
  // The setup comes after the standard data, since it changes single fields of it, and before
  // Make, so that the run sees the changes.
  if (c.setup) c.setup(w);
  EXPECT_EQ(htest::Run(c.text, w.Make()), c.html);
}

// A condition inside a branch that is off stays off together with its "Else", so the first case
// writes just "D". An "EndIf" or "ElseIf" with nothing open turns off the rest of the output.
// Unknown directives write nothing and change nothing: "EndIf" with a space does not close its
// condition, and "B" appears because that condition was true. The result "Accept" is not "Good"
// and takes the "Else" branch.
INSTANTIATE_TEST_SUITE_P(
    Conditions, HtmlEngine,
    ::testing::Values(
        RunCase{"OffConditionKeepsNestedOff",
                "<%IfOptAnzeigeFehlerwert%>A<%IfOptAnzeigeAusgangssegment%>B<%Else%>C<%EndIf%><%EndIf%>D", "D"},
        RunCase{"ElseBranch", "<%IfOptAnzeigeFehlerwert%>A<%Else%>B<%EndIf%>C", "BC"},
        RunCase{"EndIfWithSpaceIsUnknown", "<%IfOptAnzeigeAusgangssegment%>A<%EndIf %>B", "AB"},
        RunCase{"StrayEndIfTurnsOutputOff", "a<%EndIf%>b%ErrorType%c", "a"},
        RunCase{"StrayElseIfTurnsOutputOff", "a<%ElseIf%>b", "a"},
        RunCase{"UnknownDirectiveWritesNothing", "a<%SourceLang%>b", "ab"},
        RunCase{"Parts", "<%IfShowBewertung%>Q<%EndIf%><%IfShowFehlerbericht%>R<%EndIf%>", "R",
                [](World &w) { w.parts = PART_ERRORREPORT; }},
        RunCase{"KoErrors", "<%IfHasKOErrors%>ko<%EndIf%>", "ko"},
        RunCase{"ResultAccept", "%$SummaryResult% <%IfIsResultGood%>good<%Else%>not good<%EndIf%>",
                "Accept not good", [](World &w) { w.list->sourceWords = 200; }}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

// Nested row loops do not multiply: the warning loop within the error loop writes no "w", and the
// outer loop still reaches both rows. A loop for identifiers starts again when it is opened a
// second time in the same category, hence "aabb;" for two identifiers and "ab;" for one. Over an
// empty list the body is off, but an "ElseIf" in it turns output on, so "x" is written once before
// the loop ends. Hiding KO errors leaves segment 5 and sends the other row to "Else".
INSTANTIATE_TEST_SUITE_P(
    Loops, HtmlEngine,
    ::testing::Values(
        RunCase{"EmptyListWritesNothingOfTheBody", "x<%WhileNoErrors%>row<%Loop%>y", "xy"},
        RunCase{"RowsInOrder", "<%WhileErrors%>[%ErrorMessage%]<%Loop%>", "[Term missing][Wrong term]"},
        RunCase{"SecondLoopStartsAgain", "<%WhileErrors%>%SegmentNumber%<%Loop%>|<%WhileErrors%>%SegmentNumber%<%Loop%>",
                "58|58"},
        RunCase{"SummaryWithSubSummary",
                "<%WhileSummary%>%SummaryValue%(<%WhileSubSummary%>%SubSummaryEID% <%Loop%>)<%Loop%>",
                "Terminology(1.6.1.2 1.6.1.8 )Numbers(1.7.1.1 )"},
        RunCase{"SecondSubSummaryInOneCategoryRestarts",
                "<%WhileSummary%><%WhileSubSummary%>a<%Loop%><%WhileSubSummary%>b<%Loop%>;<%Loop%>", "aabb;ab;"},
        RunCase{"ColumnFollowsInnermostLoop", "<%WhileSummary%>%SubSummaryCount%,<%Loop%>", "3,1,"},
        RunCase{"SubSummaryEntryForSummaryKeyword", "<%WhileSummary%><%WhileSubSummary%>%SummaryValue%;<%Loop%><%Loop%>",
                "Missing term;1.6.1.8;Number missing;"},
        RunCase{"NestedRowLoopsEnd", "<%WhileErrors%>(<%WhileWarnings%>w<%Loop%>%SegmentNumber%)<%Loop%>.", "(5)(8)."},
        RunCase{"ElseIfInLoopOverNothingEnds", "a<%WhileNoErrors%><%ElseIf%>x<%Loop%>b", "axb"},
        RunCase{"SummaryInSummaryEnds", "<%WhileSummary%>%SummaryEID%<%WhileSummary%>x<%Loop%>;<%Loop%>.", "1.6;1.7;."},
        RunCase{"LoopWithoutOpenLoopIgnored", "a<%Loop%>b<%Loop%>c", "abc"},
        RunCase{"IfShowErrorHidesAState",
                "<%WhileErrors%><%IfShowError%>%SegmentNumber%<%Else%>-<%EndIf%><%Loop%>", "5-",
                [](World &w) { w.settings->values[ReportKey::ShowKOError] = 0; }},
        RunCase{"AlterRowAdvancesAndRestarts", "%$AlterRow%%$AlterRow%<%BeginRows%>%$AlterRow%", "lohilo"},
        RunCase{"SubSummaryOutsideCategoryIsOff", "<%WhileSubSummary%>x<%Loop%>y", "y"}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

// The file column drops the folder, so "C:\p\other.ttx" gives "other.ttx". Percentages refer to
// the count at the top: 2 of 4 is 50 and 1 of 4 is 25, not shares of the 3 in the category. Row
// columns write nothing without a current row, while the language columns work anywhere. The
// largest ULONG as target word count is shown as "?".
INSTANTIATE_TEST_SUITE_P(
    Values, HtmlEngine,
    ::testing::Values(
        RunCase{"RowColumns",
                "<%WhileErrors%>%ImportFile%|%SegmentNumber%|%SourceStart%-%SourceEnd%|%TargetStart%-%TargetEnd%|"
                "%ErrorType%|%ErrorValue%|%ErrorWeight%|%ErrorState%|%SourceLang%>%TargetLang%;<%Loop%>",
                "doc.ttx|5|1-4|2-5|Terms|v1|100|Error|German>English;other.ttx|8|1-4|2-5|Terms|v1|100|KO error|German>"
                "English;"},
        RunCase{"SegmentTextsEncoded", "<%WhileErrors%>%SourceSegment%/%TargetSegment%/%Comment%<%BeginRows%><%Loop%>",
                "Quelle &lt;b&gt;/Target &amp; co/checkedQuelle &lt;b&gt;/Target &amp; co/checked"},
        RunCase{"ScriptShowsAsText", "<%WhileWarnings%>%TargetSegment%<%Loop%>",
                "&lt;script&gt;alert(1)&lt;/script&gt;",
                [](World &w) { w.list->rows[2].target = u"<script>alert(1)</script>"; }},
        RunCase{"RowColumnOutsideLoopWritesNothing", "[%ErrorType%][%SourceLang%]", "[][German]"},
        RunCase{"RowColumnInSummaryLoopWritesNothing", "<%WhileSummary%>[%ErrorType%%SourceLang%]<%Loop%>",
                "[German][German]"},
        RunCase{"SummaryColumns",
                "<%WhileSummary%><%WhileSubSummary%>%SubSummaryValue%|%SubSummaryCount%|%SubSummaryCountPerCent%|"
                "%SubSummaryWeight%|%SubSummaryRate%|%SubSummaryDisplayCount%|%SubErrorIsActive%;<%Loop%><%Loop%>",
                "Missing term|2|50|50|2|1|active;1.6.1.8|1|25|100|3|2|inactive;Number missing|0|0|-1|1|0|active;"},
        RunCase{"ActiveAndCountConditions",
                "<%WhileSummary%><%IfErrorIsActive%>A<%EndIf%><%WhileSubSummary%><%IfHasCount%>c<%Else%>0<%EndIf%>"
                "<%IfErrorIsActive%>a<%EndIf%><%Loop%>;<%Loop%><%IfErrorIsActive%>x<%EndIf%>",
                "Acac;0a;"},
        RunCase{"StateCounts",
                "%$ErrorCountUndefined%,%$ErrorCountIsError%,%$ErrorCountNoError%,%$ErrorCountKOError%,"
                "%$ErrorCountPotentially%",
                "0,1,0,1,1"},
        RunCase{"ListFigures",
                "%$SegmentCount% %$WordCountSource% %$WordCountTarget% %$FileCount% %$ErrorCount% %$LevelGood% "
                "%$LevelAccept% %$TotalSummaryRate% %$TotalSummaryRateSegmentsPercent%",
                "10 100 ? 0 3 2 3 5 5.0", [](World &w) { w.list->targetWords = ~ULONG(0); }},
        RunCase{"RowListCounts", "%$CountOfErrors%/%$CountOfWarnings%/%$CountOfNoErrors%", "2/1/0"},
        RunCase{"Documents", "%$FehlerDocument% %$BewertungDocument% %$AppVersion%",
                "R.htm Q.htm QVHtmlReport (10.0.2019.64)"},
        RunCase{"ReportTexts", "%$Client%|%$Translator%|%$Tester%", "Kunde &amp; Co|&Uuml;bersetzer|",
                [](World &w) {
                  // These texts are encoded like segment texts: "&" and the umlaut come out as
                  // entities. The tester is left unset and gives an empty text, not an error.
                  w.settings->texts[ReportKey::Customer] = u"Kunde & Co";
                  w.settings->texts[ReportKey::Translator] = u"\u00dcbersetzer";
                }}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

// The expected texts rely on the fixed clock of the fake environment; a case can change the hour
// alone, and 12 applies where none is given.
struct TimeCase {
  const char *name;
  LCTYPE type;  // 0: none set
  std::u16string format;
  const char *function;
  std::string html;
  WORD hour = 12;
};
class HtmlDateTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(HtmlDateTime, FollowsTheLocaleFormat) {
  const TimeCase &c = GetParam();
  World w;
  Standard(w);
  w.environment.now.wHour = c.hour;
  // With type 0 no entry is made, so the getter finds no format at all, which is different from
  // finding an empty one.
  if (c.type) w.environment.locale[c.type] = c.format;
  w.environment.locale[LOCALE_S2359] = u"PM";
  // A time format without "t" runs without the PM text, so those cases also show that the text is
  // not needed for them.
  if (c.type == LOCALE_STIMEFORMAT && c.format.find(u't') == std::u16string::npos) w.environment.locale.erase(LOCALE_S2359);
  EXPECT_EQ(htest::Run(std::string("%$") + c.function + "%", w.Make()), c.html);
}

// Numbers are padded to the count of letters, so "MMMM" gives "0001" and not a month name, but
// "yy" still writes the full year. Quotes protect nothing: in 'de' the "d" becomes 31, and the
// quotes are copied and encoded. The twelve-hour form takes the hour modulo 12, so noon shows as
// 0. Without a time format the fixed form with two digits is used, and without a date format DateL
// stays empty.
INSTANTIATE_TEST_SUITE_P(
    Getters, HtmlDateTime,
    ::testing::Values(TimeCase{"GermanDate", LOCALE_SSHORTDATE, u"dd.MM.yyyy", "DateL", "31.01.2024"},
                      TimeCase{"DateSameAsDateL", LOCALE_SSHORTDATE, u"dd.MM.yyyy", "Date", "31.01.2024"},
                      TimeCase{"UsDateTwoLetterYear", LOCALE_SSHORTDATE, u"M/d/yy", "DateL", "1/31/2024"},
                      TimeCase{"MonthNameGivesNumber", LOCALE_SSHORTDATE, u"MMMM d", "DateL", "0001 31"},
                      TimeCase{"QuotesCopiedLettersStillCount", LOCALE_SSHORTDATE, u"d 'de' M", "DateL", "31 &#39;31e&#39; 1"},
                      TimeCase{"NoDateFormat", 0, u"", "DateL", ""},
                      TimeCase{"FixedFormats", 0, u"", "DateYMD", "2024/1/31"},
                      TimeCase{"MonthFirst", 0, u"", "DateMDY", "1/31/2024"},
                      TimeCase{"Dashed", 0, u"", "DateYMDN", "2024-1-31"},
                      TimeCase{"TimeSeconds", LOCALE_STIMEFORMAT, u"HH:mm:ss", "TimeHMS", "12:05:09"},
                      TimeCase{"TimeMinutesStopsEarly", LOCALE_STIMEFORMAT, u"HH:mm:ss", "TimeHM", "12:05"},
                      TimeCase{"TwelveHours", LOCALE_STIMEFORMAT, u"h:mm:ss tt", "TimeHMS", "0:05:09 PM"},
                      TimeCase{"NoTimeFormat", 0, u"", "TimeHMS", "09:05:09", 9},
                      TimeCase{"NoTimeFormatMinutes", 0, u"", "TimeHM", "09:05", 9}),
    [](const ::testing::TestParamInfo<TimeCase> &info) { return std::string(info.param.name); });

TEST(HtmlEngineFunctions, AFailedGetterWritesNothingAfterOneThatWrote) {
  World w;
  Standard(w);
  // No date format is set, so DateL fails. The text left from the getter before it must not appear
  // a second time between the bars.
  EXPECT_EQ(htest::Run("%$DateYMDN%|%$DateL%|", w.Make()), "2024-1-31||");
}

TEST(HtmlEngineLoops, EveryLoopEndsWithinABound) {
  // Nestings that send a "Loop" back to its "While" over and over unless the loop rules
  // hold; the run must end and report a small number of processed items.
  const char *templates[] = {
      "<%WhileErrors%><%WhileErrors%>x<%Loop%><%Loop%>",
      "<%WhileErrors%><%WhileWarnings%><%WhileNoErrors%>x<%Loop%><%Loop%><%Loop%>",
      "<%WhileSummary%><%WhileSummary%><%Loop%><%Loop%>",
      "<%WhileSubSummary%><%WhileSummary%><%WhileSubSummary%><%Loop%><%Loop%><%Loop%>",
      "<%WhileNoErrors%><%ElseIf%><%Loop%>",
      "<%WhileErrors%><%EndIf%><%EndIf%><%Loop%>",
      "<%WhileErrors%><%ElseIf%><%ElseIf%><%Loop%>",
  };
  for (const char *text : templates) {
    // A fresh world for each template keeps loop positions and row state from carrying over.
    World w;
    Standard(w);
    ULONG processed = 0;
    htest::Run(text, w.Make(), &processed);
    // The bound is generous: with three rows and a handful of summary entries, a proper run stays
    // far below 1000. The template is printed on failure because the cases have no names.
    EXPECT_LT(processed, 1000u) << text;
  }
}

}  // namespace
