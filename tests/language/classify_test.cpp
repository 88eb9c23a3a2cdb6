// Class words, word counts, word runs, case conversion and character information.
#include <gtest/gtest.h>

#include <vector>
#include "objects/alloc.h"
#include "support.h"

using langtest::ParserFor;
using langtest::Ptr;

namespace {

// Entry i of words is the class word of code unit i. The two extra entries hold the end class and
// then the OR of the text's class words, without the end class: for "a" that is 0x14, QVCLS_END,
// 0x14.
struct Classified {
  std::vector<DWORD> words;  // length + 2 entries
  ULONG counted = 0;
};

// Classifies the text twice, by length and then with -1, and returns the first result. A text
// containing U+0000 does not fit here, since the second pass would stop early. The checks are
// EXPECT because gtest's ASSERT needs a function returning void.
Classified Classify(iParseTable *parser, const std::u16string &text) {
  Classified result;
  // The filler differs from the class words expected below, so an entry left unwritten shows up in
  // the callers' comparisons.
  result.words.assign(text.size() + 2, 0xDEADBEEF);
  DWORD *out = result.words.data();
  ULONG before = 0, after = 0, count = 0;
  parser->GetWordCount(&before);
  Ptr<iMallocHeap> heap(new iMallocHeap);
  EXPECT_EQ(S_OK, parser->ClassifyText(text.c_str(), static_cast<int>(text.size()), heap, &out, &count));
  parser->GetWordCount(&after);
  // The parser keeps one running total over its calls, so a text's own count is the difference
  // between two readings.
  result.counted = after - before;
  // Up to U+0000 into the caller's array: the same words, the same count.
  std::vector<DWORD> again(text.size() + 2, 0xDEADBEEF);
  out = again.data();
  EXPECT_EQ(S_OK, parser->ClassifyText(text.c_str(), -1, heap, &out, &count));
  ULONG last = 0;
  parser->GetWordCount(&last);
  EXPECT_EQ(result.counted, last - after);
  EXPECT_EQ(result.words, again);
  return result;
}

// The numbers are accepted in hex and in decimal, as 15 shows. The escapes are the UTF-8 bytes of
// U+20AC and U+00BB, which the german cases below look up.
constexpr char kCommaDecimal[] =
    "<iParseTable LCID=\"1031\"><Locale LCType=\"0x0000000E\">,</Locale>"
    "<Locale LCType=\"15\">.</Locale><Locale LCType=\"0x00000014\">\xE2\x82\xAC</Locale>"
    "<Locale LCType=\"0x00010004\">\xC2\xBB</Locale></iParseTable>";

// Expected values are combinations of bits: 'a' is 0x14, the 0x4 it shares with 'A' plus 0x10, and
// a tab joins the 0x800 of a space with the 0x400000 of U+007F. The language table adds to the
// built-in class, so the comma goes from 0x40 to 0x240.
TEST(ClassWords, BuiltInAndLanguageClassesPerCharacter) {
  Ptr<iParseTable> plain(ParserFor(""));
  Ptr<iParseTable> german(ParserFor(kCommaDecimal));
  struct Case {
    iParseTable *parser;
    WCHAR c;
    DWORD expected;
  } cases[] = {
      {plain, 0x3042, 0x100004}, {plain, u'A', 0x4},       {plain, u'a', 0x14},
      {plain, u' ', 0x800},      {plain, 0x09, 0x400800},  {plain, u'_', 0x44},
      {plain, u'5', 0x104},      {plain, 0x0663, 0x104},   {plain, u',', 0x40},
      {plain, 0x00A0, 0x800},    {plain, 0x4E00, 0x100004}, {plain, 0x02B0, 0x0},
      {plain, 0x007F, 0x400000}, {german, u',', 0x240},    {german, u'.', 0x240},
      {german, 0x20AC, 0x400},   {german, 0x00BB, 0x3040},
  };
  for (const Case &c : cases) {
    std::u16string text(1, c.c);
    Classified r = Classify(c.parser, text);
    EXPECT_EQ(c.expected, r.words[0]) << std::hex << "U+" << static_cast<unsigned>(c.c);
    EXPECT_EQ(QVCLS_END, r.words[1]);
    EXPECT_EQ(c.expected, r.words[2]);
  }
  Ptr<iMallocHeap> heap(new iMallocHeap);
  // A null out pointer makes ClassifyText allocate the array from the heap, and the caller then
  // has to free it there. An empty text still gets its two closing entries: the end class 1 and an
  // OR of 0.
  DWORD *out = nullptr;
  ULONG count = 99;
  ASSERT_EQ(S_OK, plain->ClassifyText(u"", 0, heap, &out, &count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(1u, out[0]);
  EXPECT_EQ(0u, out[1]);
  heap->Free(out);
  // U+0000 of the text itself is the end class.
  WCHAR zero = 0;
  out = nullptr;
  ASSERT_EQ(S_OK, plain->ClassifyText(&zero, 1, heap, &out, &count));
  // The end bit 1 is joined with the control character bit 0x400000, so a U+0000 inside the text
  // differs from the plain 1 that closes it.
  EXPECT_EQ(0x400001u, out[0]);
  heap->Free(out);
}

// Letters and digits join into one word, while punctuation, spaces and a change from ideographs to
// letters end it. "<b>Text</b> 12,5" gives b, Text, b, 12 and 5.
TEST(ClassWords, WordCounts) {
  Ptr<iParseTable> parser(ParserFor(""));
  struct Case {
    std::u16string text;
    ULONG words;
  } cases[] = {
      {u"abc def", 2}, {u"A.B", 2}, {u"a1", 1}, {u"a b", 2}, {u"", 0}, {u"...", 0},
      {u"\u65E5\u672C\u8A9E", 1}, {u"\u65E5a", 2}, {u"<b>Text</b> 12,5", 5},
  };
  for (const Case &c : cases) EXPECT_EQ(c.words, Classify(parser, c.text).counted) << langtest::Utf8(c.text);
}

TEST(ClassWords, ArgumentErrors) {
  Ptr<iParseTable> parser(ParserFor(""));
  Ptr<iMallocHeap> heap(new iMallocHeap);
  DWORD *out = nullptr;
  ULONG count = 0;
  // A null text is refused even with length 0; an empty text needs a valid pointer, as in the u""
  // call above.
  EXPECT_EQ(E_INVALIDARG, parser->ClassifyText(nullptr, 0, heap, &out, &count));
  EXPECT_EQ(E_POINTER, parser->ClassifyText(u"a", 1, nullptr, &out, &count));
  EXPECT_EQ(E_POINTER, parser->ClassifyText(u"a", 1, heap, nullptr, &count));
  // Starting at 7 shows that GetWordCount really stored the 0.
  ULONG words = 7;
  EXPECT_EQ(E_FAIL, parser->ResetWordCount(1));
  parser->GetWordCount(&words);
  EXPECT_EQ(0u, words);
}

// Split works on class words alone, so the test cuts the text itself by start and length. The runs
// here are (0,5), (5,2) and (7,5), which cover all 12 code units.
TEST(WordRuns, AlternateWordsAndGaps) {
  Ptr<iParseTable> parser(ParserFor(""));
  std::u16string text = u"Hello, world";
  Classified r = Classify(parser, text);
  CSplitWords split;
  ASSERT_EQ(3u, split.Split(r.words.data(), static_cast<ULONG>(text.size())));
  const CSplitWords::_SAS *runs = split.Runs();
  EXPECT_EQ(u"Hello", text.substr(runs[0].start, runs[0].length));
  EXPECT_EQ(u", ", text.substr(runs[1].start, runs[1].length));
  EXPECT_EQ(u"world", text.substr(runs[2].start, runs[2].length));
  // Split appends and answers the total listed so far, so a call with no input still answers 3.
  EXPECT_EQ(3u, split.Split(r.words.data(), 0));
}

// Words and runs are found in groups of 4 and blocks of 64 code units: texts whose
// lengths end before, on and after those edges give the same counts as short ones.
TEST(WordRuns, AcrossGroupsAndBlocks) {
  Ptr<iParseTable> parser(ParserFor(""));
  // Runs: Wort | ", " | ideographs and letters | " "; words: Wort, the ideographs, ab.
  const std::u16string unit = u"Wort, \u65E5\u672Cab ";
  const char16_t *const expected[] = {u"Wort", u", ", u"\u65E5\u672Cab", u" "};
  for (size_t lead = 0; lead < unit.size(); ++lead) {
    // The unit has 11 code units, so with leads of 0 to 10 five copies span lengths 55 to 65 and
    // eleven span 121 to 131, crossing 64 and 128. The leads also shift the unit through every
    // position within a group of 4.
    for (size_t copies : {size_t{1}, size_t{5}, size_t{6}, size_t{11}, size_t{12}}) {
      std::u16string text(lead, u' ');
      for (size_t k = 0; k < copies; ++k) text += unit;
      SCOPED_TRACE(text.size());
      Classified r = Classify(parser, text);
      // Word counts and runs differ on purpose: the ideographs and "ab" are two words but a single
      // run, giving three words and four runs per unit.
      EXPECT_EQ(3 * copies, r.counted);
      DWORD all = 0;
      for (size_t i = 0; i < text.size(); ++i) all |= r.words[i];
      EXPECT_EQ(all, r.words[text.size() + 1]);
      CSplitWords split;
      split.Split(r.words.data(), 2);  // runs already listed stay in front
      ULONG before = split.Count();
      ULONG runs = split.Split(r.words.data(), static_cast<ULONG>(text.size())) - before;
      // Leading spaces form one extra run whatever their number, because the unit starts with a
      // word. Lead 3 with 5 copies gives 21 runs.
      size_t gap = lead ? 1 : 0;
      ASSERT_EQ(4 * copies + gap, runs);
      DWORD at = 0;
      for (ULONG i = 0; i < runs; ++i) {
        const CSplitWords::_SAS &run = split.Runs()[before + i];
        // Starts count from the beginning of the array given to this call, not from the runs
        // listed earlier, and each run begins where the previous one ended.
        EXPECT_EQ(at, run.start);
        std::u16string part = text.substr(run.start, run.length);
        EXPECT_EQ(i < gap ? text.substr(0, lead) : std::u16string(expected[(i - gap) % 4]), part);
        at += run.length;
      }
      EXPECT_EQ(text.size(), at);
    }
  }
}

// Conversion works in place, so no character may change its length. U+0130 becomes a plain i, and
// U+00DF stays because its full uppercase form would need two letters.
TEST(CaseConversion, SimpleMappingsOnly) {
  Ptr<iParseTable> parser(ParserFor(""));
  std::u16string lower = u"\u00C0\u0130\u03A3\u01C5";
  parser->ToLower(lower.data(), static_cast<ULONG>(lower.size()));
  EXPECT_EQ(u"\u00E0i\u03C3\u01C5", lower);
  std::u16string upper = u"\u00DF\u03C2\u0131";
  parser->ToUpper(upper.data(), static_cast<ULONG>(upper.size()));
  EXPECT_EQ(u"\u00DF\u03A3I", upper);

  Ptr<iMallocHeap> heap(new iMallocHeap);
  PARSER_TRANSFORM request{};
  request.size = sizeof request;
  request.flags = 3;
  request.text = u"AbC";
  request.length = -1;
  WCHAR *text = nullptr;
  DWORD *positions = nullptr;
  ULONG count = 0;
  ASSERT_EQ(S_OK, parser->Transform(&request, heap, &text, &positions, &count));
  // Transform writes to flags as well as reading it: 3 comes back as 1 and the refused 4 as 0. Set
  // it again before reusing a request.
  EXPECT_EQ(1u, request.flags);
  EXPECT_EQ(u"abc", std::u16string(text, count));
  EXPECT_EQ(2u, positions[2]);
  heap->Free(text);
  heap->Free(positions);
  request.flags = 4;
  EXPECT_EQ(E_INVALIDARG, parser->Transform(&request, heap, &text, &positions, &count));
  EXPECT_EQ(0u, request.flags);
}

// The size goes in as capacity and comes back as the length used or needed. It counts characters
// for the two text answers and bytes for the class word. An unassigned character such as U+0378
// succeeds with an empty category.
TEST(CharacterInfo, CategoryBlockAndClassWord) {
  Ptr<iParseTable> parser(ParserFor(""));
  WCHAR buffer[64];
  ULONG size = 64;
  ASSERT_EQ(S_OK, parser->GetCharInfo(u'A', 1, buffer, &size));
  EXPECT_EQ(u"Lu", std::u16string(buffer, size));
  size = 64;
  ASSERT_EQ(S_OK, parser->GetCharInfo(0x0378, 1, buffer, &size));
  EXPECT_EQ(0u, size);
  size = 64;
  ASSERT_EQ(S_OK, parser->GetCharInfo(u'A', 6, buffer, &size));
  EXPECT_EQ(u"Basic_Latin", std::u16string(buffer, size));
  size = 3;
  EXPECT_EQ(TYPE_E_BUFFERTOOSMALL, parser->GetCharInfo(u'a', 7, buffer, &size));
  EXPECT_EQ(4u, size);
  DWORD word = 0;
  // The failed call left 4 in size, exactly what a DWORD needs, so the retry can pass it on
  // unchanged.
  ASSERT_EQ(S_OK, parser->GetCharInfo(u'a', 7, &word, &size));
  EXPECT_EQ(0x14u, word);
}

// S_OK with size 0 means the pair joins without a separator, whereas S_FALSE is a different
// answer, given here before a full stop.
TEST(CharacterInfo, JoinSeparatorWithoutTypographyRows) {
  Ptr<iParseTable> parser(ParserFor(""));
  WCHAR buffer[2] = {u'x', u'x'};
  ULONG size = 2;
  ASSERT_EQ(S_OK, parser->GetJoinSeparator(u'a', u'b', buffer, &size));
  EXPECT_EQ(1u, size);
  EXPECT_EQ(u' ', buffer[0]);
  EXPECT_EQ(0, buffer[1]);
  size = 2;
  EXPECT_EQ(S_FALSE, parser->GetJoinSeparator(u'a', u'.', buffer, &size));
  size = 2;
  EXPECT_EQ(S_OK, parser->GetJoinSeparator(u'a', 0x4E00, buffer, &size));
  EXPECT_EQ(0u, size);
  // Room for the terminator is required but not reported: the separator needs a buffer of 2 while
  // size comes back as 1. A caller must add one before retrying.
  size = 1;
  EXPECT_EQ(TYPE_E_BUFFERTOOSMALL, parser->GetJoinSeparator(u'a', u'b', buffer, &size));
  EXPECT_EQ(1u, size);
}

}  // namespace
