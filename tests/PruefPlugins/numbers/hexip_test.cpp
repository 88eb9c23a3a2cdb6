// The hexadecimal number and IP address validators: recognition and values as tables,
// the exact comparison of long hexadecimal values, the written forms and the settings.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include "hexip.h"
#include "support.h"

using namespace numtest;

namespace {

// A validator with flags and a language of '.' decimals and ',' groups.
template <class V>
struct CValidatorSide {
  iNumberFlags *flags = new iNumberFlags;
  V *validator = new V;
  // The flags are built from the language and its separators registered before the validator
  // receives either, so it starts from finished flags. The language reference is given up at the
  // end; flags and validator stay until the destructor.
  CValidatorSide() {
    CTableLanguage *language = MakeLanguage(u".", u",", u"3;0");
    flags->BuildFromLanguage(language);
    RegisterLanguageSeparators(language, flags, nullptr);
    validator->SetNumberFlags(static_cast<IUnknown *>(flags));
    validator->SetLanguage(language, TRUE);
    language->Release();
  }
  // The validator is released first, so the flags it was handed still have this struct's own
  // reference while it goes.
  ~CValidatorSide() {
    validator->Release();
    flags->Release();
  }
  // A copy would hold the same two pointers and release them a second time.
  CValidatorSide(const CValidatorSide &) = delete;
  CValidatorSide &operator=(const CValidatorSide &) = delete;

  // Tried at the given position (the first digit when -1): the match and the result.
  bool Parse(const std::u16string &text, int position, int lowerBound, NUMBER_MATCH *match, _RESULT_NUMBER *result) {
    // The clip and later the span only point into this vector and into the caller's text, so both
    // must live until Evaluate has returned.
    std::vector<DWORD> classes = Classes(text, *flags);
    CLIP_NUMBER clip;
    clip.text = text.c_str();
    clip.classes = classes.data();
    clip.length = static_cast<int>(text.size());
    clip.numberFlags = flags;
    clip.lowerBound = lowerBound;
    // A negative position becomes the index of the first character whose class has bit 0x100: 5 in
    // "code 0x1F here". With no such character the loop stops at the length, so "#FF" is tried at
    // 3, behind its last character.
    if (position < 0) {
      position = 0;
      while (position < clip.length && !(classes[position] & 0x100)) ++position;
    }
    clip.position = position;
    unsigned readings = 1;
    // A refusal returns before match or result is written, so callers may read them only after
    // true.
    if (validator->ParseAt(&clip, 0, &readings) != S_OK) return false;
    *match = clip.match;
    // Evaluate gets the match that ParseAt left in the clip, over the same text, classes and
    // flags; position and lower bound matter only for finding it.
    NUMBER_SPAN span;
    span.text = clip.text;
    span.classes = clip.classes;
    span.length = clip.length;
    span.numberFlags = flags;
    span.match = clip.match;
    return validator->Evaluate(&span, result, nullptr) == S_OK;
  }

  std::string Format(_RESULT_NUMBER &result) {
    WCHAR buffer[64];
    // Length goes in as the capacity and comes back as the number of characters written; the
    // string is cut by it and not by a terminator.
    int length = 64;
    if (validator->FormatValue(&result, buffer, &length) != S_OK) return "fails";
    return checktest::Narrow(std::u16string(buffer, static_cast<size_t>(length)));
  }
};

// Puts a whole reading into one line so that a table row can state it: "5+4 31 d2 ev10 c1 0x1F" is
// start 5, length 4, value 31, then detail32[0], ev, certainty and the value written back by
// Format.
std::string HexRead(CValidatorSide<iNVhexnumber> &side, const std::u16string &text, int position = -1,
                    int lowerBound = 0) {
  NUMBER_MATCH match;
  _RESULT_NUMBER r;
  if (!side.Parse(text, position, lowerBound, &match, &r)) return "none";
  std::ostringstream out;
  out << match.start << "+" << match.length << " ";
  // Seventeen significant digits show 9007199254740992 in full; the stream's default of six would
  // round it to an exponent form. Values held as digits are printed from their text instead.
  if (r.value.kind == NK_REAL) out << std::setprecision(17) << r.value.real;
  else out << "digits " << checktest::Narrow(r.value.tv.text);
  out << " d" << r.detail32[0] << " ev" << r.ev << " c" << r.certainty << " " << side.Format(r);
  return out.str();
}

TEST(HexNumber, RecognitionValuesAndWrittenForms) {
  BindTexts();
  CValidatorSide<iNVhexnumber> side;
  // Leading zeros count: "0x00FF" gives d4 and is written back with all four digits. The two
  // longest rows show the change of kind, from a real at 2^53 to the digits themselves for sixteen
  // F.
  struct {
    const char16_t *text;
    std::string expected;
  } cases[] = {
      {u"code 0x1F here", "5+4 31 d2 ev10 c1 0x1F"},
      {u"code 0x1f here", "5+4 31 d1 ev101 c0.75 0x1F"},  // lower case reported
      {u"0x00FF", "0+6 255 d4 ev10 c1 0x00FF"},
      {u"0xg", "none"},       // no digit after the prefix
      {u"12 apples", "none"}, // no prefix
      {u"0x20000000000000", "0+16 9007199254740992 d14 ev10 c1 0x20000000000000"},  // 2^53: still a real
      {u"0xFFFFFFFFFFFFFFFF", "0+18 digits FFFFFFFFFFFFFFFF d16 ev10 c1 0xFFFFFFFFFFFFFFFF"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.text));
    EXPECT_EQ(HexRead(side, c.text), c.expected);
  }
  // The lower case text that gave ev101 and certainty 0.75 in the table now gives ev10 and 1. The
  // 101 asked for below is that same ev value.
  side.validator->SetIgnoreCase(1);
  EXPECT_EQ(HexRead(side, u"0x1f"), "0+4 31 d2 ev10 c1 0x1F");
  EXPECT_EQ(side.validator->GetTypeId(), 209);
  WCHAR text[64];
  int length = 64;
  ASSERT_EQ(side.validator->GetErrorText(101, text, &length), S_OK);
  EXPECT_EQ(checktest::Narrow(text), "lowercase not allowed");
  length = 64;
  EXPECT_EQ(side.validator->GetErrorText(102, text, &length), E_INVALIDARG);
}

