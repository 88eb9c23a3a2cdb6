// The pattern compiler: the tree it builds, its error texts and its bounds on hostile patterns.
#include <gtest/gtest.h>

#include <string>
#include "regex/rexparse.h"
#include "regex/rexprog.h"

namespace {

// Compiles small patterns and compares the resulting tree, field by field, with what each pattern
// should mean. Compile returns the tree, which owns its nodes, and Items gives the top-level
// sequence inside it, so a tree has to stay alive while its items are read. Faulty patterns also
// yield a tree; their errors go to the optional sink, which the error tests read as one text. The
// last test goes a step further and builds programs from the trees to check that their size stays
// bounded.
std::unique_ptr<RexTree> Compile(const std::u16string &pattern, IRexErrorSink *sink = nullptr) {
  auto tree = RexCompile(pattern.c_str(), static_cast<int>(pattern.size()), sink);
  // An ASSERT is not possible in a function that returns a value, so a null tree is reported here
  // and still handed to the caller.
  EXPECT_NE(nullptr, tree);
  return tree;
}

const std::vector<std::unique_ptr<RexNode>> &Items(const RexTree &tree) { return tree.expression->children; }

// Neighbouring characters become one literal item, but a quantifier binds to one character and
// splits the run: ab*c gives a, b* and c. Escapes, comments and a stray closing parenthesis do not
// split it, so (a)b)c has two items, the group and the rest.
TEST(RegexCompile, LiteralsMergeUnlessQuantified) {
  struct Case {
    const char16_t *pattern;
    size_t items;
  } cases[] = {
      {u"abc", 1}, {u"ab*c", 3}, {u"a{2}b", 2}, {u"a\\.b", 1}, {u"a)b", 1}, {u"(a)b)c", 2},
      {u"(?>ab)c", 1}, {u"(?i)x", 1}, {u"a//b", 1}, {u"a/*x*/b", 1}, {u"", 0}, {u"/* only */", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)));
    auto tree = Compile(c.pattern);
    EXPECT_EQ(c.items, Items(*tree).size());
  }
  EXPECT_EQ(u"ab", Items(*Compile(u"a/*x*/b"))[0]->text);
  // The rejected atomic group leaves no item behind, so the first item is already the c.
  EXPECT_EQ(u"c", Items(*Compile(u"(?>ab)c"))[0]->text);
}

// Pins how odd counts are read: an unclosed x{3 means exactly three, a missing lower bound is 0,
// x{a} means zero times, and a number too large for 31 bits is cut to 0x7FFFFFFF. A second
// modifier, as in a**, leaves the first one in force.
TEST(RegexCompile, Quantifiers) {
  struct Case {
    const char16_t *pattern;
    uint64_t min, max;
    bool lazy;
  } cases[] = {
      {u"a*", 0, kRexUnbounded, false}, {u"a+", 1, kRexUnbounded, false}, {u"a?", 0, 1, false},
      {u"a**", 0, kRexUnbounded, false}, {u"a*?", 0, kRexUnbounded, true}, {u"a*+", 0, kRexUnbounded, false},
      {u"x{a}", 0, 0, false},           {u"x{3", 3, 3, false},            {u"x{,2}", 0, 2, false},
      {u"x{2,}", 2, kRexUnbounded, false}, {u"x{2,5}?", 2, 5, true},     {u"x{ 4}", 4, 4, false},
      {u"x{99999999999999}", 0x7FFFFFFF, 0x7FFFFFFF, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)));
    auto tree = Compile(c.pattern);
    ASSERT_EQ(1u, Items(*tree).size());
    const RexNode &node = *Items(*tree)[0];
    EXPECT_EQ(c.min, node.min);
    EXPECT_EQ(c.max, node.max);
    EXPECT_EQ(c.lazy, node.lazy);
  }
}

