// The reader of language files: segment markers, text and markup runs, the quick test.
#include <gtest/gtest.h>

#include "support.h"
#include "transitruns.h"

using namespace pairtest;
using namespace transit;

namespace {

// The runs as "segment:kind:text" (kind t or m), joined by " ".
std::string Runs(const std::u16string &text, uint32_t *count = nullptr) {
  // The table goes in empty and comes back holding one entry per run, while the segment count is
  // the separate return value. The two can differ: an empty segment is counted but leaves no run.
  std::vector<SSAS> table;
  const uint32_t n = ParseTransitRuns(text.data(), static_cast<uint32_t>(text.size()), table);
  if (count) *count = n;
  std::string out;
  for (const SSAS &r : table) {
    if (!out.empty()) out += ' ';
    // A run's start counts from the beginning of the whole text, not of its segment, so the run
    // can be cut straight out of the input.
    std::string t = Narrow(text.substr(r.start, r.length));
    // Each line break pair becomes one "~", which keeps the expected strings on one line.
    for (std::string::size_type at; (at = t.find("\r\n")) != std::string::npos;) t.replace(at, 2, "~");
    out += std::to_string(r.segment) + (r.kind == kTextRun ? ":t:" : ":m:") + t;
  }
  return out;
}

// Parses the text afresh and asks for one segment's text. A null result is shown as "<null>", so a
// test can tell it from an empty string.
std::string Text(const std::u16string &text, uint32_t segment) {
  std::vector<SSAS> table;
  ParseTransitRuns(text.data(), static_cast<uint32_t>(text.size()), table);
  iMallocHeap heap;
  WCHAR *out = GetTransitSegmentText(segment, table, text.data(), &heap);
  std::string result = out ? Narrow(out) : "<null>";
  heap.Free(out);
  return result;
}

struct RunCase {
  const char *name;
  std::u16string text;
  uint32_t segments;
  const char *runs;
};
void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }
class Parse : public testing::TestWithParam<RunCase> {};

TEST_P(Parse, GivesTheRuns) {
  uint32_t count = 0;
  // Runs has to be called first, because it fills the count that the next check compares.
  EXPECT_EQ(Runs(GetParam().text, &count), GetParam().runs);
  EXPECT_EQ(count, GetParam().segments);
}

// F opens the first segment, O each later one, and C closes a segment. In LastSegmentUnclosed the
// run "1:t:open" is still listed, yet the count is 1, because only closed segments count. In
// GreaterSignInText the sign ends its run, so "a>b" gives "a>" and "b".
INSTANTIATE_TEST_SUITE_P(
    Cases, Parse,
    testing::Values(
        RunCase{"NoFirstMarker", std::u16string(u"x") + O + u"a" + C, 0, ""},
        RunCase{"TextBetweenSegmentsBelongsToNone",
                std::u16string(1, F) + u"Hello" + C + u"xyz" + O + u"World" + C, 2, "0:t:Hello 1:t:World"},
        RunCase{"BoldMarkup", std::u16string(1, F) + u"<b>Bold</b> text" + C, 1, "0:m:<b> 0:t:Bold 0:m:</b> 0:t: text"},
        RunCase{"BreaksBetweenMarkupJoinIt", std::u16string(1, F) + u"<b>\r\n<i>Word" + C, 1, "0:m:<b>~<i> 0:t:Word"},
        RunCase{"BreaksBeforeTextOpenIt", std::u16string(1, F) + u"<br>\r\nNext" + C, 1, "0:m:<br> 0:t:~Next"},
        RunCase{"BreaksBeforeTheCloseStayInTheMarkup", std::u16string(1, F) + u"A<br>\r\n" + C, 1,
                "0:t:A 0:m:<br>~"},
        RunCase{"GreaterSignInText", std::u16string(1, F) + u"a>b" + C, 1, "0:t:a> 0:t:b"},
        RunCase{"TwoGreaterSigns", std::u16string(1, F) + u"a>>b" + C, 1, "0:t:a> 0:t:> 0:t:b"},
        RunCase{"EmptySegmentIsCounted", std::u16string(1, F) + u"a" + C + O + C + O + u"c" + C, 3, "0:t:a 2:t:c"},
        RunCase{"LastSegmentUnclosed", std::u16string(1, F) + u"a" + C + O + u"open", 1, "0:t:a 1:t:open"}),
    [](const auto &info) { return std::string(info.param.name); });

// Segment 0 has the text runs "Bold" and " text" with markup around the first, which join to "Bold
// text". Segment 1 is empty and segment 9 does not exist; both give an empty string, not null.
TEST(SegmentText, TextRunsJoinedWithoutMarkup) {
  const std::u16string text = std::u16string(1, F) + u"<b>Bold</b> text" + C + O + C + O + u"a>>b" + C;
  EXPECT_EQ(Text(text, 0), "Bold text");
  EXPECT_EQ(Text(text, 1), "");
  EXPECT_EQ(Text(text, 2), "a>>b");
  EXPECT_EQ(Text(text, 9), "");
}

TEST(Probe, NeedsTheFirstMarkerAndACloseBehindIt) {
  const std::filesystem::path folder = Folder("probe");
  // Segments writes a header before the first marker, so the marker need not stand at the start of
  // the file.
  EXPECT_TRUE(ProbeTransitFile(PathText(WriteLanguageFile(folder, "a.DEU", Segments({u"x"}))).c_str()));
  EXPECT_FALSE(ProbeTransitFile(
      PathText(WriteLanguageFile(folder, "b.DEU", std::u16string(1, O) + u"x" + C)).c_str()));
  EXPECT_FALSE(ProbeTransitFile(
      PathText(WriteLanguageFile(folder, "c.DEU", std::u16string(1, C) + u"x" + F)).c_str()));
  EXPECT_FALSE(ProbeTransitFile(PathText(folder / "missing.DEU").c_str()));
  // Only the first 65,536 bytes are looked at.
  std::u16string late(40000, u'x');
  // 40,000 characters take 80,000 bytes after the two-byte mark, so both markers lie beyond the
  // part that is looked at.
  late += F;
  late += C;
  EXPECT_FALSE(ProbeTransitFile(PathText(WriteLanguageFile(folder, "d.DEU", late)).c_str()));
}

}  // namespace
