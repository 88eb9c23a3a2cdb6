// The connection state and the database and result objects in process: Access files read through
// mdbtools into an in-memory copy, the termbase's SQLite store read and written, the statements
// the termbase module sends, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <win32/com.h>
#include <win32/kernel.h>
#include <win32/mapping.h>
#include <win32/oleauto.h>
#include <win32/wstring.h>

#include "broker.h"
#include "brokerclient.h"
#include "jetstore.h"
#include "sharedtable.h"
#include "store.h"
#include "support/test_env.h"

namespace {

using Rows = std::vector<std::vector<std::u16string>>;

// Header row first.
Rows RowsOf(const jet::CSharedTable &table) {
  static const uint8_t block[16] = {};
  std::vector<uint8_t> bytes = table.Bytes(block);
  jet::CSharedTableReader reader;
  std::string error;
  EXPECT_TRUE(reader.Open(bytes.data(), bytes.size(), &error)) << error;
  Rows rows;
  if (reader.Rows() == 0) return rows;
  std::vector<std::u16string> header;
  for (uint32_t c = 0; c < reader.Columns(); ++c) header.emplace_back(reader.ColumnName(c));
  rows.push_back(header);
  for (uint32_t r = 0; r < reader.RecordCount(); ++r) {
    std::vector<std::u16string> row;
    for (uint32_t c = 0; c < reader.Columns(); ++c) row.emplace_back(reader.Cell(r, c));
    rows.push_back(row);
  }
  return rows;
}

std::string Show(const Rows &rows) {
  std::string out;
  for (const auto &row : rows) {
    for (size_t c = 0; c < row.size(); ++c) out += (c ? "\t" : "") + qv::ToUtf8(row[c]);
    out += "\n";
  }
  return out;
}

const std::u16string kReadOnly = u"#STRID(1009,\"The database is read-only on this system\")";

class JetStore : public ::testing::Test {
 protected:
  void SetUp() override { termbase = jettest::MakeTermbase(qvtest::FreshFolder("jetstore")); }
  Rows Query(const std::u16string &path, const std::u16string &sql) {
    jet::CSharedTable table;
    EXPECT_TRUE(state.OpenAndRun(path, sql, &table)) << qv::ToUtf8(sql) << ": " << qv::ToUtf8(state.ErrorText());
    return RowsOf(table);
  }
  jet::CConnectionState state;
  std::u16string termbase;
};

TEST_F(JetStore, AccessFileWithUnicodeCompressionKeepsCyrillicAndGreek) {
  Rows rows = Query(jettest::CorpusFile("testUnicodeCompV2003.mdb"), u"SELECT [Unicode] FROM [Table]");
  ASSERT_GE(rows.size(), 5u) << Show(rows);
  EXPECT_EQ(rows[0], std::vector<std::u16string>{u"Unicode"});
  EXPECT_EQ(rows[1][0], u"only ascii chars");
  EXPECT_EQ(rows[2][0], u"ääkkösiä");
  EXPECT_EQ(rows[3][0], u"Мир");
  // (as the file holds it: the accented vowels in their polytonic forms)
  EXPECT_EQ(rows[4][0], u"\u03F0\u03B1\u1F76 \u03C4\u1F79\u03C4' \u1F10\u03B3\u1F7C \u039A\u1F7B\u03F0\u03BB\u03C9\u03C0\u03B1");
}

TEST_F(JetStore, AccessFileColumnTypesArriveInTheDriversTextForm) {
  std::u16string file = jettest::CorpusFile("testV1997.mdb");
  Rows rows = Query(file, u"SELECT [A],[C],[D],[E],[F],[G],[H],[I] FROM Table1 ORDER BY [E]");
  ASSERT_EQ(rows.size(), 3u) << Show(rows);
  std::vector<std::u16string> expected = {u"abcdefg", u"2", u"222", u"333333333", u"444.555",
                                          u"1974-09-21 00:00:00", u"3.5000", u"1"};
  EXPECT_EQ(rows[2], expected) << Show(rows);
  // TOP 1 and a join with an empty table (its cells empty).
  rows = Query(file, u"SELECT TOP 1 Table1.[A], Table3.[b] FROM Table1 LEFT JOIN Table3 ON (Table3.a=Table1.D) "
                     u"ORDER BY Table1.[D] DESC");
  ASSERT_EQ(rows.size(), 2u) << Show(rows);
  EXPECT_EQ(rows[1], (std::vector<std::u16string>{u"abcdefg", u""}));
  // A table that is not there is a failed statement, not an empty one.
  jet::CSharedTable table;
  EXPECT_FALSE(state.OpenAndRun(file, u"SELECT * FROM [NoSuchTable]", &table));
  EXPECT_EQ(state.ErrorText().rfind(u"#STRID(1008,", 0), 0u) << qv::ToUtf8(state.ErrorText());
}

// A table name with a letter past ASCII reaches the driver as the file spells it, in the
// statement and in the names the broker copies.
TEST_F(JetStore, AccessTableWhoseNameHoldsAnUmlaut) {
  std::u16string file = jettest::CorpusFile("testV1997-umlaut-table.mdb");
  const std::u16string statements[] = {u"SELECT [A], [B] FROM [T\u00E4ble1] ORDER BY [E]", u"SELECT * FROM [T\u00E4ble1]"};
  for (const std::u16string &sql : statements) {
    Rows rows = Query(file, sql);
    ASSERT_EQ(rows.size(), 3u) << qv::ToUtf8(sql) << "\n" << Show(rows);
    EXPECT_EQ(rows[0][0], u"A");
    EXPECT_EQ(rows[2][0], u"abcdefg") << Show(rows);
    EXPECT_EQ(rows[2][1], u"hijklmnop") << Show(rows);
  }
}

TEST_F(JetStore, ChangingStatementsOnAnAccessFileAreRefusedAndChangeNothing) {
  std::u16string file = jettest::CorpusFile("testV1997.mdb");
  Query(file, u"SELECT [A] FROM Table1");  // the table is in the copy now
  const char16_t *changes[] = {
      u"UPDATE Table1 SET [A]='changed'", u"INSERT INTO Table1 ([A]) VALUES ('new')", u"DELETE FROM Table1",
      u"delete from Table1", u"CREATE TABLE Extra (a)", u"DROP TABLE Table1",
  };
  for (const char16_t *sql : changes) {
    jet::CSharedTable table;
    EXPECT_FALSE(state.OpenAndRun(file, sql, &table)) << qv::ToUtf8(sql);
    EXPECT_EQ(qv::ToUtf8(state.ErrorText()), qv::ToUtf8(kReadOnly)) << qv::ToUtf8(sql);
  }
  Rows rows = Query(file, u"SELECT [A] FROM Table1 ORDER BY [A]");
  ASSERT_EQ(rows.size(), 3u) << Show(rows);
  EXPECT_EQ(rows[1][0], u"a");
  EXPECT_EQ(rows[2][0], u"abcdefg");
  EXPECT_TRUE(state.ErrorText().empty());
}

// An Access file changed on disk after a statement: the next statement reads the file as it is
// now, whether the file was written over in place or replaced by a new one.
// Access files cut short, on which the driver runs away (an endless loop writing warnings
// without end): the statement fails with a clear error, the driver's warnings reach the broker's
// log only up to a bound, and the same connection state then serves an intact file.
TEST_F(JetStore, AccessFileCutShortFailsAndTheStateServesTheNextFile) {
  namespace fs = std::filesystem;
  const struct {
    const char *corpusName;
    int tenths;  // of the file kept
    const char16_t *statement;
  } cuts[] = {{"testV1997.mdb", 8, u"SELECT [A] FROM Table1"},
              {"testV1997-umlaut-table.mdb", 8, u"SELECT * FROM Table2"}};
  const fs::path log = fs::path(qvtest::Home()) / "logs" / "jetbroker.log";
  for (const auto &cut : cuts) {
    SCOPED_TRACE(cut.corpusName);
    const fs::path whole = qv::ToUtf8(jettest::CorpusFile(cut.corpusName));
    const fs::path file = qvtest::FreshFolder("jetcut") / "cut.mdb";
    {
      std::ifstream in(whole, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() * size_t(cut.tenths) / 10));
    }
    jet::CSharedTable table;
    EXPECT_FALSE(state.OpenAndRun(qv::FromUtf8(file.string()), cut.statement, &table));
    EXPECT_NE(state.ErrorText().find(u"damaged"), std::u16string::npos) << qv::ToUtf8(state.ErrorText());
    ASSERT_TRUE(fs::exists(log));
    EXPECT_LT(fs::file_size(log), 1u << 20);
    EXPECT_EQ(Show(Query(jettest::CorpusFile("testV1997.mdb"), u"SELECT [A] FROM Table1 ORDER BY [A]")),
              "A\na\nabcdefg\n");
  }
}

