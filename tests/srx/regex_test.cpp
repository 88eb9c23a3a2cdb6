// The pattern syntax and matching rules, as one table of pattern, text and first match.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "srxregex.h"

namespace srx {
namespace {

// The first match as "start-end", "none", or "error" when the pattern does not compile.
std::string FirstMatch(std::u16string_view pattern, std::u16string_view text) {
  auto regex = CRegex::Compile(pattern.data(), static_cast<UINT>(pattern.size()));
  if (!regex) return "error";
  CMatchContext context(CMatchContext::StepsForText(static_cast<UINT>(text.size())));
  UINT start = 0, stop = 0;
  switch (regex->Search(text.data(), static_cast<UINT>(text.size()), 0, context, &start, &stop)) {
    case SearchResult::kFound:
      return std::to_string(start) + "-" + std::to_string(stop);
    case SearchResult::kNone:
      return "none";
    default:
      return "aborted";
  }
}

struct Case {
  const char16_t *pattern;
  const char16_t *text;
  const char *expected;
};

const Case kSyntax[] = {
    // literals, strings, white space and comments
    {u"abc", u"xxabc", "2-5"},
    {u"a b", u"ab a b", "3-6"},
    {u"a\tb\r\nc", u"abc", "0-3"},
    {u"ab/* note */c", u"abc", "0-3"},
    {u"ab// note\nc", u"abc", "0-3"},
    {u"1/2", u"1/2 12", "4-6"},
    {u"1\\/2", u"1/2", "0-3"},
    {u"a]", u"a]", "0-2"},
    // quantifiers on the last unit of a run
    {u"ab*", u"abbb", "0-4"},
    {u"ab+c", u"ac abbc", "3-7"},
    {u"colou?r", u"color", "0-5"},
    {u"a{2}", u"a aa", "2-4"},
    {u"a{2,}", u"aaaa", "0-4"},
    {u"a{1,2}", u"aaa", "0-2"},
    {u"xa{,2}", u"xaaa", "0-3"},
    {u"a{3}", u"xaaa", "1-4"},
    {u"a+?", u"aaa", "0-1"},
    {u"a*?b", u"aab", "0-3"},
    {u"a++", u"aa", "0-2"},
    // errors
    {u"*a", u"a", "error"},
    {u"a||b", u"a", "error"},
    {u")", u"a", "error"},
    {u"a{", u"a", "error"},
    {u"}", u"a", "error"},
    {u"(a", u"a", "0-1"},
    // any, anchors, boundaries
    {u"a.c", u"a\nc", "0-3"},
    {u"^ab", u"ab ab", "0-2"},
    {u"^b", u"ab", "none"},
    {u"b$", u"ab\rb", "3-4"},
    {u"b$", u"ab\r\nx", "1-2"},
    {u"b\\z", u"ab b", "3-4"},
    {u".\\Z", u"abc", "1-2"},
    {u"\\bis\\b", u"this is", "5-7"},
    {u"\\Bis", u"this", "2-4"},
    {u"\\<a", u"ba a", "3-4"},
    {u"a\\>", u"ab a", "3-4"},
    // escapes
    {u"\\.", u"a.b", "1-2"},
    {u"\\u00e4", u"\u00e4", "0-1"},
    {u"\\x41", u"A", "0-1"},
    {u"\\x{1F600}", u"x\U0001F600", "1-3"},
    {u"\\U0001F600", u"\U0001F600", "0-2"},
    {u"\\0101", u"A", "0-1"},
    {u"\\t\\n", u"\t\n", "0-2"},
    {u"\\cA", u"\x01", "0-1"},
    {u"\\Qa.b\\E", u"axb a.b", "4-7"},
    {u"\\Qa*", u"aa*", "1-3"},
    {u"\\k", u"k", "0-1"},
    {u"\\u12", u"u12", "0-3"},
    // classes
    {u"\\d+", u"ab 123", "3-6"},
    {u"\\D", u"12a", "2-3"},
    {u"\\s", u"a\u00a0 b", "2-3"},
    {u"\\w+", u"_ab1_", "1-4"},
    {u"\\W", u"ab_", "2-3"},
    {u"\\p{Lu}", u"abC", "2-3"},
    {u"\\pL+", u"1aB2", "1-3"},
    {u"\\P{Ll}", u"abC", "2-3"},
    {u"\\p{}", u"a\u0378", "1-2"},
    {u"\\N{LATIN SMALL LETTER B}", u"abc", "1-2"},
    {u"\\N{LATIN SMALL LETTER}", u"abc", "none"},
    {u"\\N{}", u"abc", "none"},
    {u"\\N", u"Nabc", "none"},
    // bracket expressions
    {u"[abc]+", u"xcab", "1-4"},
    {u"[a-c]+", u"xbcd", "1-3"},
    {u"[c-a]+", u"xbcd", "1-3"},
    {u"[+-]", u"a-", "1-2"},
    {u"[-+]+", u"a+-", "1-3"},
    {u"[a-]", u"x-", "1-2"},
    {u"[^ab]", u"abc", "2-3"},
    {u"[^a\\d]", u"a1b", "2-3"},
    {u"[^\\s\\d]+", u" 1ab", "2-4"},
    {u"[\\d\\s]+", u"a1 2b", "1-4"},
    {u"[\\D]", u"1a", "1-2"},
    {u"[\\]]", u"a]", "1-2"},
    {u"[]a", u"a", "none"},
    {u"[:digit:]+", u"a12", "1-3"},
    {u"[[:upper:]]", u"aB]", "1-3"},
    {u"[:nope:]", u"n", "0-1"},
    {u"[\\u00e4\\x41]", u"xA", "1-2"},
    {u"[\\p{Lu}\\p{Nd}]+", u"aB1c", "1-3"},
    {u"[(ab)c]+", u"xabcab", "1-6"},
    {u"[^(ab)]", u"abc", "1-2"},
    // groups, alternation and back-references
    {u"(ab)+", u"xababa", "1-5"},
    {u"a|b|c", u"xxc", "2-3"},
    {u"(Mr|Mrs)\\.", u"Mrs.", "none"},
    {u"(Mrs|Mr)\\.", u"Mrs.", "0-4"},
    {u"(a|b)*c", u"abbac", "0-5"},
    {u"(a)\\1", u"a aa", "2-4"},
    {u"(a)\\2", u"a", "0-1"},
    {u"(a|)b", u"b", "0-1"},
    {u"(a*)*b", u"aab", "0-3"},
    {u"(a*)+", u"b", "none"},
    {u"\\w*", u"...", "none"},
    {u"[a]*", u"bbb", "none"},
    {u"(\\s*)*x", u"  x", "0-3"},
    // greedy counts step back; a fixed count may end at the end of the text
    {u"\\w+b", u"aaab", "0-4"},
    {u"\\w*x", u"aaaa", "none"},
    {u"a{2}", u"baa", "1-3"},
    // a run that may be empty after the first unit: the unit after a start may begin what
    // follows the run
    {u".a*b", u"zb", "0-2"},
    {u".a*b", u"zzb", "1-3"},
    {u".\u00ff*\u0dff", u".\u00ff*\u0dff", "2-4"},
};

// Named classes in their standard meanings, and characters beyond the BMP in brackets
// kept whole: a surrogate pair is one character there, matched as its two code units.
const Case kClassesAndWideCharacters[] = {
    {u"[:cntrl:]", u"ab\x01", "2-3"},
    {u"[:cntrl:]+", u"a\t\x7f\u0085b", "1-4"},
    {u"[:cntrl:]", u"a \u00a0", "none"},
    {u"[:space:]+", u"a\u00a0\u2003\n\u3000b", "1-5"},
    {u"[:space:]", u"x\u2028", "1-2"},
    {u"[:space:]", u"x\v", "1-2"},
    {u"[:graph:]+", u" \t a\u00e9\u4e01\U0001F600 ", "3-8"},  // an ideograph without a record of its own
    {u"[:graph:]", u" \u00a0\x01x", "3-4"},
    {u"[:graph:]", u" \xD83Dx", "2-3"},                     // half a pair is no character
    {u"[:print:]+", u"\x01" u"a b\u00a0c\x02", "1-6"},
    {u"[:print:]", u"\t\n", "none"},
    {u"[:print:]", u"\t\U0001F600", "1-3"},
    {u"[:xdigit:]+", u"xyz09afAF\uff21g", "3-10"},
    {u"[:xdigit:]+", u"\u0663\u0664", "0-2"},
    {u"[:xdigit:]", u"gG", "none"},
    {u"[\\U0001F600]", u"\uF600\U0001F600", "1-3"},
    {u"[\\U0001F600]+", u"\U0001F600\U0001F600", "0-4"},
    {u"[a\\U0001F600]+", u"xa\U0001F600a", "1-5"},
    {u"[\U0001F600]", u"\U0001F601\U0001F600", "2-4"},  // written as the character itself
    {u"[\\U0001F600-\\U0001F64F]+", u"\U0001F5FF\U0001F601\U0001F64F\U0001F650", "2-6"},
    {u"[\\U0001F3FF-\\U0001F401]", u"\U0001F3FE\U0001F400", "2-4"},   // across two high surrogates
    {u"[\\U00010000-\\U0010FFFF]", u"a\U00010000\U0010FFFF", "1-3"},
    {u"[\\u00ff-\\U00010001]+", u"a\u00ff\uFFFF\U00010001\U00010002", "1-5"},  // from the BMP beyond it
    {u"[^\\U0001F600]", u"\U0001F600a", "2-3"},
    {u"[^\\U0001F600]", u"\U0001F600\U0001F601", "2-4"},  // another character beyond the BMP, whole
    {u"[^\\U0001F600-\\U0001F64Fa]+", u"a\U0001F610\U0001F000b\U0001F650a", "3-8"},
    {u"[\\U00110041]", u"xA", "1-2"},  // past U+10FFFF: the low 16 bits, as outside brackets
};

void ExpectFirstMatches(std::span<const Case> cases) {
  for (const Case &c : cases) {
    std::u16string pattern(c.pattern), text(c.text);
    EXPECT_EQ(FirstMatch(pattern, text), c.expected) << "pattern " << std::string(pattern.begin(), pattern.end());
  }
}

TEST(Regex, SyntaxTable) { ExpectFirstMatches(kSyntax); }

TEST(Regex, NamedClassesAndCharactersBeyondTheBmp) { ExpectFirstMatches(kClassesAndWideCharacters); }

TEST(Regex, NestingDeeperThanTheLimitIsRefused) {
  std::u16string deep(200, u'(');
  deep += u'a';
  EXPECT_EQ(FirstMatch(deep, u"a"), "error");
  std::u16string shallow = std::u16string(20, u'(') + u"a" + std::u16string(20, u')');
  EXPECT_EQ(FirstMatch(shallow, u"a"), "0-1");
}

TEST(Regex, RunawayBacktrackingGivesUp) {
  std::u16string text(3000, u'a');
  EXPECT_EQ(FirstMatch(u"(a*)*a*a*a*a*a*a*a*a*b", text), "aborted");
}

TEST(Regex, LongAlternationsMatchWithoutDeepRecursion) {
  std::u16string pattern;
  for (int k = 0; k < 20000; ++k) pattern += u"x|";
  pattern += u"y";
  EXPECT_EQ(FirstMatch(pattern, u"aay"), "2-3");
}

}  // namespace
}  // namespace srx
