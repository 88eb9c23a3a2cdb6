// Data-source entries against their modules: the values a module's command object gives
// (term properties, prohibited fields the entry leaves empty), which entries are stored
// and which one is the single source, and the term information settings in an entry's
// stored record.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <interfaces/learning.h>
#include <interfaces/logfile.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include <win32/proppage.h>
#include <win32/wstring.h>
#include "checktest.h"
#include "support/test_env.h"
#include "../../support/secretsweep.h"
#include "objects/connsecrets.h"
#include "settings/settingstext.h"
#include "datasources.h"
#include "termfakes.h"

namespace {

// Null gives an empty string, and each unit from 0x80 up becomes '?'. Two texts that differ only
// in such characters therefore compare equal, which is why the path and connection tests below
// compare through qv::ToUtf8 instead.
std::string Narrow(const WCHAR *s) {
  std::string out;
  for (size_t i = 0; s && s[i]; ++i) out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
  return out;
}

// A command object answering the codes of its table: texts as field names, numbers as
// 4-byte values; every other code fails.
struct CCommandValues {
  // GetValue looks here first, so a code present in both maps is answered as text and its number
  // is never reached.
  std::map<DWORD, std::u16string> texts;
  std::map<DWORD, LONG> numbers;
};

// Holds its own copy of the table, so a command keeps answering after its module is gone. Both
// interfaces bring an AddRef and Release of their own; the overrides send them all to the one
// count in bUnk.
class CValueCommand final : public bUnk, public IExchangeDataCommand, public IExchangeDataInfo {
 public:
  explicit CValueCommand(const CCommandValues &v) : values(v) {}
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  // Answers the command interface but not IExchangeDataInfo; a caller gets that one from the
  // module's OpenSource. The cast matters because each base has its own address inside the object.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IExchangeDataCommand)) {
      *ppv = static_cast<IExchangeDataCommand *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  HRESULT GetConnection(IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetConnection(const WCHAR *) override { return E_NOTIMPL; }
  // Accepts and drops whatever is set, so code that sets an option before asking for a value does
  // not fail here.
  HRESULT SetValue(DWORD, const void *, ULONG) override { return S_OK; }
  // On entry *size is the room in bytes, on success the bytes written. A text is copied without a
  // terminator, so its length is known only from *size: "Source" gives 12. A failure leaves both
  // the buffer and *size as they were.
  HRESULT GetValue(DWORD code, void *buffer, ULONG *size) override {
    auto text = values.texts.find(code);
    if (text != values.texts.end()) {
      ULONG bytes = static_cast<ULONG>(text->second.size() * sizeof(WCHAR));
      if (bytes > *size) return E_FAIL;
      std::memcpy(buffer, text->second.data(), bytes);
      *size = bytes;
      return S_OK;
    }
    auto number = values.numbers.find(code);
    // An unknown code and a buffer too small for a LONG fail alike, so a caller cannot tell "not
    // answered" from "no room".
    if (number == values.numbers.end() || *size < sizeof(LONG)) return E_FAIL;
    std::memcpy(buffer, &number->second, sizeof(LONG));
    *size = sizeof(LONG);
    return S_OK;
  }
  HRESULT GetObject(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT Execute(DWORD, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }

 private:
  CCommandValues values;
};

// A module that opens that command object; a word-list learning module when asked.
class CValueModule final : public bUnk, public IExchangeData, public ILearnWordsPlugins, public IPersist {
 public:
  // ---- ILearnWordsPlugins: no pairs ----
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }
  HRESULT GetWord(ULONG, IMalloc *, WORD_PAIR *) override { return E_NOTIMPL; }
  HRESULT ContainsWord(const WORD_PAIR *, IMalloc *, WORD_PAIR *) override { return E_NOTIMPL; }
  HRESULT AddWord(const WORD_PAIR *) override { return E_NOTIMPL; }
  // wordList decides only whether QueryInterface admits to ILearnWordsPlugins; the word methods
  // fail either way, so it is the interface itself that marks a module as a word list.
  CValueModule(const CCommandValues &v, bool wordList) : values(v), wordList(wordList) {}
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IExchangeData)) {
      *ppv = static_cast<IExchangeData *>(this);
      AddRef();
      return S_OK;
    }
    if (IsEqualGuid(riid, IID_IPersist)) {
      *ppv = static_cast<IPersist *>(this);
      AddRef();
      return S_OK;
    }
    // Only a closed module gives the command this way. The new object's first reference goes to
    // the caller, hence no AddRef, and each query makes another object.
    if (closed && IsEqualGuid(riid, IID_IExchangeDataCommand)) {
      *ppv = static_cast<IExchangeDataCommand *>(new CValueCommand(values));
      return S_OK;
    }
    if (wordList && IsEqualGuid(riid, IID_ILearnWordsPlugins)) {
      *ppv = static_cast<ILearnWordsPlugins *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  // The connection text is ignored: every source of this module gives the same values. Both
  // accepted interfaces get a fresh CValueCommand whose first reference belongs to the caller; on
  // failure *out is not touched.
  HRESULT OpenSource(const WCHAR *, REFIID riid, void **out) override {
    if (closed) return E_FAIL;
    if (IsEqualGuid(riid, IID_IExchangeDataCommand)) {
      *out = static_cast<IExchangeDataCommand *>(new CValueCommand(values));
      return S_OK;
    }
    if (IsEqualGuid(riid, IID_IExchangeDataInfo)) {
      *out = static_cast<IExchangeDataInfo *>(new CValueCommand(values));
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetClassID(CLSID *id) override {
    *id = clsid;
    return S_OK;
  }
  // All zero unless a test sets it. Modules added through AddModule are found by the id given to
  // the list, so only a test that hands over the bare module, as for AddModuleEntry, has to fill
  // it.
  GUID clsid{};
  bool closed = false;  // no source opens; the module answers the command object itself

 private:
  CCommandValues values;
  bool wordList;
};

const GUID kBook = {0x51515151, 0x1, 0x2, {1, 1, 1, 1, 1, 1, 1, 1}};
const GUID kWordList = {0x52525252, 0x1, 0x2, {2, 2, 2, 2, 2, 2, 2, 2}};
// Never added to a list, so an entry with this id stands for one whose module is not installed.
const GUID kMissing = {0x53535353, 0x1, 0x2, {3, 3, 3, 3, 3, 3, 3, 3}};

void AddModule(CExchangeList &modules, REFCLSID id, const CCommandValues &values, bool wordList) {
  auto *m = new CValueModule(values, wordList);
  modules.Add(m, id);
  // Drops the creator's reference; from here on the list's own reference keeps the module alive,
  // and it goes with the list.
  m->Release();
}

// An entry has term properties when its module answers value 18 with 1. A module that does not
// answer and a module that is not there both count as 0, not as an error. With the module missing,
// GetLanguages still gives the entry's own two language ids.
TEST(TermEntryModule, TermPropertiesOfTheCommandObject) {
  CExchangeList modules;
  AddModule(modules, kBook, {{}, {{18, 1}}}, false);
  AddModule(modules, kWordList, {}, false);
  iDataSource entry;
  entry.clsid = kBook;
  EXPECT_EQ(entry.HasTermProperties(modules), 1u);
  entry.clsid = kWordList;
  EXPECT_EQ(entry.HasTermProperties(modules), 0u) << "value 18 not answered";
  entry.clsid = kMissing;
  EXPECT_EQ(entry.HasTermProperties(modules), 0u) << "module missing";
  entry.sLCID = 1031;
  entry.tLCID = 1036;
  LONG source = 0, target = 0;
  entry.GetLanguages(modules, &source, &target);
  EXPECT_EQ(source, 1031);
  EXPECT_EQ(target, 1036);
}

// A module with a property page titled "Term books".
class CTitledModule final : public bUnk, public IExchangeData, public IPropertyPage {
 public:
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  // Only the property page is answered here. IExchangeData is not, so the title has to be found
  // without opening a source, which OpenSource would refuse.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IPropertyPage)) {
      *ppv = static_cast<IPropertyPage *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  HRESULT OpenSource(const WCHAR *, REFIID, void **) override { return E_NOINTERFACE; }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetPageSite(IPropertyPageSite *) override { return E_NOTIMPL; }
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return E_NOTIMPL; }
  HRESULT Deactivate() override { return E_NOTIMPL; }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    static const char16_t kTitle[] = u"Term books";
    // COM leaves the title to the caller to free, so it must come from CoTaskMemAlloc and not
    // point at the static array. sizeof counts the terminator too: 10 characters and the zero make
    // 22 bytes. The other fields of info are not filled.
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof kTitle));
    std::memcpy(info->pszTitle, kTitle, sizeof kTitle);
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return E_NOTIMPL; }
  HRESULT Show(UINT) override { return E_NOTIMPL; }
  HRESULT Move(LPCRECT) override { return E_NOTIMPL; }
  HRESULT IsPageDirty() override { return E_NOTIMPL; }
  HRESULT Apply() override { return E_NOTIMPL; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return E_NOTIMPL; }
};

