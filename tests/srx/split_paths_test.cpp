// The fast segmentation path against the plain one (every rule searched alone, general matcher) on generated text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "regex_node.h"
#include "rules.h"
#include "srxregex.h"
#include "xml.h"

namespace srx {
namespace {

// `n` pieces drawn from pieces[0, count) in a reproducible order, by seed (and `salt`, which
// sets one sequence apart from another).
std::u16string FromPieces(const char16_t *const *pieces, size_t count, uint32_t seed, uint32_t salt, size_t n) {
  std::u16string text;
  uint32_t state = seed * 2654435761u + salt;
  for (size_t k = 0; k < n; ++k) {
    state = state * 1664525u + 1013904223u;
    text += pieces[(state >> 8) % count];
  }
  return text;
}

// Text made of pieces that the rules below care about, in a reproducible order.
std::u16string Generate(uint32_t seed, size_t pieces) {
  static const char16_t *const kPieces[] = {
      u"Mr.", u"Dr.", u"e.g.", u"z.B.", u"p.", u"pp.", u"U.S.", u"etc.", u"Smith", u"came", u"\u00dcbersetzung",
      u"3.", u"12", u"1.250", u"5", u"Oktober", u"Mai", u"Januar", u".", u"...", u"?", u"!", u"?!", u"\"", u")",
      u"\u201d", u":", u" ", u" ", u" ", u"  ", u"\t", u"\n", u"\r\n", u"a", u"aa", u"ab", u"b", u"\u0663",
      u"Xx", u"x", u"-"};
  return FromPieces(kPieces, std::size(kPieces), seed, 1, pieces);
}

struct Rule {
  const char16_t *before;
  const char16_t *after;
  INT breaks;
};

using RuleList = std::vector<Rule>;

const RuleList kRuleSets[] = {
    // the usual shapes: abbreviations, list numbers, dates, sentence ends
    {{u"\\bMr\\.", u"\\s", 0},
     {u"\\bDr\\.", u"\\s", 0},
     {u"\\be\\.g\\.", u"\\s", 0},
     {u"\\bz\\.B\\.", u"\\s", 0},
     {u"\\bp\\.", u"\\s", 0},
     {u"\\bpp\\.", u"\\s", 0},
     {u"\\bU\\.S\\.", u"\\s", 0},
     {u"^\\s*\\d+\\.", u"\\s", 0},
     {u"\\b\\d+\\.", u"\\s+(Januar|Mai|Oktober)", 0},
     {u"\\b\\d+\\.", u"\\d", 0},
     {u"[.?!]+[\"\\)\\u201C\\u201D]*", u"\\s+", 1},
     {u"\\n", u"", 1},
     {u":", u"\\s+\\p{Lu}", 1}},
    // patterns that must step back, groups, lazy repetitions, anchors and boundaries
    {{u"\\d+\\d\\.", u"\\s", 0},
     {u"a*ab", u"", 1},
     {u"(a|aa)b", u"\\s*", 1},
     {u"\\w+?\\.", u"\\s+(M|X)", 1},
     {u"x*", u"\\s", 1},
     {u"\\.", u"$", 1},
     {u"\\.", u"\\s*\\b", 1},
     {u"\\b", u"x", 1},
     {u"(\\d)\\1", u"", 1},
     {u"[^ab\\s]+", u"a", 0},
     {u"\\bSmith\\b", u"\\s", 1},
     {u"\\.\\s", u"^", 1}},
    // rules found through their leading texts, and rules written alike (each copy counts)
    {{u"\\b(Mr|Dr|Xx)\\.", u"\\s", 0},
     {u"\\b[Pp][Pp]\\.", u"\\s", 0},
     {u"\\b[Ee]\\.[Gg]\\.", u"", 0},
     {u"(ab|a)\\.", u"", 1},
     {u"[Mm]r?s?\\.", u"\\s", 0},
     {u"e(\\.g|tc)\\.", u"\\s", 0},
     {u"\\.\\.?\\.", u"", 0},
     {u"x{2}\\.", u"\\s", 0},
     {u"[.?!]+", u"\\s+", 1},
     {u"[.?!]+", u"\\s+", 1},
     {u"\\bDr\\.", u"\\s", 0},
     {u"\\bU\\.S\\.", u"\\s", 0},
     {u"\\bU\\.S\\.", u"\\s", 0},
     {u"\\bU\\.S\\.", u"\\s", 0},
     {u"U\\.", u"", 1},
     {u"U\\.", u"", 1}},
    // afterbreaks that match rarely or nowhere, and overlapping prefixes
    {{u"Mr\\.", u"Smith", 1},
     {u"r\\.", u"\\s", 0},
     {u"ab", u"zzz", 1},
     {u"aab", u"", 1},
     {u"\\.\\.\\.", u"\\s", 1},
     {u"\\.\\.", u"", 0},
     {u"[.?!]", u"\\s+[^a-z]", 1}},
    // exception rules whose matches end with letters, digits or white space, where only some
    // breaks are (or none): their matches before such a break still decide where later ones begin
    {{u"\\b(ab?|Mr|x)", u"", 0},
     {u"[a-z]+\\s", u"", 0},
     {u"\\d+", u"\\.", 0},
     {u"(aa|a)b?", u"\\s", 0},
     {u"[^.]\\s[A-Z]", u"", 0},
     {u"[.?!]\\s*", u"\\p{Lu}", 1},
     {u"b", u"\\s", 1},
     {u"\\d", u"\\.", 1},
     {u"[.?!]", u"\\s", 1}},
    // afterbreaks that seldom match right at the break but further on, some shared by rules
    // whose walks stand at different places, some that match rarely or only near the end
    {{u"Mr\\.", u"\\s", 0},
     {u"[.?!]", u"\\s+\\p{Lu}", 1},
     {u"\\d", u"\\s+\\p{Lu}", 1},
     {u"a", u"\\s*b", 1},
     {u"[a-z]", u"x", 1},
     {u"\\s", u"\\d\\d", 1},
     {u"b", u"Januar\\s", 1},
     {u"\\.", u"\\s\\p{Lu}", 1}},
};

// The segments of text[0, length), which may be the start of a longer text.
std::vector<std::u16string> Segments(const CRuleSet &rules, const WCHAR *text, size_t length, bool *ok) {
  CTextPool pool;
  std::vector<const WCHAR *> segments;
  *ok = rules.Split(text, static_cast<UINT>(length), pool, segments);
  return std::vector<std::u16string>(segments.begin(), segments.end());
}

std::vector<std::u16string> Segments(const CRuleSet &rules, const std::u16string &text, bool *ok) {
  return Segments(rules, text.data(), text.size(), ok);
}

// The fast path splits `text` as the plain path does, and neither gives up.
void ExpectSameSegments(const CRuleSet &fast, const CRuleSet &plain, const std::u16string &text,
                        const ::testing::Message &what) {
  bool fastOk = false, plainOk = false;
  auto expected = Segments(plain, text, &plainOk);
  auto actual = Segments(fast, text, &fastOk);
  ASSERT_TRUE(plainOk) << what;
  EXPECT_TRUE(fastOk) << what;
  EXPECT_EQ(actual, expected) << what;
}

// The rules of `items`, split by the fast path or (`reference`) by the plain one.
CRuleSet CompiledItems(const std::vector<RuleItem> &items, bool reference) {
  std::vector<const RuleItem *> pointers;
  for (const RuleItem &item : items) pointers.push_back(&item);
  CRuleSet rules;
  rules.Compile(pointers);
  rules.SetReference(reference);
  return rules;
}

TEST(SplitPaths, FastPathGivesThePlainPathsSegments) {
  for (size_t set = 0; set < sizeof kRuleSets / sizeof kRuleSets[0]; ++set) {
    CTextPool names;
    std::vector<RuleItem> items;
    for (const Rule &rule : kRuleSets[set])
      items.push_back({RuleItem::kRule, 0, names.Empty(), rule.before, rule.after, rule.breaks});
    CRuleSet fast = CompiledItems(items, false), plain = CompiledItems(items, true);
    ASSERT_EQ(fast.BreakCount() + fast.ExceptionCount(), items.size()) << "rule set " << set;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      std::u16string text = Generate(seed, 50 + 40 * seed);
      ExpectSameSegments(fast, plain, text, ::testing::Message() << "rule set " << set << ", seed " << seed);
    }
  }
}

// What an afterbreak pattern matches beyond the white space at the break begins the next
// segment; only the blanks between segments are dropped, and both paths agree.
TEST(SplitPaths, AfterbreakTextBeginsTheNextSegment) {
  struct Case {
    const char *name;
    RuleList rules;
    std::u16string text;
    std::vector<std::u16string> segments;
  };
  const RuleList sentences = {{u"\\bMr\\.", u"\\s+\\p{Lu}", 0}, {u"[.?!]", u"\\s+\\p{Lu}", 1}};
  const Case cases[] = {
      {"blanks and a capital", sentences, u"Mr. Smith came. He left! Why? Ok",
       {u"Mr. Smith came.", u"He left!", u"Why?", u"Ok"}},
      {"tabs and line ends before the capital", sentences, u"One.\t\r\nTwo.  Three", {u"One.", u"Two.", u"Three"}},
      {"white space beyond the blanks", {{u"\\.", u"[\\s\\u00a0\\u3000]+\\p{Lu}", 1}}, u"A.\u00a0B.\u3000 C",
       {u"A.", u"B.", u"C"}},
      {"one blank and a capital", {{u"\\.", u"\\s\\p{Lu}", 1}}, u"A. B. c. D", {u"A.", u"B. c.", u"D"}},
      {"a capital without blanks", {{u"\\.", u"\\p{Lu}", 1}}, u"A.B.c", {u"A.", u"B.c"}},
      {"words after the blanks", {{u"[.?!]+", u"\\s+(He|Why|Ok)", 1}}, u"Go. He did! Why?  Ok.",
       {u"Go.", u"He did!", u"Why?", u"Ok."}},
      {"an opening bracket", {{u"\\.", u"\\s*\\(", 1}}, u"See.  (x) Then.(y)", {u"See.", u"(x) Then.", u"(y)"}},
      {"only blanks, as before", {{u"\\.", u"\\s+", 1}}, u"One.  Two.", {u"One.", u"Two."}},
      {"no afterbreak: the blank stays", {{u"\\.", u"", 1}}, u"One. Two.", {u"One.", u" Two."}},
      {"a break inside what an afterbreak took", {{u"\\.", u"\\s+\\p{Lu}\\w*", 1}, {u"Xy", u"\\s", 1}},
       u"A. Xy z", {u"A.", u"Xy", u"z"}},
  };
  for (const Case &c : cases) {
    CTextPool names;
    std::vector<RuleItem> items;
    for (const Rule &rule : c.rules) items.push_back({RuleItem::kRule, 0, names.Empty(), rule.before, rule.after, rule.breaks});
    CRuleSet fast = CompiledItems(items, false), plain = CompiledItems(items, true);
    bool fastOk = false, plainOk = false;
    EXPECT_EQ(Segments(plain, c.text, &plainOk), c.segments) << c.name;
    EXPECT_EQ(Segments(fast, c.text, &fastOk), c.segments) << c.name;
    EXPECT_TRUE(fastOk && plainOk) << c.name;
  }
}

// Rules sharing an afterbreak whose walks ask about it at different places: what one walk
// learned further on (nothing more there) does not answer for another still before it.
TEST(SplitPaths, SharedAfterbreakAnswersEachWalkForItsOwnPlace) {
  struct Case {
    const char *name;
    std::u16string text;
    size_t segments;
  };
  const Case cases[] = {{"the later walk finds nothing more", u"q, q Y, Z, Z.", 2},
                        {"both find more", u"q, q Y, Z, Z Y.", 3},
                        {"neither finds more", u"q, Z, q.", 1}};
  CTextPool names;
  std::vector<RuleItem> items = {{RuleItem::kRule, 0, names.Empty(), u"Z", u"\\s+Y", 1},
                                 {RuleItem::kRule, 0, names.Empty(), u"q", u"\\s+Y", 1}};
  CRuleSet fast = CompiledItems(items, false), plain = CompiledItems(items, true);
  for (const Case &c : cases) {
    bool fastOk = false, plainOk = false;
    auto expected = Segments(plain, c.text, &plainOk);
    EXPECT_EQ(expected.size(), c.segments) << c.name;
    EXPECT_EQ(Segments(fast, c.text, &fastOk), expected) << c.name;
    EXPECT_TRUE(fastOk && plainOk) << c.name;
  }
  // One walk asking again past what its first search found.
  std::vector<RuleItem> last = {{RuleItem::kRule, 0, names.Empty(), u"[q.]", u"\\s+Y", 1}};
  CRuleSet lastFast = CompiledItems(last, false), lastPlain = CompiledItems(last, true);
  std::u16string text = u"q, Y. q. Y";
  bool fastOk = false, plainOk = false;
  auto expected = Segments(lastPlain, text, &plainOk);
  EXPECT_EQ(Segments(lastFast, text, &fastOk), expected);
  EXPECT_TRUE(fastOk && plainOk);
}

// A rule set of the shape users load: per language, hundreds of abbreviations as exception
// rules (plain, with each letter in both cases, some grouped, some in several languages) and the
// same few break rules.
struct GeneratedRules {
  std::vector<std::u16string> texts;  // before, after of each rule
  std::vector<INT> breaks;
  std::vector<std::u16string> abbreviations;
};

GeneratedRules LargeRuleSet() {
  GeneratedRules g;
  uint32_t state = 2203;
  auto next = [&](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  static const char16_t kLetters[] = u"abcdefghijklmnopqrstuvwxyz\u00e4\u00f6\u00fc";
  auto rule = [&](std::u16string before, std::u16string after, INT breaks) {
    g.texts.push_back(std::move(before));
    g.texts.push_back(std::move(after));
    g.breaks.push_back(breaks);
  };
  for (int language = 0; language < 9; ++language) {
    std::vector<std::u16string> words = {u"Mr", u"Dr", u"St", u"z.B", u"e.g", u"etc", u"ca"};
    while (words.size() < 240) {
      std::u16string word;
      for (uint32_t k = 0, n = 1 + next(4); k < n; ++k) word += kLetters[next(29)];
      if (next(3) == 0) word[0] = static_cast<char16_t>(word[0] - 32 * (word[0] < 128));
      words.push_back(word);
    }
    auto escaped = [](const std::u16string &word) {
      std::u16string out;
      for (char16_t c : word) out += c == u'.' ? std::u16string(u"\\.") : std::u16string(1, c);
      return out;
    };
    for (size_t start = 0; start < 40; start += 20) {
      std::u16string group;
      for (size_t k = start; k < start + 20; ++k) group += (k > start ? u"|" : u"") + escaped(words[k]);
      rule(u"\\b(" + group + u")\\.", u"\\s", 0);
    }
    for (size_t k = 0; k < words.size(); ++k) {
      std::u16string pattern;
      if (k % 2 && words[k].find(u'.') == std::u16string::npos) {
        for (char16_t c : words[k]) {
          char16_t upper = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
          pattern += upper != c ? u"[" + std::u16string(1, upper) + std::u16string(1, c) + u"]" : std::u16string(1, c);
        }
      } else {
        pattern = escaped(words[k]);
      }
      rule(u"\\b" + pattern + u"\\.", k % 7 ? u"\\s" : u"", 0);
      g.abbreviations.push_back(words[k]);
    }
    rule(u"^\\s*\\d+\\.", u"\\s", 0);
    rule(u"\\b\\d+\\.", u"\\s+\\p{Ll}", 0);
    rule(u"[\\.!?\u2026]+[\\p{Pf}\\p{Pe}\u00BB\u2019\u201D\u203A\"']*", u"\\s+", 1);
    rule(u"\\s\\p{L}+[\\p{Pf}\\p{Pe}\u00BB\u2019\u201D\u203A\"']*[\\.:!?\u2026]+", u"\\s", 1);
    rule(u":", u"\\s+\\p{Lu}", 1);
    rule(u"\\n", u"", 1);
  }
  return g;
}

// Text of sentences with the rule set's abbreviations in them, in either case.
std::u16string TextWithAbbreviations(const std::vector<std::u16string> &abbreviations, uint32_t seed, size_t words) {
  static const char16_t *const kWords[] = {u"the", u"Haus", u"ging", u"\u00fcber", u"12", u"3.", u"x", u"Zeit"};
  static const char16_t *const kEnds[] = {u" ", u" ", u" ", u". ", u"? ", u"! ", u".\u201D ", u": ", u"\n", u".", u"  "};
  std::u16string text;
  uint32_t state = seed * 2654435761u + 7;
  auto next = [&](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  for (size_t k = 0; k < words; ++k) {
    if (next(3) == 0) {
      std::u16string word = abbreviations[next(static_cast<uint32_t>(abbreviations.size()))];
      if (next(4) == 0)
        for (char16_t &c : word) c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
      text += word + u". ";
    } else {
      text += kWords[next(8)];
      text += kEnds[next(11)];
    }
  }
  return text;
}

// Short texts against many rules, as a paragraph is split: the few places found through the
// rules' leads are ordered by rule and position as they are. Rules found through leads of
// either kind (after a punctuation unit or of letters alone) and places of one rule next to
// each other; many rules that match nowhere.
TEST(SplitPaths, FewLeadHitsInShortTextsGiveThePlainPathsSegments) {
  static const Rule kRules[] = {
      {u"Xx|Mr\\.", u"\\s", 0},  {u"ab|b\\.", u"", 0},          {u"\\.\\.", u"", 0},
      {u"\\.\\.", u"", 1},       {u"Dr\\.|aa", u"\\s", 0},    {u"(ab|Xx)\\.", u"", 0},
      {u"[.?!]+", u"\\s+", 1},  {u"\\bMr\\.|\\?!", u"", 0}, {u"e\\.g\\.|ab", u"\\s", 0},
      {u"b", u"\\s", 1},        {u"x", u"", 1}};
  CTextPool names;
  std::vector<std::u16string> padding;
  for (int k = 0; k < 120; ++k) padding.push_back(u"\\bq" + std::u16string(1, static_cast<char16_t>(u'a' + k % 26)) +
                                                  std::u16string(1, static_cast<char16_t>(u'a' + k / 26)) + u"\\.");
  std::vector<RuleItem> items;
  for (const std::u16string &pattern : padding) items.push_back({RuleItem::kRule, 0, names.Empty(), pattern.c_str(), u"", 0});
  for (const Rule &rule : kRules) items.push_back({RuleItem::kRule, 0, names.Empty(), rule.before, rule.after, rule.breaks});
  CRuleSet fast = CompiledItems(items, false), plain = CompiledItems(items, true);
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::u16string text = Generate(seed, 4 + seed % 40);
    ExpectSameSegments(fast, plain, text, ::testing::Message() << "seed " << seed);
  }
}

// Walks over places listed with what matched there while gathering: near the end of the list
// a walk whose afterbreak fails goes on through the places left rather than asking whether
// the afterbreak matches further on. Runs of one abbreviation around as many places as a walk
// goes on through (32) with the afterbreak matching nowhere after them, only after the last,
// at the text's end or past the last place, afterbreaks of fixed units (which the walk counts
// itself, some with assertions looking before them) and others; texts with abbreviations, and
// parts of each text beginning every few units, as paragraphs are split.
TEST(SplitPaths, ListedWalksGoingOnThroughTheirLastPlacesAgree) {
  static const Rule kRules[] = {{u"\\b[Mm]r\\.", u"\\s", 0},     {u"\\bNo\\.", u"\\s\\d", 0},
                                {u"\\bvs\\.", u"\\s\\p{Lu}", 0}, {u"\\betc\\.", u"\\s\\p{Ll}", 0},
                                {u"\\bok\\.", u"\\s\\s", 1},     {u"[.?!]", u"\\s", 1},
                                {u"\\.", u"\\s\\p{Lu}", 1},      {u"\\bDr\\.", u"\\B\\s\\b\\p{Lu}", 0},
                                {u"\\bDr\\.", u"\\b\\w", 0},     {u"Mr\\.", u"\\s+\\p{Lu}", 0}};
  CTextPool names;
  std::vector<std::u16string> padding;
  for (int k = 0; k < 120; ++k) padding.push_back(u"\\bq" + std::u16string(1, static_cast<char16_t>(u'a' + k % 26)) +
                                                  std::u16string(1, static_cast<char16_t>(u'a' + k / 26)) + u"\\.");
  std::vector<RuleItem> items;
  for (const std::u16string &pattern : padding) items.push_back({RuleItem::kRule, 0, names.Empty(), pattern.c_str(), u"\\s", 0});
  for (const Rule &rule : kRules) items.push_back({RuleItem::kRule, 0, names.Empty(), rule.before, rule.after, rule.breaks});
  CRuleSet fast = CompiledItems(items, false), plain = CompiledItems(items, true);
  std::vector<std::u16string> texts;
  static const char16_t *const kSeparators[] = {u"x", u".", u" "};
  static const char16_t *const kTails[] = {u"", u" ", u"No. 5", u"vs. Ab", u"etc. ok.  Mr.", u"Mr.\u00A0x", u"a.b",
                                           u"Dr. Ab", u"Dr.x Dr. a", u"Mr.  Q"};
  for (size_t count : {1, 2, 31, 32, 33, 34, 70})
    for (const char16_t *separator : kSeparators)
      for (const char16_t *tail : kTails) {
        std::u16string text;
        for (size_t k = 0; k < count; ++k) text += std::u16string(u"Mr.") + separator;
        texts.push_back(text + tail);
      }
  const std::vector<std::u16string> kAbbreviations = {u"mr", u"No", u"vs", u"etc", u"ok", u"qab", u"Dr"};
  for (uint32_t seed = 1; seed <= 20; ++seed) texts.push_back(TextWithAbbreviations(kAbbreviations, seed, 40));
  for (const std::u16string &text : texts) {
    for (size_t at = 0; at < text.size(); at += at ? 5 : 1) {
      std::u16string part = text.substr(at, at ? 30 : std::u16string::npos);
      ExpectSameSegments(fast, plain, part, ::testing::Message() << std::string(part.begin(), part.end()));
    }
  }
}

TEST(SplitPaths, LargeRuleSetGivesThePlainPathsSegments) {
  GeneratedRules g = LargeRuleSet();
  CTextPool names;
  std::vector<RuleItem> items;
  for (size_t k = 0; k < g.breaks.size(); ++k)
    items.push_back({RuleItem::kRule, 0, names.Empty(), g.texts[2 * k].c_str(), g.texts[2 * k + 1].c_str(), g.breaks[k]});
  CRuleSet fast = CompiledItems(items, false), plain = CompiledItems(items, true);
  ASSERT_EQ(fast.BreakCount() + fast.ExceptionCount(), items.size());
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    std::u16string text = TextWithAbbreviations(g.abbreviations, seed, 600);
    bool fastOk = false, plainOk = false;
    auto expected = Segments(plain, text, &plainOk);
    auto actual = Segments(fast, text, &fastOk);
    ASSERT_TRUE(plainOk);
    EXPECT_TRUE(fastOk);
    EXPECT_GT(expected.size(), 20u);
    EXPECT_EQ(actual, expected) << "seed " << seed;
    // One text after another with the same rules, as the filter splits them.
    for (size_t at = 0; at + 200 <= text.size(); at += 997) {
      std::u16string part = text.substr(at, 200);
      ExpectSameSegments(fast, plain, part, ::testing::Message() << "seed " << seed << " at " << at);
    }
  }
}

CRuleSet Compiled(const RuleList &list, bool reference, CTextPool &names, std::vector<RuleItem> &items) {
  for (const Rule &rule : list) items.push_back({RuleItem::kRule, 0, names.Empty(), rule.before, rule.after, rule.breaks});
  return CompiledItems(items, reference);
}

// The fast path splits generated texts of seeds 1 to `seeds` with `rules` as the plain path
// does; with `stride`, also 40-unit parts of them beginning every `stride` units.
void ExpectSplitsAgree(const RuleList &rules, const std::string &what, uint32_t seeds, size_t stride = 0) {
  CTextPool names;
  std::vector<RuleItem> fastItems, plainItems;
  CRuleSet fast = Compiled(rules, false, names, fastItems);
  CRuleSet plain = Compiled(rules, true, names, plainItems);
  ASSERT_EQ(fast.BreakCount() + fast.ExceptionCount(), rules.size()) << what;
  for (uint32_t seed = 1; seed <= seeds; ++seed) {
    std::u16string text = Generate(seed, 20 + 30 * seed);
    ExpectSameSegments(fast, plain, text, ::testing::Message() << what << ", seed " << seed);
    for (size_t at = 1; stride && at + 40 <= text.size(); at += stride) {
      std::u16string part = text.substr(at, 40);
      ExpectSameSegments(fast, plain, part, ::testing::Message() << what << ", seed " << seed << " at " << at);
    }
  }
}

// An exception rule's patterns and a text that tells its paths apart.
struct PatternsAndText {
  const char16_t *before, *after;
  const char16_t *text;
};

// The fast path splits `text` and every end part of it with `rules` as the plain path does.
void ExpectSuffixesAgree(const RuleList &rules, const std::u16string &text, const std::string &what) {
  CTextPool names;
  std::vector<RuleItem> fastItems, plainItems;
  CRuleSet fast = Compiled(rules, false, names, fastItems);
  CRuleSet plain = Compiled(rules, true, names, plainItems);
  for (size_t at = 0; at < text.size(); ++at)
    ExpectSameSegments(fast, plain, text.substr(at), ::testing::Message() << what << " from " << at);
}

// Breaks at the same places by several rules (some written alike, with afterbreaks of different
// lengths), and exception rules that search by themselves, waiting for a break after a unit
// their matches end with: breaks after the same unit in a row and after units that wake other
// groups, exceptions matching at, before and between breaks.
TEST(SplitPaths, BreaksAtOnePlaceAndWaitingExceptionsAgree) {
  const RuleList kSet = {{u"[a-z]+\\.", u"\\s+x", 0},
                         {u"\\d+!", u"", 0},
                         {u"f\\.", u"\\s+x", 0},
                         {u"x[a-z]", u"", 0},
                         {u"\\s\\d", u"", 0},
                         {u"[.!]", u"\\s+", 1},
                         {u"[.!]", u"\\s", 1},
                         {u"[.!]", u"\\s", 1},
                         {u"[a-z]", u"\\d", 1},
                         {u"x", u"", 1},
                         {u"\\d", u"\\s", 1}};
  const char16_t *const kTexts[] = {
      u"ab. cd. ef. x1 2 3!  xy! zz.  x",
      u"1! 2! 3! ab1 xx xa. x. 9",
      u"x. y! z.\u00A0q  1. 22!! a.b. c",
      u"xxxxx. . . !! 1 2 x3 y4 ab.  xq",
  };
  CTextPool names;
  std::vector<RuleItem> fastItems, plainItems;
  CRuleSet fast = Compiled(kSet, false, names, fastItems);
  CRuleSet plain = Compiled(kSet, true, names, plainItems);
  std::vector<std::u16string> texts(std::begin(kTexts), std::end(kTexts));
  for (uint32_t seed = 1; seed <= 6; ++seed) texts.push_back(Generate(seed, 40 + 30 * seed));
  for (const std::u16string &text : texts) {
    ExpectSameSegments(fast, plain, text, ::testing::Message() << std::string(text.begin(), text.end()));
  }
}

// A beforebreak and an afterbreak pattern, named, for tables of cases.
struct NamedPair {
  const char *name;
  const char16_t *before;
  const char16_t *after;
};

// Rules whose walk may pass over matches that end where the afterbreak cannot begin (a run of
// units, then items none of which takes one of them, ending in items taken any number of
// times), and rules just short of that shape, which must try every match. Each is tried as a
// break rule alone and as an exception among breaks, on texts of letters, quotes, full stops
// and spaces: a walk that passes over a match it must not, or resumes too far on, differs.
TEST(SplitPaths, WalksPassingOverMatchesThatCannotBreakAgree) {
  const NamedPair kCases[] = {
      // the shape
      {"word, quotes, stops, quotes", u"[a-zA-Z\u00dc]+\\s*[\"\u201d]*\\s*[.!?]+\\s*[\"\u201d]*", u"\\s+[\"(]*\\p{Lu}"},
      {"letters, stops, then quotes", u"\\p{L}+[.?!]+\\s*[\"\u201d)]*", u"\\s+\\p{Lu}"},
      {"stops or quotes may end it", u"[a-z]+\\s*[.?!\"]*", u"[\\s.]"},
      {"word and spaces never break", u"\\w+\\s*", u"\\s"},
      {"digits, stop, spaces", u"\\d+[.:]\\s*", u"\\s\\p{Lu}"},
      {"only repeated items after the run", u"[A-Z]+x*[a-z]*\\s*", u"\\s"},
      {"a literal after the run", u"[A-Z]+x\\s*[\"\u201d]*", u"\\s"},
      {"literal run first", u"a+b\\s*\"*", u"\\s"},
      {"quotes before stops may end it", u"[a-z]+\\s*[\"\u201d]*[.]*", u"[\\s\"]"},
      // ends told by the runs of the item before the repeated ones at the end
      {"every punctuation mark after the stops", u"[a-zA-Z\u00dc]+\\s*[\\p{Pe}\\p{Pf}\\p{Po}\"]*\\s*[.?!]+\\s*[\\p{Pe}\\p{Pf}\\p{Po}\"]*",
       u"\\s+[\"(]*\\p{Lu}"},
      {"punctuation after the stops, digits after", u"[\\p{L}\\p{Nd}]+\\s*[\\p{Po}\"]*\\s*[.?!]+\\s*[\\p{Pe}\\p{Po}\"]*",
       u"\\s+[\"(]*[\\p{Lu}\\p{N}]"},
      {"two stops at least", u"[a-z]+[\\p{Po}]*[.?!]{2,}\\s*[\\p{Po}\\p{Pe}]*", u"\\s"},
      {"the run itself before the punctuation", u"[a-z]+\\s*[\\p{Po}\\p{Pe}]*", u"\\s"},
      {"a literal stop before the punctuation", u"\\p{L}+\\.+\\s*[\\p{Po}\\p{Pf}]*", u"\\s\\p{Lu}"},
      // just short of it
      {"a later item takes the run's units", u"[a-z]+\\s*[a-z.\"]*", u"\\s+"},
      {"a later item takes some of them", u"[a-z]+\\s*[b.\"]*", u"\\s"},
      {"a later item takes one of them", u"[a-z]+\\s*a*\"*", u"\\s"},
      {"the run is bounded", u"[a-z]{1,4}\\s*[\"\u201d]*", u"\\s"},
      {"the afterbreak may begin with another unit", u"[a-z]+\\s*[\"\u201d]*", u"\\s*\\p{Lu}"},
      {"an assertion at the end", u"[a-z]+\\s*[\"\u201d]*\\b", u"\\s"},
      {"the last item is bounded", u"[a-z]+\\s*[\"\u201d]{0,2}", u"\\s"},
      {"the last item must be taken", u"[a-z]+\\s*[\"\u201d]+", u"\\s"},
      {"the run may be empty", u"[a-z]*\\s*[\"\u201d]*", u"\\s"},
      {"the stops are bounded", u"[a-z]+\\s*[.?!]{1,2}\\s*[\\p{Po}\"]*", u"\\s"},
      {"the stops may be none", u"[a-z]+[.?!]*\\s*[\\p{Po}\"]*", u"\\s"},
      {"the afterbreak's unit is none of the last items'", u"\\w+[\\p{Pe}\\p{Po}\"]*[.?!]+[\\p{Pe}\\p{Po}\"]*", u"\\s+\\P{Ll}"},
  };
  for (const NamedPair &c : kCases) {
    // Break rules sharing the beforebreak (listed once for all of them), alone or with an
    // exception sharing it too.
    const RuleList kSets[] = {
        {{c.before, c.after, 1}},
        {{c.before, c.after, 0}, {u"[.?!]+[\"\u201d]*", u"\\s", 1}, {u"\\s", u"", 1}, {u"[a-z]", u"", 1}},
        {{c.before, c.after, 1}, {c.before, u"\\s\\s", 1}, {c.before, c.after, 1}},
        {{c.before, c.after, 1}, {c.before, u"\\s\\s", 1}, {c.before, u"\\s\\p{Lu}", 0}},
    };
    const char *const kKinds[] = {" (break)", " (exception)", " (breaks sharing it)", " (breaks and an exception sharing it)"};
    for (size_t set = 0; set < 4; ++set) ExpectSplitsAgree(kSets[set], std::string(c.name) + kKinds[set], 24);
  }
}

// The pass over the repeated items at the end of such a match is read unit by unit below 128
// and handed to the items' own runs at a unit of 128 or more, in the item it has reached: a
// closing quote after a straight one is the last item's, not the first one's, and the straight
// quote after it then follows the match.
TEST(SplitPaths, PassesMeetingUnitsOf128OrMoreAgree) {
  const char16_t *const kQuotes = u"[a-z]+[.]+[\u201d\u2019\u201c\u2018\u00bb]*\"*[\u201d\u2019\u201c\u2018\u00bb]*";
  const char16_t *const kMarks = u"[a-zA-Z]+\\s*[\\p{Pe}\\p{Pf}\\p{Po}\"]*\\s*[.?!]+\\s*[\\p{Pe}\\p{Pf}\\p{Po}\"]*";
  const std::u16string kText =
      u"a.\"\u201d\"b c.\"\u2019\"\"d e..\u00bb\"x f.\u201d\"\u201d\"g. \u201d\u00A0H.\"\u201d Ij";
  ExpectSuffixesAgree({{kQuotes, u"\"", 1}}, kText, "quotes, break");
  ExpectSuffixesAgree({{kQuotes, u"\"", 0}, {u"[.\"\u201d]", u"", 1}}, kText, "quotes, exception");
  ExpectSuffixesAgree({{kMarks, u"\\s+[\"(]*\\p{Lu}", 1}}, kText, "marks, break");
}

// A walk that has gone through many matches without a break, with much of its text left,
// stops once it is past the last place where the units around it could let the rule break: its
// beforebreak's last two units and its afterbreak's first two (one way for each alternative;
// strings, repetitions, a single unit, assertions passed over, and patterns whose ends are
// told by their units alone). Each rule is tried as a break rule and as an exception among
// breaks, on long texts where the units that let it break lie nowhere, only at the start, only
// in the middle or right at the end, or at both ends: a walk that stops too early misses them.
TEST(SplitPaths, WalksStoppingPastTheirLastPossibleBreakAgree) {
  // Each with texts that let it break, one for each way.
  struct Case {
    const char *name;
    const char16_t *before;
    const char16_t *after;
    std::vector<std::u16string> breaking;
  };
  const Case kCases[] = {
      {"two units on each side", u"\\b\\d+\\.", u"\\s\\p{Ll}|\\p{Lu}{2,}", {u"12. ab", u"3.AB"}},
      {"strings end the beforebreak", u"\\b(Mr|Dr)\\.", u"\\s[a-z]", {u"Mr. x", u"Dr. y"}},
      {"strings begin the afterbreak", u"[.?!]", u"\\s(Januar|Mai)", {u"a. Januar", u"b! Mai", u"!. Januar"}},
      {"a repetition of two at least", u"x{2,3}", u"\\d", {u"xx1", u"xxx2"}},
      {"a match of one unit", u"\\d", u"[a-z]{2}", {u"9zz", u"19zz"}},
      {"optional items at the end", u"[a-z]+[.]*\"*", u"\\s\\d", {u"ab. 1", u"ab\" 2", u"q 3"}},
      {"an afterbreak of one rare unit", u"[.?!]", u"\u00A9", {u"b.\u00A9", u"c?\u00A9"}},
      {"assertions at both ends", u"\\b[a-z]\\.\\b", u"\\b\\s\\d", {u"a.b 1"}},
      {"a run after a literal", u"a\\s+", u"X", {u"a  X", u"a X"}},
      {"a run then a literal", u"\\s+a", u"\\.X", {u" a.X"}},
      {"literals and a stop", u"ab\\.|x!", u"\\s\\d", {u"ab. 7", u"x! 1"}},
      {"code points of two units", u"\\x{1F600}+", u"\\x{1F601}|\\s\\x{1F602}",
       {u"\U0001F600\U0001F601", u"\U0001F600\U0001F600 \U0001F602"}},
  };
  CTextPool names;
  for (const Case &c : kCases) {
    const RuleList kSets[] = {
        {{c.before, c.after, 1}},
        {{c.before, c.after, 0}, {u"[.?!]", u"\\s", 1}, {u"\\s", u"", 1}, {u"\\d", u"", 1}, {u"x", u"", 1}},
    };
    for (size_t set = 0; set < 2; ++set) {
      std::string what = std::string(c.name) + (set ? " (exception)" : " (break)");
      std::vector<RuleItem> fastItems, plainItems;
      CRuleSet fast = Compiled(kSets[set], false, names, fastItems);
      CRuleSet plain = Compiled(kSets[set], true, names, plainItems);
      for (uint32_t seed = 1; seed <= 4; ++seed) {
        // Odd seeds: the usual pieces; even ones: words that begin with capitals, and stops.
        static const char16_t *const kCapitals[] = {u"Mr. Smith ", u"AB. ", u"Xx ", u"X! ", u"Dr. Q ", u". ",
                                                    u"Oktober ", u"A  ", u"\n", u"3. Mai ", u"12.Ab ", u"Q? ",
                                                    u"\U0001F600 \U0001F601 "};
        const std::u16string body =
            seed % 2 ? Generate(seed, 3000) : FromPieces(kCapitals, std::size(kCapitals), seed, 7, 1200);
        const size_t middle = body.size() / 2;
        std::vector<std::u16string> texts{body};
        for (const std::u16string &breaking : c.breaking) {
          texts.push_back(breaking + u" " + body);
          texts.push_back(body.substr(0, middle) + u" " + breaking + u" " + body.substr(middle));
          texts.push_back(body + u" " + breaking);
          texts.push_back(body + breaking);
        }
        for (size_t t = 0; t < texts.size(); ++t) {
          ExpectSameSegments(fast, plain, texts[t], ::testing::Message() << what << ", seed " << seed << ", text " << t);
        }
      }
    }
  }
}

// Exception rules whose matches never meet (a few fixed strings of units, an afterbreak of one
// way of matching) are answered where breaks are found; those whose matches may meet (one
// beginning inside another, right after its afterbreak's units, or seeing the searched text's
// start) are walked. Each is tried among break rules at every full stop and space, alone and
// with other rules of its kind sharing the units and strings it ends with.
TEST(SplitPaths, ExceptionsAnsweredAtBreaksAgree) {
  const NamedPair kCases[] = {
      // the table's shapes
      {"abbreviation", u"\\bMr\\.", u"\\s"},
      {"letters in both cases", u"\\b[Mm][Rr]\\.", u"\\s"},
      {"stops inside", u"\\b[Ee]\\.[Gg]\\.", u"\\s"},
      {"no afterbreak", u"\\bpp\\.", u""},
      {"a letter of a large set", u"\\b\\p{L}\\.", u"\\s"},
      {"a letter of a class", u"\\b[A-Z]\\.", u"\\s\\s?"},
      {"alternatives", u"\\b(Mr|Dr|etc)\\.", u"\\s"},
      {"a shorter alternative first", u"\\b(p|pp|Mr|Mrs)\\.", u"\\s"},
      {"alternatives of sets", u"\\b([Mm]r|[Dd]r|[Ee]\\.[Gg])\\.", u"\\s"},
      {"alternatives alike but for case", u"\\b(xx|Xx|XX)\\.", u"\\s"},
      {"a unit whose class another alternative widens", u"\\b(z\\.b|[Bb][Qq])\\.", u"\\s"},
      {"an optional unit", u"\\b[Pp]p?\\.", u"\\s"},
      {"a letter or a set", u"\\b(\\p{L}|[Xx]x)\\.", u"\\s"},
      {"no boundary", u"[Ss]mith\\.", u"\\s"},
      {"afterbreak of two units", u"\\bDr\\.", u"\\s\\p{Lu}"},
      // strings the matcher decides: a start of another string of the rule, assertions inside
      {"a shorter alternative that begins a longer", u"\\b(e|e\\.g)\\.", u"\\s"},
      {"a longer alternative before a shorter", u"\\b(e\\.g|e)\\.", u"\\s"},
      {"an optional unit before one like it", u"\\b[Pp]?p\\.", u"\\s"},
      {"an optional part, then what begins it", u"\\be(\\.g)?\\.", u""},
      {"an optional part taken lazily", u"\\be(\\.g)??\\.", u""},
      {"a boundary inside", u"\\bMr\\b\\.", u"\\s"},
      {"a boundary inside an alternative", u"\\b(Mr\\b|Dr)\\.", u"\\s"},
      {"an assertion inside that never holds", u"\\bU\\.\\BS\\.", u"\\s"},
      {"alternatives, one with an assertion that never holds", u"\\b(Mr|U\\.\\BS)\\.", u"\\s"},
      {"an assertion after the units", u"\\b[Dd]r\\.\\B", u"\\s"},
      // the matcher keeps the first alternative that matches: a longer one after it never does
      {"a shorter alternative kept", u"\\b(a|ab)\\.", u"\\s"},
      {"shorter alternatives kept, of sets", u"\\b([Xx]|[Xx]x|M|Mr)\\.", u"\\s"},
      {"a shorter alternative that may match where a longer one would", u"\\b(N|N\\.B)", u"\\.\\s"},
      {"alternatives of one length and a shorter one", u"\\b(ab|[a-z]b|a)\\.", u"\\s"},
      {"alternatives after shorter ones taking some or all of their units", u"\\b(p|pp|[Pp]p|Mr|M)\\.", u"\\s"},
      // alternatives of several strings before others: those that fail by a unit, one that
      // matches nothing, one longer than the string, one that may end where another begins
      {"an alternative of several strings before others", u"\\b(d\\.\\s?h|Nrn?|S|V|z\\.B)\\.", u"\\s"},
      {"an alternative of several strings taking a later one", u"\\b(S\\.?|S)\\.", u"\\s"},
      {"an empty alternative first", u"\\b(|Mr)\\.", u"\\s"},
      {"an alternative of several strings reaching past another", u"\\b(Mrs?\\.x|Mr)\\.", u"\\s"},
      {"an alternative with an assertion before others", u"\\b(M\\b|M\\B.|Mr)\\.", u"\\s"},
      {"an alternative of a repetition before others", u"\\b(a{1,2}b|ab|Mr)\\.", u"\\s"},
      // an optional unit last: one the afterbreak never begins with, one it may, no afterbreak
      {"an optional unit last that the afterbreak is not", u"\\b(e\\.?g|p|Mr)\\.[,;:]?", u"\\s"},
      {"an optional unit last that the afterbreak may be", u"\\b(e\\.?g|p|Mr)\\.[,\\s]?", u"\\s"},
      {"an optional unit last and no afterbreak", u"\\b(e\\.?g|p|Mr)\\.,?", u""},
      // a unit taken between bounds: before a unit it never is, one it may be, lazily, last
      {"a run before a unit it never is", u"[.\\s]\\p{L}{1,2}\\.", u"\\s[\\p{N}\\p{Ll}]"},
      {"a run before a unit it may be", u"\\b[a.]{1,2}\\.", u""},
      {"a run taken lazily", u"\\b[A-Za-z]{1,3}?\\.", u"\\s"},
      {"a run of a word's units last", u"\\.[a-z]{0,2}", u"\\s"},
      // an earlier alternative reaching past the string into what the afterbreak takes
      {"an earlier alternative failing at the afterbreak", u"\\b(p\\.?m|p)\\.", u"\\s"},
      {"an earlier alternative going on into the afterbreak", u"\\b(p\\.?m|p)\\.", u"m"},
      // matches that may meet
      {"one inside another", u"\\ba\\.a\\.", u"\\s"},
      {"another inside the afterbreak", u"\\p{Ll}\\.", u"\\p{Ll}"},
      {"right after a word unit of the afterbreak", u"\\b\\p{L}\\.", u"\\p{L}"},
      {"another inside the afterbreak's units", u"\\bMr\\.", u"\\sM"},
      {"right after a word unit", u"\\bMr\\.", u"\\sx"},
      {"right after the match without afterbreak", u"\\b\\p{L}\\.", u""},
      {"stops in a row", u"\\.\\.", u""},
      {"the searched text's start", u"^Mr\\.", u"\\s"},
      {"an afterbreak of several ways", u"\\bMr\\.", u"\\s+"},
  };
  for (const NamedPair &c : kCases) {
    const RuleList kSets[] = {
        {{c.before, c.after, 0}, {u"[.?!]+", u"\\s", 1}, {u"\\.", u"", 1}, {u"\\s", u"", 1}},
        {{u"[.?!]+", u"\\s", 1},
         {u"\\.", u"", 1},
         {c.before, c.after, 0},
         {u"\\bDr\\.", u"\\s", 0},
         {c.before, c.after, 0},
         {u"\\b[Ee]\\.[Gg]\\.", u"\\s", 0},
         {u"\\b[Zz]\\.[Bb]\\.", u"", 0},
         {u"\\bU\\.S\\.", u"\\s", 0},
         {u"\\b\\p{Lu}\\.", u"\\s", 0},
         {u"\\b[Xx][Xx]\\.", u"\\s", 0},
         {u"\\s", u"", 1}},
    };
    for (size_t set = 0; set < 2; ++set)
      ExpectSplitsAgree(kSets[set], std::string(c.name) + (set ? " (with others)" : " (alone)"), 24, 7);
  }
  // More sets of many units at one place than the tree keeps apart (the last it keeps takes
  // the rest), some taking units of others, and a rule whose matches may meet among them.
  const RuleList kManySets = {{u"[.?!]+", u"\\s", 1},
                              {u"\\b[A-Z]\\.", u"\\s", 0},
                              {u"\\b[a-z]\\.", u"\\s\\p{Lu}", 0},
                              {u"\\b\\d\\.", u"", 0},
                              {u"\\b[A-Fa-f]\\.", u"\\s", 0},
                              {u"\\b\\p{Lu}\\.", u"\\s\\s", 0},
                              {u"\\b[0-9a-z]\\.", u"\\s[0-9M]", 0},
                              {u"\\b[^\\s\\d]\\.", u"\\s\\p{Ll}", 0},
                              {u"\\b\\p{L}\\.", u"\\p{L}", 0},
                              {u"\\.", u"", 1},
                              {u"\\s", u"", 1}};
  ExpectSplitsAgree(kManySets, "more sets of many units at one place than the tree keeps apart", 24, 7);
}

// Groups whose alternatives take several strings or reach past the string the table looks
// at, and an optional unit last: texts holding what tells the matcher's choice apart (an
// earlier alternative that goes on into the afterbreak's units or fails there, a later one
// after several strings, the optional unit taken or not), split by both paths from every
// place.
TEST(SplitPaths, ChoicesAmongAlternativesOfSeveralStringsAgree) {
  const PatternsAndText kCases[] = {
      {u"\\b(p\\.?m|p)\\.", u"m", u"x p.mx y. p.m. a p.m.x p.mm b. p. m"},
      {u"\\b(p\\.?m|p)\\.", u"\\s", u"a p.m b. p. c p.m. x pm. y p.mx"},
      {u"\\b(d\\.\\s?h|Nrn?|S|V)\\.", u"\\s", u"d. h. a S. b Nrn. c Nr. d V. e d.h. f d. x"},
      {u"\\b(e\\.?g|p|Mr)\\.[,;:]?", u"\\s", u"e.g., a p., b Mr.: c p. d eg. e p.,x Mr.;"},
      {u"\\b(e\\.?g|p|Mr)\\.[,\\s]?", u"\\s", u"p.  a p., b e.g.  c Mr. d"},
      {u"\\b(Mrs?\\.x|Mr)\\.", u"\\s", u"Mr. a Mrs.x. b Mr.x c Mr.xy. Mrs. d"},
      {u"\\b(M\\b|M\\B.|Mr)\\.", u"\\s", u"M. a Mr. b Mx. c Mr.x"},
      {u"\\b(|Mr)\\.", u"\\s", u"Mr. a . b x. c"},
  };
  for (const PatternsAndText &c : kCases) {
    const RuleList rules = {{c.before, c.after, 0}, {u"[.?!]+", u"\\s", 1}, {u"\\.", u"", 1}, {u"\\s", u"", 1}};
    const std::u16string before(c.before);
    ExpectSuffixesAgree(rules, c.text, std::string(before.begin(), before.end()));
  }
}

// The table reads the units before a break as one automaton over the units below 128 and hands
// a look-up to its tree where a unit of 128 or more comes while some string may go on by such
// a unit: letters of large sets and of sets of such units right before and inside the strings,
// after a word unit or none, and units of 128 or more where no string goes on.
TEST(SplitPaths, LookUpsMeetingUnitsOf128OrMoreAgree) {
  const PatternsAndText kCases[] = {
      {u"\\b\\p{Lu}\\.", u"\\s", u"\u00dc. a \u00c9. b x\u00dc. c E. d \u00e9. e \u0416. f"},
      {u"\\b\\p{L}\\p{Ll}\\.", u"\\s", u"D\u00fc. a \u00dc\u00e9. b xD\u00fc. c Dr. d \u00dcr. e"},
      {u"\\b[\u00c4\u00d6\u00dc]\\.", u"\\s", u"\u00c4. a \u00d6. b x\u00dc. c \u00e4. d A. e"},
      {u"\\b(St|Str|Stra\u00dfe)\\.", u"\\s", u"Stra\u00dfe. a Str. b St. c xStra\u00dfe. d Strasse. e"},
      {u"\\b[A-Z]\\.[A-Z]\\.", u"\\s", u"U.S. a \u00dc.S. b U.\u00dc. c xU.S. d"},
      {u"\\b[Dd]r\\.", u"\\s", u"\u00fcDr. a \u00e9dr. b Dr. c \u00dc Dr. d"},
  };
  for (const PatternsAndText &c : kCases) {
    const RuleList rules = {{c.before, c.after, 0},
                            {u"\\b(Mr|Mrs|Dr)\\.", u"\\s", 0},
                            {u"\\b\\p{Lu}\\p{Ll}+\\.", u"\\s\\d", 0},
                            {u"[.?!]+", u"\\s", 1},
                            {u"\\.", u"", 1},
                            {u"\\s", u"", 1}};
    const std::u16string before(c.before);
    ExpectSuffixesAgree(rules, c.text, std::string(before.begin(), before.end()));
  }
}

// Strings whose places of a few units are ordered so that reading them back from a break tells
// many sets of them apart (which of the strings the units read so far fit) make more states than
// the table's automaton keeps: the table answers by its tree alone, as it does with one of them.
TEST(SplitPaths, TablesTooLargeForTheirAutomatonAgree) {
  constexpr int kWidth = 16;
  std::vector<std::u16string> patterns;
  for (int i = 0; i < kWidth; ++i) {
    std::string p = "\\b";
    for (int k = 0; k < kWidth; ++k) p += k == i ? "a" : "[ab]";
    p += "\\.";
    patterns.emplace_back(p.begin(), p.end());
  }
  for (size_t rules : {patterns.size(), size_t{1}}) {
    RuleList list;
    for (size_t k = 0; k < rules; ++k) list.push_back({patterns[k].c_str(), u"\\s", 0});
    list.push_back({u"\\.", u"\\s", 1});
    CTextPool names;
    std::vector<RuleItem> fastItems, plainItems;
    CRuleSet fast = Compiled(list, false, names, fastItems);
    CRuleSet plain = Compiled(list, true, names, plainItems);
    std::u16string text;
    uint32_t state = 7;
    for (int word = 0; word < 300; ++word) {
      state = state * 1664525u + 1013904223u;
      const int size = kWidth - 1 + static_cast<int>((state >> 8) % 3);
      for (int k = 0; k < size; ++k) {
        state = state * 1664525u + 1013904223u;
        text += (state >> 12) % 5 ? u'b' : u'a';
      }
      text += (state >> 20) % 4 ? u". " : u" ";
    }
    ExpectSameSegments(fast, plain, text, ::testing::Message() << rules << " rules");
  }
}

// Exception rules without leads whose matches may meet are answered where the table finds
// them matching by their walk, run from a place before the break that no match can straddle
// (or from where it stopped at the break asked before). Texts where matches meet, begin inside
// each other or inside an afterbreak, end alike, or run on with no such place for longer than
// the walk looks back, at the text's start and at every start of a part of them.
TEST(SplitPaths, ExceptionsWalkedNearBreaksAgree) {
  const NamedPair kCases[] = {
      {"letters after a stop or a space", u"[\\.\\s]\\p{L}{1,2}\\.", u"\\s[\\p{N}\\p{Ll}]"},
      {"a letter after no letter", u"[^-\\p{L}]\\p{L}[\\.!?]['\"\\)]?", u"\\s"},
      {"a letter or a set, ending alike", u"\\b(\\p{L}|[Xx]x)\\.", u"\\s"},
      {"another inside the afterbreak", u"\\p{Ll}\\.", u"\\p{Ll}"},
      {"right after a word unit of the afterbreak", u"\\b\\p{L}\\.", u"\\p{L}\\."},
      {"a letter, then its afterbreak a letter", u"\\s\\p{L}\\.", u"\\s\\p{L}\\."},
      {"capitals with stops", u"\\p{Lu}\\.\\p{Lu}\\.", u"\\s"},
      {"no stop, a space, a capital", u"[^\\.]\\s[A-Z]\\.", u"\\s"},
      {"no afterbreak", u"\\b\\p{L}\\.", u""},
      {"a few letters, a stop", u"[a-z]{1,3}\\.", u"\\s[a-z]"},
      {"a letter of two or one", u"\\p{L}\\p{L}?\\.", u"[\\s\\p{L}]"},
      {"titles with leads, a shorter one kept", u"\\b(Mr|Mrs|Ms)\\.", u"\\s"},
      {"titles with leads, one inside another", u"\\b(Dr|r|Mr)\\.", u"\\s"},
      {"titles with leads, some never taken", u"\\b(M|Mr|Mrs|r)\\.", u"\\s"},
      {"titles, one right after another's afterbreak seeing no unit before", u"\\b(Mx|r)\\.", u"\\sM"},
      {"leads, another's start inside the afterbreak", u"(Mr|r)\\.", u"\\sr"},
      {"leads of stops and marks, one inside another", u"\\s(\\.{1,3}|!)[\"\\)]?", u"\\s"},
      // runs of any length: asked where the units before the break may end a match
      {"numbers with stops", u"([0-9]+\\.[0-9]+|[0-9]+\\.[0-9]*|[0-9]*\\.[0-9]+)", u"\\s[^\\p{Ps}\"\\p{Lu}]"},
      {"a number, a stop, a month", u"\\d+\\.", u"\\s(Januar|Mai|Oktober)"},
      {"two numbers with stops, a number after", u"[0-9]+\\.[0-9]+\\.", u"[0-9]+\\s+\\P{Ll}"},
      {"three numbers with stops: more units than are read back", u"[0-9]+\\.[0-9]+\\.[0-9]+\\.", u"\\s"},
      {"a stop, a capital, a small letter, a stop", u"\\.\\p{Lu}\\p{Ll}\\.", u"\\s?\\p{Lu}[^\\p{Lu}]"},
      {"a quote of one unit", u"[\"\\u201d']", u"\\s*\\p{Ll}"},
      {"brackets round marks, no afterbreak", u"\\p{Ps}[!?]+\\p{Pe}", u""},
      {"stops and brackets of any number", u"[\\[\\(]*\\.\\.\\.[\\]\\)]*", u"\\p{Ll}"},
  };
  const char16_t *const kTexts[] = {
      u"a. b. c. d. e. f. g. H. i. 1. ab. cd. ef. Gh. ij.",
      u"x.y.z. A.B.C. ab. cd. ef. 1. 2. a.b. A.B. C.D. xy.\n",
      u"Xx. xX. x. X. Xx.\nXx. x.Xx. aXx. -x. (x) y! z? \"q.\" w.) v.",
      u"a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a. b. c.",
      u"a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. a. A. b.",
      u". ab. cd. Ef. g  .a.  a .b. B.C. d. Ee. F. gg. H. 2. 3. ii. Jj.",
      u"He met Mrs. Smith. Ms. Xx. Mr. ab. aab. xx. x. Mrs.Mr. Jones.",
      u"Dr. r. Mr. Dr.r. xDr. r.. Mr.. Mr. r.. N.B. N. B. ab. xb. a. . .. ... ! .\" .) !) x",
      u"Mr. r. r. rr. r.r. Mr.r. r x Mr. Mr. r. r r.",
      u"Mx. Mr. M Mx. r. Mx.Mr. M Mx. Mr. Mr. Mxr. M xMx. Mr. M Mx. Mx. Mr. x",
      u"1.5 2. 3.14 .5 a. 12.30. 4.5.6 7 8.9.10 Januar 1. Januar 2. Mai 3.  Mai 4.Mai. 5.\"x\" 6.(y) 7.1.2 Z",
      u"1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1. x 2. y 3.3. 4 X",
      u"1.2.3. a 11.22.33. B 1.2.3.4. c 12.3.45.6. 7.8.9.",
      u"(!?) [?] (!) \"a\" 'b' \u201dc .Ab. Cd. .Ef.Gh. x.Ab. Ij ...x [...]y (...)) z. A.Bc. D",
  };
  for (const NamedPair &c : kCases) {
    const RuleList kSets[] = {
        {{c.before, c.after, 0}, {u"[.?!]+", u"\\s", 1}, {u"\\.", u"", 1}, {u"\\s", u"", 1}},
        {{u"[.?!]+", u"\\s", 1},
         {u"\\.", u"", 1},
         {c.before, c.after, 0},
         {u"\\b\\p{Lu}\\.", u"\\s", 0},
         {c.before, c.after, 0},
         {u"\\s\\p{L}\\.", u"\\s\\p{L}", 0},
         {u"\\s", u"", 1}},
    };
    for (size_t set = 0; set < 2; ++set) {
      const std::string what = std::string(c.name) + (set ? " (with others)" : " (alone)");
      ExpectSplitsAgree(kSets[set], what, 24, 13);
      CTextPool names;
      std::vector<RuleItem> fastItems, plainItems;
      CRuleSet fast = Compiled(kSets[set], false, names, fastItems);
      CRuleSet plain = Compiled(kSets[set], true, names, plainItems);
      for (const char16_t *text : kTexts) {
        const std::u16string whole(text);
        for (size_t at = 0; at < whole.size(); ++at) {
          bool fastOk = false, plainOk = false;
          std::u16string part = whole.substr(at);
          auto expected = Segments(plain, part, &plainOk);
          EXPECT_EQ(Segments(fast, part, &fastOk), expected) << what << ": " << std::string(part.begin(), part.end());
          EXPECT_EQ(fastOk, plainOk) << what;
        }
      }
    }
  }
}

// Exception rules answered at breaks with more afterbreaks than a look-up keeps answers for
// (each rule its own), several of them matching at one break and cancelling as many of the
// breaks there, in either order of the rules.
TEST(SplitPaths, ExceptionsOfManyAfterbreaksAgree) {
  std::vector<std::u16string> afters = {u"\\s"};
  for (char16_t c : std::u16string_view(u"ABCEFGHIJKLMNOPQRTUVWYZdefghijklmn"))
    afters.push_back(u"\\s" + std::u16string(1, c));
  for (const char16_t *tail : {u"S", u"c", u"a", u"b", u"x", u"X", u"\\s", u"\\d", u"\\t", u"\\u00dc"})
    afters.push_back(u"\\s" + std::u16string(tail));
  RuleList rules = {{u"[.?!]+", u"\\s", 1}, {u"\\.", u"", 1}};
  for (const std::u16string &after : afters) {
    rules.push_back({u"[DdMm]r\\.", after.c_str(), 0});
    rules.push_back({u"\\b[Pp]p?\\.", after.c_str(), 0});
  }
  rules.push_back({u"\\s", u"", 1});
  ExpectSplitsAgree(rules, "many afterbreaks", 24, 7);
  std::reverse(rules.begin(), rules.end());
  ExpectSplitsAgree(rules, "many afterbreaks, the other way round", 24, 7);
}

// The table's tree read at the breaks: a node with many children (found by a table), one with
// more than a few children of classes far apart (read in turn), children of a node beside its
// wild one, strings of one class but for a unit below 128 or above it (left to a check), checks
// of sets of all units but a few, each in texts holding the abbreviations, units of their
// classes the rules do not take, and parts of the texts beginning every few units.
TEST(SplitPaths, TableOfManyBranchesAgrees) {
  std::vector<std::u16string> words, patterns;
  for (char16_t c = u'a'; c <= u'z'; ++c) {
    words.push_back(std::u16string(1, c) + u"b");
    patterns.push_back(u"\\b" + std::u16string(1, c) + u"b\\.");
  }
  for (const char16_t *word : {u"\u00c4hnl", u"\u00e4hnl", u"Ahnl", u"ahnl", u"\u00dcbers", u"\u00fcbers", u"Ubers",
                               u"Nr", u"Nrn", u"nr", u"Xy", u"X\u00fd", u"\u00e4b", u"Ab", u"bq", u"aq", u"\u00e4q",
                               u"Bq", u"1q", u"Aw", u"bw", u"1w", u"\u00e4w", u"\u00c4w"})
    words.push_back(word);
  for (const char16_t *pattern : {u"\\b[\u00c4\u00e4]hnl\\.", u"\\bAhnl\\.", u"\\b[\u00dc\u00fc]bers\\.",
                                  u"\\bUbers\\.", u"\\b[Nn]rn?\\.", u"\\bX[y\u00fd]\\.", u"\\b\\p{Lu}\\p{Ll}\\.",
                                  u"\\b[A\u00e4]b\\.", u"[^\\p{L}]\\p{L}b\\.", u"\\b[^aeiouB\\s.]q\\.",
                                  u"\\b\\P{Ll}w\\."})
    patterns.push_back(pattern);
  // A hundred letters, each its own class, before `z`; five of them, far apart, before `y`.
  for (char16_t k = 0; k < 100; ++k) {
    const std::u16string letter(1, static_cast<char16_t>(u'\u0410' + k));
    words.push_back(letter + u"z");
    patterns.push_back(u"\\b" + letter + u"z\\.");
    words.push_back(letter + u"y");
    if (k % 25 == 0 || k == 99) patterns.push_back(u"\\b" + letter + u"y\\.");
  }
  RuleList rules = {{u"[.?!]+", u"\\s", 1}, {u"\\.", u"", 1}};
  for (const std::u16string &pattern : patterns) rules.push_back({pattern.c_str(), u"\\s", 0});
  rules.push_back({u"\\s", u"", 1});
  CTextPool names;
  std::vector<RuleItem> fastItems, plainItems;
  CRuleSet fast = Compiled(rules, false, names, fastItems);
  CRuleSet plain = Compiled(rules, true, names, plainItems);
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::u16string text = TextWithAbbreviations(words, seed, 100 + 20 * seed);
    ExpectSameSegments(fast, plain, text, ::testing::Message() << "seed " << seed);
    for (size_t at = 1; at + 40 <= text.size(); at += 11) {
      std::u16string part = text.substr(at, 40);
      ExpectSameSegments(fast, plain, part, ::testing::Message() << "seed " << seed << " at " << at);
    }
  }
}

