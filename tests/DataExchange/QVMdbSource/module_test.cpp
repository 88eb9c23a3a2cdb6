// The MDB module as the host loads it (bin/QVMdbSource.dll by name), over the broker program
// it starts from its own folder and the termbase fixture (a store the broker serves): record
// sets and grids of queries, composed the way the terminology check composes them, and the
// terminology check reading a term book from the database end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <win32/module.h>
#include <win32/sync.h>
#include <win32/systime.h>
#include <win32/wstring.h>

#include "checktest.h"
#include "datasources.h"
#include "jetstore.h"
#include "objects/alloc.h"
#include "support/test_env.h"

namespace {

// The plug-in object, made once; the suite lets it go at its end (and with it the data sources
// of its list, so that the broker can end).
IExchangeData *&MdbModule() {
  // The lambda runs on the first call and its result is kept, null included: a failed load is not
  // tried again, and each test then stops at the null check in SetUp. The accessor returns a
  // reference to the static so that TearDownTestSuite can clear it; a call after that gives null,
  // since the initializer does not run twice.
  static IExchangeData *exchange = [] {
    IExchangeData *out = nullptr;
    HMODULE module = LoadLibraryW(u"QVMdbSource.dll");
    auto get = module ? ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
    IClassFactory *factory = nullptr;
    if (get && get(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&factory)) == S_OK) {
      IPlugIn *plugin = nullptr;
      if (factory->CreateInstance(nullptr, IID_IPlugIn, reinterpret_cast<void **>(&plugin)) == S_OK) {
        // The object is asked for a second interface, which carries a reference of its own. The
        // plug-in reference and the factory can therefore both go here, and one reference is left
        // for TearDownTestSuite to release.
        plugin->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&out));
        plugin->Release();
      }
      factory->Release();
    }
    return out;
  }();
  return exchange;
}

// The text a get hands out, freed again; "(failed)" when it fails.
template <class F>
std::u16string Take(IMalloc *heap, F get) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  // S_OK without a text counts as a failure too. An empty text that was handed out comes back as
  // "", so a test can tell an empty value from a refused one.
  if (get(&text, &length) != S_OK || !text) return u"(failed)";
  std::u16string out(text, length);
  heap->Free(text);
  return out;
}

// True while a broker holds its single-instance mutex (one broker per user, whatever its home).
bool BrokerRunning() {
  // The name is created or opened without asking for ownership; the wait of 0 ms is what probes
  // whether another owner holds it.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"{EDA92049-CE24-466B-B9ED-61EB01A99857}");
  // With no handle the state is unknown, and the answer is "running": NoBroker then goes on
  // waiting and does not report a free name by mistake.
  if (!mutex) return true;
  DWORD got = WaitForSingleObject(mutex, 0);
  // A wait that succeeds, also on an abandoned mutex, makes this thread the owner. Without the
  // release the probe itself would hold the name a starting broker needs.
  if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) ReleaseMutex(mutex);
  CloseHandle(mutex);
  return got != WAIT_OBJECT_0 && got != WAIT_ABANDONED;
}

// Waits (bounded: 60 s in steps of 100 ms) until no broker runs, so that the broker this suite
// starts is its own and the next suite's is not kept from starting by this one's.
bool NoBroker() {
  for (int i = 0; i < 600; ++i) {
    if (!BrokerRunning()) return true;
    Sleep(100);
  }
  return false;
}

