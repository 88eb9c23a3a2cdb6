// Every correction of a segment side applied: several in one side, the last position first,
// an overlapping later record skipped and counted, records of other segments and sides left
// alone, a correction past the text's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "corrections.h"

using namespace rtfkit;

namespace {

// Runs ApplyCorrections on one fixed text and compares the edited text and both counters with what
// the case expects. Each case lists its records as Fix values, which the test body turns into
// REPLACEMENT records before the call. The call asks for segment 4 and side 2, so the first two
// numbers of a Fix decide whether it can take effect.
struct Fix {
  int segment, side, start, end;
  const char16_t *text;
};

struct CorrectionCase {
  const char *name;
  std::vector<Fix> records;  // sorted by segment
  const char16_t *result;
  int applied, skipped;
};
void PrintTo(const CorrectionCase &c, std::ostream *os) { *os << c.name; }

class Corrections : public testing::TestWithParam<CorrectionCase> {};

TEST_P(Corrections, AppliedToSegmentFourTarget) {
  const CorrectionCase &c = GetParam();
  std::vector<REPLACEMENT> records;
  for (const Fix &f : c.records) {
    REPLACEMENT r{};
    r.size = sizeof r;
    r.segment = f.segment;
    r.kind = f.side;
    r.key1 = f.start;
    r.key2 = f.end;
    // The texts are string literals with static storage, so the pointer stays valid through the
    // call. A null pointer means the range is removed with nothing put in its place.
    r.text = f.text;
    records.push_back(r);
  }
  // Eleven characters with the space at 5, and ends are exclusive: [0, 5) is Hallo, [6, 11) is
  // World, and 11 is the end of the text.
  std::u16string text = u"Hallo World";
  CORRECTION_RESULT got = ApplyCorrections(text, 4, 2, records.data(), records.size());
  EXPECT_EQ(text, std::u16string(c.result));
  EXPECT_EQ(got.applied, c.applied);
  EXPECT_EQ(got.skipped, c.skipped);
}

// An insertion has start equal to end. One at 6 goes in front of the replacement of [6, 11) and
// both count, but a second insertion at 5 counts as skipped. An end of 99 is cut to 11, while a
// start of 12 lies past the text and skips the record. Records of another segment or side enter
// neither counter.
INSTANTIATE_TEST_SUITE_P(
    Corrections, Corrections,
    testing::Values(
        CorrectionCase{"OneCorrection", {{4, 2, 0, 5, u"Hello"}}, u"Hello World", 1, 0},
        CorrectionCase{"BothOfOneTargetInAnyOrder", {{4, 2, 0, 5, u"Hello"}, {4, 2, 6, 11, u"Welt"}}, u"Hello Welt", 2, 0},
        CorrectionCase{"LaterListedFirstInText", {{4, 2, 6, 11, u"Welt"}, {4, 2, 0, 5, u"Hello"}}, u"Hello Welt", 2, 0},
        CorrectionCase{"OverlappingLaterOneSkipped", {{4, 2, 0, 5, u"Hello"}, {4, 2, 3, 8, u"xx"}}, u"Hello World", 1, 1},
        CorrectionCase{"OnlySegmentFoursTarget",
                       {{3, 2, 0, 5, u"A"}, {4, 1, 0, 5, u"B"}, {4, 2, 5, 5, u","}, {5, 2, 0, 5, u"C"}},
                       u"Hallo, World", 1, 0},
        CorrectionCase{"EndPastTheLengthCut", {{4, 2, 6, 99, u"Welt!"}}, u"Hallo Welt!", 1, 0},
        CorrectionCase{"StartPastTheLengthSkipped", {{4, 2, 12, 14, u"x"}}, u"Hallo World", 0, 1},
        CorrectionCase{"TwoInsertionsAtOnePlace", {{4, 2, 5, 5, u","}, {4, 2, 5, 5, u";"}}, u"Hallo, World", 1, 1},
        CorrectionCase{"InsertionBeforeAReplacement", {{4, 2, 6, 11, u"Welt"}, {4, 2, 6, 6, u"schöne "}},
                       u"Hallo schöne Welt", 2, 0},
        CorrectionCase{"RemovalByNullText", {{4, 2, 5, 11, nullptr}}, u"Hallo", 1, 0},
        CorrectionCase{"NoRecords", {}, u"Hallo World", 0, 0}),
    [](const testing::TestParamInfo<CorrectionCase> &info) { return std::string(info.param.name); });

}  // namespace
