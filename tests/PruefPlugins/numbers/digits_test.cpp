// The digit-string validators and the line number validator: extents and readings as
// tables, the comparison by digits, and the line values' owner.
#include <gtest/gtest.h>

#include <sstream>
#include "digits.h"
#include "support.h"

using namespace numtest;

namespace {

// A validator with flags and a language; texts are tried at a given position.
template <class V>
struct CDigitSide {
  iNumberFlags *flags = new iNumberFlags;
  V *validator = new V;
  // The flags and the validator get the same table, so the classes computed in Parse and the
  // validator agree on '.' and ','. The local reference is given up at once because nothing later
  // in the struct uses the table.
  CDigitSide() {
    CTableLanguage *language = MakeLanguage(u".", u",", u"3;0");
    flags->BuildFromLanguage(language);
    validator->SetNumberFlags(static_cast<IUnknown *>(flags));
    validator->SetLanguage(language, TRUE);
    language->Release();
  }
  ~CDigitSide() {
    validator->Release();
    flags->Release();
  }
  // A copy would release the same two objects a second time in its destructor.
  CDigitSide(const CDigitSide &) = delete;
  CDigitSide &operator=(const CDigitSide &) = delete;

  // Parse keeps its input here because the clip holds raw pointers into both buffers. The next
  // Parse overwrites them, so a clip handed out must be evaluated before that.
  std::u16string text;
  std::vector<DWORD> classes;
  // Reading r at the position: "start+length of n", or "none".
  std::string Parse(const std::u16string &t, int position, unsigned reading, CLIP_NUMBER *out = nullptr) {
    text = t;
    classes = Classes(text, *flags);
    CLIP_NUMBER clip;
    clip.text = text.c_str();
    clip.classes = classes.data();
    clip.length = static_cast<int>(text.size());
    clip.numberFlags = flags;
    clip.position = position;
    unsigned readings = 0;
    if (validator->ParseAt(&clip, reading, &readings) != S_OK) return "none";
    if (out) *out = clip;
    return std::to_string(clip.match.start) + "+" + std::to_string(clip.match.length) + " of " +
           std::to_string(readings);
  }
  // Carries the match found by ParseAt over into a span, so it needs a clip from a successful
  // Parse.
  bool Evaluate(const CLIP_NUMBER &clip, _RESULT_NUMBER *r) {
    NUMBER_SPAN span;
    span.text = clip.text;
    span.classes = clip.classes;
    span.length = clip.length;
    span.numberFlags = flags;
    span.match = clip.match;
    return validator->Evaluate(&span, r, nullptr) == S_OK;
  }
};

// Reading 0 is the whole run and readings 1 to 3 are its groups: in "ab 1 000,5 cd" the run is
// 3+7, then come "1" at 3, "000" at 5 and "5" at 9. That makes 4 readings, so asking for reading 4
// fails.
TEST(DigitsOnly, RunsAndReadings) {
  BindTexts();
  CDigitSide<iNVdigitsonly> side;
  struct {
    const char16_t *text;
    int position;
    unsigned reading;
    std::string expected;
  } cases[] = {
      {u"ab 1 000,5 cd", 3, 0, "3+7 of 4"}, {u"ab 1 000,5 cd", 3, 1, "3+1 of 4"},
      {u"ab 1 000,5 cd", 3, 2, "5+3 of 4"}, {u"ab 1 000,5 cd", 3, 3, "9+1 of 4"},
      {u"ab 1 000,5 cd", 3, 4, "none"},     {u"12,x", 0, 0, "0+2 of 1"},  // a trailing ',' is left out
      {u"x", 0, 0, "none"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.text) + " reading " + std::to_string(c.reading));
    EXPECT_EQ(side.Parse(c.text, c.position, c.reading), c.expected);
  }
  CLIP_NUMBER clip;
  ASSERT_EQ(side.Parse(u"ab 1 000,5 cd", 3, 0, &clip), "3+7 of 4");
  _RESULT_NUMBER r;
  ASSERT_TRUE(side.Evaluate(clip, &r));
  // The value is text, not a number: the groups 1, 000 and 5 joined, with the blank and the comma
  // dropped.
  EXPECT_EQ(r.value.kind, NK_TEXT);
  EXPECT_EQ(checktest::Narrow(r.value.text), "10005");
  EXPECT_EQ(r.formatFlags, 0x01u);
  EXPECT_EQ(r.ev, 0);
  EXPECT_EQ(side.validator->BeginScan(), S_FALSE);
}