// Texts that are the start of a longer one, ending where what follows would match the
// afterbreaks of exception rules answered at breaks: the rules see the text's end there.
TEST(SplitPaths, ExceptionsAtTheEndOfPartsOfLongerTextsAgree) {
  const RuleList kSets[] = {
      {{u"\\bDr\\.", u"\\s", 0}, {u"\\.", u"", 1}},
      {{u"[Dd]r\\.", u"\\s\\d", 0}, {u"[.?!]+", u"", 1}, {u"\\s", u"", 1}},
      {{u"\\b(Mr|Dr)\\.", u"\\s", 0}, {u"\\.", u"", 1}, {u"\\b\\p{L}\\.", u"\\s", 0}},
  };
  const std::u16string text = u"Dr. Smith and Mr. Jones. Dr. 12 dr. 3. Dr. A. Dr. x Dr.  Mr.\nDr. 4";
  for (size_t set = 0; set < std::size(kSets); ++set) {
    CTextPool names;
    std::vector<RuleItem> fastItems, plainItems;
    CRuleSet fast = Compiled(kSets[set], false, names, fastItems);
    CRuleSet plain = Compiled(kSets[set], true, names, plainItems);
    for (size_t length = 1; length <= text.size(); ++length) {
      bool fastOk = false, plainOk = false;
      auto expected = Segments(plain, text.data(), length, &plainOk);
      auto actual = Segments(fast, text.data(), length, &fastOk);
      ASSERT_TRUE(plainOk);
      EXPECT_TRUE(fastOk);
      EXPECT_EQ(actual, expected) << "set " << set << ", " << length << " units";
    }
  }
}

