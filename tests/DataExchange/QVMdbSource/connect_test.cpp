// The MDB module's connection text and its builder, in-process: writing and reading the quoted
// parts, and the builder's parts as the terminology check and the MultiTerm module set them.
#include <gtest/gtest.h>

#include <string>

#include <win32/wstring.h>

#include "builder.h"
#include "connect.h"
#include "objects/alloc.h"
#include "plugin.h"

namespace {

// Checks the connection text, a list of quoted parts separated by commas, in both directions and
// then through the builder's interfaces. Parsing can yield database, statement, user and password,
// while writing gives only the first two, so a text that is written and read back loses the login.
// The builder shows one set of parts through two interfaces: what is set through IExchangeDataDB
// appears in the text of IExchangeDataInfo, and a text set there replaces the parts.
struct ParseCase {
  const char *name;
  std::u16string text;
  // The expected answer of ParseConnectionText: true once a second part has begun, even if its
  // closing quote is missing.
  bool withSql;
  std::u16string database, sql, user, password;
};

class ConnectionTextParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConnectionTextParse, GivesTheParts) {
  const ParseCase &c = GetParam();
  CConnectionParts parts;
  // Filled beforehand, so that the cases without a user prove that parsing clears old parts.
  parts.user = u"left over";
  EXPECT_EQ(ParseConnectionText(c.text, &parts), c.withSql);
  EXPECT_EQ(parts.database, c.database);
  EXPECT_EQ(parts.sql, c.sql);
  EXPECT_EQ(parts.user, c.user);
  EXPECT_EQ(parts.password, c.password);
}

