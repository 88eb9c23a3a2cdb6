// Code page conversion, code page information and character set translation.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <win32/error.h>
#include <win32/nls.h>

namespace {

// Measures first, then converts into a string of exactly that size. A failed conversion gives n =
// 0 and comes back as empty text, with the second call skipped.
std::u16string ToWide(UINT cp, const std::string &bytes, DWORD flags = 0) {
  const int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  if (n) MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

// Both calls get the same flags, default character and used pointer, so the measured size matches
// what is written. The used flag has to stay null for code pages that reject it, which is why it
// is optional.
std::string ToBytes(UINT cp, const std::u16string &text, DWORD flags = 0, const char *def = nullptr,
                    BOOL *used = nullptr) {
  const int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, def, used);
  std::string out(static_cast<size_t>(n), '\0');
  if (n) WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(), n, def, used);
  return out;
}

// Each pair must hold in both directions, so bytes has to be the exact encoding that text
// produces, not merely one that decodes to it.
struct RoundTrip {
  UINT cp;
  std::string bytes;
  std::u16string text;
};

// Bytes that 1252 leaves undefined, such as 0x81 and 0x8D, map to the control character of the
// same value and back. CP_SYMBOL moves a byte into the private use area, 0x41 to U+F041. The 932
// row mixes two-byte characters with the single byte 0xB1, a halfwidth katakana.
const RoundTrip kRoundTrips[] = {
    {CP_ACP, "\x80\x81\xE4\x9F", u"\u20AC\u0081\u00E4\u0178"},
    {1252, "\x8D\x8F\x90\x9D", u"\u008D\u008F\u0090\u009D"},
    {CP_OEMCP, "\x84\x9B", u"\u00E4\u00A2"},
    {850, "\x84\xD5", u"\u00E4\u0131"},
    {874, "\xA1\xE0", u"\u0E01\u0E40"},
    {932, "\x82\xA0\x93\xFA\x96\x7B\xB1", u"\u3042\u65E5\u672C\uFF71"},
    {936, "\xC4\xE3\xBA\xC3", u"\u4F60\u597D"},
    {949, "\xC7\xD1\xB1\xDB", u"\uD55C\uAE00"},
    {950, "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587"},
    {1250, "\x8A\x9A\xA3", u"\u0160\u0161\u0141"},
    {1251, "\xC0\xFF\x88", u"\u0410\u044F\u20AC"},
    {1253, "\xC1\xF9", u"\u0391\u03C9"},
    {1254, "\xD0\xFD", u"\u011E\u0131"},
    {1255, "\xE0\xF9", u"\u05D0\u05E9"},
    {1256, "\xC7\xE1", u"\u0627\u0644"},
    {1257, "\xC0\xE8", u"\u0104\u010D"},
    {1258, "\xD5\xF5", u"\u01A0\u01A1"},
    {1361, "\xD0\x65\x88\x61", u"\uD55C\uAC00"},
    {CP_MACCP, "\x80\xA5", u"\u00C4\u2022"},
    {20127, "Az", u"Az"},
    {20866, "\xC1\xE1", u"\u0430\u0410"},
    {20936, "\xC4\xE3", u"\u4F60"},
    {21866, "\xA4", u"\u0454"},
    {28591, "\xE9\x80", u"\u00E9\u0080"},
    {28592, "\xA3", u"\u0141"},
    {28595, "\xB0", u"\u0410"},
    {28597, "\xC1", u"\u0391"},
    {28599, "\xF0", u"\u011F"},
    {28600, "\xA1\xBD", u"\u0104\u2015"},
    {28604, "\xA1\xD0", u"\u1E02\u0174"},
    {28605, "\xA4", u"\u20AC"},
    {51932, "\xA4\xA2", u"\u3042"},
    {51936, "\xC4\xE3", u"\u4F60"},
    {51949, "\xC7\xD1", u"\uD55C"},
    {54936, std::string("\x81\x30\x81\x30\x94\x39\xFC\x36", 8), u"\u0080\U0001F600"},
    {57002, "\xA4", u"\u0905"},
    {CP_UTF8, "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E4\u20AC\U0001F600"},
    {37, "\xC1\x81", u"Aa"},
    {CP_SYMBOL, "\x41", u"\uF041"},
};

TEST(CodePage, RoundTripsPerCodePage) {
  for (const RoundTrip &c : kRoundTrips) {
    SCOPED_TRACE(testing::Message() << "code page " << c.cp);
    EXPECT_EQ(ToWide(c.cp, c.bytes), c.text);
    EXPECT_EQ(ToBytes(c.cp, c.text), c.bytes);
  }
}

