// The un-merge of an edited review document: segment events in order, tags from the fields'
// hidden numbers, styles found by name when Word renumbered them, characters of control
// words, Unicode escapes read once, double-byte escapes decoded as one character, escaped
// braces and backslashes kept, and documents refused or giving no events.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <win32/nls.h>
#include <win32/module.h>
#include "lang/multilang.h"
#include "progress.h"
#include "rtfout.h"
#include "support.h"
#include "unmerge.h"

using namespace rtfkit;
using namespace rtftest;

namespace {

// The events as text: BS0 ES0 BT0 ET0, T42 for a tag, [..] for 8-bit and <..> (UTF-8) for
// UTF-16 text.
class CRecorder final : public vRTFUnMerge {
 public:
  // Every callback appends one token and a trailing space, so a single string comparison checks
  // the order, the numbers and the texts together. Expected strings therefore end in a space
  // unless they are empty.
  std::string log;
  void BeginSource(int n) override { log += "BS" + std::to_string(n) + " "; }
  void EndSource(int n) override { log += "ES" + std::to_string(n) + " "; }
  void BeginTarget(int n) override { log += "BT" + std::to_string(n) + " "; }
  void EndTarget(int n) override { log += "ET" + std::to_string(n) + " "; }
  void InsertTag(uint32_t id) override { log += "T" + std::to_string(id) + " "; }
  void TextW(const WCHAR *units, size_t count) override {
    log += "<" + Utf8(std::u16string_view(reinterpret_cast<const char16_t *>(units), count)) + "> ";
  }
  void TextA(const char *bytes, size_t count) override { log += "[" + std::string(bytes, count) + "] "; }
};

// Runs the un-merge over the text and returns the log. The result is checked with EXPECT_EQ
// because ASSERT_EQ cannot be used in a function that returns a value; the log is handed back even
// when the result is wrong.
std::string Events(const std::string &rtf, HRESULT expected = S_OK) {
  CTestStream stream(rtf);
  CRecorder recorder;
  CRTFSegmentOut styles;
  EXPECT_EQ(UnMerge(styles, &stream, recorder), expected);
  return recorder.log;
}

// A document as Word saves the review copy, with the segment styles as \cs15 and \cs16.
std::string Edited(const std::string &body, const std::string &fonts = "{\\f0 Arial;}") {
  // The fonts argument replaces the whole font list, so a case that selects \f1 must pass \f0 as
  // well. \cs17 is a third character style that is neither source nor target; cases use it for
  // text that has to be passed over.
  return "{\\rtf1\\ansi\\deff0{\\fonttbl" + fonts +
         "}{\\stylesheet{\\ql \\s0 Normal;}{\\*\\cs15 \\f0 SegmentSource;}{\\*\\cs16 \\f0 SegmentTarget;}"
         "{\\*\\cs17 \\f0 Normal;}}" +
         body + "}";
}

TEST(UnMerge, WritersTwoSegmentsComeBackWithTheirTag) {
  CRTFSegmentOut out;
  for (int i = 0; i < 2; ++i) {
    out.BeginSource();
    out.WriteText(reinterpret_cast<const WCHAR *>(i ? u"Zwei" : u"Eins"), 4);
    out.EndSourcePar();
    out.BeginTarget();
    out.WriteText(reinterpret_cast<const WCHAR *>(i ? u"Two" : u"One"), 3);
    // The tag goes into the second target alone, so T42 has to show up after [Two] and nowhere
    // else.
    if (i) out.WriteTagField(42, "<x>", 3);
    out.SectionBreak();
  }
  CTestStream saved;
  ASSERT_EQ(out.Save(&saved), S_OK);
  // EndTarget is reported when the next source begins. Nothing follows the second target, so the
  // log ends without ET1.
  EXPECT_EQ(Events(saved.Text()), "BS0 [Eins] ES0 BT0 [One] ET0 BS1 [Zwei] ES1 BT1 [Two] T42 ");
}

struct UnMergeCase {
  const char *name;
  std::string rtf;
  const char *events;
};
// googletest finds this overload by its name and prints the case's name in place of the raw bytes
// of the struct.
void PrintTo(const UnMergeCase &c, std::ostream *os) { *os << c.name; }

class UnMergeEvents : public testing::TestWithParam<UnMergeCase> {};

TEST_P(UnMergeEvents, Reports) { EXPECT_EQ(Events(GetParam().rtf), GetParam().events); }

INSTANTIATE_TEST_SUITE_P(
    UnMerge, UnMergeEvents,
    testing::Values(
        UnMergeCase{"RenumberedStyles", Edited("{\\cs15 a}{\\cs17\\par}{\\cs16 b}"), "BS0 [a] ES0 BT0 [b] "},
        UnMergeCase{"TagInTargetResultNotReported",
                    Edited("{\\cs15 a}{\\cs16 b{\\field{\\*\\fldinst QUOTE  <x> {\\v 0x0000002A}}{\\fldrslt  <x>}}c}"),
                    "BS0 [a] ES0 BT0 [b] T42 [c] "},
        UnMergeCase{"DecimalTagNumber", Edited("{\\cs15 {\\field{\\*\\fldinst QUOTE x {\\v 17}}{\\fldrslt x}}}"),
                    "BS0 T17 "},
        UnMergeCase{"ControlWordCharacters", Edited("{\\cs15 a\\emdash\\par b\\tab\\~}"),
                    "BS0 [a] <\u2014> [\r\n] [b] [\t] <\u00a0> "},
        UnMergeCase{"UnicodeReadOnceWithItsFallbackSkipped", Edited("{\\cs15 \\u8364\\'80 x\\uc2\\u8364??y}"),
                    "BS0 <\u20ac> [ x] <\u20ac> [y] "},
        UnMergeCase{"NegativeUnicodeParameter", Edited("{\\cs15 \\u-3?}"), "BS0 <\ufffd> "},
        UnMergeCase{"EscapedBracesAndBackslashKept", Edited("{\\cs15 a\\{b\\}\\\\c}"),
                    "BS0 [a] [{] [b] [}] [\\] [c] "},
        UnMergeCase{"DoubleByteEscapesDecodedTogether",
                    Edited("{\\cs15\\f1 \\'82\\'a0\\'83A}", "{\\f0 Arial;}{\\f1\\fnil\\fcharset128 MS Mincho;}"),
                    "BS0 <\u3042> <\u30a2> "},
        UnMergeCase{"HexEscapeInFontCodePage",
                    Edited("{\\cs15\\f1 \\'e4}", "{\\f0 Arial;}{\\f1\\fnil\\fcharset204 Arial Cyr;}"), "BS0 <\u0434> "},
        UnMergeCase{"TargetBeforeAnySourceNotReported", Edited("{\\cs16 t}{\\cs15 s}{\\cs16 u}"), "BS0 [s] ES0 BT0 [u] "},
        UnMergeCase{"OtherStylesPassNoText", Edited("{\\cs17 n}{\\cs15 s}{\\cs17 n}{\\cs16 t}"), "BS0 [s] ES0 BT0 [t] "},
        UnMergeCase{"HiddenTextEndsAtV0", Edited("{\\cs15 a\\v b\\v0 c}"), "BS0 [a] [c] "},
        UnMergeCase{"LineEndsBelongToNoText", Edited("{\\cs15 a\r\nb}"), "BS0 [a] [b] "},
        UnMergeCase{"NothingAfterTheDocumentsClosingBrace", Edited("}}}{\\cs15 a}"), ""}),
    [](const testing::TestParamInfo<UnMergeCase> &info) { return std::string(info.param.name); });

TEST(UnMerge, MissingStyleGivesNoCall) {
  // The style sheet names the source style but not the target style. The answer is S_FALSE, which
  // the FAILED macro does not catch, so a caller has to compare with S_OK to learn that nothing
  // was reported.
  EXPECT_EQ(Events("{\\rtf1\\ansi{\\stylesheet{\\*\\cs10 SegmentSource;}}{\\cs10 a}}", S_FALSE), "");
}

TEST(UnMerge, RefusesWhatIsNoRtfOrUnreadable) {
  EXPECT_EQ(Events("plain text", E_FAIL), "");
  CTestStream failing(Edited("{\\cs15 a}"));
  failing.failReadAt = 0;
  CRecorder recorder;
  // This overload takes the two style names directly. The exact error code is left open and just
  // has to be a failure, while the log must stay empty.
  EXPECT_TRUE(FAILED(UnMerge("SegmentSource", "SegmentTarget", &failing, recorder)));
  EXPECT_EQ(recorder.log, "");
}

// Rebuilds each side's UTF-16 text from the events.
class CSides final : public vRTFUnMerge {
 public:
  std::vector<std::u16string> sources, targets;
  // Points at the text being filled, or is null between segments, when text and tags are dropped.
  // It points into a vector, whose growth could move the strings, but a vector grows only in the
  // Begin call that sets this pointer anew.
  std::u16string *side = nullptr;
  void BeginSource(int) override { side = &sources.emplace_back(); }
  void EndSource(int) override { side = nullptr; }
  void BeginTarget(int) override { side = &targets.emplace_back(); }
  void EndTarget(int) override { side = nullptr; }
  void InsertTag(uint32_t id) override {
    // Writes the last decimal digit of the number, so ids that differ by ten look the same. The
    // round trip uses 0 to 2, which come out as <0>, <1> and <2>.
    if (side) *side += u"<" + std::u16string(1, static_cast<char16_t>('0' + id % 10)) + u">";
  }
  void TextW(const WCHAR *units, size_t count) override {
    if (side) side->append(reinterpret_cast<const char16_t *>(units), count);
  }
  void TextA(const char *bytes, size_t count) override {
    // An empty run is left out before the conversion: MultiByteToWideChar fails for a length of 0.
    if (!side || !count) return;
    std::vector<WCHAR> units(count * 2 + 1);
    // The length is passed explicitly, so no terminator is expected or counted in n. A failed
    // conversion returns 0 and appends nothing.
    int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(count), units.data(), static_cast<int>(units.size()));
    side->append(reinterpret_cast<const char16_t *>(units.data()), n > 0 ? n : 0);
  }
};