// Afterbreaks that have one way of matching (single units and texts, each taken once) are
// answered from their units where a lead's match ends; those just short of that shape (a
// repetition, an optional or counted unit, a group, an assertion, an alternative) go to the
// matcher. Each is tried after beforebreaks found through their leads (one the lead decides,
// one matched there), as a break rule alone and as an exception among breaks.
TEST(SplitPaths, AfterbreaksOfFixedUnitsAgree) {
  const char16_t *const kAfters[] = {
      // one way of matching
      u"\\s", u"\\s\\p{Lu}", u"\\sSmith", u"\\s[Ss]m", u".", u"[^a-z]x", u"\\p{Ll}", u"ab", u"\\s\\S\\s",
      u"\\s\u00dc", u"\\s\\P{Ll}\\p{Ll}", u"\\s{2}", u"\\s\\b", u"\\bS", u"\\s\\p{Lu}{2}\\B",
      // just short of it
      u"\\s+", u"\\s?", u"\\s{2,3}", u"\\s{1,2}", u"(\\s)", u"\\s\\b?", u"\\s|x", u"[,;]?\\s",
      u"\\s*\\p{Lu}", u"\\s(S|D)", u"\\s\\p{Lu}+", u"a*b", u"$", u"^\\s"};
  const char16_t *const kBefores[] = {u"\\bMr\\.", u"\\b(Mr|Dr)\\.[,;]?", u"(aa|ab)"};
  for (const char16_t *after : kAfters) {
    for (const char16_t *before : kBefores) {
      const RuleList kSets[] = {
          {{before, after, 1}},
          {{before, after, 0}, {u"[.?!]+", u"\\s", 1}, {u"\\s", u"", 1}, {u"[a-z]", u"", 1}},
      };
      std::string name(after, after + std::char_traits<char16_t>::length(after));
      for (size_t set = 0; set < 2; ++set)
        ExpectSplitsAgree(kSets[set], "after " + name + (set ? " (exception)" : " (break)"), 10);
    }
  }
}

// Beforebreaks without leads that have one way of matching and a unit rare in text (neither
// a letter, a digit nor white space) are listed at that unit's places while the text is
// gathered, for one rule as for several sharing the pattern; those just short of that shape
// (a repetition, an optional or counted item, a group, an alternative, or only common units)
// are searched. Each as a break rule alone, as an exception among breaks, and twice (as two
// rules sharing it), over whole texts and parts of them beginning anywhere.
TEST(SplitPaths, BeforebreaksOfFixedUnitsListedAgree) {
  const char16_t *const kBefores[] = {
      // one way of matching, a rare unit in it
      u"\\b\\p{Lu}\\.", u"\\s\\p{L}\\.", u"[.!?]", u"\\b\\p{L}\\.\\s", u"\\.\\p{Lu}\\p{Ll}\\.",
      u"[^\\.]\\s[A-Z]\\.", u"\\p{L}{2}\\.", u"[\"\u201d)]", u"\\d\\.\\d", u"\\B\\.", u"\\.\\b",
      u"\\p{Lu}\\.\\s\\p{Lu}\\.", u"\\.\\.\\.", u"e\\.", u"[a-z]:\\s", u"\\P{Ll}\\.", u"[^a-z\\s]\\.\\s", u"\\S:",
      // just short of it
      u"\\p{L}+\\.", u"\\p{L}{1,2}\\.", u"\\b\\p{Lu}\\.?", u"(\\p{Lu})\\.", u"\\p{Lu}\\.|x\\.", u"\\p{Lu}*\\.",
      u"\\s\\p{L}", u"[a.]\\s", u"^\\p{Lu}\\.", u"\\p{Lu}\\b?\\."};
  for (const char16_t *before : kBefores) {
    const RuleList kSets[] = {
        {{before, u"\\s", 1}},
        {{before, u"\\s", 0}, {u"[.?!]+[\"\u201d]*", u"\\s", 1}, {u"\\s", u"", 1}, {u"[a-z]", u"", 1}},
        {{before, u"", 1}, {u":", u"\\s", 0}, {before, u"\\s\\p{Lu}", 0}, {u"\\.", u"", 1}},
    };
    std::string name(before, before + std::char_traits<char16_t>::length(before));
    for (size_t set = 0; set < sizeof kSets / sizeof kSets[0]; ++set)
      ExpectSplitsAgree(kSets[set], name + ", set " + std::to_string(set), 8, 53);
  }
}

// The same patterns where their matches touch the text's edges: a match beginning at its first
// unit or ending at its last, an anchor unit too near either edge for a match around it, and
// texts shorter than a match. Listed as the first check of each kind asks (a literal unit, a
// unit of a set, an assertion, none at all), and together with other shared patterns anchored
// on sets of stops within one another (listed in one pass over the widest set's places).
TEST(SplitPaths, BeforebreaksOfFixedUnitsAtTextEdgesAgree) {
  const char16_t *const kBefores[] = {u"\\b\\p{Lu}\\.", u"\\.\\p{Lu}\\p{Ll}\\.", u"\\p{Lu}\\.\\s\\p{Lu}\\.",
                                      u"[.!?]", u"\\B\\.", u"e\\.", u"\\.\\.\\.", u"\\s\\p{L}\\.",
                                      u"[^\\.]\\s[A-Z]\\."};
  const char16_t *const kTexts[] = {u"", u".", u"A", u"A.", u"A. B.", u".Ab.", u"x.Ab.", u"A.B. C.", u" a.",
                                    u"a a. b", u"e.", u"ee. e.", u"...", u"a...", u".... ..", u"X. Y. Z.",
                                    u"Ab. Cd.Ef.", u"?! A. b.", u"a.B c\u2026D e.", u"x!Y", u"a: B: c. D:",
                                    u"\u00c4. B\u00e9. \u00c9.\u00c4b.", u"\u00a0A. a\u2026\u00c4."};
  for (const char16_t *before : kBefores) {
    const RuleList kSets[] = {
        {{before, u"", 1}},
        {{before, u"\\s", 0}, {u"[.?!]+", u"", 1}},
        {{before, u"\\s", 0},
         {u"[.!?\u2026]\\p{Lu}", u"\\s", 0},
         {u"\\.", u"\\s\\p{Ll}", 0},
         {before, u"", 1},
         {u"[.!?\u2026]\\p{Lu}", u"", 1},
         {u"[.!?]", u"\\s", 1},
         {u"\\.", u"", 1},
         {u"[.!?]", u"", 1},
         {u":", u"\\s\\p{Ll}", 0},
         {u":", u"", 1}},
    };
    std::string name(before, before + std::char_traits<char16_t>::length(before));
    for (size_t set = 0; set < sizeof kSets / sizeof kSets[0]; ++set) {
      CTextPool names;
      std::vector<RuleItem> fastItems, plainItems;
      CRuleSet fast = Compiled(kSets[set], false, names, fastItems);
      CRuleSet plain = Compiled(kSets[set], true, names, plainItems);
      for (const char16_t *text : kTexts) {
        // Alone (where its anchor units are too many to be listed), and at either end of
        // words without them (where they are listed).
        const std::u16string kWords = u"and so on and so forth ";
        std::vector<std::u16string> texts = {std::u16string(text), kWords + text, text + kWords};
        if (set == 2) {
          // A long text lists the stop sets in one pass over the widest set's places.
          std::u16string words;
          while (words.size() < CUnitPositions::kLongText) words += kWords;
          texts.push_back(words + text);
          texts.push_back(text + words);
        }
        for (const std::u16string &written : texts) {
          bool fastOk = false, plainOk = false;
          auto expected = Segments(plain, written, &plainOk);
          EXPECT_EQ(Segments(fast, written, &fastOk), expected)
              << name << ", set " << set << ", text \"" << std::string(written.begin(), written.end()) << "\"";
          EXPECT_EQ(fastOk, plainOk) << name;
        }
      }
    }
  }
}

