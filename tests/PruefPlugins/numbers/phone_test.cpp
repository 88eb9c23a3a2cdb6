// The phone number validator: national, international and subscriber forms as one table,
// comparison across country codes, the written forms, settings read again after the
// language, and the process's country-code table.
#include <gtest/gtest.h>

#include <sstream>
#include "number.h"
#include "phone.h"
#include "support.h"

using namespace numtest;

namespace {

// Takes phone numbers from text to a comparable and printable value. CPhoneSide pairs an iNVphone
// with the character table of one country, and its Read follows the path of a number: classify the
// text, let ParseAt find the extent, then let Evaluate turn that extent into digits, flags and a
// certainty. The tests feed such results to CompareValues and FormatValue, where the validator
// passed along supplies the country of a national number. Others drive the validator by hand to
// cover settings, a language's own dialling keys and the shared table of country codes.
struct CPhoneSide {
  iNumberFlags *flags = new iNumberFlags;
  iNVphone *phone = new iNVphone;
  explicit CPhoneSide(const std::u16string &country) {
    CTableLanguage *language = MakeLanguage(u",", u".", u"3;0");
    // The country code has to be in the language before SetLanguage hands it to the validator; it
    // is what tells two sides apart.
    language->values[LOCALE_ICOUNTRY] = country;
    flags->BuildFromLanguage(language);
    RegisterLanguageSeparators(language, flags, nullptr);
    phone->SetNumberFlags(static_cast<IUnknown *>(flags));
    phone->SetLanguage(language, TRUE);
    language->Release();
  }
  ~CPhoneSide() {
    phone->Release();
    flags->Release();
  }
  CPhoneSide(const CPhoneSide &) = delete;
  CPhoneSide &operator=(const CPhoneSide &) = delete;

  // Recognition at the first digit and evaluation: "start+length digits flags certainty".
  std::string Read(const std::u16string &text, _RESULT_NUMBER *kept = nullptr) {
    std::vector<DWORD> classes = Classes(text, *flags);
    // Spaces get the class 0x800 here in place of whatever Classes returned for them.
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == u' ') classes[i] = 0x800;
    CLIP_NUMBER clip;
    clip.text = text.c_str();
    clip.classes = classes.data();
    clip.length = static_cast<int>(text.size());
    clip.numberFlags = flags;
    // The position given to ParseAt is that of the first digit, even when a prefix stands before
    // it. In "Tel. +49 30 1234567" it is 6, yet the match starts at 5, so the parser itself looks
    // back for the '+'.
    size_t first = 0;
    while (first < text.size() && !(classes[first] & 0x100)) ++first;
    clip.position = static_cast<int>(first);
    unsigned readings = 1;
    if (phone->ParseAt(&clip, 0, &readings) != S_OK) return "none";
    NUMBER_SPAN span;
    span.text = clip.text;
    span.classes = clip.classes;
    span.length = clip.length;
    span.numberFlags = flags;
    // Evaluate works on the extent ParseAt left in the clip, so the match has to be carried over
    // after parsing.
    span.match = clip.match;
    _RESULT_NUMBER r;
    if (phone->Evaluate(&span, &r, nullptr) != S_OK) return "unevaluated";
    if (kept) *kept = r;
    std::ostringstream out;
    out << clip.match.start << "+" << clip.match.length << " " << checktest::Narrow(r.value.tv.text) << " 0x"
        << std::hex << r.value.tv.second << std::dec << " " << r.certainty;
    return out.str();
  }
};

TEST(Phone, NationalInternationalAndSubscriberForms) {
  BindTexts();
  CPhoneSide de(u"49");
  // The expected text is start + length, digits, flags in hex and certainty. "030 1234567" starts
  // at 5 and covers 3 + 1 + 7 = 11 characters; its leading 0 counts in the length but is missing
  // from the digits. With a country code in front the certainty rises from 67 to 100, and without
  // any prefix it falls to 33.
  struct {
    const char16_t *text;
    std::string expected;
  } cases[] = {
      {u"Tel. 030 1234567", "5+11 301234567 0x1c 67"},
      {u"Tel. +49 30 1234567", "5+14 49301234567 0x3f 100"},
      {u"Tel. 0049 30 1234567", "5+15 49301234567 0x1f 100"},
      {u"Tel. + 49 30 1234567", "5+15 49301234567 0x3f 100"},  // from the prefix character
      {u"Tel. +49 (0)30 1234567", "5+17 49301234567 0x3f 100"},  // the (0) left out
      {u"Tel. 030-123-4567", "5+12 301234567 0x1c 67"},
      {u"Tel. 1234567", "5+7 1234567 0x10 33"},
      {u"Tel. +49 (30 1234567", "none"},   // an unclosed fence
      {u"Tel. 030 12a4567", "none"},       // a letter inside: too few digits before it
      {u"Tel. 12", "none"},                // too few digits
      {u"Nr. 5030 1234567", "4+12 50301234567 0x10 33"},  // no prefix: a subscriber number
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.text));
    EXPECT_EQ(de.Read(c.text), c.expected);
  }
}