// ModuleTitle also updates the entry's state: bit 2 follows the presence of the module while bit 1
// stays. So 1 becomes 3 when the module is found, with or without a page, and 3 becomes 1 when it
// is missing.
TEST(TermEntryModule, TitleOfTheModuleAndItsPresence) {
  CExchangeList modules;
  auto *titled = new CTitledModule;
  modules.Add(titled, kBook);
  titled->Release();
  AddModule(modules, kWordList, {}, false);
  struct Case {
    const char *name;
    GUID clsid;
    DWORD stateBefore, stateAfter;
    const char *title;
  } cases[] = {
      {"module with a page", kBook, 1, 3, "Term books"},
      {"module without a page", kWordList, 1, 3, ""},
      {"module missing", kMissing, 3, 1, ""},
  };
  for (const Case &c : cases) {
    iDataSource entry;
    entry.clsid = c.clsid;
    entry.state = c.stateBefore;
    EXPECT_EQ(Narrow(entry.ModuleTitle(modules)), c.title) << c.name;
    EXPECT_EQ(entry.state, c.stateAfter) << c.name;
  }
}

// The module's class id identifies the entry, so a second call with the same module adds nothing
// and returns 0. Values 15 and 16 become the field names and 14 the target column. Value 13 is not
// answered, so moduleFixed is 2 here, against 3 in the refresh test below, where 13 and 14 are
// both given.
TEST(TermEntryList, AModuleEntryTakesTheModulesMap) {
  CCommandValues values;
  values.texts = {{15, u"Source"}, {16, u"Target"}};
  values.numbers = {{14, 3}};
  auto *module = new CValueModule(values, false);
  module->clsid = kBook;
  CDataSources table;
  ASSERT_EQ(table.AddModuleEntry(static_cast<IExchangeData *>(module)), 1u);
  EXPECT_EQ(table.AddModuleEntry(static_cast<IExchangeData *>(module)), 0u) << "one entry per module";
  // The test's reference goes before the table is read, so the checks below do not lean on it.
  module->Release();
  ASSERT_EQ(table.Count(), 1u);
  EXPECT_TRUE(IsEqualGuid(table[0]->clsid, kBook));
  EXPECT_EQ(Narrow(table[0]->Field(iDataSource::F_SRC)), "Source");
  EXPECT_EQ(Narrow(table[0]->Field(iDataSource::F_DST)), "Target");
  EXPECT_EQ(table[0]->targetColumn, 3);
  EXPECT_EQ(table[0]->moduleFixed, 2u);
}

