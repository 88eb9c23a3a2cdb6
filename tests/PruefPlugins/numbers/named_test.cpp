// The number word validator: words found by the table regardless of case, whole letter
// runs only, values with a fraction, the written form of the first row of a value, and a
// language without the table; the tables the language data ships.
#include <gtest/gtest.h>

#include <sstream>
#include "QVTypeCheck/tabletexts.h"
#include "named.h"
#include "objects/alloc.h"
#include "support.h"

using namespace numtest;

namespace {

// A language that answers a number-word table.
class CWordLanguage : public CTableLanguage {
 public:
  typotest::CTable *words = nullptr;
  ~CWordLanguage() override {
    if (words) words->Release();
  }
  HRESULT QueryTable(DWORD id, REFIID riid, void **object) override {
    if (object) *object = nullptr;
    if (id != iNVnamed::kNumberWords || !words) return E_NOINTERFACE;
    return words->QueryInterface(riid, object);
  }
};

struct CNamedSide {
  iNumberFlags *flags = new iNumberFlags;
  iNVnamed *named = new iNVnamed;
  explicit CNamedSide(std::vector<std::vector<std::u16string>> rows, bool withTable = true) {
    auto *language = new CWordLanguage;
    language->values[LOCALE_SDECIMAL] = u".";
    if (withTable) language->words = new typotest::CTable({u"Number", u"Value"}, std::move(rows));
    flags->BuildFromLanguage(language);
    named->SetNumberFlags(static_cast<IUnknown *>(flags));
    named->SetLanguage(language, TRUE);
    language->Release();
  }
  ~CNamedSide() {
    named->Release();
    flags->Release();
  }
  CNamedSide(const CNamedSide &) = delete;
  CNamedSide &operator=(const CNamedSide &) = delete;

  // Tried at the given position: "start+length value".
  std::string Read(const std::u16string &text, int position) {
    std::vector<DWORD> classes = Classes(text, *flags);
    CLIP_NUMBER clip;
    clip.text = text.c_str();
    clip.classes = classes.data();
    clip.length = static_cast<int>(text.size());
    clip.numberFlags = flags;
    clip.position = position;
    unsigned readings = 1;
    if (named->ParseAt(&clip, 0, &readings) != S_OK) return "none";
    NUMBER_SPAN span;
    span.text = clip.text;
    span.length = clip.length;
    span.match = clip.match;
    _RESULT_NUMBER r;
    if (named->Evaluate(&span, &r, nullptr) != S_OK) return "unevaluated";
    std::ostringstream out;
    out << clip.match.start << "+" << clip.match.length << " " << r.value.real << " d" << r.detail32[0];
    return out.str();
  }

