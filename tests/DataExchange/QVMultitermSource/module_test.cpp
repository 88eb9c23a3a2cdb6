// The MultiTerm module over the MDB module and its broker program: the termbase statements on
// the termbase fixture (a read-write store) and on an Access file (read-only), the plug-in
// object as the host loads it (provider choice, the source cache) and its scripting data object.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <interfaces/plugin.h>
#include <interfaces/scriptfilter.h>
#include <interfaces/xmldom.h>
#include <win32/proppage.h>
#include <win32/module.h>
#include <win32/sync.h>

#include "automation/dispargs.h"
#include "conceptedit.h"
#include "infoview.h"
#include "jetstore.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/module.h"
#include "plugin.h"
#include "resources.h"
#include "sourceurl.h"
#include "source.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "tables.h"

namespace {

// Null when the file does not load or does not export the entry, or when the entry gives no
// factory. The caller releases the factory.
IClassFactory *FactoryOf(const WCHAR *file) {
  HMODULE module = LoadLibraryW(file);
  auto get = module ? ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
  IClassFactory *factory = nullptr;
  if (get) get(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&factory));
  return factory;
}

// The object is created under one interface and then asked for the one wanted, because the factory
// is asked for a plug-in and not for each interface the plug-in has. The caller owns the one
// reference that is left; null means that one of the steps failed.
template <class I>
I *Make(const WCHAR *file, REFIID plugin, REFIID riid) {
  IClassFactory *factory = FactoryOf(file);
  if (!factory) return nullptr;
  IUnknown *made = nullptr;
  I *out = nullptr;
  if (factory->CreateInstance(nullptr, plugin, reinterpret_cast<void **>(&made)) == S_OK) {
    made->QueryInterface(riid, reinterpret_cast<void **>(&out));
    made->Release();
  }
  factory->Release();
  return out;
}

// The MDB module's plug-in object, made on first use in a suite; the suite lets it go at its end.
IExchangeData *&MdbModule() {
  // A null pointer is filled again at the next call. Each suite built on the fixture below clears
  // the pointer at its end, so the next suite gets a plug-in object of its own.
  static IExchangeData *exchange = nullptr;
  if (!exchange) exchange = Make<IExchangeData>(u"QVMdbSource.dll", IID_IPlugIn, IID_IExchangeData);
  return exchange;
}

// The probe takes the mutex without waiting and gives it back at once. A handle that cannot be had
// counts as a running broker, so that the waiting loop goes on.
bool BrokerRunning() {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"{EDA92049-CE24-466B-B9ED-61EB01A99857}");
  if (!mutex) return true;
  DWORD got = WaitForSingleObject(mutex, 0);
  if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) ReleaseMutex(mutex);
  CloseHandle(mutex);
  return got != WAIT_OBJECT_0 && got != WAIT_ABANDONED;
}

// Gives up after 600 probes with pauses of 100 ms, about a minute, so a broker that hangs fails
// the suite and does not block it.
bool NoBroker() {
  for (int i = 0; i < 600; ++i) {
    if (!BrokerRunning()) return true;
    Sleep(100);
  }
  return false;
}

// A host whose shared-data plug-ins are the given objects.
class CTestHost final : public bUnk, public IEnumShareData {
 public:
  explicit CTestHost(std::vector<IUnknown *> items) : items(std::move(items)) {
    // The parameter hides the member of the same name and has been moved from by now, so the loop
    // must go through this->items; over the parameter it would take no references, and the
    // destructor would release some that were never added.
    for (IUnknown *item : this->items) item->AddRef();
  }
  ~CTestHost() override {
    for (IUnknown *item : items) item->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Both interfaces answer with the same pointer, as COM asks of an object's identity.
    if (IsEqualGuid(riid, IID_IEnumShareData))
      *ppv = static_cast<IEnumShareData *>(this);
    else if (IsEqualGuid(riid, IID_IUnknown))
      *ppv = static_cast<IEnumShareData *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    *out = nullptr;
    *fetched = 0;
    // The position moves on before the object is asked, so objects without the interface are
    // passed over and the next call goes on behind the one found. At most one object is given per
    // call, whatever number is asked for; S_FALSE marks the end.
    while (at < items.size())
      if (items[at++]->QueryInterface(riid, out) == S_OK) {
        *fetched = 1;
        return S_OK;
      }
    return S_FALSE;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  // The position lives in the object itself, so a second walk over the same host finds nothing
  // until it is reset.
  HRESULT Reset() override {
    at = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }

 private:
  std::vector<IUnknown *> items;
  size_t at = 0;
};

// The suite shares COM, the MDB plug-in object and the module file set as resource instance; each
// test has a fresh termbase and at most one statement runner in the member. The suites derived
// from this fixture run the same start and end, each waiting for the broker of the one before.
class MultitermOverBroker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    EXPECT_TRUE(NoBroker()) << "a broker from before is still running";
    // The templates are the module's resources: the in-process statement runner reads them
    // from the module file.
    SetModuleInstance(LoadLibraryW(u"QVMultitermSource.dll"));
  }
  static void TearDownTestSuite() {
    // The reference is fetched once and then used. Calling MdbModule() again after the pointer is
    // cleared would load a new plug-in object at the very moment the suite waits for the broker to
    // end.
    IExchangeData *&module = MdbModule();
    if (module) module->Release();
    module = nullptr;
    EXPECT_TRUE(NoBroker()) << "the broker did not end";
    CoUninitialize();
  }
  void SetUp() override {
    ASSERT_NE(MdbModule(), nullptr);
    termbase = jettest::MakeTermbase(qvtest::FreshFolder("multiterm"));
    // The broker program's first start can miss the first statement (its class is registered
    // a moment after the program is idle): the suite's first statement is tried a few times.
    static bool started = false;
    // The flag is a static of this function, so it is shared by every suite derived from the
    // fixture, and the tries happen once per process. The index "English" exists in the fixture
    // termbase; an answer of length 0 therefore means that the statement did not run. Each try
    // uses a new runner, and at most five are made.
    for (int i = 0; i < 5 && !started; ++i) {
      std::u16string locale;
      started = Factory(termbase)->LocaleOfIndexName(u"English", locale) != 0;
      factory->Release();
      factory = nullptr;
      if (!started) Sleep(200);
    }
  }
  void TearDown() override {
    if (factory) factory->Release();
  }

  // The statement runner of a connection to the database file.
  iTableFactory *Factory(const std::u16string &database) {
    IExchangeDataInfo *info = nullptr;
    EXPECT_EQ(MdbModule()->OpenSource(u"", IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)), S_OK);
    if (!info) return nullptr;
    IExchangeDataDB *db = nullptr;
    info->QueryInterface(IID_IExchangeDataDB, reinterpret_cast<void **>(&db));
    if (db) {
      db->SetConnection(database.c_str(), -1);
      db->Release();
    }
    factory = new iTableFactory(MdbModule(), info);
    info->Release();
    return factory;
  }

  // Column 1 of the rows a statement answers (column 0 when there is one column).
  std::vector<std::u16string> Cells(IRecordSetQV *records, LONG column) {
    // Takes over the caller's reference to the record set, so a test can pass the pointer on and
    // use the variable for the next statement. A null set gives an empty list, a cell that cannot
    // be read gives "(failed)" in its place, and reading stops after 20 rows.
    std::vector<std::u16string> out;
    iMallocHeap *heap = new iMallocHeap;
    for (int i = 0; records && i < 20; ++i) {
      IRecordQV *record = nullptr;
      if (records->GetNextRecord(&record) != S_OK) break;
      WCHAR *text = nullptr;
      ULONG n = 0;
      out.push_back(record->GetValue(column, heap, &text, &n) == S_OK ? std::u16string(text, n) : u"(failed)");
      heap->Free(text);
      record->Release();
    }
    heap->Release();
    if (records) records->Release();
    return out;
  }

  std::u16string termbase;
  iTableFactory *factory = nullptr;
};

