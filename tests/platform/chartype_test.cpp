// Character types, case mapping, comparison and string mapping.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include <win32/error.h>
#include <win32/nls.h>

namespace {

// The result starts at 0xFFFF, so a call that succeeds without storing anything cannot pass for a
// character with no bits, such as the U+0378 case.
WORD TypeOf(DWORD info, char16_t c) {
  WORD t = 0xFFFF;
  EXPECT_TRUE(GetStringTypeW(info, &c, 1, &t));
  return t;
}

TEST(CharType, StringTypeBits) {
  // CT_CTYPE1 and CT_CTYPE3 results are combinations of bits, while CT_CTYPE2 gives one direction
  // class per character. U+0378 is unassigned and therefore lacks even C1_DEFINED. The two
  // surrogate rows classify single halves, since the call works per UTF-16 unit.
  struct Case {
    DWORD info;
    char16_t c;
    WORD bits;
  } cases[] = {
      {CT_CTYPE1, u'A', C1_UPPER | C1_XDIGIT | C1_ALPHA | C1_DEFINED},
      {CT_CTYPE1, u'a', C1_LOWER | C1_XDIGIT | C1_ALPHA | C1_DEFINED},
      {CT_CTYPE1, u'5', C1_DIGIT | C1_XDIGIT | C1_DEFINED},
      {CT_CTYPE1, u' ', C1_SPACE | C1_BLANK | C1_DEFINED},
      {CT_CTYPE1, u'\t', C1_SPACE | C1_CNTRL | C1_BLANK | C1_DEFINED},
      {CT_CTYPE1, u'!', C1_PUNCT | C1_DEFINED},
      {CT_CTYPE1, u'\u00E4', C1_LOWER | C1_ALPHA | C1_DEFINED},
      {CT_CTYPE1, u'\u4E00', C1_ALPHA | C1_DEFINED},
      {CT_CTYPE1, u'\u0378', 0},
      {CT_CTYPE2, u'A', C2_LEFTTORIGHT},
      {CT_CTYPE2, u'\u05D0', C2_RIGHTTOLEFT},
      {CT_CTYPE2, u'1', C2_EUROPENUMBER},
      {CT_CTYPE2, u'+', C2_EUROPESEPARATOR},
      {CT_CTYPE2, u'$', C2_EUROPETERMINATOR},
      {CT_CTYPE2, u'\u0661', C2_ARABICNUMBER},
      {CT_CTYPE2, u',', C2_COMMONSEPARATOR},
      {CT_CTYPE2, u' ', C2_WHITESPACE},
      {CT_CTYPE2, u'!', C2_OTHERNEUTRAL},
      {CT_CTYPE3, u'A', C3_ALPHA | C3_HALFWIDTH},
      {CT_CTYPE3, u'\u3042', C3_HIRAGANA | C3_FULLWIDTH | C3_ALPHA},
      {CT_CTYPE3, u'\u30A2', C3_KATAKANA | C3_FULLWIDTH | C3_ALPHA},
      {CT_CTYPE3, u'\u4E00', C3_IDEOGRAPH | C3_FULLWIDTH | C3_ALPHA},
      {CT_CTYPE3, u'\u0301', C3_NONSPACING | C3_DIACRITIC},
      {CT_CTYPE3, u'\u0640', C3_KASHIDA | C3_ALPHA},
      {CT_CTYPE3, u'\xD800', C3_HIGHSURROGATE},
      {CT_CTYPE3, u'\xDC00', C3_LOWSURROGATE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.info << " char U+" << std::hex << static_cast<int>(c.c));
    EXPECT_EQ(TypeOf(c.info, c.c), c.bits);
  }
  // With length -1, "a1" fills three of the four entries: the letter, the digit and the
  // terminator, which is checked as a control character.
  WORD types[4];
  ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, u"a1", -1, types));  // the terminator is classified too
  EXPECT_EQ(types[2], C1_CNTRL | C1_DEFINED);
  // The information types are 1, 2 and 4, so 8 selects none of them and must be refused.
  EXPECT_FALSE(GetStringTypeW(8, u"a", 1, types));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_TRUE(IsCharAlphaW(u'\u00DF'));
  EXPECT_FALSE(IsCharAlphaW(u'1'));
  EXPECT_TRUE(IsCharAlphaNumericW(u'1'));
  EXPECT_TRUE(IsCharUpperW(u'\u00C4'));
  EXPECT_TRUE(IsCharLowerW(u'\u00E4'));
  EXPECT_TRUE(IsCharSpaceW(u'\u3000'));
}