TEST(CodePage, Utf7DecodesAndRoundTrips) {
  // The run +Jjo- holds U+263A, and its closing minus is consumed. The second minus is ordinary
  // text, so exactly one remains before the exclamation mark.
  EXPECT_EQ(ToWide(CP_UTF7, "Hi Mom -+Jjo--!"), u"Hi Mom -\u263A-!");
  const std::u16string text = u"A\u2262\u0391. \u65E5\u672C\u8A9E";
  // Only the decoded text is compared, since UTF-7 permits more than one spelling of the same
  // characters.
  EXPECT_EQ(ToWide(CP_UTF7, ToBytes(CP_UTF7, text)), text);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF7, MB_ERR_INVALID_CHARS, "a", 1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(CodePage, SizesAndTerminators) {
  char16_t buf[8];
  // With length -1 the terminator counts, so "abc" needs 4 units. A buffer of exactly 4 is enough,
  // and one of 3 fails below.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, buf, 4), 4);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, buf, 8), 3);
  // Clearing the error first keeps a code left by an earlier call from satisfying the check.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, buf, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  char bytes[8];
  // U+00E4 takes two UTF-8 bytes and the terminator one. The capacity of 2 tried last holds the
  // character but not the terminator, and the whole call fails.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E4", -1, nullptr, 0, nullptr, nullptr), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E4", -1, bytes, 3, nullptr, nullptr), 3);
  EXPECT_STREQ(bytes, "\xC3\xA4");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E4", -1, bytes, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(CodePage, BadArgumentsAndUnknownCodePages) {
  char16_t buf[4];
  // A length of 0 is an error, and among negative lengths -1 is the one with a meaning. Code page
  // 1200 is UTF-16 itself and is refused like an unknown number. Flag errors are reported
  // separately from bad parameters.
  struct Case {
    UINT cp;
    const char *src;
    int len;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {12345, "a", 1, 0, ERROR_INVALID_PARAMETER},  {1200, "a", 1, 0, ERROR_INVALID_PARAMETER},
      {1252, nullptr, 1, 0, ERROR_INVALID_PARAMETER}, {1252, "a", 0, 0, ERROR_INVALID_PARAMETER},
      {1252, "a", -2, 0, ERROR_INVALID_PARAMETER},    {CP_UTF8, "a", 1, MB_PRECOMPOSED, ERROR_INVALID_FLAGS},
      {1252, "a", 1, MB_PRECOMPOSED | MB_COMPOSITE, ERROR_INVALID_FLAGS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.cp << " flags " << c.flags);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.cp, c.flags, c.src, c.len, buf, 4), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_FALSE(IsValidCodePage(12345));
  // CP_ACP is an alias that the conversion calls resolve, not a code page number, so it is not
  // valid here even though the round trips use it.
  EXPECT_FALSE(IsValidCodePage(CP_ACP));
  EXPECT_TRUE(IsValidCodePage(1252));
  EXPECT_TRUE(IsValidCodePage(1361));
  // UTF-8 can encode every character, so a default character is rejected as a parameter.
  // Conversely, WC_ERR_INVALID_CHARS is rejected for 1252 as a flag.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, "?", nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(CodePage, InvalidInput) {
  // Each input is converted twice: leniently, where the number of U+FFFD shows how the bad bytes
  // are grouped, and strictly, where the same bytes must fail.
  struct Case {
    UINT cp;
    std::string bytes;
    std::u16string lenient;  // without MB_ERR_INVALID_CHARS
  } cases[] = {
      {CP_UTF8, "a\xC3", u"a\uFFFD"},
      {CP_UTF8, "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},   // overlong: each byte stands alone
      {CP_UTF8, "\xF0\x9F\x98!", u"\uFFFD!"},              // truncated sequence: one replacement
      {CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
      {CP_UTF8, "\xFF", u"\uFFFD"},
      {1361, "\x84", u"\uFFFD"},                           // lead byte without trail
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.cp << " input " << testing::PrintToString(c.bytes));
    EXPECT_EQ(ToWide(c.cp, c.bytes), c.lenient);
    SetLastError(0);
    // A size query is enough for the strict check, because invalid bytes must already be detected
    // while measuring.
    EXPECT_EQ(MultiByteToWideChar(c.cp, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                  nullptr, 0),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
  // Strict conversion of a DBCS lead byte cut off at the end.
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x82", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));

  // Half a surrogate pair has no valid encoding. The lenient result is the three UTF-8 bytes of
  // U+FFFD, while the strict flag turns it into an error.
  const std::u16string lone(1, u'\xD800');
  EXPECT_EQ(ToBytes(CP_UTF8, lone), "\xEF\xBF\xBD");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.data(), 1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePage, DefaultCharAndBestFit) {
  // The used column reports replacement by the default character only. A best fit such as U+0100
  // to A loses the accent yet leaves it FALSE; forbidding best fits turns the same input into a
  // question mark and TRUE.
  struct Case {
    UINT cp;
    std::u16string text;
    DWORD flags;
    const char *def;
    std::string bytes;
    BOOL used;
  } cases[] = {
      {1252, u"a\u4E00", 0, nullptr, "a?", TRUE},
      {1252, u"a\u4E00", 0, "*", "a*", TRUE},
      {1252, u"\u0100", 0, nullptr, "A", FALSE},  // best fit
      {1252, u"\u0100", WC_NO_BEST_FIT_CHARS, nullptr, "?", TRUE},
      {1252, u"\U0001F600", 0, nullptr, "?", TRUE},  // one replacement for a pair
      {932, u"\u3042\u0E01", 0, nullptr, "\x82\xA0?", TRUE},
      {936, u"\u0E01", 0, "#", "#", TRUE},
      {1251, u"\u0416", 0, nullptr, "\xC6", FALSE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.cp);
    // Starting at -1, which is neither TRUE nor FALSE, exposes a call that never sets the flag.
    BOOL used = -1;
    EXPECT_EQ(ToBytes(c.cp, c.text, c.flags, c.def, &used), c.bytes);
    EXPECT_EQ(used, c.used);
  }
}

TEST(CodePage, CodePageInformation) {
  // Lead bytes are listed as inclusive first and last pairs: 932 has two ranges, 0x81 to 0x9F and
  // 0xE0 to 0xFC. UTF-8 has none although its characters take up to four bytes.
  struct Case {
    UINT cp;
    UINT max_char_size;
    std::vector<BYTE> leads;
  } cases[] = {
      {1252, 1, {}},
      {CP_OEMCP, 1, {}},
      {932, 2, {0x81, 0x9F, 0xE0, 0xFC}},
      {936, 2, {0x81, 0xFE}},
      {949, 2, {0x81, 0xFE}},
      {950, 2, {0x81, 0xFE}},
      {1361, 2, {0x84, 0xD3, 0xD8, 0xDE, 0xE0, 0xF9}},
      {CP_UTF8, 4, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.cp);
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(c.cp, &info));
    EXPECT_EQ(info.MaxCharSize, c.max_char_size);
    EXPECT_EQ(info.DefaultChar[0], '?');
    std::vector<BYTE> leads;
    // A zero first byte ends the list of pairs, and the i + 1 bound keeps the second byte of a
    // pair inside the array if no zero comes.
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2) leads.insert(leads.end(), {info.LeadByte[i], info.LeadByte[i + 1]});
    EXPECT_EQ(leads, c.leads);
  }
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x82));
  // 0xA0 falls in the gap between the two lead byte ranges of 932. The call below names no code
  // page and uses the ANSI one, 1252, which has no lead bytes.
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xA0));
  EXPECT_FALSE(IsDBCSLeadByte(0x82));

  CPINFOEXW ex;
  ASSERT_TRUE(GetCPInfoExW(CP_ACP, 0, &ex));
  EXPECT_EQ(ex.CodePage, 1252u);
  // The number fills a five-character column before the name, hence two spaces after 1252 and one
  // after 65001.
  EXPECT_EQ(std::u16string(ex.CodePageName), u"1252  (ANSI - Latin I)");
  ASSERT_TRUE(GetCPInfoExW(CP_UTF8, 0, &ex));
  EXPECT_EQ(std::u16string(ex.CodePageName), u"65001 (UTF-8)");
  CPINFO info;
  EXPECT_FALSE(GetCPInfo(12345, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
}

TEST(CodePage, CharsetTranslation) {
  struct Case {
    UINT charset;
    UINT code_page;
  } cases[] = {
      {ANSI_CHARSET, 1252},    {EASTEUROPE_CHARSET, 1250}, {RUSSIAN_CHARSET, 1251},     {GREEK_CHARSET, 1253},
      {TURKISH_CHARSET, 1254}, {HEBREW_CHARSET, 1255},     {ARABIC_CHARSET, 1256},      {BALTIC_CHARSET, 1257},
      {VIETNAMESE_CHARSET, 1258}, {THAI_CHARSET, 874},     {SHIFTJIS_CHARSET, 932},     {GB2312_CHARSET, 936},
      {HANGEUL_CHARSET, 949},  {CHINESEBIG5_CHARSET, 950}, {JOHAB_CHARSET, 1361},       {SYMBOL_CHARSET, CP_SYMBOL},
  };
  for (const Case &c : cases) {
    CHARSETINFO cs{};
    // For character sets and code pages the number itself travels in the pointer argument and is
    // not dereferenced. TCI_SRCFONTSIG, further down, takes a real pointer.
    ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD *>(static_cast<UINT_PTR>(c.charset)), &cs, TCI_SRCCHARSET));
    EXPECT_EQ(cs.ciACP, c.code_page);
    CHARSETINFO back{};
    ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD *>(static_cast<UINT_PTR>(c.code_page)), &back, TCI_SRCCODEPAGE));
    EXPECT_EQ(back.ciCharset, c.charset);
    // Looking up by code page must lead back to the same character set and the same signature
    // bits, so the table has to be one to one.
    EXPECT_EQ(back.fs.fsCsb[0], cs.fs.fsCsb[0]);
  }
  CHARSETINFO cs{};
  // DEFAULT_CHARSET stands for no particular character set, so there is no code page to translate
  // it to.
  EXPECT_FALSE(TranslateCharsetInfo(reinterpret_cast<DWORD *>(static_cast<UINT_PTR>(DEFAULT_CHARSET)), &cs, TCI_SRCCHARSET));
  // Bit 17 of the code page signature belongs to Japanese, which must resolve to 932.
  DWORD sig[2] = {1u << 17, 0};
  ASSERT_TRUE(TranslateCharsetInfo(sig, &cs, TCI_SRCFONTSIG));
  EXPECT_EQ(cs.ciACP, 932u);
}