// Backslashes are escaped twice here, once for C++ and once for the connection text: four in the
// source are two in the text and one in the part. An unknown escape vanishes with its letter, so
// a\qb.mdb becomes ab.mdb. Text that does not start with a quote is taken whole as the database,
// comma included.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionTextParse,
    ::testing::Values(
        ParseCase{"PathBackslashes", u"\"C:\\\\terms\\\\a.mdb\",\"SELECT [text] FROM t\"", true, u"C:\\terms\\a.mdb",
                  u"SELECT [text] FROM t", u"", u""},
        ParseCase{"OnlyDatabase", u"\"C:\\\\a.mdb\"", false, u"C:\\a.mdb", u"", u"", u""},
        ParseCase{"EmptyUser", u"\"a.mdb\",\"SELECT 1\",\"\",\"secret\"", true, u"a.mdb", u"SELECT 1", u"", u"secret"},
        ParseCase{"FourParts", u"\"a.mdb\",\"SELECT 1\",\"admin\",\"pw\"", true, u"a.mdb", u"SELECT 1", u"admin",
                  u"pw"},
        ParseCase{"UnknownEscapeDropped", u"\"a\\qb.mdb\",\"x\\\"y\\t\\n\\r\"", true, u"ab.mdb", u"x\"y\t\n\r", u"",
                  u""},
        ParseCase{"Unquoted", u"a.mdb,SELECT 1", false, u"a.mdb,SELECT 1", u"", u"", u""},
        ParseCase{"NoClosingQuote", u"\"a.mdb\",\"SELECT", true, u"a.mdb", u"SELECT", u"", u""},
        ParseCase{"Empty", u"", false, u"", u"", u"", u""}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(ConnectionText, WritesDatabaseAndStatementOnly) {
  CConnectionParts parts{u"C:\\a.mdb", u"SELECT [text] FROM t", u"", u""};
  EXPECT_EQ(BuildConnectionText(parts), u"\"C:\\\\a.mdb\",\"SELECT [text] FROM t\"");
  // The user name and the password stay out of the text, also when both are given.
  parts.user = u"admin";
  EXPECT_EQ(BuildConnectionText(parts), u"\"C:\\\\a.mdb\",\"SELECT [text] FROM t\"");
  parts.password = u"secret";
  EXPECT_EQ(BuildConnectionText(parts), u"\"C:\\\\a.mdb\",\"SELECT [text] FROM t\"");
  EXPECT_EQ(BuildConnectionText(CConnectionParts{}), u"\"\",\"\"");
  // The database ends in a backslash on purpose: written unescaped, it would turn the closing
  // quote into part of the name.
  CConnectionParts escaped{u"t\"ab\\", u"a\tb\nc\rd", u"", u""};
  CConnectionParts again;
  ASSERT_TRUE(ParseConnectionText(BuildConnectionText(escaped), &again));
  EXPECT_EQ(again.database, escaped.database);
  EXPECT_EQ(again.sql, escaped.sql);
}

// The text a get hands out, freed again; "(failed)" when it fails.
template <class F>
std::u16string Take(IMalloc *heap, F get) {
  WCHAR *text = nullptr;
  ULONG length = 99;
  // A null text counts as a failure too, so an expected empty text means that a real buffer was
  // handed out, which the caller has to free.
  if (get(&text, &length) != S_OK || !text) return u"(failed)";
  std::u16string out(text, length);
  heap->Free(text);
  return out;
}

TEST(ConnectionBuilder, PartsAndTextThroughTheInterfaces) {
  auto *module = new iModule;
  IExchangeData *exchange = module;
  IExchangeDataDB *db = nullptr;
  // The text passed here does not reach the parts: the statement read below is still empty.
  ASSERT_EQ(exchange->OpenSource(u"ignored", IID_IExchangeDataDB, reinterpret_cast<void **>(&db)), S_OK);
  EXPECT_EQ(module->ListedSources(), 0u) << "a builder is not a data source";
  IExchangeDataInfo *info = nullptr;
  ASSERT_EQ(db->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)), S_OK);
  iMallocHeap *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  // Not 0, so that the check below proves that GetSQL writes the length even for an empty part.
  ULONG n = 99;
  EXPECT_EQ(Take(heap, [&](WCHAR **t, ULONG *l) { return db->GetSQL(heap, t, l); }), u"") << "an empty part";
  EXPECT_EQ(db->GetSQL(heap, &text, &n), S_OK);
  EXPECT_EQ(n, 0u);
  heap->Free(text);
  // The first 8 characters are C:\a.mdb, so XYZ is cut off; the -1 in the next calls takes the
  // text up to its terminating null.
  EXPECT_EQ(db->SetConnection(u"C:\\a.mdbXYZ", 8), S_OK) << "an explicit length";
  EXPECT_EQ(db->SetSQL(u"SELECT [text] FROM t", -1), S_OK);
  EXPECT_EQ(db->SetUser(u"admin", -1), S_OK);
  EXPECT_EQ(db->SetPassword(u"secret", -1), S_OK);
  // Two methods share the name GetConnection: the one of db gives the bare database path, the one
  // of info the whole quoted text.
  auto database = [&](WCHAR **t, ULONG *l) { return db->GetConnection(heap, t, l); };
  auto password = [&](WCHAR **t, ULONG *l) { return db->GetPassword(heap, t, l); };
  auto connection = [&](WCHAR **t, ULONG *l) { return info->GetConnection(heap, t, l); };
  EXPECT_EQ(Take(heap, database), u"C:\\a.mdb") << "slot 3: the database";
  EXPECT_EQ(Take(heap, password), u"secret") << "kept in memory";
  EXPECT_EQ(Take(heap, connection), u"\"C:\\\\a.mdb\",\"SELECT [text] FROM t\"");
  EXPECT_EQ(db->GetPart(1, heap, &text, &n), E_NOTIMPL);
  EXPECT_EQ(db->SetPart(2, u"x", -1), E_NOTIMPL);
  EXPECT_EQ(db->Reserved13(), E_NOTIMPL);
  EXPECT_EQ(db->SetSQL(nullptr, -1), E_POINTER);
  EXPECT_EQ(db->GetUser(nullptr, &text, &n), E_POINTER);
  EXPECT_EQ(info->SetConnection(nullptr), E_POINTER);
  // Four quoted parts read back into the builder: all four.
  EXPECT_EQ(info->SetConnection(u"\"b.mdb\",\"SELECT 2\",\"u\",\"p\""), S_OK);
  EXPECT_EQ(Take(heap, [&](WCHAR **t, ULONG *l) { return db->GetUser(heap, t, l); }), u"u");
  // The user and password just read in stay with the builder and are again left out of the text.
  EXPECT_EQ(Take(heap, connection), u"\"b.mdb\",\"SELECT 2\"");
  info->Release();
  db->Release();
  heap->Release();
  module->AsDispatch()->Release();
}

}  // namespace