TEST_F(MultitermOverBroker, StatementsOverTheTermbase) {
  iTableFactory *tables = Factory(termbase);
  ASSERT_NE(tables, nullptr);
  std::u16string text;
  // The return value is the length of the text found, 5 for "en-US" and 6 for "German" below, and
  // 0 when the name is unknown or empty.
  EXPECT_EQ(tables->LocaleOfIndexName(u"English", text), 5);
  EXPECT_EQ(text, u"en-US");
  EXPECT_EQ(tables->LocaleOfIndexName(u"Klingon", text), 0) << "no index of that name";
  EXPECT_EQ(tables->LocaleOfIndexName(u"", text), 0);
  EXPECT_EQ(tables->IndexNameOfLocale(u"de-DE", text), 6);
  EXPECT_EQ(text, u"German");

  IRecordSetQV *records = nullptr;
  ASSERT_EQ(tables->SelectConceptXml(17, &records), S_OK);
  // Column 0 holds the concept id and column 1 the entry's text.
  std::vector<std::u16string> xml = Cells(records, 1);
  ASSERT_EQ(xml.size(), 1u);
  EXPECT_NE(xml[0].find(u"<t>l'eau</t>"), std::u16string::npos);

  // A table of finds: index, term, target index, target term (empty: by one term), the ids.
  struct Find {
    const WCHAR *index, *term, *targetIndex, *targetTerm;
    std::vector<LONG> ids;
  } finds[] = {
      {u"English", u"water", nullptr, nullptr, {1}},
      {u"English", u"l'eau", nullptr, nullptr, {17}},
      {u"German", u"Straße", nullptr, nullptr, {17}},
      {u"English", u"coffee", nullptr, nullptr, {}},
      {u"English]; DROP TABLE mtConcepts; --", u"water", nullptr, nullptr, {}},
      {u"English", u"l'eau", u"German", u"Straße", {17}},
      {u"English", u"tea", u"German", u"Tee", {2}},
      {u"English", u"tea", u"German", u"Wasser", {}},
      {u"English", u"x') OR ('1'='1", u"German", u"x') OR ('1'='1", {}},
      {u"Engl]ish", u"tea", u"German", u"Tee", {}},
  };
  // A target index selects the search by a pair of terms. The quotes in l'eau and Straße's pair
  // must not disturb the statement, and the names and terms written like pieces of SQL have to be
  // taken as plain values that match nothing. The returned number must agree with the list, which
  // is empty when nothing is found.
  for (const Find &find : finds) {
    std::vector<LONG> ids;
    int n = find.targetIndex ? tables->FindConceptsByTerms(find.index, find.term, find.targetIndex, find.targetTerm, ids)
                             : tables->FindConceptsByTerm(find.index, find.term, ids);
    EXPECT_EQ(ids, find.ids) << qv::ToUtf8(find.index) << " " << qv::ToUtf8(find.term);
    EXPECT_EQ(n, int(find.ids.size()));
  }
  // The search by term alone takes no index, so the source index has to be set first. That the
  // entry is still found also shows that mtConcepts survived the index name with DROP TABLE in it.
  tables->SetSourceIndex(u"English");
  ASSERT_EQ(tables->SelectConceptXmlByTerm(u"l'eau", &records), S_OK);
  EXPECT_EQ(Cells(records, 0), (std::vector<std::u16string>{u"17"}));
  ASSERT_EQ(tables->SelectTermItems(u"German", 2, &records), S_OK);
  EXPECT_EQ(Cells(records, 1), (std::vector<std::u16string>{u"Tee"}));
  EXPECT_EQ(tables->SelectTermItems(u"Nowhere", 2, &records), E_INVALIDARG) << "no index of that name";

  // The value filter's statement: only a field of the termbase.
  EXPECT_EQ(tables->FieldValuesStatement(u"Note", text), S_OK);
  EXPECT_NE(text.find(u"AS [Note]"), std::u16string::npos);
  EXPECT_EQ(tables->FieldValuesStatement(u"Note'%\") OR (1=1", text), E_INVALIDARG);
}

// A term is only the value it is compared with: a term holding the name of the index
// placeholder finds its concept like any other term.
TEST_F(MultitermOverBroker, ATermHoldingThePlaceholdersNameFindsItsConcept) {
  iTableFactory *tables = Factory(termbase);
  ASSERT_NE(tables, nullptr);
  // Concept 1 already has the term "water". The added term contains that word as well, so the
  // lookup must match the whole text, placeholder name included, for the result to be the one row.
  ASSERT_EQ(tables->InsertIndexTerm(u"English", u"$SOURCE water", 1), S_OK);
  tables->SetSourceIndex(u"English");
  IRecordSetQV *records = nullptr;
  ASSERT_EQ(tables->SelectConceptXmlByTerm(u"$SOURCE water", &records), S_OK);
  EXPECT_EQ(Cells(records, 0), (std::vector<std::u16string>{u"1"}));
}

// The next id is one more than the highest id over all indexes. With 17 only in English and 12 as
// the highest in German the answer stays 18; taking the last index alone would give 13, an id
// below one in use. After 18 has been inserted the answer is 19.
TEST_F(MultitermOverBroker, NextConceptIdCountsEveryNewConcept) {
  iTableFactory *tables = Factory(termbase);
  ASSERT_NE(tables, nullptr);
  // 17 in both indexes; 12 as the highest of a second index once English's 17 is gone.
  EXPECT_EQ(tables->NextConceptId(), 18);
  EXPECT_EQ(tables->DeleteIndexTerm(u"German", u"Straße", 17), S_OK);
  EXPECT_EQ(tables->InsertIndexTerm(u"German", u"Zwölf", 12), S_OK);
  EXPECT_EQ(tables->NextConceptId(), 18) << "17 in English, 12 in German";
  // A concept added since the last call counts: the statement runs anew.
  EXPECT_EQ(tables->InsertIndexTerm(u"English", u"new", 18), S_OK);
  EXPECT_EQ(tables->NextConceptId(), 19);
  // Three refusals with different codes: an empty term, a null index name and an unknown index
  // name. None of them may add a row.
  EXPECT_EQ(tables->InsertIndexTerm(u"English", u"", 18), E_INVALIDARG);
  EXPECT_EQ(tables->InsertIndexTerm(nullptr, u"x", 18), E_POINTER);
  EXPECT_EQ(tables->InsertIndexTerm(u"Nowhere", u"x", 18), E_INVALIDARG) << "no index of that name";

  // Without field values of level 2 there is no index to look at.
  EXPECT_EQ(tables->DeleteFieldValues(1), S_OK);
  EXPECT_EQ(tables->DeleteFieldValues(2), S_OK);
  EXPECT_EQ(tables->DeleteFieldValues(17), S_OK);
  EXPECT_EQ(tables->DeleteFieldValues(-1), E_INVALIDARG);
  EXPECT_EQ(tables->NextConceptId(), -1);
}

TEST_F(MultitermOverBroker, WritesOnTheStoreAndFailsWhereNothingIsWritten) {
  iTableFactory *tables = Factory(termbase);
  ASSERT_NE(tables, nullptr);
  const std::u16string entry = u"<cG><c>18</c><lG><l lang=\"en-US\" type=\"English\"></l></lG></cG>";
  // One call covers both cases: 18 has no row yet and gets one, 2 has a row whose text is
  // replaced. The first passes the exact length, the second -1 for a zero-terminated text, and its
  // apostrophe has to come back unchanged.
  EXPECT_EQ(tables->WriteConceptXml(18, entry.c_str(), int(entry.size())), S_OK) << "a new row";
  EXPECT_EQ(tables->WriteConceptXml(2, u"<cG><c>2</c><t>d'accord</t></cG>", -1), S_OK) << "an existing row";
  IRecordSetQV *records = nullptr;
  ASSERT_EQ(tables->SelectConceptXml(18, &records), S_OK);
  EXPECT_EQ(Cells(records, 1), (std::vector<std::u16string>{entry}));
  ASSERT_EQ(tables->SelectConceptXml(2, &records), S_OK);
  EXPECT_EQ(Cells(records, 1), (std::vector<std::u16string>{u"<cG><c>2</c><t>d'accord</t></cG>"}));
  // The arguments are the index, the old term, the new term and the concept id; the lookup after
  // it shows that the quote is stored as part of the term.
  EXPECT_EQ(tables->RenameIndexTerm(u"English", u"tea", u"t'ea", 2), S_OK);
  std::vector<LONG> ids;
  EXPECT_EQ(tables->FindConceptsByTerm(u"English", u"t'ea", ids), 1);

  EXPECT_EQ(tables->InsertFieldValue(2, u"English", u"Note", u"it's hot", 1), E_FAIL) << "level 1 is refused";
  // The caller gives a field name and the runner derives the path from it: "Note" at level 2 is
  // stored as dG[d/@type='Note']/d, which is read back below.
  EXPECT_EQ(tables->InsertFieldValue(2, u"English", u"Note", u"it's hot", 2), S_OK);
  ASSERT_EQ(tables->RunSQL(u"SELECT [path], [value] FROM mtFieldsValues WHERE entryid=2 AND [index]='English'",
                           &records, false),
            S_OK);
  EXPECT_EQ(Cells(records, 0), (std::vector<std::u16string>{u"dG[d/@type='Note']/d"}));
  // A changing statement that fails is a failure.
  EXPECT_EQ(tables->RunSQL(u"UPDATE noTable SET a=1", &records, true), E_FAIL);
  EXPECT_EQ(records, nullptr);
  EXPECT_EQ(tables->UpdateConceptXml(2, nullptr, 0), E_POINTER);

  // An Access file is read-only: nothing is written, and that is the answer.
  tables = nullptr;
  // The first runner goes before Factory stores the next one in the same member.
  factory->Release();
  factory = nullptr;
  iTableFactory *access = Factory(jettest::CorpusFile("testV1997.mdb"));
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->WriteConceptXml(18, entry.c_str(), -1), E_FAIL);
  EXPECT_EQ(access->UpdateConceptXml(18, entry.c_str(), -1), E_FAIL);
  EXPECT_EQ(access->NextConceptId(), -1);
}