TEST_F(JetStore, AccessFileChangedOnDiskIsReadAgain) {
  namespace fs = std::filesystem;
  const struct {
    const char *name;
    bool replaced;  // removed and made anew; else written over in place
  } ways[] = {{"written_over", false}, {"replaced", true}};
  for (const auto &way : ways) {
    SCOPED_TRACE(way.name);
    const fs::path file = qvtest::FreshFolder(std::string("jetchanged_") + way.name) / "book.mdb";
    auto put = [&](const char *corpusName) {
      if (way.replaced) fs::remove(file);
      fs::copy_file(fs::path(qv::ToUtf8(jettest::CorpusFile(corpusName))), file, fs::copy_options::overwrite_existing);
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    };
    const std::u16string path = qv::FromUtf8(file.string());
    const char16_t kMir[] = u"SELECT [Unicode] FROM [Table] WHERE [ID] = 3";
    put("testUnicodeCompV2003.mdb");
    EXPECT_EQ(Show(Query(path, kMir)), "Unicode\nМир\n");
    put("testV1997.mdb");
    jet::CSharedTable table;
    EXPECT_FALSE(state.OpenAndRun(path, kMir, &table)) << Show(RowsOf(table));  // no such table any more
    EXPECT_EQ(Show(Query(path, u"SELECT [A] FROM Table1 ORDER BY [A]")), "A\na\nabcdefg\n");
    put("testUnicodeCompV2003.mdb");
    EXPECT_EQ(Show(Query(path, kMir)), "Unicode\nМир\n");
  }
}