// The first row holds the field names: term is column 0, translation 1, case 2. A name that is not
// found falls back to the first column the other side does not use, and the entry's name is
// replaced by that column's. With source "nothing" and target "term", the target takes 0 and the
// source becomes 1, "translation". With source "case" and no target, the target becomes 0, "term".
TEST(TermEntryModule, FieldNamesBecomeColumns) {
  CExchangeList modules;
  auto *m = new termtest::CMemModule({{u"term", u"translation", u"case"}, {u"book", u"Buch", u"1"}});
  modules.Add(m, kBook);
  m->Release();
  struct Case {
    const char *name;
    const char16_t *source, *target;
    int sourceColumn, targetColumn;
    const char *names;
  } cases[] = {
      {"both named", u"translation", u"term", 1, 0, "translation/term"},
      {"source unknown, target first", u"nothing", u"term", 1, 0, "translation/term"},
      {"neither named", u"", u"", 0, 1, "term/translation"},
      {"target unnamed", u"case", u"", 2, 0, "case/term"},
  };
  for (const Case &c : cases) {
    iDataSource entry;
    entry.clsid = kBook;
    entry.SetField(iDataSource::F_SRC, c.source);
    entry.SetField(iDataSource::F_DST, c.target);
    entry.SetField(iDataSource::F_SRC_CS, u"case");
    entry.ResolveFieldNames(modules);
    EXPECT_EQ(entry.sourceColumn, c.sourceColumn) << c.name;
    EXPECT_EQ(entry.targetColumn, c.targetColumn) << c.name;
    EXPECT_EQ(entry.sourceCaseColumn, 2) << c.name;
    // No match field was set, and -1 stands for no such column. Unlike source and target, this
    // column gets no fallback.
    EXPECT_EQ(entry.matchColumn, -1) << c.name;
    EXPECT_EQ(Narrow(entry.Field(iDataSource::F_SRC)) + "/" + Narrow(entry.Field(iDataSource::F_DST)), c.names)
        << c.name;
  }
}

// A book named by a path relative to the project reaches its module as the file in the
// project's folder; everything else goes as stored.
TEST(TermEntryModule, RelativeBookPathsAreReadFromTheProjectFolder) {
  const std::filesystem::path folder = qvtest::FreshFolder("relativebook");
  std::filesystem::create_directories(folder / "lists");
  // The files have to exist: a relative path is joined to the folder only when a file is found
  // there, as the "missing.csv" case shows. The temporary stream closes at the end of the
  // statement, so the content is written before anything reads it.
  std::ofstream(folder / "terms.csv") << "term;translation\n";
  std::ofstream(folder / "lists" / "more.csv") << "term;translation\n";
  const std::u16string base = qv::FromUtf8(folder.string());
  CExchangeList modules;
  auto *m = new termtest::CMemModule({{u"term", u"translation"}, {u"book", u"Buch"}});
  modules.Add(m, kBook);
  // The part before '?' is the path that is looked up; the options are put back unchanged behind
  // the full path. With the base folder "lists", "../terms.csv" is folded to the file one level
  // up, without the ".." left in it. A folder of that name does not count as a file, so "lists"
  // goes as stored.
  struct Case {
    const char *name;
    std::u16string baseFolder, connection, handed;
  } cases[] = {
      {"a name in the folder", base, u"terms.csv", base + u"/terms.csv"},
      {"the options stay", base, u"terms.csv?dr=1&stf=Status != \"rejected\"",
       base + u"/terms.csv?dr=1&stf=Status != \"rejected\""},
      {"a sub-folder", base, u"lists/more.csv", base + u"/lists/more.csv"},
      {"a parent step", base + u"/lists", u"../terms.csv", base + u"/terms.csv"},
      {"an absolute path", base + u"/lists", base + u"/terms.csv?dr=1", base + u"/terms.csv?dr=1"},
      {"no file of the name there", base, u"missing.csv?dr=1", u"missing.csv?dr=1"},
      {"a folder, not a file", base, u"lists", u"lists"},
      {"no project folder", u"", u"terms.csv", u"terms.csv"},
      {"options only", base, u"?dr=1", u"?dr=1"},
  };
  for (const Case &c : cases) {
    iDataSource entry;
    entry.clsid = kBook;
    entry.SetConnection(c.connection.c_str());
    entry.baseFolder = c.baseFolder;
    // Cleared for each case, or a text left by the case before could pass for the one handed over
    // now.
    m->lastConnection.clear();
    IRecordSetQV *set = nullptr;
    EXPECT_EQ(entry.OpenSource(modules, IID_IRecordSetQV, reinterpret_cast<void **>(&set)), S_OK) << c.name;
    if (set) set->Release();
    EXPECT_EQ(qv::ToUtf8(m->lastConnection), qv::ToUtf8(c.handed)) << c.name;
    // The full path is made only for the call. Were it written back, saving the entry would tie
    // the project to its present folder.
    EXPECT_EQ(qv::ToUtf8(entry.Connection()), qv::ToUtf8(c.connection)) << c.name << ": the stored text is kept";
  }
  // Released only here, unlike in the other tests, because lastConnection is read from the module
  // in each round.
  m->Release();
}