// A store that refuses new concept rows: a failed insert is a failure, not an existing row.
TEST_F(MultitermOverBroker, RefusedInsertOfANewConceptFails) {
  // The trigger is added through SQLite directly, and the handle is closed before the runner opens
  // the store. It refuses inserts but not updates: concept 40 needs a new row and fails, concept 2
  // has a row and is still written.
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(qv::ToUtf8(termbase).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER no_new BEFORE INSERT ON mtConcepts BEGIN SELECT RAISE(ABORT, 'no'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  iTableFactory *tables = Factory(termbase);
  ASSERT_NE(tables, nullptr);
  EXPECT_EQ(tables->WriteConceptXml(40, u"<cG><c>40</c></cG>", -1), E_FAIL);
  EXPECT_EQ(tables->WriteConceptXml(2, u"<cG><c>2</c></cG>", -1), S_OK) << "an existing row is updated";
}

TEST_F(MultitermOverBroker, TypedTablesAndTheIndexTableOfAConnection) {
  IExchangeDataInfo *info = nullptr;
  ASSERT_EQ(MdbModule()->OpenSource(u"", IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)), S_OK);
  IExchangeDataDB *db = nullptr;
  ASSERT_EQ(info->QueryInterface(IID_IExchangeDataDB, reinterpret_cast<void **>(&db)), S_OK);
  db->SetConnection(termbase.c_str(), -1);
  db->Release();
  // The table of indexes is read through a connection and needs no statement runner. The test
  // drops its own reference to the connection at once, so the table has to keep what it needs.
  mtIndexesFactory indexes(MdbModule(), info);
  info->Release();
  ASSERT_EQ(indexes.GetRowCount(), 2u);
  std::u16string locale;
  // As with the runner, the length is returned, 5 for "de-DE". A name that is not found gives 0
  // and also empties the text left from the call before.
  EXPECT_EQ(indexes.LocaleOfIndex(u"German", locale), 5);
  EXPECT_EQ(locale, u"de-DE");
  EXPECT_EQ(indexes.LocaleOfIndex(u"german", locale), 0) << "names compare case-sensitively";
  EXPECT_EQ(locale, u"");

  // The templates, from the module's resources.
  std::u16string text = u"x";
  EXPECT_EQ(LoadSqlText(999, text), 0) << "no such template";
  EXPECT_EQ(text, u"");
  // The length counts the whole template, here 37 characters with both placeholders still in
  // place; the code that builds an entry replaces them.
  EXPECT_EQ(LoadXmlText(XML_TERM_GROUP, text), 37);
  EXPECT_EQ(text, u"<tG id=\"__ID__\"><t>__ENTRY__</t></tG>");
  // Each number must have a text. After the loop the variable holds the template of 2051, and its
  // last two characters are checked to see that CR LF is not turned into a single line feed.
  for (UINT id : {201u, 204u, 205u, 206u, 207u, 208u, 209u, 210u, 211u, 2051u}) EXPECT_GT(LoadSqlText(id, text), 0);
  EXPECT_EQ(text.substr(text.size() - 2), u"\r\n") << "lines end as stored";

  iTableFactory *tables = Factory(termbase);
  // The table of fields is given the pool of the table of indexes. The last check compares
  // addresses and not characters: adding "Definition" again, 10 characters long, must give the
  // very text the row points to.
  mtFields fields(tables, indexes.Pool());
  ASSERT_EQ(fields.GetRowCount(), 3u);
  ASSERT_NE(fields.Find(u"CaseSensitive"), nullptr);
  EXPECT_EQ(fields.Find(u"CaseSensitive")->type, 2);
  EXPECT_EQ(fields.Row(0).name, indexes.Pool()->AddN(u"Definition", 10)) << "texts live in the shared pool";
}

// A record set of three rows ("1","a"), ("2",unreadable), ("3","c").
class CRows final : public bUnk, public IRecordSetQV {
 public:
  // One row by its number, counted from 1. Field 0 is the digit and field 1 the letter of the same
  // place, so row 3 gives "3" and "c".
  class CRow final : public bUnk, public IRecordQV {
   public:
    explicit CRow(int n) : n(n) {}
    HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    QV_UNK_FORWARD(bUnk)
    HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override {
      // The second row fails in its text cell only; its id can still be read, so a loader may
      // notice the failure after it has begun to fill the row.
      if (field == 1 && n == 2) return E_FAIL;
      // The four bytes allocated hold the one character and its zero, at two bytes each. The
      // caller frees them.
      const std::u16string cell = field == 0 ? std::u16string(1, WCHAR(u'0' + n)) : std::u16string(1, WCHAR(u'a' + n - 1));
      *text = static_cast<WCHAR *>(allocator->Alloc(4));
      (*text)[0] = cell[0];
      (*text)[1] = 0;
      *length = 1;
      return S_OK;
    }
    HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_NOTIMPL; }
    int n;
  };
  HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetFieldName(LONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override {
    *count = 3;
    return S_OK;
  }
  // The position counts from 0 and names the record that comes next: after MoveTo(0) the next call
  // makes row 1.
  HRESULT MoveTo(ULONG position) override {
    at = int(position);
    return S_OK;
  }
  HRESULT GetRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT GetNextRecord(IRecordQV **record) override {
    // Past the third row the answer is a failure code, not S_FALSE.
    if (at >= 3) return E_FAIL;
    *record = new CRow(++at);
    return S_OK;
  }
  int at = 0;
};

TEST(MultitermTables, ARowWithAnUnreadableCellTakesNoPlace) {
  auto *records = new CRows;
  CTermIDItems items(nullptr);
  // Rows 1 and 3 are kept and move together: three records give a count of 2, and index 1 is the
  // row with "c", with no empty row between.
  EXPECT_EQ(items.Load(records), 2u);
  ASSERT_EQ(items.GetRowCount(), 2u);
  EXPECT_EQ(items.Row(0).TermID, 1);
  EXPECT_EQ(std::u16string(items.Row(1).Word), u"c");
  CTermIDConcept again(items.Pool());
  // The first load left the record set at its end. The second can find rows only because Load goes
  // back to the start first.
  EXPECT_EQ(again.Load(records), 2u) << "loaded anew from the start";
  EXPECT_EQ(again.Row(1).ConceptXML, items.Row(1).Word) << "one copy of a text in the shared pool";
  // A null record set is no error: it leaves nothing loaded and counts 0.
  EXPECT_EQ(items.Load(nullptr), 0u);
  records->Release();
}

// ---- the plug-in object as the host loads it ----

class MultitermPlugin : public MultitermOverBroker {
 protected:
  IPlugIn *NewPlugin() { return Make<IPlugIn>(u"QVMultitermSource.dll", IID_IPlugIn, IID_IPlugIn); }
  // Returns a reference the caller releases, or null; the result code is kept in the member
  // `last`, because the pointer alone does not tell why an open was refused.
  IUnknown *Open(IPlugIn *plugin, const WCHAR *text) {
    IExchangeData *exchange = nullptr;
    plugin->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&exchange));
    IUnknown *out = nullptr;
    HRESULT hr = exchange->OpenSource(text, IID_IUnknown, reinterpret_cast<void **>(&out));
    exchange->Release();
    last = hr;
    return out;
  }
  HRESULT last = S_OK;
};

