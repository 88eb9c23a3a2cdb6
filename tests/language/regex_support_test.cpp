// The language object's compile support (collected errors, named sets from a provider)
// and the compiled-expression object's faces.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "regex/rexcode.h"
#include "regex/rexsupport.h"
#include "support.h"

using langtest::ParserFor;
using langtest::Ptr;

namespace {

// Knows the set "vowel"; "huge" claims more characters than there are code units.
class Sets : public IRexCharSets {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IRexCharSets)) return E_NOINTERFACE;
    *ppv = static_cast<IRexCharSets *>(this);
    AddRef();
    return S_OK;
  }
  // The count is kept for the tests to read; neither AddRef nor Release frees anything, because
  // each Sets object is a local variable of its test.
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override { return static_cast<ULONG>(--refs); }
  // *count carries the room in and the set's size out, so a caller that came with too little room
  // learns how much to bring. An unknown name gives S_FALSE with size 0, which is a success code
  // and not an error.
  HRESULT GetNamedSet(const WCHAR *name, int length, WCHAR *chars, ULONG *count) override {
    std::u16string asked(name, static_cast<size_t>(length));
    if (asked == u"huge") {
      *count = CRegEx::kMaxSetSize + 1;
      return TYPE_E_BUFFERTOOSMALL;
    }
    if (asked != u"vowel") {
      *count = 0;
      return S_FALSE;
    }
    std::u16string set = u"aeiou";
    // The room has to be read before *count is overwritten below. With room for 4 the answer is
    // TYPE_E_BUFFERTOOSMALL with *count 5, and chars is left untouched.
    bool fits = *count >= set.size();
    if (fits) set.copy(chars, set.size());
    *count = static_cast<ULONG>(set.size());
    return fits ? S_OK : TYPE_E_BUFFERTOOSMALL;
  }
  HRESULT DescribeSet(const WCHAR *, int, BSTR *text) override {
    *text = SysAllocString(u"vowels");
    return S_OK;
  }
  // Starts at 1 for the test's own hold, so 2 means that one other holder has been added.
  int refs = 1;
};

bool Matches(const CRexProgram &program, const std::u16string &text) {
  // One word per code unit and one more, so that an empty text still has an element to point at.
  std::vector<DWORD> words(text.size() + 1, 0);
  return RexSearch(program, text.c_str(), words.data(), static_cast<ULONG>(text.size()), 0).found;
}

TEST(RegexSupport, NamedSetsComeFromTheProvider) {
  Sets sets;
  CRegEx support;
  auto before = support.Compile(u"[[:vowel:]]", -1);
  ASSERT_NE(nullptr, before);
  EXPECT_FALSE(Matches(*before, u"xay"));  // without a provider the set is empty

  support.SetProvider(&sets);
  EXPECT_EQ(2, sets.refs);
  auto vowels = support.Compile(u"[[:vowel:]x]+", -1);
  ASSERT_NE(nullptr, vowels);
  EXPECT_TRUE(Matches(*vowels, u"xa"));
  EXPECT_FALSE(Matches(*vowels, u"bcd"));
  std::u16string chars;
  // The provider answers kMaxSetSize + 1 here. The support object takes that as no set at all,
  // just as it does the unknown name below.
  EXPECT_EQ(0u, support.GetNamedSet(u"huge", 4, &chars));
  EXPECT_EQ(0u, support.GetNamedSet(u"other", 5, &chars));
  EXPECT_TRUE(chars.empty());
  // A set that cannot be had is not a compile error, so nothing has been collected.
  EXPECT_EQ(0, support.Count());

  support.SetProvider(nullptr);
  EXPECT_EQ(1, sets.refs);
}

TEST(RegexSupport, ProviderFaces) {
  Sets sets;
  CRegEx support;
  // Starts as a valid pointer, so the check for null below shows that the failed call cleared it.
  IRexCharSets *got = &sets;
  EXPECT_EQ(E_NOINTERFACE, support.GetProvider(&got));
  EXPECT_EQ(nullptr, got);
  BSTR text = nullptr;
  EXPECT_EQ(E_FAIL, support.DescribeSet(u"vowel", 5, &text));
  {
    // The inner scope ends this object's life before the last check on the count.
    CRegEx holder;
    holder.SetProvider(&sets);
    ASSERT_EQ(S_OK, holder.GetProvider(&got));
    EXPECT_EQ(&sets, got);
    // One for the test, one for the holder and one for the pointer just handed out.
    EXPECT_EQ(3, sets.refs);
    got->Release();
    ASSERT_EQ(S_OK, holder.DescribeSet(u"vowel", 5, &text));
    EXPECT_EQ(std::u16string(u"vowels"), std::u16string(text));
    SysFreeString(text);
  }
  EXPECT_EQ(1, sets.refs);  // released with its holder
}

TEST(RegexSupport, ErrorsCollectOverTheLanguageObjectsLife) {
  Ptr<iParseTable> table(ParserFor(""));
  CRegEx &support = table->RegexSupport();
  EXPECT_NE(nullptr, support.Compile(u"*", -1));
  EXPECT_NE(nullptr, support.Compile(u"(abcd})", -1));
  EXPECT_EQ(2, support.Count());
  // The number in brackets is the token's offset in its own pattern: in "(abcd})" the brace comes
  // after five characters, at offset 5. Both patterns still gave a program.
  EXPECT_EQ(u"modifier '*' (0); illegal token '}' (5)", support.Text());
  support.Clear();
  EXPECT_EQ(0, support.Count());
  EXPECT_TRUE(support.Text().empty());
}

TEST(RegexCodeObject, ScriptFaceHasNoMembers) {
  Ptr<iParseTable> table(ParserFor(""));
  Ptr<IRegexCode> code;
  ASSERT_EQ(S_OK, table->Compile(u"a", &code, nullptr));
  Ptr<IDispatchEx> script;
  ASSERT_EQ(S_OK, code->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)));
  BSTR name = SysAllocString(u"Find");
  // Set beforehand to show that a failed lookup leaves the identifier alone.
  DISPID id = 7;
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, script->GetDispID(name, 0, &id));
  EXPECT_EQ(7, id);
  SysFreeString(name);
  Ptr<IRegexCode> again;
  ASSERT_EQ(S_OK, script->QueryInterface(IID_IRegexCode, reinterpret_cast<void **>(&again)));
  EXPECT_EQ(static_cast<IRegexCode *>(code), static_cast<IRegexCode *>(again));
}

TEST(RegexCodeObject, UnknownErrorRecord) {
  REGEX_ERROR error;
  // Filled without a zero, so the comparison below holds only if the call writes the terminator
  // itself.
  std::fill(std::begin(error.message), std::end(error.message), u'x');
  RexUnknownError(u"(abc", &error);
  EXPECT_EQ(-1, error.code);
  EXPECT_EQ(std::u16string(u"regex: unknown error"), std::u16string(error.message));
  EXPECT_EQ(0u, error.position);
  // The record covers the whole pattern: position 0 and the four characters of "(abc".
  EXPECT_EQ(4u, error.length);
}

}  // namespace