TEST_F(JetStore, TermbaseStatementsGiveTheirRows) {
  EXPECT_EQ(Show(Query(termbase, u"SELECT [name],[locale] FROM mtIndexes")),
            "name\tlocale\nEnglish\ten-US\nGerman\tde-DE\n");
  // The next concept id (TOP 1 over a union of the index tables).
  EXPECT_EQ(Show(Query(termbase, u"SELECT TOP 1 conceptid\r\nFROM\r\n(\r\nSELECT conceptid FROM [I_English]\r\n"
                                 u"UNION ALL\r\nSELECT conceptid FROM [I_German]\r\n)\r\nORDER BY conceptid DESC\r\n")),
            "conceptid\n17\n");
  // Template 204: the index names of the term-level field values.
  EXPECT_EQ(Show(Query(termbase, u"SELECT DISTINCT index FROM mtFieldsValues WHERE level=2;\r\n")),
            "index\nEnglish\nGerman\n");
  // Template 206: Jet's double-quoted texts joined with "+".
  EXPECT_EQ(Show(Query(termbase, u"SELECT DISTINCT mtFields.name\r\nFROM mtFields, mtFieldsValues\r\nWHERE (path like "
                                 u"\"%type='\"+mtFields.name+\"'%\")\r\nORDER BY mtFields.name;\r\n")),
            "name\nCaseSensitive\nDefinition\nNote\n");
  // Template 209: a join of the two index tables; an apostrophe quoted by doubling.
  EXPECT_EQ(Show(Query(termbase, u"SELECT [I_English].conceptid\r\nFROM [I_English]\r\nLEFT JOIN [I_German] ON "
                                 u"([I_German].conceptid=[I_English].conceptid)\r\nWHERE ([I_English].origterm='l''eau')"
                                 u"AND([I_German].origterm='Straße')\r\n")),
            "conceptid\n17\n");
  // The entries of a term, with the non-Latin memo value.
  Rows rows = Query(termbase, u"SELECT mtConcepts.conceptid AS TermID, mtConcepts.[text] AS ConceptXML FROM "
                              u"[I_German] LEFT JOIN mtConcepts ON ([I_German].conceptid=mtConcepts.conceptid) WHERE "
                              u"[I_German].origterm='Tee'");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::u16string>{u"TermID", u"ConceptXML"}));
  EXPECT_EQ(rows[1][0], u"2");
  EXPECT_NE(rows[1][1].find(u"Τσάι, чай"), std::u16string::npos);
  // NULL and binary cells are empty texts.
  EXPECT_EQ(Show(Query(termbase, u"SELECT conceptid, picture FROM mtConcepts ORDER BY conceptid")),
            "conceptid\tpicture\n1\t\n2\t\n17\t\n");
  EXPECT_EQ(Show(Query(termbase, u"SELECT [value], complete_value FROM mtFieldsValues WHERE entryid=2")),
            "value\tcomplete_value\nΤσάι, чай\t\n");
}