// The module object and COM are shared by the suite, while the termbase and the allocator are new
// for each test. A test may therefore change its store, but must release every record set, record
// and table it opened, because a source still held at the end keeps the broker from ending.
class MdbModuleOverBroker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    EXPECT_TRUE(NoBroker()) << "a broker from before is still running";
  }
  static void TearDownTestSuite() {
    // The release comes before the wait, since the broker can end only when the sources in the
    // module's list are gone; COM is left last, after the objects of the suite.
    if (MdbModule()) MdbModule()->Release();
    MdbModule() = nullptr;
    EXPECT_TRUE(NoBroker()) << "the broker did not end";
    CoUninitialize();
  }
  void SetUp() override {
    // A failed assert here skips the test body but not TearDown. The allocator is made with the
    // fixture object and not in SetUp, so TearDown has something to release in that case too.
    ASSERT_NE(MdbModule(), nullptr);
    termbase = jettest::MakeTermbase(qvtest::FreshFolder("mdbsource"));
  }
  void TearDown() override { heap->Release(); }

  // The terminology check's way: a builder for the parts, its connection text, a record set.
  IRecordSetQV *Open(const std::u16string &database, const std::u16string &sql) {
    // An empty text opens a source with no parts, which serves here just to compose the connection
    // text. The record set comes from a second OpenSource with that text, so it is a different
    // object, and the builder's two references are dropped before it is opened. The caller owns
    // the record set returned, or gets null.
    IExchangeDataDB *db = nullptr;
    EXPECT_EQ(MdbModule()->OpenSource(u"", IID_IExchangeDataDB, reinterpret_cast<void **>(&db)), S_OK);
    if (!db) return nullptr;
    // A length of -1 means a zero-terminated text; the statement is passed with its explicit
    // length, so both ways of giving a part are used.
    db->SetConnection(database.c_str(), -1);
    db->SetSQL(sql.c_str(), LONG(sql.size()));
    IExchangeDataInfo *info = nullptr;
    db->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info));
    db->Release();
    if (!info) return nullptr;
    std::u16string connection = Take(heap, [&](WCHAR **t, ULONG *l) { return info->GetConnection(heap, t, l); });
    info->Release();
    IRecordSetQV *records = nullptr;
    EXPECT_EQ(MdbModule()->OpenSource(connection.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&records)),
              S_OK);
    return records;
  }
  std::u16string Value(IRecordQV *record, LONG field) {
    return Take(heap, [&](WCHAR **t, ULONG *l) { return record->GetValue(field, heap, t, l); });
  }

  std::u16string termbase;
  iMallocHeap *heap = new iMallocHeap;
};

TEST_F(MdbModuleOverBroker, RecordsWithTheTableColumnsAndTexts) {
  IRecordSetQV *records = Open(termbase, u"SELECT conceptid, [text] FROM mtConcepts ORDER BY conceptid");
  ASSERT_NE(records, nullptr);
  WCHAR *text = nullptr;
  ULONG n = 0;
  EXPECT_EQ(Take(heap, [&](WCHAR **t, ULONG *l) { return records->GetFieldName(0, heap, t, l); }), u"conceptid");
  EXPECT_EQ(Take(heap, [&](WCHAR **t, ULONG *l) { return records->GetFieldName(1, heap, t, l); }), u"text");
  EXPECT_EQ(records->GetFieldName(2, heap, &text, &n), E_INVALIDARG) << "past the last column";
  ULONG count = 0;
  EXPECT_EQ(records->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 3u);
  std::vector<std::u16string> ids;
  IRecordQV *first = nullptr;
  // Four turns for three expected rows: a surplus row would show up in the list, and a source that
  // never ends could not hang the test. The first record keeps its reference, because it is read
  // again after the statement has changed.
  for (int i = 0; i < 4; ++i) {
    IRecordQV *record = nullptr;
    if (records->GetNextRecord(&record) != S_OK) break;
    ids.push_back(Value(record, 0));
    if (i == 0)
      first = record;
    else
      record->Release();
  }
  // The ids come back as texts but in the order of numbers; sorted as texts, 17 would stand before
  // 2.
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"1", u"2", u"17"}));
  IRecordQV *none = nullptr;
  EXPECT_EQ(records->GetNextRecord(&none), E_FAIL) << "after the last record";
  ASSERT_NE(first, nullptr);
  EXPECT_NE(Value(first, 1).find(u"<t>Wasser</t>"), std::u16string::npos);
  // A field index past the columns reads as an empty text with S_OK, unlike a field name past the
  // columns, which is refused with E_INVALIDARG.
  EXPECT_EQ(Value(first, 5), u"") << "a field past the columns";

  ITableDataW *table = nullptr;
  ASSERT_EQ(records->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table)), S_OK);
  // The arguments are column, then row: (0, 2) is the id of the third row, (0, 3) is one row too
  // far and (2, 0) one column too far.
  EXPECT_EQ(std::u16string(table->GetText(0, 2)), u"17");
  EXPECT_EQ(std::u16string(table->GetText(0, 3)), u"") << "a row just past the end";
  EXPECT_EQ(std::u16string(table->GetText(2, 0)), u"") << "a column just past the end";
  EXPECT_EQ(std::u16string(table->GetColumnTitle(1)), u"text");

  // A new statement alone keeps the old result until a query runs; the record held from before
  // then reads the new result's texts at its row.
  IExchangeDataDB *db = nullptr;
  ASSERT_EQ(records->QueryInterface(IID_IExchangeDataDB, reinterpret_cast<void **>(&db)), S_OK);
  EXPECT_EQ(db->SetSQL(u"SELECT origterm FROM I_German ORDER BY conceptid", -1), S_OK);
  int columns = 0, rows = 0;
  EXPECT_EQ(table->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(rows, 3);
  IExchangeDataInfo *info = nullptr;
  ASSERT_EQ(records->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)), S_OK);
  // The two parts are written by hand in the form the builder gives, each in quotes and parted by
  // a comma. Setting a text with both parts runs the query, so the record held since the first
  // result now reads row 0 of the German terms, "Wasser", and the table has one column where it
  // had two.
  const std::u16string german = u"\"" + termbase + u"\",\"SELECT origterm FROM I_German ORDER BY conceptid\"";
  EXPECT_EQ(info->SetConnection(german.c_str()), S_OK);
  EXPECT_EQ(Value(first, 0), u"Wasser");
  EXPECT_EQ(table->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 1);
  first->Release();
  info->Release();
  db->Release();
  table->Release();
  records->Release();
}

