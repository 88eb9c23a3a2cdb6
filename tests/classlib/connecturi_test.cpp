// Connection texts of the file-based term sources: parsing, formatting, changes, escapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "csv/connecturi.h"
#include "windows/cmdui.h"

namespace {

using Parts = std::vector<std::pair<std::u16string, std::u16string>>;

// Checks connection texts made of a main part, a question mark and name-value pairs. Parse takes
// such a text apart, the setters change it and count real changes, and Format writes it back with
// escapes where a character would otherwise be read as structure. The tests compare the parts in
// order, since that order is kept when writing. The last test moves the main part to and from an
// edit control.
Parts PartsOf(const CConnectURI &uri) {
  Parts parts;
  for (size_t i = 0; i < uri.PartCount(); ++i) parts.emplace_back(uri.PartName(i), uri.PartValue(i));
  return parts;
}

// A length of -1 takes the text up to its closing zero. The formatted text is listed separately
// because writing tidies up: doubled separators and pairs without a value disappear.
struct ParseCase {
  const char *name;
  const WCHAR *text;
  int length;
  const WCHAR *main;
  Parts parts;
  const WCHAR *formatted;
};

// Bad digits in an escape count as 0: %4G is 4 * 16 + 0 = 0x40, the @ sign. An escape that does
// not fit into the text stays as it is, so its percent sign is written as %25.
const ParseCase kParseCases[] = {
    {"main_only", u"a.csv", -1, u"a.csv", {}, u"a.csv"},
    {"two_parts", u"a.csv?x=1&y=2", -1, u"a.csv", {{u"x", u"1"}, {u"y", u"2"}}, u"a.csv?x=1&y=2"},
    {"runs_of_separators", u"a.csv??x==1&&y=2", -1, u"a.csv", {{u"x", u"1"}, {u"y", u"2"}}, u"a.csv?x=1&y=2"},
    {"empty_value_not_written", u"a.csv?x=&y=2", -1, u"a.csv", {{u"x", u""}, {u"y", u"2"}}, u"a.csv?y=2"},
    {"escaped_main", u"%41.csv", -1, u"A.csv", {}, u"A.csv"},
    {"zero_escape_drops_the_part", u"a.csv?x=%00&y=2", -1, u"a.csv", {{u"y", u"2"}}, u"a.csv?y=2"},
    {"zero_escape_ends_the_main_part", u"a.csv%00b?y=2", -1, u"a.csv", {{u"y", u"2"}}, u"a.csv?y=2"},
    {"lenient_digits", u"a?x=%4G", -1, u"a", {{u"x", u"@"}}, u"a?x=@"},
    {"length_ends_the_text", u"a.csv?x=1&y=2", 9, u"a.csv", {{u"x", u"1"}}, u"a.csv?x=1"},
    // An escape whose two characters lie beyond the given length is text, not a read past it.
    {"escape_cut_by_the_length", u"a?x=1%41", 6, u"a", {{u"x", u"1%"}}, u"a?x=1%25"},
    {"escape_at_the_end", u"a?x=1%4", -1, u"a", {{u"x", u"1%4"}}, u"a?x=1%254"},
    {"units_above_ff", u"a?x=%u20AC%u00e9", -1, u"a", {{u"x", u"\u20ac\u00e9"}}, u"a?x=%u20AC%E9"},
    {"u_without_four_digits_is_the_old_escape", u"a?x=%u1", -1, u"a", {{u"x", u"\x01"}}, u"a?x=%01"},
    {"empty", u"", -1, u"", {}, u""},
};

TEST(ConnectUri, ParseAndFormat) {
  for (const ParseCase &c : kParseCases) {
    SCOPED_TRACE(c.name);
    CConnectURI uri;
    uri.Parse(c.text, c.length);
    EXPECT_EQ(std::u16string(uri.GetMainText()), c.main);
    EXPECT_EQ(PartsOf(uri), c.parts);
    EXPECT_EQ(uri.Format(), c.formatted);
    // Reading a text is not a change, however much Format would tidy it.
    EXPECT_EQ(uri.ChangeCount(), 0u);
  }
}

// Whatever a value holds, Format and Parse give it back.
TEST(ConnectUri, ValuesTravelThroughFormatAndParse) {
  // The last two values look like escapes themselves. Their percent sign must be escaped, so %41
  // travels as %2541 and does not come back as A.
  const std::u16string kValues[] = {u"a&b", u"a=b", u"a?b", u"100%", u"two words", u"\u00e9\u00ff\u0080",
                                    u"\u20ac and \u4e2d", u"tab\there", u"Status != \"x\" && this[\"a b\"] == 'y'",
                                    u"%41", u"%u0041"};
  for (const std::u16string &value : kValues) {
    CConnectURI uri;
    uri.Parse(u"C:\\lists\\terms.csv");
    uri.SetValue(u"stf", value.c_str());
    std::u16string text = uri.Format();
    CConnectURI again;
    again.Parse(text.c_str());
    EXPECT_EQ(std::u16string(again.GetValue(u"stf")), value) << std::string(text.begin(), text.end());
    EXPECT_EQ(std::u16string(again.GetMainText()), u"C:\\lists\\terms.csv");
  }
  CConnectURI uri;
  uri.SetValue(u"x", u"& = ? % \u00ff");
  // Without a main part the text begins with the question mark. Blanks are escaped as well.
  EXPECT_EQ(uri.Format(), u"?x=%26%20%3D%20%3F%20%25%20%FF");
}

TEST(ConnectUri, ChangesAreCounted) {
  CConnectURI uri;
  uri.Parse(u"a.csv?x=1&y=2");
  EXPECT_EQ(uri.SetValue(u"x", u"1"), 0);
  EXPECT_EQ(uri.ChangeCount(), 0u);
  EXPECT_EQ(uri.SetValue(u"x", u"3"), 1);
  EXPECT_EQ(uri.Format(), u"a.csv?x=3&y=2");
  // A new name with an empty value equals what GetValue answers for an unknown name, so the count
  // stays at 1 and Format leaves z out.
  EXPECT_EQ(uri.SetValue(u"z", u"", 0), 0);  // appended, but no change
  EXPECT_EQ(uri.ChangeCount(), 1u);
  EXPECT_EQ(uri.SetValue(u"w", u"45", 1), 1);
  EXPECT_EQ(std::u16string(uri.GetValue(u"w")), u"4");
  EXPECT_EQ(std::u16string(uri.GetValue(u"W")), u"");  // names are exact
  EXPECT_EQ(uri.SetMainText(u"a.csv"), 0);
  EXPECT_EQ(uri.SetMainText(u"b.csv"), 1);
  // The three are x set to 3, w set to 4 and the new main part.
  EXPECT_EQ(uri.ChangeCount(), 3u);
  EXPECT_EQ(uri.Format(), u"b.csv?x=3&y=2&w=4");
  CConnectURI copy;
  copy.Copy(uri);
  EXPECT_EQ(copy.Format(), u"b.csv?x=3&y=2&w=4");
  // Copy takes over the count with the content, whereas Parse below starts it again at 0.
  EXPECT_EQ(copy.ChangeCount(), 3u);
  copy.Parse(u"c");
  EXPECT_EQ(copy.ChangeCount(), 0u);
}

TEST(ConnectUri, PairSeparatorEndsValuesAndIsEscaped) {
  // With this separator a semicolon inside a value would end it, so a;b has to be written as
  // a%3Bb.
  CConnectURI uri(u';');
  uri.Parse(u"book.xls?sep=1;ss=a");
  EXPECT_EQ(PartsOf(uri), (Parts{{u"sep", u"1"}, {u"ss", u"a"}}));
  uri.SetValue(u"ss", u"a;b");
  EXPECT_EQ(uri.Format(), u"book.xls?sep=1;ss=a%3Bb");
}

// The page's exchange of the file name with its edit control.
TEST(ConnectUri, ExchangeMainText) {
  struct Exchange : vEx {
    const WCHAR *GetText() override { return text.c_str(); }
    void SetText(const WCHAR *t) override { text = t; }
    std::u16string text;
  } exchange;
  CConnectURI uri;
  uri.Parse(u"a.csv?dr=2");
  // With this flag the main text goes to the control; without it the control's text is taken over,
  // and the answer 1 reports a change. The pairs behind the question mark stay as they were.
  exchange.flags = CMDUI_WRITE;
  EXPECT_EQ(uri.ExchangeMainText(&exchange), 0);
  EXPECT_EQ(exchange.text, u"a.csv");
  exchange.flags = 0;
  exchange.text = u"b.csv";
  EXPECT_EQ(uri.ExchangeMainText(&exchange), 1);
  EXPECT_EQ(uri.Format(), u"b.csv?dr=2");
  EXPECT_EQ(uri.ExchangeMainText(&exchange), 0);
}

}  // namespace
