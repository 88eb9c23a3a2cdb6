// Statement kinds and the Jet-to-SQLite rewrite.
#include <gtest/gtest.h>

#include <string>

#include <win32/wstring.h>

#include "jetsql.h"

namespace {

// The first word counts only when it starts the text, is in capitals and ends at white space:
// "SELECT\tx" gives 1, while "select", a leading space, "SELECTED" and an empty text give 0. A
// statement of another kind, such as CREATE, gives 0 too.
TEST(JetSql, ClassifiesByTheExactFirstWord) {
  struct Case {
    const char16_t *text;
    int kind;
  } cases[] = {
      {u"SELECT [name] FROM mtIndexes", 1}, {u"UPDATE t SET a=1", 2}, {u"INSERT INTO t VALUES (1)", 3},
      {u"DELETE FROM t", 4}, {u"select * from t", 0}, {u" SELECT * FROM t", 0}, {u"SELECT\r\nx", 1},
      {u"SELECT\tx", 1}, {u"SELECTED", 0}, {u"", 0}, {u"CREATE TABLE x (a)", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(jet::ClassifyStatement(c.text), c.kind) << qv::ToUtf8(c.text);
}

// TOP with a number moves to the end as LIMIT, ahead of a closing semicolon or line break; "TOP x"
// stays. A double-quoted text becomes single-quoted: "'%" turns into '''%' because its inner quote
// is doubled. A plus next to a text becomes ||, but a+1 stays arithmetic. Bare index is a keyword
// in SQLite and gets brackets, though not after a dot. Bracketed names and single-quoted texts
// pass through unchanged.
TEST(JetSql, RewritesWhatSqliteReadsOtherwise) {
  struct Case {
    const char16_t *jet, *sqlite;
  } cases[] = {
      {u"SELECT [name],[locale] FROM mtIndexes", u"SELECT [name],[locale] FROM mtIndexes"},
      {u"SELECT TOP 1 conceptid\r\nFROM\r\n(\r\nSELECT conceptid FROM [I_English]\r\n)\r\nORDER BY conceptid DESC\r\n",
       u"SELECT conceptid\r\nFROM\r\n(\r\nSELECT conceptid FROM [I_English]\r\n)\r\nORDER BY conceptid DESC LIMIT 1\r\n"},
      {u"SELECT DISTINCT TOP 5 a FROM t;", u"SELECT DISTINCT a FROM t LIMIT 5;"},
      {u"SELECT a FROM t WHERE (path like \"%type='\"+t.name+\"'%\")",
       u"SELECT a FROM t WHERE (path like '%type='''||t.name||'''%')"},
      {u"SELECT \"say \"\"hi\"\"\" AS x", u"SELECT 'say \"hi\"' AS x"},
      {u"SELECT a+1, 'a+b' FROM t", u"SELECT a+1, 'a+b' FROM t"},
      {u"SELECT 'x' + a FROM t", u"SELECT 'x' || a FROM t"},
      {u"SELECT [TOP 1] FROM [a \"b\"]", u"SELECT [TOP 1] FROM [a \"b\"]"},
      {u"SELECT a FROM t WHERE b='TOP 1'", u"SELECT a FROM t WHERE b='TOP 1'"},
      {u"SELECT TOP x FROM t", u"SELECT TOP x FROM t"},
      {u"UPDATE [mtConcepts] SET [text]='it''s' WHERE ([conceptid] = 2);",
       u"UPDATE [mtConcepts] SET [text]='it''s' WHERE ([conceptid] = 2);"},
      {u"SELECT \"unclosed", u"SELECT 'unclosed"},
      {u"SELECT DISTINCT index FROM mtFieldsValues WHERE level=2;\r\n",
       u"SELECT DISTINCT [index] FROM mtFieldsValues WHERE level=2;\r\n"},
      {u"SELECT [index], t.index FROM t", u"SELECT [index], t.index FROM t"},
  };
  for (const Case &c : cases) EXPECT_EQ(qv::ToUtf8(jet::RewriteForSqlite(c.jet)), qv::ToUtf8(c.sqlite));
}

// Names are expected in order of appearance and without brackets. A comma adds a table only inside
// a FROM list, so those of ORDER BY c, d and IN (1, 2) add none, nor does a FROM inside a quoted
// text.
TEST(JetSql, TablesAreTheNamesAfterFromJoinAndTheCommasOfAFromList) {
  struct Case {
    const char16_t *text;
    std::vector<std::u16string> tables;
  } cases[] = {
      {u"SELECT [name],[locale] FROM mtIndexes", {u"mtIndexes"}},
      {u"SELECT DISTINCT mtFields.name\r\nFROM mtFields, mtFieldsValues\r\nWHERE (path like \"%type='\"+mtFields.name)",
       {u"mtFields", u"mtFieldsValues"}},
      {u"SELECT a FROM [I_English]\r\nLEFT JOIN [I_German] ON ([I_German].conceptid=[I_English].conceptid)",
       {u"I_English", u"I_German"}},
      {u"SELECT TOP 1 c FROM (SELECT c FROM [I_A] UNION ALL SELECT c FROM [I_B]) ORDER BY c, d", {u"I_A", u"I_B"}},
      {u"SELECT a FROM t WHERE b='FROM x' AND c IN (1, 2)", {u"t"}},
      {u"SELECT 1", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(jet::TablesInStatement(c.text), c.tables) << qv::ToUtf8(c.text);
}

}  // namespace