TEST(Phone, ComparedAcrossCountryCodes) {
  BindTexts();
  // Two German sides let a number be compared with one from another validator of the same country;
  // the third has country code 1 and serves as the mismatch.
  CPhoneSide en(u"1"), de(u"49"), de2(u"49");
  _RESULT_NUMBER international, national, subscriber, subscriber2, other;
  ASSERT_NE(de.Read(u"Tel. +49 30 1234567", &international), "none");
  ASSERT_NE(de2.Read(u"Tel. 030 1234567", &national), "none");
  ASSERT_NE(de.Read(u"Tel. 1234567", &subscriber), "none");
  ASSERT_NE(de2.Read(u"Tel. 1234567", &subscriber2), "none");
  ASSERT_NE(de.Read(u"Tel. +49 30 7654321", &other), "none");
  // The international number against the national one of a German validator: equal.
  EXPECT_EQ(de.phone->CompareValues(&international.value.tv, &national.value.tv, de2.phone), 0);
  EXPECT_EQ(de2.phone->CompareValues(&national.value.tv, &international.value.tv, de.phone), 0);
  // ... but not against one of a validator of another country.
  EXPECT_NE(de.phone->CompareValues(&international.value.tv, &national.value.tv, en.phone), 0);
  // Two international numbers by their digits; two subscriber numbers never.
  EXPECT_NE(de.phone->CompareValues(&international.value.tv, &other.value.tv, de2.phone), 0);
  EXPECT_EQ(de.phone->CompareValues(&international.value.tv, &international.value.tv, de2.phone), 0);
  EXPECT_NE(de.phone->CompareValues(&subscriber.value.tv, &subscriber2.value.tv, de2.phone), 0);
}

TEST(Phone, WrittenFormsAndSettingsReadAgain) {
  BindTexts();
  CPhoneSide de(u"49");
  _RESULT_NUMBER national, international, subscriber;
  ASSERT_NE(de.Read(u"Tel. 030 1234567", &national), "none");
  ASSERT_NE(de.Read(u"Tel. 0049 30 1234567", &international), "none");
  ASSERT_NE(de.Read(u"Tel. 1234567", &subscriber), "none");
  // The length goes in as the size of the buffer and comes back as the number of characters
  // written, which is what the string is built from.
  auto written = [&](_RESULT_NUMBER &r) {
    WCHAR buffer[64];
    int length = 64;
    HRESULT hr = de.phone->FormatValue(&r, buffer, &length);
    return hr == S_OK ? checktest::Narrow(std::u16string(buffer, length)) : "failed";
  };
  EXPECT_EQ(written(national), "+49 (0)301234567");
  EXPECT_EQ(written(international), "0049 301234567");  // written with the access code
  EXPECT_EQ(written(subscriber), "1234567");
  _RESULT_NUMBER real;
  // A value of another kind than a phone number is refused, not converted.
  real.value.kind = NK_REAL;
  WCHAR buffer[8];
  int length = 8;
  EXPECT_EQ(de.phone->FormatValue(&real, buffer, &length), E_FAIL);
  // Reading the settings again keeps the texts of the results handed out.
  const WCHAR *digits = national.value.tv.text;
  qvtest::Ptr<IQVXmlDocument> document;
  qvtest::Ptr<IQVXmlNode> node;
  ASSERT_EQ(checktest::SettingsNode("<NumTyp><separators>-/</separators><open_fences>([</open_fences></NumTyp>",
                                    &document, &node),
            S_OK);
  de.phone->LoadSettings(document, node);
  EXPECT_EQ(checktest::Narrow(digits), "301234567");
  EXPECT_EQ(checktest::Narrow(national.value.tv.text2), "49");
  // The slash fills the place of the space, so extent, digits and certainty are the same as for
  // "030 1234567".
  EXPECT_EQ(de.Read(u"Tel. 030/1234567"), "5+11 301234567 0x1c 67");  // '/' is a separator now
  de.phone->SaveSettings(document, node);
  auto *again = new iNVphone;
  again->LoadSettings(document, node);
  again->Release();
}

