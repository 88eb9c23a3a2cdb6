// The Across XLIFF filter: recognition, the sample report's segments with their inline
// codes, the Across states as segment properties and their widths, and saving back.
#include <gtest/gtest.h>

#include <cstring>
#include "support.h"
#include "support/test_names.h"

using namespace statetest;

namespace {

// Most tests below use this sample and address its units by index, 0 to 5, so adding or reordering
// a unit shifts the expected segment texts, state rows and saved bytes together.
const std::string kReport = kData + "/acrossxliff/report.xlf";
// The root start tag lies beyond the first 64 KB here. Recognition therefore scores the file 0,
// yet the round trip test still opens and saves it.
const std::string kLate = kData + "/acrossxliff/late.xlf";

// The attributes text is pasted straight after the version attribute, so it has to bring its own
// leading space; an empty one gives a plain root without the Across mark.
std::string Root(const std::string &root, const std::string &attributes) {
  return "<?xml version=\"1.0\"?><" + root + " version=\"1.2\"" + attributes +
         "><file source-language=\"en\" target-language=\"de\"><body/></file></" + root + ">";
}

// ---- recognition -----------------------------------------------------------------------------

struct ScoreCase {
  // Serves as the test name suffix through qvtest::ByName, so it must be unique in the list and
  // use letters, digits and underscores.
  const char *name;
  const char *file;   // the file's name under the test home
  std::string bytes;  // "" writes no file
  HRESULT result;
  // A value of -7 means that CanOpen must leave the caller's variable as the test preset it.
  LONG score;
};

class AcrossRecognition : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(AcrossRecognition, ScoresByExtensionAndRootMark) {
  const ScoreCase &c = GetParam();
  std::filesystem::path p = qvtest::HomeFolder("xliffstate") / c.file;
  // A file left by an earlier run would spoil missing_file, which writes nothing and relies on the
  // path being absent.
  std::filesystem::remove(p);
  if (!c.bytes.empty()) WriteFile(c.file, c.bytes);
  Across f;
  // No filter score in these cases is -7, so a score that was never written can be told from a
  // written 0.
  LONG score = -7;
  EXPECT_EQ(f.Import()->CanOpen(PathText(p).c_str(), &score), c.result);
  EXPECT_EQ(score, c.score);
}

const std::string kMark = " xmlns:ax=\"AcrossXliff\"";

INSTANTIATE_TEST_SUITE_P(
    Files, AcrossRecognition,
    ::testing::Values(
        ScoreCase{"mark_in_lower_case", "report.XLF", Root("xliff", " xmlns:ax=\"acrossxliff\""), S_OK, 2},
        ScoreCase{"sample_report", "sample.xlf", ReadBytes(kReport), S_OK, 2},
        ScoreCase{"comment_and_instruction_before_the_root", "prolog.xlf",
                  "<?xml version=\"1.0\"?>\n<!-- exported -->\n<?app step=\"1\"?>\n<xliff" + kMark + "/>", S_OK, 2},
        ScoreCase{"without_the_attribute", "plain.xlf", Root("xliff", ""), S_OK, 0},
        ScoreCase{"another_value", "other.xlf", Root("xliff", " xmlns:ax=\"urn:across\""), S_OK, 0},
        ScoreCase{"mark_below_the_root", "deep.xlf",
                  "<xliff version=\"1.2\"><file xmlns:ax=\"AcrossXliff\"><body/></file></xliff>", S_OK, 0},
        ScoreCase{"root_spelled_XLIFF", "caps.xlf", Root("XLIFF", kMark), S_OK, 0},
        ScoreCase{"long_file_with_the_root_in_front", "long.xlf",
                  "<xliff" + kMark + "><file><body><!--" + std::string(100000, 'b') + "--></body></file></xliff>", S_OK,
                  2},
        ScoreCase{"root_start_tag_after_64_kb", "late.xlf", ReadBytes(kLate), S_OK, 0},
        ScoreCase{"not_xml", "words.xlf", "just some words", S_OK, 0},
        ScoreCase{"missing_file", "missing.xlf", "", S_OK, 0},
        ScoreCase{"xliff_by_its_root_mark", "report.xliff", Root("xliff", kMark), S_OK, 2},
        ScoreCase{"xliff_without_the_attribute", "plain.XLIFF", Root("xliff", ""), S_OK, 0},
        ScoreCase{"mxliff_is_not_ours", "report.mxliff", Root("xliff", kMark), S_FALSE, -7},
        ScoreCase{"sdlxliff_is_not_ours", "report.sdlxliff", Root("xliff", kMark), S_FALSE, -7}),
    qvtest::ByName);

// A plain TEST may share the name, because the parameterized suite is registered as
// Files/AcrossRecognition and the two fixtures do not mix.
TEST(AcrossRecognition, APathWithoutADotIsComparedWhole) {
  Across f;
  LONG score = -7;
  // With no dot the whole path stands in for the extension, so "xlf" is accepted while "report"
  // below is refused.
  EXPECT_EQ(f.Import()->CanOpen(u"xlf", &score), S_OK);
  EXPECT_EQ(score, 0);
  score = -7;
  EXPECT_EQ(f.Import()->CanOpen(u"report", &score), S_FALSE);
  EXPECT_EQ(score, -7);
  // The extension fits here, so the missing score pointer is the reason for the error.
  EXPECT_EQ(f.Import()->CanOpen(u"report.xlf", nullptr), E_POINTER);
}

TEST(AcrossRecognition, TheVisitorValidatesADocument) {
  IQVXmlDocument *document = LoadFilePrefix(PathText(kReport).c_str());
  ASSERT_NE(document, nullptr);
  // The visitor is reference counted, so it lives on the heap and goes away through Release, not
  // delete.
  auto *walk = new CWalkAcrossValid;
  EXPECT_EQ(walk->Validate(document), S_OK);
  // Null comes after the good document on purpose: Found() must then be false although an earlier
  // call succeeded.
  EXPECT_EQ(walk->Validate(nullptr), E_FAIL);
  EXPECT_FALSE(walk->Found());
  walk->Release();
  document->Release();
}

// ---- segments and states -----------------------------------------------------------------------

TEST(AcrossSample, SegmentsWithTheirInlineCodes) {
  Across f;
  ASSERT_EQ(f.Open(kReport), S_OK);
  // Segments are joined by ";" and source and target by "|".
  EXPECT_EQ(xlftest::AllSegments(f.Import()),
            "The annual report.|Der Jahresbericht.;Page1|Seite1;See <b>notes</b>.|Siehe <b>Hinweise</b>.;Total|Summe;"
            "Date {d}|Datum {d};End.|Ende.");
  // The plain spelling shows "Page1" and hides the inline code; the coded spelling puts "*" where
  // the code stands.
  xlftest::Coded coded = xlftest::GetCoded(f.Edit(), 1);
  EXPECT_EQ(Narrow(coded.source), "Page*1");
  EXPECT_EQ(Narrow(coded.target), "Seite*1");
}

// Ids 12 to 20 (Perfect-Match, Exact, Context, Recurring, New, Alignment, Machine
// translation, Approved, Locked); "I" where the base has no answer.
TEST(AcrossStates, TheSampleUnitsAnswerFromTheirAttributes) {
  Across f;
  ASSERT_EQ(f.Open(kReport), S_OK);
  const char *expected[] = {
      "100000000",  // ax:state-id 4 alone: Perfect-Match
      "000000001",  // ax:state-flags 134217728 (bit 27) alone: Locked
      "001010100",  // bits 24, 26 and 28: machine translation, context match, new
      "0I0I0II01",  // neither: the base's answers, here the SDL locked state
      "000000000",  // values that are no numbers read as 0
      "101010101",  // " 4" and -1: every mapped bit
  };
  // Character k of a row answers id 12 + k, so 001010100 for segment 2 means ids 14, 16 and 18.
  // The limit 6 has to match the number of rows.
  for (ULONG i = 0; i < 6; ++i) EXPECT_EQ(Properties(f.Info(), i), expected[i]) << "segment " << i;
}

struct WidthCase {
  const char *name;
  DWORD id;
  ULONG size;
  HRESULT result;
  const char *bytes;  // the buffer afterwards, as hex of its first 8 bytes
};

class AcrossWidths : public ::testing::TestWithParam<WidthCase> {};

std::string Hex(const unsigned char *bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Braces build a string of two characters; parentheses would take the first digit as a repeat
  // count.
  for (size_t i = 0; i < n; ++i) out += std::string{digits[bytes[i] >> 4], digits[bytes[i] & 15]};
  return out;
}

TEST_P(AcrossWidths, OnAPerfectMatch) {
  const WidthCase &c = GetParam();
  Across f;
  ASSERT_EQ(f.Open(kReport), S_OK);
  unsigned char buffer[16];
  // The filler shows which bytes the filter wrote: after a 2-byte answer of 1 the buffer reads 01
  // 00 ee ee and so on.
  std::memset(buffer, 0xEE, sizeof buffer);
  ULONG size = c.size;
  EXPECT_EQ(f.Info()->GetProperty(0, c.id, buffer, &size), c.result);
  EXPECT_EQ(size, c.size);  // never changed
  EXPECT_EQ(Hex(buffer, 8), c.bytes);
}

// Widths 1, 2 and 4 write just that many bytes. Width 8 is refused as too small although it is
// larger, and the buffer stays as it was; Approved follows the same rule here, unlike in the
// MXLIFF filter.
INSTANTIATE_TEST_SUITE_P(Sizes, AcrossWidths,
                         ::testing::Values(WidthCase{"size_1", 12, 1, S_OK, "01eeeeeeeeeeeeee"},
                                           WidthCase{"size_2", 12, 2, S_OK, "0100eeeeeeeeeeee"},
                                           WidthCase{"size_4", 12, 4, S_OK, "01000000eeeeeeee"},
                                           WidthCase{"size_8", 12, 8, TYPE_E_BUFFERTOOSMALL, "eeeeeeeeeeeeeeee"},
                                           WidthCase{"approved_size_8", 19, 8, TYPE_E_BUFFERTOOSMALL,
                                                     "eeeeeeeeeeeeeeee"},
                                           WidthCase{"approved_size_4", 19, 4, S_OK, "00000000eeeeeeee"}),
                         qvtest::ByName);

TEST(AcrossStates, ASegmentNumberEqualToTheCountIsInvalidForEveryId) {
  Across f;
  ASSERT_EQ(f.Open(kReport), S_OK);
  ULONG count = 0;
  f.Import()->GetSegmentCount(&count);
  ASSERT_EQ(count, 6u);
  // Valid numbers run from 0 to 5, so 6 is the first bad one. Ids 2 and 3 are in the list to show
  // that the number is checked for them as well.
  for (DWORD id : {2u, 3u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u}) {
    int32_t value = 0;
    ULONG size = 4;
    EXPECT_EQ(f.Info()->GetProperty(count, id, &value, &size), E_INVALIDARG) << id;
  }
}

TEST(AcrossStates, FurtherSegmentInfoSlotsAreNotImplemented) {
  Across f;
  ASSERT_EQ(f.Open(kReport), S_OK);
  WCHAR text[8];
  ULONG size = 8;
  // Segment 0 exists, so the error comes from the slot itself and not from a bad segment number.
  EXPECT_EQ(f.Info()->GetAttribute(0, u"ax:state-id", text, &size), E_NOTIMPL);
  EXPECT_EQ(f.Info()->Reserved1(), E_NOTIMPL);
  EXPECT_EQ(f.Info()->Reserved2(), E_NOTIMPL);
}

// ---- saving --------------------------------------------------------------------------------

class AcrossRoundTrip : public ::testing::TestWithParam<const char *> {};

TEST_P(AcrossRoundTrip, SavesTheSameBytes) {
  std::string file = kData + GetParam();
  Across f;
  ASSERT_EQ(f.Open(file), S_OK);
  // Raw bytes are compared, so a change in encoding, line ends or attribute order would fail as
  // much as a changed text.
  EXPECT_EQ(Saved(f.Import()), ReadBytes(file));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AcrossRoundTrip,
                         ::testing::Values("/acrossxliff/report.xlf", "/acrossxliff/late.xlf"), qvtest::PathMember{});

TEST(AcrossRoundTrip, AChangedTargetChangesOnlyThatTarget) {
  std::string bytes = ReadBytes(kReport);
  Across f;
  ASSERT_EQ(f.Open(kReport), S_OK);
  std::u16string text;
  std::vector<DWORD> marks;
  // Spell reads "*" as the inline code and fills marks alongside text; SetTarget takes one length
  // for both arrays.
  xlftest::Spell("Blatt*2", text, marks);
  ASSERT_EQ(f.Edit()->SetTarget(1, text.c_str(), marks.data(), static_cast<ULONG>(text.size())), S_OK);
  std::string expected = bytes;
  std::string old = "<target>Seite<x id=\"2\"/>1";
  // The code element stays in place and just the text on its two sides changes. If the old text
  // were not in the sample, replace would throw and fail the test.
  expected.replace(expected.find(old), old.size(), "<target>Blatt<x id=\"2\"/>2");
  EXPECT_EQ(Saved(f.Import()), expected);
  // Segment 1 is locked, as the last 1 says, yet SetTarget accepted the text, and the edit leaves
  // the state alone.
  EXPECT_EQ(Properties(f.Info(), 1), "000000001");
}

}  // namespace
