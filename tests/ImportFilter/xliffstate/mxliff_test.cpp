// The MXLIFF filter: recognition, the sample job's segments with their inline codes, the
// unit states as segment properties and their widths, and saving back.
#include <gtest/gtest.h>

#include <cstring>
#include "support.h"
#include "support/test_names.h"

using namespace statetest;

namespace {

// Eight segments, of which 5 to 7 belong to one unit; the state, width and saving tests below
// count on these positions.
const std::string kJob = kData + "/mxliff/job.mxliff";
// Its root start tag comes after the part read for scoring, so it scores 0 but still has to open
// and save unchanged.
const std::string kLate = kData + "/mxliff/late.mxliff";

// Gives a document with an empty body, enough for scoring because that looks at the root element.
// The attributes argument needs a leading space.
std::string Root(const std::string &root, const std::string &attributes) {
  return "<?xml version=\"1.0\"?><" + root + " version=\"1.2\"" + attributes +
         "><file source-language=\"en\" target-language=\"de\"><body/></file></" + root + ">";
}

// ---- recognition -----------------------------------------------------------------------------

struct ScoreCase {
  const char *name;
  const char *file;   // the file's name under the test home
  std::string bytes;  // "" writes no file
  HRESULT result;
  LONG score;
};

class MxliffRecognition : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(MxliffRecognition, ScoresByExtensionAndRootNamespace) {
  const ScoreCase &c = GetParam();
  // CanOpen is given the full path in the test home, and an old file there is removed so that a
  // case without bytes really finds none.
  std::filesystem::path p = qvtest::HomeFolder("xliffstate") / c.file;
  std::filesystem::remove(p);
  if (!c.bytes.empty()) WriteFile(c.file, c.bytes);
  Mxliff f;
  // The preset shows whether the filter wrote a score: refused extensions must leave -7 standing.
  LONG score = -7;
  EXPECT_EQ(f.Import()->CanOpen(PathText(p).c_str(), &score), c.result);
  EXPECT_EQ(score, c.score);
}

// The same address in capitals must still score 2, so the namespace is compared without regard to
// case.
const std::string kUpperNamespace = " xmlns:m=\"HTTP://WWW.MEMSOURCE.COM/MXLF/2.0\"";
const std::string kNamespace = " xmlns:m=\"http://www.memsource.com/mxlf/2.0\"";

// A score of 2 needs the .mxliff extension, a root spelled xliff and this namespace bound to the
// prefix m. The same namespace under mx scores 0, and so does the 1.0 address. Unlike the Across
// filter, this one refuses .xlf.
INSTANTIATE_TEST_SUITE_P(
    Files, MxliffRecognition,
    ::testing::Values(
        ScoreCase{"namespace_in_upper_case", "job.MXLIFF", Root("xliff", kUpperNamespace), S_OK, 2},
        ScoreCase{"sample_job", "sample.mxliff", ReadBytes(kJob), S_OK, 2},
        ScoreCase{"comment_before_the_root", "prolog.mxliff",
                  "<?xml version=\"1.0\"?>\n<!-- job 7 -->\n<xliff" + kNamespace + "/>", S_OK, 2},
        ScoreCase{"xlf_is_not_ours", "job.xlf", Root("xliff", kNamespace), S_FALSE, -7},
        ScoreCase{"mxlf_is_not_ours", "job.mxlf", Root("xliff", kNamespace), S_FALSE, -7},
        ScoreCase{"root_spelled_XLIFF", "caps.mxliff", Root("XLIFF", kNamespace), S_OK, 0},
        ScoreCase{"other_namespace", "other.mxliff", Root("xliff", " xmlns:m=\"http://www.memsource.com/mxlf/1.0\""),
                  S_OK, 0},
        ScoreCase{"namespace_under_another_prefix", "prefix.mxliff",
                  Root("xliff", " xmlns:mx=\"http://www.memsource.com/mxlf/2.0\""), S_OK, 0},
        ScoreCase{"no_namespace", "plain.mxliff", Root("xliff", ""), S_OK, 0},
        ScoreCase{"long_file_with_the_root_in_front", "long.mxliff",
                  "<xliff" + kNamespace + "><file><body><!--" + std::string(100000, 'b') + "--></body></file></xliff>", S_OK,
                  2},
        ScoreCase{"root_start_tag_after_64_kb", "late.mxliff", ReadBytes(kLate), S_OK, 0},
        ScoreCase{"not_xml", "words.mxliff", "just some words", S_OK, 0},
        ScoreCase{"missing_file", "missing.mxliff", "", S_OK, 0}),
    qvtest::ByName);

TEST(MxliffRecognition, APathWithoutADotIsComparedWhole) {
  Mxliff f;
  LONG score = -7;
  // The path has no dot, so the whole of it is compared with the extension; it is accepted, but
  // nothing raises the score above 0.
  EXPECT_EQ(f.Import()->CanOpen(u"mxliff", &score), S_OK);
  EXPECT_EQ(score, 0);
  score = -7;
  EXPECT_EQ(f.Import()->CanOpen(u"job", &score), S_FALSE);
  EXPECT_EQ(score, -7);
  // The extension would be accepted, which leaves the null score pointer as the cause of the
  // error.
  EXPECT_EQ(f.Import()->CanOpen(u"job.mxliff", nullptr), E_POINTER);
}

// ---- segments and states -----------------------------------------------------------------------

TEST(MxliffSample, SegmentsWithTheirInlineCodes) {
  Mxliff f;
  ASSERT_EQ(f.Open(kJob), S_OK);
  EXPECT_EQ(xlftest::AllSegments(f.Import()),
            "Press Start now.|Drücken Sie Start.;Open the <i>file</i>.|Öffnen Sie die <i>Datei</i>.;"
            "Close it.|Schließen Sie sie.;"
            "Save {1} first.|Zuerst {1} speichern.;Quit.|Beenden.;One.|Eins.;Two.|Zwei.;Three.|Drei.");
  // The coded form shows what the plain text leaves out: neither the brackets round Start nor the
  // final "*" appear in "Press Start now.".
  xlftest::Coded coded = xlftest::GetCoded(f.Edit(), 0);
  EXPECT_EQ(Narrow(coded.source), "Press [Start] now.*");
  EXPECT_EQ(Narrow(coded.target), "Drücken Sie [Start].*");
}

// The sample's segments: ids 12 to 20 (Perfect-Match, Exact, Context, Recurring, New,
// Alignment, Machine translation, Approved, Locked); "I" where the base has no answer.
TEST(MxliffStates, TheSampleUnitsAnswerFromTheirAttributes) {
  Mxliff f;
  ASSERT_EQ(f.Open(kJob), S_OK);
  // A unit with an MXLIFF attribute leaves id 18 alone without an answer. A unit without one falls
  // back to the base, which has none for ids 13, 15, 17 and 18.
  const char *expected[] = {
      "000000I01",  // m:locked="true", level-edited "false", confirmed
      "000000I20",  // m:locked="false", m:level-edited="true": Approved 2
      "000000I00",  // only m:confirmed
      "0I0I0II00",  // no MXLIFF attribute: the base's answers
      "000000I00",  // "TRUE" and "yes" are not "true"
      "000000I21",  // three segments of one locked and edited unit
      "000000I21",
      "000000I21",
  };
  for (ULONG i = 0; i < 8; ++i) EXPECT_EQ(Properties(f.Info(), i), expected[i]) << "segment " << i;
  // Segment 8 is one past the last, so the nine ids get no answer at all.
  EXPECT_EQ(Properties(f.Info(), 8), "IIIIIIIII");
}

TEST(MxliffStates, AUnitWithoutStateGetsTheBasesSdlAnswers) {
  // Both units are approved and carry a locked sdl:seg, but just unit b has an MXLIFF attribute.
  // That attribute is what turns Approved and Locked from 1 in the first answer to 0 in the
  // second.
  std::string doc =
      "<?xml version=\"1.0\"?><xliff" + kNamespace +
      " xmlns:sdl=\"x\"><file source-language=\"en\" target-language=\"de\"><body>"
      "<trans-unit id=\"a\" translate=\"yes\" approved=\"yes\"><source>a</source><target>a</target>"
      "<sdl:seg-defs><sdl:seg id=\"1\" locked=\"true\"/></sdl:seg-defs></trans-unit>"
      "<trans-unit id=\"b\" m:confirmed=\"1\" approved=\"yes\"><source>b</source><target>b</target>"
      "<sdl:seg-defs><sdl:seg id=\"1\" locked=\"true\"/></sdl:seg-defs></trans-unit></body></file></xliff>";
  Mxliff f;
  ASSERT_EQ(f.Open(WriteFile("sdl.mxliff", doc)), S_OK);
  EXPECT_EQ(Properties(f.Info(), 0), "0I0I1II11");
  // With MXLIFF state the base answers only context match, new translation and machine
  // translation.
  EXPECT_EQ(Properties(f.Info(), 1), "000000I00");
}

struct WidthCase {
  const char *name;
  DWORD id;
  ULONG size;
  HRESULT result;
  // Differs from size where the filter reports the width it used: Approved asked with 16 bytes
  // comes back as 4.
  ULONG sizeAfter;
  const char *bytes;  // the buffer afterwards, as hex of its first 8 bytes
};

class MxliffWidths : public ::testing::TestWithParam<WidthCase> {};

// Bytes are printed in memory order, high digit first, so a 4-byte 1 reads 01000000 on a
// little-endian machine.
std::string Hex(const unsigned char *bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) out += std::string{digits[bytes[i] >> 4], digits[bytes[i] & 15]};
  return out;
}