  std::string Format(double value) {
    _RESULT_NUMBER r;
    r.value.kind = NK_REAL;
    r.value.real = value;
    WCHAR buffer[32];
    int length = 32;
    if (named->FormatValue(&r, buffer, &length) != S_OK) return "fails";
    return checktest::Narrow(std::u16string(buffer, static_cast<size_t>(length)));
  }
};

TEST(NumberWords, FoundByTheTable) {
  BindTexts();
  CNamedSide side({{u"twelve", u"12"}, {u"half", u"0.5"}, {u"dozen", u"12"}, {u"", u"7"}, {u"many", u"lots"}});
  struct {
    const char16_t *text;
    int position;
    std::string expected;
  } cases[] = {
      {u"buy twelve eggs", 4, "4+6 12 d2"},
      {u"buy TWELVE eggs", 4, "4+6 12 d2"},  // letter case does not matter
      {u"buy Twelve", 4, "4+6 12 d2"},
      {u"buy twelves", 4, "none"},           // the whole letter run must match
      {u"buy atwelve", 5, "none"},           // not at a word start
      {u"a half cup", 2, "2+4 0.5 d1"},      // a fraction from the table
      {u"many", 0, "0+4 0 d1"},              // a value that is no number reads as 0
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(checktest::Narrow(c.text));
    EXPECT_EQ(side.Read(c.text, c.position), c.expected);
  }
  EXPECT_EQ(side.Format(12), "twelve");  // the first of two rows of one value
  EXPECT_EQ(side.Format(0.5), "half");   // whole numbers only: 0.5 and "0.5" both read as 0
  EXPECT_EQ(side.Format(7), "fails");    // an empty word
  // Start characters: the first letters of the words in both cases.
  IMalloc *heap = new iMallocHeap;
  WCHAR *chars = nullptr;
  unsigned count = 0;
  ASSERT_EQ(side.named->GetStartChars(heap, &chars, &count), S_OK);
  EXPECT_EQ(checktest::Narrow(std::u16string(chars, count)), "thdmTHDM");
  heap->Free(chars);
  // A word starting beyond ASCII starts with its letter in both cases too.
  CNamedSide umlaut(std::vector<std::vector<std::u16string>>{{u"\u00fcber", u"1"}});
  ASSERT_EQ(umlaut.named->GetStartChars(heap, &chars, &count), S_OK);
  EXPECT_EQ(std::u16string(chars, count), u"\u00fc\u00dc");
  heap->Free(chars);
  heap->Release();
}

TEST(NumberWords, NoTableFindsNothing) {
  BindTexts();
  CNamedSide side({}, false);
  EXPECT_EQ(side.Read(u"twelve", 0), "none");
  IMalloc *heap = new iMallocHeap;
  WCHAR *chars = nullptr;
  unsigned count = 7;
  EXPECT_EQ(side.named->GetStartChars(heap, &chars, &count), E_FAIL);
  EXPECT_EQ(count, 0u);
  heap->Release();
  EXPECT_EQ(side.Format(12), "fails");
  CNamedSide empty({});  // a table without rows is not usable
  EXPECT_EQ(empty.Read(u"twelve", 0), "none");
}

}  // namespace

namespace {

TEST(NumberWords, TablesOfTheShippedLanguages) {
  BindTexts();
  struct {
    LCID lcid;
    const char16_t *text;
    std::string expected;
  } cases[] = {
      {1033, u"twelve", "0+6 12 d2"},     {1033, u"Twenty", "0+6 20 d2"},   {1033, u"million", "0+7 1e+06 d7"},
      {2057, u"zero", "0+4 0 d1"},        {1031, u"zw\u00f6lf", "0+5 12 d2"}, {1031, u"ein", "none"},  // articles are no numbers
      {1031, u"eins", "0+4 1 d1"},        {1031, u"Eine", "none"},      {1031, u"drei\u00dfig", "0+7 30 d2"},
      {1036, u"douze", "0+5 12 d2"},      {1036, u"z\u00e9ro", "0+4 0 d1"}, {1036, u"une", "none"},
      {1033, u"one", "none"},
      {1031, u"ZW\u00d6LF", "0+5 12 d2"}, {1036, u"Z\u00c9RO", "0+4 0 d1"},  // letters beyond ASCII in either case
      {1040, u"dodici", "none"},  // no table for this language
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.lcid) + " " + checktest::Narrow(c.text));
    checktest::CLanguage language(c.lcid);
    ASSERT_TRUE(language.language);
    iNumberFlags *flags = new iNumberFlags;
    auto *named = new iNVnamed;
    named->SetNumberFlags(static_cast<IUnknown *>(flags));
    named->SetLanguage(language.language, TRUE);
    std::u16string text = c.text;
    std::vector<DWORD> classes = Classes(text, *flags);
    CLIP_NUMBER clip;
    clip.text = text.c_str();
    clip.classes = classes.data();
    clip.length = static_cast<int>(text.size());
    std::string got = "none";
    unsigned readings = 1;
    _RESULT_NUMBER r;
    if (named->ParseAt(&clip, 0, &readings) == S_OK &&
        named->ParseValue(text.c_str(), clip.match.length, &r) == S_OK) {
      std::ostringstream out;
      out << clip.match.start << "+" << clip.match.length << " " << r.value.real << " d" << r.detail32[0];
      got = out.str();
    }
    EXPECT_EQ(got, c.expected);
    named->Release();
    flags->Release();
  }
}

}  // namespace