TEST(RegexCompile, EscapesDecodeToCharacters) {
  struct Case {
    const char16_t *pattern;
    // A string object and not a pointer, because an expected text may contain U+0000: a pattern
    // that ends in a backslash gives a and U+0000, two units.
    std::u16string text;
  } cases[] = {
      {u"\\cA", std::u16string(1, 1)}, {u"\\x41", u"A"}, {u"\\x4G", std::u16string(u"\x04") + u"G"},
      {u"\\u00E4", u"\u00E4"}, {u"\\t\\n", u"\t\n"}, {u"\\c1", u"c1"}, {u"a\\/\\/b", u"a//b"},
      {u"a\\", std::u16string(u"a") + char16_t(0)},
  };
  for (const Case &c : cases) {
    auto tree = Compile(c.pattern);
    ASSERT_EQ(1u, Items(*tree).size());
    EXPECT_EQ(c.text, Items(*tree)[0]->text);
  }
}

TEST(RegexCompile, BracketClasses) {
  // The lambda returns a copy of the list, made before the temporary tree is destroyed.
  auto chars = [](const char16_t *pattern) { return Items(*Compile(pattern))[0]->chars; };
  // The list is sorted, so the hyphen (0x2D) comes before a (0x61) wherever it stood in the
  // pattern.
  EXPECT_EQ((std::vector<WCHAR>{u'-', u'a'}), chars(u"[a-]"));
  EXPECT_EQ((std::vector<WCHAR>{u'-', u'a'}), chars(u"[-a]"));
  // A reversed range is turned round and still covers all 26 letters.
  EXPECT_EQ(26u, chars(u"[z-a]").size());
  // \d leaves no single character to start from, so the range begins at U+0000 and runs to z,
  // 0x7A, which makes 123 characters.
  EXPECT_EQ(size_t{u'z'} + 1, chars(u"[\\d-z]").size());
  auto alpha = Compile(u"[[:ALPHA:]]");
  ASSERT_EQ(1u, Items(*alpha)[0]->items.size());
  EXPECT_EQ(0x4u, Items(*alpha)[0]->items[0].mask);
  auto range = Compile(u"[a-[:digit:]]");
  // The range is given up, but both of its sides stay: a as a character and the digits as a class
  // item. The hyphen is not added.
  EXPECT_EQ((std::vector<WCHAR>{u'a'}), Items(*range)[0]->chars);
  EXPECT_EQ(0x100u, Items(*range)[0]->items[0].mask);
  auto empty = Compile(u"[]a]");
  // A bracket directly after the opening one closes the class, which stays empty; what follows is
  // an item of its own.
  EXPECT_EQ(2u, Items(*empty).size());
  EXPECT_TRUE(Items(*empty)[0]->chars.empty());
}

TEST(RegexCompile, PropertiesAndBlocks) {
  struct Case {
    const char16_t *pattern;
    RexKind kind;
    WCHAR first, last;
    // The mask selects the bits of the value that count. For L these are the low four, and 0xE2 &
    // 0x0F is 0x02, so the value of Lu agrees with L there.
    BYTE value, mask;
  } cases[] = {
      {u"\\p{L}", RexKind::kProperty, 0, 0, 0x02, 0x0F}, {u"\\p{Lu}", RexKind::kProperty, 0, 0, 0xE2, 0xFF},
      {u"\\p{Nd}", RexKind::kProperty, 0, 0, 0x24, 0xFF}, {u"\\p{InGreek}", RexKind::kBlock, 0x370, 0x3FF, 0, 0},
      {u"\\p{InLatin}", RexKind::kBlock, 0x80, 0xFF, 0, 0}, {u"\\P{InBasic_Latin}", RexKind::kBlock, 0, 0x7F, 0, 0},
  };
  for (const Case &c : cases) {
    auto tree = Compile(c.pattern);
    ASSERT_EQ(1u, Items(*tree).size());
    const RexNode &node = *Items(*tree)[0];
    EXPECT_EQ(c.kind, node.kind);
    EXPECT_EQ(c.first, node.first);
    EXPECT_EQ(c.last, node.last);
    // Compared for blocks as well, where value and mask must stay 0, just as properties must leave
    // the range at 0.
    EXPECT_EQ(c.value, node.value);
    EXPECT_EQ(c.mask, node.valueMask);
  }
}

