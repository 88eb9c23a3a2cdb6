// The fast segmentation path against the plain one (every rule searched alone, general matcher) on generated text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rules.h"
#include "srxregex.h"

namespace srx {
namespace {

// Text made of pieces that the rules below care about, in a reproducible order.
std::u16string Generate(uint32_t seed, size_t pieces) {
  static const char16_t *const kPieces[] = {
      u"Mr.", u"Dr.", u"e.g.", u"z.B.", u"p.", u"pp.", u"U.S.", u"etc.", u"Smith", u"came", u"\u00dcbersetzung",
      u"3.", u"12", u"1.250", u"5", u"Oktober", u"Mai", u"Januar", u".", u"...", u"?", u"!", u"?!", u"\"", u")",
      u"\u201d", u":", u" ", u" ", u" ", u"  ", u"\t", u"\n", u"\r\n", u"a", u"aa", u"ab", u"b", u"\u0663",
      u"Xx", u"x", u"-"};
  const size_t count = sizeof kPieces / sizeof kPieces[0];
  std::u16string text;
  uint32_t state = seed * 2654435761u + 1;
  for (size_t k = 0; k < pieces; ++k) {
    state = state * 1664525u + 1013904223u;
    text += kPieces[(state >> 8) % count];
  }
  return text;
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
};

std::vector<std::u16string> Segments(const CRuleSet &rules, const std::u16string &text, bool *ok) {
  CTextPool pool;
  std::vector<const WCHAR *> segments;
  *ok = rules.Split(text.data(), static_cast<UINT>(text.size()), pool, segments);
  return std::vector<std::u16string>(segments.begin(), segments.end());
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
      bool fastOk = false, plainOk = false;
      auto expected = Segments(plain, text, &plainOk);
      auto actual = Segments(fast, text, &fastOk);
      ASSERT_TRUE(plainOk);
      EXPECT_TRUE(fastOk);
      EXPECT_EQ(actual, expected) << "rule set " << set << ", seed " << seed;
    }
  }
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
      EXPECT_EQ(Segments(fast, part, &fastOk), Segments(plain, part, &plainOk)) << "seed " << seed << " at " << at;
    }
  }
}

CRuleSet Compiled(const RuleList &list, bool reference, CTextPool &names, std::vector<RuleItem> &items) {
  for (const Rule &rule : list) items.push_back({RuleItem::kRule, 0, names.Empty(), rule.before, rule.after, rule.breaks});
  return CompiledItems(items, reference);
}

// A rule that runs out of steps: the fast path must end as the plain one does, whether the
// rule is a break rule, an exception met while breaks are left, or one after all are cancelled.
TEST(SplitPaths, RulesThatGiveUpEndAsOnThePlainPath) {
  const char16_t *runaway = u"(a*)*a*a*a*a*a*a*a*a*b";
  struct Case {
    RuleList rules;
    bool ok;
  };
  const Case kCases[] = {
      {{{u"\\.", u"\\s", 1}, {runaway, u"", 1}}, false},
      {{{u"\\.", u"\\s", 1}, {runaway, u"", 0}}, false},
      {{{u"\\.", u"\\s", 1}, {u"x\\.", u"", 0}, {u"y\\.", u"", 0}, {runaway, u"", 0}}, true},
      {{{u"\\?", u"\\s", 1}, {runaway, u"", 0}}, true},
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
      std::u16string text = Generate(seed, 80) + u"Mr. Dr. e.g. pP. ms. Mrs. xx. xaab xb cab. aa. ab. Aa ABCDEFGH a.a.x Xx" +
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

// Each pattern's first match at every start, by both matching paths.
TEST(SplitPaths, MatchersAgreeAtEveryStart) {
  static const char16_t *const kPatterns[] = {
      u"\\bMr\\.", u"[.?!]+[\"\\)\\u201C\\u201D]*", u"\\s+(Januar|Mai|Oktober)", u"\\s+\\p{Lu}", u"^\\s*\\d+\\.",
      u"\\b\\d+\\.", u"\\d+\\d", u"a*ab", u"a*b*", u"\\w+?\\.", u"x{2,3}a", u"a{3,2}", u"\\b{0}a", u"a?\\b",
      u"[^ab]+b", u"(ab|a)b?", u"\\S+\\s", u".+\\.", u"a{0,2}a"};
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

}  // namespace
}  // namespace srx
