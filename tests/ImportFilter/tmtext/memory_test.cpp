// The memory text filter: which files it scores, the tag records of an export, the pairs of
// its translation units, its UT styles and the texts with the tag text marked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <interfaces/language.h>
#include "lang/multilang.h"
#include "memfilter.h"
#include "memtext.h"
#include "objects/alloc.h"
#include "objects/unk.h"
#include "support.h"
#include "support/test_env.h"

using namespace memtest;

namespace {

// Answers language names for GetLanguages. It is counted through bUnk, so the test creates it with
// new and gives up its reference with Release, never with delete.
class Resolver final : public bUnk, public IResolveLanguage {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IResolveLanguage)) {
      *ppv = static_cast<IResolveLanguage *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ResolveLanguage(const WCHAR *name, LCID *lcid) override {
    // Only two names are known: EN-US becomes 1033 and DE-DE becomes 1031. Any other name gives 0
    // and S_FALSE, which is a success code, so a caller has to compare with S_OK.
    std::string code = Narrow(name);
    *lcid = code == "EN-US" ? 1033 : code == "DE-DE" ? 1031 : 0;
    return *lcid ? S_OK : S_FALSE;
  }
};

// ---- the fixture in both encodings -----------------------------------------------------------

class Export : public testing::TestWithParam<const char *> {};

// Runs once for each fixture file, so both encodings have to lead to the same score, pairs and
// languages.
TEST_P(Export, ScoresTwoAndGivesItsPairsWithTagTextMarked) {
  Holder f;
  LONG score = 0;
  EXPECT_EQ(f.Import()->CanOpen(Fixture(GetParam()).c_str(), &score), S_OK);
  EXPECT_EQ(score, 2);
  ASSERT_EQ(f.Import()->Open(Fixture(GetParam()).c_str(), nullptr), S_OK);
  ULONG count = 0;
  ASSERT_EQ(f.Import()->GetSegmentCount(&count), S_OK);
  ASSERT_EQ(count, 3u);
  Pair first = GetPair(f.Import(), 0);
  EXPECT_EQ(first.source, "Open the file.");
  // The literal is split because a hex escape takes every hex digit that follows it: without the
  // gap, "ff" would be read as part of \x96.
  EXPECT_EQ(first.target, "\xC3\x96" "ffnen Sie die Datei.");
  Pair second = GetPair(f.Import(), 1);
  EXPECT_EQ(second.source, "Click <b>OK</b> now.");
  // One mask character for each text character: six dots for "Click ", three t for <b>, two dots
  // for OK, four t for </b> and five dots for " now.", 20 in all.
  EXPECT_EQ(second.sourceMask, "......ttt..tttt.....");
  EXPECT_EQ(second.target, "Klicken Sie jetzt auf <b>OK</b>.");
  Pair third = GetPair(f.Import(), 2);
  EXPECT_EQ(third.source, "Gr\xC3\xBC\xC3\x9F" "e to you");
  // Twelve dots, since the mask counts characters and not the 14 bytes that this text takes in
  // UTF-8.
  EXPECT_EQ(third.sourceMask, "............");
  EXPECT_EQ(third.target, "Gr\xC3\xBC\xC3\x9F" "e an dich");  // \u escapes with their fallbacks
  // Languages: only with set languages, then the file's.
  auto *resolver = new Resolver;
  // 5 is neither an id of the resolver nor one set below, so it shows whether the S_FALSE answer
  // leaves the output alone.
  LCID source = 5, target = 5;
  EXPECT_EQ(f.Import()->GetLanguages(static_cast<IResolveLanguage *>(resolver), &source, &target), S_FALSE);
  EXPECT_EQ(source, 5u);
  // The ids set here only switch the answer on. The result below is 1033 and 1031 from the codes
  // in the file, not 1036 and 1040.
  f.Import()->SetLanguages(1036, 1040);
  EXPECT_EQ(f.Import()->GetLanguages(static_cast<IResolveLanguage *>(resolver), &source, &target), S_OK);
  resolver->Release();
  EXPECT_EQ(source, 1033u);
  EXPECT_EQ(target, 1031u);
  // Index 3 is one past the last of the three pairs and must give an empty text.
  EXPECT_EQ(GetPair(f.Import(), 3).source, "");
}

// gtest allows no dot in a test name, so the file name cannot be used itself. "memory_" has seven
// characters, so the four from position 7 are "utf1" or "1252".
INSTANTIATE_TEST_SUITE_P(Fixtures, Export, testing::Values("memory_utf16.txt", "memory_1252.txt"),
                         [](const auto &info) { return std::string(info.param).substr(7, 4) == "utf1" ? "Utf16" : "Windows1252"; });

// ---- scoring -------------------------------------------------------------------------------

struct ScoreCase {
  const char *name;
  const char *file;
  std::string bytes;
  HRESULT result;
  LONG score;
};
// gtest would otherwise print the bytes of the struct when a case fails.
void PrintTo(const ScoreCase &c, std::ostream *os) { *os << c.name; }

