// Command lines built from argument vectors: the child's split gives every argument back.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/heap.h>
#include <win32/process.h>
#include "objects/cmdline.h"

namespace {

// Proves the quoting of arguments by a round trip: a line is built, split again by the system's
// own CommandLineToArgvW, and compared with what went in. Each case also fixes the exact quoted
// form. One test does this for single arguments, another for a whole line with a program path.
struct QuoteCase {
  const char *name;
  std::u16string argument;
  std::u16string quoted;
};

class Quoting : public ::testing::TestWithParam<QuoteCase> {};

std::vector<std::u16string> Split(const std::u16string &line) {
  int count = 0;
  LPWSTR *argv = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::u16string> parts;
  // A failed split gives a null list and thus no parts, which the size checks of the tests then
  // report.
  for (int i = 0; argv && i < count; ++i) parts.emplace_back(argv[i]);
  if (argv) LocalFree(argv);
  return parts;
}

TEST_P(Quoting, TheSplitGivesTheArgumentBack) {
  const QuoteCase &c = GetParam();
  EXPECT_EQ(QuoteArgument(c.argument), c.quoted);
  // The word in front keeps the argument out of the program's place, which is split by other
  // rules. The word behind would be swallowed if the closing quote were lost.
  auto parts = Split(u"prog " + QuoteArgument(c.argument) + u" next");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1], c.argument);
  EXPECT_EQ(parts[2], u"next");
}

// Backslashes are doubled only in front of a quote, including the closing one: two at the end
// become four, while those in a path stay single.
const QuoteCase kQuoteCases[] = {
    {"Plain", u"abc", u"\"abc\""},
    {"Empty", u"", u"\"\""},
    {"Blanks", u"a b  c", u"\"a b  c\""},
    {"Quotes", u"say \"hi\"", u"\"say \\\"hi\\\"\""},
    {"BackslashesInside", u"C:\\a\\b", u"\"C:\\a\\b\""},
    {"BackslashBeforeQuote", u"a\\\"b", u"\"a\\\\\\\"b\""},
    {"TrailingBackslashes", u"dir\\\\", u"\"dir\\\\\\\\\""},
    {"ShellCharacters", u"a & $(x) %PATH% | ; `y` > z", u"\"a & $(x) %PATH% | ; `y` > z\""},
    {"Tab", u"a\tb", u"\"a\tb\""},
};

// Test names may hold only letters, digits and underscores, so the cases carry names instead of
// using their arguments.
INSTANTIATE_TEST_SUITE_P(Cases, Quoting, ::testing::ValuesIn(kQuoteCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CommandLine, ProgramAndArgumentsSplitBack) {
  std::vector<std::u16string> arguments = {u"-sourcefile", u"a b \"c\" & $(x) %PATH%.txt", u"", u"x\\"};
  std::u16string line = BuildCommandLine(u"/opt/some dir/java", arguments);
  auto parts = Split(line);
  ASSERT_EQ(parts.size(), arguments.size() + 1);
  EXPECT_EQ(parts[0], u"/opt/some dir/java");
  for (size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(parts[i + 1], arguments[i]) << i;
  // The program's place knows no escape for a quote, so an empty line is the sign of failure.
  EXPECT_EQ(BuildCommandLine(u"odd\"name", arguments), u"") << "no command line carries a quote in the program";
}

}  // namespace