// Break rules that search a long text by themselves, anchored on stops, whose patterns match
// rarely: once, near either end or in the middle, with accented letters next to the stop, a
// run of white space longer than a search looks through, a run reaching the text's end, and
// not at all (most break where no stop rule does); and a listed pattern of fixed units whose
// fixed afterbreak holds rarely. The pass over the stops tells which of them break nowhere,
// and those are not walked: the others must still find their breaks.
TEST(SplitPaths, RareStopPatternsInLongTextsAgree) {
  // (The first two are the patterns of fixed units listed in the pass over the stops.)
  const RuleList kRules = {
      {u"[.!?\\u2026]", u"\\s", 1},
      {u"\\s\\p{L}[.!?]", u"\\s\\p{Lu}\\p{Ll}", 1},
      {u"\\b\\p{Lu}\\.", u"\\s", 0},
      {u"[.!?]?['\"\\p{Pf}\\p{Pe}]?\\s*(\\u2026|\\.\\s*\\.\\s*\\.\\s*)|(\\u2026|\\.\\s*\\.\\s*\\.)\\s*[;.!?]?['\"\\p{Pf}\\p{Pe}]?",
       u"\\s*\\p{Lu}", 1},
      {u"\\d+[a-z]\\.", u"\\p{Lu}", 1},
      {u"\\p{Ll}{2,}[.?!][\\p{Pe}\\p{Pf}\"']{0,3}[0-9]{1,2}", u"\\s\\s?\\p{Lu}", 1},
  };
  const std::u16string kSpaces(70, u' ');
  const std::u16string kRare[] = {
      u"", u"Wait. . .What", u"Wait... what", u"Wait \u2026Then", u"Punkt 1a.Neu", u"Punkt 1\u00e4.Neu",
      u"sp\u00e4t. 1a.B", u"\u00fc\u00e4.5 Xy", u"gr\u00fc\u00df.\"12  Ab", u"Wait." + kSpaces + u". .Then",
      u"Wait." + kSpaces + u"." + kSpaces + u".Then", u"...Then", u"Ende. .", u"Ende...", u"1a.",
      u"Seite d. Xy", u"Seite d. xy", u"Seite d.", u"Seite \u00e4. \u00c4\u00e4",
  };
  std::u16string filler;
  while (filler.size() < CUnitPositions::kLongText) filler += u"Der Hund lief. Das ist gut! Wer kam? Es war sp\u00e4t. ";
  CTextPool names;
  std::vector<RuleItem> fastItems, plainItems;
  CRuleSet fast = Compiled(kRules, false, names, fastItems);
  CRuleSet plain = Compiled(kRules, true, names, plainItems);
  for (const std::u16string &rare : kRare) {
    const std::u16string half = filler.substr(0, filler.size() / 2);
    for (const std::u16string &text : {rare + filler, filler + rare, half + rare + half}) {
      bool fastOk = false, plainOk = false;
      auto expected = Segments(plain, text, &plainOk);
      EXPECT_EQ(Segments(fast, text, &fastOk), expected)
          << "\"" << std::string(rare.begin(), rare.end()) << "\" in " << text.size() << " units";
      EXPECT_EQ(fastOk, plainOk);
    }
  }
}

// Rules found through their leads whose matches begin with a word boundary (or a word's
// start) fail where a lead beginning with a word unit follows one, and where it follows none
// hold, when those are all their assertions; leads beginning otherwise, boundaries that are
// optional or not first, and other assertions are asked as they are. Each as an exception
// among breaks and as a break rule, over whole texts and parts of them.
TEST(SplitPaths, LeadsAfterWordUnitsAgree) {
  const char16_t *const kBefores[] = {
      u"\\bMr\\.", u"\\b(Mr|Dr|Xx)\\.", u"\\b12\\.", u"\\b\u00dcber", u"\\b[Mm]r\\.\\s", u"\\<Mr\\.",
      u"\\b\\b(ab|aa)", u"\\B\\bab", u"\\b\\<Mr\\.", u"\\b\\>Mr\\.", u"\\<\\BDr\\.", u"\\b?\\bDr\\.",
      // not of that kind
      u"\\b\\.\\.", u"\\b\\?!", u"\\BMr\\.", u"\\b?Mr\\.", u"x?\\bMr\\.", u"\\>Mr\\.", u"(\\b)Mr\\.",
      u"\\b(Mr|\\.\\.)"};
  for (const char16_t *before : kBefores) {
    const RuleList kSets[] = {
        {{before, u"", 0}, {u"[.?!]+", u"\\s", 1}, {u"\\s", u"", 1}, {u"[a-z]", u"", 1}, {u"\\.", u"", 1}},
        {{before, u"", 1}, {before, u"\\s", 1}, {u"\\s", u"", 1}},
    };
    std::string name(before, before + std::char_traits<char16_t>::length(before));
    for (size_t set = 0; set < sizeof kSets / sizeof kSets[0]; ++set)
      ExpectSplitsAgree(kSets[set], name + ", set " + std::to_string(set), 10, 71);
  }
}

// A rule that runs out of steps: the fast path must end as the plain one does, whether the
// rule is a break rule, an exception met while breaks are left, one after all are cancelled,
// or one whose matches cannot end where any break is (its matches end with "b").
// Listed walks going on through their last places where gathering left the afterbreak
// unmatched (patterns the matcher is asked, found by leads or shared by two rules), instead of
// asking whether it matches further on: after 1 to 70 places, close together (only the last
// few are gone through) or far apart (all are), with the afterbreak matching at the last one,
// before it or nowhere, and one that gives up at a later place.
TEST(SplitPaths, WalksGoingOnThroughPlacesOfAskedAfterbreaksAgree) {
  const RuleList kRules = {{u"\\bNo\\.", u"\\s(und|oder)\\s", 0},
                           {u"\\d+\\.", u"\\s(Jan|Feb)", 0},
                           {u"\\d+\\.", u"\\s(bis|x)+y", 0},
                           {u"\\bNr\\.", u"\\s(a*)*a*a*a*a*a*a*a*a*b", 0},
                           {u"[.?!]", u"\\s", 1}};
  CTextPool names;
  std::vector<RuleItem> fastItems, plainItems;
  CRuleSet fast = Compiled(kRules, false, names, fastItems);
  CRuleSet plain = Compiled(kRules, true, names, plainItems);
  ASSERT_EQ(fast.BreakCount() + fast.ExceptionCount(), kRules.size());
  static const char16_t *const kPlaces[] = {u"No. x ", u"12. x ", u"No. und ", u"3. Jan ", u"4. bisxy "};
  static const char16_t *const kTails[] = {u"", u"No. oder A", u"7. Feb. B", u"8. xbisy. C", u"Nr. x Nr. ",
                                           u"No. und 9. Jan"};
  const std::u16string kGap = u"the cat sat on the mat, and the dog lay on the rug by the door of the old house ";
  for (bool apart : {false, true})
    for (size_t count : {1, 2, 31, 32, 33, 34, 70})
      for (size_t place = 0; place < std::size(kPlaces); ++place)
        for (size_t tail = 0; tail < std::size(kTails); ++tail) {
          if (apart && count != 33 && count != 70) continue;
          std::u16string text;
          for (size_t k = 0; k < count; ++k)
            text += kPlaces[(place + k / 8) % std::size(kPlaces)] + (apart ? kGap : std::u16string());
          text += kTails[tail];
          if (tail == 4) {
            if (place || (count != 2 && count != 33)) continue;
            text += std::u16string(3000, u'a');  // the runaway afterbreak gives up there
          }
          bool fastOk = false, plainOk = false;
          auto expected = Segments(plain, text, &plainOk);
          auto actual = Segments(fast, text, &fastOk);
          std::string what = std::to_string(count) + (apart ? " places apart from " : " places from ") +
                             std::to_string(place) + ", tail " + std::to_string(tail);
          EXPECT_EQ(fastOk, plainOk) << what;
          EXPECT_EQ(actual, expected) << what;
        }
}

TEST(SplitPaths, RulesThatGiveUpEndAsOnThePlainPath) {
  const char16_t *runaway = u"(a*)*a*a*a*a*a*a*a*a*b";
  // Without a repeated group: repeated units of one set in a row.
  const char16_t *runawayOfUnits = u"a*a*a*a*a*a*a*a*a*a*a*a*b";
  struct Case {
    RuleList rules;
    bool ok;
  };
  const Case kCases[] = {
      {{{u"\\.", u"\\s", 1}, {runaway, u"", 1}}, false},
      {{{u"b", u"", 1}, {runaway, u"", 0}}, false},
      {{{u"\\.", u"\\s", 1}, {u"b", u"", 1}, {runaway, u"", 0}}, false},
      {{{u"\\.", u"\\s", 1}, {u"x\\.", u"", 0}, {u"y\\.", u"", 0}, {runaway, u"", 0}}, true},
      {{{u"\\?", u"\\s", 1}, {runaway, u"", 0}}, true},
      {{{u"\\.", u"\\s", 1}, {runaway, u"", 0}}, true},
      {{{u"b", u"", 1}, {runawayOfUnits, u"", 0}}, false},
      {{{u"\\.", u"\\s", 1}, {u"b", u"", 1}, {runawayOfUnits, u"", 0}}, false},
  };
  // The runaway rule first matches "ab", after the first break, and gives up further on.
  std::u16string text = u"x. ab y. " + std::u16string(3000, u'a');
  for (size_t k = 0; k < sizeof kCases / sizeof kCases[0]; ++k) {
    CTextPool names;
    std::vector<RuleItem> fastItems, plainItems;
    CRuleSet fast = Compiled(kCases[k].rules, false, names, fastItems);
    CRuleSet plain = Compiled(kCases[k].rules, true, names, plainItems);
    bool fastOk = false, plainOk = false;
    auto expected = Segments(plain, text, &plainOk);
    auto actual = Segments(fast, text, &fastOk);
    EXPECT_EQ(plainOk, kCases[k].ok) << "case " << k;
    EXPECT_EQ(fastOk, kCases[k].ok) << "case " << k;
    EXPECT_EQ(actual, expected) << "case " << k;
    if (!kCases[k].ok) {
      EXPECT_TRUE(actual.empty()) << "case " << k;
    }
  }
}

// Text of the pieces a real rule file of many languages cares about: abbreviations, numbers,
// dates, initials, quotes, ellipses, lists and addresses between words of several scripts.
std::u16string MixedText(uint32_t seed, size_t pieces) {
  static const char16_t *const kPieces[] = {
      u"Mr.", u"Dr.", u"St.", u"Gen.", u"Ex.", u"Abs.", u"Nr.", u"z.B.", u"d.h.", u"e.g.", u"i.e.", u"U.S.A.",
      u"S.A.", u"Sr.", u"Srta.", u"P. de M.", u"ca.", u"etc.", u"vs.", u"p.", u"pp.", u"S.", u"M.", u"Jh.",
      u"3.", u"12.", u"1.250", u"3.5", u"10:30", u"1.2.3", u"5\u00b0.", u"n\u00b0", u"iv.", u"XIV.", u"1)", u"(a)",
      u"...", u". . .", u"\u2026", u"?!", u"!", u"?", u".", u":", u";", u",", u"\"", u"'", u"\u00ab", u"\u00bb",
      u"\u201c", u"\u201d", u"(", u")", u"[", u"]", u"Januar", u"Mai", u"Oktober", u"Jahrhundert", u"und", u"The",
      u"It", u"However", u"Smith", u"Haus", u"\u00fcber", u"\u00e9t\u00e9", u"a\u00f1o", u"\u0401\u043b\u043a\u0430",
      u"A", u"B", u"x", u"ab", u"word", u"Word", u"http://a.b/c?d=1", u" ", u" ", u" ", u" ", u"  ", u"\n", u"\t",
      u"\u00a0", u"-", u"\u2019"};
  return FromPieces(kPieces, std::size(kPieces), seed, 3, pieces);
}

// The rule file at `path`, compiled as SRXLoad compiles it, by either path.
struct LoadedRules {
  CTextPool pool;
  CRuleStore store{pool};
  std::vector<const RuleItem *> items;  // the rules under the first languagerules item
  CRuleSet fast, plain;
  // `compile`: also into both rule sets.
  bool Load(const std::string &path, bool compile = true) {
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CXmlDoc doc;
    UINT first = 0;
    if (bytes.empty() || !doc.Parse(bytes.data(), bytes.size()) || !doc.Root()) return false;
    store.Load(doc, *doc.Root());
    if (!store.FirstLanguageRules(&first)) return false;
    items = store.RulesUnder(first);
    if (!compile) return true;
    fast.Compile(items);
    plain.Compile(items);
    plain.SetReference(true);
    return true;
  }
};

// The rule file users load most (2,228 rules of nine languages, all of them applied together).
TEST(SplitPaths, RealRuleFileGivesThePlainPathsSegments) {
  LoadedRules rules;
  ASSERT_TRUE(rules.Load(QV_TEST_DATA "/corpus/srx/okapi_default_icu4j.srx"));
  EXPECT_GT(rules.fast.BreakCount(), 40u);
  EXPECT_GT(rules.fast.ExceptionCount(), 2000u);
  std::vector<std::u16string> texts = {
      u"Mr. Holmes is from the U.K. not the U.S. Is Dr. Watson from there too? Yes: both are. \"Right?\" Yes, "
      u"indeed. I'm all for it! But you are not. \"Yes.\" Here too. Dr. Holmes vs. Rev. Kramer. In the U.S.: more "
      u"to come. Right, e.g.: There is that. (e.g.: the cat). Test!?. More. It's very easy: First you write a check. "
      u"On Nov. 3rd and in Dec. 1934. And here. the last sentence.",
      u"Am 3. Oktober kam Hr. Dr. M\u00fcller, d.h. etwas sp\u00e4t, im 19. Jh. vorbei\u2026 Siehe Abb. 4 und "
      u"S. 17 ff. f\u00fcr weitere Einzelheiten. Gen. 1:3 und Ex. 2 sind gemeint. See www.example.com/a?b=c for more.",
      // `\b(Mr|Mrs)\.`-like rules take their first matching alternative only, so "Mrs." ends a sentence
      u"He met Mrs. Smith. She left."};
  for (uint32_t seed = 1; seed <= 3; ++seed) texts.push_back(MixedText(seed, 500));
  // A long text, whose lists of stops are made from one another and whose shared patterns on
  // stops are listed together.
  texts.push_back(MixedText(4, 500));
  while (texts.back().size() < CUnitPositions::kLongText) texts.back() += MixedText(texts.back().size(), 500);
  for (const std::u16string &text : texts) {
    bool fastOk = false, plainOk = false;
    auto expected = Segments(rules.plain, text, &plainOk);
    auto actual = Segments(rules.fast, text, &fastOk);
    ASSERT_TRUE(plainOk);
    EXPECT_TRUE(fastOk);
    EXPECT_GT(expected.size(), 1u);
    EXPECT_EQ(actual, expected) << std::string(text.begin(), text.begin() + std::min<size_t>(text.size(), 40));
  }
  // Line by line, as the filter splits paragraphs.
  std::u16string text = MixedText(7, 600);
  for (size_t at = 0; at < text.size();) {
    size_t end = std::min(text.find(u'\n', at), text.size());
    std::u16string line = text.substr(at, end + 1 - at);
    bool fastOk = false, plainOk = false;
    EXPECT_EQ(Segments(rules.fast, line, &fastOk), Segments(rules.plain, line, &plainOk)) << "at " << at;
    at = end + 1;
  }
}

// Texts that begin or end right at what the rules look for, words of surrogate pairs, and the
// rules' boundaries, line starts and case spelled out in brackets where the text begins: the
// real rule file and a few rules of those shapes split alike by both paths.
TEST(SplitPaths, TextEdgesGiveThePlainPathsSegments) {
  LoadedRules real;
  ASSERT_TRUE(real.Load(QV_TEST_DATA "/corpus/srx/okapi_default_icu4j.srx"));
  const RuleList edges = {{u"\\b[Dd][Rr]\\.", u"\\s", 0},
                          {u"^[Ee]\\.[Gg]\\.", u"", 0},
                          {u"\\B\\.\\.", u"", 0},
                          {u"\\uD835\\uDC00\\.", u"\\s", 0},
                          {u"[\\uD800-\\uDBFF][\\uDC00-\\uDFFF]\\.", u"\\s\\p{Lu}", 0},
                          {u"[.?!]+", u"\\s", 1},
                          {u"[.?!]+", u"$", 1},
                          {u"\\.", u"\\uD83D", 1}};
  CTextPool names;
  std::vector<RuleItem> items;
  for (const Rule &rule : edges) items.push_back({RuleItem::kRule, 0, names.Empty(), rule.before, rule.after, rule.breaks});
  CRuleSet fast = CompiledItems(items, false), plain = CompiledItems(items, true);
  static const char16_t *const kTexts[] = {
      u".", u"..", u"...", u". ", u"Dr.", u"Dr. ", u"dR. X", u" Dr.", u"e.g. x", u"E.G.", u"x e.g. y",
      u"Mr. Smith.", u"\"Yes.\"", u"Ende.\n", u"\n.", u"?! A", u"x.\xD83D\xDE00 A.",
      u"\xD835\xDC00. A", u"A \xD835\xDC00. B \xD835\xDC00.", u"\xD83D\xDE00. Ab \xD83D\xDE00.",
      u"\xD83D. \xDE00. A", u"1. 2. 3.", u"Nr. 5.", u"U.S.A.", u"z.B.", u"\u2026 A", u"Ab.\u2026"};
  for (const char16_t *text : kTexts) {
    std::u16string t(text);
    for (const std::u16string &s : {t, u"A b. " + t, t + u" Cd. e"}) {
      std::string name(s.begin(), s.end());
      ExpectSameSegments(real.fast, real.plain, s, ::testing::Message() << name);
      ExpectSameSegments(fast, plain, s, ::testing::Message() << name);
    }
  }
}

// Patterns of the shapes whose starts the fast path passes over (runs, anchors after them or
// after items of known units, alternatives, items of fixed units checked ahead, flat
// sequences stepping back).
const char16_t *const kSearchPatterns[] = {
    // runs, and anchors after them
    u"[\\p{Ll}\\p{Lu}\\p{Nd}]+\\s*[\\p{Pe}\\p{Pf}\\p{Po}\"']*\\s*[\\.?!]+\\s*[\\p{Pe}\\p{Pf}\\p{Po}\"']*",
    u"\\w+[\\p{Pe}\\p{Po}\"]*[:]+[\\p{Pe}\\p{Po}\"]*", u"\\w+[\\p{Pe}\\p{Po}\"]*[.?!]+[\\p{Pe}\\p{Po}\"]*",
    u"\\p{L}{3,}\\s*[.?!]+\\s*\\p{Lu}", u"\\p{Ll}{2,}[\\p{Pe}\\p{Pf}\"']{0,3}[.!?][0-9]{1,2}",
    u"\\p{Ll}{2,}[.?!][\\p{Pe}\\p{Pf}\"']{0,3}[0-9]{1,2}", u"\\d+[a-z]\\.",
    u"\\d+\\.", u"\\b\\d+\\.", u"[0-9]+\\.[0-9]+\\.", u"\\b[0-9]+(\\.|:)[0-9][0-9]", u"[a-z]+", u"\\w+?\\.",
    u"[a-z]+x", u"\\s+['\"\\p{Pi}\\(]*\\p{Lu}", u"\\s+(A|At|The|It)\\s", u"\\s*\\p{Ll}", u".+\\.",
    // a run after items of one unit each
    u"\\s\\p{L}+[\\p{Pf}\\p{Pe}\"']*[\\.:!?\\u2026]+", u"x[a-z]+\\.", u"\\.\\p{L}+\\?",
    // anchors after items of known units and widths
    u"\\b\\p{L}\\.", u"\\s\\p{L}\\.", u"\\b\\p{Lu}\\p{L}+,?\\s\\p{Lu}\\.", u"[^\\.]\\s[A-Z]\\.",
    u"[\\.\\s]\\p{L}{1,2}\\.", u"\\b(S|s|S.A|S. M|Sr|Srta)\\.", u"\\b(\\p{L}\\.)+[\\p{Pe}\\p{Pf}\"']*\\s",
    u"\\b([\\p{Lu}]{2}\\.)+\\s", u"[0-9a-z]{1,3}\\.?\\)", u"[\\[\\(]*\\.\\.\\.[\\]\\)]*",
    u"\\b(\\Q...\\E|\\u2026)\\)",
    // alternatives
    u"[.!?]?['\"\\p{Pf}\\p{Pe}]?\\s*(\\u2026|\\.\\s*\\.\\s*\\.\\s*)|(\\u2026|\\.\\s*\\.\\s*\\.)\\s*[;.!?]?['\"]?",
    u"\\b([Ee]d(it)?|[Nn]o|n|p|\\d+er)|[V\\.]gr\\.\\s", u"([0-9]+\\.[0-9]+|[0-9]+\\.[0-9]*|[0-9]*\\.[0-9]+)",
    u"ab|a\\.|\\bx", u"(Mr|Dr)\\.|St\\.",
    // alternatives reaching their anchors after units of their own (or after none)
    u"[0-9]+\\.[0-9]+|[a-z]+\\.\\s|\\.\\.", u"\\d\\.|b\\.|x?\\.\\s", u"(\\d+|ab)\\.\\s*\\p{Lu}|\\s\\.|[.?!]\\)",
    u"\\b(a|b)\\.|\\d\\.\\d|[Xx]\\.\\.",
    // chains of fixed items, assertions, prefixes
    u"\\.\\p{Lu}\\p{Ll}\\.", u"\\s(Jan|Feb|Mai)\\.", u"\\s(Januar|Mai|Oktober)", u"^\\s*\\d+\\.",
    u"\\bMr\\.", u"Mr\\.", u"\\.\\s", u"\\p{Lu}[^\\p{Lu}]",
    // runs that what follows them must follow whole, groups checked by their alternatives first
    u"x[a-z]*b", u"[a-z]\\s*\\.\\s*[A-Z]", u"\\.\\s+\\p{Lu}", u"(\\s*\\.)+\\s*[MD]",
    u"(Mr|\\p{Lu}\\s*\\.)\\s*\\p{Lu}", u"(a\\s*b|x)\\s*\\.", u"a\\s{2,}\\S",
    // flat sequences that step back, lazy items
    u"[a-z]+\\s*[.!\"]*\\s*[.?!]+", u"a+?b", u"x*?y{2,3}", u"\\s?\\p{Lu}[^\\p{Lu}]", u"[ab]{2,}b",
    // afterbreaks that match rarely or nowhere (their last start is searched forwards first)
    u"\\s*[\\p{Pi}\\p{Ps}\\[\\{\\(]([1-5] )?\\p{Lu}", u"\\s(Jh|Jhd|Jahrhundert|Platz)", u"\\sC\\.",
    u"\\u00A9\\s*[0-9]{4}", u"\\u2026", u"\\s*[\\[\\{\\(]+\\s*",
    // white space and then one of a few units
    u"\\s[IVX]+\\.", u"\\s(und|oder|bis)\\s", u"\\s(Mr|ab)|\\sM\\.|\\s\\.\\.\\.", u"\\s\\b[Aa]\\b",
    u"[\\s\\.][Dd]r\\."};

