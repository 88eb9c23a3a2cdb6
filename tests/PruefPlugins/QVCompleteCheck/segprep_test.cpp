// The text preparation of the completeness check: its edge cases as one table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include <win32/wstring.h>
#include "segprep.h"

namespace {
constexpr DWORD W = SEGCHAR_WORD, U = SEGCHAR_UNTRANSLATABLE, E = SEGCHAR_WORDEND;

// A segment whose texts and flags the case owns.
struct Segment {
  std::u16string source, target;
  std::vector<DWORD> sourceFlags, targetFlags;
  SEGMENT_DATA data{};

  Segment(std::u16string s, std::vector<DWORD> sf, std::u16string t = u"", std::vector<DWORD> tf = {})
      : source(std::move(s)), target(std::move(t)), sourceFlags(std::move(sf)), targetFlags(std::move(tf)) {
    sourceFlags.resize(source.size(), W);
    targetFlags.resize(target.size(), W);
    data.size = sizeof(SEGMENT_DATA);
    data.index = 7;
    data.source = source.c_str();
    data.sourceClasses = sourceFlags.data();
    data.sourceLength = static_cast<uint32_t>(source.size());
    data.target = target.c_str();
    data.targetClasses = targetFlags.data();
    data.targetLength = static_cast<uint32_t>(target.size());
  }
};

std::string Text(const WCHAR *text, UINT n) { return qv::ToUtf8(std::u16string(text, n)); }

int SameChars(const WCHAR *a, const WCHAR *b, UINT n) { return std::u16string_view(a, n).compare(std::u16string_view(b, n)); }
int CompareChar(WCHAR c, WCHAR element) { return c == element ? 0 : (c > element ? 1 : -1); }

std::string Collapse(const char16_t *text, WCHAR replacement) {
  Segment s(text, {});
  bRemoveTags tags;
  tags.SetReplacement(replacement, W);
  const SEGMENT_DATA &out = tags.CollapseMarkup(u'<', u'>', s.data);
  std::string result = Text(out.source, out.sourceLength);
  if (out.source[out.sourceLength] != 0 || out.sourceClasses[out.sourceLength] != 0) result += "(open end)";
  if (out.index != 7 || out.size != 88) result += "(fields lost)";
  return result;
}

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

void PrintTo(const PrepCase &c, std::ostream *os) { *os << c.name; }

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
       UINT n = 9, first = 9, last = 9;
       maps.GetSourceMap(&n);
       maps.MapSourceRange(0, 2, &first, &last);
       return std::to_string(out.sourceLength) + std::to_string(out.targetLength) + " " + std::to_string(n) + " " +
              std::to_string(first) + std::to_string(last);
     },
     "00 0 00"},
    {"MapsFollowTheKeptCharacters",
     [] {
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
    {"EachTargetWordPairsOnce",
     [] {
       const char16_t *source = u"to to";
       const char16_t *target = u"to";
       tArr<bSplitWords::_SAS> s, t;
       std::vector<DWORD> sf{W, W, 0, W, W}, tf{W, W};
       UINT ns = bSplitWords::FindWords(source, sf.data(), 5, s);
       UINT nt = bSplitWords::FindWords(target, tf.data(), 2, t);
       bSplitWords words;
       tArr<UINT> si, ti;
       UINT pairs = words.MatchWords(source, s, ns, target, t, nt, &SameChars, si, ti);
       return std::to_string(pairs) + " " + std::to_string(si[0]) + std::to_string(ti[0]);
     },
     "1 00"},
    {"CharSetRunsBecomeOneReplacement",
     [] {
       tArr<WCHAR> out;
       UINT removed = 0;
       UINT n = RemoveCharSet(u"a,,b.c", 6, out, u",.", 2, u' ', &removed);
       return Text(out.Items(), n) + " " + std::to_string(removed);
     },
     "a b c 3"},
    {"EmptyCharSetCopies",
     [] {
       tArr<WCHAR> out;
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
}  // namespace
