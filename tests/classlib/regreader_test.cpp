// CRegKeyReader, the in-place token splitter, the fixed-capacity copies and the object
// pair list.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/registry.h>
#include "objects/objpairs.h"
#include "objects/regreader.h"
#include "objects/strings.h"
#include "objects/tokens.h"
#include "objects/unk.h"

namespace {

constexpr const WCHAR *kKey = u"Software\\QuorvixTest\\Reader";

class RegKeyReader : public ::testing::Test {
 protected:
  // Stores one number, one binary value and one text. The count of 3 expected from ValueCount
  // depends on exactly these.
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, kKey, &key), 0);
    DWORD dpi = 96;
    RegSetValueExW(key, u"AppliedDPI", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dpi), sizeof dpi);
    const BYTE font[4] = {1, 2, 3, 4};
    RegSetValueExW(key, u"IconFont", 0, REG_BINARY, font, sizeof font);
    const WCHAR text[] = u"Segoe";
    RegSetValueExW(key, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof text);
    RegCloseKey(key);
  }
  // Deletes the parent key, so Reader and its values go with it.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\QuorvixTest"); }
};

TEST_F(RegKeyReader, ReadsEachValueByItsType) {
  CRegKeyReader reader;
  ASSERT_EQ(reader.Open(HKEY_CURRENT_USER, kKey), S_OK);
  EXPECT_EQ(reader.ValueCount(), 3u);
  // A number is given as decimal text. A binary value and a missing one both read as empty, so the
  // text alone does not tell them apart.
  struct {
    const WCHAR *name;
    std::u16string text;
  } const cases[] = {{u"AppliedDPI", u"96"}, {u"IconFont", u""}, {u"Name", u"Segoe"}, {u"Missing", u""}};
  for (const auto &c : cases) {
    String out;
    // The message narrows the first four characters of the name, so each name in the table needs
    // at least four; "Name" has just that.
    EXPECT_EQ(std::u16string(reader.GetText(c.name, out)), c.text) << std::string(c.name, c.name + 4);
    EXPECT_EQ(std::u16string(reader.GetText(c.name)), c.text);
  }
  BYTE bytes[8] = {};
  EXPECT_EQ(reader.GetBinary(u"IconFont", bytes, sizeof bytes), 4u);
  EXPECT_EQ(bytes[3], 4);
  EXPECT_EQ(reader.GetBinary(u"Name", bytes, sizeof bytes), 0u) << "text is no binary value";
  EXPECT_EQ(reader.GetBinary(u"Missing", bytes, sizeof bytes), 0u);
}

TEST_F(RegKeyReader, AMissingKeyFailsAndReadsNothing) {
  CRegKeyReader reader;
  EXPECT_EQ(reader.Open(HKEY_CURRENT_USER, u"Software\\QuorvixTest\\Nowhere"), E_FAIL);
  // After a failed Open the reader can still be asked: it has no key, counts no values and gives
  // empty results.
  EXPECT_EQ(reader.Key(), nullptr);
  EXPECT_EQ(reader.ValueCount(), 0u);
  EXPECT_EQ(std::u16string(reader.GetText(u"AppliedDPI")), u"");
  BYTE bytes[4];
  EXPECT_EQ(reader.GetBinary(u"IconFont", bytes, sizeof bytes), 0u);
}

// A separator function returns the length of the separator that starts at the text, or 0 if none
// does.
int Comma(const WCHAR *text, int) { return *text == ',' ? 1 : 0; }
// The remaining length is tested first, so a '-' at the very end does not lead to a read past the
// text.
int Arrow(const WCHAR *text, int remaining) { return remaining >= 2 && text[0] == '-' && text[1] == '>' ? 2 : 0; }

TEST(SplitTextInPlace, EmptyTokensAddNothing) {
  struct {
    std::u16string text;
    PFN_TOKEN_SEPARATOR separator;
    std::vector<std::u16string> tokens;
  } const cases[] = {
      {u"a,,b", Comma, {u"a", u"b"}},
      {u",a,", Comma, {u"a"}},
      {u"", Comma, {}},
      {u"x->y->", Arrow, {u"x", u"y"}},
      {u"one", Comma, {u"one"}},
  };
  for (const auto &c : cases) {
    // Splitting changes the text and the tokens point into it, so each case works on its own copy,
    // which has to outlive the tokens.
    std::u16string text = c.text;
    tArr<WCHAR *> tokens;
    UINT n = SplitTextInPlace(text.data(), static_cast<int>(text.size()), tokens, c.separator);
    ASSERT_EQ(n, c.tokens.size());
    for (UINT i = 0; i < n; ++i) EXPECT_EQ(std::u16string(tokens[i]), c.tokens[i]);
  }
}

TEST(PutText, CopiesToTheCapacity) {
  WCHAR wide[5] = {'1', '2', '3', '4', '5'};
  // Writing starts at index 3 of 5, so only "ab" fits. The result is the new end, and a full
  // buffer gets no closing zero, which is why the check passes an explicit length.
  EXPECT_EQ(WcsPutText(wide, 5, 3, u"abcd", 4), 5);
  EXPECT_EQ(std::u16string(wide, 5), u"123ab") << "two characters and no closing zero";

  char bytes[4] = {};
  // A length of -1 means up to the closing zero. Each character keeps only its low byte, so U+0141
  // turns into 'A'.
  EXPECT_EQ(StrPutTextW(bytes, 4, 0, u"\u0141x", -1), 2);
  EXPECT_EQ(bytes[0], 0x41) << "the low byte of U+0141";
  EXPECT_EQ(bytes[2], 0);

  WCHAR mapped[8];
  // The mapping is applied to each character: 'a' is 97, and 97 - 32 = 65 is 'A'.
  EXPECT_EQ(WcsPutTextMapped(mapped, 8, 0, u"ab", -1, [](WCHAR c) { return static_cast<WCHAR>(c - 32); }), 2);
  EXPECT_EQ(std::u16string(mapped), u"AB");
}

struct Counted : bUnk {
  LONG Count() const { return refcount.load(); }
};

TEST(ObjectPairList, HoldsEachObjectUntilEmptied) {
  Counted *object = new Counted;
  int value = 7;
  {
    CObjectPairList list;
    // The same object is added 40 times and each entry takes its own reference, giving 41 with the
    // one from new. The value is a local variable, so the list keeps just its address and must not
    // free it.
    for (int i = 0; i < 40; ++i) {
      OBJECT_PAIR *pair = list.Add(object, &value);
      ASSERT_NE(pair, nullptr);
      EXPECT_EQ(pair->object, object);
      EXPECT_EQ(pair->value, &value);
    }
    EXPECT_EQ(list.Count(), 40u);
    EXPECT_EQ(object->Count(), 41);
  }
  EXPECT_EQ(object->Count(), 1) << "the list's references went with it";
  object->Release();
}

}  // namespace