TEST_F(MdbModuleOverBroker, SelectWithoutRows) {
  IRecordSetQV *records = Open(termbase, u"SELECT conceptid, [text] FROM mtConcepts WHERE conceptid < 0");
  ASSERT_NE(records, nullptr);
  ITableDataW *table = nullptr;
  ASSERT_EQ(records->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table)), S_OK);
  // The start values -1 and, below, 9 cannot be right answers, so a call that returns S_OK without
  // writing its result is noticed.
  int columns = 0, rows = -1;
  EXPECT_EQ(table->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(std::u16string(table->GetColumnTitle(0)), u"conceptid");
  EXPECT_EQ(std::u16string(table->GetColumnTitle(1)), u"text");
  ULONG count = 9;
  EXPECT_EQ(records->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  // Position 0 does not exist in a result of no rows, so the move answers S_FALSE and there is no
  // current record. The column titles and a count of 0 with S_OK are what set this case apart from
  // a failed statement.
  EXPECT_EQ(records->MoveTo(0), S_FALSE);
  IRecordQV *record = nullptr;
  EXPECT_EQ(records->GetRecord(&record), E_FAIL);
  table->Release();
  records->Release();
}

TEST_F(MdbModuleOverBroker, FailedStatementGivesNoResult) {
  // Opening does not report the bad statement: Open gets S_OK and a record set, and the failure
  // shows at the first call that needs a result.
  IRecordSetQV *records = Open(termbase, u"SELECT nothing FROM noTable");
  ASSERT_NE(records, nullptr);
  ULONG count = 9;
  EXPECT_EQ(records->GetRecordCount(&count), E_FAIL) << "a refused statement counts no records";
  EXPECT_EQ(count, 0u);
  WCHAR *text = nullptr;
  ULONG n = 0;
  EXPECT_TRUE(FAILED(records->GetFieldName(0, heap, &text, &n)));
  records->Release();
}

TEST_F(MdbModuleOverBroker, AccessFileOfTheCorpus) {
  IRecordSetQV *records =
      Open(jettest::CorpusFile("testUnicodeCompV2003.mdb"), u"SELECT [Unicode] FROM [Table] WHERE [ID] < 4");
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(Take(heap, [&](WCHAR **t, ULONG *l) { return records->GetFieldName(0, heap, t, l); }), u"Unicode");
  std::vector<std::u16string> texts;
  IRecordQV *record = nullptr;
  // The bound of five lies above the three rows expected, so an extra row would make the
  // comparison fail.
  for (int i = 0; i < 5 && records->GetNextRecord(&record) == S_OK; ++i) {
    texts.push_back(Value(record, 0));
    record->Release();
  }
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"only ascii chars", u"ääkkösiä", u"Мир"}));
  records->Release();
}