TEST(HexNumber, BackwardPrefixAndWidthOfEightDigits) {
  BindTexts();
  CValidatorSide<iNVhexnumber> side;
  side.validator->SetPrefix(u"#");
  // Tried at the digit: the prefix is found before it, also after an earlier number,
  // but never before the lower bound.
  EXPECT_EQ(HexRead(side, u"see #12", 5), "4+3 18 d2 ev10 c1 #12");
  // Position 9 is the '1' of the second number, and 3 is the end of "#1A". The '#' at 8 lies above
  // that bound, so the match starts there. In the next check the bound 1 shuts out the '#' at 0.
  EXPECT_EQ(HexRead(side, u"#1A and #12", 9, 3), "8+3 18 d2 ev10 c1 #12");
  EXPECT_EQ(HexRead(side, u"#12", 1, 1), "none");
  // The plug-in tries at digits only: '#FF' offers none.
  EXPECT_EQ(HexRead(side, u"#FF"), "none");
  side.validator->SetPrefix(u"0x");
  // This result is filled by hand and has no digit count from a parsed text, so 255 is padded to
  // eight digits. A kind that is no hexadecimal value makes FormatValue fail.
  _RESULT_NUMBER r;
  r.value.kind = NK_REAL;
  r.value.real = 255;
  EXPECT_EQ(side.Format(r), "0x000000FF");
  r.value.kind = NK_DATE;
  EXPECT_EQ(side.Format(r), "fails");
  // A text without the prefix: no value.
  _RESULT_NUMBER bad;
  EXPECT_EQ(side.validator->ParseValue(u"1F", 2, &bad), E_FAIL);
  EXPECT_EQ(bad.value.kind, NK_NONE);
}

TEST(HexNumber, LargeValuesCompareExactly) {
  BindTexts();
  CValidatorSide<iNVhexnumber> side;
  // Both texts are parsed whole through ParseValue, without the search for a position, and the
  // sign of the result gives the order: below 0 when a is the smaller value.
  auto compare = [&](const std::u16string &a, const std::u16string &b) {
    _RESULT_NUMBER x, y;
    EXPECT_EQ(side.validator->ParseValue(a.c_str(), static_cast<int>(a.size()), &x), S_OK);
    EXPECT_EQ(side.validator->ParseValue(b.c_str(), static_cast<int>(b.size()), &y), S_OK);
    return CompareResults(x.value, y.value, side.validator, side.validator);
  };
  EXPECT_LT(compare(u"0x80000000", u"0xFFFFFFFF"), 0);  // read to 32 bits these saturated alike
  EXPECT_LT(compare(u"0x80000000", u"0x80000001"), 0);  // no tolerance of reals
  EXPECT_EQ(compare(u"0x1F", u"0x001F"), 0);
  EXPECT_EQ(compare(u"0x1F", u"0x1f"), 0);
  // 0x20000000000001 is 2^53 + 1, which a double cannot hold. The second text has one more leading
  // zero, so equality here needs the digits compared without leading zeros.
  EXPECT_EQ(compare(u"0x20000000000001", u"0x020000000000001"), 0);  // beyond 2^53 by the digits
  // Seventeen digits against sixteen: 2^64 is greater than 2^64 - 1 although its first digit '1'
  // is below 'F', so the number of digits must count before their order.
  EXPECT_GT(compare(u"0x10000000000000000", u"0xFFFFFFFFFFFFFFFF"), 0);  // beyond 64 bits too
  EXPECT_LT(compare(u"0x123456789ABCDEF01", u"0x123456789ABCDEF02"), 0);
}