TEST_P(MxliffWidths, OnALockedAndEditedUnit) {
  const WidthCase &c = GetParam();
  Mxliff f;
  ASSERT_EQ(f.Open(kJob), S_OK);
  unsigned char buffer[16];
  std::memset(buffer, 0xEE, sizeof buffer);
  ULONG size = c.size;
  // Segment 5 is the first of the locked and edited unit, whose row above is 000000I21; ids 20 and
  // 19 therefore have non-zero values to write.
  EXPECT_EQ(f.Info()->GetProperty(5, c.id, buffer, &size), c.result);
  EXPECT_EQ(size, c.sizeAfter);
  EXPECT_EQ(Hex(buffer, 8), c.bytes);
}

// Locked and Exact follow the flag rule: widths 1, 2 and 4 fit, while 3 and 8 are refused.
// Approved is a 4-byte value, so 2 is too small, and a larger buffer is accepted with just its
// first four bytes written.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MxliffWidths,
    ::testing::Values(WidthCase{"locked_size_1", 20, 1, S_OK, 1, "01eeeeeeeeeeeeee"},
                      WidthCase{"locked_size_2", 20, 2, S_OK, 2, "0100eeeeeeeeeeee"},
                      WidthCase{"locked_size_4", 20, 4, S_OK, 4, "01000000eeeeeeee"},
                      WidthCase{"locked_size_8", 20, 8, TYPE_E_BUFFERTOOSMALL, 8, "eeeeeeeeeeeeeeee"},
                      WidthCase{"exact_size_3", 13, 3, TYPE_E_BUFFERTOOSMALL, 3, "eeeeeeeeeeeeeeee"},
                      WidthCase{"approved_size_2", 19, 2, TYPE_E_BUFFERTOOSMALL, 2, "eeeeeeeeeeeeeeee"},
                      WidthCase{"approved_size_16", 19, 16, S_OK, 4, "02000000eeeeeeee"},
                      WidthCase{"approved_size_4", 19, 4, S_OK, 4, "02000000eeeeeeee"}),
    qvtest::ByName);