struct RoundTripCase {
  const char *name;
  // The two differ in one case: a lone \n comes back as \r\n. The other texts must return
  // unchanged.
  std::u16string text, back;  // back: what the un-merge gives for it
};
void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.name; }

class WriterRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(WriterRoundTrip, SidesComeBackAsWritten) {
  const RoundTripCase &c = GetParam();
  CRTFSegmentOut out;
  // Three segments with different tag numbers show that texts and tags stay with their own
  // segment. The source has its tag after the text and the target has a T before it, so a mix-up
  // of the sides shows, and the empty case still has something to report on both.
  for (int i = 0; i < 3; ++i) {
    out.BeginSource();
    out.WriteText(reinterpret_cast<const WCHAR *>(c.text.data()), c.text.size());
    out.WriteTagField(static_cast<uint32_t>(i), "<b>", 3);
    out.EndSourcePar();
    out.BeginTarget();
    out.WriteText(reinterpret_cast<const WCHAR *>(u"T"), 1);
    out.WriteText(reinterpret_cast<const WCHAR *>(c.text.data()), c.text.size());
    out.SectionBreak();
  }
  CTestStream saved;
  ASSERT_EQ(out.Save(&saved), S_OK);
  CSides sides;
  ASSERT_EQ(UnMerge(out, &saved, sides), S_OK);
  // The counts are asserted first because the loop below indexes both vectors up to 2.
  ASSERT_EQ(sides.sources.size(), 3u);
  ASSERT_EQ(sides.targets.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Utf8(sides.sources[i]), Utf8(c.back + u"<" + std::u16string(1, static_cast<char16_t>('0' + i)) + u">"));
    EXPECT_EQ(Utf8(sides.targets[i]), Utf8(u"T" + c.back));
  }
}