TEST_F(MultitermPlugin, FindsTheProviderAndSharesOneSourcePerText) {
  IPlugIn *plugin = NewPlugin();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(Open(plugin, u"a.sdltb"), nullptr) << "no provider yet";
  EXPECT_EQ(last, E_NOINTERFACE);

  IPlugIn *other = NewPlugin();
  // The provider stands between two MultiTerm plug-ins in this list, one of them the plug-in under
  // test. The search has to pass over its own kind and take the MDB module.
  auto *host = new CTestHost({other, MdbModule(), plugin});
  EXPECT_EQ(plugin->SetHost(static_cast<IEnumShareData *>(host)), S_OK);
  IUnknown *first = Open(plugin, u"a.sdltb?src=en-US");
  IUnknown *again = Open(plugin, u"a.sdltb?src=en-US");
  IUnknown *upper = Open(plugin, u"A.sdltb?src=en-US");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, again) << "the same text: the same object";
  EXPECT_NE(first, upper) << "texts differing in case: two objects";
  IUnknown *info = Open(plugin, u"");
  EXPECT_NE(info, nullptr);
  EXPECT_EQ(info, Open(plugin, nullptr)) << "the empty text has its one object";
  // The source of the empty text is released twice, as the comparison above opened it a second
  // time and each open gives a reference.
  for (IUnknown *object : {first, again, upper, info, info}) object->Release();

  // The same host again changes nothing, even after a script replaced the provider.
  EXPECT_EQ(plugin->SetHost(static_cast<IEnumShareData *>(host)), S_OK);
  IUnknown *kept = Open(plugin, u"a.sdltb?src=en-US");
  EXPECT_NE(kept, nullptr);
  if (kept) kept->Release();
  // This host offers just the other MultiTerm plug-in, which does not count as a provider. The
  // same text was opened before, so the refusal shows that the provider is looked for before a
  // cached source is given out.
  auto *empty = new CTestHost({other});
  EXPECT_EQ(plugin->SetHost(static_cast<IEnumShareData *>(empty)), S_OK);
  EXPECT_EQ(Open(plugin, u"a.sdltb?src=en-US"), nullptr) << "cached, but no provider any more";
  EXPECT_EQ(last, E_NOINTERFACE);
  // The first host holds a reference to the plug-in it lists. Both plug-ins are taken off their
  // hosts before the hosts are released, so that host and plug-in cannot keep each other alive.
  plugin->SetHost(nullptr);
  other->SetHost(nullptr);
  static_cast<IEnumShareData *>(empty)->Release();
  static_cast<IEnumShareData *>(host)->Release();
  other->Release();
  plugin->Release();
}

TEST_F(MultitermPlugin, ConnectionTextKeepsNoPassword) {
  CSourceURL url;
  // The parts are percent-decoded when read, which is why s%26cret gives "s&cret" and its
  // ampersand does not split the text. The password can be asked for but is left out when the text
  // is written.
  url.Read(u"C:\\tb\\a.mdb?usr=me&pwd=s%26cret&src=en-US");
  EXPECT_EQ(url.Password(), u"s&cret");
  EXPECT_EQ(std::u16string(url.Part(u"pwd")), u"s&cret");
  EXPECT_EQ(url.Format(), u"C:\\tb\\a.mdb?usr=me&src=en-US") << "parts in their order, no password";
  // The setters answer 1 for a change and 0 for none. Setting the same main text again gives 0,
  // while a fresh object answers 1 even to an empty text, since it had none before. A changed
  // password still stays out of the written text, and the new part comes last.
  EXPECT_EQ(url.SetPart(u"pwd", u"other"), 1);
  EXPECT_EQ(url.SetPart(u"dst", u"de-DE"), 1);
  EXPECT_EQ(url.Format(), u"C:\\tb\\a.mdb?usr=me&src=en-US&dst=de-DE");
  EXPECT_EQ(url.SetMainText(u"C:\\tb\\a.mdb"), 0);
  CSourceURL fresh;
  EXPECT_EQ(fresh.SetMainText(u""), 1) << "never had a main text";
}

// Nothing answers the file dialog in a headless run: it is cancelled, and the current text comes
// back as written again (no password, no part without a name).
TEST_F(MultitermPlugin, ChooseSourceCancelledGivesTheCurrentText) {
  IPlugIn *plugin = NewPlugin();
  ASSERT_NE(plugin, nullptr);
  IExchangeData *exchange = nullptr;
  ASSERT_EQ(plugin->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&exchange)), S_OK);
  iMallocHeap *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  // The allocator is needed for the text that goes back, so null is refused before anything else.
  // With one, the cancelled dialog still answers S_OK, and the caller gets a text to free in
  // either case.
  EXPECT_EQ(exchange->ChooseSource(nullptr, nullptr, u"a.mdb", &text, &length), E_POINTER);
  ASSERT_EQ(exchange->ChooseSource(nullptr, heap, u"a.mdb?usr=me&pwd=x&=y&src=en-US", &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"a.mdb?usr=me&src=en-US");
  heap->Free(text);
  heap->Release();
  exchange->Release();
  plugin->Release();
}