// A search from every start of `text` (and back from every end) finds by the fast path what the
// plain one finds.
void ExpectSearchesFromEveryStartAgree(const CRegex &regex, const std::u16string &text, const std::string &name) {
  UINT n = static_cast<UINT>(text.size());
  CMatchContext fast(CMatchContext::StepsForText(n)), plain(CMatchContext::StepsForText(n), true);
  for (UINT from = 0; from <= n; ++from) {
    UINT a = 0, b = 0, c = 0, d = 0;
    SearchResult ra = regex.Search(text.data(), n, from, fast, &a, &b);
    SearchResult rb = regex.Search(text.data(), n, from, plain, &c, &d);
    ASSERT_EQ(ra, rb) << name << " from " << from;
    if (ra == SearchResult::kFound) {
      ASSERT_EQ(a, c) << name << " from " << from;
      ASSERT_EQ(b, d) << name << " from " << from;
    }
    UINT e = 0, f = 0;
    ASSERT_EQ(regex.MatchHere(text.data(), n, from, fast, &e), regex.MatchHere(text.data(), n, from, plain, &f))
        << name << " at " << from;
    ASSERT_EQ(e, f) << name << " at " << from;
    // The last start in the text up to here, searched backwards.
    e = f = 0;
    ASSERT_EQ(regex.LastStart(text.data(), from, fast, &e), regex.LastStart(text.data(), from, plain, &f))
        << name << " up to " << from;
    ASSERT_EQ(e, f) << name << " up to " << from;
    // And the last start from here on: the last place (above 0) where a match begins.
    // (with allowances of their own, so that the searches above keep theirs)
    CMatchContext lastFast(CMatchContext::StepsForText(n)), lastPlain(CMatchContext::StepsForText(n), true);
    UINT last = 0;
    for (UINT pos = n; pos-- > std::max<UINT>(from, 1);) {
      UINT size = 0;
      if (regex.MatchHere(text.data(), n, pos, lastPlain, &size) == SearchResult::kFound) {
        last = pos;
        break;
      }
    }
    for (CMatchContext *context : {&lastFast, &lastPlain}) {
      e = 0;
      SearchResult r = regex.LastStart(text.data(), n, *context, &e, from);
      ASSERT_EQ(r, last ? SearchResult::kFound : SearchResult::kNone) << name << " from " << from;
      if (last) {
        ASSERT_EQ(e, last) << name << " from " << from;
      }
    }
  }
}

TEST(SplitPaths, SearchesFromEveryStartAgree) {
  for (const char16_t *pattern : kSearchPatterns) {
    std::u16string p(pattern);
    std::string name(p.begin(), p.end());
    auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << name;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      std::u16string text = seed % 2 ? MixedText(seed, 60) : Generate(seed, 80);
      ASSERT_NO_FATAL_FAILURE(ExpectSearchesFromEveryStartAgree(*regex, text, name + ", seed " + std::to_string(seed)));
    }
  }
}

// Patterns whose anchors are looked for only where the units before them are those the items
// before the anchor take (words of alternatives, with wildcards, optional and non-ASCII units;
// items taken a few times; negated sets; alternatives of the whole pattern), patterns whose
// starts are tried only before a unit their matches can take second, and patterns just short of
// either (a repeated group, an empty alternative, an alternative with nothing before its anchor,
// items taken too many ways; a group second): searched as the plain path searches, over text of
// the words they are about, near and far from where the search begins.
TEST(SplitPaths, SearchesByTheUnitsNextToTheirPlacesAgree) {
  static const char16_t *const kPatterns[] = {
      u"\\b(p?g|p?gs|Paleont|part|p|Pe|p.f|p.m|po\\u00e9t|Pol?\\u00edt|P.S)\\.", u"\\b(Ibid|id|i.e|inf)\\.",
      u"\\b(S|s|S.A|s?mb|S. M|Sr)\\.", u"[\\.\\s]\\p{L}{1,2}\\.", u"\\s\\p{L}{1,3}?\\.", u"\\s[a-c]{0,2}\\.",
      u"\\b\\p{Lu}\\p{Ll}\\.", u"[^-\\p{L}]\\p{L}[\\.!?\\u2026]['\"\\)]?", u"x.\\.", u"(ab|c\\d)\\.\\s|\\s\\p{Lu}\\.",
      u"\\b\\d+x\\.", u"a{2}b?\\.", u"(Mr|Dr|\\u00e9)\\.\\s",
      // what follows a start's or an anchor's unit
      u"([0-9]+\\.[0-9]+|[0-9]+\\.[0-9]*|[0-9]*\\.[0-9]+)", u"a\\.b|\\.\\d|c\\.", u"(x|\\d)\\.[a-c]",
      u"\\b\\w\\.\\s*[A-Z]", u"\\.\\p{Lu}\\p{Ll}\\.", u"\\.[a-c]?x", u"x\\s*\\.", u"(ab|c[de])\\.", u"[.!?]['\"]?\\s",
      u"\\.(M|\\p{Ll})",
      // just short of them
      u"(ab|abc)+\\.", u"(|ab)\\.", u"ab\\.|\\.", u"\\p{L}{1,9}\\.", u"(\\p{Lu}\\.){2,}\\s", u"\\s\\p{L}*\\.",
      u"a(b|\\.)", u"\\.\\s*A", u"x\\.+a|\\d[.!]{2}\\s"};
  static const char16_t *const kPieces[] = {
      u"p.", u"p.m.", u"p.f.", u"p\u00e1g.", u"p\u00e1gs.", u"po\u00e9t.", u"Pol\u00edt.", u"Po\u00edt.", u"part.",
      u"Paleont.", u"project.", u"S. M.", u"S.A.", u"smb.", u"mb.", u"Ibid.", u"i.e.", u"ie.", u"inf.", u"ab.",
      u"abc.", u"c1.", u"x..", u"xy.", u"Mr.", u"Dr.", u"A.", u"a.", u"aab.", u"aa.", u"ba.", u"12x.", u"-x.",
      u"\u00e9.", u"x\u2026", u"b!\"", u"Ab.", u"cd.", u"ce.", u"x  .", u".Ab.", u".ax", u".x", u".Mr.", u"?'",
      u"1.5", u".5", u"5.", u"a.b", u"x.a", u"..a", u"3!!", u"c. D", u" ", u" ", u"  ", u"\n", u".", u"-", u"\"", u")",
      u"A", u"b"};
  for (const char16_t *pattern : kPatterns) {
    std::u16string p(pattern);
    std::string name(p.begin(), p.end());
    auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << name;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      std::u16string text = FromPieces(kPieces, std::size(kPieces), seed, 7, 90);
      ASSERT_NO_FATAL_FAILURE(ExpectSearchesFromEveryStartAgree(*regex, text, name + ", seed " + std::to_string(seed)));
    }
  }
}

// Patterns whose anchors are passed over by the unit after the anchor's, past a run of units
// that unit cannot be, or by the chains of the alternatives of a group the match reaches its
// anchor with (the second full stop of an ellipsis), and patterns just short of that (no unit
// told after the run, too many alternatives to check one by one, a group second), patterns
// whose chains go on past a group of one-unit alternatives and patterns just short of those
// (an alternative of two units or of any unit, a group not taken once): searched as
// the plain path searches, over text with runs longer than the checks look through, anchors at
// the text's end and right before it; and patterns whose matches begin with such a group.
TEST(SplitPaths, AnchorsPassedOverByTheUnitsAfterThemAgree) {
  static const char16_t *const kPatterns[] = {
      u"[.!?]?['\"\\p{Pf}\\p{Pe}]?\\s*(\\u2026|\\.\\s*\\.\\s*\\.\\s*)|(\\u2026|\\.\\s*\\.\\s*\\.)\\s*[;.!?]?['\"\\p{Pf}\\p{Pe}]?",
      u"(\\u2026|\\.\\s*\\.\\s*\\.)", u"(x|\\.\\s*\\d)", u"\\.\\s*(ab|\\d)", u"\\.\\s*(ab|\\d)?", u"\\.\\s+\\p{Lu}",
      u"\\.[a-c]+\\d", u"\\.x+", u"\\.\\s*x+y", u"\\.\\s*x*y", u"(\\.\\s*\\.|\\?)\\s", u"(\\.(\\s*\\.|!)|\\u2026)x",
      u"a\\s*(\\.\\s*\\.|!\\s*b)", u"(\\.\\s*[.!]|!\\s*b)|\\?\\s*\\?",
      // the same at the start of the match (checked at each start by the pattern's branches)
      u"\\b(\\Q...\\E|\\u2026)\\p{Pe}\\s", u"(ab|\\.\\s*\\d)x", u"\\.\\s*\\d|!\\s+b|\\?", u"\\b\\.\\s*\\.",
      // groups of one-unit alternatives taken once, and what follows them
      u"\\b[0-9]+(\\.|:)[0-9][0-9](\\.|:)[0-9][0-9]", u"(\\.|:)\\d", u"x(a|\\.)\\.", u"(a|b|\\.)\\s*\\d",
      u"\\d(\\.|:|x)\\d", u"(\\.|:)(\\d|a)\\.",
      // just short of them
      u"(\\.|ab)\\d", u"(\\.|[^a])\\d", u"(\\.|:)?\\d", u"(\\.|:)+\\d", u"(\\.|)\\d", u"(\\.|:\\s*)\\d",
      u"\\.\\s*", u"\\.\\s*\\s+x", u"(\\.|ab)\\s*\\.", u"\\.(a|b\\.)\\s*x",
      u"(\\.a|\\.b|\\.c|\\.d)x|(!a|!b|!c|!d)y|(\\?a|\\?b|\\?c|\\?d)z|(;a|;b|;c|;d)w|(:a|:b)v",
      u"(\\.\\s*\\.|\\.\\s*!|\\.\\s*\\?|\\.\\s*;|\\.\\s*:)"};
  static const char16_t *const kPieces[] = {
      u"a.", u"a. ", u"a. B", u"..", u". .", u". . .", u"...", u"\u2026", u"x\u2026x", u".  \t.", u".5", u". 5", u".ab",
      u". ab", u".a", u".b.", u"!b", u"! b", u"?", u"??", u"? ?", u".c2", u".cc", u".xy", u". xxy", u".  y", u"x",
      u"a .", u"a  . .", u"a!  b", u".!", u". !", u"?a", u";b", u":b", u"!c", u"w", u"z", u" ", u"  ", u"\n",
      u"\"", u"A", u"b", u"...) ", u"\u2026) ", u"a...)", u"1:23", u"12.34", u"1.2", u":5", u"1.23:45", u"ab5", u"x.."};
  // Runs longer than the checks look through, before what the chains take next and before other
  // units (at the end only: searches from every start of several would run out of steps on the
  // plain path).
  const std::u16string run(70, u' ');
  const std::u16string endings[] = {u"", u".", u"." + run + u".", u". ", u".  ", u"." + run + u"5", u"a.", u"?"};
  for (const char16_t *pattern : kPatterns) {
    std::u16string p(pattern);
    std::string name(p.begin(), p.end());
    auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << name;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      std::u16string text = FromPieces(kPieces, std::size(kPieces), seed, 11, 30);
      // Two endings a text.
      for (size_t k = 2 * seed - 2; k < 2 * seed; ++k)
        ASSERT_NO_FATAL_FAILURE(ExpectSearchesFromEveryStartAgree(
            *regex, text + endings[k],
            name + ", seed " + std::to_string(seed) + ", ending '" + std::string(endings[k].begin(), endings[k].end()) + "'"));
    }
  }
}

// A set's places in a text, listed or visited in one pass, are those holding a unit of it, for
// sets found sixteen units at a time (a few units; ASCII ranges with the units above them), for
// sets looked for one by one and for an empty set: with units of the set and others at every
// place of texts of every length across the blocks the pass reads, with a limit the places reach
// or pass, and visited from every place, all of them or up to the first.
TEST(SplitPaths, UnitListsHoldEveryPlaceOfTheirUnits) {
  struct Case {
    const char *name;
    const char16_t *units;  // pairs of first and last unit of a range
    const char16_t *others;  // units not in the set
  };
  const Case kCases[] = {
      {"one unit", u"..", u"a ,\u2026"},
      {"four units", u"..!!??\"\"", u"a ,\u2026'"},
      {"ranges and the units above them", u"az..\u00e0\u00ff\u2026\u2026", u"A ,\u00c0\u2025"},
      {"ranges only", u"09AZ", u"a .\u0663"},
      {"one range and the units above it", u"az\u00e0\u00ff", u"A .\u00c0"},
      {"four ranges", u"09AZ__az", u"!.\u00e0"},
      {"four ranges and the units above them", u"09AZ__az\u00e0\u00ff", u"!.\u00c0"},
      {"units above ASCII only", u"\u00e0\u00ff", u"a .\u00c0"},
      {"more than four ranges", u"00224466889::<<", u"1357;a"},
      {"accented units in the ranges left, and units above them", u"((\u00ab\u00ab\u00c0\u00c0\u2018\u201f",
       u"a .\u00e4\u00c1\u0300\u2017"},
      {"accented units past the ranges left", u"09AZ__az\u00c0\u00c0\u00c2\u00c2\u2018\u2018", u"!.\u00c1\u00e4"},
      {"accented units up to and past their bound", u"\u00e0\u00ff\u024f\u0250", u"a .\u00c0\u0251"},
      {"none", u"", u"a. "},
  };
  for (const Case &c : kCases) {
    CUnitBitmap set;
    std::u16string in;
    for (const char16_t *u = c.units; u[0] && u[1]; u += 2) {
      set.AddRange(u[0], u[1]);
      in += u[0];
      in += u[1];
    }
    CUnitFinder finder;
    finder.Use(ShareUnits(std::move(set)));
    std::u16string out(c.others);
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      std::u16string text;
      uint32_t state = seed * 2654435761u + 7;
      for (size_t length = 0; length <= 50; ++length) {
        std::vector<UINT> expected;
        for (UINT k = 0; k < text.size(); ++k)
          if (finder.Has(text[k])) expected.push_back(k);
        std::vector<UINT> listed{99};  // the places are appended
        ASSERT_TRUE(finder.List(text.data(), static_cast<UINT>(text.size()), expected.size(), listed)) << c.name;
        listed.erase(listed.begin());
        EXPECT_EQ(listed, expected) << c.name << ", seed " << seed << ", length " << length;
        if (!expected.empty()) {
          std::vector<UINT> some;
          EXPECT_FALSE(finder.List(text.data(), static_cast<UINT>(text.size()), expected.size() - 1, some))
              << c.name << ", seed " << seed << ", length " << length;
        }
        // From every place, up to the first place at or after it and then every one.
        for (UINT from = 0; from <= text.size(); ++from) {
          std::vector<UINT> later;
          for (UINT k : expected)
            if (k >= from) later.push_back(k);
          EXPECT_EQ(finder.Next(text.data(), static_cast<UINT>(text.size()), from),
                    later.empty() ? static_cast<UINT>(text.size()) : later[0])
              << c.name << ", seed " << seed << ", length " << length << " from " << from;
          for (bool all : {true, false}) {
            struct Seen {
              std::vector<UINT> places;
              bool all;
            } seen{{}, all};
            bool done = finder.Each(text.data(), static_cast<UINT>(text.size()), from, &seen, [](void *context, UINT pos) {
              Seen &s = *static_cast<Seen *>(context);
              s.places.push_back(pos);
              return s.all;
            });
            std::vector<UINT> wanted = all || later.empty() ? later : std::vector<UINT>{later[0]};
            EXPECT_EQ(seen.places, wanted) << c.name << ", seed " << seed << ", length " << length << " from " << from;
            EXPECT_EQ(done, all || later.empty()) << c.name << ", length " << length << " from " << from;
          }
        }
        state = state * 1664525u + 1013904223u;
        const std::u16string &from = in.empty() || (state >> 12) % 3 == 0 ? out : in;
        text += from[(state >> 16) % from.size()];
      }
    }
  }
}

// Sets of one to four units listed over long texts: places in every unit, in some and in few,
// lists of more places than are held at once (and a bound that falls among them), and texts
// ending at any point of a block of sixteen.
TEST(SplitPaths, UnitListsOfFewUnitsHoldEveryPlaceInLongTexts) {
  struct Case {
    const char *name;
    const char16_t *units;
    UINT oneIn;  // about one unit of the set in so many
  };
  const Case kCases[] = {
      {"one unit, every place", u".", 1},         {"one unit, dense", u".", 3},
      {"one unit, sparse", u".", 40},             {"two units, every place", u".!", 1},
      {"two units, dense", u"\u2026!", 2},       {"three units, dense", u".!?", 2},
      {"three units, sparse", u".!?", 25},        {"four units, every place", u".!?\"", 1},
      {"four units, dense", u".!?\u201d", 4},
  };
  const size_t kLengths[] = {15, 16, 17, 31, 255, 256, 257, 1000, 4099, 4100};
  for (const Case &c : kCases) {
    CUnitBitmap set;
    std::u16string in(c.units);
    for (char16_t u : in) set.Add(u);
    CUnitFinder finder;
    finder.Use(ShareUnits(std::move(set)));
    for (size_t length : kLengths) {
      std::u16string text;
      uint32_t state = static_cast<uint32_t>(length) * 2654435761u + c.oneIn;
      for (size_t k = 0; k < length; ++k) {
        state = state * 1664525u + 1013904223u;
        text += (state >> 8) % c.oneIn == 0 ? in[(state >> 20) % in.size()] : u"a \u00e4,"[(state >> 20) % 4];
      }
      std::vector<UINT> expected;
      for (UINT k = 0; k < text.size(); ++k)
        if (finder.Has(text[k])) expected.push_back(k);
      const std::string name = std::string(c.name) + ", length " + std::to_string(length);
      std::vector<UINT> listed{99};  // the places are appended, and so are their units
      std::vector<WCHAR> units{u'#'};
      ASSERT_TRUE(finder.List(text.data(), static_cast<UINT>(text.size()), expected.size(), listed, &units)) << name;
      listed.erase(listed.begin());
      units.erase(units.begin());
      EXPECT_EQ(listed, expected) << name;
      std::u16string wanted;
      for (UINT k : expected) wanted += text[k];
      EXPECT_EQ(std::u16string(units.begin(), units.end()), wanted) << name;
      // Bounds below the count (false), and at or above it (every place).
      for (size_t most : {size_t{0}, size_t{255}, size_t{256}, size_t{257}, expected.size() - 1, expected.size() + 1}) {
        if (most == static_cast<size_t>(-1)) continue;
        std::vector<UINT> some;
        bool within = finder.List(text.data(), static_cast<UINT>(text.size()), most, some);
        EXPECT_EQ(within, expected.size() <= most) << name << ", at most " << most;
        if (within) {
          EXPECT_EQ(some, expected) << name << ", at most " << most;
        }
      }
    }
  }
}

// A text's lists of several sets of sentence marks, asked in any order: a set found from the list
// of a wider set holds exactly the places a pass over the text finds, and is refused where such
// a pass would be (more places than a list may hold).
TEST(SplitPaths, UnitListsMadeFromOtherListsHoldTheirSetsPlaces) {
  const char16_t *kSets[] = {u".!?", u"\u2026", u".!?\u2026", u".", u".\u2026", u":", u"\"'", u".:", u"!?"};
  // The sets stay alive throughout: lists are told apart by their sets, and a set freed while
  // the lists stand could be made again at the same place as another one.
  std::vector<std::shared_ptr<const CUnitBitmap>> sets;
  for (const char16_t *units : kSets) {
    CUnitBitmap set;
    for (const char16_t *u = units; *u; ++u) set.Add(*u);
    sets.push_back(ShareUnits(std::move(set)));
  }
  const std::vector<std::vector<size_t>> kOrders = {
      {0, 1, 2, 3, 4, 5, 6, 7, 8},  // the order a large rule file asks in: parts before the whole
      {2, 0, 3, 4, 1, 8, 5, 7, 6},  // the widest first
      {3, 1, 4, 5, 7, 8, 0, 2, 6},  // narrow ones before wider ones
      {8, 3, 0, 2, 1, 4},
  };
  // Long texts (a short one reads the text again for each list), and a short one.
  std::u16string prose, dense, plain, shortProse;
  uint32_t state = 12345;
  while (prose.size() < CUnitPositions::kLongText + 100) {
    state = state * 1664525u + 1013904223u;
    prose += u"abcdefgh ij.!?\u2026:\"'"[(state >> 16) % 17 < 11 ? (state >> 16) % 11 : (state >> 16) % 17];
  }
  while (dense.size() < CUnitPositions::kLongText) dense += u"a. b.. c!.. D:E? ";  // full stops a quarter and more
  while (plain.size() < CUnitPositions::kLongText) plain += u"no marks at all ";
  shortProse = prose.substr(0, 3000);
  for (const std::u16string *text : {&prose, &dense, &plain, &shortProse}) {
    const UINT length = static_cast<UINT>(text->size());
    for (size_t o = 0; o < kOrders.size(); ++o) {
      CUnitPositions positions(text->data(), length);
      size_t listedCount = 0;  // as the lists refuse a set: beyond a quarter of the text, or all lists full
      for (int round = 0; round < 2; ++round) {
        for (size_t s : kOrders[o]) {
          CUnitFinder finder;
          finder.Use(sets[s]);
          std::vector<UINT> expected;
          for (UINT k = 0; k < length; ++k)
            if (finder.Has((*text)[k])) expected.push_back(k);
          const std::vector<UINT> *listed = positions.Of(finder, true, nullptr);
          const std::string where = "set " + std::to_string(s) + ", order " + std::to_string(o) + ", text of " +
                                    std::to_string(length) + ", round " + std::to_string(round);
          if (round == 0) {
            const size_t most = std::min<size_t>(length / 4, length - std::min<size_t>(length, listedCount));
            const bool fits = expected.size() <= most;
            ASSERT_EQ(listed != nullptr, fits) << where;
            if (fits) listedCount += expected.size();
          }
          if (listed) {
            EXPECT_EQ(*listed, expected) << where;
          }
        }
      }
    }
  }
}

// Searches that read their anchors from the text's list of anchor units, made once and shared by
// every pattern searching that text, find what searches looking for the anchors themselves find:
// from the text's start and from later places (a rule's next match is searched in the text after
// its last one), forwards and back, with patterns of other anchors searched in turn by the same
// context, with contexts that read only lists others made, and with sets left unlisted (too
// many of their units, or the lists full).
TEST(SplitPaths, SearchesReadingListedAnchorsAgree) {
  std::vector<std::unique_ptr<CRegex>> regexes;
  for (const char16_t *pattern : kSearchPatterns) {
    std::u16string p(pattern);
    regexes.push_back(CRegex::Compile(p.data(), static_cast<UINT>(p.size())));
    ASSERT_TRUE(regexes.back()) << std::string(p.begin(), p.end());
  }
  std::u16string dense;  // full stops are more than a quarter of it: they are not listed
  for (int k = 0; k < 8; ++k) dense += u"a. b.. c... D.E. ";
  // Stops followed by what the checks around them look for (past white space too), and by other
  // units, one at the end.
  const std::u16string closers =
      u"ab.1 cd.)2 ef.\"'3 gh.)))4 ij.))))5 kl.x 6a. mn.\u201d) op.)\n9b.c x.y a. B c.d e.  F g.\tH i.j qr.";
  for (const std::u16string &text : {MixedText(1, 40), Generate(2, 60), dense, closers}) {
    UINT length = static_cast<UINT>(text.size());
    CUnitPositions positions(text.data(), length);
    for (size_t k = 0; k < regexes.size(); ++k) {
      // The next pattern takes turns with this one.
      size_t turns[] = {k, (k + 1) % regexes.size()};
      for (UINT begin : {0u, 1u, length / 3, length / 2 + 1}) {
        const WCHAR *sub = text.data() + begin;
        UINT n = length - begin;
        CMatchContext listed(CMatchContext::StepsForText(n)), plain(CMatchContext::StepsForText(n), true);
        listed.UsePositions(&positions, k % 3 != 0);
        std::vector<UINT> froms;
        for (UINT from = 0; from <= n; ++from) froms.push_back(from);
        if (begin == 0)
          for (UINT from = n + 1; from-- > 0;) froms.push_back(from);
        for (UINT from : froms) {
          for (size_t turn : turns) {
            const CRegex *regex = regexes[turn].get();
            UINT a = 0, b = 0, c = 0, d = 0;
            SearchResult ra = regex->Search(sub, n, from, listed, &a, &b);
            SearchResult rb = regex->Search(sub, n, from, plain, &c, &d);
            auto where = [&] {
              std::u16string p(kSearchPatterns[turn]);
              return std::string(p.begin(), p.end()) + " from " + std::to_string(from) + " after " +
                     std::to_string(begin) + " in " + std::string(text.begin(), text.begin() + 20);
            };
            ASSERT_EQ(ra, rb) << where();
            if (ra != SearchResult::kFound) continue;
            ASSERT_EQ(a, c) << where();
            ASSERT_EQ(b, d) << where();
          }
        }
      }
    }
  }
}