TEST_F(JetStore, TermbaseStoreTakesChangesAndSeesThem) {
  Rows changed = Query(termbase, u"INSERT INTO [I_German] (origterm,conceptid,topterm,sortterm,termid) VALUES "
                                 u"('Kaffee',18,0,0,0);");
  EXPECT_TRUE(changed.empty());  // a changing statement: no columns, no rows
  EXPECT_EQ(Show(Query(termbase, u"SELECT origterm FROM [I_German] WHERE (conceptid=18)")), "origterm\nKaffee\n");
  Query(termbase, u"UPDATE [mtConcepts] SET [text]='<cG><c>2</c></cG>' WHERE ([conceptid] = 2);");
  Query(termbase, u"DELETE FROM mtFieldsValues WHERE (entryid=2);");
  EXPECT_EQ(Show(Query(termbase, u"SELECT [text] FROM mtConcepts WHERE conceptid=2")), "text\n<cG><c>2</c></cG>\n");
  EXPECT_EQ(Show(Query(termbase, u"SELECT COUNT(*) AS n FROM mtFieldsValues")), "n\n2\n");
  // A concept written back: the insert of an existing concept fails, the update that follows
  // it takes.
  jet::CSharedTable refused;
  EXPECT_FALSE(state.OpenAndRun(termbase, u"INSERT INTO [mtConcepts] (conceptid,[text]) VALUES (17,'<cG/>');",
                                &refused));
  EXPECT_EQ(state.ErrorText().rfind(u"#STRID(1008,", 0), 0u) << qv::ToUtf8(state.ErrorText());
  Query(termbase, u"UPDATE [mtConcepts] SET [text]='<cG><c>17</c></cG>' WHERE ([conceptid] = 17);");
  EXPECT_EQ(Show(Query(termbase, u"SELECT [text] FROM mtConcepts WHERE conceptid=17")), "text\n<cG><c>17</c></cG>\n");
  // What was written is in the file: a new connection sees it.
  jet::CConnectionState other;
  jet::CSharedTable table;
  ASSERT_TRUE(other.OpenAndRun(termbase, u"SELECT origterm FROM [I_German] WHERE conceptid=18", &table));
  EXPECT_EQ(Show(RowsOf(table)), "origterm\nKaffee\n");
}

TEST_F(JetStore, FailuresKeepTheirStageTextsAndTheConnection) {
  jet::CSharedTable table;
  EXPECT_FALSE(state.OpenAndRun(u"/nonexistent/none.mdb", u"SELECT 1", &table));
  EXPECT_EQ(qv::ToUtf8(state.ErrorText()), "#STRID(1002,\"'CreateDBInstance' failed\")");
  EXPECT_FALSE(state.OpenAndRun(termbase, u"SELEC nothing", &table));
  EXPECT_EQ(state.ErrorText().rfind(u"#STRID(1008,", 0), 0u) << qv::ToUtf8(state.ErrorText());
  // Only the first statement of a text would run: such a text is refused whole.
  EXPECT_FALSE(state.OpenAndRun(termbase, u"SELECT 1; DROP TABLE mtIndexes", &table));
  EXPECT_EQ(Show(Query(termbase, u"SELECT COUNT(*) AS n FROM mtIndexes;\r\n")), "n\n2\n");
  EXPECT_FALSE(state.OpenAndRun(termbase, u"", &table));
}

TEST_F(JetStore, SameStatementGivesTheSameResultObjectAndSection) {
  auto *database = new iQVJetMDB(termbase);
  IDispatch *first = nullptr, *again = nullptr, *other = nullptr;
  ASSERT_EQ(database->FindOrRunResult(u"SELECT [name] FROM mtIndexes", &first), S_OK);
  ASSERT_EQ(database->FindOrRunResult(u"SELECT [name] FROM mtIndexes", &again), S_OK);
  ASSERT_EQ(database->FindOrRunResult(u"SELECT [locale] FROM mtIndexes", &other), S_OK);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  VARIANT a, b, c;
  VariantInit(&a);
  VariantInit(&b);
  VariantInit(&c);
  ASSERT_EQ(jet::CallMember(first, u"CLSID", nullptr, 0, &a), S_OK);
  ASSERT_EQ(jet::CallMember(again, u"CLSID", nullptr, 0, &b), S_OK);
  ASSERT_EQ(jet::CallMember(other, u"CLSID", nullptr, 0, &c), S_OK);
  ASSERT_EQ(a.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(a.bstrVal), std::u16string(b.bstrVal));
  EXPECT_NE(std::u16string(a.bstrVal), std::u16string(c.bstrVal));
  // The section is there under that name, read-only for its readers.
  HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, a.bstrVal);
  ASSERT_TRUE(section);
  void *view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
  ASSERT_TRUE(view);
  uint64_t size = jet::CSharedTableReader::ClaimedSize(view);
  jet::CSharedTableReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(view, size_t(size), &error)) << error;
  EXPECT_EQ(reader.ColumnName(0), u"name");
  EXPECT_EQ(reader.Cell(1, 0), u"German");
  VARIANT rows;
  VariantInit(&rows);
  ASSERT_EQ(jet::CallMember(first, u"Rows", nullptr, 0, &rows), S_OK);
  EXPECT_EQ(rows.vt, VT_UI4);
  EXPECT_EQ(rows.ulVal, 3u);
  UnmapViewOfFile(view);
  CloseHandle(section);
  VariantClear(&a);
  VariantClear(&b);
  VariantClear(&c);
  // A refused statement answers VT_NULL.
  VARIANT arg, result;
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocString(u"SELEC nothing");
  VariantInit(&result);
  ASSERT_EQ(jet::CallMember(database->AsDispatch(), u"SQL", &arg, 1, &result), S_OK);
  EXPECT_EQ(result.vt, VT_NULL);
  VariantClear(&arg);
  first->Release();
  again->Release();
  other->Release();
  database->Prune();
  EXPECT_FALSE(database->IsInUse());
  database->Release();
}