// Conversions by the names documents declare: known names and aliases in any case, bytes
// the encoding does not define and characters it lacks.
TEST(EncodingName, ConvertsByTheDeclaredName) {
  EXPECT_TRUE(IsValidEncodingName(u"windows-1254"));
  EXPECT_TRUE(IsValidEncodingName(u"SHIFT_JIS"));
  EXPECT_FALSE(IsValidEncodingName(u"x-no-such-encoding"));
  EXPECT_FALSE(IsValidEncodingName(u""));
  // Names are matched without regard to case, but a space does not stand in for the hyphen.
  EXPECT_FALSE(IsValidEncodingName(u"windows 1254"));

  const char turkish[] = "\xDD\xFD";
  WCHAR wide[8] = {};
  ASSERT_EQ(EncodingToWideChar(u"windows-1254", turkish, 2, nullptr, 0), 2);
  ASSERT_EQ(EncodingToWideChar(u"windows-1254", turkish, 2, wide, 8), 2);
  EXPECT_EQ(std::u16string(wide, 2), u"\u0130\u0131");
  SetLastError(0);
  // Undefined bytes are an error without any strict flag being passed: 0xE9 lies outside ASCII, so
  // the whole text is refused and not just that byte.
  EXPECT_EQ(EncodingToWideChar(u"US-ASCII", "caf\xE9", 4, wide, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(EncodingToWideChar(u"x-no-such-encoding", turkish, 2, wide, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(EncodingToWideChar(u"windows-1254", turkish, 2, wide, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  const WCHAR text[] = u"\u0130 \u0436";
  char bytes[32] = {};
  // The Cyrillic letter does not exist in windows-1254. Without the flag the whole conversion
  // fails, even though the first two characters could be encoded.
  EXPECT_EQ(WideCharToEncoding(u"windows-1254", 0, text, 3, bytes, 32), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  const int n = WideCharToEncoding(u"windows-1254", ENC_XML_REFERENCES, text, 3, bytes, 32);
  // The result is 9 bytes: 0xDD, a space and the seven characters of the reference. The guard on n
  // keeps a failed call from being turned into a huge string length.
  EXPECT_EQ(std::string(bytes, n > 0 ? static_cast<size_t>(n) : 0), "\xDD &#x436;");
  // Measuring has to count the expanded reference, not one byte per character, or callers would
  // allocate too little.
  EXPECT_EQ(WideCharToEncoding(u"windows-1254", ENC_XML_REFERENCES, text, 3, nullptr, 0), n);
}

}  // namespace
