// The template language: keyword prefix matching and the splitting of templates.
#include <gtest/gtest.h>

#include <string>
#include "template.h"

namespace {

// Checks the two stages of reading a template: finding a keyword in one of three tables, and
// cutting the text into items. A name matches when it is the start of a keyword, so short forms
// are found and longer ones are not. Split writes the items as one string, which lets a case state
// kind, range and order together.
struct MatchCase {
  const char *name;
  int table;  // 0 directives, 1 columns, 2 functions
  const char *keyword;
  int value;  // directive or column code; for functions 1 = found
};
class HtmlKeywordMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(HtmlKeywordMatch, MatchesByPrefix) {
  const MatchCase &c = GetParam();
  // The length is passed without a terminator, so EmptyName arrives as length 0 and must give
  // X_NONE instead of matching every keyword as a prefix.
  UINT n = static_cast<UINT>(std::string(c.keyword).size());
  // The first two tables answer with a code and the function table with a pointer, which is
  // reduced to 1 or 0 so that one comparison serves all three.
  int found = c.table == 0   ? DirectiveKeywords().Find(c.keyword, n)
              : c.table == 1 ? ColumnKeywords().Find(c.keyword, n)
                             : (FunctionKeywords().Find(c.keyword, n) != nullptr ? 1 : 0);
  EXPECT_EQ(found, c.value);
}

// "Da" finds Date, but "CommentX" does not find Comment. Where several keywords begin with the
// name, the first in byte order wins, so "While" gives X_WHILEERRORS.
INSTANTIATE_TEST_SUITE_P(
    Keywords, HtmlKeywordMatch,
    ::testing::Values(MatchCase{"ElseIsElseIf", 0, "Else", X_ELSEIF},
                      MatchCase{"EndIfWithSpaceIsUnknown", 0, "EndIf ", X_NONE},
                      MatchCase{"CaseSensitive", 0, "endif", X_NONE},
                      MatchCase{"WholeKeyword", 0, "WhileSubSummary", X_WHILESUBSUMMARY},
                      MatchCase{"FirstInByteOrder", 0, "While", X_WHILEERRORS},
                      MatchCase{"EmptyName", 0, "", X_NONE},
                      MatchCase{"SummaryValPrefix", 1, "SummaryVal", FI_SUMMARYVALUE},
                      MatchCase{"SummaryIsCount", 1, "Summary", FI_SUMMARYCOUNT},
                      MatchCase{"SubKeywordSameCode", 1, "SubSummaryRate", FI_SUMMARYRATE},
                      MatchCase{"DateIsNoColumn", 1, "Date", FI_NONE},
                      MatchCase{"LongerThanKeyword", 1, "CommentX", FI_NONE},
                      MatchCase{"DateFunction", 2, "Date", 1},
                      MatchCase{"DatePrefixFunction", 2, "Da", 1},
                      MatchCase{"UnknownFunction", 2, "xDate", 0}),
    [](const ::testing::TestParamInfo<MatchCase> &info) { return std::string(info.param.name); });

// The items as text: T"..." text, V"..." value field, F"..." function field, D"..." directive.
std::string Split(const std::string &text) {
  tArr<SASF> items;
  ParseTemplate(reinterpret_cast<const BYTE *>(text.data()), static_cast<UINT>(text.size()), items);
  std::string out;
  for (UINT i = 0; i < items.Count(); ++i) {
    static const char kinds[] = "TVFD";
    // The item's kind is the index into the letters, so their order must follow the kind values 0
    // to 3. A new kind needs its letter here.
    out += kinds[items[i].kind];
    // Start and length leave out the delimiters: in "%ErrorType% x" the field starts at 1 and has
    // length 9.
    out += "[" + text.substr(items[i].start, items[i].length) + "]";
  }
  return out;
}

struct SplitCase {
  const char *name;
  std::string text;
  std::string items;
};
class HtmlTemplateSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(HtmlTemplateSplit, Splits) { EXPECT_EQ(Split(GetParam().text), GetParam().items); }

// Names that are no known column stay text with their percent signs. After a directive's closing
// percent one byte is skipped, whatever it is: in "<%Loop%<%EndIf%>" that is the "<", so the rest
// no longer opens a directive and becomes text.
INSTANTIATE_TEST_SUITE_P(
    Templates, HtmlTemplateSplit,
    ::testing::Values(
        SplitCase{"Empty", "", ""},
        SplitCase{"NoPercent", "<p>plain</p>", "T[<p>plain</p>]"},
        SplitCase{"DirectiveThenField", "<%IfShowError%>%PluginName%", "D[IfShowError]V[PluginName]"},
        SplitCase{"FirstTokenField", "%ErrorType% x", "V[ErrorType]T[ x]"},
        SplitCase{"FirstTokenDirective", "<%WhileErrors%>x", "D[WhileErrors]T[x]"},
        SplitCase{"PercentInCss", "width:50%</td>", "T[width:50%</td>]"},
        SplitCase{"GreaterBeforeClose", "%Comment>x%", "T[%Comment>x%]"},
        SplitCase{"DoublePercent", "a%%b", "T[a%%b]"},
        SplitCase{"FunctionField", "on %$Date%.", "T[on ]F[Date]T[.]"},
        SplitCase{"DateIsText", "%Date% %xDate%", "T[%Date% %xDate%]"},
        SplitCase{"UnknownDirectiveKept", "<%SourceLang%>", "D[SourceLang]"},
        SplitCase{"EndIfAsFieldIsText", "%EndIf%", "T[%EndIf%]"},
        SplitCase{"UnclosedDirective", "a<%Loop", "T[a]D[Loop]"},
        SplitCase{"ByteAfterDirectiveSkipped", "<%Loop%<%EndIf%>", "D[Loop]T[%EndIf%>]"},
        SplitCase{"DirectiveAfterDirective", "<%Loop%X<%EndIf%>", "D[Loop]D[EndIf]"},
        SplitCase{"SummaryPrefix", "%Summary%", "V[Summary]"}),
    [](const ::testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

}  // namespace