TEST(MxliffStates, SegmentNumbersPastTheEndAndNullPointers) {
  Mxliff f;
  ASSERT_EQ(f.Open(kJob), S_OK);
  ULONG count = 0;
  f.Import()->GetSegmentCount(&count);
  int32_t value = 0;
  ULONG size = 4;
  // The count itself is the first number past the end. Id 2 has no value in this filter, yet the
  // number is checked for it too.
  for (DWORD id : {2u, 12u, 19u, 20u}) EXPECT_EQ(f.Info()->GetProperty(count, id, &value, &size), E_INVALIDARG) << id;
  EXPECT_EQ(f.Info()->GetProperty(0, 20, nullptr, &size), E_POINTER);
  EXPECT_EQ(f.Info()->GetProperty(0, 20, &value, nullptr), E_POINTER);
  f.Import()->Close();
  // Closing drops the segments while the object lives on, so segment 0 is now out of range as
  // well.
  EXPECT_EQ(f.Info()->GetProperty(0, 20, &value, &size), E_INVALIDARG);
}

// ---- opening and saving --------------------------------------------------------------------

class MxliffRoundTrip : public ::testing::TestWithParam<const char *> {};

TEST_P(MxliffRoundTrip, SavesTheSameBytes) {
  std::string file = kData + GetParam();
  Mxliff f;
  ASSERT_EQ(f.Open(file), S_OK);
  // No edit is made, so any difference comes from reading and writing the document.
  EXPECT_EQ(Saved(f.Import()), ReadBytes(file));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MxliffRoundTrip, ::testing::Values("/mxliff/job.mxliff", "/mxliff/late.mxliff"),
                         qvtest::PathMember{});

