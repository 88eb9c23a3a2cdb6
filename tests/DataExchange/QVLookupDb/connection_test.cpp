// The look-up connection string: fields, change bits, encoding, the protected password and the
// two password hashes; MD5 against RFC 1321's test vectors.
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "connection.h"
#include "interfaces/logfile.h"
#include "md5.h"
#include "support/test_env.h"

namespace {

using C = CLookUpConnection;

// Writes the high half of each byte first and keeps leading zeros, so 0x0f becomes "0f" and a
// digest always has 32 digits. The digits are lower case, unlike those of PasswordHash.
std::string Hex(const std::array<uint8_t, 16> &digest) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Widens char by char, which is right for ASCII text only.
std::u16string U16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Collects log lines for a test. It lives on the stack, so AddRef and Release count nothing and
// never delete it; it must outlive the connection that points to it.
struct LineLog : ILogFile {
  std::vector<std::pair<DWORD, std::u16string>> lines;
  HRESULT QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override {
    // The length comes from count, so the text needs no terminating zero.
    lines.emplace_back(level, std::u16string(text, static_cast<size_t>(count)));
    return S_OK;
  }
};

// Deletes the key under the test home, so that text protected before the call can no longer be
// opened after it. A key that does not exist is no error.
void RemoveKeyFile() { std::filesystem::remove(std::filesystem::path(qvtest::Home()) / "crypt" / "protect.key"); }

// The lengths matter: 62 bytes leave no room for the padding and the length in the first 64-byte
// block, and 80 bytes fill one block and start another.
TEST(Md5, RfcTestVectors) {
  const std::pair<std::string, const char *> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto &[input, digest] : cases) {
    CMd5 md5;
    md5.Update(input.data(), input.size());
    EXPECT_EQ(Hex(md5.Final()), digest) << input;
  }
}

// Form 0 hashes "abc" as single bytes, form 1 as UTF-16LE, both in upper-case hex. A password that
// was never set gives an empty hash, while one set to the empty text gives the MD5 of no input.
TEST(LookUpConnection, PasswordHashForms) {
  C c;
  EXPECT_EQ(std::u16string(c.PasswordHash(0)), u"");
  EXPECT_EQ(std::u16string(c.PasswordHash(1)), u"");
  c.SetText(C::kPassword, u"abc");
  EXPECT_EQ(std::u16string(c.PasswordHash(0)), u"90DAD17FCFF9DC007EECF3757E79146E");
  // "abc" as UTF-16LE: 61 00 62 00 63 00.
  CMd5 wide;
  // The length is passed explicitly because the data contains zero bytes.
  wide.Update("a\0b\0c\0", 6);
  std::string hex = Hex(wide.Final());
  for (auto &ch : hex) ch = static_cast<char>(toupper(ch));
  EXPECT_EQ(std::u16string(c.PasswordHash(1)), U16(hex));
  EXPECT_NE(std::u16string(c.PasswordHash(1)), std::u16string(c.PasswordHash(0)));
  c.SetText(C::kPassword, u"");
  EXPECT_EQ(std::u16string(c.PasswordHash(0)), u"D495655882F9D46F63A4F23FEACB0C09");
}

// One text and what Parse must leave behind. A field missing from the map is expected to be empty,
// apart from the preset term base name; bits is the exact change mask.
struct ParseCase {
  const char16_t *text;
  std::map<C::Field, std::u16string> fields;
  int32_t source, target;
  uint32_t bits;
};

