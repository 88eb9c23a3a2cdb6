// End to end: two "book" elements become data-source entries over QVCsvSource, loaded as
// the host loads it; a UTF-16 CSV term book is read into the term table with the en-US and
// de-DE language objects, and terms are found in a segment through the lower table and
// with hyphens ignored. Also the entry's storage round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <win32/module.h>
#include <win32/wstring.h>
#include "checktest.h"
#include "datasources.h"
#include "support/test_env.h"
#include "termfakes.h"

namespace {

// Has to agree with the CLSID text in the book element below: the entry reads its id from there,
// and the module list is searched with it.
QV_DEFINE_GUID(CLSID_CsvSource, 0x35FE5F5B, 0xB92F, 0x436E, 0xAA, 0x40, 0xE2, 0xE7, 0x9C, 0x54, 0xB0, 0x78);

// Accepts null and gives an empty string for it, so a missing text shows up as a failed comparison
// instead of a crash.
std::string Narrow(const WCHAR *s) {
  std::string out;
  for (size_t i = 0; s && s[i]; ++i) out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
  return out;
}

// Loads the module once, on the first call, and keeps the interface for the rest of the process.
// Any failing step, from a missing library to a missing interface, leaves the result null, which
// the test checks before it goes on.
IExchangeData *CsvModule() {
  static IExchangeData *exchange = [] {
    IExchangeData *out = nullptr;
    HMODULE module = LoadLibraryW(u"QVCsvSource.dll");
    auto get = module ? ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
    IClassFactory *factory = nullptr;
    if (get && get(CLSID_CsvSource, IID_IClassFactory, reinterpret_cast<void **>(&factory)) == S_OK) {
      IPlugIn *plugin = nullptr;
      if (factory->CreateInstance(nullptr, IID_IPlugIn, reinterpret_cast<void **>(&plugin)) == S_OK) {
        // The exchange interface is fetched before the plug-in pointer is released, so its own
        // reference keeps the object alive.
        plugin->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&out));
        plugin->Release();
      }
      factory->Release();
    }
    return out;
  }();
  return exchange;
}

class CConfigs : public vGetConfig {
 public:
  CBookConfiguration *ConfigAt(UINT index) override { return index == 0 ? &common : nullptr; }
  // Ignores the code, so the flags set on common below hold for both books.
  CBookConfiguration *ConfigByCode(DWORD) override { return &common; }
  CBookConfiguration common;
};

class CLog : public vTermLog {
 public:
  void Message(const WCHAR *text) override { lines += Narrow(text) + "\n"; }
  std::string lines;
};

// Escapes only the ampersand, which would otherwise start an entity in the command's "?dr=1&tpr="
// part. The result is used as element text, where quotation marks may stand as they are; a '<'
// would not be handled.
std::string Attr(const std::string &s) {
  std::string out;
  for (char c : s) out += c == '&' ? std::string("&amp;") : std::string(1, c);
  return out;
}