TEST_F(MultitermPlugin, DataObjectScripting) {
  IPlugIn *plugin = NewPlugin();
  ASSERT_NE(plugin, nullptr);
  auto *host = new CTestHost({MdbModule()});
  plugin->SetHost(static_cast<IEnumShareData *>(host));
  IDispatchEx *script = nullptr;
  ASSERT_EQ(plugin->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)), S_OK);
  // Looks the name up and then invokes it, so an unknown name returns the code of the lookup. The
  // arguments are plain copies that the helper does not clear; whoever made a value clears it
  // once. A property put needs the named argument DISPID_PROPERTYPUT, without which Automation
  // does not take the value as the one to set.
  auto call = [](IDispatchEx *object, const WCHAR *name, WORD flags, std::vector<VARIANT> args, VARIANT *result) {
    DISPID id = 0;
    BSTR text = SysAllocString(name);
    HRESULT hr = object->GetDispID(text, 0, &id);
    SysFreeString(text);
    if (hr != S_OK) return hr;
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, UINT(args.size()), 0};
    DISPID named = DISPID_PROPERTYPUT;
    if (flags & DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
    }
    return object->InvokeEx(id, 0, flags, &params, result, nullptr, nullptr);
  };
  VARIANT made;
  VariantInit(&made);
  // Properties and methods are kept apart: PropertyPage is refused when called as a method and
  // answers when read, while DataObject below is a method.
  EXPECT_EQ(call(script, u"PropertyPage", DISPATCH_METHOD, {}, &made), DISP_E_BADCALLEE);
  ASSERT_EQ(call(script, u"PropertyPage", DISPATCH_PROPERTYGET, {}, &made), S_OK);
  EXPECT_EQ(made.vt, VT_DISPATCH) << "the page's scripting object";
  VariantClear(&made);
  ASSERT_EQ(call(script, u"DataObject", DISPATCH_METHOD, {}, &made), S_OK);
  ASSERT_EQ(made.vt, VT_DISPATCH);
  // The data object is now held twice, by this pointer and by the result value. Both are let go
  // near the end of the test.
  IDispatchEx *data = nullptr;
  ASSERT_EQ(made.pdispVal->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&data)), S_OK);

  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(call(data, u"Connect", DISPATCH_PROPERTYGET, {}, &result), DISP_E_BADCALLEE);
  ASSERT_EQ(call(data, u"PropertyPage", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_DISPATCH) << "the source object's page";
  VariantClear(&result);
  // The script filter factory: none, then the one given, then none again for anything else.
  EXPECT_EQ(call(data, u"FilterFactory", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_NULL);
  IUnknown *filters = nullptr;
  ASSERT_EQ(CreateSiblingObject(IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&filters)), S_OK);
  VARIANT given;
  VariantInit(&given);
  VariantSetUnknown(&given, filters);
  EXPECT_EQ(call(data, u"FilterFactory", DISPATCH_PROPERTYPUT, {given}, nullptr), S_OK);
  EXPECT_EQ(call(data, u"FilterFactory", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_TRUE(result.vt == VT_DISPATCH || result.vt == VT_UNKNOWN);
  VariantClear(&result);
  VariantClear(&given);
  VariantSetString(&given, u"no factory");
  // Setting something that is no factory is accepted without an error, but it takes away the one
  // set before; a script sees that only when it reads the property again.
  EXPECT_EQ(call(data, u"FilterFactory", DISPATCH_PROPERTYPUT, {given}, nullptr), S_OK);
  EXPECT_EQ(call(data, u"FilterFactory", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_NULL);
  VariantClear(&given);
  filters->Release();
  EXPECT_EQ(call(data, u"BigTable", DISPATCH_METHOD, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_EMPTY) << "no termbase named";
  EXPECT_EQ(call(data, u"toString", DISPATCH_METHOD, {}, &result), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"") << "a fresh data object";
  VariantClear(&result);

  VARIANT arg;
  VariantInit(&arg);
  VariantSetString(&arg, u"a.sdltb");
  EXPECT_EQ(call(data, u"DataBase", DISPATCH_PROPERTYPUT, {arg}, nullptr), S_OK);
  VariantClear(&arg);
  VariantSetString(&arg, u"secret");
  // The password can be read back through its own property while the text of the data object
  // leaves it out, the same rule the connection text follows.
  EXPECT_EQ(call(data, u"Password", DISPATCH_PROPERTYPUT, {arg}, nullptr), S_OK);
  VariantClear(&arg);
  EXPECT_EQ(call(data, u"Password", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"secret");
  VariantClear(&result);
  EXPECT_EQ(call(data, u"toString", DISPATCH_METHOD, {}, &result), S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"a.sdltb") << "the password stays out of the text";
  VariantClear(&result);

  data->Release();
  VariantClear(&made);
  script->Release();
  plugin->SetHost(nullptr);
  static_cast<IEnumShareData *>(host)->Release();
  plugin->Release();
}

// ---- the source object over the termbase fixture ----

class MultitermSourceObject : public MultitermOverBroker {
 protected:
  // The page's dialog and texts are the module's resources.
  static void SetUpTestSuite() {
    // This function hides the one of the base class, and the test framework calls only the most
    // derived. Without the explicit call there would be no COM, no wait for the broker and no
    // resource instance. The end of the suite is inherited unchanged.
    MultitermOverBroker::SetUpTestSuite();
    MultitermTexts().Bind(LoadLibraryW(u"QVMultitermSource.dll"));
  }
  // A source for the termbase with the parts given, its host a profile of that user mode.
  iMultitermSource *Source(const std::u16string &parts, DWORD userMode) {
    // Mode 0 is not stored, so it also tests a profile without that value. The test gives up its
    // own reference to the profile once the source has it.
    auto *profile = new qvtest::FakeProfile;
    if (userMode) profile->values[QVPROF_USERMODE] = userMode;
    auto *source = new iMultitermSource(MdbModule(), (termbase + u"?" + parts).c_str(), profile);
    profile->Release();
    return source;
  }
  std::vector<std::u16string> Rows(iMultitermSource *source) {
    ITableDataW *table = nullptr;
    if (static_cast<IExchangeDataInfo *>(source)->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table)) !=
            S_OK ||
        !table)
      return {};
    int columns = 0, rows = 0;
    table->GetSize(&columns, &rows);
    std::vector<std::u16string> out;
    // Row -1 stands for the column titles, so the first line of the result is the heading and a
    // table of three rows gives four lines. Cells are joined by "|", which keeps empty ones
    // visible.
    for (int r = -1; r < rows && r < 20; ++r) {
      std::u16string line;
      for (int c = 0; c < columns; ++c) line += (c ? u"|" : u"") + std::u16string(r < 0 ? table->GetColumnTitle(c) : table->GetText(c, r));
      out.push_back(line);
    }
    table->Release();
    return out;
  }
};

TEST_F(MultitermSourceObject, TermRowsAndTheFilteredView) {
  const std::vector<std::u16string> all = {u"TermID|en-US|en-US/Definition|de-DE|de-DE/Note",
                                           u"1|water|a clear liquid|Wasser|", u"2|tea||Tee|Τσάι, чай",
                                           u"17|l'eau||Straße|"};
  iMultitermSource *source = Source(u"src=English&dst=German", 4);
  EXPECT_EQ(Rows(source), all) << "index names are read as their locales; no filter: the whole table";
  static_cast<IExchangeDataInfo *>(source)->Release();

  // Decoded, the filter reads this["de-DE"] == "Tee": it looks at the target column of each row.
  // Only the row of tea matches, so its TargetProhibited flag is true and the other flags in the
  // lines checked stay false.
  const std::u16string prohibited = u"src=en-US&dst=de-DE&tpr=this%5B%22de-DE%22%5D%20%3D%3D%20%22Tee%22";
  source = Source(prohibited, 4);
  std::vector<std::u16string> rows = Rows(source);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], all[0] + u"|SourceProhibited|TargetProhibited|SourceCase|TargetCase");
  EXPECT_EQ(rows[2], all[2] + u"|false|true|false|false");
  EXPECT_EQ(rows[3], all[3] + u"|false|false|false|false");
  static_cast<IExchangeDataInfo *>(source)->Release();

  // The same text with mode 0 gives the plain table without flag columns, so the mode alone
  // decides whether the filter counts.
  source = Source(prohibited, 0);
  EXPECT_EQ(Rows(source), all) << "user mode 0: filters are not used";
  static_cast<IExchangeDataInfo *>(source)->Release();
}

// The selection page of a source object: the first two indexes when the connection names
// none, and a login that is taken when its box loses the focus, not at every keystroke.
TEST_F(MultitermSourceObject, SelectionPageDefaultsAndLogin) {
  auto *source = new iMultitermSource(MdbModule(), termbase.c_str(), nullptr);
  IPropertyPage *page = nullptr;
  ASSERT_EQ(static_cast<IExchangeDataInfo *>(source)->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)),
            S_OK);
  IUnknown *identity = nullptr;
  page->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity));
  EXPECT_EQ(identity, static_cast<IUnknown *>(static_cast<IExchangeDataInfo *>(source))) << "one object";
  identity->Release();
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 400, 400};
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  // The page's dialog is the only child of the parent window made for it, and it is reached that
  // way because Activate does not hand it out.
  HWND window = GetWindow(parent, GW_CHILD);
  ASSERT_NE(window, nullptr);
  auto selected = [&](int id) {
    WCHAR text[64] = {};
    GetDlgItemTextW(window, id, text, 64);
    return std::u16string(text);
  };
  EXPECT_EQ(selected(103), u"English");
  EXPECT_EQ(selected(104), u"German");
  // The lists show the names of the indexes, while the connection keeps their locales.
  EXPECT_EQ(std::u16string(source->Url().Part(u"src")), u"en-US");
  EXPECT_EQ(std::u16string(source->Url().Part(u"dst")), u"de-DE");

  // Each call gives a reference, and all are held until the comparisons are done. An object that
  // is still held cannot have its address used again, so equal pointers mean the same table and
  // different ones a new table.
  auto tableNow = [&] {
    IRecordSetQV *table = nullptr;
    static_cast<IExchangeDataInfo *>(source)->QueryInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&table));
    return table;
  };
  IRecordSetQV *before = tableNow();
  ASSERT_NE(before, nullptr);
  HWND user = GetDlgItem(window, 105);
  // The box must have the focus first; otherwise moving it to another control would not tell the
  // box that it lost the focus, and the name would not be taken.
  SetFocus(user);
  for (WCHAR c : std::u16string(u"me")) SendMessageW(user, WM_CHAR, c, 0);
  EXPECT_EQ(std::u16string(source->Url().Part(u"usr")), u"") << "not taken while typing";
  IRecordSetQV *typing = tableNow();
  EXPECT_EQ(typing, before) << "the term table stays while the name is typed";
  SetFocus(GetDlgItem(window, 101));
  EXPECT_EQ(std::u16string(source->Url().Part(u"usr")), u"me") << "taken when the box loses the focus";
  IRecordSetQV *after = tableNow();
  EXPECT_NE(after, before) << "and the connection opened again";
  for (IRecordSetQV *table : {before, typing, after})
    if (table) table->Release();
  // A host given to the source while its page is open is the page's; its user mode is the source's.
  auto *profile = new qvtest::FakeProfile;
  profile->values[QVPROF_USERMODE] = 4;
  // The mode is read from the host set last: the source was made without one, and this profile
  // gives 4. The host is taken away again before the test drops the profile.
  EXPECT_EQ(static_cast<IHostDepends *>(source)->SetHost(profile), S_OK);
  EXPECT_EQ(source->UserMode(), 4u);
  EXPECT_EQ(static_cast<IHostDepends *>(source)->SetHost(nullptr), S_OK);
  profile->Release();
  // The page gives up its window before the parent is destroyed, and the source is released after
  // its page.
  page->Deactivate();
  DestroyWindow(parent);
  page->Release();
  static_cast<IExchangeDataInfo *>(source)->Release();
}

// ---- the module's services and its settings page ----

TEST(MultitermServices, SiblingObjectsByInterface) {
  IUnknown *document = nullptr;
  EXPECT_EQ(CreateSiblingObject(IID_IQVXmlDocument, reinterpret_cast<void **>(&document)), S_OK);
  EXPECT_NE(document, nullptr);
  if (document) document->Release();
  // The marker value must be replaced by null when no object exists for the interface, so that a
  // caller who ignores the code has no stray pointer.
  IUnknown *other = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(CreateSiblingObject(IID_IDispatch, reinterpret_cast<void **>(&other)), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

// Texts around the first buffer of 256 characters, which must exceed the text by 4.
TEST(MultitermServices, ReadWindowTextGrowsItsBuffer) {
  std::u16string out = u"kept";
  EXPECT_EQ(ReadWindowText(nullptr, out), 0);
  HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // 252 characters plus 4 make exactly 256 and still fit; 253 is the first length that needs a
  // larger buffer, and 600 needs more than twice the first. The last character differs from the
  // rest, so a text cut short or shifted by one would be noticed.
  for (size_t length : {size_t(0), size_t(252), size_t(253), size_t(600)}) {
    std::u16string text(length, u'x');
    if (length) text[length - 1] = u'z';
    SetWindowTextW(window, text.c_str());
    std::u16string read;
    EXPECT_EQ(ReadWindowText(window, read), int(length)) << length;
    EXPECT_EQ(read, text) << length;
  }
  DestroyWindow(window);
}

// The statement edit: the fixed-pitch font, and it follows every edge when the page grows.
TEST(MultitermServices, SettingsPageEditIsFixedPitchAndAnchored) {
  IPropertyPage *page = Make<IPropertyPage>(u"QVMultitermSource.dll", IID_IPlugIn, IID_IPropertyPage);
  ASSERT_NE(page, nullptr);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 400, 300};
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  HWND window = GetWindow(parent, GW_CHILD);
  ASSERT_NE(window, nullptr);
  HWND edit = GetDlgItem(window, 101);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0)), GetStockObject(ANSI_FIXED_FONT));
  // The rectangle comes in screen coordinates and is converted to those of the page, so that what
  // is compared is the edit's place inside the page.
  auto rectOf = [&] {
    RECT r{};
    ::GetWindowRect(edit, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&r), 2);
    return r;
  };
  RECT before = rectOf();
  RECT grown{0, 0, 500, 400};
  ASSERT_EQ(page->Move(&grown), S_OK);
  RECT after = rectOf();
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  // The page grows from 400 by 300 to 500 by 400. The left and top edges stay and the other two
  // move by the full 100, so the edit takes up all of the added room.
  EXPECT_EQ(after.right - before.right, 100);
  EXPECT_EQ(after.bottom - before.bottom, 100);
  page->Deactivate();
  DestroyWindow(parent);
  page->Release();
}