// Values are positional up to the two conditions, and keyword entries follow. In a condition a
// backslash escapes only a comma or another backslash: a\,b\\c\d reads as a,b\c\d. Repeated exp
// entries alternate between target and source, so a, b, c leave c and b. An empty att still uses
// up its place, and a third one is dropped. Empty texts and zero language ids set no bit.
TEST(LookUpConnection, ParsesTheEdgeCases) {
  const ParseCase cases[] = {
      {u"", {}, 0, 0, 0},
      {u"\"srv\",\"12\",\"1031\",\"0\",\"u\"",
       {{C::kHost, u"srv"}, {C::kTermBaseId, u"12"}, {C::kUser, u"u"}},
       1031, 0, 0x0001 | 0x0002 | 0x0010 | 0x0004},
      {u"\"h\",\"1\",\"0\",\"0\",\"\",\"\",a\\,b\\\\c\\d,t,att:\"x\"",
       {{C::kHost, u"h"}, {C::kTermBaseId, u"1"}, {C::kSourceCondition, u"a,b\\c\\d"}, {C::kTargetCondition, u"t"},
        {C::kAttribute1, u"x"}},
       0, 0, 0x0001 | 0x0002 | 0x0040 | 0x0080 | 0x1000},
      {u"\"h\",\"\",\"0\",\"0\",\"\",\"\",,,exp:\"a\",exp:\"b\",exp:\"c\"",
       {{C::kHost, u"h"}, {C::kProhibitTarget, u"c"}, {C::kProhibitSource, u"b"}},
       0, 0, 0x0001 | 0x0100 | 0x0200},
      {u"\"h\",\"\",\"0\",\"0\",\"\",\"\",,,att:\"\",att:\"two\",att:\"three\",exp5:\"s\",exp6:\"t\"",
       {{C::kHost, u"h"}, {C::kAttribute2, u"two"}, {C::kCaseSource, u"s"}, {C::kCaseTarget, u"t"}},
       0, 0, 0x0001 | 0x2000 | 0x4000 | 0x8000},
      // An unknown keyword and an entry without a colon end the parse.
      {u"\"h\",\"\",\"0\",\"0\",\"\",\"\",,,what:\"a\",exp:\"b\"", {{C::kHost, u"h"}}, 0, 0, 0x0001},
      {u"\"h\",\"\",\"0\",\"0\",\"\",\"\",,,exp\"a\",exp:\"b\"", {{C::kHost, u"h"}}, 0, 0, 0x0001},
      {u"\"h\",\"\",\"-5\",\"2052\"", {{C::kHost, u"h"}}, -5, 2052, 0x0001 | 0x0010 | 0x0020},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::u16string(c.text).size());
    C conn;
    conn.flags = C::kPlain;
    // The string has no place for this field, so Parse must leave it alone.
    conn.SetText(C::kTermBaseName, u"kept");
    // Cleared so that the mask compared below comes from Parse alone.
    conn.changes = 0;
    // Parse returns true exactly when it set at least one bit, so the empty text gives false.
    EXPECT_EQ(conn.Parse(c.text), c.bits != 0);
    EXPECT_EQ(conn.changes, c.bits);
    for (int f = 0; f < C::kFields; ++f) {
      auto field = static_cast<C::Field>(f);
      auto want = c.fields.count(field) ? c.fields.at(field) : std::u16string(f == C::kTermBaseName ? u"kept" : u"");
      EXPECT_EQ(conn.Text(field), want) << "field " << f;
    }
    EXPECT_EQ(conn.Int(C::kSourceLcid), c.source);
    EXPECT_EQ(conn.Int(C::kTargetLcid), c.target);
  }
}

TEST(LookUpConnection, PlainFormatEndsInTwoEmptyListValues) {
  C c;
  c.flags = C::kPlain;
  c.SetText(C::kHost, u"srv");
  c.SetText(C::kTermBaseId, u"12");
  c.SetText(C::kUser, u"u");
  c.SetInt(C::kSourceLcid, 1031);
  c.SetInt(C::kTargetLcid, 1033);
  std::u16string text = c.Format();
  const std::u16string head = u"\"srv\",\"12\",\"1031\",\"1033\",\"u\",\"";
  ASSERT_EQ(text.substr(0, head.size()), head);
  ASSERT_GE(text.size(), head.size() + 4);
  // The quote closes the password and each comma introduces an empty condition. The missing colon
  // shows that unset attributes and marks write no entry.
  EXPECT_EQ(text.substr(text.size() - 3), u"\",,");
  EXPECT_EQ(text.find(u":"), std::u16string::npos);
  EXPECT_GT(text.size(), head.size() + 3);  // even the empty password is protected
  C back;
  back.flags = C::kPlain;
  back.Parse(text);
  EXPECT_EQ(back.Text(C::kPassword), u"");
  // The password bit 0x0008 is absent: the protected text was read, but it held an empty password.
  EXPECT_EQ(back.changes, 0x0001u | 0x0002u | 0x0004u | 0x0010u | 0x0020u);
}