// Some cases guard against a particular loss. The question mark after the euro sign is real text
// and must not be swallowed as the fallback of a Unicode escape. U+0080 to U+009F differ from the
// bytes 80 to 9F of code page 1252, where 80 is the euro sign, so writing them as such bytes would
// bring back other characters.
INSTANTIATE_TEST_SUITE_P(
    UnMerge, WriterRoundTrip,
    testing::Values(RoundTripCase{"PlainWords", u"Hallo Welt", u"Hallo Welt"},
                    RoundTripCase{"BracesAndBackslashes", u"a{b}\\c\\\\", u"a{b}\\c\\\\"},
                    RoundTripCase{"LatinLetters", u"Gr\u00fc\u00dfe \u00e9t\u00e9", u"Gr\u00fc\u00dfe \u00e9t\u00e9"},
                    RoundTripCase{"NonAnsiCharacters", u"\u20ac 5 \u3042\u30a2 \u0434\u0430", u"\u20ac 5 \u3042\u30a2 \u0434\u0430"},
                    RoundTripCase{"ControlsBelowLatin", u"a\u0080\u0085\u009fb", u"a\u0080\u0085\u009fb"},
                    RoundTripCase{"ParagraphsAndTabs", u"a\r\nb\tc", u"a\r\nb\tc"},
                    RoundTripCase{"LoneLineBreakComesBackAsCrLf", u"a\nb", u"a\r\nb"},
                    RoundTripCase{"QuestionMarkAfterUnicode", u"\u20ac?x", u"\u20ac?x"},
                    RoundTripCase{"EmptySide", u"", u""}),
    [](const testing::TestParamInfo<RoundTripCase> &info) { return std::string(info.param.name); });