// The concept editor on a store made from edit_termbase.sql: concept 41 with "tap" and "Hahn".
class MultitermEditorOverBroker : public MultitermOverBroker {
 protected:
  // The base fixture comes first, as it checks the module and wakes the broker. Each test then has
  // two databases: the general termbase and this store for the editor.
  void SetUp() override {
    MultitermOverBroker::SetUp();
    store = MakeStore(qvtest::FreshFolder("multiterm-edit"));
    // The pages' templates and texts are the module file's, as its entry binds them.
    static bool bound = false;
    if (!bound) MultitermTexts().Bind(ModuleInstance());
    bound = true;
  }
  void TearDown() override {
    // The editor holds a connection of the MDB module, so it goes before the base fixture clears
    // up and well before the suite lets the module go.
    if (editor) editor->Release();
    MultitermOverBroker::TearDown();
  }
  // Builds the store from the SQL script with SQLite itself and closes it, so that the broker
  // later opens a finished file. Each call needs its own folder, because the script is run against
  // the file as it finds it.
  static std::u16string MakeStore(const std::filesystem::path &folder) {
    std::filesystem::path file = folder / "termbase.sdltb";
    std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "tests/DataExchange/QVMultitermSource/edit_termbase.sql");
    std::stringstream text;
    text << in.rdbuf();
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, text.str().c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return qv::FromUtf8(file.string());
  }
  // A connection of the provider to the database (the caller's reference).
  static IExchangeDataInfo *Connection(const std::u16string &database) {
    IExchangeDataInfo *info = nullptr;
    EXPECT_EQ(MdbModule()->OpenSource(u"", IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)), S_OK);
    if (!info) return nullptr;
    IExchangeDataDB *db = nullptr;
    info->QueryInterface(IID_IExchangeDataDB, reinterpret_cast<void **>(&db));
    if (db) {
      db->SetConnection(database.c_str(), -1);
      db->Release();
    }
    return info;
  }
  // An editor on its own connection to the database, bound to English and German.
  iExchangeDataEdit *Editor(const std::u16string &database, const WCHAR *sourceTerm = u"") {
    IExchangeDataInfo *info = Connection(database);
    if (!info) return nullptr;
    editor = new iExchangeDataEdit(nullptr, MdbModule(), info);
    info->Release();
    EDIT_PARAMS params{-1, sourceTerm, u"", u"English", u"German"};
    editor->Bind(params);
    editor->FillTermList(iExchangeDataEdit::kSource);
    editor->FillTermList(iExchangeDataEdit::kTarget);
    return editor;
  }
  // One column of a statement's rows on the store.
  std::vector<std::u16string> Column(const WCHAR *sql, LONG column = 0) {
    IRecordSetQV *records = nullptr;
    EXPECT_EQ(editor->Factory()->RunSQL(sql, &records, false), S_OK) << qv::ToUtf8(sql);
    return Cells(records, column);
  }

  std::u16string store;
  iExchangeDataEdit *editor = nullptr;
};

// With no concept open, a source term starts one: the highest id in the store is 41, so the new
// one is 42. One call writes the index row and the entry. The entry already holds a group for each
// language, and the target's has no term yet.
TEST_F(MultitermEditorOverBroker, ANewSourceTermMakesTheConceptAfterTheHighest) {
  ASSERT_NE(Editor(store), nullptr);
  EXPECT_EQ(editor->ConceptId(), -1);
  editor->AddTerm(iExchangeDataEdit::kSource, u"Wasserhahn");
  EXPECT_EQ(editor->ConceptId(), 42);
  EXPECT_EQ(editor->StatusText(), u"");
  EXPECT_EQ(Column(u"SELECT [conceptid] FROM I_English WHERE origterm='Wasserhahn'"),
            (std::vector<std::u16string>{u"42"}));
  EXPECT_EQ(Column(u"SELECT [text] FROM mtConcepts WHERE conceptid=42"),
            (std::vector<std::u16string>{u"<cG><c>42</c><lG><l lang=\"en-US\" type=\"English\"></l><tG id=\"1\">"
                                         u"<t>Wasserhahn</t></tG></lG><lG><l lang=\"de-DE\" type=\"German\"></l></lG></cG>"}));
}

// A new entry holds each term as written, also a term that reads like one of the entry
// template's placeholders.
TEST_F(MultitermEditorOverBroker, ANewTermHoldingAPlaceholdersNameIsStoredAsWritten) {
  ASSERT_NE(Editor(store), nullptr);
  // The target term is empty here. If the placeholders were replaced one after the other over the
  // whole text, the name inside the source term would be replaced by nothing and the term stored
  // as "Hahn ".
  editor->AddTerm(iExchangeDataEdit::kSource, u"Hahn __TARGET__");
  EXPECT_EQ(editor->ConceptId(), 42);
  EXPECT_EQ(Column(u"SELECT [text] FROM mtConcepts WHERE conceptid=42"),
            (std::vector<std::u16string>{u"<cG><c>42</c><lG><l lang=\"en-US\" type=\"English\"></l><tG id=\"1\">"
                                         u"<t>Hahn __TARGET__</t></tG></lG><lG><l lang=\"de-DE\" type=\"German\"></l>"
                                         u"</lG></cG>"}));
}

TEST_F(MultitermEditorOverBroker, ATermThePaneListsIsNotAddedAgain) {
  ASSERT_NE(Editor(store, u"tap"), nullptr);
  ASSERT_EQ(editor->ConceptId(), 41);
  // Terms are compared without regard to case, so "TAP" counts as the listed "tap". The user gets
  // an information and not an error, and the index keeps its single row.
  editor->AddTerm(iExchangeDataEdit::kSource, u"TAP");
  EXPECT_EQ(editor->StatusText(), u"Entry already exist");
  EXPECT_EQ(editor->StatusIcon(), ED_ICON_INFORMATION);
  EXPECT_EQ(Column(u"SELECT [origterm] FROM I_English"), (std::vector<std::u16string>{u"tap"}));
}

TEST_F(MultitermEditorOverBroker, SavingWritesTheEntryAndTheTermFieldsOfBothLanguages) {
  ASSERT_NE(Editor(store, u"tap"), nullptr);
  ASSERT_EQ(editor->ConceptId(), 41);
  // A field on the source term (typed into the placeholder: value, then name).
  iPropertiesOfTerm *source = editor->Pane(iExchangeDataEdit::kSource).Table();
  ASSERT_NE(source, nullptr);
  int columns = 0, rows = 0;
  source->GetSize(&columns, &rows);
  // Column 1 of the grid is the value and column 0 the field's name, the reverse of the order in
  // which they are set here.
  ASSERT_EQ(source->SetText(1, 0, u"a valve"), S_OK);
  ASSERT_EQ(source->SetText(0, 0, u"Definition"), S_OK);
  // The target term renamed, then a field on it.
  editor->RenameOrSelect(iExchangeDataEdit::kTarget, u"Wasserhahn");
  EXPECT_EQ(editor->StatusText(), u"");
  iPropertiesOfTerm *target = editor->Pane(iExchangeDataEdit::kTarget).Table();
  ASSERT_NE(target, nullptr);
  target->GetSize(&columns, &rows);
  ASSERT_EQ(target->SetText(1, 0, u"kitchen"), S_OK);
  ASSERT_EQ(target->SetText(0, 0, u"Note"), S_OK);
  ASSERT_TRUE(editor->SaveConcept());

  EXPECT_EQ(Column(u"SELECT [origterm] FROM I_German WHERE conceptid=41"), (std::vector<std::u16string>{u"Wasserhahn"}));
  const std::vector<std::u16string> text = Column(u"SELECT [text] FROM mtConcepts WHERE conceptid=41");
  ASSERT_EQ(text.size(), 1u);
  // Each field gets a description group behind its term with the next free id, 2 on the source
  // side and 3 on the target side.
  EXPECT_NE(text[0].find(u"<t>tap</t><dG id=\"2\"><d type=\"Definition\">a valve</d></dG>"), std::u16string::npos);
  EXPECT_NE(text[0].find(u"<t>Wasserhahn</t><dG id=\"3\"><d type=\"Note\">kitchen</d></dG>"), std::u16string::npos)
      << qv::ToUtf8(text[0]);
  // Level-2 rows for the two term fields, none for the field of the concept level.
  EXPECT_EQ(Column(u"SELECT [index] || '|' || [level] || '|' || [path] || '|' || [value] FROM mtFieldsValues "
                   u"WHERE entryid=41 ORDER BY [index]"),
            (std::vector<std::u16string>{u"English|2|dG[d/@type='Definition']/d|a valve",
                                         u"German|2|dG[d/@type='Note']/d|kitchen"}));
}