// The values contain the characters the format itself uses. A target condition of a single
// backslash is the hardest: written unescaped, it would swallow the comma behind it.
TEST(LookUpConnection, FormatThenParseGivesTheSameFields) {
  for (uint32_t plain : {0u, C::kPlain}) {
    C c;
    c.flags = plain;
    c.SetText(C::kHost, u"server\\inst \"x\"");
    c.SetText(C::kTermBaseId, u"7");
    c.SetText(C::kUser, u"sa");
    c.SetText(C::kPassword, u"s3cr\u00e9t");
    c.SetText(C::kSourceCondition, u"a,b\\c\\,d");
    c.SetText(C::kTargetCondition, u"\\");
    c.SetText(C::kAttribute2, u"col2");
    c.SetText(C::kProhibitSource, u"ps");
    c.SetText(C::kCaseTarget, u"ct\t\n");
    c.SetInt(C::kSourceLcid, 1031);
    c.SetInt(C::kTargetLcid, -1);
    std::u16string text = c.Format();
    EXPECT_EQ(c.Format(), text);  // an unchanged descriptor formats alike
    // The encoded form is decoded first; otherwise the search for the clear password would succeed
    // on any encoded text and prove nothing.
    std::u16string visible = plain ? text : DecodeLookUpText(text);
    EXPECT_EQ(visible.find(u"s3cr"), std::u16string::npos);
    EXPECT_EQ(plain != 0, text.find(u"server") != std::u16string::npos);
    C back;
    back.flags = plain;
    EXPECT_TRUE(back.Parse(text));
    for (int f = 0; f < C::kFields; ++f)
      EXPECT_EQ(back.Text(static_cast<C::Field>(f)), c.Text(static_cast<C::Field>(f))) << f;
    EXPECT_EQ(back.Int(C::kSourceLcid), 1031);
    EXPECT_EQ(back.Int(C::kTargetLcid), -1);
    EXPECT_EQ(back.Format(), text);  // the protected text read is written again
    // A new password has to replace the protected text kept from Parse, or Format would go on
    // writing the old one.
    back.SetText(C::kPassword, u"other");
    EXPECT_NE(back.Format(), text);
  }
}

// Text that is not a protected password is taken literally, even when it is valid Base64, and the
// next Format writes it in protected form.
TEST(LookUpConnection, ClearPasswordOfEarlierVersionsIsRead) {
  for (const char16_t *old : {u"oldpw", u"Zm9vYmFy", u"QUJD"}) {  // the last two decode as Base64
    C c;
    c.flags = C::kPlain;
    c.Parse(u"\"h\",\"1\",\"0\",\"0\",\"u\",\"" + std::u16string(old) + u"\"");
    EXPECT_EQ(c.Text(C::kPassword), old);
    EXPECT_FALSE(c.PasswordUnreadable());
    EXPECT_EQ(c.Format().find(old), std::u16string::npos);
  }
}

// An unreadable password costs only that field: the host is still parsed, the password stays empty
// without its change bit, and PasswordUnreadable tells this apart from a password that is really
// empty.
TEST(LookUpConnection, BlobOfAnotherKeyIsNoPassword) {
  C c;
  c.flags = C::kPlain;
  c.SetText(C::kHost, u"h");
  c.SetText(C::kPassword, u"pw");
  std::u16string text = c.Format();
  // Has to stand between Format and Parse, so that the blob is written under one key and read
  // without it.
  RemoveKeyFile();
  LineLog log;
  C back;
  back.flags = C::kPlain;
  back.log = &log;
  back.Parse(text);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].first, static_cast<DWORD>(kLogWarning));
  size_t start = 0;
  // The increment also runs after the fifth comma, so start ends on the password's opening quote.
  // Counting commas works because the five values before it contain none.
  for (int commas = 0; commas < 5; ++start)
    if (text[start] == u',') ++commas;
  std::u16string blob = text.substr(start + 1, 20);  // behind the field's opening quote
  ASSERT_GT(blob.size(), 0u);
  // The warning must not carry the protected text; its first 20 characters are enough to find it.
  EXPECT_EQ(log.lines[0].second.find(blob), std::u16string::npos);
  EXPECT_TRUE(back.PasswordUnreadable());
  EXPECT_EQ(back.Text(C::kPassword), u"");
  EXPECT_EQ(back.changes & 0x0008u, 0u);
  EXPECT_EQ(back.Text(C::kHost), u"h");
}

TEST(LookUpConnection, EncodingRotatesPrintableAndLatinCodes) {
  // Each code stands at its own index, so encoded[ch] below is the image of ch. The text starts
  // with a zero character, so both functions must go by the string's length.
  std::u16string all;
  for (char16_t ch = 0; ch < 300; ++ch) all += ch;
  std::u16string encoded = EncodeLookUpText(all);
  EXPECT_EQ(DecodeLookUpText(encoded), all);
  // Checks both directions: every code from 32 to 255 must change, and control codes and those
  // above 255 must stay.
  for (char16_t ch = 0; ch < 300; ++ch) EXPECT_EQ(encoded[ch] == ch, ch < 32 || ch > 255) << int(ch);
}

}  // namespace