// A corpus document that is no review copy names neither segment style: no events at all.
TEST(UnMerge, CorpusDocumentWithoutTheSegmentStylesGivesNoEvents) {
  // Binary mode keeps the line ends as they are on disk.
  std::ifstream in(std::string(QV_TEST_DATA) + "/corpus/rtf/Test01.rtf", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as no bytes, so this line tells a missing corpus apart from
  // a document without events.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(Events(bytes, S_FALSE), "");
}

}  // namespace

namespace {

// A review document of two segments padded outside the segments to the given chunk count.
std::string Padded(size_t chunks) {
  CRTFSegmentOut out;
  for (int i = 0; i < 2; ++i) {
    out.BeginSource();
    out.WriteText(u"Quelle", 6);
    out.EndSourcePar();
    out.BeginTarget();
    out.WriteText(u"Ziel", 4);
    out.SectionBreak();
  }
  CTestStream base;
  EXPECT_EQ(out.Save(&base), S_OK);
  std::vector<UNMERGE_CHUNK> cut;
  CutUnMergeChunks(base.bytes.data(), base.bytes.size(), cut);
  std::string text = base.Text();
  // A document that already has enough chunks is returned unpadded, so the requested count must be
  // above that of the bare document for the padding to take effect.
  if (cut.size() >= chunks) return text;
  size_t missing = chunks - cut.size();
  std::string padding;
  // An empty group counts as two chunks and \~ as one. With 5 missing, one \~ leaves 4, and the
  // loop adds two groups. Taking the odd one first also keeps the loop's unsigned counter from
  // stepping past 0.
  if (missing % 2) padding += "\\~", --missing;
  for (; missing; missing -= 2) padding += "{}";
  // Goes in front of the document's closing brace, the last character of the text. Behind that
  // brace it would lie outside the document.
  text.insert(text.size() - 1, padding);
  // The padded text is cut again, so the count the test relies on is measured and not just
  // computed.
  CutUnMergeChunks(reinterpret_cast<const BYTE *>(text.data()), text.size(), cut);
  EXPECT_EQ(cut.size(), chunks);
  return text;
}

// Over 30,000 chunks the progress window shows while the walk runs; the events are the same.
TEST(UnMerge, ProgressWindowAboveThirtyThousandChunks) {
  bMultiLangModule texts;
  HMODULE module = LoadLibraryW(u"QVPairFilter.dll");
  ASSERT_NE(module, nullptr);
  texts.Bind(module);
  const std::string events = "BS0 [Quelle] ES0 BT0 [Ziel] ET0 BS1 [Quelle] ES1 BT1 [Ziel] ";
  // The two counts lie on either side of the limit: exactly 30000 chunks show no window, one more
  // shows one.
  for (auto [chunks, windows] : {std::pair<size_t, int>{30000, 0}, {30001, 1}}) {
    CTestStream stream(Padded(chunks));
    CRecorder recorder;
    CRTFSegmentOut styles;
    // WindowsShown is a running count, so the test compares the difference around its own call.
    const int before = CProgressThread::WindowsShown();
    ASSERT_EQ(UnMerge(styles, &stream, recorder, &texts), S_OK);
    EXPECT_EQ(CProgressThread::WindowsShown() - before, windows) << chunks;
    EXPECT_EQ(recorder.log, events) << chunks;
  }
}

}  // namespace