TEST(RegexCompile, CaptureNumbering) {
  // Groups of different alternatives are not added up, so two groups give a count of 1. Below, the
  // outer group and its alternatives give 2, and a group inside (?:) does not count.
  EXPECT_EQ(1, Compile(u"(a)|(b)")->captures);
  EXPECT_EQ(0, Compile(u"(?:(a))\\1")->captures);
  EXPECT_EQ(2, Compile(u"((a)|(b))")->captures);
}

// Each message ends with the zero-based position of the token in the pattern, and messages are
// joined by a semicolon: in (*a}b) the star is at 1 and the brace at 3.
TEST(RegexCompile, ErrorTexts) {
  struct Case {
    const char16_t *pattern;
    const char16_t *errors;
  } cases[] = {
      {u"*a", u"modifier '*' (0)"},
      {u"a*+b", u"modifier '+' (2)"},
      {u"(*a}b)", u"modifier '*' (1); illegal token '}' (3)"},
      {u"a]", u"illegal token ']' (1)"},
      {u"(?>ab)c", u"atomic group not supported '?>' (1)"},
      {u"(?i)x", u"unexpected group prefix '?i' (1)"},
      {u"(?<x)", u"unexpected group prefix '?<x' (1)"},
      {u"\\pL", u"missing property '\\p' (0)"},
      {u"\\p{}", u"invalid property param '{}' (2)"},
      {u"\\p{Foo}", u"invalid group name 'Foo' (3)"},
      {u"[a-[:digit:]]", u"cannot combine range with '-[:' (2)"},
      {u"[a-[b]]", u"subtraction not supported '-[' (2)"},
      {u"[a[b]]", u"unexpected token '[' (2)"},
      {u"(?<", u"unexpected group prefix '?<' (1)"},
  };
  for (const Case &c : cases) {
    CRexErrorText errors;
    Compile(c.pattern, &errors);
    EXPECT_EQ(std::u16string(c.errors), errors.Text());
  }
  // The sink collects over compiles.
  CRexErrorText errors;
  Compile(u"*a", &errors);
  Compile(u"abcde}", &errors);
  // Positions start afresh with each compile: the brace is at 5 in its own pattern.
  EXPECT_EQ(u"modifier '*' (0); illegal token '}' (5)", errors.Text());
  EXPECT_EQ(2, errors.Count());
}

TEST(RegexCompile, HostilePatternsAreBounded) {
  CRexErrorText errors;
  auto deep = Compile(std::u16string(100000, u'(') + u"a", &errors);
  EXPECT_NE(std::u16string::npos, errors.Text().find(u"nesting too deep"));
  auto closed = Compile(std::u16string(150, u'(') + u"a" + std::u16string(150, u')'));
  EXPECT_NE(nullptr, closed);
  for (const char16_t *pattern : {u"((a){1000}){1000}", u"((((a{9}){99}){999}){9999}){99999}",
                                  u"(?:){2000000000}", u"(a|b|c){65535,}", u"[[[[[[[[[[", u"\\p{", u"(?"}) {
    CRexErrorText sink;
    // Build takes over the tree. Written out in full, the first pattern alone would need 1000
    // times 1000 copies of a.
    auto program = CRexProgram::Build(Compile(pattern, &sink), &sink);
    ASSERT_NE(nullptr, program);
    EXPECT_LE(program->Code().size(), kRexMaxProgram * 2);
  }
  // Many ranges over all code units: the class holds each once. A range after a long list
  // still starts from the character last added.
  std::u16string wide = u"[";
  for (int i = 0; i < 8; ++i) wide += u"\\0-\\uFFFF";
  auto whole = Compile(wide + u"]");
  ASSERT_EQ(1u, Items(*whole).size());
  EXPECT_EQ(0x10000u, Items(*whole)[0]->chars.size());
  std::u16string blocks = u"[";
  for (int i = 0; i < 510; ++i) blocks += u"\\u0300-\\u03FF";
  auto after = Compile(blocks + u"\\u0100-\\u01FF-\\u0202]");  // the list is compacted after U+01FF
  // The hyphen after U+01FF opens a range to U+0202, which adds three characters to the two runs
  // of 256, 515 in all. Had it started from the highest character, U+03FF, the class would hold
  // 766.
  EXPECT_EQ(256u + 256u + 3u, Items(*after)[0]->chars.size());
}

}  // namespace
