// MultiTerm load benchmark: the term table of a termbase store of generated concepts (two
// languages, one or two terms each, a definition on the first term) loaded through the MultiTerm
// module, against reading the same rows ([conceptid], [text] of every concept) through the MDB
// module alone. Both run through the broker program. Goal: the load within 2x of the reading.
//   multiterm_load_bench STORE CONCEPTS RUNS   (the store is made when it does not exist)
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <interfaces/exchange.h>
#include <interfaces/plugin.h>
#include <win32/module.h>

#include "bigtable.h"
#include "objects/alloc.h"
#include "objects/module.h"
#include "support/timing.h"

namespace {

// Writes the store as an SQLite file. Each step runs only while ok holds, so the first failure
// ends the filling and skips the commit, while the statement and the connection are still closed.
bool MakeStore(const std::string &path, int concepts) {
  sqlite3 *db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  // The BEGIN at the end opens one transaction for all inserts, closed by the COMMIT below.
  // Without it SQLite would commit every row on its own, which is far slower.
  std::string sql =
      "CREATE TABLE mtConcepts (conceptid INTEGER PRIMARY KEY, [text] TEXT, picture BLOB);"
      "CREATE TABLE mtIndexes ([name] TEXT, [locale] TEXT);"
      "INSERT INTO mtIndexes VALUES ('English', 'en-US'), ('German', 'de-DE');BEGIN;";
  bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt *insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO mtConcepts VALUES (?, ?, NULL)", -1, &insert, nullptr) == SQLITE_OK;
  for (int i = 1; ok && i <= concepts; ++i) {
    const std::string n = std::to_string(i);
    std::string text = "<cG><c>" + n + "</c><lG><l lang=\"en-US\" type=\"English\"/><tG id=\"1\"><t>term " + n +
                       "</t><dG><d type=\"Definition\">what term " + n + " means</d></dG></tG>";
    // Every third concept gets a second English term and every fourth a second German one. Concept
    // 7 has two terms and concept 12 has four; twelve concepts together have 24 + 4 + 3 = 31.
    if (i % 3 == 0) text += "<tG id=\"2\"><t>synonym " + n + "</t></tG>";
    text += "</lG><lG><l lang=\"de-DE\" type=\"German\"/><tG id=\"3\"><t>Begriff " + n + "</t></tG>";
    if (i % 4 == 0) text += "<tG id=\"4\"><t>Ausdruck " + n + "</t></tG>";
    text += "</lG></cG>";
    sqlite3_bind_int(insert, 1, i);
    // SQLITE_TRANSIENT makes SQLite keep its own copy, since the binding outlasts the string,
    // which ends with this turn of the loop.
    sqlite3_bind_text(insert, 2, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    // A statement that has been stepped must be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  // Has to come before the close, which SQLite refuses while a statement is open. A null
  // statement, left by a failed prepare, is allowed here.
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// Gets the class factory from the module's DllGetClassObject, makes the plug-in and asks it for
// its data exchange interface. Null when a step fails; otherwise the caller owns the reference.
// The module stays loaded, as the object returned runs its code.
IExchangeData *MdbModule() {
  HMODULE module = LoadLibraryW(u"QVMdbSource.dll");
  auto get = module ? ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
  IClassFactory *factory = nullptr;
  if (!get || get(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&factory)) != S_OK) return nullptr;
  IUnknown *made = nullptr;
  IExchangeData *out = nullptr;
  // The object is asked for as IPlugIn and then queried; releasing made leaves the reference held
  // by out.
  if (factory->CreateInstance(nullptr, IID_IPlugIn, reinterpret_cast<void **>(&made)) == S_OK) {
    made->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&out));
    made->Release();
  }
  factory->Release();
  return out;
}

// Every concept row through the MDB module: both cells of each record read; the rows read.
ULONG ReadRows(IExchangeData *mdb, const std::u16string &store) {
  // An empty connection asks only for the info object. That object turns the store path and the
  // query into a connection string, and the second OpenSource opens the records with it.
  IExchangeDataInfo *info = nullptr;
  if (mdb->OpenSource(u"", IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)) != S_OK || !info) return 0;
  IExchangeDataDB *db = nullptr;
  IRecordSetQV *records = nullptr;
  iMallocHeap *heap = new iMallocHeap;
  if (info->QueryInterface(IID_IExchangeDataDB, reinterpret_cast<void **>(&db)) == S_OK && db) {
    db->SetConnection(store.c_str(), -1);
    db->SetSQL(u"SELECT [conceptid],[text] FROM mtConcepts", -1);
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (info->GetConnection(heap, &text, &length) == S_OK && text) {
      // Copied by its length, so that the heap's text can be freed before the string is used.
      const std::u16string connection(text, length);
      heap->Free(text);
      mdb->OpenSource(connection.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&records));
    }
    db->Release();
  }
  ULONG rows = 0, count = 0;
  if (records && records->GetRecordCount(&count) == S_OK) {
    records->MoveTo(0);
    for (ULONG i = 0; i < count; ++i) {
      IRecordQV *record = nullptr;
      // Stops at the first record that cannot be had, so the result counts the rows really read,
      // which main compares with the number of concepts.
      if (records->GetNextRecord(&record) != S_OK || !record) break;
      for (LONG c = 0; c < 2; ++c) {
        WCHAR *cell = nullptr;
        ULONG n = 0;
        // The text of each cell is allocated from heap and freed at once, so reading many rows
        // does not pile up memory.
        if (record->GetValue(c, heap, &cell, &n) == S_OK) heap->Free(cell);
      }
      record->Release();
      ++rows;
    }
  }
  if (records) records->Release();
  heap->Release();
  info->Release();
  return rows;
}