// Patterns compiled with a rule file share the sets of bracket expressions written alike; each
// matches as when it is compiled alone.
TEST(SplitPaths, BracketsWrittenAlikeMatchAsAlone) {
  static const char16_t *const kPatterns[] = {u"[Aa]b", u"x[Aa]", u"[Aa]", u"[a-c]", u"[c-a]", u"[-a]", u"[a-]",
                                              u"[ab", u"[]a", u"[Aa]+", u"[.?!]", u"[.?!]x", u"[^Aa]", u"[Aa-]"};
  std::vector<std::unique_ptr<CRegex>> shared, alone;
  {
    CUnitBlocks::Keep keep;
    for (const char16_t *pattern : kPatterns) {
      std::u16string p(pattern);
      shared.push_back(CRegex::Compile(p.data(), static_cast<UINT>(p.size())));
    }
  }
  for (const char16_t *pattern : kPatterns) {
    std::u16string p(pattern);
    alone.push_back(CRegex::Compile(p.data(), static_cast<UINT>(p.size())));
  }
  std::u16string text = Generate(3, 80) + u" Ab aB xA [a-]] c-b ^a .?! x. a]";
  UINT n = static_cast<UINT>(text.size());
  for (size_t k = 0; k < alone.size(); ++k) {
    std::u16string p(kPatterns[k]);
    ASSERT_EQ(!shared[k], !alone[k]) << std::string(p.begin(), p.end());
    if (!alone[k]) continue;
    std::string name(p.begin(), p.end());
    CMatchContext context(CMatchContext::StepsForText(n));
    for (UINT pos = 0; pos < n; ++pos) {
      UINT a = 0, b = 0;
      SearchResult ra = shared[k]->MatchAt(text.data(), n, pos, context, &a);
      ASSERT_EQ(ra, alone[k]->MatchAt(text.data(), n, pos, context, &b)) << name << " at " << pos;
      ASSERT_EQ(a, b) << name << " at " << pos;
    }
  }
}

// Every match of a pattern begins with one of its leads, when it has any.
TEST(SplitPaths, MatchesBeginWithTheirPatternsLeads) {
  struct Case {
    const char16_t *pattern;
    bool hasLeads;
  };
  static const Case kCases[] = {
      {u"\\bMr\\.", true},        {u"\\b(Mr|Dr|e\\.g)\\.", true}, {u"\\b[Pp][Pp]\\.", true},
      {u"(ab|a)\\.", true},       {u"(ab|aa)\\.", true},            {u"[Mm]r?s?\\.", true},
      {u"[Mm]r\\b?s\\.", true},     {u"x{2}\\.", true},               {u"xa+b", true},
      {u"x(a|)b", false},           {u"\\bx\\b\\.", true},           {u"^ab", false},
      {u"\\.\\.?\\.", true},       {u"(aa|ab)*c", false},           {u"a(b|c)(d|e)(f|g)h", true},
      {u"[A-Z]a", true},            {u"[A-Za-z][a-z]", false},      {u"aaaaaaaaaaaaaaaaaab", true},
      {u"(a(b|x)|c)\\.", true},     {u"\\Qa.\\E+x", true},           {u"Xx", true},
      {u"Mr\\.|D(r|x)\\.", true},     {u"ab|c", false},               {u"\\ba\\.|^b\\.", true},
      // optional items and white space spelled out; a unit that may be any ends a lead
      {u"\\b(Dr|M[rs]?|e\\.?g|P\\.?\\sde)\\.", true}, {u"a\\s*b", true}, {u"a.?b", false},
      {u"\\b(x|a.a)\\.", false}, {u"\\bx\\s?a?\\.", true}};
  for (const Case &c : kCases) {
    std::u16string p(c.pattern);
    std::string name(p.begin(), p.end());
    auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << name;
    const auto &leads = regex->Leads();
    EXPECT_EQ(!leads.empty(), c.hasLeads) << name;
    for (const auto &lead : leads) EXPECT_GE(lead.size(), 2u) << name;
    if (leads.empty()) continue;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
      std::u16string text = Generate(seed, 80) +
                            u"Mr. Dr. e.g. pP. ms. Mrs. xx. xaab xb cab. aa. ab. Aa ABCDEFGH a.a.x Xx" +
                            u" P. de. P de. eg. M. Ms. x a. x. xa. x  a. a  b a\tb ab";
      UINT n = static_cast<UINT>(text.size());
      CMatchContext context(CMatchContext::StepsForText(n));
      for (UINT pos = 0; pos < n; ++pos) {
        UINT size = 0;
        if (regex->MatchAt(text.data(), n, pos, context, &size) != SearchResult::kFound) continue;
        bool begins = false;
        for (const auto &lead : leads) begins = begins || text.compare(pos, lead.size(), lead) == 0;
        EXPECT_TRUE(begins) << name << " at " << pos;
      }
    }
  }
}

// What a pattern that is its leads matches where one of them occurs, told from the lead alone
// (when it can be) and from whether the assertions hold there: what MatchAt finds there.
void ExpectLeadMatchesAsMatchAt(const CRegex &regex, const std::u16string &text, const std::string &name) {
  UINT n = static_cast<UINT>(text.size());
  CMatchContext context(CMatchContext::StepsForText(n));
  for (UINT pos = 0; pos < n; ++pos) {
    for (const auto &lead : regex.Leads()) {
      if (text[pos] != lead[0] || text.compare(pos, lead.size(), lead) != 0) continue;
      UINT known = regex.LeadMatch(lead, context);
      if (known == CRegex::kNotKnown) continue;
      UINT size = 0;
      ASSERT_NE(regex.MatchAt(text.data(), n, pos, context, &size), SearchResult::kAborted) << name;
      ASSERT_EQ(regex.BeginsAt(text.data(), n, pos) ? known : 0, size)
          << name << " at " << pos << ", lead of " << lead.size();
    }
  }
}

// Patterns that are their leads (after the assertions they begin with) match a lead where it
// occurs; patterns going on past their leads, with assertions after their first items, or with
// leads beginning others (whose matches depend on which alternative comes first) are not such.
TEST(SplitPaths, PatternsThatAreTheirLeadsMatchThemWhole) {
  struct Case {
    const char16_t *pattern;
    bool whole;
  };
  static const Case kCases[] = {
      // literal words, alternatives, sets of a few units, optional units, white space
      {u"\\bMr\\.", true}, {u"\\b(Mr|Dr|e\\.g)\\.", true}, {u"\\b[Pp][Pp]\\.", true}, {u"(ab|aa)\\.", true},
      {u"[Mm]rs?\\.", true}, {u"x{2}\\.", true}, {u"\\b(Dr|Ms|e\\.?g|P\\.?\\sde)\\.", true}, {u"Mr\\.|D(r|x)\\.", true},
      {u"\\b\\b(Mrs|Dr)\\.", true}, {u"a(b|c)(d|e)", true}, {u"(a(b|x)|c)\\.", true}, {u"\\b\\.\\.", true},
      // a group's alternatives beginning one another: the alternative first in order decides
      // (a group keeps its first match), but still from the lead alone
      {u"\\b(Mr|Mrs)\\.", true}, {u"\\b(Mrs|Mr)\\.", true}, {u"(a|ab)c", true}, {u"x(a(b|bc)|d)\\.", true},
      {u"\\b([Mm]r|[Mm]rs|Dr)\\.", true},
      // leads beginning others
      {u"\\b(Mrs|Mr)", false}, {u"\\b(Mr|Mrs)", false}, {u"Mr\\.?", false}, {u"Mr\\.[,;]?", false},
      // an assertion past the first items
      {u"Mr\\b", false}, {u"\\bx\\b\\.", false}, {u"(\\bMr|Dr)\\.", false}, {u"Mr\\.$", false},
      // items past what the leads spell out
      {u"Mr\\.\\s*", false}, {u"xa+b", false}, {u"Mr\\.\\p{Lu}", false}, {u"aaaaaaaaab", false},
      {u"(a(b|x)|c)\\.\\w", false}, {u"M[rs]{1,2}\\.", false}};
  static const char16_t kPlaces[] =
      u"Mr. Mrs. Mr.. Mr., Mrs Mrx Dr. e.g. eg. pP. PP. ms. Ms. xx. xxx. aa. ab. abd ace acf P de. P.de. P. de. "
      u"Mr.A Mr.a Dx. Dr.x xab. Mr. xMr. xaab xab aaaaaaaaab ab.x c.d M.";
  for (const Case &c : kCases) {
    std::u16string p(c.pattern);
    std::string name(p.begin(), p.end());
    auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << name;
    EXPECT_EQ(regex->LeadsWhole(), c.whole) << name;
    if (!regex->LeadsWhole()) continue;
    CMatchContext context(CMatchContext::StepsForText(0));
    for (const auto &lead : regex->Leads()) EXPECT_NE(regex->LeadMatch(lead, context), CRegex::kNotKnown) << name;
    ExpectLeadMatchesAsMatchAt(*regex, kPlaces, name);
    for (uint32_t seed = 1; seed <= 4; ++seed) ExpectLeadMatchesAsMatchAt(*regex, MixedText(seed, 200), name);
  }
  // Every such beforebreak pattern of the real rule file, where the text shows its leads.
  LoadedRules real;
  ASSERT_TRUE(real.Load(QV_TEST_DATA "/corpus/srx/okapi_default_icu4j.srx", false));
  std::u16string text = MixedText(5, 1000);
  size_t whole = 0, known = 0;
  CMatchContext context(CMatchContext::StepsForText(0));
  std::set<std::u16string> seen;
  for (const RuleItem *item : real.items) {
    std::u16string p(item->before);
    if (!seen.insert(p).second) continue;
    auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    if (!regex || !regex->LeadsWhole()) continue;
    ++whole;
    for (const auto &lead : regex->Leads()) known += regex->LeadMatch(lead, context) != CRegex::kNotKnown;
    ExpectLeadMatchesAsMatchAt(*regex, text, std::string(p.begin(), p.end()));
  }
  EXPECT_GT(whole, 500u);
  EXPECT_GT(known, 10000u);
}

// Patterns that go on past some of their leads still match a lead where it occurs when no
// other way of matching begins it or is begun by it: those leads are told from the lead alone,
// the others (a longer or shorter way, a way going on past what the leads spell out, an
// assertion past the first items) are not.
TEST(SplitPaths, LeadsNoOtherWayBeginsMatchThemWhole) {
  struct Case {
    const char16_t *pattern;
    std::vector<std::u16string> known;  // the leads told from the lead alone
  };
  const Case kCases[] = {
      {u"\\b(Mr|Dr|abcdefghij)\\.", {u"Dr.", u"Mr."}},
      {u"\\b(Mr|n|i\\.?\\s?e|abcdefghij)\\.",
       {u"Mr.", u"n.", u"i.e.", u"i. e.", u"i.\te.", u"i.\ne.", u"i.\re.", u"ie.", u"i e.", u"i\te.", u"i\ne.", u"i\re."}},
      {u"\\b(Mr|Mrs|e\\.g|abcdefghij)\\.", {u"Mr.", u"Mrs.", u"e.g."}},
      {u"(ab|xy\\w+)\\.", {u"ab."}},
      {u"\\b(Mr|Mr\\.\\s?X|Dr|pq+)\\.", {u"Dr."}},
      {u"(Mr|Mr\\.x)\\.?|Dr\\.\\s*", {}},
      {u"\\b(ab|ac|a\\b)\\.", {}},
      {u"(a|aa)(b|bb)\\.|c+", {}},
      {u"(Mr|Dr)\\.\\p{Lu}|Xx\\.", {u"Xx."}},
      {u"\\b(Mr|Dr)\\.\\p{Lu}|Xx\\.", {}},
      {u"Mr\\b|Dr\\.|x+", {}},
      {u"(ab\\.\\w|ab\\.)", {}},
  };
  static const char16_t kPlaces[] =
      u"Mr. Mrs. Mr.. Mr., Mrs Mrx Dr. e.g. eg. n. i.e. i. e. ie. abcdefghij. abcdefghi xab. ab. ab.x xabc. "
      u"Mr.X Mr. X. Mr.x. Mr.x Dr.A Xx. xXx. aab. aabb. abb. c. cc. p. pp. pq. pqq. Dr.. ac. a. ab xy. xyz. i\te. ab.x";
  for (const Case &c : kCases) {
    std::u16string p(c.pattern);
    std::string name(p.begin(), p.end());
    auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << name;
    EXPECT_FALSE(regex->LeadsWhole()) << name;
    CMatchContext context(CMatchContext::StepsForText(0));
    std::vector<std::u16string> known;
    for (const auto &lead : regex->Leads())
      if (regex->LeadMatch(lead, context) != CRegex::kNotKnown) known.push_back(lead);
    std::vector<std::u16string> expected = c.known;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(known, expected) << name;
    ExpectLeadMatchesAsMatchAt(*regex, kPlaces, name);
    for (uint32_t seed = 1; seed <= 4; ++seed) ExpectLeadMatchesAsMatchAt(*regex, MixedText(seed, 200), name);
  }
  // Every beforebreak pattern of the real rule file with leads, where the text shows them.
  LoadedRules real;
  ASSERT_TRUE(real.Load(QV_TEST_DATA "/corpus/srx/okapi_default_icu4j.srx", false));
  std::u16string text = MixedText(6, 1000);
  size_t partly = 0;
  CMatchContext context(CMatchContext::StepsForText(0));
  std::set<std::u16string> seen;
  for (const RuleItem *item : real.items) {
    std::u16string p(item->before);
    if (!seen.insert(p).second) continue;
    auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    if (!regex || regex->Leads().empty() || regex->LeadsWhole()) continue;
    bool some = false;
    for (const auto &lead : regex->Leads()) some = some || regex->LeadMatch(lead, context) != CRegex::kNotKnown;
    if (!some) continue;
    ++partly;
    ExpectLeadMatchesAsMatchAt(*regex, text, std::string(p.begin(), p.end()));
  }
  EXPECT_GT(partly, 20u);
}

// Each pattern's first match at every start, by both matching paths.
TEST(SplitPaths, MatchersAgreeAtEveryStart) {
  static const char16_t *const kPatterns[] = {
      u"\\bMr\\.", u"[.?!]+[\"\\)\\u201C\\u201D]*", u"\\s+(Januar|Mai|Oktober)", u"\\s+\\p{Lu}", u"^\\s*\\d+\\.",
      u"\\b\\d+\\.", u"\\d+\\d", u"a*ab", u"a*b*", u"\\w+?\\.", u"x{2,3}a", u"a{3,2}", u"\\b{0}a", u"a?\\b",
      u"[^ab]+b", u"(ab|a)b?", u"\\S+\\s", u".+\\.", u"a{0,2}a",
      // alternatives told apart by their first two units
      u"(Mr|M\\.|Mai|[Dd]r|D\\br|p|pp|e\\.g)\\.?", u"\\b(a+b|ab|aa|x{1}X|\\d\\.)",
      // many alternatives, found by their first unit: literals, sets and ones that may begin anyhow
      u"\\b(Mr|Dr|e\\.g|z\\.B|[Pp]p?|U\\.S|etc|\\d+|Mai|M|x|a*b|Smith|S)\\.?",
      // single units only, giving back units to what follows them (and just not: an assertion,
      // a lazy item, a string among them)
      u"\\w+[\\p{Pe}\\p{Po}\"]*[.?!]+[\\p{Pe}\\p{Po}\"]*", u"[a-z ]+a", u"[^.\\s]+\\.+[^.]*", u"x*[ab]+b{2}",
      u"[\\p{L}\\s]+\\s*[.?!]+\\s", u"\\w+\\b[.?!]+", u"\\w+?[.?!]+", u"\\w+(Mai)*[.?!]+",
      u"\\w+ng[.?!]*"};
  for (const char16_t *pattern : kPatterns) {
    std::u16string p(pattern);
    auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << std::string(p.begin(), p.end());
    for (uint32_t seed = 1; seed <= 10; ++seed) {
      std::u16string text = Generate(seed, 80);
      UINT n = static_cast<UINT>(text.size());
      CMatchContext fast(CMatchContext::StepsForText(n)), plain(CMatchContext::StepsForText(n), true);
      for (UINT pos = 0; pos < n; ++pos) {
        UINT a = 0, b = 0;
        SearchResult ra = regex->MatchAt(text.data(), n, pos, fast, &a);
        SearchResult rb = regex->MatchAt(text.data(), n, pos, plain, &b);
        ASSERT_EQ(ra, rb) << std::string(p.begin(), p.end()) << " at " << pos;
        ASSERT_EQ(a, b) << std::string(p.begin(), p.end()) << " at " << pos;
      }
    }
  }
}


// Groups of many alternatives pass over those that cannot match by the first two units where
// they are tried (a table by unit: those below 128 each alone, the others sharing rows by their
// low seven bits, the end of the text its own). At every start and with any budget, both
// matching paths give the same first match, so the alternatives left are tried in their order:
// literals and strings, sets and classes (negated too), units beyond ASCII alike in their low
// bits, empty and optional alternatives, nested and quantified groups, back-references, a unit
// taken more than once, and alternatives ending at the end of the text.
TEST(SplitPaths, ManyAlternativesMatchAsTriedInTurn) {
  static const char16_t *const kPatterns[] = {
      u"\\b(Inc|Ltd|Corp|DC|US|lds|[Pp]\\.?[Mm]\\.?|[Nn]o|pp|p|[Ff]igs?|Ph\\.?D|et\\b\\s\\bal|etc)\\.",
      u"\\b([Jj]an|[Ff]eb|[Mm]ar|[Aa]pr|[Jj]un|[Jj]ul|[Aa]ug|[Ss]ept?|[Oo]ct|[Nn]ov|[Dd]ec)\\.",
      u"\\s+(A|At|Being|Did|For|He|How|However|I|In|It|The|There)\\s",
      u"(\u00e9t\u00e9|\u0169x|\u4e69|\u00c9|\u00e9|\u0469a|[\u00e0-\u00ff]b|\\p{Lu}\u00e9|x)",
      u"(ab|a|b|ba|abc|c|)(c|b)",
      u"(ab|ac|ad|ae|af|ag|a*|x)b",
      u"(Mr|Mrs|Dr|Drs|St|Ste|M|D|S|Mme)\\.?\\s?",
      u"((a|b)c|(ab|ba)|a(b|c)d|bb|cc|dd|ee|ff)+x?",
      u"(x|y|z|xy|yz|zx|xx|yy){2,3}",
      u"(a)(b)?(\\2c|\\1a|ab|ba|a\\1|b\\2|c|aa|\\1)",
      u"([^a]b|\\Wa|.c|\\d+x|\\w{2}y|\\s\\s|a+?b|[ab]{2,}|b\\b|a$)",
      u"(\\d+\\.|\\d\\d|1\\.2|12|\\d{3}|[0-9]a|3|5\\.|x|y)\\s*",
      u"(ab|cd|ef|gh|ij|kl|mn|op|qr|st|uv|wx|yz)*a",
      // four alternatives, the fewest that have a table
      u"(ab|a|b|)c", u"(x\\2|(y)|\\2z|yy)+", u"\\b(\u00e9|\u0169|\u00e9t\u00e9|x)\\b",
  };
  static const char16_t *const kPieces[] = {
      u"Inc.", u"Ltd", u"p.m.", u"P.M", u"no.", u"pp.", u"figs.", u"Ph.D.", u"et al", u"etc", u"Jan.", u"jun",
      u"Sept.", u"sep", u"Dec", u"A ", u"At", u"However", u"I", u"It ", u"The", u"There ", u"\u00e9t\u00e9",
      u"\u00e9", u"\u0169x", u"\u0169", u"\u4e69", u"\u00c9", u"\u0469a", u"\u0469", u"\u00e0b", u"\u00ffb",
      u"\u0160\u00e9", u"Mrs.", u"Mr", u"Dr.", u"Mme", u"St ", u"ab", u"abc", u"ba", u"a", u"b", u"c", u"d",
      u"aa", u"bb", u"cc", u"x", u"xy", u"yz", u"zx", u"y", u"12", u"1.2", u"3", u"5.", u"123", u"9a", u" ",
      u"  ", u"\t", u"\n", u"."};
  for (const char16_t *pattern : kPatterns) {
    std::u16string p(pattern);
    const std::string name(p.begin(), p.end());
    auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << name;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      std::u16string text = FromPieces(kPieces, std::size(kPieces), seed, 7, 60);
      UINT n = static_cast<UINT>(text.size());
      CMatchContext fast(CMatchContext::StepsForText(n)), plain(CMatchContext::StepsForText(n), true);
      // Every start, and every end: the text cut short after each unit.
      for (UINT cut = seed % 3 ? n : 1; cut <= n; ++cut)
        for (UINT pos = cut == n ? 0 : cut - std::min<UINT>(cut, 4); pos < cut; ++pos) {
          UINT a = 0, b = 0;
          SearchResult ra = regex->MatchAt(text.data(), cut, pos, fast, &a);
          SearchResult rb = regex->MatchAt(text.data(), cut, pos, plain, &b);
          ASSERT_EQ(ra, rb) << name << " at " << pos << " of " << cut;
          ASSERT_EQ(a, b) << name << " at " << pos << " of " << cut;
        }
      UINT s1 = 0, f1 = 0, s2 = 0, f2 = 0;
      for (UINT from = 0; from < n; from = s1 + 1) {
        SearchResult ra = regex->Search(text.data(), n, from, fast, &s1, &f1);
        SearchResult rb = regex->Search(text.data(), n, from, plain, &s2, &f2);
        ASSERT_EQ(ra, rb) << name << " from " << from;
        if (ra != SearchResult::kFound) break;
        ASSERT_EQ(s1, s2) << name << " from " << from;
        ASSERT_EQ(f1, f2) << name << " from " << from;
      }
    }
    // With any budget, the fast path gives up only where the plain one does.
    const std::u16string text = FromPieces(kPieces, std::size(kPieces), 3, 11, 12);
    const UINT n = static_cast<UINT>(text.size());
    for (uint64_t budget = 1; budget <= 120; ++budget)
      for (UINT pos = 0; pos < n; ++pos) {
        CMatchContext fast(budget), plain(budget, true);
        UINT a = 0, b = 0;
        SearchResult ra = regex->MatchAt(text.data(), n, pos, fast, &a);
        SearchResult rb = regex->MatchAt(text.data(), n, pos, plain, &b);
        if (rb == SearchResult::kAborted) continue;
        ASSERT_EQ(ra, rb) << name << " at " << pos << " with " << budget << " steps";
        ASSERT_EQ(a, b) << name << " at " << pos << " with " << budget << " steps";
      }
  }
}

// A context serves many searches in turn (the searches over a text at its lead hits): what the
// groups of one matched is not seen by the back-references of the next.
TEST(SplitPaths, SearchesInTurnSeeNoGroupsOfEarlierOnes) {
  struct Case {
    const char16_t *earlier, *later, *text;
    SearchResult laterGives;
  };
  static const Case kCases[] = {
      {u"(b)x", u"(a)?\\1", u"bx b", SearchResult::kNone},
      {u"(b)(c)x", u"(a)?(a)?\\2", u"bcx c", SearchResult::kNone},
      {u"(b)x", u"[a-z]+\\s", u"bx b ", SearchResult::kFound},
      {u"(a)x", u"(a)\\1", u"ax aa", SearchResult::kFound},
  };
  for (const Case &c : kCases) {
    std::u16string e(c.earlier), l(c.later), text(c.text);
    auto earlier = CRegex::Compile(e.data(), static_cast<UINT>(e.size()));
    auto later = CRegex::Compile(l.data(), static_cast<UINT>(l.size()));
    ASSERT_TRUE(earlier && later) << std::string(l.begin(), l.end());
    UINT n = static_cast<UINT>(text.size());
    for (bool reference : {false, true}) {
      CMatchContext context(CMatchContext::StepsForText(n), reference);
      UINT s = 0, f = 0;
      ASSERT_EQ(earlier->Search(text.data(), n, 0, context, &s, &f), SearchResult::kFound);
      EXPECT_EQ(later->Search(text.data(), n, 0, context, &s, &f), c.laterGives)
          << std::string(l.begin(), l.end()) << (reference ? " (plain path)" : "");
    }
  }
}

