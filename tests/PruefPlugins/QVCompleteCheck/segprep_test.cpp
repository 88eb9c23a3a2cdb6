// The text preparation of the completeness check: its edge cases as one table.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>
#include <interfaces/language.h>
#include <win32/wstring.h>
#include "segprep.h"

namespace {
// W marks a character that belongs to a word, U one to be taken out, and E the last character of a
// word even when another word character follows. D is a further flag, used to pick out words that
// hold a digit.
constexpr DWORD W = SEGCHAR_WORD, U = SEGCHAR_UNTRANSLATABLE, E = SEGCHAR_WORDEND, D = QVCLS_DIGIT;

// A segment whose texts and flags the case owns.
struct Segment {
  std::u16string source, target;
  std::vector<DWORD> sourceFlags, targetFlags;
  SEGMENT_DATA data{};

  // The data record points into the strings and vectors of this same object. Keep a Segment where
  // it was built, because a copy's record would still point into the original.
  Segment(std::u16string s, std::vector<DWORD> sf, std::u16string t = u"", std::vector<DWORD> tf = {})
      : source(std::move(s)), target(std::move(t)), sourceFlags(std::move(sf)), targetFlags(std::move(tf)) {
    // Fills a short flag list up with W, so an empty list means that every character is a word
    // character. A list longer than the text is cut to its length.
    sourceFlags.resize(source.size(), W);
    targetFlags.resize(target.size(), W);
    data.size = sizeof(SEGMENT_DATA);
    // The index serves as a tracer: the steps hand back a record of their own, and the value 7
    // must still be in it.
    data.index = 7;
    data.source = source.c_str();
    data.sourceClasses = sourceFlags.data();
    data.sourceLength = static_cast<uint32_t>(source.size());
    data.target = target.c_str();
    data.targetClasses = targetFlags.data();
    data.targetLength = static_cast<uint32_t>(target.size());
  }
};

// Takes an explicit length, so it does not depend on a closing zero. UTF-8 keeps the expected
// values in the table readable.
std::string Text(const WCHAR *text, UINT n) { return qv::ToUtf8(std::u16string(text, n)); }

// Answers 0, 1 or -1 like a usual comparison function. The set it is used with must be in
// ascending order, as " -" is with 0x20 before 0x2D; in "a-b c" that leaves the three letters
// outside the set.
int CompareChar(WCHAR c, WCHAR element) { return c == element ? 0 : (c > element ? 1 : -1); }

std::string Collapse(const char16_t *text, WCHAR replacement) {
  Segment s(text, {});
  bRemoveTags tags;
  tags.SetReplacement(replacement, W);
  const SEGMENT_DATA &out = tags.CollapseMarkup(u'<', u'>', s.data);
  std::string result = Text(out.source, out.sourceLength);
  // Failures of the side conditions are added to the result text, so each table case also checks
  // that text and flags end in zero and that index and size came through.
  if (out.source[out.sourceLength] != 0 || out.sourceClasses[out.sourceLength] != 0) result += "(open end)";
  if (out.index != 7 || out.size != 88) result += "(fields lost)";
  return result;
}

// The number of flags is passed as the text length, so a case must give exactly one flag per
// character.
std::string Words(const char16_t *text, std::vector<DWORD> flags) {
  tArr<bSplitWords::_SAS> spans;
  UINT n = bSplitWords::FindWords(text, flags.data(), static_cast<UINT>(flags.size()), spans);
  std::string out;
  for (UINT i = 0; i < n; ++i) out += (i ? " " : "") + Text(text + spans[i].start, spans[i].length);
  return out;
}

struct PrepCase {
  const char *name;
  std::function<std::string()> run;
  std::string expected;
};

// Lets the test framework print a case by its name instead of as raw bytes.
void PrintTo(const PrepCase &c, std::ostream *os) { *os << c.name; }

// Each case boils its outcome down to one string. In the markup cases the replacement appears only
// when another character follows the removed run, an unclosed < removes everything up to the end,
// and a > with nothing open stays in the text.
const PrepCase kCases[] = {
    {"MarkupRunCollapses", [] { return Collapse(u"a<b>c", 0); }, "ac"},
    {"MarkupRunBecomesTheReplacement", [] { return Collapse(u"a<b>c", u' '); }, "a c"},
    {"NestedMarkup", [] { return Collapse(u"a<<x>y>b", 0); }, "ab"},
    {"LoneCloseStays", [] { return Collapse(u"a>b", 0); }, "a>b"},
    {"LoneOpenRemovesTheRest", [] { return Collapse(u"ab<cd", u' '); }, "ab"},
    {"RunAtTheEndInsertsNothing", [] { return Collapse(u"ab<cd>", u' '); }, "ab"},
    {"AllUntranslatableLeavesNothing",
     [] {
       Segment s(u"xyz", {U, U, U}, u"q", {U});
       bRemoveUT remover;
       bCharPosition maps;
       maps.Reset(s.data);
       const SEGMENT_DATA &out = remover.RemoveFlaggedChars(s.data, &maps);
       // The outputs start at 9 so that a call that leaves them untouched shows in the result.
       // With no character left, the map has no entries and every range becomes 0 to 0.
       UINT n = 9, first = 9, last = 9;
       maps.GetSourceMap(&n);
       maps.MapSourceRange(0, 2, &first, &last);
       return std::to_string(out.sourceLength) + std::to_string(out.targetLength) + " " + std::to_string(n) + " " +
              std::to_string(first) + std::to_string(last);
     },
     "00 0 00"},
    {"MapsFollowTheKeptCharacters",
     [] {
       // The kept characters a and b come from positions 0 and 2, so the source map is 0, 2.
       // Position 1 maps to 2, and position 2, one past the end, maps to one after the last kept
       // character, which is 3. In the target only c at 1 is kept, giving 1 and 2.
       Segment s(u"aXbY", {W, U, W, U}, u"Zc", {U, W});
       bRemoveUT remover;
       bCharPosition maps;
       maps.Reset(s.data);
       const SEGMENT_DATA &out = remover.RemoveFlaggedChars(s.data, &maps);
       UINT first, last, tFirst, tLast;
       maps.MapSourceRange(1, 2, &first, &last);  // 'b', and one past the end
       maps.MapTargetRange(0, 1, &tFirst, &tLast);
       return Text(out.source, out.sourceLength) + Text(out.target, out.targetLength) + " " + std::to_string(first) +
              std::to_string(last) + " " + std::to_string(tFirst) + std::to_string(tLast);
     },
     "abc 23 12"},
    {"WordEndSplitsTwoWords", [] { return Words(u"abcd", {W, W | E, W, W}); }, "ab cd"},
    {"WordsEndBeforeOtherCharacters", [] { return Words(u"ab, c", {W, W, 0, 0, W}); }, "ab c"},
    {"WordsAcrossBlocksOfSixtyFour",
     [] {
       // A word end at the last character of a block, a word over the next border, one
       // character alone at the end.
       std::vector<DWORD> flags(131, W);
       // The end flag on character 63 closes a word of 64 characters. The next word runs from 64
       // to 99 because 100 carries no flag, then comes 101 to 128, and 130 stands alone after 129.
       flags[63] |= E;
       flags[100] = 0;
       flags[129] = 0;
       tArr<bSplitWords::_SAS> spans;
       UINT n = bSplitWords::FindWords(std::u16string(131, u'a').c_str(), flags.data(), 131, spans);
       std::string out;
       for (UINT i = 0; i < n; ++i) out += std::to_string(spans[i].start) + "+" + std::to_string(spans[i].length) + " ";
       return out;
     },
     "0+64 64+36 101+28 130+1 "},
    {"EachTargetWordPairsOnce",
     [] {
       const char16_t *source = u"to to";
       const char16_t *target = u"to";
       tArr<bSplitWords::_SAS> s, t;
       // The zero in the source flags is the space. The single target word goes to the first "to",
       // and the second finds no partner left.
       std::vector<DWORD> sf{W, W, 0, W, W}, tf{W, W};
       UINT ns = bSplitWords::FindWords(source, sf.data(), 5, s);
       UINT nt = bSplitWords::FindWords(target, tf.data(), 2, t);
       bSplitWords words;
       tArr<UINT> si, ti;
       UINT pairs = words.MatchWords(source, s, ns, target, t, nt, si, ti);
       return std::to_string(pairs) + " " + std::to_string(si[0]) + std::to_string(ti[0]);
     },
     "1 00"},
    {"WordsOfTheSameLengthAndEndsStayApart",
     [] {
       // Same length, first, middle and last characters: only the text tells them apart.
       const char16_t *source = u"axcxb aycyb";
       // The target holds the same two words in swapped order, so source word 0 must pair with
       // target word 1 and the other way round. Both texts have their space at position 5 and can
       // share one flag list.
       const char16_t *target = u"aycyb axcxb";
       tArr<bSplitWords::_SAS> s, t;
       std::vector<DWORD> flags{W, W, W, W, W, 0, W, W, W, W, W};
       UINT ns = bSplitWords::FindWords(source, flags.data(), 11, s);
       UINT nt = bSplitWords::FindWords(target, flags.data(), 11, t);
       bSplitWords words;
       tArr<UINT> si, ti;
       UINT pairs = words.MatchWords(source, s, ns, target, t, nt, si, ti);
       return std::to_string(pairs) + " " + std::to_string(si[0]) + std::to_string(ti[0]) + " " +
              std::to_string(si[1]) + std::to_string(ti[1]);
     },
     "2 01 10"},
    {"WordsWithAFlaggedCharacterGo",
     [] {
       // "a1" and "9" hold a digit, "bc" and "d" do not; a span past the text is kept.
       std::vector<DWORD> flags{W, W | D, 0, W, W, 0, W | D, 0, W};
       tArr<bSplitWords::_SAS> spans;
       UINT n = bSplitWords::FindWords(u"a1 bc 9 d", flags.data(), 9, spans);
       // Makes room for one more span by hand, starting at 12 in a text of 9 characters. There are
       // no flags to look at there, so the removal has to keep it without reading them.
       spans.SetSize(n + 1);
       spans[n] = {12, 2, 0};
       n = bSplitWords::RemoveWordsWith(flags.data(), 9, spans, n + 1, D);
       std::string out;
       // Left over are "bc" at 3 with length 2, "d" at 8 with length 1, and the added span, in
       // their old order.
       for (UINT i = 0; i < n; ++i) out += std::to_string(spans[i].start) + std::to_string(spans[i].length) + " ";
       return out;
     },
     "32 81 122 "},
    {"CharSetRunsBecomeOneReplacement",
     [] {
       tArr<WCHAR> out;
       UINT removed = 0;
       // The count covers every removed character, not every run: two commas and a full stop give
       // 3, although only two spaces were put in.
       UINT n = RemoveCharSet(u"a,,b.c", 6, out, u",.", 2, u' ', &removed);
       return Text(out.Items(), n) + " " + std::to_string(removed);
     },
     "a b c 3"},
    {"CharSetRemovalStopsPastTheLongestWanted",
     [] {
       tArr<WCHAR> out;
       // The complete result "ab cd ef" has 8 characters. With 4 wanted, the work stops at 5, one
       // past the limit, which is enough to tell that the text is too long. With 8 wanted, it is
       // returned whole.
       UINT n = RemoveCharSet(u"ab, cd, ef", 10, out, u", ", 2, u' ', nullptr, 4);
       UINT whole = RemoveCharSet(u"ab, cd, ef", 10, out, u", ", 2, u' ', nullptr, 8);
       return std::to_string(n) + " " + Text(out.Items(), whole);
     },
     "5 ab cd ef"},
    {"WordSetFindsItsWordsOnly",
     [] {
       // The list holds a duplicate, which must do no harm. The lookups cover a word with the same
       // length, first, middle and last characters as a listed one, a difference in case only, the
       // empty word, and one longer than the longest entry.
       std::vector<std::u16string> list{u"axcxb", u"Zeta", u"a", u"Zeta"};
       CWordSet set;
       set.Build(list);
       std::string out = std::to_string(set.Longest());
       for (const char16_t *word : {u"axcxb", u"aycyb", u"Zeta", u"zeta", u"a", u"", u"axcxbb"})
         out += set.Has(word, std::char_traits<char16_t>::length(word)) ? " 1" : " 0";
       return out;
     },
     "5 1 0 1 0 1 0 0"},
    {"EmptyCharSetCopies",
     [] {
       tArr<WCHAR> out;
       // With an empty set nothing is removed, the text is copied as it is, and the pointer for
       // the count may be null.
       UINT n = RemoveCharSet(u"a,b", 3, out, u"", 0, u' ', nullptr);
       return Text(out.Items(), n);
     },
     "a,b"},
    {"CountOutsideASortedSet",
     [] { return std::to_string(bSplitWords::CountOutsideSet(u"a-b c", 5, u" -", 2, &CompareChar)); }, "3"},
};

class SegmentPreparation : public ::testing::TestWithParam<PrepCase> {};

TEST_P(SegmentPreparation, Gives) { EXPECT_EQ(GetParam().run(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, SegmentPreparation, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the steps against a plain character-by-character model, over generated segments ----

struct Prepared {
  // Text and flags run in step, one flag per character. The map need not have their length,
  // because it can describe the state before the markup was taken out.
  std::u16string text;
  std::vector<DWORD> flags;
  std::vector<DWORD> map;
  // Compares all three parts at once, so one check reports a difference in any of them.
  bool operator==(const Prepared &) const = default;
};

void PrintTo(const Prepared &p, std::ostream *os) {
  *os << '"' << qv::ToUtf8(p.text) << "\" flags";
  // Flags are printed in hexadecimal and the stream goes back to decimal after each, so the map
  // that follows is readable as positions.
  for (DWORD f : p.flags) *os << ' ' << std::hex << f << std::dec;
  *os << " map";
  for (DWORD m : p.map) *os << ' ' << m;
}

// Untranslatables out (the map follows), then markup collapsed, one character at a time;
// narrowed: the map of the characters left by both.
Prepared Model(const std::u16string &text, const std::vector<DWORD> &flags, std::vector<DWORD> map, WCHAR replacement,
               DWORD replacementFlag, std::vector<DWORD> *narrowed = nullptr) {
  Prepared plain, out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Flagged characters leave before markup is looked at, so an untranslatable < opens nothing
    // and an untranslatable > closes nothing.
    if (flags[i] & U) continue;
    plain.text += text[i];
    plain.flags.push_back(flags[i]);
    // Positions go through the earlier map where it reaches. Characters past its end take their
    // own index.
    plain.map.push_back(i < map.size() ? map[i] : static_cast<DWORD>(i));
  }
  // The map is fixed after the first step only. Markup removal shortens the text but not this map,
  // and the positions left by both steps go into narrowed instead.
  out.map = plain.map;
  UINT depth = 0;
  // Remembers that a run has ended until the next character outside markup arrives. Adjacent runs
  // thus share one replacement, a<b></b>c giving "a c" with a space, and a run at the end of the
  // text gets none.
  bool pending = false;
  for (size_t i = 0; i < plain.text.size(); ++i) {
    WCHAR c = plain.text[i];
    if (c == u'<') {
      ++depth;
    } else if (c == u'>' && depth > 0) {
      // Only a > that brings the depth back to 0 ends a run, so <g <x>> is removed as one. At
      // depth 0 a > fails the condition above and is kept as ordinary text.
      if (--depth == 0) pending = true;
    } else if (depth == 0) {
      if (pending && replacement) {
        out.text += replacement;
        out.flags.push_back(replacementFlag);
      }
      pending = false;
      out.text += c;
      out.flags.push_back(plain.flags[i]);
      // Takes an entry for each original character kept, but none for an inserted replacement. It
      // therefore matches the text one to one only when there is no replacement.
      if (narrowed) narrowed->push_back(plain.map[i]);
    }
  }
  return out;
}

std::vector<std::pair<UINT, UINT>> ModelWords(const std::vector<DWORD> &flags) {
  std::vector<std::pair<UINT, UINT>> words;
  for (UINT i = 0; i < flags.size();) {
    if (!(flags[i] & W)) {
      ++i;
      continue;
    }
    UINT start = i;
    while (i < flags.size() && (flags[i] & W)) {
      // The increment happens before the loop is left, so the character with the end flag still
      // belongs to the word it closes. Flags W, W|E, W give the spans (0,2) and (2,1).
      if (flags[i++] & E) break;
    }
    words.emplace_back(start, i - start);
  }
  return words;
}

// Segments built from pieces: words, markup (nested, unclosed, lone closers), product
// names flagged untranslatable, surrogate pairs, word ends; some texts empty.
std::pair<std::u16string, std::vector<DWORD>> MakeText(std::mt19937 &random) {
  // The single < and > produce unclosed and unopened markup, and joined pieces can form longer
  // words or deeper nesting.
  static const char16_t *const kPieces[] = {u"word", u"<b>", u"</b>", u"<g <x>>", u">", u"<", u"a", u"\U0001F600",
                                            u"Wort", u" ", u", ", u"to", u"<ph/>"};
  std::u16string text;
  std::vector<DWORD> flags;
  // About one text in four is empty by this choice, so segments with only one side filled, or
  // neither, turn up often.
  size_t pieces = random() % 4 == 0 ? 0 : random() % 30;
  for (size_t p = 0; p < pieces; ++p) {
    const char16_t *piece = kPieces[random() % std::size(kPieces)];
    // Decided once per piece, so a whole tag or word goes at a time. A lost closing tag can no
    // longer end markup opened before it.
    bool untranslatable = random() % 6 == 0;
    for (const char16_t *c = piece; *c; ++c) {
      // Letters and both halves of a surrogate pair count as word characters. Spaces, commas,
      // slashes and the markup signs do not.
      DWORD flag = (*c >= u'A' && *c != u'<' && *c != u'>') ? W : 0;
      if (untranslatable) flag |= U;
      // The end flag may also fall on a character that belongs to no word, where it must have no
      // effect.
      if (random() % 9 == 0) flag |= E;
      // Now and then turns the word flag over, which puts gaps inside words and word flags on
      // blanks or markup signs.
      if (random() % 50 == 0) flag ^= W;
      text += *c;
      flags.push_back(flag);
    }
  }
  return {text, flags};
}

struct Differential {
  // The seed alone determines the generated segments, because the draws use the engine's numbers
  // directly and its sequence is fixed by the standard. A failing case can be repeated.
  unsigned seed;
  WCHAR replacement;
  bool withMaps;
};

std::string DifferentialName(const Differential &d) {
  // Gives names such as Seed2ReplacementMaps. They must be made of letters and digits and differ
  // from each other, which the distinct seeds ensure.
  return "Seed" + std::to_string(d.seed) + (d.replacement ? "Replacement" : "") + (d.withMaps ? "Maps" : "");
}

void PrintTo(const Differential &d, std::ostream *os) { *os << DifferentialName(d); }

class PreparationAgainstModel : public ::testing::TestWithParam<Differential> {};

// The same objects serve every segment, as in the check, so kept buffers are exercised.
TEST_P(PreparationAgainstModel, SameTextsFlagsMapsWordsAndPairs) {
  std::mt19937 random(GetParam().seed);
  bRemoveUT remover;
  bRemoveTags tags;
  // The replacement's flags value must be the same one that is handed to the model below, or every
  // inserted character would differ.
  tags.SetReplacement(GetParam().replacement, 0x123);
  bSplitWords words;
  bCharPosition maps, stripMaps;
  bStripForCount strip;
  tArr<bSplitWords::_SAS> sourceSpans, targetSpans;
  tArr<UINT> sourcePairs, targetPairs;
  for (int round = 0; round < 400; ++round) {
    auto [source, sourceFlags] = MakeText(random);
    auto [target, targetFlags] = MakeText(random);
    Segment segment(source, sourceFlags, target, targetFlags);
    // Maps from an earlier step: the identity, or a shorter one so that the characters past
    // its end fall back to their own index.
    std::vector<DWORD> sourceMap, targetMap;
    if (GetParam().withMaps) {
      // Reset ties the maps to this segment before the prepared maps are put in.
      maps.Reset(segment.data);
      // The map covers only half of the source. A text of 10 characters gets 1, 4, 7, 10, 13 for
      // the first five, and the rest must fall back to 5 to 9. The target map is the plain
      // identity over the whole text.
      for (UINT i = 0; i < source.size() / 2; ++i) sourceMap.push_back(3 * i + 1);
      for (UINT i = 0; i < target.size(); ++i) targetMap.push_back(i);
      maps.SetSourceMap(sourceMap.data(), static_cast<UINT>(sourceMap.size()));
      maps.SetTargetMap(targetMap.data(), static_cast<UINT>(targetMap.size()));
    }
    // A null pointer asks for the removal without any map, which is the other way this step can be
    // called.
    const SEGMENT_DATA &plain = remover.RemoveFlaggedChars(segment.data, GetParam().withMaps ? &maps : nullptr);
    const SEGMENT_DATA &out = tags.CollapseMarkup(u'<', u'>', plain);
    ASSERT_EQ(out.index, 7u);
    ASSERT_EQ(out.size, 88u);

    // Returns the model's result, so the word spans and pairs further down are derived from the
    // model and not from the output under test.
    auto check = [&](const WCHAR *text, const DWORD *flags, UINT length, const DWORD *map, UINT mapCount,
                     const std::u16string &inText, const std::vector<DWORD> &inFlags, const std::vector<DWORD> &inMap) {
      Prepared expected = Model(inText, inFlags, inMap, GetParam().replacement, 0x123);
      // Starts with the expected map so that it cannot cause a difference when no maps are in use.
      // With maps, the next line puts in the real one.
      Prepared got{std::u16string(text, length), std::vector<DWORD>(flags, flags + length), expected.map};
      if (GetParam().withMaps) got.map.assign(map, map + mapCount);
      EXPECT_EQ(got, expected) << "round " << round << ": " << qv::ToUtf8(inText);
      EXPECT_EQ(text[length], 0);
      EXPECT_EQ(flags[length], 0u);
      return expected;
    };
    UINT sourceMapCount = 0, targetMapCount = 0;
    const DWORD *sm = maps.GetSourceMap(&sourceMapCount);
    const DWORD *tm = maps.GetTargetMap(&targetMapCount);
    Prepared s = check(out.source, out.sourceClasses, out.sourceLength, sm, sourceMapCount, source, sourceFlags,
                       sourceMap);
    Prepared t = check(out.target, out.targetClasses, out.targetLength, tm, targetMapCount, target, targetFlags,
                       targetMap);

    UINT ns = bSplitWords::FindWords(out.source, out.sourceClasses, out.sourceLength, sourceSpans);
    UINT nt = bSplitWords::FindWords(out.target, out.targetClasses, out.targetLength, targetSpans);
    // Only the first n spans count, since the arrays are reused from round to round.
    auto spans = [](const tArr<bSplitWords::_SAS> &found, UINT n) {
      std::vector<std::pair<UINT, UINT>> list;
      for (UINT i = 0; i < n; ++i) list.emplace_back(found[i].start, found[i].length);
      return list;
    };
    auto sw = ModelWords(s.flags), tw = ModelWords(t.flags);
    ASSERT_EQ(spans(sourceSpans, ns), sw) << "round " << round;
    ASSERT_EQ(spans(targetSpans, nt), tw) << "round " << round;

    // The plain rule for pairs: each source word, in order, takes the first equal target word that
    // is still free. Pairs thus come in source order, and a repeated word needs as many partners
    // as it has occurrences.
    std::vector<std::pair<UINT, UINT>> expectedPairs, pairs;
    std::vector<bool> used(tw.size());
    for (UINT i = 0; i < sw.size(); ++i)
      for (UINT k = 0; k < tw.size(); ++k)
        if (!used[k] && s.text.substr(sw[i].first, sw[i].second) == t.text.substr(tw[k].first, tw[k].second)) {
          used[k] = true;
          expectedPairs.emplace_back(i, k);
          break;
        }
    // Works on the real spans, which the assertions above have shown equal to the model's, so a
    // difference here comes from the matching alone.
    UINT n = words.MatchWords(out.source, sourceSpans, ns, out.target, targetSpans, nt, sourcePairs,
                              targetPairs);
    for (UINT i = 0; i < n; ++i) pairs.emplace_back(sourcePairs[i], targetPairs[i]);
    EXPECT_EQ(pairs, expectedPairs) << "round " << round;

    // Both steps in one pass, from identity maps, as the check prepares a segment.
    const SEGMENT_DATA &stripped = strip.StripForCount(u'<', u'>', segment.data, stripMaps);
    ASSERT_EQ(stripped.index, 7u);
    UINT sn = 0, tn = 0;
    const DWORD *ssm = stripMaps.GetSourceMap(&sn);
    const DWORD *stm = stripMaps.GetTargetMap(&tn);
    auto same = [&](const WCHAR *text, const DWORD *flags, UINT length, const DWORD *map, UINT mapCount,
                    const std::u16string &inText, const std::vector<DWORD> &inFlags, const WCHAR *received) {
      std::vector<DWORD> narrowed;
      // No earlier map and no replacement: positions refer to the received text and removed markup
      // leaves nothing behind. The map is then swapped for narrowed, because this pass gives one
      // entry per character left after both steps.
      Prepared expected = Model(inText, inFlags, {}, 0, 0, &narrowed);
      expected.map = narrowed;
      Prepared got{std::u16string(text, length), std::vector<DWORD>(flags, flags + length),
                   std::vector<DWORD>(map, map + mapCount)};
      EXPECT_EQ(got, expected) << "round " << round << ": " << qv::ToUtf8(inText);
      // Nothing removed: the received text itself, not a copy; a copy is closed.
      EXPECT_EQ(text == received, length == inText.size()) << "round " << round;
      // The received flag array has no closing element in this test, so reading one past its end
      // is allowed only for a copy.
      if (text == received) return;
      EXPECT_EQ(text[length], 0);
      EXPECT_EQ(flags[length], 0u);
    };
    same(stripped.source, stripped.sourceClasses, stripped.sourceLength, ssm, sn, source, sourceFlags,
         segment.data.source);
    same(stripped.target, stripped.targetClasses, stripped.targetLength, stm, tn, target, targetFlags,
         segment.data.target);
    UINT first = 0, last = 0;
    // The whole stripped text must map to the span from the first kept character to one past the
    // last. For a source "a<b>" with no untranslatable characters that is 0 to 1, not 0 to 4. With
    // nothing kept, both ends are 0.
    stripMaps.MapSourceRange(0, stripped.sourceLength, &first, &last);
    EXPECT_EQ(first, sn ? ssm[0] : 0u);
    EXPECT_EQ(last, sn ? ssm[sn - 1] + 1 : 0u);
  }
}

// Covers runs with and without replacement, each with and without maps. Seeds 2 and 5 share their
// settings and differ only in the generated segments.
const Differential kDifferentials[] = {{1, 0, true}, {2, u' ', true}, {3, 0, false}, {4, u'#', false}, {5, u' ', true}};

INSTANTIATE_TEST_SUITE_P(Generated, PreparationAgainstModel, ::testing::ValuesIn(kDifferentials),
                         [](const auto &info) { return DifferentialName(info.param); });
}  // namespace