class Score : public testing::TestWithParam<ScoreCase> {};

TEST_P(Score, ByExtensionAndMarks) {
  Holder f;
  // No case scores 9, so a 9 after the call means that CanOpen did not write the score.
  LONG score = 9;
  auto path = WriteFile(GetParam().file, GetParam().bytes);
  EXPECT_EQ(f.Import()->CanOpen(path.c_str(), &score), GetParam().result);
  EXPECT_EQ(score, GetParam().score);
}

// The extension is needed as well as the content: .tmw gets 1 whatever it holds, while .doc is
// turned down in spite of its preamble. The letter case of .TXT does not matter. The eight
// characters "<RTF Pre" are enough because only what the file has is compared, yet an empty file
// does not pass.
INSTANTIATE_TEST_SUITE_P(
    CanOpen, Score,
    testing::Values(ScoreCase{"TmwScoresOneWithSFalse", "memory.tmw", "anything", S_FALSE, 1},
                    ScoreCase{"DirectPreamble", "direct.txt", "<RTF Preamble>\r\n<FontTable>\r\n", S_OK, 2},
                    ScoreCase{"BlankLinesAfterExportLine", "blank.TXT", "<TWBExportFile x>\r\n\r\n\n<RTF Preamble>\r\n",
                              S_OK, 2},
                    ScoreCase{"Utf8Mark", "bom.txt", "\xEF\xBB\xBF<RTF Preamble>\r\n", S_OK, 2},
                    ScoreCase{"ShortFileComparedOverWhatItHas", "short.txt", "<RTF Pre", S_OK, 2},
                    ScoreCase{"PlainText", "plain.txt", "Dear reader,\r\n", S_FALSE, 9},
                    ScoreCase{"EmptyFile", "empty.txt", "", S_FALSE, 9},
                    ScoreCase{"OtherExtension", "memory.doc", "<RTF Preamble>", S_FALSE, 9}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- tag lines and records -----------------------------------------------------------------

struct LineCase {
  const char *line;
  // 8 stands for Seg and 4 for TrU, with 0x80000000 added for a closing tag. An unknown closing
  // tag keeps that top bit alone, and 0 means that the line is no tag line.
  uint32_t type;
  const char *language;
};
void PrintTo(const LineCase &c, std::ostream *os) { *os << c.line; }

class TagLine : public testing::TestWithParam<LineCase> {};

TEST_P(TagLine, Type) {
  std::u16string line = Wide(GetParam().line);
  uint32_t after = 0, start = 0, length = 0;
  EXPECT_EQ(rtfkit::ReadTagLine(line.data(), static_cast<uint32_t>(line.size()), &after, &start, &length),
            GetParam().type);
  // substr throws if start lies beyond the line, so start has to stay in range even for lines
  // without a language, where length must be 0.
  EXPECT_EQ(Narrow(std::u16string_view(line).substr(start, length)), GetParam().language);
}

// Names are matched with their letter case, so "<seg" is plain text, but a shortened "<Se" still
// counts as Seg. The last L= wins when there are two, and a tag without its ">" is not a tag line.
INSTANTIATE_TEST_SUITE_P(Lines, TagLine,
                         testing::Values(LineCase{"<S>", rtfkit::kRecStyleSheet, ""}, LineCase{"<Se L=DE>x", 8, "DE"},
                                         LineCase{"<seg L=EN>x", 0, ""}, LineCase{"</Unknown>", 0x80000000u, ""},
                                         LineCase{"<Unknown>", 0, ""}, LineCase{"<Seg L=EN-US>Hi", 8, "EN-US"},
                                         LineCase{"<Seg L=EN L=FR>Hi", 8, "FR"}, LineCase{"<Seg L=EN", 0, ""},
                                         LineCase{"</TrU>", 0x80000004u, ""}, LineCase{"plain", 0, ""}));

TEST(Records, PlainLinesJoinTheContentAndClosingSegEndsIt) {
  std::u16string text = u"<TrU>\r\n<Seg L=EN>Hello\r\nworld\r\n</Seg>\r\n<Seg L=DE>Hallo\r\n<Unknown>\r\n</TrU>\r\n";
  auto records = rtfkit::SplitUnits(text.data(), static_cast<uint32_t>(text.size()));
  ASSERT_EQ(records.size(), 5u);  // the part before the first tag, TrU, Seg, /Seg, Seg; the last tag line is not taken
  EXPECT_EQ(records[2].type, 8u);
  // The break between the two lines belongs to the content, the one before the closing tag does
  // not.
  EXPECT_EQ(Narrow(text.substr(records[2].contentStart, records[2].contentLength)), "Hello\r\nworld");
  EXPECT_EQ(records[3].type, 0x80000008u);
  // <Unknown> is no tag line, so it does not end the record and stays in the content as text.
  EXPECT_EQ(Narrow(text.substr(records[4].contentStart, records[4].contentLength)), "Hallo\r\n<Unknown>");
}

TEST(Records, LastSegWithoutClosingUnitIsLost) {
  std::u16string text = u"<TrU>\r\n<Seg L=EN>a\r\n<Seg L=DE>b\r\n</TrU>\r\n<TrU>\r\n<Seg L=EN>c\r\n<Seg L=DE>d";
  auto records = rtfkit::SplitUnits(text.data(), static_cast<uint32_t>(text.size()));
  auto pairs = rtfkit::PairSegments(records);
  // The second unit's target is the last tag line: its content is not taken, its source
  // stays with an empty target.
  ASSERT_EQ(pairs.size(), 2u);
  // -1 marks a pair without a target record.
  EXPECT_EQ(pairs[1].target, -1);
}

TEST(Records, TextStartingWithABreakGivesNothing) {
  std::u16string text = u"\r\n<TrU>\r\n";
  EXPECT_TRUE(rtfkit::SplitUnits(text.data(), static_cast<uint32_t>(text.size())).empty());
}

// ---- pairs ---------------------------------------------------------------------------------

std::string Segs(int count) {
  std::string out;
  // Even numbers are sources and odd ones targets: Segs(3) gives s0, t1 and s2.
  for (int i = 0; i < count; ++i) out += "<Seg L=" + std::string(i % 2 ? "DE-DE>t" : "EN-US>s") + std::to_string(i) + "\r\n";
  return out;
}

TEST(Pairs, FiveSegRecordsOutsideUnitsGiveTwoPairs) {
  Holder f;
  // The closing line at the end is needed because the last tag line is not taken as a record;
  // without it the fifth Seg would be lost before pairing. The pairs are s0 with t1 and s2 with
  // t3, and s4 is left over.
  ASSERT_EQ(f.Import()->Open(WriteFile("five.txt", "<RTF Preamble>\r\n" + Segs(5) + "</TrU>\r\n").c_str(), nullptr),
            S_OK);
  ULONG count = 0;
  f.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(GetPair(f.Import(), 1).target, "t3");
}

TEST(Pairs, AUnitWithOneOrThreeSegsDoesNotShiftLaterPairs) {
  Holder f;
  // Units with one, three and two Segs. Pairing starts anew in each unit: "lonely" gets an empty
  // target, and s2 is dropped instead of being paired with "last".
  std::string body = "<RTF Preamble>\r\n<TrU>\r\n<Seg L=EN-US>lonely\r\n</TrU>\r\n<TrU>\r\n" + Segs(3) +
                     "</TrU>\r\n<TrU>\r\n<Seg L=EN-US>last\r\n<Seg L=DE-DE>letzte\r\n</TrU>\r\n";
  ASSERT_EQ(f.Import()->Open(WriteFile("units.txt", body).c_str(), nullptr), S_OK);
  ULONG count = 0;
  f.Import()->GetSegmentCount(&count);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(GetPair(f.Import(), 0).source, "lonely");
  EXPECT_EQ(GetPair(f.Import(), 0).target, "");
  EXPECT_EQ(GetPair(f.Import(), 1).source, "s0");
  EXPECT_EQ(GetPair(f.Import(), 1).target, "t1");
  EXPECT_EQ(GetPair(f.Import(), 2).source, "last");
  EXPECT_EQ(GetPair(f.Import(), 2).target, "letzte");
}

// ---- the style sheet -----------------------------------------------------------------------

TEST(StyleSheet, UtStylesAddTheirCharacterStyleWordsOnly) {
  rtfkit::CRTFParser converter;
  std::u16string sheet =
      u"{\\stylesheet\r\n{\\St \\s1 {\\StN tw4winMark}}\r\n{\\St \\cs6\\additive\\v {\\StN tw4winMark}}\r\n"
      u"{\\St \\cs9\\additive {\\StN Emphasis}}\r\n}\r\n";
  rtfkit::ParseStyleSheet(converter, {u"tw4winMark"}, sheet.data(), static_cast<uint32_t>(sheet.size()));
  // Only \cs6 counts: \s1 has the right name but is no character style, and \cs9 is one whose name
  // is not in the list.
  EXPECT_EQ(converter.ControlWordCount(), 1u);
  std::u16string text = u"{\\cs6 a}{\\cs9 b}";
  std::vector<DWORD> formats(text.size() + 4, 0);
  uint32_t n = converter.Convert(text.data(), static_cast<uint32_t>(text.size()), formats.data());
  EXPECT_EQ(n, 2u);
  // 0x20000 is the bit for tag text. The first value belongs to "a" and the second to "b", as the
  // control words leave no characters behind.
  EXPECT_EQ(formats[0], 0x20000u);
  EXPECT_EQ(formats[1], 0u);
}

TEST(Open, MissingFileFailsWithNoPairs) {
  Holder f;
  EXPECT_EQ(f.Import()->Open(u"/nonexistent/memory.txt", nullptr), E_FAIL);
  EXPECT_EQ(f.Import()->Open(u"", nullptr), E_INVALIDARG);
  // Starts at 7 to show that the count is set to 0 after a failed Open, not just left alone.
  ULONG count = 7;
  f.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 0u);
}

}  // namespace