// A source language that was never set gives the text for all languages, string 313. A set one is
// named by the system through the shared buffer, which holds 256 characters afterwards. Narrow
// copies each result at once, so the next call may reuse the buffer.
TEST(TermEntryModule, LanguageNamesForTheColumns) {
  bMultiLangModule texts;
  iDataSource entry;
  entry.tLCID = 1031;
  tArr<WCHAR> buffer;
  EXPECT_EQ(Narrow(entry.SourceLanguageName(texts, buffer)), Narrow(texts.GetString(313))) << "all languages";
  const std::string german = Narrow(entry.TargetLanguageName(texts, buffer));
  EXPECT_EQ(buffer.Count(), 256u);
  WCHAR expected[256] = {};
  // The expected name is asked from the system as well, so the test does not depend on the
  // language the system runs in.
  GetLocaleInfoW(1031, LOCALE_SLANGUAGE, expected, 256);
  EXPECT_FALSE(german.empty());
  EXPECT_EQ(german, Narrow(expected));
}

// Values 13 and 14 become the source and target columns, and moduleFixed 3 marks both as given by
// the module. The 0 for the target is a real column, not a missing answer. The second module opens
// no source and gives its command object through QueryInterface, so both ways must lead to the
// same result.
TEST(TermEntryModule, RefreshBeforeSavingTakesTheModulesColumns) {
  CCommandValues values;
  values.numbers = {{13, 2}, {14, 0}};
  CExchangeList modules;
  AddModule(modules, kBook, values, false);
  auto *closed = new CValueModule(values, false);
  closed->closed = true;
  modules.Add(closed, kWordList);
  closed->Release();
  for (const GUID &id : {kBook, kWordList}) {
    iDataSource entry;
    entry.clsid = id;
    entry.RefreshFromModule(modules);
    EXPECT_EQ(entry.sourceColumn, 2);
    EXPECT_EQ(entry.targetColumn, 0);
    EXPECT_EQ(entry.moduleFixed, 3u);
  }
}

// Values 21 and 23 are the field and value on the source side, 22 and 24 those on the target side.
// A field the module names replaces the entry's, together with its value. If the module gives
// values only, a side is filled just when its field is empty: with target "Mine" and no source
// field, the results are "Mine=" and "=bad".
TEST(TermEntryModule, ProhibitedFieldsLeftEmptyComeFromTheModule) {
  CCommandValues names;  // the module imposes both fields with their values
  names.texts = {{21, u"SrcStatus"}, {23, u"bad"}, {22, u"Status"}, {24, u"forbidden"}};
  CCommandValues valuesOnly;  // only the values: asked for an entry that leaves a field empty
  valuesOnly.texts = {{23, u"bad"}, {24, u"forbidden"}};
  struct Case {
    const char *name;
    // A reference to one of the two tables above, which therefore have to outlive the cases.
    const CCommandValues &values;
    const char16_t *targetField, *sourceField;
    const char *wantTarget, *wantSource;
  } cases[] = {
      {"imposed fields replace the entry's", names, u"Mine", u"MySrc", "Status=forbidden", "SrcStatus=bad"},
      {"both empty: both values asked", valuesOnly, u"", u"", "=forbidden", "=bad"},
      {"target set: only the source asked", valuesOnly, u"Mine", u"", "Mine=", "=bad"},
      {"source set: only the target asked", valuesOnly, u"", u"MySrc", "=forbidden", "MySrc="},
  };
  for (const Case &c : cases) {
    CExchangeList modules;
    AddModule(modules, kBook, c.values, false);
    iDataSource entry;
    entry.clsid = kBook;
    entry.SetField(iDataSource::F_PROH, c.targetField);
    entry.SetField(iDataSource::F_PROH_SRC, c.sourceField);
    entry.RefreshFromModule(modules);
    EXPECT_EQ(Narrow(entry.Field(iDataSource::F_PROH)) + "=" + Narrow(entry.Field(iDataSource::F_PROHV)), c.wantTarget)
        << c.name;
    EXPECT_EQ(Narrow(entry.Field(iDataSource::F_PROH_SRC)) + "=" + Narrow(entry.Field(iDataSource::F_PROHV_SRC)),
              c.wantSource)
        << c.name;
  }
}

