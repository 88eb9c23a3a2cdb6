// IRegexParser of a language object: compile, find with the language's class words,
// argument checks and code objects that outlive their language object.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "objects/alloc.h"
#include "support.h"

using langtest::ParserFor;
using langtest::Ptr;

namespace {

// Runs the regex interface of a language object from end to end: a pattern is compiled to a code
// object, the text is turned into class words by the same kind of object, and Find searches with
// code, text and words together. Engine bundles one language object with its regex interface for
// the tests. The words must belong to the very text that is searched, since Find gets one length
// for both.
struct Engine {
  Ptr<iParseTable> table{ParserFor("")};
  Ptr<IRegexParser> regex;
  // EXPECT is used because ASSERT cannot stand in a constructor.
  Engine() { EXPECT_EQ(S_OK, table->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&regex))); }

  std::vector<DWORD> Words(const std::u16string &text) {
    std::vector<DWORD> words(text.size() + 2);
    // The call gets the address of this pointer, but the function returns the vector, so only
    // words written into this buffer reach the caller.
    DWORD *out = words.data();
    ULONG count = 0;
    Ptr<iMallocHeap> heap(new iMallocHeap);
    EXPECT_EQ(S_OK, table->ClassifyText(text.c_str(), static_cast<int>(text.size()), heap, &out, &count));
    return words;
  }
};

HRESULT FindIn(IRegexParser *regex, IRegexCode *code, const std::u16string &text, const std::vector<DWORD> &words,
               ULONG start, ULONG *s, ULONG *e) {
  return regex->Find(code, text.c_str(), words.data(), static_cast<ULONG>(text.size()), start, s, e);
}

TEST(RegexParser, CompileAndFindThroughTheLanguageObject) {
  Engine engine;
  struct Case {
    const char16_t *pattern;
    const char16_t *text;
    ULONG start;
    HRESULT expected;
    ULONG s, e;
  } cases[] = {
      {u"", u"abc", 0, S_FALSE, 0, 0},      {u"a)b", u"xab", 0, S_OK, 1, 2},  {u"x*", u"ab", 2, S_OK, 2, 2},
      {u"b", u"ab", 2, S_FALSE, 0, 0},      {u"\\w+\\d", u"-- ab1", 0, S_OK, 3, 6},
  };
  for (const Case &c : cases) {
    Ptr<IRegexCode> code;
    ASSERT_EQ(S_OK, engine.regex->Compile(c.pattern, &code, nullptr));
    std::u16string text(c.text);
    // The 99s show whether Find writes its results: without a match both must still be there
    // afterwards.
    ULONG s = 99, e = 99;
    // The end is exclusive: in "-- ab1" the match covers units 3 to 5 and is reported as 3 and 6.
    // A start equal to the length is valid, so x* matches the empty text at 2.
    EXPECT_EQ(c.expected, FindIn(engine.regex, code, text, engine.Words(text), c.start, &s, &e));
    EXPECT_EQ(c.expected == S_OK ? c.s : 99u, s);
    EXPECT_EQ(c.expected == S_OK ? c.e : 99u, e);
  }
}

TEST(RegexParser, ArgumentChecks) {
  Engine engine;
  Ptr<IRegexCode> code;
  EXPECT_EQ(E_INVALIDARG, engine.regex->Compile(nullptr, &code, nullptr));
  EXPECT_EQ(E_POINTER, engine.regex->Compile(u"a", nullptr, nullptr));
  ASSERT_EQ(S_OK, engine.regex->Compile(u"a", &code, nullptr));
  DWORD word = 0;
  ULONG s = 0, e = 0;
  // One argument at a time is null while the others are valid, so each result belongs to that
  // argument alone.
  EXPECT_EQ(E_INVALIDARG, engine.regex->Find(nullptr, u"a", &word, 1, 0, &s, &e));
  EXPECT_EQ(E_INVALIDARG, engine.regex->Find(code, nullptr, &word, 1, 0, &s, &e));
  EXPECT_EQ(E_INVALIDARG, engine.regex->Find(code, u"a", nullptr, 1, 0, &s, &e));
  EXPECT_EQ(E_POINTER, engine.regex->Find(code, u"a", &word, 1, 0, nullptr, &e));
  Ptr<IUnknown> asked;
  EXPECT_EQ(S_OK, code->QueryInterface(IID_IRegexCode, reinterpret_cast<void **>(&asked)));
  EXPECT_EQ(E_NOTIMPL, code->Reserved());
}

TEST(RegexParser, CodeOutlivesItsLanguageObject) {
  IRegexCode *code = nullptr;
  std::u16string text = u"one two";
  std::vector<DWORD> words;
  {
    Engine first;
    ASSERT_EQ(S_OK, first.regex->Compile(u"\\btwo", &code, nullptr));
    // The words are a copy held by the test and do not depend on the first object.
    words = first.Words(text);
  }
  Engine second;
  ULONG s = 0, e = 0;
  EXPECT_EQ(S_OK, FindIn(second.regex, code, text, words, 0, &s, &e));
  EXPECT_EQ(4u, s);
  EXPECT_EQ(7u, e);
  // The code is held by a plain pointer, so this reference has to be given back by hand, after the
  // last search.
  code->Release();
}

TEST(RegexParser, AnyLanguageObjectGivesTheSameResult) {
  Engine plain;
  Ptr<iParseTable> german(ParserFor("", 1031));
  Ptr<IRegexParser> other;
  ASSERT_EQ(S_OK, german->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&other)));
  Ptr<IRegexCode> code;
  ASSERT_EQ(S_OK, plain.regex->Compile(u"\\d+(?:,\\d+)?", &code, nullptr));
  std::u16string text = u"ab 12,5 cd";
  // Both searches share these words, so only the searching object differs.
  std::vector<DWORD> words = plain.Words(text);
  // The second pair starts at 9, so a call that wrote nothing could not pass as equal to 3 and 7.
  ULONG s1 = 0, e1 = 0, s2 = 9, e2 = 9;
  EXPECT_EQ(S_OK, FindIn(plain.regex, code, text, words, 0, &s1, &e1));
  EXPECT_EQ(S_OK, FindIn(other, code, text, words, 0, &s2, &e2));
  EXPECT_EQ(3u, s1);
  EXPECT_EQ(7u, e1);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(e1, e2);
}

}  // namespace