TEST(TermCheckEndToEnd, CsvBookLoadedAndTermsFound) {
  IExchangeData *csv = CsvModule();
  ASSERT_NE(csv, nullptr);
  std::filesystem::path file = qvtest::FreshFolder("termbook") / "terms.csv";
  {
    // The quotation marks keep "printer; printing device" in one CSV field although ';' also
    // separates the fields. Splitting that field into two terms comes later, through the entry's
    // own separator.
    std::u16string text = u"\ufeffTerm;Translation;Case;Status\r\n"
                          u"print server;Druckserver;0;\r\n"
                          u"e-mail;E-Mail;0;\r\n"
                          u"\"printer; printing device\";Drucker;;forbidden\r\n"
                          u"...;Punkte;;\r\n";
    // Binary mode keeps each line end as two whole UTF-16 units, where text mode on Windows would
    // insert single bytes. The temporary stream closes the file at the end of this statement,
    // before the module opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(text.data()),
                                                std::streamsize(text.size() * 2));
  }
  const std::string book = "CLSID=\"{35FE5F5B-B92F-436E-AA40-E2E79C54B078}\" FLD_SRC=\"Term\" FLD_DST=\"Translation\" "
                           "FLD_SRC_CS=\"Case\" FLD_PROHIBITEDFIELD=\"Status\" FLD_PROHIBITEDVALUE=\"forbidden\" "
                           "State=\"3\" ifSEP=\";\"";
  // The CSV source marks prohibited terms through its row filter and imposes its computed
  // field on the entry: the entry's own "Status" map gives way to it.
  const std::string command = "<command>" + Attr(file.string() + "?dr=1&tpr=Status == \"forbidden\"") + "</command>";
  qvtest::Ptr<IQVXmlDocument> doc;
  qvtest::Ptr<IQVXmlNode> wordbooks;
  ASSERT_EQ(checktest::SettingsNode("<wordbooks><book " + book + " sLCID=\"0\" tLCID=\"0\">" + command +
                                        "</book><book " + book + " sLCID=\"1031\" tLCID=\"0\">" + command +
                                        "</book></wordbooks>",
                                    &doc, &wordbooks),
            S_OK);
  CDataSources table;
  INode *child = nullptr;
  ASSERT_EQ(wordbooks->GetFirstChild(&child), S_OK);
  while (child) {
    IQVXmlNode *element = nullptr;
    // Children that do not offer the element interface, such as text nodes, are passed over.
    if (child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element)) == S_OK && element) {
      auto *entry = new iDataSource;
      entry->ReadSettings(element);
      table.Add(entry);
      element->Release();
    }
    INode *next = nullptr;
    // A failing GetNext also ends the loop. The next node is fetched before the current one is
    // released.
    if (child->GetNext(&next) != S_OK) next = nullptr;
    child->Release();
    child = next;
  }
  ASSERT_EQ(table.Count(), 2u);
  EXPECT_EQ(table[1]->sLCID, 1031);

  checktest::CLanguage english(1033), german(1031);
  ASSERT_NE(static_cast<IParseTable *>(english), nullptr);
  CExchangeList modules;
  modules.Add(csv, CLSID_CsvSource);
  CConfigs configs;
  // The flags must be set before BuildChain, which builds the index chains from these
  // configurations.
  configs.common.source.SetFlags(TB_HYPHENS);
  configs.common.target.SetFlags(TB_HYPHENS);
  CTermWordIndex sourceIndex, targetIndex;
  sourceIndex.SetParser(english);
  targetIndex.SetParser(german);
  CEnumBehaviourConfigSource sb(configs);
  CEnumBehaviourConfigTarget tb(configs);
  sourceIndex.BuildChain(sb);
  targetIndex.BuildChain(tb);
  vHold holds;
  // What is needed during loading is linked in behind holds.next and stays until it is deleted
  // after LoadTerms.
  sourceIndex.HoldForLoading(holds, sb);
  targetIndex.HoldForLoading(holds, tb);
  CLog log;
  EXPECT_EQ(table.LoadTerms(sourceIndex, targetIndex, english, german, modules, configs, &log), 2u);
  delete holds.next;
  // Clears the pointer to the deleted object, so holds does not go out of scope with a dangling
  // link.
  holds.next = nullptr;
  table.SortBySource();

  std::vector<std::string> rows;
  for (UINT r = 0; r < table.RowCount(); ++r) {
    EXPECT_EQ(table.EntryIndex(r), 0u) << "the book for de-DE sources is not used for en-US";
    rows.push_back(Narrow(table.SourceText(r)) + "=" + Narrow(table.TargetText(r)) + "/" +
                   std::to_string(table.Flags(r)));
  }
  // Sorting the collected texts makes the comparison independent of the row order in the table.
  std::sort(rows.begin(), rows.end());
  // The quoted record gives two rows, both with flag 8 from "forbidden". A Case of "0" and an
  // empty one both leave the case flag clear.
  EXPECT_EQ(rows, (std::vector<std::string>{"e-mail=E-Mail/0", "print server=Druckserver/0", "printer=Drucker/8",
                                            "printing device=Drucker/8"}));
  EXPECT_EQ(log.lines, "source term skipped (...)\n");
  EXPECT_EQ(Narrow(table[0]->Field(iDataSource::F_PROH)), "TargetProhibited") << "the module's map";
  EXPECT_EQ(table[0]->moduleFixed & 8, 8u);

  std::u16string segment = u"Connect the Print Server and send an E-mail.";
  iMallocHeap *heap = new iMallocHeap;
  DWORD *words = nullptr;
  ULONG count = 0;
  ASSERT_EQ(static_cast<IParseTable *>(english)->ClassifyText(segment.c_str(), static_cast<int>(segment.size()), heap,
                                                                &words, &count),
            S_OK);
  // Copies one element more than the segment has characters: the closing class 0 belongs to what
  // LookupSegment is given.
  std::vector<DWORD> classes(words, words + segment.size() + 1);
  heap->Free(words);
  heap->Release();
  CTermVarianten exact, lower;
  sourceIndex.LookupSegment(segment.c_str(), static_cast<UINT>(segment.size()), classes.data(), exact, lower, sb);
  std::vector<std::string> found;
  // Walks through the segment term by term. "Print Server" starts at word 2 and is two words long,
  // so the search goes on at 2 + 2 = 4 and then reaches "E-mail". The capitals differ from the
  // book's spelling, so the terms are matched through the lower table.
  for (UINT start = 0; start < lower.EntryCount();) {
    tArr<_RANGE> ranges;
    UINT n = 0, wordCount = 0;
    UINT p = table.FindBestTerm(true, start, exact, lower, lower.EntryCount(), ranges, &n, &wordCount);
    // No words found means no further term; the loop must end here, since a count of 0 would not
    // move start past a match.
    if (!wordCount) break;
    found.push_back(Narrow(table.SourceText(ranges[0].first)));
    start = p + wordCount;
  }
  EXPECT_EQ(found, (std::vector<std::string>{"print server", "e-mail"}));
  modules.Clear();
}