// The term table loaded: its rows.
ULONG LoadTable(IExchangeData *mdb, const std::u16string &store) {
  // The inputs hold a plain pointer into store, so that string has to live until the table is
  // made.
  BIGTABLE_INPUTS inputs;
  inputs.provider = mdb;
  inputs.termbase = store.c_str();
  inputs.sourceLanguage = u"en-US";
  inputs.targetLanguage = u"de-DE";
  IRecordSetQV *table = nullptr;
  if (MakeTermTable(&table, inputs) != S_OK || !table) return 0;
  ULONG rows = 0;
  table->GetRecordCount(&rows);
  table->Release();
  return rows;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: multiterm_load_bench STORE CONCEPTS RUNS\n");
    return 2;
  }
  const std::string path = argv[1];
  // At least one run, so that the best times never keep their start value of 1e30.
  const int concepts = std::atoi(argv[2]), runs = std::max(1, std::atoi(argv[3]));
  // An existing store is used as it is, whatever CONCEPTS says. The number still has to match its
  // rows, or the exit status is 1.
  if (!std::filesystem::exists(path) && !MakeStore(path, concepts)) {
    std::fprintf(stderr, "multiterm_load_bench: cannot make %s\n", path.c_str());
    return 1;
  }
  CoInitialize(nullptr);
  IExchangeData *mdb = MdbModule();
  if (!mdb) {
    std::fprintf(stderr, "multiterm_load_bench: no MDB module\n");
    return 1;
  }
  const std::u16string store(path.begin(), path.end());
  // The broker's first start is not timed.
  ULONG read = ReadRows(mdb, store), rows = 0;
  double bestRead = 1e30, bestLoad = 1e30;
  for (int run = 0; run < runs; ++run) {
    // Reading and loading take turns, so that a slow spell of the machine touches both figures.
    bestRead = std::min(bestRead, qvbench::TimeMs([&] { read = ReadRows(mdb, store); }));
    bestLoad = std::min(bestLoad, qvbench::TimeMs([&] { rows = LoadTable(mdb, store); }));
  }
  std::printf("concepts %lu read through the MDB module: %.1f ms (best of %d)\n", static_cast<unsigned long>(read),
              bestRead, runs);
  std::printf("term table of %lu rows loaded: %.1f ms (best of %d)\n", static_cast<unsigned long>(rows), bestLoad,
              runs);
  std::printf("ratio %.2f (goal: at most 2)\n", bestLoad / bestRead);
  // The module's object has to go before COM is shut down.
  mdb->Release();
  CoUninitialize();
  // Success needs every concept read and a term table with rows; the ratio does not affect the
  // exit status.
  return read == ULONG(concepts) && rows > 0 ? 0 : 1;
}
