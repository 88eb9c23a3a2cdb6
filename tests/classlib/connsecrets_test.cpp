// Password values left out of and masked in every connection-text form the exchange modules
// write: "key=value" texts, the quoted-field forms of the MySQL, Access and SQL Server
// modules, and the SQL Server form as it is stored (behind "+", scrambled).
#include <gtest/gtest.h>

#include <string>

#include <win32/wstring.h>

#include "objects/connecttext.h"
#include "objects/connsecrets.h"

namespace {

CConnectText SecretParts(const char16_t *password) {
  CConnectText parts;
  parts.Set(CConnectText::kHost, u"db.example");
  parts.Set(CConnectText::kDataBase, u"terms");
  parts.Set(CConnectText::kSQL, u"SELECT a, b FROM t WHERE c = \"x;y\"");
  parts.Set(CConnectText::kUser, u"qa");
  parts.Set(CConnectText::kPassword, password);
  parts.timeOutGiven = true;
  parts.timeOut = 30;
  return parts;
}

TEST(ConnectionSecrets, TheQuotedFormsLoseTheirPasswordField) {
  struct Case {
    const char16_t *text, *without, *masked;
  };
  const Case cases[] = {
      // MySQL form: the fifth field.
      {u"\"h\",\"d\",\"SELECT 1\",\"u\",\"se;cret\"", u"\"h\",\"d\",\"SELECT 1\",\"u\",\"\"",
       u"\"h\",\"d\",\"SELECT 1\",\"u\",\"*******\""},
      // Escaped quote and backslash inside the password.
      {u"\"h\",\"d\",\"q\",\"u\",\"a\\\"b\\\\c\"", u"\"h\",\"d\",\"q\",\"u\",\"\"", u"\"h\",\"d\",\"q\",\"u\",\"*******\""},
      // SQL Server form in the clear: the fifth field before ';', the options stay.
      {u"\"h\",\"d\",\"q\",\"u\",\"pw\";\"0:30\",", u"\"h\",\"d\",\"q\",\"u\",\"\";\"0:30\",",
       u"\"h\",\"d\",\"q\",\"u\",\"**\";\"0:30\","},
      // Access form with user and password: the fourth field.
      {u"\"C:\\\\t.mdb\",\"SELECT 1\",\"u\",\"pw\"", u"\"C:\\\\t.mdb\",\"SELECT 1\",\"u\",\"\"",
       u"\"C:\\\\t.mdb\",\"SELECT 1\",\"u\",\"**\""},
      // Access form as it writes it, and a SQL Server text without a password: unchanged.
      {u"\"C:\\\\t.mdb\",\"SELECT 1\"", u"\"C:\\\\t.mdb\",\"SELECT 1\"", u"\"C:\\\\t.mdb\",\"SELECT 1\""},
      {u"\"h\",\"d\",\"q\",\"u\",\"\";", u"\"h\",\"d\",\"q\",\"u\",\"\";", u"\"h\",\"d\",\"q\",\"u\",\"\";"},
      // Quoted fields of other shapes (the look-up module's: its fifth field is the user): as
      // they are.
      {u"\"h\",\"7\",\"1033\",\"1031\",\"qa\",\"AQID\",\"\",\"\",att:\"Note\"",
       u"\"h\",\"7\",\"1033\",\"1031\",\"qa\",\"AQID\",\"\",\"\",att:\"Note\"",
       u"\"h\",\"7\",\"1033\",\"1031\",\"qa\",\"AQID\",\"\",\"\",att:\"Note\""},
      {u"\"a\",\"b\",\"c\",\"d\",\"e\",\"f\"", u"\"a\",\"b\",\"c\",\"d\",\"e\",\"f\"",
       u"\"a\",\"b\",\"c\",\"d\",\"e\",\"f\""},
      // Other texts as before.
      {u"DSN=terms;UID=me;PWD=secret;", u"DSN=terms;UID=me;PWD=;", u"DSN=terms;UID=me;PWD=******;"},
      {u"terms.csv", u"terms.csv", u"terms.csv"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(qv::ToUtf8(ConnectionWithoutPasswords(c.text)), qv::ToUtf8(c.without)) << qv::ToUtf8(c.text);
    EXPECT_EQ(qv::ToUtf8(MaskConnectionPasswords(c.text)), qv::ToUtf8(c.masked)) << qv::ToUtf8(c.text);
  }
}

TEST(ConnectionSecrets, TheStoredSqlServerFormStaysStoredWithoutItsPassword) {
  const char16_t *passwords[] = {u"s3cr\u00E9t;\"x\"", u"p", u"a\\b"};
  for (const char16_t *password : passwords) {
    const CConnectText with = SecretParts(password);
    const std::u16string stored = with.Build(true);
    const std::u16string without = ConnectionWithoutPasswords(stored);
    ASSERT_EQ(without.rfind(u"+", 0), 0u) << "still the stored form";
    EXPECT_EQ(UnscrambleConnectText(std::u16string_view(without).substr(1)).find(QuoteConnectField(password)),
              std::u16string::npos);
    CConnectText read;
    ASSERT_TRUE(read.Parse(without));
    CConnectText expected = with;
    expected.Set(CConnectText::kPassword, u"");
    EXPECT_EQ(read, expected) << "every other part and the time-out kept";
    EXPECT_EQ(without, with.Build(true, false));
    // Masked: the password's characters as '*', still stored.
    CConnectText masked;
    ASSERT_TRUE(masked.Parse(MaskConnectionPasswords(stored)));
    // (each character of the field as written, its escapes included)
    EXPECT_EQ(masked.Password(), std::u16string(QuoteConnectField(password).size() - 2, u'*'));
    EXPECT_EQ(masked.User(), u"qa");
  }
}

}  // namespace