TEST(MxliffRoundTrip, AChangedTargetChangesOnlyThatTarget) {
  std::string bytes = ReadBytes(kJob);
  Mxliff f;
  ASSERT_EQ(f.Open(kJob), S_OK);
  std::u16string text;
  std::vector<DWORD> marks;
  xlftest::Spell("Schließen!", text, marks);
  ASSERT_EQ(f.Edit()->SetTarget(2, text.c_str(), marks.data(), static_cast<ULONG>(text.size())), S_OK);
  // The same text and marks are used again, so Spell has to replace their former content.
  xlftest::Spell("Zwo.", text, marks);
  // Segment 6 is the middle one of a three-segment unit, so its neighbours "Eins." and "Drei."
  // must come through the edit untouched.
  ASSERT_EQ(f.Edit()->SetTarget(6, text.c_str(), marks.data(), static_cast<ULONG>(text.size())), S_OK);
  std::string expected = bytes;
  std::string old = "Schließen Sie sie.";
  // Lengths count bytes, not letters: "ß" takes two in UTF-8, which is why old.size() is used. The
  // plain ASCII "Zwei." below is 5 bytes long.
  expected.replace(expected.find(old), old.size(), "Schließen!");
  expected.replace(expected.find("Zwei."), 5, "Zwo.");
  EXPECT_EQ(Saved(f.Import()), expected);
  // The states are still read from the unchanged attributes.
  EXPECT_EQ(Properties(f.Info(), 2), "000000I00");
  // The edited segment still reports the locked and edited state of its unit.
  EXPECT_EQ(Properties(f.Info(), 6), "000000I21");
}

TEST(MxliffOpen, AFileThatScoresZeroStillOpensAsXliff) {
  Mxliff f;
  std::filesystem::path p = WriteFile("plain.xlf", xlftest::Document("<trans-unit id=\"1\"><source>a</source>"
                                                                      "<target>b</target></trans-unit>"));
  LONG score = 0;
  // The .xlf extension is refused here, but Open does not repeat that test and reads the document
  // anyway.
  EXPECT_EQ(f.Import()->CanOpen(PathText(p).c_str(), &score), S_FALSE);
  ASSERT_EQ(f.Open(p), S_OK);
  EXPECT_EQ(xlftest::AllSegments(f.Import()), "a|b");
  // The unit has no MXLIFF attributes, so these are the base's answers, as for segment 3 of the
  // sample.
  EXPECT_EQ(Properties(f.Info(), 0), "0I0I0II00");
}

}  // namespace