// Long runs of units that a pattern's check passes over before what must follow them: the
// searches find or give up as the plain one does (the check does not walk the whole run
// again at every start of it).
TEST(SplitPaths, LongRunsBeforeWhatMustFollowThemSearchAsPlain) {
  struct Case {
    const char16_t *pattern;
    const char16_t *before;  // the text: this, a run of spaces, then `after`
    size_t spaces;
    const char16_t *after;
  };
  static const Case kCases[] = {
      {u"\\s*x", u"", 20000, u""},        {u"\\s*x", u"", 20000, u"x"},  {u"a\\s+\\.", u"a", 100, u"."},
      {u"a\\s+\\.", u"a", 100, u"b"},  {u"(\\s*\\.)+b", u"", 70, u". .b"},
  };
  for (const Case &c : kCases) {
    std::u16string p(c.pattern), text(c.before);
    text.append(c.spaces, u' ');
    text.append(c.after);
    auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << std::string(p.begin(), p.end());
    UINT n = static_cast<UINT>(text.size());
    CMatchContext fast(CMatchContext::StepsForText(n)), plain(CMatchContext::StepsForText(n), true);
    UINT a = 0, b = 0, d = 0, e = 0;
    SearchResult ra = regex->Search(text.data(), n, 0, fast, &a, &b);
    SearchResult rb = regex->Search(text.data(), n, 0, plain, &d, &e);
    ASSERT_EQ(ra, rb) << std::string(p.begin(), p.end()) << " over " << n << " units";
    if (ra == SearchResult::kFound) {
      EXPECT_EQ(a, d) << std::string(p.begin(), p.end());
      EXPECT_EQ(b, e) << std::string(p.begin(), p.end());
    }
  }
}

// With the same budget, the fast path gives up only where the plain one does: it spends no
// more steps for the same match (a run of units of a set is counted at once).
TEST(SplitPaths, FastMatchersGiveUpOnlyWhereThePlainOneDoes) {
  static const char16_t *const kPatterns[] = {
      u"[\\p{Ll}\\p{Lu}\\p{Nd}]+\\s*[\"']*\\s*[\\.?!]+\\s*[\"']*", u"\\w+[\\p{Pe}\\p{Po}\"]*[.?!]+[\\p{Pe}\\p{Po}\"]*",
      u"[a-z]*[a-z]*x", u"\\s+\\P{Ll}", u"[.!?][\"')]?",
      // single units only, given back over units the next item cannot begin with
      u"[a-z ]+d", u"[\\p{L}\\s]+\\s*[.?!]+", u"\\w+\\s*[\\p{Po}\"]*\\s*[.?!]+\\s*[\\p{Po}\"]*", u"[a-z]+a{2,3}b",
      u"[^.\\s]+\\.\\s*\\.?"};
  const std::u16string text = u"Zwei Worte, drei... Und \"noch einer.\" Ende aaaaaaaaaaaaaaaab ";
  UINT n = static_cast<UINT>(text.size());
  for (const char16_t *pattern : kPatterns) {
    std::u16string p(pattern);
    auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << std::string(p.begin(), p.end());
    for (uint64_t budget = 1; budget <= 400; ++budget) {
      for (UINT pos = 0; pos < n; pos += 3) {
        CMatchContext fast(budget), plain(budget, true);
        UINT a = 0, b = 0;
        SearchResult ra = regex->MatchAt(text.data(), n, pos, fast, &a);
        SearchResult rb = regex->MatchAt(text.data(), n, pos, plain, &b);
        if (rb == SearchResult::kAborted) continue;
        ASSERT_EQ(ra, rb) << std::string(p.begin(), p.end()) << " at " << pos << " with " << budget << " steps";
        ASSERT_EQ(a, b) << std::string(p.begin(), p.end()) << " at " << pos << " with " << budget << " steps";
      }
    }
  }
}

// Sequences of units each taken exactly once (alternatives such as `(The|There|[Gg]en)`) are
// compared in one loop and their steps counted after: the same matches as the plain path at
// every start, and with any budget the same answer as when they are matched item by item,
// giving up exactly where that does. Next to them, sequences just not of that kind (an
// optional unit, a unit taken twice, a lazy one).
TEST(SplitPaths, FixedUnitSequencesMatchAndSpendAsItemByItem) {
  static const char16_t *const kAlternations[] = {
      u"\\s+(A|At|Being|However|I|It|The|There|They)\\s", u"\\b([Gg]en|G|[Jj]os|S|Sr|Srta|e\\.g|x\\sy)\\.",
      u"(Mai|Ma[^i]|M\\P{Ll})", u"(ab|a)b", u"(Ab?|At)",  u"(a{2}|ab|a)b", u"(ab|a[bc]?)c", u"(Mr|M\\.?" "?)\\."};
  // (in groups: a lone one is matched in one pass, which spends fewer steps)
  static const char16_t *const kSequences[] = {u"(The\\s)+", u"([Tt]h[^a])+\\s", u"(\\.\\s\\p{Lu})+", u"(z\\.B\\.)*x",
                                               u"(Ab{2})+"};
  std::vector<const char16_t *> patterns(std::begin(kAlternations), std::end(kAlternations));
  patterns.insert(patterns.end(), std::begin(kSequences), std::end(kSequences));
  const std::u16string texts[] = {MixedText(7, 120), Generate(3, 120),
                                  u"The There Thx tha z.B.x S. Sr. Srta. Gen.  Maiz Mai Ma! MX. Abb. The The Th"};
  for (const char16_t *pattern : patterns) {
    std::u16string p(pattern);
    const std::string name(p.begin(), p.end());
    auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << name;
    for (const std::u16string &text : texts) {
      UINT n = static_cast<UINT>(text.size());
      CMatchContext fast(CMatchContext::StepsForText(n)), plain(CMatchContext::StepsForText(n), true);
      for (UINT pos = 0; pos < n; ++pos) {
        UINT a = 0, b = 0;
        ASSERT_EQ(regex->MatchAt(text.data(), n, pos, fast, &a), regex->MatchAt(text.data(), n, pos, plain, &b))
            << name << " at " << pos;
        ASSERT_EQ(a, b) << name << " at " << pos;
      }
    }
  }
  // With budgets from none to more than a match needs, against the same pattern with the
  // sequences unmarked (so matched item by item): the same answer with every budget, giving
  // up included, so the steps counted are those spent item by item (every pattern but the
  // last has such sequences).
  const std::u16string &text = texts[2];
  UINT n = static_cast<UINT>(text.size());
  for (const char16_t *pattern : patterns) {
    std::u16string p(pattern);
    const std::string name(p.begin(), p.end());
    auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    auto itemwise = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    size_t marked = 0;
    std::vector<RegexNode *> nodes{const_cast<RegexNode *>(&itemwise->Root())};
    while (!nodes.empty()) {
      RegexNode *node = nodes.back();
      nodes.pop_back();
      marked += node->fixedUnits;
      node->fixedUnits = false;
      for (auto &child : node->children) nodes.push_back(child.get());
    }
    EXPECT_EQ(marked > 0, name != "(Ab{2})+") << name;
    for (uint64_t budget = 0; budget <= 60; ++budget)
      for (UINT pos = 0; pos < n; ++pos) {
        CMatchContext counted(budget), stepped(budget);
        UINT a = 0, b = 0;
        SearchResult ra = regex->MatchAt(text.data(), n, pos, counted, &a);
        SearchResult rb = itemwise->MatchAt(text.data(), n, pos, stepped, &b);
        ASSERT_EQ(ra, rb) << name << " at " << pos << " with " << budget << " steps";
        ASSERT_EQ(a, b) << name << " at " << pos << " with " << budget << " steps";
      }
    // One budget for every start in turn: what each match leaves is what the next one has.
    for (uint64_t budget : {100u, 250u, 600u}) {
      CMatchContext counted(budget), stepped(budget);
      for (UINT pos = 0; pos < n; ++pos) {
        UINT a = 0, b = 0;
        SearchResult ra = regex->MatchAt(text.data(), n, pos, counted, &a);
        SearchResult rb = itemwise->MatchAt(text.data(), n, pos, stepped, &b);
        ASSERT_EQ(ra, rb) << name << " at " << pos << " after others, with " << budget << " steps at first";
        ASSERT_EQ(a, b) << name << " at " << pos << " after others, with " << budget << " steps at first";
      }
    }
  }
}

// Each search of `text` in turn, from its start: with every budget up to what the plain path
// needs (within a factor of two), the fast path gives up only where the plain one does, and
// finds the same matches where it does not.
void ExpectSearchesGiveUpOnlyWhereThePlainOneDoes(const CRegex &regex, const std::u16string &text,
                                                  const std::string &name) {
  const UINT n = static_cast<UINT>(text.size());
  // False once the search gives up.
  auto run = [&](CMatchContext &context, std::vector<std::pair<UINT, UINT>> *found) {
    for (UINT from = 0; from <= n;) {
      UINT s = 0, f = 0;
      SearchResult r = regex.Search(text.data(), n, from, context, &s, &f);
      if (r == SearchResult::kAborted) return false;
      if (r == SearchResult::kNone) break;
      found->push_back({s, f});
      from = f > s ? f : s + 1;
    }
    return true;
  };
  uint64_t need = 64;
  for (;; need *= 2) {
    CMatchContext plain(need, true);
    std::vector<std::pair<UINT, UINT>> all;
    if (run(plain, &all)) break;
    ASSERT_LT(need, CMatchContext::StepsForText(n)) << name;
  }
  for (uint64_t budget = 0; budget <= need; budget = budget < 64 ? budget + 1 : budget + budget / 32) {
    CMatchContext fast(budget), plain(budget, true);
    std::vector<std::pair<UINT, UINT>> a, b;
    if (!run(plain, &b)) continue;
    ASSERT_TRUE(run(fast, &a)) << name << " with " << budget << " steps";
    ASSERT_EQ(a, b) << name << " with " << budget << " steps";
  }
}

// A search given a budget gives up only where the plain one given the same budget does: checks
// of starts and anchors spend steps only where the plain matcher would spend more. Every match
// of the text in turn (each search from the last match's end), with budgets from none to the
// plain path's need.
TEST(SplitPaths, SearchesGiveUpOnlyWhereThePlainOneDoes) {
  std::vector<const char16_t *> patterns(std::begin(kSearchPatterns), std::end(kSearchPatterns));
  // checks at anchors that match a group, where no start reaches the anchor
  patterns.push_back(u"\\s\\d\\.(ab|cd)");
  patterns.push_back(u"\\s\\p{L}\\.(ab|x+)\\s");
  std::u16string groups;
  for (int k = 0; k < 12; ++k) groups += u"x1.ab 2.cd a.x z.xx. ";
  for (const std::u16string &text : {MixedText(4, 30), Generate(5, 40), groups}) {
    for (const char16_t *pattern : patterns) {
      std::u16string p(pattern);
      auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
      ASSERT_TRUE(regex) << std::string(p.begin(), p.end());
      ASSERT_NO_FATAL_FAILURE(ExpectSearchesGiveUpOnlyWhereThePlainOneDoes(*regex, text, std::string(p.begin(), p.end())));
    }
  }
}

// Searches by a pattern's anchor match a pattern taken in one pass at a start before asking its
// plan, and give back the steps that pass spent where the plan turns the start down: patterns
// whose plans turn down starts the pass fails at (alternatives that tell the first units, runs
// that must be taken whole, units right before the anchor), patterns just short of that (a
// group, a pattern that steps back), over texts where most anchors begin no match. The same
// matches as the plain path from every start, and with every budget up to what the plain path
// needs, each search of the text in turn gives up only where the plain one does.
TEST(SplitPaths, AnchoredSearchesMatchingBeforeTheirPlansAgree) {
  static const char16_t *const kPatterns[] = {
      // one pass
      u"\\s\\p{L}[.!?]", u"[\\p{Ll}\\p{Lu}\\p{Nd}]+\\s*[\"']*\\s*[\\.?!]+\\s*[\"']*", u"\\p{Ll}{2,}[.?!][\"']{0,3}[0-9]{1,2}",
      u"\\w+[.?!]+\\d", u"[a-z]+\\.\\s+\\p{Lu}", u"\\s[a-z]{2}\\.", u"x\\.|ab\\.", u"\\s+\\.[a-c]+",
      // just short of it
      u"\\b(mm|cm|km)\\.", u"([a-z]+)\\.\\1", u"[a-z]*[a-z]*\\.x", u"(a|bc)+\\."};
  const std::u16string texts[] = {
      u"a1.b ab.c Ab. x .5 ab.12 A. xy. Xy.\"3 zz!9 q.. R.  S. t.T ab. Cd. x. ab.ab .ab .c bc.  a1.5 km. mm.x.",
      MixedText(6, 40), Generate(8, 40)};
  for (const std::u16string &text : texts) {
    for (const char16_t *pattern : kPatterns) {
      std::u16string p(pattern);
      const std::string name(p.begin(), p.end());
      auto regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
      ASSERT_TRUE(regex) << name;
      ASSERT_NO_FATAL_FAILURE(ExpectSearchesFromEveryStartAgree(*regex, text, name));
      ASSERT_NO_FATAL_FAILURE(ExpectSearchesGiveUpOnlyWhereThePlainOneDoes(*regex, text, name));
    }
  }
}

// Texts of the step-counting tests: mixed and generated in turn, the fourth with `tail`.
std::u16string SeededText(uint32_t seed, const char16_t *tail) {
  std::u16string text = seed % 2 ? MixedText(seed, 30) : Generate(seed, 40);
  if (seed == 4) text += tail;
  return text;
}

// The steps left in a context (up to `most` and one), found by spending them.
uint64_t StepsLeft(CMatchContext &context, uint64_t most) {
  uint64_t count = 0;
  while (count <= most && context.Spend()) ++count;
  return count;
}

// Patterns of one unit of a set followed by items taking units greedily, none of which must
// take one, and patterns just short of that shape.
struct UnitLedCase {
  const char *name;
  const char16_t *pattern;
  bool led;  // whether its matches are found without a search
};
const UnitLedCase kUnitLedCases[] = {
    // the shape
    {"one stop", u"[.!?]", true},
    {"a stop and a quote", u"[.!?][\"')]?", true},
    {"a stop and closing marks", u"[\\.!?\u2026][\u00bb\u2019\u201d\u203a\"'\\p{Pe}\\u0002\u00b9\u00b2\u00b3]*", true},
    {"one literal unit", u"\\u2026", true},
    {"stops, spaces or closing marks", u"[.?!][\\s\\p{Pe}\\p{Pf}\\]\\}\\)]*", true},
    {"marks, then spaces", u"[.?!][\\p{Pe}\\p{Pf}\"']*\\s*", true},
    {"bounded items after the head", u"x[a-c]{0,2}[.]{0,1}\\s*", true},
    {"items taking the head's units", u"\\.[.!]*\"?", true},
    {"a head of every unit but a few", u"[^a-z ][\"]?", true},
    {"a literal after the head", u"\\.x*", true},
    // just short of it
    {"the head repeats", u"[.!?]+[\"]*", false},
    {"the head may be missing", u"[.!?]?[\"]", false},
    {"a later item must take a unit", u"[.!?][\"]", false},
    {"a later item must take two", u"[.!?][\"]{1,2}", false},
    {"a lazy item", u"[.!?][\"]*?", false},
    {"an assertion first", u"\\b[.!?]", false},
    {"an assertion after the head", u"[.!?]\\s*\\b", false},
    {"a group", u"[.!?](\"|')*", false},
    {"a string", u"\\.\\.", false},
    {"anchored", u"^[.!?]\"*", false},
};

// Matches of the patterns of that shape, found by their heads, are those the search finds, at
// every place of several texts and with every small step budget: the same match, or giving up
// with the same steps left. The search takes the fast path and the plain one.
TEST(SplitPaths, UnitLedMatchesAreThoseTheSearchFinds) {
  for (const UnitLedCase &c : kUnitLedCases) {
    std::u16string p(c.pattern);
    std::shared_ptr<const CRegex> regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << c.name;
    std::shared_ptr<const CUnitLed> led = CUnitLed::Of(*regex);
    ASSERT_EQ(led != nullptr, c.led) << c.name;
    if (!led) continue;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      std::u16string text = SeededText(seed, u"... x.abc. xab.\u201d\u201d ?!\"");
      UINT n = static_cast<UINT>(text.size());
      for (UINT from = 0; from <= n; ++from) {
        auto where = [&] { return std::string(c.name) + " from " + std::to_string(from) + ", seed " + std::to_string(seed); };
        UINT x = led->Head().Next(text.data(), n, from);
        for (uint64_t budget : {uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{4}, uint64_t{5}, uint64_t{6},
                                uint64_t{8}, uint64_t{11}, uint64_t{16}, uint64_t{40}}) {
          CMatchContext searched(budget), direct(budget);
          UINT a = 0, b = 0, end = 0;
          SearchResult expected = regex->Search(text.data(), n, from, searched, &a, &b);
          SearchResult actual = x >= n ? SearchResult::kNone
                                : led->End(text.data(), n, x, direct, &end) ? SearchResult::kFound
                                                                            : SearchResult::kAborted;
          ASSERT_EQ(actual, expected) << where() << " with " << budget << " steps";
          if (actual == SearchResult::kFound) {
            ASSERT_EQ(x, a) << where();
            ASSERT_EQ(end, b) << where();
          }
          ASSERT_EQ(StepsLeft(direct, budget), StepsLeft(searched, budget)) << where() << " with " << budget << " steps";
        }
        // With room enough, the plain search finds the same.
        CMatchContext plain(CMatchContext::StepsForText(n), true), direct(CMatchContext::StepsForText(n));
        UINT a = 0, b = 0, end = 0;
        SearchResult expected = regex->Search(text.data(), n, from, plain, &a, &b);
        ASSERT_EQ(x < n ? SearchResult::kFound : SearchResult::kNone, expected) << where();
        if (x >= n) continue;
        ASSERT_TRUE(led->End(text.data(), n, x, direct, &end)) << where();
        ASSERT_EQ(x, a) << where();
        ASSERT_EQ(end, b) << where();
        ASSERT_EQ(led->Reach(text.data(), n, x), end) << where();  // counted without steps alike
      }
    }
  }
}

// The same patterns as break rules, alone, with exceptions, and with a rule sharing the
// pattern, with afterbreaks of single units (counted directly), afterbreaks that begin with a
// few units, that may begin with any, that match rarely or never, and none: the fast path's
// segments are the plain path's.
TEST(SplitPaths, UnitLedBreakRulesGiveThePlainPathsSegments) {
  const char16_t *const kAfters[] = {u"\\s",   u"\\s+\\p{Lu}",         u"\\u2026", u"", u"\\s+(A|It|The)\\s",
                                     u"[a-z]*", u"\\p{Lu}[^\\p{Lu}]", u"."};
  for (const UnitLedCase &c : kUnitLedCases) {
    for (const char16_t *after : kAfters) {
      const RuleList kSets[] = {
          {{c.pattern, after, 1}},
          {{u"\\b(Mr|Dr|e\\.g)\\.", u"\\s", 0}, {u"[.?!]\\s*", u"\\p{Ll}", 0}, {c.pattern, after, 1},
           {u"\\n", u"", 1}},
          {{c.pattern, after, 1}, {c.pattern, u"\\s*\\p{Lu}", 1}, {u"[a-z]", u"\\.", 1}},
      };
      for (const RuleList &set : kSets) {
        CTextPool names;
        std::vector<RuleItem> fastItems, plainItems;
        CRuleSet fast = Compiled(set, false, names, fastItems);
        CRuleSet plain = Compiled(set, true, names, plainItems);
        for (uint32_t seed = 1; seed <= 4; ++seed) {
          std::u16string text = seed % 2 ? MixedText(seed, 30 + 30 * seed) : Generate(seed, 30 + 40 * seed);
          std::u16string a(after);
          ExpectSameSegments(fast, plain, text, ::testing::Message() << c.name << " || " << std::string(a.begin(), a.end()) << ", seed " << seed);
        }
      }
    }
  }
}

// Break rules led by one unit whose walk is read at the head places directly (the afterbreak
// counted there), among them rules whose matches or afterbreak matches hold head units the
// walk must pass over, and rules whose afterbreak is asked of the matcher: alone, written
// alike, among exception rules and with a rule whose places are gathered, on generated texts,
// parts of them beginning anywhere, and texts of heads next to each other, at the text's edges
// and right after an afterbreak match.
TEST(SplitPaths, UnitLedWalksReadAtTheirHeadsAgree) {
  struct Case {
    const char *name;
    const char16_t *before;
    const char16_t *after;
  };
  const Case kCases[] = {
      {"a stop, spaces", u"[.!?]", u"\\s+"},
      {"a stop, spaces, a capital", u"[.?!\u2026]", u"\\s+\\p{Lu}"},
      {"a stop and closing marks, a space", u"[\\.\u2026][\u00bb\u2019\u201d\"']*", u"\\s"},
      {"a stop and one mark, a capital and no capital", u"[\\.!?\u2026]['\"\\p{Pe}]?", u"\\p{Lu}[^\\p{Lu}.!?]"},
      {"a stop, a boundary and a capital", u"[.!?]", u"\\b\\p{Lu}"},
      {"a stop, what may be empty", u"[.!?]\\)*", u"[a-z]*"},
      {"a line end, no afterbreak", u"\\n", u""},
      {"an ellipsis, brackets", u"\\u2026", u"\\s*[\\[\\{\\(]+\\s*"},
      {"a later item takes a head", u"[.!?][.!\"]*", u"\\s"},
      {"a head inside a match reaches further", u"[.!]a*\\.*", u"\\s"},
      {"the afterbreak holds a head", u"[.!?]", u"\\s*\\."},
      {"the afterbreak is a run holding heads", u"[.!?]", u"[\\s.!]+"},
      {"the afterbreak is any unit", u"[.!?]", u"."},
      {"the afterbreak is asked of the matcher", u"[.!?]", u"\\s+(A|It|The)\\s"},
  };
  const char16_t *const kTexts[] = {
      u".", u"..", u". . .", u".A", u".Ab. Cd.", u"a. B. C.", u"x.  Y!  Z?", u"a.\"B c.) d", u"\u2026 (x) \u2026(",
      u"!. ?.! A", u"Ab.\nCd.\n", u"\n\n.", u"It. It. The It", u"a.B.C.D", u"x\u2019. Y.\u201d Z", u"!.a b",
  };
  for (const Case &c : kCases) {
    const RuleList kSets[] = {
        {{c.before, c.after, 1}},
        {{c.before, c.after, 1}, {c.before, c.after, 1}, {u"[a-z]", u"\\.", 1}},
        {{u"\\b(Mr|Dr|e\\.g)\\.", u"\\s", 0}, {u"[.?!]\\s*", u"\\p{Ll}", 0}, {c.before, c.after, 1},
         {u"[.?!]", u"\\s+\\p{Lu}", 1}},
    };
    for (size_t set = 0; set < std::size(kSets); ++set) {
      std::string what = std::string(c.name) + ", set " + std::to_string(set);
      ExpectSplitsAgree(kSets[set], what, 8, 29);
      CTextPool names;
      std::vector<RuleItem> fastItems, plainItems;
      CRuleSet fast = Compiled(kSets[set], false, names, fastItems);
      CRuleSet plain = Compiled(kSets[set], true, names, plainItems);
      for (const char16_t *text : kTexts) {
        std::u16string t(text);
        ExpectSameSegments(fast, plain, text, ::testing::Message() << what << ": " << std::string(t.begin(), t.end()));
      }
    }
  }
}