TEST_F(MdbModuleOverBroker, AccessTableWhoseNameHoldsAnUmlaut) {
  IRecordSetQV *records =
      Open(jettest::CorpusFile("testV1997-umlaut-table.mdb"), u"SELECT [A], [B] FROM [T\u00E4ble1] ORDER BY [E]");
  ASSERT_NE(records, nullptr);
  std::vector<std::u16string> texts;
  IRecordQV *record = nullptr;
  for (int i = 0; i < 5 && records->GetNextRecord(&record) == S_OK; ++i) {
    texts.push_back(Value(record, 0) + u"|" + Value(record, 1));
    record->Release();
  }
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"a|b", u"abcdefg|hijklmnop"}));
  records->Release();
}

// The terminology check's entry for an Access term book, read into its term tables.
class CConfigs : public vGetConfig {
 public:
  // There is a single configuration: index 0 gives it, other indexes give null, and a lookup by
  // code gives the same one whatever the code is. Source and target language thus share their
  // settings.
  CBookConfiguration *ConfigAt(UINT index) override { return index == 0 ? &common : nullptr; }
  CBookConfiguration *ConfigByCode(DWORD) override { return &common; }
  CBookConfiguration common;
};

class CLog : public vTermLog {
 public:
  // Messages are gathered one per line; an empty text at the end means that loading reported
  // nothing.
  void Message(const WCHAR *text) override { lines += qv::ToUtf8(text) + "\n"; }
  std::string lines;
};

TEST_F(MdbModuleOverBroker, TerminologyCheckReadsAnAccessTermBook) {
  IExchangeDataDB *db = nullptr;
  ASSERT_EQ(MdbModule()->OpenSource(u"", IID_IExchangeDataDB, reinterpret_cast<void **>(&db)), S_OK);
  db->SetConnection(termbase.c_str(), -1);
  // The column aliases matter: the entry's source and target fields below name the columns
  // "English" and "German" of this result. The join on the concept id pairs the terms, such as tea
  // with Tee for concept 2.
  db->SetSQL(u"SELECT e.origterm AS English, g.origterm AS German FROM I_English e, I_German g "
             u"WHERE e.conceptid = g.conceptid",
             -1);
  IExchangeDataInfo *info = nullptr;
  ASSERT_EQ(db->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)), S_OK);
  WCHAR *text = nullptr;
  ULONG n = 0;
  ASSERT_EQ(info->GetConnection(heap, &text, &n), S_OK);
  CDataSources books;
  auto *entry = new iDataSource;
  entry->clsid = CLSID_QVMdbSource;
  entry->SetConnectionText(text, n);
  heap->Free(text);
  info->Release();
  db->Release();
  entry->SetField(iDataSource::F_SRC, u"English");
  entry->SetField(iDataSource::F_DST, u"German");
  books.Add(entry);

  checktest::CLanguage english(1033), german(1031);
  ASSERT_NE(static_cast<IParseTable *>(english), nullptr);
  CExchangeList modules;
  // The module is listed under the same class id the entry carries, which ties the term book to
  // the module that opens it.
  modules.Add(MdbModule(), CLSID_QVMdbSource);
  CConfigs configs;
  CTermWordIndex sourceIndex, targetIndex;
  sourceIndex.SetParser(english);
  targetIndex.SetParser(german);
  CEnumBehaviourConfigSource sb(configs);
  CEnumBehaviourConfigTarget tb(configs);
  // Parsers are set before the chains are built, and the holds for loading are taken on the
  // finished chains; LoadTerms comes after all of these.
  sourceIndex.BuildChain(sb);
  targetIndex.BuildChain(tb);
  vHold holds;
  sourceIndex.HoldForLoading(holds, sb);
  targetIndex.HoldForLoading(holds, tb);
  CLog log;
  // The 1 stands for the one book that was added, not for its rows, of which there are three.
  EXPECT_EQ(books.LoadTerms(sourceIndex, targetIndex, english, german, modules, configs, &log), 1u);
  // The holds end before the rows are read. The pointer is cleared so that nothing follows it to
  // the deleted object when the local goes out of scope.
  delete holds.next;
  holds.next = nullptr;
  std::vector<std::string> rows;
  for (UINT r = 0; r < books.RowCount(); ++r)
    rows.push_back(qv::ToUtf8(books.SourceText(r)) + "=" + qv::ToUtf8(books.TargetText(r)));
  // The statement has no ORDER BY, so the rows are sorted before they are compared.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"l'eau=Straße", "tea=Tee", "water=Wasser"}));
  EXPECT_EQ(log.lines, "");
  modules.Clear();
}

}  // namespace