TEST(Phone, ANumberOnlyAnotherValidatorReadsGetsCertaintyZero) {
  BindTexts();
  CPhoneSide de(u"49");
  auto *number = new iNVnumber;
  CTableLanguage *language = MakeLanguage(u",", u".", u"3;0");
  number->SetNumberFlags(static_cast<IUnknown *>(de.flags));
  number->SetLanguage(language, TRUE);
  std::u16string text = u"12";
  std::vector<DWORD> classes = Classes(text, *de.flags);
  NUMBER_SPAN span;
  span.text = text.c_str();
  span.classes = classes.data();
  span.length = 2;
  span.numberFlags = de.flags;
  // "12" is too short to be a phone number, so the reading has to come from the plain number
  // validator named in the span. The evaluation then succeeds, but with certainty 0.
  span.validator = number;
  span.match.start = 0;
  span.match.length = 2;
  _RESULT_NUMBER r;
  ASSERT_EQ(de.phone->Evaluate(&span, &r, nullptr), S_OK);
  EXPECT_EQ(r.ev, 100);
  EXPECT_EQ(r.certainty, 0.0);
  EXPECT_EQ(span.validator, number);  // restored
  // Without another validator to fall back on, the same two digits cannot be evaluated.
  span.validator = nullptr;
  EXPECT_EQ(de.phone->Evaluate(&span, &r, nullptr), E_FAIL);
  number->Release();
  language->Release();
}

TEST(Phone, ConventionsFromTheLanguagesOwnKeys) {
  BindTexts();
  // A language that dials "011" abroad and writes its trunk prefix as "1".
  CTableLanguage *language = MakeLanguage(u".", u",", u"3;0");
  language->values[LOCALE_ICOUNTRY] = u"1";
  language->values[0x10017] = u"011";
  language->values[0x10019] = u"1";
  language->values[0x1001B] = u"4";
  iNumberFlags *flags = new iNumberFlags;
  auto *phone = new iNVphone;
  phone->SetNumberFlags(static_cast<IUnknown *>(flags));
  ASSERT_EQ(phone->SetLanguage(language, TRUE), S_OK);
  std::u16string text = u"call 01149 30 1234567";
  std::vector<DWORD> classes = Classes(text, *flags);
  CLIP_NUMBER clip;
  clip.text = text.c_str();
  clip.classes = classes.data();
  clip.length = static_cast<int>(text.size());
  // Position 5 is the first digit after "call ". Recognize is called directly here, so the test
  // can look at the record before any evaluation.
  clip.position = 5;
  iNVphone::RECORD r;
  ASSERT_TRUE(phone->Recognize(clip, r));
  // The access code 011 is dropped and the rest, 49 30 1234567, remains with 49 recognised as the
  // country code.
  EXPECT_EQ(checktest::Narrow(r.digits), "49301234567");
  EXPECT_EQ(r.countryCode, 49);
  phone->Release();
  flags->Release();
  language->Release();
}

TEST(Phone, OneCountryCodeTableForTheProcess) {
  BindTexts();
  iInternationalCodes *a = iInternationalCodes::Acquire();
  iInternationalCodes *b = iInternationalCodes::Acquire();
  EXPECT_EQ(a, b);
  EXPECT_EQ(iInternationalCodes::Instances(), 1);
  EXPECT_GT(a->Count(), 50u);
  // The result is the length of the country code at the start of the digits: 2 for 49, 1 for 1,
  // and 0 when there are no digits. The second argument is the number of digits passed.
  EXPECT_EQ(a->Lookup(u"49301234567", 11), 2);
  EXPECT_EQ(a->Lookup(u"1212555", 7), 1);
  EXPECT_EQ(a->Lookup(u"", 0), 0);
  b->Release();
  a->Release();
  // Both Acquire calls share one table, so it disappears with the second Release. This count also
  // needs every earlier user of the table to have let go of it.
  EXPECT_EQ(iInternationalCodes::Instances(), 0);
}

}  // namespace