// FindSingleSource gives the index of the one entry that counts, or -1 for none or several. Word
// lists, entries without state bit 1 and entries whose module is missing do not count. Bit 2 is
// not needed: the second book with state 1 still makes two, hence -1.
TEST(TermEntryList, StoredEntriesAndTheSingleSource) {
  CExchangeList modules;
  AddModule(modules, kBook, {}, false);
  AddModule(modules, kWordList, {}, true);
  struct Entry {
    GUID clsid;
    DWORD state;
  };
  struct Case {
    const char *name;
    std::vector<Entry> entries;
    int single;
  } cases[] = {
      {"one book", {{kBook, 3}}, 0},
      {"a word list and a book", {{kWordList, 3}, {kBook, 3}}, 1},
      {"two books", {{kBook, 3}, {kBook, 1}}, -1},
      {"a book switched off", {{kBook, 2}, {kBook, 3}}, 1},
      {"a missing module", {{kMissing, 3}}, -1},
      {"none", {}, -1},
  };
  for (const Case &c : cases) {
    CDataSources table;
    for (const Entry &e : c.entries) {
      auto *entry = new iDataSource;
      entry->clsid = e.clsid;
      entry->state = e.state;
      // No Release follows, unlike for a module added to a CExchangeList: the entry is left to the
      // table.
      table.Add(entry);
    }
    EXPECT_EQ(table.FindSingleSource(modules), c.single) << c.name;
    // Storing follows a different rule from the single source: only a word list is left out. A
    // book that is switched off or whose module is missing is still stored, so its settings are
    // not lost on saving.
    for (UINT i = 0; i < table.Count(); ++i)
      EXPECT_EQ(table.IsStoredEntry(i, modules), !IsEqualGuid(c.entries[i].clsid, kWordList)) << c.name << " " << i;
    // The index just past the end must give false and not read beyond the table; for the empty
    // table that is index 0.
    EXPECT_FALSE(table.IsStoredEntry(table.Count(), modules)) << c.name;
  }
}