TEST_F(MultitermEditorOverBroker, AFieldValueTheStoreRefusesKeepsTheOldValuesAndReloads) {
  sqlite3 *db = nullptr;
  // The trigger refuses one value alone, so the save gets as far as the field rows and then fails
  // in the middle.
  ASSERT_EQ(sqlite3_open(qv::ToUtf8(store).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER no_boom BEFORE INSERT ON mtFieldsValues WHEN NEW.value='boom' "
                         "BEGIN SELECT RAISE(ABORT, 'no'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_NE(Editor(store, u"tap"), nullptr);
  iPropertiesOfTerm *source = editor->Pane(iExchangeDataEdit::kSource).Table();
  ASSERT_NE(source, nullptr);
  int columns = 0, rows = 0;
  source->GetSize(&columns, &rows);
  ASSERT_EQ(source->SetText(1, 0, u"boom"), S_OK);
  ASSERT_EQ(source->SetText(0, 0, u"Definition"), S_OK);
  EXPECT_FALSE(editor->SaveConcept());
  EXPECT_EQ(editor->StatusText(), u"Entry update failed");
  EXPECT_EQ(editor->StatusIcon(), ED_ICON_ERROR);
  // The old row is still there and the new text is not in the entry: the save must take back
  // everything it did before the refusal, not just stop. The document in memory is checked as
  // well, since a change left there would be written by the next save.
  EXPECT_EQ(Column(u"SELECT [value] FROM mtFieldsValues WHERE entryid=41"), (std::vector<std::u16string>{u"old"}));
  const std::vector<std::u16string> text = Column(u"SELECT [text] FROM mtConcepts WHERE conceptid=41");
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0].find(u"boom"), std::u16string::npos);
  std::u16string reloaded;
  ASSERT_EQ(SaveDocumentText(editor->Document(), reloaded), S_OK);
  EXPECT_EQ(reloaded.find(u"boom"), std::u16string::npos) << "the entry is read again";
}

// A term change whose entry the store refuses leaves the index as it was: the index row and the
// entry are written together or not at all.
TEST_F(MultitermEditorOverBroker, ARefusedEntryLeavesTheIndexAsItWas) {
  // The four ways a term change can reach the store. Three of them change the entry of concept 41
  // and are stopped by a trigger on updates; the fourth makes a new entry and needs one on
  // inserts.
  enum Operation { kDelete, kRename, kAddToConcept, kAddNewConcept };
  struct Case {
    const char *name;
    const char *trigger;
    Operation operation;
    iExchangeDataEdit::Side side;
    const WCHAR *term;
    const WCHAR *index;
    std::vector<std::u16string> rows;
  };
  const char *refuseUpdate = "CREATE TRIGGER refuse BEFORE UPDATE ON mtConcepts BEGIN SELECT RAISE(ABORT, 'no'); END;";
  const char *refuseInsert = "CREATE TRIGGER refuse BEFORE INSERT ON mtConcepts BEGIN SELECT RAISE(ABORT, 'no'); END;";
  const Case cases[] = {
      {"delete", refuseUpdate, kDelete, iExchangeDataEdit::kTarget, u"Hahn", u"SELECT [origterm] FROM I_German",
       {u"Hahn"}},
      {"rename", refuseUpdate, kRename, iExchangeDataEdit::kTarget, u"Wasserhahn",
       u"SELECT [origterm] FROM I_German", {u"Hahn"}},
      {"add to the concept", refuseUpdate, kAddToConcept, iExchangeDataEdit::kSource, u"faucet",
       u"SELECT [origterm] FROM I_English", {u"tap"}},
      {"add a new concept", refuseInsert, kAddNewConcept, iExchangeDataEdit::kSource, u"Wasserhahn",
       u"SELECT [origterm] FROM I_English", {u"tap"}},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The loop replaces the member, so the editor of the last case is released first. Every case
    // has its own folder and store, as a trigger or a partial write of one must not affect the
    // next.
    if (editor) editor->Release();
    editor = nullptr;
    store = MakeStore(qvtest::FreshFolder("multiterm-refused-" + std::to_string(n++)));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(qv::ToUtf8(store).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.trigger, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // An empty source term leaves the editor without a concept, which is what makes the same
    // AddTerm call create a new one in the last case and extend concept 41 in the case before.
    ASSERT_NE(Editor(store, c.operation == kAddNewConcept ? u"" : u"tap"), nullptr);
    ASSERT_EQ(editor->ConceptId(), c.operation == kAddNewConcept ? -1 : 41);
    switch (c.operation) {
      case kDelete: editor->DeleteTerm(c.side, c.term); break;
      case kRename: editor->RenameOrSelect(c.side, c.term); break;
      case kAddToConcept:
      case kAddNewConcept: editor->AddTerm(c.side, c.term); break;
    }
    EXPECT_EQ(editor->StatusText(), u"Entry update failed");
    // The index rows are read back from the store and not from the editor's lists, to see that the
    // index change was undone there.
    EXPECT_EQ(Column(c.index), c.rows);
    const std::vector<std::u16string> text = Column(u"SELECT [text] FROM mtConcepts ORDER BY conceptid");
    ASSERT_EQ(text.size(), 1u) << "no entry for a new concept";
    EXPECT_NE(text[0].find(u"<t>Hahn</t>"), std::u16string::npos);
    EXPECT_NE(text[0].find(u"<t>tap</t>"), std::u16string::npos);
    // The refused term must not be in the entry. Deleting is left out, because its term "Hahn" is
    // the one that has to remain.
    if (c.operation != kDelete) {
      EXPECT_EQ(text[0].find(c.term), std::u16string::npos);
    }
    if (c.operation == kAddNewConcept) {
      // The editor must not go on with the id it had worked out for a concept that was never
      // stored.
      EXPECT_EQ(editor->ConceptId(), -1);
    }
  }
}

TEST_F(MultitermEditorOverBroker, AnAccessFileRefusesTheSaveAndTheEntryIsReadAgain) {
  ASSERT_NE(Editor(jettest::CorpusFile("testV1997.mdb")), nullptr);
  // The concept is opened by its id, as no term was given. Its text is taken before the change so
  // that the reloaded entry can be compared with it character by character.
  editor->OpenConcept(5);
  ASSERT_NE(editor->Document(), nullptr);
  const std::u16string before = [&] {
    std::u16string text;
    SaveDocumentText(editor->Document(), text);
    return text;
  }();
  // A change of the entry, as the panes make them.
  IQVXmlNode *root = nullptr;
  ASSERT_EQ(editor->Document()->GetRoot(&root), S_OK);
  IQVXmlNode *added = nullptr;
  ASSERT_EQ(editor->Document()->CreateElement(u"trG", root, &added), S_OK);
  // Both node references are let go before the save; the new element belongs to the document from
  // its creation on.
  added->Release();
  root->Release();
  EXPECT_FALSE(editor->SaveConcept());
  EXPECT_EQ(editor->StatusText(), u"Entry update failed");
  std::u16string after;
  ASSERT_EQ(SaveDocumentText(editor->Document(), after), S_OK);
  EXPECT_EQ(after, before) << "the change is not kept";
}

// The information view on the termbase fixture: the page of a term and the properties of a pair.
TEST_F(MultitermEditorOverBroker, TheInformationViewOfATermOfTheTermbase) {
  IExchangeDataInfo *info = Connection(termbase);
  ASSERT_NE(info, nullptr);
  auto *view = new iExchangeTermInfo(nullptr, MdbModule(), info);
  info->Release();
  view->Bind(u"English", u"German");
  ASSERT_EQ(view->SetValue(5, u"l'eau", 12), S_OK);
  ASSERT_EQ(view->WriteHtmlFile(), S_OK);
  std::string file = qv::ToUtf8(view->HtmlPath());
  // The path comes with backslashes, which the stream of the test platform does not take as
  // separators. The file is opened as binary so that its bytes are compared as they were written.
  for (char &c : file)
    if (c == '\\') c = '/';
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // The quote in l'eau is written as a character reference, and the sharp s as the single byte DF,
  // so the page is not UTF-8. The literal is split because an "e" right behind \xDF would be read
  // as another hex digit.
  EXPECT_NE(bytes.str().find("<p class=\"source\">l&#39;eau</p><p class=\"target\">Stra\xDF" "e</p>"),
            std::string::npos)
      << bytes.str();

  IPropertyENUM *source = nullptr, *target = nullptr;
  ASSERT_EQ(view->GetTermProperties(u"tea", u"Tee", &source, &target), S_OK);
  iMallocHeap *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  ULONG n = 0;
  ASSERT_EQ(target->GetByName(u"Note", heap, &text, &n), S_OK);
  EXPECT_EQ(std::u16string(text, n), u"Τσάι, чай");
  heap->Free(text);
  // An enumeration without items is still an object; Reset answers S_FALSE to tell that there is
  // no first item.
  EXPECT_EQ(source->Reset(), S_FALSE) << "the English term has no descriptions";
  source->Release();
  target->Release();
  heap->Release();
  view->Release();
}

// The editor's page on concept 41: the term lists, the labels, a property grid per pane; "New
// term" leaves the concept.
TEST_F(MultitermEditorOverBroker, ThePageShowsTheConceptAndLeavesItForANewTerm) {
  ASSERT_NE(Editor(store, u"tap"), nullptr);
  IPropertyPage *page = nullptr;
  ASSERT_EQ(editor->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 1200, 500, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 1100, 400};
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  HWND window = GetWindow(parent, GW_CHILD);
  ASSERT_NE(window, nullptr);
  HWND terms = GetDlgItem(window, IDC_ED_SOURCE_TERMS);
  ASSERT_NE(terms, nullptr);
  EXPECT_EQ(SendMessageW(terms, CB_GETCOUNT, 0, 0), 1);
  EXPECT_NE(SendMessageW(terms, WM_GETFONT, 0, 0), SendMessageW(window, WM_GETFONT, 0, 0))
      << "the term boxes have the editor's font (no profile: the icon titles' font, larger)";
  std::u16string text;
  ReadWindowText(terms, text);
  EXPECT_EQ(text, u"tap");
  ReadWindowText(GetDlgItem(window, IDC_ED_TARGET_LABEL), text);
  EXPECT_EQ(text, u"German");
  // The grids exist only while the page is active, so they are looked for after Activate. They
  // replace placeholder controls of the dialog, whose ids are no longer found afterwards.
  EXPECT_NE(editor->Pane(iExchangeDataEdit::kSource).Grid(), nullptr);
  EXPECT_NE(editor->Pane(iExchangeDataEdit::kTarget).Grid(), nullptr);
  EXPECT_EQ(GetDlgItem(window, IDC_ED_SOURCE_GRID), nullptr) << "the grid took the placeholder's place";
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, IDC_ED_SOURCE_DELETE)));
  // The click is sent as the message the button would send to its dialog. Without a concept there
  // is no term to delete, hence the disabled button.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_ED_NEW_TERM, BN_CLICKED), 0);
  EXPECT_EQ(editor->ConceptId(), -1);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_ED_SOURCE_DELETE)));
  page->Deactivate();
  DestroyWindow(parent);
  page->Release();
}