// Afterbreak patterns of single units taken greedily, matched in one forward pass, whose match
// at a place is counted directly, and patterns just short of that shape: at every place of
// several texts and with every small step budget, the same answer as the matcher's, with the
// same steps left.
TEST(SplitPaths, CountedMatchesAreTheMatchersAtEveryPlace) {
  struct Case {
    const char *name;
    const char16_t *pattern;
    bool counted;
  };
  const Case kCases[] = {
      // the shape
      {"one space", u"\\s", true},
      {"spaces", u"\\s+", true},
      {"a capital, then no capital", u"\\p{Lu}[^\\p{Lu}]", true},
      {"spaces and a capital", u"\\s+\\p{Lu}", true},
      {"one or two spaces and a capital", u"\\s\\s?\\p{Lu}", true},
      {"may take nothing", u"[a-z]*", true},
      {"may take nothing, two items", u"x*\\s?", true},
      {"a literal unit first", u"\\u00a9\\s*[0-9]{4}", true},
      {"bounded runs", u"[ab]{2,3}c*\\.{0,2}", true},
      {"optional spaces, then a capital", u"\\s*\\p{Lu}", true},
      {"an item that takes nothing", u"a{0}[b.]?", true},
      // just short of it
      {"two literal units first", u"ab", false},
      {"a group", u"\\s+(A|The)\\s", false},
      {"an assertion", u"\\b\\s", false},
      {"anchored", u"^\\s", false},
      {"a lazy item", u"\\s*?x", false},
      {"the end of the text", u"\\s*$", false},
      {"a run giving back a unit", u"\\s*\\s", false},
  };
  for (const Case &c : kCases) {
    std::u16string p(c.pattern);
    std::shared_ptr<const CRegex> regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << c.name;
    std::shared_ptr<const CUnitSteps> steps = CUnitSteps::Of(*regex);
    ASSERT_EQ(steps != nullptr, c.counted) << c.name;
    if (!steps) continue;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      std::u16string text = SeededText(seed, u"  \u00a9 2024 aab abbcc.. \u00a92024 Xx");
      UINT n = static_cast<UINT>(text.size());
      for (UINT pos = 0; pos <= n; ++pos) {
        auto where = [&] { return std::string(c.name) + " at " + std::to_string(pos) + ", seed " + std::to_string(seed); };
        for (uint64_t budget : {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{4}, uint64_t{5},
                                uint64_t{6}, uint64_t{7}, uint64_t{9}, uint64_t{12}, uint64_t{40}}) {
          CMatchContext matched(budget), counted(budget);
          UINT a = 0, b = 0;
          SearchResult expected = regex->MatchHere(text.data(), n, pos, matched, &a);
          SearchResult actual = steps->MatchHere(text.data(), n, pos, counted, &b);
          ASSERT_EQ(actual, expected) << where() << " with " << budget << " steps";
          ASSERT_EQ(b, a) << where() << " with " << budget << " steps";
          ASSERT_EQ(StepsLeft(counted, budget), StepsLeft(matched, budget)) << where() << " with " << budget << " steps";
        }
        // With room enough, the plain matcher finds the same.
        CMatchContext plain(CMatchContext::StepsForText(n), true), counted(CMatchContext::StepsForText(n));
        UINT a = 0, b = 0;
        ASSERT_EQ(steps->MatchHere(text.data(), n, pos, counted, &b), regex->MatchHere(text.data(), n, pos, plain, &a))
            << where();
        ASSERT_EQ(b, a) << where();
      }
    }
  }
}

// Patterns of a run of units of a set followed by items none of which takes one of them, one
// of them taken at least once, and patterns just short of that shape.
struct WordLedCase {
  const char *name;
  const char16_t *pattern;
  bool word;  // whether its matches are found from the units of the item taken at least once
};
const WordLedCase kWordLedCases[] = {
    // the shape
    {"word, marks, stops, marks", u"\\w+[\\p{Pe}\\p{Po}\"]*[.?!]+[\\p{Pe}\\p{Po}\"]*", true},
    {"word, marks, colons, marks", u"\\w+[\\p{Pe}\\p{Po}\"]*[:]+[\\p{Pe}\\p{Po}\"]*", true},
    {"word, quotes, spaces, stops", u"[\\p{Ll}\\p{Lu}\\p{Nd}]+\\s*[\u2018\u201c\"]*\\s*[\\.!?]+\\s*[\u2018\u201c\"]*", true},
    {"letters, one stop", u"[a-z]+\\.", true},
    {"letters, two stops at least", u"[a-z]+[.!]{2,}\"*", true},
    {"letters, bounded marks, a stop", u"[a-z]+[\"']{0,2}[.?]\\)?", true},
    {"letters, a stop that gives back", u"[a-z]+[.!]*!", true},
    {"digits, a literal stop, spaces", u"\\d+\\.\\s*", true},
    {"two letters at least, a stop, marks", u"\\p{Ll}{2,}[.?!][\\p{Pe}\\p{Pf}\"']{0,3}", true},
    {"three letters at least, stops, marks", u"[a-z]{3,}[.!]+[\"')]*", true},
    // just short of it
    {"the run is bounded", u"[a-z]{1,3}[.?!]+", false},
    {"the run may be empty", u"[a-z]*[.?!]+", false},
    {"a later item takes the run's units", u"[a-z]+[a-z.]*[.?!]", false},
    {"nothing after the run must be taken", u"[a-z]+[.?!]*", false},
    {"an assertion at the end", u"[a-z]+[.?!]+\\b", false},
    {"a group", u"[a-z]+(\\.|!)+", false},
    {"the key units are letters", u"[0-9]+[a-z]+", false},
    {"two items after the run must take units", u"\\p{Ll}{2,}[.?!][\\p{Pe}\\p{Pf}\"']{0,3}[0-9]{1,2}", false},
    {"digits, a letter, a stop", u"\\d+[a-z]\\.", false},
};

// At every place after a unit of the run's set and before one that is not, what the items
// after the run match there is what the matcher finds at every place of the run before it
// that leaves the run's least units (and none before those).
TEST(SplitPaths, WordLedMatchesEndAsTheMatchersInTheirRun) {
  for (const WordLedCase &c : kWordLedCases) {
    std::u16string p(c.pattern);
    std::shared_ptr<const CRegex> regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << c.name;
    std::shared_ptr<const CWordLed> word = CWordLed::Of(*regex);
    ASSERT_EQ(word != nullptr, c.word) << c.name;
    if (!word) continue;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      std::u16string text = SeededText(seed, u"ab.. cd!! x.\"y.) z!.! w:: ab'.\u201c 1. 22.  a!!! x.1 ab.12 abc!5 d!\"7");
      UINT n = static_cast<UINT>(text.size());
      for (UINT w = 1; w < n; ++w) {
        if (!word->Word(text[w - 1]) || word->Word(text[w])) continue;
        UINT end = 0;
        SearchResult rest = word->Rest(text.data(), n, w, &end);
        ASSERT_NE(rest, SearchResult::kAborted) << c.name;
        for (UINT s = w; s-- > 0 && word->Word(text[s]);) {
          CMatchContext plain(CMatchContext::StepsForText(n), true);
          UINT size = 0;
          SearchResult found = regex->MatchAt(text.data(), n, s, plain, &size);
          ASSERT_NE(found, SearchResult::kAborted) << c.name;
          ASSERT_EQ(found == SearchResult::kFound && size > 0, rest == SearchResult::kFound && w - s >= word->Least())
              << c.name << " at " << s << ", seed " << seed;
          if (w - s < word->Least()) continue;
          if (rest == SearchResult::kFound) {
            ASSERT_EQ(s + size, end) << c.name << " at " << s << ", seed " << seed;
          }
        }
      }
    }
  }
}

// The same patterns as break rules, alone, among exceptions and with rules sharing their stops,
// with afterbreaks that begin with units the last items take, that do not, that match rarely
// and none: on generated texts, parts of them beginning anywhere (inside runs of stops too) and
// texts of runs of stops and marks next to words, at the text's edges and right after an
// afterbreak's match that ends inside such a run.
TEST(SplitPaths, WordLedBreakRulesGiveThePlainPathsSegments) {
  const char16_t *const kAfters[] = {u"\\s+\\P{Ll}", u"\\s", u"", u"\\s*\\p{Lu}", u"[.!\"]*\\s", u"\\u2026", u"."};
  const char16_t *const kTexts[] = {
      u".", u"a.", u"a. B", u".a. B", u"ab.. Cd!!  x", u"a.\"b.) C! d", u"x!.! Y:: z", u"1. 22. 333.",
      u"ab.\u201c Cd'. E", u"a!!!", u"!!a!! B", u"a.b.c. D.E", u"a. .b. C", u"w:: x: Y :Z", u"x.1 A ab.12 B",
      u"abc!5  C d!\"7 E", u"a.1. B"};
  for (const WordLedCase &c : kWordLedCases) {
    if (!c.word) continue;
    for (const char16_t *after : kAfters) {
      const RuleList kSets[] = {
          {{c.pattern, after, 1}},
          {{u"\\b(Mr|Dr|e\\.g)\\.", u"\\s", 0}, {u"[.?!]\\s*", u"\\p{Ll}", 0}, {c.pattern, after, 1},
           {u"\\n", u"", 1}},
          {{c.pattern, after, 1}, {u"[.!?]", u"[.!]", 1}, {c.pattern, after, 1}, {u"[a-z]", u"\\.", 1}},
      };
      std::u16string a(after);
      for (size_t set = 0; set < std::size(kSets); ++set) {
        std::string what = std::string(c.name) + " || " + std::string(a.begin(), a.end()) + ", set " + std::to_string(set);
        ExpectSplitsAgree(kSets[set], what, 6, 23);
        CTextPool names;
        std::vector<RuleItem> fastItems, plainItems;
        CRuleSet fast = Compiled(kSets[set], false, names, fastItems);
        CRuleSet plain = Compiled(kSets[set], true, names, plainItems);
        for (uint32_t seed = 1; seed <= 3; ++seed) {
          std::u16string mixed = MixedText(seed, 40 + 40 * seed);
          ExpectSameSegments(fast, plain, mixed, ::testing::Message() << what << ", seed " << seed);
        }
        for (const char16_t *text : kTexts) {
          std::u16string t(text);
          ExpectSameSegments(fast, plain, text, ::testing::Message() << what << ": " << std::string(t.begin(), t.end()));
        }
      }
    }
  }
}

// Afterbreak patterns beginning with a run of one unit set and going on with units none of
// which is of that set, and patterns just short of that shape.
struct RunGateCase {
  const char *name;
  const char16_t *pattern;
  bool gated;  // whether places where it cannot match are told before matching
  bool paired = false;  // whether the two units after the run are read
};
const RunGateCase kRunGateCases[] = {
    // the shape
    {"spaces, then words", u"\\s+(A|At|However|I|In|It|The|There)\\s", true, true},
    {"spaces, then words with units beyond ASCII", u"\\s+(\u00c9t|A\u00e9|I|\u00c9)\\s", true, true},
    {"spaces, a unit that may be missing, then two", u"\\s+x?[A-Z][a-z]", true, true},
    {"spaces, then a word of one unit or a string", u"\\s+(A|Bc|\\bD)d", true, true},
    {"spaces, then digits", u"\\s+\\d{2,4}", true, true},
    {"spaces, then a capital", u"\\s+\\p{Lu}", true},
    {"spaces, marks that may be missing, a capital", u"\\s+['\"\\p{Pi}\\(]*\\p{Lu}", true},
    {"a bounded run", u"\\s{1,2}[A-Z]", true},
    {"two spaces at least", u"\\s{2,}[A-Z]", true},
    {"a lazy run", u"\\s+?[A-Z]x", true, true},
    {"an assertion after the run", u"\\s+\\b[A-Z]", true},
    {"a repeated group after the run", u"[ \\t]+(\\d|[A-Z])+", true},
    {"digits, then a string", u"\\d+ab", true, true},
    {"a literal run, then a set", u"x+[.!]", true},
    {"a negated set, then spaces", u"[^\\s]+\\s", true},
    // just short of it
    {"what follows may take nothing", u"\\s+[A-Z]*", false},
    {"what follows may begin with the run's units", u"\\s+[\\sA-Z]", false},
    {"what follows takes spaces too", u"\\s+\\P{Ll}", false},
    {"the run may take nothing", u"\\s*\\p{Lu}", false},
    {"an assertion first", u"\\b\\s+[A-Z]", false},
    {"the run alone", u"\\s+", false},
    {"any unit after the run", u"\\s+.", false},
    {"a group first", u"(\\s)+[A-Z]", false},
    {"alternatives", u"\\s+[A-Z]|x", false},
    {"anchored", u"^\\s+[A-Z]", false},
};

// Where the gate says a pattern of that shape cannot match, the matcher finds no match there:
// at every place of several texts, with the plain matcher and the fast one. The gate also lets
// places through, so that the splits below see both answers.
TEST(SplitPaths, RunGatesRejectOnlyWhereNoMatchBegins) {
  for (const RunGateCase &c : kRunGateCases) {
    std::u16string p(c.pattern);
    std::shared_ptr<const CRegex> regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << c.name;
    std::shared_ptr<const CRunGate> gate = CRunGate::Of(*regex);
    ASSERT_EQ(gate != nullptr, c.gated) << c.name;
    if (!gate) continue;
    EXPECT_EQ(gate->ReadsTwo(), c.paired) << c.name;
    size_t rejected = 0, passed = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      std::u16string text = SeededText(
          seed, u" A  At\tIt  Itx \u2028The. \u201cX 12ab 1ab xx! x+. \"B 9A 5 Z  Ax Ib Th \u00c9t \u00c9 A\u00e9 Ad Bcd xAb Dd 1a2 ");
      UINT n = static_cast<UINT>(text.size());
      for (UINT pos = 0; pos <= n; ++pos) {
        if (!gate->Rejects(text.data(), n, pos)) {
          ++passed;
          continue;
        }
        ++rejected;
        for (bool reference : {true, false}) {
          CMatchContext context(CMatchContext::StepsForText(n), reference);
          UINT size = 0;
          ASSERT_EQ(regex->MatchHere(text.data(), n, pos, context, &size), SearchResult::kNone)
              << c.name << " at " << pos << ", seed " << seed;
        }
      }
    }
    EXPECT_GT(rejected, 0u) << c.name;
    EXPECT_GT(passed, 0u) << c.name;
  }
}

// Rules with those afterbreaks, as breaks led by stops or by words and as exceptions among
// them, split generated texts and parts of them as the plain path does.
TEST(SplitPaths, RulesWithGatedAfterbreaksGiveThePlainPathsSegments) {
  for (const RunGateCase &c : kRunGateCases) {
    const RuleList kSets[] = {
        {{u"[.!?]", c.pattern, 1}},
        {{u"\\w+[.!?]+\"?", c.pattern, 1}, {u"\\b(Mr|Dr|e\\.g)\\.", c.pattern, 0}, {u"[.!?]", u"\\s", 1}},
        {{u"\\b(Mr|Dr)\\.", u"\\s", 0}, {u"(\\.|!)+", c.pattern, 1}, {u"[a-z]\\.", c.pattern, 0}},
    };
    for (size_t set = 0; set < std::size(kSets); ++set)
      ExpectSplitsAgree(kSets[set], std::string(c.name) + ", set " + std::to_string(set), 6, 23);
  }
}

// Afterbreak patterns of a run of one set's units and one unit of another, and patterns just
// short of that shape.
struct RunThenCase {
  const char *name;
  const char16_t *pattern;
  bool counted;  // whether its match is counted without the matcher
};
const RunThenCase kRunThenCases[] = {
    // the shape
    {"spaces, then no lowercase letter", u"\\s+\\P{Ll}", true},
    {"spaces that may be missing, then a capital", u"\\s*\\p{Lu}", true},
    {"spaces, then a space or a capital", u"\\s+[\\sA-Z]", true},
    {"a bounded run, then a letter", u"\\s{1,2}[a-z]", true},
    {"two spaces at least, then any unit", u"\\s{2,}.", true},
    {"a fixed run, then a unit of it", u"x{2}x", true},
    {"letters, then a digit", u"[a-z]+\\d", true},
    {"a literal run, then a mark", u"\\.+[.!\"]", true},
    {"an optional mark, then a letter", u"\"?[A-Za-z]", true},
    // just short of it
    {"a lazy run", u"\\s+?\\P{Ll}", false},
    {"the second item repeats", u"\\s+\\P{Ll}+", false},
    {"the second item may be missing", u"\\s+\\P{Ll}?", false},
    {"three items", u"\\s+\\P{Ll}x", false},
    {"an assertion after the run", u"\\s+\\b", false},
    {"a group second", u"\\s+(a|B)", false},
    {"one item", u"\\s+", false},
    {"anchored", u"^\\s+\\P{Ll}", false},
};

// For each pattern of `cases` that `Of` counts (and only those the case says it does), the
// counted match is the matcher's at every place of several texts ending with `tail` (the plain
// and the fast matcher alike).
template <class Counted, size_t N>
void ExpectCountedMatchesAgree(const RunThenCase (&cases)[N], const char16_t *tail) {
  for (const RunThenCase &c : cases) {
    std::u16string p(c.pattern);
    std::shared_ptr<const CRegex> regex = CRegex::Compile(p.data(), static_cast<UINT>(p.size()));
    ASSERT_TRUE(regex) << c.name;
    std::shared_ptr<const Counted> counted = Counted::Of(*regex);
    ASSERT_EQ(counted != nullptr, c.counted) << c.name;
    if (!counted) continue;
    size_t found = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      std::u16string text = SeededText(seed, tail);
      UINT n = static_cast<UINT>(text.size());
      for (UINT pos = 0; pos <= n; ++pos) {
        UINT size = 0;
        bool matched = counted->MatchHere(text.data(), n, pos, &size);
        found += matched;
        for (bool reference : {true, false}) {
          CMatchContext context(CMatchContext::StepsForText(n), reference);
          UINT expected = 0;
          SearchResult r = regex->MatchHere(text.data(), n, pos, context, &expected);
          ASSERT_NE(r, SearchResult::kAborted) << c.name;
          ASSERT_EQ(matched, r == SearchResult::kFound) << c.name << " at " << pos << ", seed " << seed;
          ASSERT_EQ(size, expected) << c.name << " at " << pos << ", seed " << seed;
        }
      }
    }
    EXPECT_GT(found, 0u) << c.name;
  }
}

// The counted match is the matcher's at every place of several texts.
TEST(SplitPaths, CountedRunsThenAUnitMatchAsTheMatcher) {
  ExpectCountedMatchesAgree<CRunThen>(kRunThenCases, u" a  B\t\tc  \u00a0 D xxx xxxx x ab1 ..\" ...! \"Q \"1   ");
}

// Rules with those afterbreaks, as breaks led by stops or by words and as exceptions among
// them, split generated texts and parts of them as the plain path does.
TEST(SplitPaths, RulesWithCountedAfterbreaksGiveThePlainPathsSegments) {
  for (const RunThenCase &c : kRunThenCases) {
    const RuleList kSets[] = {
        {{u"\\w+[\\p{Pe}\\p{Po}\"]*[.?!]+[\\p{Pe}\\p{Po}\"]*", c.pattern, 1}},
        {{u"[.!?]", c.pattern, 1}, {u"\\b(Mr|Dr|e\\.g)\\.", c.pattern, 0}, {u"\\w+[.!?]+", u"\\s", 1}},
        {{u"\\b(Mr|Dr)\\.", u"\\s", 0}, {u"(\\.|!)+", c.pattern, 1}, {u"[a-z]\\.", c.pattern, 0}},
    };
    for (size_t set = 0; set < std::size(kSets); ++set)
      ExpectSplitsAgree(kSets[set], std::string(c.name) + ", set " + std::to_string(set), 6, 23);
  }
}

// Runs, then one of a few words (the group keeps the first that matches), then a unit: the
// shapes counted without the matcher and those just short of them.
const RunThenCase kRunWordsCases[] = {
    // the shape
    {"spaces, sentence starts, a space", u"\\s+(A|At|He|How|However|I|In|It|The|There|They)\\s", true},
    {"a word that begins a later one first", u"\\s+(The|They|Th)\\s", true},
    {"nothing after the words", u"\\s+(Mr|Dr|St)", true},
    {"a bounded run, words of one unit", u"\\s{1,2}(x|Q|\\.)[a-z]", true},
    {"a fixed run", u"\"{2}(ab|a)\\p{Lu}", true},
    {"words written as a unit and a text", u"\\s+(a|bc)d", true},
    // just short of it
    {"a word beginning with a unit of the run", u"\\s+(A| B)\\s", false},
    {"a class in a word", u"\\s+(A|[Bb]e)\\s", false},
    {"an optional word", u"\\s+(A|B)?\\s", false},
    {"the run may be missing", u"\\s*(A|B)\\s", false},
    {"a lazy run", u"\\s+?(A|B)\\s", false},
    {"something else after the unit", u"\\s+(A|B)\\s\\s", false},
    {"a repeated unit after the words", u"\\s+(A|B)\\s+", false},
    {"an empty word", u"\\s+(A|)\\s", false},
};

// The counted match is the matcher's at every place of several texts.
TEST(SplitPaths, RunsThenWordsMatchAsTheMatcher) {
  ExpectCountedMatchesAgree<CRunWords>(
      kRunWordsCases, u" The x  They  Th  However, How  I  In\tIt\nA  At x\"\"abQ \"\"aX  bcd ad x.y xa  Qb  .c");
}

// Break rules led by a stop whose afterbreak is of that shape are walked at their stops
// directly; as exceptions and after other leads they are matched where the walks ask.
TEST(SplitPaths, RulesWithWordAfterbreaksGiveThePlainPathsSegments) {
  const std::u16string text = u" The x. They y! Th. However, z? How  I. In\tIt.\nA. At x. Mr. Dr  St.";
  for (const RunThenCase &c : kRunWordsCases) {
    if (!c.counted) continue;
    const RuleList kSets[] = {
        {{u"[.!?]", c.pattern, 1}, {u"\\.", u"\\s", 1}},
        {{u"\\b(Mr|Dr)\\.", c.pattern, 0}, {u"[.!?]+", c.pattern, 1}, {u"\\w+[.!?]+", u"\\s", 1}},
        {{u"\\w+[\\p{Pe}\\p{Po}\"]*[.?!]+[\\p{Pe}\\p{Po}\"]*", c.pattern, 1}, {u"\\s", u"", 1}},
    };
    for (size_t set = 0; set < std::size(kSets); ++set) {
      const std::string what = std::string(c.name) + ", set " + std::to_string(set);
      ExpectSplitsAgree(kSets[set], what, 6, 23);
      ExpectSuffixesAgree(kSets[set], text, what);
    }
  }
}

// In a long text, break rules led by the same stops are read together at the list of those
// stops: with and without afterbreaks, written alike, ending early (an afterbreak found
// nowhere), led by a set within the others' and among exceptions.
TEST(SplitPaths, WalksLedByTheSameStopsReadTogetherAgree) {
  // (Each led by a unit and taking a varying number: a pattern of one unit is listed instead.)
  const Rule kStop = {u"[.!?]\"*", u"\\s", 1}, kQuoted = {u"[.!?][\"\u201d)]*", u"\\s+\\p{Lu}", 1},
             kBare = {u"[.!?])*", u"", 1}, kNowhere = {u"[.!?]\u201d*", u"\u00A9", 1},
             kWords = {u"[.!?]\"?", u"\\s(Mr|Smith|Xx)\\s", 1}, kWithin = {u"[.?]\u201d*", u"[a-z]", 1},
             kTitles = {u"\\b(Mr|Dr)\\.", u"\\s", 0}, kSpaced = {u"[.!?]", u"\\s\\s", 0};
  const RuleList kSets[] = {
      {kStop, kQuoted, kQuoted},
      {kQuoted, kNowhere, kStop, kWords},
      {kBare, kStop, kWithin, kQuoted},
      {kTitles, kStop, kQuoted, kWords, kWithin, kSpaced},
      {kNowhere, kNowhere, kWords, kTitles},
      {kTitles, {u"\\bMr\\.", u"\\s", 0}, kQuoted, kQuoted, kStop},
  };
  std::u16string text;
  for (uint32_t seed = 1; text.size() < 6000; ++seed) text += Generate(seed, 300);
  for (size_t set = 0; set < std::size(kSets); ++set) {
    CTextPool names;
    std::vector<RuleItem> fastItems, plainItems;
    CRuleSet fast = Compiled(kSets[set], false, names, fastItems);
    CRuleSet plain = Compiled(kSets[set], true, names, plainItems);
    ExpectSameSegments(fast, plain, text, ::testing::Message() << "set " << set);
    ExpectSameSegments(fast, plain, text.substr(1), ::testing::Message() << "set " << set << " from 1");
  }
}

}  // namespace
}  // namespace srx