VARIANT TextArg(const std::u16string &text) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
  return v;
}

IDispatch *ObjectOf(VARIANT &v) {
  if (v.vt != VT_DISPATCH) return nullptr;
  IDispatch *object = v.pdispVal;
  v.vt = VT_EMPTY;
  return object;
}

TEST_F(JetStore, RootObjectKeepsOneDatabaseObjectPerExactPathAndCountsTheResults) {
  long before = jet::LiveObjects().load();
  auto *root = new iQVJet;
  VARIANT name;
  VariantInit(&name);
  ASSERT_EQ(jet::CallMember(root->AsDispatch(), u"Name", nullptr, 0, &name), S_OK);
  EXPECT_EQ(std::u16string(name.bstrVal), u"iQVJet");
  VariantClear(&name);
  IDispatch *a = nullptr, *b = nullptr, *upper = nullptr;
  ASSERT_EQ(root->FindOrAddDatabase(termbase, &a), S_OK);
  ASSERT_EQ(root->FindOrAddDatabase(termbase, &b), S_OK);
  std::u16string other = termbase;
  other.replace(other.size() - 6, 6, u"SDLTB");
  ASSERT_EQ(root->FindOrAddDatabase(other, &upper), S_OK);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, upper);
  VARIANT arg = TextArg(u"SELECT [name] FROM mtIndexes"), result;
  VariantInit(&result);
  ASSERT_EQ(jet::CallMember(a, u"SQL", &arg, 1, &result), S_OK);
  VariantClear(&arg);
  IDispatch *first = ObjectOf(result);
  ASSERT_TRUE(first);
  // The other path's file does not exist: its statement fails.
  arg = TextArg(u"SELECT 1");
  ASSERT_EQ(jet::CallMember(upper, u"SQL", &arg, 1, &result), S_OK);
  EXPECT_EQ(result.vt, VT_NULL);
  VariantClear(&arg);
  // EnumConnections: the one result, then nothing; an argument is required.
  VARIANT index;
  index.vt = VT_I4;
  index.lVal = 0;
  ASSERT_EQ(jet::CallMember(root->AsDispatch(), u"EnumConnections", &index, 1, &result), S_OK);
  IDispatch *listed = ObjectOf(result);
  EXPECT_EQ(listed, first);
  if (listed) listed->Release();
  index.lVal = 1;
  ASSERT_EQ(jet::CallMember(root->AsDispatch(), u"EnumConnections", &index, 1, &result), S_OK);
  EXPECT_EQ(result.vt, VT_NULL);
  EXPECT_EQ(jet::CallMember(root->AsDispatch(), u"EnumConnections", nullptr, 0, &result), DISP_E_PARAMNOTFOUND);
  // What nobody holds goes at the next pruning: the result, then its database object.
  first->Release();
  b->Release();
  upper->Release();
  root->PruneCache();
  index.lVal = 0;
  ASSERT_EQ(jet::CallMember(root->AsDispatch(), u"EnumConnections", &index, 1, &result), S_OK);
  EXPECT_EQ(result.vt, VT_NULL);
  a->Release();
  root->PruneCache();
  EXPECT_EQ(jet::LiveObjects().load(), before + 1);  // the root alone
  root->Release();
}

}  // namespace