// A module whose command object answers no separator.
class CNoSeparatorCommand final : public bUnk, public IExchangeDataCommand {
 public:
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  HRESULT SetValue(DWORD, const void *, ULONG) override { return S_OK; }
  // The failure is the point of this class: the module is present and has a command object, but
  // yields no separator.
  HRESULT GetValue(DWORD, void *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetObject(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT Execute(DWORD, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
};
class CCommandModule final : public bUnk, public IExchangeData {
 public:
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  HRESULT OpenSource(const WCHAR *, REFIID riid, void **out) override {
    // Only the command interface is offered, so the module can be asked for its separator but not
    // for records.
    if (!IsEqualGuid(riid, IID_IExchangeDataCommand)) return E_NOINTERFACE;
    *out = static_cast<IExchangeDataCommand *>(new CNoSeparatorCommand);
    return S_OK;
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
};

TEST(TermDataSourceSettings, RoundTripAndSeparatorOfTheModule) {
  const GUID id = {0xABCDEF01, 0x2345, 0x6789, {1, 2, 3, 4, 5, 6, 7, 8}};
  qvtest::Ptr<IQVXmlDocument> doc;
  qvtest::Ptr<IQVXmlNode> book;
  ASSERT_EQ(checktest::SettingsNode("<book/>", &doc, &book), S_OK);
  iDataSource saved;
  saved.clsid = id;
  saved.SetConnection(u"C:\\terms\\list.csv?dr=1");
  saved.SetField(iDataSource::F_SRC, u"Term");
  saved.SetField(iDataSource::F_PROHV, u"forbidden");
  saved.sLCID = 1033;
  // Bits above the lowest two are set as well, to show that the state is stored whole.
  saved.state = 0x13;
  CExchangeList none;  // the module is missing: the separator stays
  ASSERT_EQ(saved.WriteSettings(doc, book, none), S_OK);
  iDataSource loaded;
  // 7 and 9 are the languages to use where an attribute is missing. Neither may appear in the
  // result, as both languages were written.
  loaded.ReadSettings(book, 7, 9);
  EXPECT_EQ(Narrow(loaded.Connection()), "C:\\terms\\list.csv?dr=1");
  EXPECT_TRUE(IsEqualGuid(loaded.clsid, id));
  EXPECT_EQ(Narrow(loaded.Field(iDataSource::F_SRC)), "Term");
  EXPECT_EQ(Narrow(loaded.Field(iDataSource::F_PROHV)), "forbidden");
  EXPECT_EQ(loaded.sLCID, 1033);
  // The 0 for every language has to be written out too; if it were left off, the default 9 would
  // come back.
  EXPECT_EQ(loaded.tLCID, 0);
  EXPECT_EQ(loaded.state, 0x13u);
  EXPECT_EQ(loaded.SeparatorChar(), u';');

  auto *module = new CCommandModule;
  CExchangeList modules;
  modules.Add(module, id);
  module->Release();
  // Writes into the same element again, so the separator stored the first time has to give way to
  // the module's answer.
  ASSERT_EQ(saved.WriteSettings(doc, book, modules), S_OK);
  // A fresh entry, so no value from the first reading can hide one that was not stored.
  iDataSource again;
  again.ReadSettings(book);
  EXPECT_EQ(again.SeparatorChar(), 0) << "the module gives no separator";

  // Missing attributes: the defaults.
  qvtest::Ptr<IQVXmlDocument> doc2;
  qvtest::Ptr<IQVXmlNode> bare;
  ASSERT_EQ(checktest::SettingsNode("<book>plain.csv</book>", &doc2, &bare), S_OK);
  iDataSource defaults;
  defaults.ReadSettings(bare, 1031, 1036);
  EXPECT_EQ(Narrow(defaults.Connection()), "plain.csv");
  // Without a State attribute the entry gets 3, and the two languages come from the arguments.
  EXPECT_EQ(defaults.state, 3u);
  EXPECT_EQ(defaults.sLCID, 1031);
  EXPECT_EQ(defaults.tLCID, 1036);
  // A missing separator attribute means no splitting, unlike the ';' that a newly made entry
  // starts with.
  EXPECT_EQ(defaults.SeparatorChar(), 0);
}

}  // namespace
