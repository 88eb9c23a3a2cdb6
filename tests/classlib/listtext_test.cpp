// List and text functions as the language module's settings use them: list look-up
// without case, text and string arrays, folder parts, hexadecimal text, token splitting
// and the East Asian script marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "objects/arr.h"
#include "objects/paths.h"
#include "objects/scriptmarks.h"
#include "objects/strings.h"
#include "objects/tokens.h"
#include "settings/settingstext.h"
#include "windows/filehelpers.h"

namespace {

TEST(ListText, FindListTokenNIComparesTheFirstNCharactersWithoutCase) {
  const struct {
    const char *name;
    const char16_t *word;
    int n;
    const char16_t *list;
    int index;
  } rows[] = {
      {"capitals, whole length", u"PROFILE", 7, u"settings,profile,parser", 1},
      {"shorter n", u"PROFILE", 6, u"settings,profile,parser", -1},
      {"the word's start", u"PARSERX", 6, u"settings,profile,parser", 2},
      {"an empty item counts", u"", 0, u"a,,b", 1},
      {"only A to Z fold", u"\u00c4", 1, u"\u00e4", -1},
      {"none", u"x", 1, u"a,b", -1},
  };
  // Only the word is cut to n; the item must match in full. "PROFILE" with n 6 is compared as
  // "PROFIL", which is shorter than "profile", so it gives -1, while "PARSERX" with n 6 becomes
  // "PARSER" and matches item 2.
  for (const auto &r : rows) EXPECT_EQ(FindListTokenNI(r.word, r.n, r.list, u','), r.index) << r.name;
  EXPECT_EQ(FindListTokenNI(nullptr, 1, u"a", u','), -1);
}

TEST(ListText, PutTextGrowsTheArrayBehindTheText) {
  String text;
  EXPECT_EQ(text.PutText(0, u"abcd", -1), 4);
  EXPECT_EQ(text.Count(), 4u + 32u) << "the text's length + 32";
  EXPECT_EQ(std::u16string(text.Items()), u"abcd");
  // Index 4 held the closing zero. The text must still end after the new character, and the result
  // is the index after it.
  EXPECT_EQ(text.WriteChar(4, u'e'), 5);
  EXPECT_EQ(std::u16string(text.Items()), u"abcde");
  // The array has 36 elements, so 36 is the first index outside it; growing to 36 + 32 gives the
  // 68 checked below.
  EXPECT_EQ(text.WriteChar(36, u'z'), 37) << "growing to the index + 32";
  EXPECT_GE(text.Count(), 68u);
}

TEST(ListText, InsertAtCopiesTheTextIntoItsPlace) {
  CStrArray strings;
  strings.AddString(u"a");
  strings.AddString(u"c");
  // Set so that the last check can show that inserting by position drops the sorted mark.
  strings.SetSorted(true);
  // A writable array, changed after the insertion, tells a copied text from a kept pointer.
  WCHAR b[] = u"b";
  EXPECT_EQ(strings.InsertAt(1, b), 1);
  b[0] = u'x';
  // The result is 1 again although the text lands at index 3, so it is not the position.
  EXPECT_EQ(strings.InsertAt(99, u"z"), 1) << "past the end: at the end";
  ASSERT_EQ(strings.Count(), 4u);
  EXPECT_EQ(std::u16string(strings.GetString(0)), u"a");
  EXPECT_EQ(std::u16string(strings.GetString(1)), u"b") << "a copy, not the caller's text";
  EXPECT_EQ(std::u16string(strings.GetString(2)), u"c");
  EXPECT_EQ(std::u16string(strings.GetString(3)), u"z");
  EXPECT_FALSE(strings.Sorted());
}

TEST(ListText, CopyFolderPathStopsBeforeTheLastBackslash) {
  const struct {
    const char16_t *path, *folder;
  } rows[] = {
      {u"C:\\lang\\de.xml", u"C:\\lang"},
      {u"de.xml", u""},
      {u"\\de.xml", u""},
  };
  // A backslash at position 0 has nothing before it, so that path gives the same empty folder as
  // one without a backslash.
  for (const auto &r : rows) {
    String folder;
    CopyFolderPath(r.path, folder);
    EXPECT_EQ(std::u16string(folder.Text()), r.folder);
  }
}

TEST(ListText, HexadecimalTextBothWays) {
  const struct {
    const char16_t *text;
    std::vector<BYTE> bytes;
  } rows[] = {
      {u"A1F", {0xA1, 0xF0}},  // an odd last digit is a high nibble
      {u"a1", {0xA1}},
      {u"0aFf", {0x0A, 0xFF}},
  };
  for (const auto &r : rows) {
    BYTE out[4] = {};
    int n = HexToBytes(r.text, static_cast<int>(std::u16string(r.text).size()), out, 4);
    // The label takes three characters of each text; for "a1" the third is the closing zero, so
    // the range stays inside the literal.
    EXPECT_EQ(std::vector<BYTE>(out, out + n), r.bytes) << std::string(r.text, r.text + 3);
  }
  BYTE one[1];
  EXPECT_EQ(HexToBytes(u"A1F0", 4, one, 1), 1) << "no more than the buffer holds";
  // The settings' reader takes whole pairs only, through the same digits.
  tArr<BYTE> pairs;
  // From the same "A1F", HexToBytes gives A1 and F0, but here the unpaired F is dropped and one
  // byte is left.
  HexDecode(u"A1F", 3, pairs);
  ASSERT_EQ(pairs.Count(), 1u);
  EXPECT_EQ(pairs[0], 0xA1);

  tArr<WCHAR> hex;
  const BYTE bytes[] = {0x0A, 0xFF};
  // The result counts the digits without the closing zero, which must still be there for the text
  // to be read back.
  EXPECT_EQ(BytesToHex(bytes, 2, hex), 4);
  EXPECT_EQ(std::u16string(hex.Items()), u"0AFF");
}

// Words of letters, with the blanks between them skipped.
int Words(const WCHAR *text, int left, int *advance, void *) {
  // At "one" this gives length 3 and advance 3. At a blank the length is 0, which makes no token,
  // but the advance is 1, so the splitter still moves on and passes both blanks before "two".
  int n = 0;
  while (n < left && text[n] != u' ') ++n;
  *advance = n ? n : 1;
  return n;
}
// Gives one token and never moves on.
int Stuck(const WCHAR *, int left, int *advance, void *) {
  *advance = 0;
  // A length of 1 with an advance of 0 would give the same token for ever if the splitter did not
  // stop by itself.
  return left > 0 ? 1 : 0;
}

TEST(ListText, SplitTextCopiesEachTokenClosedByAZero) {
  tArr<const WCHAR *> tokens;
  String buffer;
  const WCHAR *text = u"one  two three";
  ASSERT_EQ(SplitText(text, 14, tokens, buffer, Words), 3u);
  EXPECT_EQ(std::u16string(tokens[0]), u"one");
  EXPECT_EQ(std::u16string(tokens[1]), u"two");
  EXPECT_EQ(std::u16string(tokens[2]), u"three");
  EXPECT_EQ(SplitText(text, 14, tokens, buffer, Stuck), 1u) << "a tokenizer that does not move on ends it";
  EXPECT_EQ(SplitText(text, 0, tokens, buffer, Words), 0u);
}

TEST(ListText, EastAsianMarksStayWithinTheTable) {
  // The table ends right after 0x30FF, so marks for higher characters have to be cut off at the
  // given size, or they would be written past the vector.
  std::vector<DWORD> table(0x3100, 0);
  MarkEastAsianScripts(table.data(), static_cast<UINT>(table.size()));
  EXPECT_EQ(table[0x303F], 0u);
  EXPECT_EQ(table[0x3040], 0x100000u) << "hiragana";
  EXPECT_EQ(table[0x30FF], 0x100000u) << "katakana";
  size_t marked = 0;
  for (DWORD v : table) marked += v != 0;
  // 0x3040 to 0x30FF is 0xC0 entries, so the whole range is marked and nothing below it.
  EXPECT_EQ(marked, 0xC0u) << "only the kana";
  // Filled with 1 to show that marking keeps the bits already there: marked entries become
  // 0x100001, while those just past a range, 0x9FCC and 0xD7A4, stay 1.
  std::vector<DWORD> whole(0x10000, 1);
  MarkEastAsianScripts(whole.data(), 0x10000);
  EXPECT_EQ(whole[0x4E00], 0x100001u);
  EXPECT_EQ(whole[0x9FCB], 0x100001u);
  EXPECT_EQ(whole[0x9FCC], 1u);
  EXPECT_EQ(whole[0xD7A3], 0x100001u);
  EXPECT_EQ(whole[0xD7A4], 1u);
}

}  // namespace