// The host's shared-data enumerator: its optional element for any class id switches on
// as told; the calls it got.
class CHostOptions final : public bUnk, public IEnumShareOptions, public IOptionalElement {
 public:
  explicit CHostOptions(HRESULT enableAnswer) : enableAnswer(enableAnswer) {}
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IEnumShareOptions)) {
      *ppv = static_cast<IEnumShareOptions *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  // Enumerator and element are one object, so the element handed out needs a reference of its own
  // and every call ends up in the same log.
  HRESULT FindByClassId(REFCLSID, REFIID riid, void **out) override {
    if (!IsEqualGuid(riid, IID_IOptionalElement)) return E_NOINTERFACE;
    *out = static_cast<IOptionalElement *>(this);
    AddRef();
    return S_OK;
  }
  HRESULT GetName(IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT GetFileName(IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT IsEnabled() override { return E_NOTIMPL; }
  HRESULT Enable(BOOL on) override {
    // Logged before the answer is given, so a refused switch appears in the list too.
    calls += on ? "enable;" : "disable;";
    return enableAnswer;
  }
  HRESULT IsChecked() override { return E_NOTIMPL; }
  HRESULT Check(BOOL on) override {
    calls += on ? "check;" : "uncheck;";
    return S_OK;
  }
  HRESULT IsAvailable() override { return E_NOTIMPL; }
  HRESULT SetAvailable(BOOL) override { return E_NOTIMPL; }
  std::string calls;

 private:
  HRESULT enableAnswer;
};

// With state 3 the source opens and the host is not asked. With state 1 the host is told to check
// and then enable the module. If that works the result is 1 and nothing is opened, so the caller
// has to ask again; if it fails, the source is opened all the same, which works here because the
// module is in the list.
TEST(TermEntryList, OpeningTheSingleSource) {
  CExchangeList modules;
  AddModule(modules, kBook, {}, false);
  struct Case {
    const char *name;
    DWORD state;
    HRESULT enableAnswer;
    HRESULT want;
    const char *calls;
  } cases[] = {
      {"module present: opened", 3, S_OK, S_OK, ""},
      {"module switched on: ask again", 1, S_OK, 1, "check;enable;"},
      {"switching on fails: opened", 1, E_FAIL, S_OK, "check;enable;"},
  };
  for (const Case &c : cases) {
    CDataSources table;
    auto *entry = new iDataSource;
    entry->clsid = kBook;
    entry->state = c.state;
    table.Add(entry);
    auto *host = new CHostOptions(c.enableAnswer);
    void *out = nullptr;
    EXPECT_EQ(table.OpenSingleSource(static_cast<IEnumShareOptions *>(host), modules, IID_IExchangeDataCommand, &out),
              c.want)
        << c.name;
    // Only S_OK may come with an object. The result 1 is a success code too, so a caller testing
    // for success alone would use a null pointer.
    EXPECT_EQ(out != nullptr, c.want == S_OK) << c.name;
    if (out) static_cast<IUnknown *>(out)->Release();
    EXPECT_EQ(host->calls, c.calls) << c.name;
    host->Release();
  }
  CDataSources empty;
  // Starts as a non-null value so that the check below proves the call clears it. With no entries
  // the null host is never needed.
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(empty.OpenSingleSource(nullptr, modules, IID_IExchangeDataCommand, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

// A host whose log keeps what was written at level 40; a first write fails when told.
class CTraceHost final : public bUnk, public ILogFile {
 public:
  explicit CTraceHost(bool refuse) : refuse(refuse) {}
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ILogFile)) {
      *ppv = static_cast<ILogFile *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override {
    // Counted before the refusal, so that a test can see how many writes were tried and not only
    // how many were kept.
    ++writes;
    if (refuse) return E_FAIL;
    // The text is taken by its count, since the caller need not end it with a zero; the temporary
    // string adds the terminator Narrow looks for.
    if (level == 40) lines += Narrow(std::u16string(text, static_cast<size_t>(count)).c_str());
    return S_OK;
  }
  std::string lines;
  int writes = 0;

 private:
  bool refuse;
};

// Cells are split at ';', blanks around the parts are dropped, and each source term is paired with
// each target term: "print server; printer" gives two lines, and so does "Buch; Band". The last
// number is 1 where the status cell equals the entry's prohibited value. The header shows 0 for
// the target language, which was not set.
TEST(TermEntryList, TraceDumpOfTheUsableEntries) {
  CExchangeList modules;
  auto *m = new termtest::CMemModule({{u"term", u"translation", u"status"},
                                      {u"print server; printer", u"Druckserver", u"forbidden"},
                                      {u"book", u"Buch; Band", u""}});
  modules.Add(m, kBook);
  m->Release();
  CDataSources table;
  // Only the entry with state 3 may show up in the dump. The one with state 1 has its own
  // connection, so "off.csv" would give it away.
  for (DWORD state : {DWORD(3), DWORD(1)}) {
    auto *entry = new iDataSource;
    entry->clsid = kBook;
    entry->state = state;
    entry->sLCID = 1033;
    entry->SetConnection(state == 3 ? u"terms.csv" : u"off.csv");
    entry->SetField(iDataSource::F_SRC, u"term");
    entry->SetField(iDataSource::F_DST, u"translation");
    entry->SetField(iDataSource::F_PROH, u"status");
    entry->SetField(iDataSource::F_PROHV, u"forbidden");
    table.Add(entry);
  }
  auto *host = new CTraceHost(false);
  table.TraceTable(modules, static_cast<ILogFile *>(host));
  EXPECT_EQ(host->lines,
            "CDataSources::TraceTable\r\n"
            "command: terms.csv\r\n"
            "--- [anf] ----------------------\r\n"
            "term(1033);translation(0)\r\n"
            "print server;Druckserver;0;1\r\n"
            "printer;Druckserver;0;1\r\n"
            "book;Buch;0;0\r\n"
            "book;Band;0;0\r\n"
            "--- [end] ----------------------\r\n");
  host->Release();
  auto *refusing = new CTraceHost(true);
  table.TraceTable(modules, static_cast<ILogFile *>(refusing));
  // One failed write ends the dump, so a log that cannot be written costs a single call and not
  // one for each term.
  EXPECT_EQ(refusing->writes, 1) << "nothing after the failed first line";
  refusing->Release();
  // Without a log the call must simply return.
  table.TraceTable(modules, nullptr);
}

// The braces let the password contain a semicolon. Cutting at the first ';' would leave "cret}" in
// the line, so the whole braced value has to go, while the key and the settings after it stay.
TEST(TermEntryList, TraceDumpLeavesOutPasswords) {
  CExchangeList modules;
  auto *m = new termtest::CMemModule({{u"term", u"translation"}, {u"book", u"Buch"}});
  modules.Add(m, kBook);
  m->Release();
  CDataSources table;
  auto *entry = new iDataSource;
  entry->clsid = kBook;
  entry->state = 3;
  entry->SetConnection(u"DSN=terms;Database Password={se;cret};UID=qa");
  entry->SetField(iDataSource::F_SRC, u"term");
  entry->SetField(iDataSource::F_DST, u"translation");
  table.Add(entry);
  auto *host = new CTraceHost(false);
  table.TraceTable(modules, static_cast<ILogFile *>(host));
  EXPECT_NE(host->lines.find("command: DSN=terms;Database Password=;UID=qa\r\n"), std::string::npos) << host->lines;
  EXPECT_EQ(host->lines.find("cret"), std::string::npos) << host->lines;
  host->Release();
}

// CopyFrom takes any interface pointer and finds out itself whether an entry is behind it. The
// state is taken over whole, 0x11 included, and so are the information pairs.
TEST(TermEntryCopy, AnotherEntrysRecordStateAndInformationSettings) {
  auto *from = new iDataSource;
  from->clsid = kBook;
  from->SetConnection(u"C:\\terms\\a.csv");
  from->SetField(iDataSource::F_DST, u"Target");
  from->SetField(iDataSource::F_PROHV, u"no");
  from->SetSeparatorText(u"|");
  from->sLCID = 1033;
  from->tLCID = 1031;
  from->state = 0x11;
  from->targetColumn = 4;
  from->info.AddPair(u"Entry", u"Note");
  IDataSourceTerm *term = nullptr;
  ASSERT_EQ(from->QueryInterface(IID_IDataSourceTerm, reinterpret_cast<void **>(&term)), S_OK);
  iDataSource *to = new iDataSource;
  EXPECT_EQ(to->CopyFrom(term), S_OK);
  term->Release();
  // The original is let go before the checks, so the copy has to hold texts of its own and not
  // point into the other entry.
  from->Release();
  EXPECT_TRUE(IsEqualGuid(to->clsid, kBook));
  EXPECT_EQ(Narrow(to->Connection()), "C:\\terms\\a.csv");
  EXPECT_EQ(Narrow(to->Field(iDataSource::F_DST)), "Target");
  EXPECT_EQ(Narrow(to->Field(iDataSource::F_PROHV)), "no");
  EXPECT_EQ(to->SeparatorChar(), u'|');
  EXPECT_EQ(to->sLCID, 1033);
  EXPECT_EQ(to->tLCID, 1031);
  EXPECT_EQ(to->state, 0x11u);
  EXPECT_EQ(to->targetColumn, 4);
  ASSERT_EQ(to->info.PairCount(), 1u);
  EXPECT_EQ(Narrow(to->info.Name(0)), "Note");

  // Null and an object that is no entry are told apart: E_POINTER for the first, E_FAIL for the
  // second.
  EXPECT_EQ(to->CopyFrom(nullptr), E_POINTER);
  auto *notAnEntry = new termtest::CMemModule({});
  EXPECT_EQ(to->CopyFrom(static_cast<IExchangeData *>(notAnEntry)), E_FAIL);
  notAnEntry->Release();
  CLSID id{};
  ASSERT_EQ(to->GetClassID(&id), S_OK);
  // GetClassID names the class of the entry object itself, not the module id in its clsid field,
  // which is kBook here.
  EXPECT_TRUE(IsEqualGuid(id, CLSID_iDataSource));
  to->Release();
}

TEST(TermEntryStorage, TermInformationSettingsRoundTrip) {
  qvtest::Ptr<IQVXmlDocument> doc;
  qvtest::Ptr<IQVXmlNode> book;
  ASSERT_EQ(checktest::SettingsNode("<book/>", &doc, &book), S_OK);
  iDataSource saved;
  saved.info.options = CTermViewConfig::kNoReminder;
  saved.info.AddPair(u"Entry", u"Definition");
  saved.info.AddPair(u"Target", u"Note");
  CExchangeList none;
  ASSERT_EQ(saved.WriteSettings(doc, book, none), S_OK);
  // The second write has to replace what the first one stored; if it appended, four pairs would be
  // read back below instead of two.
  ASSERT_EQ(saved.WriteSettings(doc, book, none), S_OK) << "written again over the first";
  iDataSource loaded;
  // A pair from before the reading, to show that ReadSettings replaces the list and does not add
  // to it.
  loaded.info.AddPair(u"Old", u"Gone");
  loaded.ReadSettings(book);
  EXPECT_EQ(loaded.info.options, CTermViewConfig::kNoReminder);
  ASSERT_EQ(loaded.info.PairCount(), 2u);
  EXPECT_EQ(Narrow(loaded.info.Category(0)), "Entry");
  EXPECT_EQ(Narrow(loaded.info.Name(1)), "Note");

  qvtest::Ptr<IQVXmlDocument> doc2;
  qvtest::Ptr<IQVXmlNode> bare;
  ASSERT_EQ(checktest::SettingsNode("<book>plain.csv</book>", &doc2, &bare), S_OK);
  // The same object is read again on purpose: its two pairs must vanish, or the choices of one
  // book would carry over to the next.
  loaded.ReadSettings(bare);
  EXPECT_EQ(loaded.info.PairCount(), 0u) << "a record without \"info\" has no choice";
}

// A connection text with a password, in each form the modules know (as older settings hold
// them): the book's stored command and the check's trace leave it out; the home and the log
// hold it nowhere, in the clear or scrambled.
TEST(TermEntryStorage, NeitherTheStoredCommandNorTheTraceHoldsThePassword) {
  const std::u16string password = u"Qx7-term-secret";
  for (const std::u16string &connection : secrettest::ConnectionTexts(password)) {
    SCOPED_TRACE(qv::ToUtf8(connection));
    qvtest::Ptr<IQVXmlDocument> doc;
    qvtest::Ptr<IQVXmlNode> book;
    ASSERT_EQ(checktest::SettingsNode("<book/>", &doc, &book), S_OK);
    iDataSource saved;
    saved.clsid = kBook;
    saved.SetConnection(connection.c_str());
    CExchangeList none;
    ASSERT_EQ(saved.WriteSettings(doc, book, none), S_OK);
    // Writes the record under the home folder, so the sweep at the end of the round covers the
    // stored book as well.
    ASSERT_TRUE(secrettest::SaveDocumentTo(doc, qvtest::HomeFolder("termbooks") / "book.xml"));
    iDataSource loaded;
    loaded.ReadSettings(book);
    // Compares with the text cut by ConnectionWithoutPasswords, so everything but the password has
    // to survive the round trip.
    EXPECT_EQ(qv::ToUtf8(loaded.Connection()), qv::ToUtf8(ConnectionWithoutPasswords(connection)));

    CExchangeList modules;
    auto *m = new termtest::CMemModule({{u"term", u"translation"}, {u"book", u"Buch"}});
    modules.Add(m, kBook);
    m->Release();
    CDataSources table;
    auto *entry = new iDataSource;
    entry->clsid = kBook;
    entry->state = 3;
    entry->SetConnection(connection.c_str());
    entry->SetField(iDataSource::F_SRC, u"term");
    entry->SetField(iDataSource::F_DST, u"translation");
    table.Add(entry);
    auto *host = new CTraceHost(false);
    table.TraceTable(modules, static_cast<ILogFile *>(host));
    // Makes sure the command line was written at all; with an empty trace the next check would
    // pass without showing anything.
    EXPECT_NE(host->lines.find("command: "), std::string::npos);
    EXPECT_FALSE(secrettest::HoldsSecret(qv::FromUtf8(host->lines), password)) << host->lines;
    host->Release();
    // Comparing with an empty list, not a count, makes a failure print which files hold the
    // password. The sweep runs in each round, so a find is reported with its connection text.
    EXPECT_EQ(secrettest::FilesHoldingSecret(qvtest::Home(), password), std::vector<std::string>{});
  }
}

// WriteBooks replaces the book children and leaves other elements alone. Configurations go by
// position, and positions shift when a word list is skipped: "second.csv" is entry 2 in the table
// but the second stored book, so its flags 0x19 come back at index 1.
TEST(TermEntryStorage, BooksAndTheirOwnConfigurationsUnderWordbooks) {
  qvtest::Ptr<IQVXmlDocument> doc;
  qvtest::Ptr<IQVXmlNode> wordbooks;
  ASSERT_EQ(checktest::SettingsNode("<wordbooks><book>stale.csv</book><keep/></wordbooks>", &doc, &wordbooks), S_OK);
  CExchangeList modules;
  AddModule(modules, kWordList, {}, true);
  CDataSources table;
  for (const char16_t *connection : {u"first.csv", u"words", u"second.csv"}) {
    auto *entry = new iDataSource;
    entry->SetConnection(connection);
    // The first letter picks the module: "words" is the only connection starting with 'w' and
    // becomes the word list.
    entry->clsid = connection[0] == u'w' ? kWordList : kBook;
    table.Add(entry);
  }
  CBookConfigurations configs;
  configs.GetConfig(2, true)->source.SetFlags(0x19);
  ASSERT_EQ(table.WriteBooks(doc, wordbooks, modules, &configs), S_OK);

  CDataSources loaded;
  CBookConfigurations loadedConfigs;
  loaded.ReadBooks(wordbooks, &loadedConfigs, nullptr, 1033, 1031);
  ASSERT_EQ(loaded.Count(), 2u) << "the word list is not stored, the stale book is gone";
  EXPECT_EQ(Narrow(loaded[0]->Connection()), "first.csv");
  EXPECT_EQ(Narrow(loaded[1]->Connection()), "second.csv");
  // The languages 1033 and 1031 passed to ReadBooks do not override a record that was stored with
  // 0.
  EXPECT_EQ(loaded[1]->sLCID, 0) << "stored as it was";
  // With false GetConfig creates nothing, so a non-null result shows that the reading itself made
  // the configuration, even for a book that had none when written.
  ASSERT_NE(loadedConfigs.GetConfig(0, false), nullptr) << "every book read gets its configuration";
  EXPECT_EQ(loadedConfigs.GetConfig(0, false)->source.Flags(), 0u);
  ASSERT_NE(loadedConfigs.GetConfig(1, false), nullptr);
  EXPECT_EQ(loadedConfigs.GetConfig(1, false)->source.Flags(), 0x19u) << "the third entry was the second book";
  qvtest::Ptr<IQVXmlNode> keep;
  // Assigned straight to p, so keep takes over the returned pointer without adding a reference.
  keep.p = FindChildElement(wordbooks, nullptr, u"keep", nullptr, nullptr, nullptr);
  EXPECT_NE(keep.p, nullptr) << "other children stay";

  CDataSources common;
  common.ReadBooks(wordbooks, nullptr, nullptr, 0, 0);
  EXPECT_EQ(common.Count(), 2u) << "without per-book configurations";
}

}  // namespace