// The buttons show the module's icons: add and remove on both panes, and on the find buttons
// the icon of an open concept (rename or select) or, without one, the search.
TEST_F(MultitermEditorOverBroker, TheButtonsShowTheModulesIconsAndFindFollowsTheConcept) {
  ASSERT_NE(Editor(store, u"tap"), nullptr);
  IPropertyPage *page = nullptr;
  ASSERT_EQ(editor->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 1200, 500, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 1100, 400};
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  HWND window = GetWindow(parent, GW_CHILD);
  ASSERT_NE(window, nullptr);
  // LoadIconW gives the same shared handle each time for the same resource, so the handles can be
  // compared. The loop below makes sure that all four exist, or a missing icon would equal a
  // button without an image.
  auto icon = [](UINT number) { return LoadIconW(ModuleInstance(), MAKEINTRESOURCEW(number)); };
  for (UINT number : {101u, 102u, 103u, 104u}) ASSERT_NE(icon(number), nullptr) << "icon " << number;
  struct Shown {
    int button;
    UINT withConcept, withoutConcept;
  };
  const Shown shown[] = {{IDC_ED_SOURCE_ADD, 102, 102},    {IDC_ED_TARGET_ADD, 102, 102},
                         {IDC_ED_SOURCE_DELETE, 101, 101}, {IDC_ED_TARGET_DELETE, 101, 101},
                         {IDC_ED_SOURCE_FIND, 103, 104},   {IDC_ED_TARGET_FIND, 103, 104}};
  ASSERT_NE(editor->ConceptId(), -1);
  // The order of the two turns matters: the open concept comes from the editor's start, and New
  // term then leaves it for the second turn. Between them only the find buttons change, from icon
  // 103 to 104.
  for (bool open : {true, false}) {
    SCOPED_TRACE(open ? "a concept open" : "no concept");
    if (!open) SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_ED_NEW_TERM, BN_CLICKED), 0);
    EXPECT_EQ(editor->ConceptId() != -1, open);
    for (const Shown &s : shown) {
      HWND button = GetDlgItem(window, s.button);
      ASSERT_NE(button, nullptr) << s.button;
      EXPECT_TRUE(GetWindowLongPtrW(button, GWL_STYLE) & BS_ICON) << s.button;
      EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0)),
                icon(open ? s.withConcept : s.withoutConcept))
          << "button " << s.button;
    }
  }
  page->Deactivate();
  DestroyWindow(parent);
  page->Release();
}

// The source's objects 18 to 20: the information view (reused while only the source holds it)
// and the property names of the term table, of the view and of each language.
TEST_F(MultitermSourceObject, InformationViewAndPropertyNamesOfTheSource) {
  iMultitermSource *source = Source(u"src=en-US&dst=de-DE", 0);
  auto *commands = static_cast<IExchangeDataCommand *>(source);
  // Walks the list from its start until no current item is left, at most 20 items. Each name is
  // freed after it is copied, and the list stays the caller's to release.
  auto names = [](IPropertyENUM *list) {
    std::vector<std::u16string> out;
    iMallocHeap *heap = new iMallocHeap;
    list->Reset();
    for (int i = 0; i < 20; ++i, list->Next()) {
      WCHAR *text = nullptr;
      ULONG n = 0;
      if (list->GetCurrent(heap, &text, &n) != S_OK) break;
      out.emplace_back(text, n);
      heap->Free(text);
    }
    heap->Release();
    return out;
  };
  IPropertyENUM *view = nullptr;
  ASSERT_EQ(commands->GetObject(EXCHANGE_OBJECT_ENTRY_PROPERTIES, IID_IPropertyENUM, reinterpret_cast<void **>(&view)),
            S_OK);
  EXPECT_EQ(names(view), (std::vector<std::u16string>{u"TermID", u"en-US", u"de-DE"}));
  view->Release();
  IUnknown *first = nullptr, *again = nullptr;
  ASSERT_EQ(commands->GetObject(EXCHANGE_OBJECT_ENTRY_PROPERTIES, IID_IUnknown, reinterpret_cast<void **>(&first)), S_OK);
  // The reference is dropped before the view is asked for again, so that the source is its only
  // holder, which is the condition for using it again. The pointer is compared afterwards but no
  // longer followed.
  first->Release();
  ASSERT_EQ(commands->GetObject(EXCHANGE_OBJECT_ENTRY_PROPERTIES, IID_IUnknown, reinterpret_cast<void **>(&again)), S_OK);
  EXPECT_EQ(again, first) << "the view nobody else holds is used again";
  again->Release();
  // Each language lists its field names without the locale: the columns "en-US/Definition" and
  // "de-DE/Note" of the term table appear here as "Definition" and "Note".
  const struct {
    DWORD what;
    std::vector<std::u16string> names;
  } languages[] = {{EXCHANGE_OBJECT_SOURCE_PROPERTIES, {u"Definition"}}, {EXCHANGE_OBJECT_TARGET_PROPERTIES, {u"Note"}}};
  for (const auto &language : languages) {
    IPropertyENUM *list = nullptr;
    ASSERT_EQ(commands->GetObject(language.what, IID_IPropertyENUM, reinterpret_cast<void **>(&list)), S_OK);
    EXPECT_EQ(names(list), language.names) << language.what;
    list->Release();
  }
  static_cast<IExchangeDataInfo *>(source)->Release();
}

}  // namespace
