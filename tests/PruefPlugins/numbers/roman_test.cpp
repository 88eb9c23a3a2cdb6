// The Roman numeral validator: recognition with the subtraction rule, letter case, the
// minimum count and the Unicode numerals as one table; the written form.
#include <gtest/gtest.h>

#include <sstream>
#include "objects/alloc.h"
#include "roman.h"
#include "support.h"

using namespace numtest;

namespace {

struct CRomanSide {
  iNumberFlags *flags = new iNumberFlags;
  iNVroman *roman = new iNVroman;
  CRomanSide(DWORD options, int minimum) {
    CTableLanguage *language = MakeLanguage(u".", u",", u"3;0");
    flags->BuildFromLanguage(language);
    roman->SetNumberFlags(static_cast<IUnknown *>(flags));
    roman->SetLanguage(language, TRUE);
    roman->SetOptions(options, minimum);
    language->Release();
  }
  ~CRomanSide() {
    roman->Release();
    flags->Release();
  }
  CRomanSide(const CRomanSide &) = delete;
  CRomanSide &operator=(const CRomanSide &) = delete;

  // Tried at the first character after "See " (lower bound 0): "start+length value".
  std::string Read(const std::u16string &numeral) {
    std::u16string text = u"See " + numeral;
    std::vector<DWORD> classes = Classes(text, *flags);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] >= u'a' && text[i] <= u'z') classes[i] = 0x14;  // lower case as the language gives it
      if (text[i] >= 0x2160 && text[i] <= 0x2188) classes[i] = 0x4;
      if (text[i] == u'.' || text[i] == u'\'' || text[i] == 0x2019 || text[i] == u'&') classes[i] = 0x40;
    }
    CLIP_NUMBER clip;
    clip.text = text.c_str();
    clip.classes = classes.data();
    clip.length = static_cast<int>(text.size());
    clip.numberFlags = flags;
    clip.position = 4;
    unsigned readings = 1;
    if (roman->ParseAt(&clip, 0, &readings) != S_OK) return "none";
    NUMBER_SPAN span;
    span.text = clip.text;
    span.length = clip.length;
    span.match = clip.match;
    _RESULT_NUMBER r;
    if (roman->Evaluate(&span, &r, nullptr) != S_OK) return "unevaluated";
    std::ostringstream out;
    out << clip.match.start << "+" << clip.match.length << " " << r.value.real;
    return out.str();
  }
};

TEST(Roman, RecognitionAndValues) {
  BindTexts();
  struct {
    DWORD options;
    int minimum;
    const char16_t *numeral;
    std::string expected;
  } cases[] = {
      {3, 1, u"XIV", "4+3 14"},
      {3, 1, u"MCMXCIV", "4+7 1994"},
      {3, 1, u"IIII", "4+4 4"},     // repetition is not limited
      {3, 1, u"IL", "none"},        // the subtraction rule
      {3, 1, u"VX", "none"},
      {3, 1, u"xiv", "none"},       // lower case is not in the table
      {0, 1, u"xiv", "none"},       // in the table, but lower-case letters only
      {0, 1, u"Xiv", "none"},       // upper-case letters carry no case bit of their own
      {2, 1, u"\u2173", "4+1 4"},  // a small Unicode numeral is no lower-case letter
      {3, 2, u"I", "none"},         // the minimum count
      {3, 2, u"V", "none"},
      {3, 2, u"\u2163", "4+1 4"},   // a Unicode numeral is exempt from it
      {1, 2, u"\u2163", "none"},    // not in the table without the Unicode option
      {3, 1, u"XIVth", "none"},     // a letter follows
      {3, 1, u"XIV.", "4+3 14"},
      {3, 1, u"L'assistance", "none"},  // a lone letter joined to a word
      {3, 1, u"L\u2019aide", "none"},
      {3, 1, u"M&AY\u00daSCULAS", "none"},
      {3, 1, u"XIV's", "4+3 14"},      // a numeral of more letters stays one
      {3, 1, u"V & W", "4+1 5"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.numeral) + " options " + std::to_string(c.options));
    CRomanSide side(c.options, c.minimum);
    EXPECT_EQ(side.Read(c.numeral), c.expected);
  }
}

TEST(Roman, ALoneCapitalIsALetterByDefault) {
  BindTexts();
  CRomanSide side(3, 1);
  auto *fresh = new iNVroman;  // the settings as constructed and as loaded without a value
  fresh->SetNumberFlags(static_cast<IUnknown *>(side.flags));
  std::swap(fresh, side.roman);
  EXPECT_EQ(side.Read(u"I back up"), "none");
  EXPECT_EQ(side.Read(u"IV"), "4+2 4");
  side.roman->LoadSettings(nullptr, nullptr);
  EXPECT_EQ(side.Read(u"I"), "none");
  std::swap(fresh, side.roman);
  fresh->Release();
}

TEST(Roman, OnlyAfterASpaceOnceSomethingWasFound) {
  BindTexts();
  CRomanSide side(3, 1);
  const std::u16string text = u"aXIV";
  std::vector<DWORD> classes(text.size() + 1, 0x4);
  CLIP_NUMBER clip;
  clip.text = text.c_str();
  clip.classes = classes.data();
  clip.length = 4;
  clip.numberFlags = side.flags;
  clip.position = 1;
  unsigned readings = 1;
  EXPECT_EQ(side.roman->ParseAt(&clip, 0, &readings), S_FALSE);
  WCHAR *chars = nullptr;
  unsigned count = 0;
  IMalloc *heap = new iMallocHeap;
  ASSERT_EQ(side.roman->GetStartChars(heap, &chars, &count), S_OK);
  EXPECT_EQ(count, 7u + 19u);  // capitals and the capital Unicode numerals
  EXPECT_EQ(chars[0], u'I');
  heap->Free(chars);
  heap->Release();
}

TEST(Roman, WrittenForms) {
  BindTexts();
  CRomanSide side(3, 1);
  auto format = [&](double value, int capacity) {
    _RESULT_NUMBER r;
    r.value.kind = NK_REAL;
    r.value.real = value;
    WCHAR buffer[64];
    int length = capacity;
    if (side.roman->FormatValue(&r, buffer, &length) != S_OK) return std::string("fails");
    return checktest::Narrow(std::u16string(buffer, static_cast<size_t>(length)));
  };
  EXPECT_EQ(format(1994, 64), "MCMXCIV");
  EXPECT_EQ(format(4000, 64), "MMMM");
  EXPECT_EQ(format(0, 64), "");
  EXPECT_EQ(format(1994, 4), "MCM");  // cut to the buffer
  _RESULT_NUMBER date;
  date.value.kind = NK_DATE;
  WCHAR buffer[8];
  int length = 8;
  EXPECT_EQ(side.roman->FormatValue(&date, buffer, &length), E_FAIL);
}

}  // namespace