// A single separator between digits continues the run; a doubled one or one at the end does not,
// so "1.2.3." gives 5 characters. In this table the bit 0x4 appears just in the rows whose run has
// several groups.
TEST(UserDefined, DigitGroupsComparedByTheirDigits) {
  BindTexts();
  CDigitSide<iNVuserdefined> side;
  struct {
    const char16_t *text;
    std::string expected;  // extent, digits, format flags
  } cases[] = {
      {u"12-34/56", "0+8 123456 0x5"},
      {u"12--34", "0+2 12 0x1"},
      {u"12 ab", "0+2 12 0x1"},
      {u"1.2.3.", "0+5 123 0x5"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.text));
    CLIP_NUMBER clip;
    std::string got = side.Parse(c.text, 0, 0, &clip);
    _RESULT_NUMBER r;
    // If Evaluate fails, got keeps the text from Parse, which equals no expected row, so the check
    // below reports it.
    if (got != "none" && side.Evaluate(clip, &r)) {
      std::ostringstream out;
      out << clip.match.start << "+" << clip.match.length << " " << checktest::Narrow(r.value.tv.text) << " 0x"
          << std::hex << r.formatFlags;
      got = out.str();
    }
    EXPECT_EQ(got, c.expected);
  }
  // The four values differ only in their text. The null text has to sort before "1234" whichever
  // side of the comparison it is on.
  TEXT_VALUE a{214, 22, u"1234", nullptr, nullptr}, b{214, 22, u"1234", nullptr, nullptr},
      c{214, 22, u"1235", nullptr, nullptr}, none{214, 22, nullptr, nullptr, nullptr};
  EXPECT_EQ(side.validator->CompareValues(&a, &b, side.validator), 0);
  EXPECT_LT(side.validator->CompareValues(&a, &c, side.validator), 0);
  EXPECT_LT(side.validator->CompareValues(&none, &a, side.validator), 0);
  EXPECT_GT(side.validator->CompareValues(&a, &none, side.validator), 0);
}

// A separator is taken in only between two digits: "1..2" stops after its first digit and "12-"
// after two characters. The marks list the separators taken in, in their order, so "1-2.3" gives
// "-.".
TEST(LineNumber, ExtentsAndMarks) {
  BindTexts();
  CDigitSide<iNVline> side;
  side.validator->SetParameter(1, u".-");
  struct {
    const char16_t *text;
    int position;
    std::string expected;  // extent and marks
  } cases[] = {
      {u"1.2.3", 0, "0+5 .."},
      {u"1..2", 0, "0+1 "},
      {u"12-", 0, "0+2 "},
      {u"x.1", 2, "2+1 "},
      {u"1-2.3 x", 0, "0+5 -."},
      {u"ab", 0, "none"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.text));
    CLIP_NUMBER clip;
    std::string got = side.Parse(c.text, c.position, 0, &clip);
    if (got != "none") {
      got = std::to_string(clip.match.start) + "+" + std::to_string(clip.match.length) + " ";
      for (WORD m : clip.match.marks)
        if (m) got += static_cast<char>(m);
    }
    EXPECT_EQ(got, c.expected);
  }
  side.validator->SetParameter(1, nullptr);  // no separators: plain digit runs
  EXPECT_EQ(side.Parse(u"1.2.3", 0, 0), "0+1 of 1");
}

TEST(LineNumber, ComparedByDigitsAndScript) {
  BindTexts();
  CDigitSide<iNVline> side;
  side.validator->SetParameter(1, u".-");
  // The fatal checks need a function returning void, so the result goes out through r. Each call
  // overwrites the buffers in side, and the results are compared only after all four calls, so
  // they must not lean on those buffers.
  auto value = [&](const std::u16string &t, _RESULT_NUMBER *r) {
    CLIP_NUMBER clip;
    ASSERT_NE(side.Parse(t, 0, 0, &clip), "none");
    ASSERT_TRUE(side.Evaluate(clip, r));
  };
  _RESULT_NUMBER a, b, c, d;
  value(u"1.2", &a);
  value(u"1-2", &b);
  value(u"12", &c);
  value(u"1\u00B2", &d);
  // Separators do not count in the comparison: 1.2, 1-2 and 12 all come down to the digits 1 and
  // 2.
  EXPECT_EQ(CompareResults(a.value, b.value, side.validator, side.validator), 0);
  EXPECT_EQ(CompareResults(c.value, a.value, side.validator, side.validator), 0);
  EXPECT_NE(CompareResults(d.value, c.value, side.validator, side.validator), 0);  // superscript
  EXPECT_EQ(a.formatFlags & 0x1, 0x1u);
  WCHAR buffer[16];
  int length = 16;
  ASSERT_EQ(side.validator->FormatValue(&a, buffer, &length), S_OK);
  EXPECT_EQ(checktest::Narrow(std::u16string(buffer, static_cast<size_t>(length))), "1.2");
  // The owner: copies get their own words; another validator's value is refused.
  _RESULT_NUMBER copy;
  CopyResult(&copy, a);
  EXPECT_NE(copy.value.tv.object, a.value.tv.object);
  EXPECT_EQ(copy.owner, a.owner);
  _RESULT_NUMBER other;
  other.value.kind = NK_TEXTVALUE;
  other.value.tv.first = 214;
  other.owner = a.owner;
  EXPECT_EQ(a.owner->ReleaseResult(&other), E_INVALIDARG);
  _RESULT_NUMBER foreign = a;
  foreign.owner = nullptr;
  EXPECT_EQ(a.owner->ReleaseResult(&foreign), E_FAIL);
  // The failed copy also resets its target: other.owner was set above and is null afterwards.
  EXPECT_EQ(a.owner->CopyResult(&other, &foreign), E_FAIL);
  EXPECT_EQ(other.owner, nullptr);
  EXPECT_EQ(a.owner->ReleaseResult(nullptr), E_POINTER);
  for (_RESULT_NUMBER *r : {&a, &b, &c, &d, &copy}) ReleaseResultCopy(r);
}

}  // namespace