TEST(CharType, CaseMappingForms) {
  // The single-character form travels in the pointer's low word.
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(u'\u00E4')))),
            static_cast<UINT_PTR>(u'\u00C4'));
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(CharLowerW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(u'A')))),
            static_cast<UINT_PTR>(u'a'));
  // U+00DF stays because its full uppercase form is two letters and the string is converted in
  // place. U+00FF and U+0131 do change, to U+0178 and a plain I, each still one unit.
  char16_t text[] = u"Stra\u00DFe \u00FF\u0131";
  EXPECT_EQ(CharUpperW(text), text);
  EXPECT_EQ(std::u16string(text), u"STRA\u00DFE \u0178I");  // simple mapping: length kept
  char16_t buf[] = u"ABCD";
  // The count limits the work to the first two characters, and the return value is the number
  // processed.
  EXPECT_EQ(CharLowerBuffW(buf, 2), 2u);
  EXPECT_EQ(std::u16string(buf), u"abCD");
  // Unit offsets are e at 0, its accent at 1, x at 2, the surrogate pair at 3 and 4, and the
  // terminator at 5. The steps below therefore land on 2, 3 and 5 going forward, and on 3 and 0
  // going back. Neither direction leaves the string: the terminator and the start return
  // themselves.
  const char16_t *s = u"e\u0301x\U0001F600";
  EXPECT_EQ(CharNextW(s), s + 2);  // the combining mark belongs to its base
  EXPECT_EQ(CharNextW(s + 2), s + 3);
  EXPECT_EQ(CharNextW(s + 3), s + 5);  // a surrogate pair is one character
  EXPECT_EQ(CharNextW(s + 5), s + 5);
  EXPECT_EQ(CharPrevW(s, s + 5), s + 3);
  EXPECT_EQ(CharPrevW(s, s + 2), s);
  EXPECT_EQ(CharPrevW(s, s), s);
}