TEST(HexNumber, PrefixIsCutToItsCapacity) {
  BindTexts();
  CValidatorSide<iNVhexnumber> side;
  side.validator->SetPrefix(u"0123456789012345678901234567890123456789");  // cut to 31
  // The text repeats the 31 characters that are kept and adds "A": the match is 32 long, but only
  // one digit is left for the value, 10.
  EXPECT_EQ(HexRead(side, u"0123456789012345678901234567890A"), "0+32 10 d1 ev10 c1 0123456789012345678901234567890A");
}

std::string IpRead(CValidatorSide<iNVipaddress> &side, const std::u16string &text, int position = -1) {
  NUMBER_MATCH match;
  _RESULT_NUMBER r;
  if (!side.Parse(text, position, 0, &match, &r)) return "none";
  std::ostringstream out;
  // The switch to hex comes after start and length, which therefore stay decimal; only the format
  // flags are printed in hex.
  out << match.start << "+" << match.length << " " << side.Format(r) << " 0x" << std::hex << r.formatFlags;
  return out.str();
}

TEST(IpAddress, AcceptedAndRefusedAddresses) {
  BindTexts();
  CValidatorSide<iNVipaddress> side;
  // The rows with a position of their own test what stands before the address. In "5.1.2.3.4" the
  // first digit is at 0, so 2 is needed to try at the '1' behind "5.".
  struct {
    const char16_t *text;
    int position;
    std::string expected;
  } cases[] = {
      {u"host 192.168.0.1 up", -1, "5+11 192.168.0.1 0x2005"},  // '.' is the decimal separator
      {u"01.002.3.4", -1, "0+10 1.2.3.4 0x2005"},                // leading zeros: equal
      {u"at 1.2.3.4.", -1, "3+7 1.2.3.4 0x2005"},                // a sentence end
      {u"256.1.1.1", -1, "none"},
      {u"1.2.3", -1, "none"},
      {u"1.2.3.4.5", -1, "none"},
      {u"1..2.3", -1, "none"},
      {u"1234.1.1.1", -1, "none"},
      {u"x1.2.3.4", 1, "none"},
      {u"-1.2.3.4", 1, "none"},
      {u"5.1.2.3.4", 2, "none"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.text));
    EXPECT_EQ(IpRead(side, c.text, c.position), c.expected);
  }
  // With ':' the flags lose the bit 0x4 that the '.' rows have, yet the address is still written
  // with dots.
  side.validator->SetSeparator(u":");
  EXPECT_EQ(IpRead(side, u"10:0:0:1"), "0+8 10.0.0.1 0x2001");
}

TEST(IpAddress, ValuesCompareByTheirBytes) {
  BindTexts();
  CValidatorSide<iNVipaddress> side;
  _RESULT_NUMBER a, b, c;
  ASSERT_EQ(side.validator->ParseValue(u"192.168.0.1", 11, &a), S_OK);
  ASSERT_EQ(side.validator->ParseValue(u"192.168.000.001", 15, &b), S_OK);
  ASSERT_EQ(side.validator->ParseValue(u"192.168.0.2", 11, &c), S_OK);
  // The bytes stand in written order: 192 is 0xC0 in ip4[0], 168 is 0xA8 in ip4[1].
  EXPECT_EQ(a.value.ip4[0], 0xC0);
  EXPECT_EQ(a.value.ip4[1], 0xA8);
  EXPECT_EQ(a.value.ip4[3], 0x01);
  EXPECT_EQ(CompareResults(a.value, b.value, side.validator, side.validator), 0);
  EXPECT_NE(CompareResults(a.value, c.value, side.validator, side.validator), 0);
  // The length written comes back: the callers take that many characters.
  WCHAR buffer[256];
  int length = 256;
  ASSERT_EQ(side.validator->FormatValue(&a, buffer, &length), S_OK);
  EXPECT_EQ(length, 11);
  length = 5;
  EXPECT_EQ(side.validator->FormatValue(&a, buffer, &length), E_FAIL);
}

}  // namespace
