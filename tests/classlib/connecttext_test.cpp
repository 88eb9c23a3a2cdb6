// CConnectText: the database modules' connection texts in both forms, their quoting and the
// scramble of the stored SQL Server form.
#include <gtest/gtest.h>

#include "objects/connecttext.h"

namespace {

CConnectText TextOf(const char16_t *host, const char16_t *db, const char16_t *sql, const char16_t *user,
                   const char16_t *password) {
  CConnectText c;
  c.Set(CConnectText::kHost, host);
  c.Set(CConnectText::kDataBase, db);
  c.Set(CConnectText::kSQL, sql);
  c.Set(CConnectText::kUser, user);
  c.Set(CConnectText::kPassword, password);
  return c;
}

TEST(ConnectText, BothFormsRoundTripEveryPart) {
  const CConnectText cases[] = {
      TextOf(u"tcp:db1\\SQLEXPRESS,1433", u"Terms", u"SELECT a FROM t WHERE b = 'x\"y'", u"sa", u"p\\w\"d"),
      TextOf(u"h", u"", u"SELECT\t1\r\n FROM \"t\"", u"", u"tab\there"),
      TextOf(u"Größe", u"日本語", u"SELECT 'Ærø'", u"Zoë", u"pässwörd ~}"),
      TextOf(u"", u"", u"", u"", u""),
      TextOf(u"\\", u"\"", u"\\\"\\n", u",;", u"\x01\x1f\x7f"),
  };
  for (const CConnectText &original : cases) {
    for (bool withTimeOut : {false, true}) {
      CConnectText given = original;
      given.timeOutGiven = withTimeOut;
      given.timeOut = withTimeOut ? 30 : 0;
      for (const std::u16string &text : {given.Build(withTimeOut), given.BuildPlain(withTimeOut)}) {
        CConnectText read;
        EXPECT_TRUE(read.Parse(text));
        EXPECT_EQ(read, given);
      }
      CConnectText mysql;
      EXPECT_TRUE(mysql.ParseMySQL(original.BuildMySQL()));
      EXPECT_EQ(mysql, original);
    }
  }
}

TEST(ConnectText, TheWrittenFormsAreTheDocumentedOnes) {
  CConnectText c = TextOf(u"host", u"database", u"SELECT a FROM t", u"user", u"");
  EXPECT_EQ(c.BuildMySQL(), u"\"host\",\"database\",\"SELECT a FROM t\",\"user\",\"\"");
  c.timeOut = 30;
  EXPECT_EQ(c.BuildPlain(true), u"\"host\",\"database\",\"SELECT a FROM t\",\"user\",\"\";\"0:30\",");
  EXPECT_EQ(c.BuildPlain(false), u"\"host\",\"database\",\"SELECT a FROM t\",\"user\",\"\";");
  // The same parts always give the same stored text, and it reads as no plain text does.
  EXPECT_EQ(c.Build(true), c.Build(true));
  EXPECT_EQ(c.Build(true)[0], u'+');
  EXPECT_EQ(c.Build(true).find(u"host"), std::u16string::npos);
  EXPECT_EQ(QuoteConnectField(u"a\"b\\c\td\ne\rf"), u"\"a\\\"b\\\\c\\td\\ne\\rf\"");
}

TEST(ConnectText, CharactersPastThePrintableRangePassTheScrambleUnchanged) {
  const std::u16string plain = u"Größe 日本語\x7f\x1f";
  const std::u16string scrambled = ScrambleConnectText(plain);
  for (size_t i = 0; i < plain.size(); ++i)
    if (plain[i] < 32 || plain[i] > 126) {
      EXPECT_EQ(scrambled[i], plain[i]) << i;
    }
  EXPECT_NE(scrambled.substr(0, 2), plain.substr(0, 2));
  EXPECT_EQ(UnscrambleConnectText(scrambled), plain);
}

TEST(ConnectText, StoredSettingsLeaveThePasswordOut) {
  CConnectText c = TextOf(u"h", u"d", u"s", u"u", u"secret");
  CConnectText read;
  ASSERT_TRUE(read.Parse(c.Build(false, false)));
  EXPECT_EQ(read.Password(), u"");
  EXPECT_EQ(read.User(), u"u");
  ASSERT_TRUE(read.Parse(c.Build(false)));
  EXPECT_EQ(read.Password(), u"secret");  // texts handed between modules keep it
}

TEST(ConnectText, ShortAndOddTextsReadWhatTheyHold) {
  CConnectText c = TextOf(u"x", u"x", u"x", u"x", u"x");
  EXPECT_FALSE(c.Parse(u"\"only\""));
  EXPECT_EQ(c.Host(), u"only");
  EXPECT_EQ(c.DataBase(), u"");
  EXPECT_TRUE(c.Parse(u" \"a\" , \"b\\q\"")); // a plain text without "+"; an unknown escape is dropped
  EXPECT_EQ(c.DataBase(), u"b");
  EXPECT_FALSE(c.timeOutGiven);
  // Options: a malformed one is ignored, a time-out that is no number reads as 0.
  EXPECT_TRUE(c.Parse(u"\"a\",\"b\",\"\",\"\",\"\";\"nocolon\",\"0:abc\","));
  EXPECT_TRUE(c.timeOutGiven);
  EXPECT_EQ(c.timeOut, 0);
  EXPECT_TRUE(c.Parse(u"\"a\",\"b\",\"\",\"\",\"\";\"1:5\","));
  EXPECT_FALSE(c.timeOutGiven);
  // MySQL: three fields leave User and Password empty.
  EXPECT_TRUE(c.ParseMySQL(u"\"h\",\"d\",\"SELECT 1\""));
  EXPECT_EQ(c, TextOf(u"h", u"d", u"SELECT 1", u"", u""));
  EXPECT_TRUE(c.ParseMySQL(u"bare"));
  EXPECT_EQ(c.Host(), u"bare");
}

}  // namespace