TEST(CharType, CompareStringFlags) {
  // Differences have ranks: base letters decide first, then accents, then case. With accents
  // ignored, the accented lowercase word still sorts before CAFE because case remains. A word sort
  // skips the hyphen at first, so a-c against ab is decided by c against b, yet co-op and coop do
  // not end up equal. SORT_STRINGSORT weighs the hyphen as a symbol, which sorts before letters
  // and reverses the a-c result.
  struct Case {
    LCID lcid;
    DWORD flags;
    std::u16string a, b;
    int result;
  } cases[] = {
      {0x0409, 0, u"abc", u"abc", CSTR_EQUAL},
      {0x0409, 0, u"abc", u"ABC", CSTR_LESS_THAN},
      {0x0409, NORM_IGNORECASE, u"abc", u"ABC", CSTR_EQUAL},
      {0x0409, LINGUISTIC_IGNORECASE, u"abc", u"ABC", CSTR_EQUAL},
      {0x0409, 0, u"caf\u00E9", u"cafe", CSTR_GREATER_THAN},
      {0x0409, NORM_IGNORENONSPACE, u"caf\u00E9", u"cafe", CSTR_EQUAL},
      {0x0409, NORM_IGNORENONSPACE, u"caf\u00E9", u"CAFE", CSTR_LESS_THAN},
      {0x0409, NORM_IGNORENONSPACE | NORM_IGNORECASE, u"caf\u00E9", u"CAFE", CSTR_EQUAL},
      {0x0409, 0, u"e\u0301", u"\u00E9", CSTR_EQUAL},  // canonically equivalent
      {0x0409, 0, u"a-c", u"ab", CSTR_GREATER_THAN},     // word sort passes over the hyphen
      {0x0409, SORT_STRINGSORT, u"a-c", u"ab", CSTR_LESS_THAN},
      {0x0409, 0, u"co-op", u"coop", CSTR_GREATER_THAN},
      {0x0409, 0, u"its", u"it's", CSTR_LESS_THAN},
      {0x0409, NORM_IGNORESYMBOLS, u"a.b!", u"ab", CSTR_EQUAL},
      {0x0409, NORM_IGNOREWIDTH, u"\uFF21\uFF22\uFF23", u"ABC", CSTR_EQUAL},
      {0x0409, 0, u"\uFF21\uFF22\uFF23", u"ABC", CSTR_GREATER_THAN},
      {0x0411, NORM_IGNOREKANATYPE, u"\u3042", u"\u30A2", CSTR_EQUAL},
      {0x0409, 0, u"a10", u"a9", CSTR_LESS_THAN},
      {0x0409, SORT_DIGITSASNUMBERS, u"a10", u"a9", CSTR_GREATER_THAN},
      {0x041D, 0, u"\u00E4", u"z", CSTR_GREATER_THAN},  // Swedish sorts a-umlaut after z
      {0x0407, 0, u"\u00E4", u"z", CSTR_LESS_THAN},
      {LOCALE_INVARIANT, NORM_IGNORECASE, u"I", u"i", CSTR_EQUAL},
  };
  for (const Case &c : cases) {
    // The pointer difference is the row's index in the table, which tells apart rows that share
    // the same flags.
    SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags << " case " << &c - cases);
    EXPECT_EQ(CompareStringW(c.lcid, c.flags, c.a.data(), static_cast<int>(c.a.size()), c.b.data(),
                             static_cast<int>(c.b.size())),
              c.result);
  }
  // The explicit length cuts the first string to "abc", and it may be mixed with a terminated
  // second string.
  EXPECT_EQ(CompareStringW(0x0409, 0, u"abcdef", 3, u"abc", -1), CSTR_EQUAL);
  EXPECT_EQ(CompareStringEx(u"de-DE", NORM_IGNORECASE, u"A", -1, u"a", -1, nullptr, nullptr, 0), CSTR_EQUAL);
  // Zero means failure. It lies outside the comparison results, where CSTR_LESS_THAN is 1,
  // CSTR_EQUAL is 2 and CSTR_GREATER_THAN is 3.
  EXPECT_EQ(CompareStringW(0x0409, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CompareStringW(0x0409, 0x40000000, u"a", -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(CompareStringW(0x1234, 0, u"a", -1, u"a", -1), 0);

  // Ordinal comparison uses code unit values, so a (0x61) comes after A (0x41), the reverse of the
  // linguistic order expected in the table above.
  EXPECT_EQ(CompareStringOrdinal(u"abc", -1, u"ABC", -1, FALSE), CSTR_GREATER_THAN);
  EXPECT_EQ(CompareStringOrdinal(u"abc", -1, u"ABC", -1, TRUE), CSTR_EQUAL);
  EXPECT_EQ(CompareStringOrdinal(u"ab", -1, u"abc", -1, FALSE), CSTR_LESS_THAN);
  // The lstrcmp functions answer -1, 0 or 1 instead of the CSTR values, and a null string sorts
  // before text.
  EXPECT_EQ(lstrcmpiW(u"abc", u"ABD"), -1);
  EXPECT_EQ(lstrcmpW(u"b", u"a"), 1);
  EXPECT_EQ(lstrcmpW(nullptr, u"a"), -1);
}

// Asks for the size first because mapping can change the length: halfwidth U+30AC needs two units.
// The second call must report the same count. A refused mapping yields empty text, which matches
// no expected output in the table.
std::u16string MapText(LCID lcid, DWORD flags, const std::u16string &src) {
  const int n = LCMapStringW(lcid, flags, src.data(), static_cast<int>(src.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  EXPECT_EQ(LCMapStringW(lcid, flags, src.data(), static_cast<int>(src.size()), out.data(), n), n);
  return out;
}

TEST(CharType, MapString) {
  struct Case {
    LCID lcid;
    DWORD flags;
    std::u16string src, out;
  } cases[] = {
      {0x0409, LCMAP_UPPERCASE, u"stra\u00DFe", u"STRA\u00DFE"},
      {0x0409, LCMAP_LOWERCASE, u"\u00C4B", u"\u00E4b"},
      {0x041F, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING, u"i\u0131", u"\u0130I"},
      {0x041F, LCMAP_UPPERCASE, u"i", u"I"},
      {0x0409, LCMAP_FULLWIDTH, u"A1 ", u"\uFF21\uFF11\u3000"},
      {0x0409, LCMAP_HALFWIDTH, u"\uFF21\u30AC", u"A\uFF76\uFF9E"},
      {0x0411, LCMAP_FULLWIDTH, u"\uFF76\uFF9E\uFF71", u"\u30AC\u30A2"},
      {0x0411, LCMAP_KATAKANA, u"\u3042\u304C", u"\u30A2\u30AC"},
      {0x0411, LCMAP_HIRAGANA, u"\u30A2x", u"\u3042x"},
      {0x0409, LCMAP_TITLECASE, u"hello world", u"Hello World"},
      {0x0409, LCMAP_BYTEREV, u"\u0102", u"\u0201"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags);
    EXPECT_EQ(MapText(c.lcid, c.flags, c.src), c.out);
  }
  char16_t buf[8];
  // Length -1 maps the terminator as well, hence 3 for two letters, and buf can then be read as a
  // terminated string.
  EXPECT_EQ(LCMapStringW(0x0409, LCMAP_UPPERCASE, u"ab", -1, buf, 8), 3);
  EXPECT_EQ(std::u16string(buf), u"AB");
  EXPECT_EQ(LCMapStringW(0x0409, LCMAP_UPPERCASE | LCMAP_LOWERCASE | LCMAP_HIRAGANA | LCMAP_KATAKANA, u"a", 1, buf, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(LCMapStringW(0x0409, LCMAP_UPPERCASE, u"abc", 3, buf, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // Sort keys order as CompareString does.
  BYTE k1[64], k2[64];
  // For sort keys the destination holds bytes and its size is counted in bytes, so the BYTE array
  // is cast and sizeof is the right capacity.
  const int n1 = LCMapStringW(0x0409, LCMAP_SORTKEY, u"abc", -1, reinterpret_cast<LPWSTR>(k1), sizeof(k1));
  const int n2 = LCMapStringW(0x0409, LCMAP_SORTKEY, u"abd", -1, reinterpret_cast<LPWSTR>(k2), sizeof(k2));
  ASSERT_GT(n1, 0);
  ASSERT_GT(n2, 0);
  EXPECT_EQ(k1[n1 - 1], 0);
  // Comparing only the shorter length keeps memcmp inside both keys. The keys must already differ
  // there, as abc sorts before abd.
  EXPECT_LT(std::memcmp(k1, k2, std::min(n1, n2)), 0);
  // Both buffers are reused from here on, so the ordering check on the earlier keys has to come
  // first. With case ignored, the two spellings must give keys of identical length and bytes.
  const int n3 = LCMapStringW(0x0409, LCMAP_SORTKEY | NORM_IGNORECASE, u"ABC", -1, reinterpret_cast<LPWSTR>(k2), sizeof(k2));
  const int n4 = LCMapStringW(0x0409, LCMAP_SORTKEY | NORM_IGNORECASE, u"abc", -1, reinterpret_cast<LPWSTR>(k1), sizeof(k1));
  EXPECT_EQ(n3, n4);
  EXPECT_EQ(std::memcmp(k1, k2, n3), 0);
}

TEST(CharType, FoldString) {
  char16_t buf[16];
  EXPECT_EQ(FoldStringW(MAP_FOLDDIGITS, u"\u0661\u0662x", 3, buf, 16), 3);
  EXPECT_EQ(std::u16string(buf, 3), u"12x");
  // No terminator is written for an explicit length, so the result is read with its count of 2. In
  // the precomposed call below, 2 means one character plus the terminator.
  EXPECT_EQ(FoldStringW(MAP_COMPOSITE, u"\u00E9", 1, buf, 16), 2);
  EXPECT_EQ(std::u16string(buf, 2), u"e\u0301");
  EXPECT_EQ(FoldStringW(MAP_PRECOMPOSED, u"e\u0301", -1, buf, 16), 2);
  EXPECT_EQ(std::u16string(buf), u"\u00E9");
  EXPECT_EQ(FoldStringW(MAP_PRECOMPOSED | MAP_COMPOSITE, u"a", 1, buf, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

}  // namespace

namespace {

// Word boundaries: letters of every script in their words, the dictionary scripts split into
// their words, spaces and punctuation in none.
TEST(WordBreaks, StartsAndEndsOfTheWordsOfEachScript) {
  // Offsets are UTF-16 units and an end is exclusive. In the German row the first word covers 0 to
  // 8, so it ends at 9, and the next one starts at 10 after the space.
  struct Case {
    const char *what;
    std::u16string text;
    std::vector<int> starts, ends;
  };
  const Case cases[] = {
      {"German", u"verf\u00FCgbar ist.", {0, 10}, {9, 13}},
      {"Japanese", u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8", {0, 3, 4}, {3, 4, 8}},
      {"Thai", u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22", {0, 4}, {4, 7}},
      {"punctuation only", u" ,.", {}, {}},
  };
  for (const Case &c : cases) {
    // There is one entry more than there are characters, because a word reaching the end of the
    // text has its end mark at text.size(), such as 7 in the Thai row. Filling with 0xFF makes an
    // entry left unwritten show up as a false start and end.
    std::vector<BYTE> marks(c.text.size() + 1, 0xFF);
    ASSERT_TRUE(GetWordBreaks(c.text.data(), int(c.text.size()), marks.data())) << c.what;
    std::vector<int> starts, ends;
    for (size_t i = 0; i < marks.size(); ++i) {
      // The two marks are tested independently because one position can carry both: in the
      // Japanese row offset 3 ends one word and starts the next.
      if (marks[i] & WORDBREAK_START) starts.push_back(int(i));
      if (marks[i] & WORDBREAK_END) ends.push_back(int(i));
    }
    EXPECT_EQ(starts, c.starts) << c.what;
    EXPECT_EQ(ends, c.ends) << c.what;
  }
  BYTE one = 0xFF;
  // Empty text may be null, but its single closing entry must still be written, here as 0.
  EXPECT_TRUE(GetWordBreaks(nullptr, 0, &one));
  EXPECT_EQ(one, 0);
  EXPECT_FALSE(GetWordBreaks(nullptr, 3, &one));
  // A length of -1 is refused here; it does not mean terminated text as it does in the mapping and
  // comparison calls.
  EXPECT_FALSE(GetWordBreaks(u"a", -1, &one));
  EXPECT_FALSE(GetWordBreaks(u"a", 1, nullptr));
}

}  // namespace
