// Term data sources: field splitting, case and prohibited values, language use, loading
// an in-memory term book into the term table, its sort order and the term look-ups.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "datasources.h"
#include "termfakes.h"

using termtest::CFakeLanguage;
using termtest::CMemModule;
using termtest::CRows;

namespace {

// Takes an explicit length because split terms come as pointer plus length. Each code unit gives
// exactly one character, with '?' for anything from 0x80 up, so a surrogate pair shows as two.
std::string Narrow(const WCHAR *s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
  return out;
}
std::string Narrow(const WCHAR *s) { return Narrow(s, termtest::Len16(s)); }

TEST(TermFields, SplittingAtTheSeparator) {
  const struct {
    const char *name;
    std::u16string value;
    WCHAR separator;
    const char *terms;
  } cases[] = {
      {"blanks after a separator skipped, before it kept", u"a; b ;c", u';', "[a][b ][c]"},
      {"nothing after the last separator", u"a;", u';', "[a]"},
      {"an empty part between two separators", u"a;;b", u';', "[a][][b]"},
      {"no separator: one term", u"a; b", 0, "[a; b]"},
      {"empty value: no term", u"", u';', ""},
      {"line breaks skipped after a separator", u"a;\r\n\tb", u';', "[a][b]"},
  };
  for (const auto &c : cases) {
    tArr<LEN_STR> parts;
    // A separator of 0 turns splitting off, so "a; b" stays one term.
    UINT n = SplitTerms(c.value.c_str(), static_cast<UINT>(c.value.size()), c.separator, parts);
    std::string out;
    // The brackets make empty parts and kept blanks visible: "a; b ;c" becomes "[a][b ][c]", and
    // "a;;b" shows its middle part as "[]".
    for (UINT i = 0; i < n; ++i) out += "[" + Narrow(parts[i].text, parts[i].length) + "]";
    EXPECT_EQ(out, c.terms) << c.name;
  }
}

TEST(TermFields, CaseAndProhibitedValues) {
  const struct {
    std::u16string value;
    // Three answers are told apart: 1 for a number other than zero or a form of true, 0 for other
    // text, and -1 for an empty value, which says nothing about case. "trueX" gives 0, so a mere
    // prefix is not enough.
    int expected;
  } cases[] = {{u"0", 0}, {u"2", 1}, {u"10", 1}, {u"T", 1}, {u"TR", 1}, {u"True", 1},
               {u"yes", 0}, {u"trueX", 0}, {u"", -1}};
  for (const auto &c : cases)
    EXPECT_EQ(CaseValue(c.value.c_str(), static_cast<UINT>(c.value.size())), c.expected) << Narrow(c.value.c_str());
  EXPECT_FALSE(SameText(u"x", 1, u"X")) << "case matters";
  EXPECT_FALSE(SameText(u"X ", 2, u"X")) << "the length must agree";
  EXPECT_TRUE(SameText(u"X", 1, u"X"));
  EXPECT_TRUE(SameText(u"", 0, u"")) << "an empty value marks empty fields";
}

TEST(TermFields, LanguagesOfAnEntry) {
  iDataSource e;
  EXPECT_TRUE(e.IsUsable(2055, 1031)) << "0 and 0: every pair";
  e.sLCID = 1031;
  // 2055 (0x0807) and 1031 (0x0407) share the primary language 7 and differ only in the
  // sublanguage. The entry is still refused, so the whole LCID has to agree.
  EXPECT_FALSE(e.IsUsable(2055, 1033));
  EXPECT_TRUE(e.IsUsable(1031, 1033));
  e.state = 1;
  EXPECT_FALSE(e.IsUsable(1031, 1033)) << "module not present";
}

// The common configuration for every index and code but the books' own ones.
class CConfigs : public vGetConfig {
 public:
  CBookConfiguration *ConfigAt(UINT index) override { return index == 0 ? &common : nullptr; }
  // Records the code before answering, so a test can see which configuration the loader asked for
  // last. The answer is never null: a code without a configuration of its own in books falls back
  // to common.
  CBookConfiguration *ConfigByCode(DWORD code) override {
    codes.push_back(code);
    CBookConfiguration *own = books.GetConfigByCode(code, false);
    return own ? own : &common;
  }
  CBookConfiguration common;
  CBookConfigurations books;
  std::vector<DWORD> codes;
};

class CLog : public vTermLog {
 public:
  // Puts a line end after each message, so comparing the whole string also catches a message too
  // many or one in the wrong order.
  void Message(const WCHAR *text) override { lines += Narrow(text) + "\n"; }
  std::string lines;
};

// The link between entries and modules: AddModule registers the fake module under this id and
// AddEntry puts the same id into clsid. An entry with another id finds no module.
const GUID kModule = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

// Source and target sides with fake languages (en-US 1033 and de-DE 1031).
struct CTermBook : ::testing::Test {
  // The languages are members, not heap objects, so the fixture takes a reference on each and
  // holds it throughout. The parsers are set here because Load and Find both work through the two
  // indexes.
  CTermBook() {
    source.locale = 1033;
    target.locale = 1031;
    source.AddRef();
    target.AddRef();
    sourceIndex.SetParser(&source);
    targetIndex.SetParser(&target);
  }
  // The destructor body runs before any member is destroyed, so the modules are let go while the
  // table, the configurations and the languages still exist.
  ~CTermBook() override { modules.Clear(); }
  void AddModule(const CRows &rows) {
    auto *m = new CMemModule(rows);
    modules.Add(m, kModule);
    // Gives up the reference that came with new. From here on the list alone keeps the module
    // alive, until Clear.
    m->Release();
  }
  // Maps the entry's fields to the column names that the rows of AddModule carry in their first
  // line. Columns may be absent there: several tests give only "term" and "translation". The
  // returned pointer is for changing the entry before Load; the table keeps the entry.
  iDataSource *AddEntry(LONG sLCID = 0) {
    auto *e = new iDataSource;
    e->clsid = kModule;
    e->SetConnection(u"C:\\terms\\list.csv?dr=1");
    e->SetField(iDataSource::F_SRC, u"term");
    e->SetField(iDataSource::F_DST, u"translation");
    e->SetField(iDataSource::F_SRC_CS, u"case");
    e->SetField(iDataSource::F_PROH, u"status");
    // F_PROH names the column and F_PROHV the value to look for in it: a record whose "status" is
    // "forbidden" gets flag 8, and an empty status leaves the flag clear.
    e->SetField(iDataSource::F_PROHV, u"forbidden");
    e->sLCID = sLCID;
    table.Add(e);
    return e;
  }
  void Load() {
    CEnumBehaviourConfigSource s(configs);
    CEnumBehaviourConfigTarget t(configs);
    // Both chains are built from the configurations before LoadTerms uses the indexes. A test that
    // changes configurations or entries for the load must do so before calling Load.
    sourceIndex.BuildChain(s);
    targetIndex.BuildChain(t);
    table.LoadTerms(sourceIndex, targetIndex, &source, &target, modules, configs, &log);
  }
  // Writes each row as "source=target/flags/entry;" in table order. The cast to int shows a row
  // that belongs to no entry as -1 instead of 4294967295.
  std::string Rows() {
    std::string out;
    for (UINT r = 0; r < table.RowCount(); ++r)
      out += Narrow(table.SourceText(r)) + "=" + Narrow(table.TargetText(r)) + "/" + std::to_string(table.Flags(r)) +
             "/" + std::to_string(static_cast<int>(table.EntryIndex(r))) + ";";
    return out;
  }
  // The first term found in a source segment: "position:words:first row's source".
  std::string Find(const std::u16string &text) {
    // The vector starts zeroed and is two elements longer than the text, so class 0 follows the
    // last character and a word at the very end of the segment is closed.
    std::vector<DWORD> c(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) c[i] = CFakeLanguage::ClassOf(text[i]);
    CEnumBehaviourConfigSource s(configs);
    // Fills exact and lower from the segment; FindBestTerm then works on these two tables and no
    // longer on the text.
    sourceIndex.LookupSegment(text.c_str(), static_cast<UINT>(text.size()), c.data(), exact, lower, s);
    tArr<_RANGE> ranges;
    UINT count = 0, words = 0;
    UINT p = table.FindBestTerm(true, 0, exact, lower, exact.EntryCount(), ranges, &count, &words);
    // The word count decides, not the position: 0 is a valid position, as in "print a page", where
    // the term is found at word 0.
    if (!words) return "none";
    // A range holds row numbers of the table, so its first row leads back to the term's text. "the
    // print server is down" gives "1:2:print server": word 1, two words long.
    return std::to_string(p) + ":" + std::to_string(words) + ":" + Narrow(table.SourceText(ranges[0].first));
  }
  CFakeLanguage source, target;
  CTermWordIndex sourceIndex, targetIndex;
  CExchangeList modules;
  CConfigs configs;
  CLog log;
  CDataSources table;
  CTermVarianten exact, lower;
};

// Follows five records through loading. "a; b" is split at the entry's separator into two rows
// that share target and flags, 9 being 8 for prohibited plus 1 for the source's case. "..."
// contains no word and is logged, while a record with an empty source or target is dropped without
// a message.
TEST_F(CTermBook, RecordsBecomeRowsWithTheirFlags) {
  AddModule({{u"term", u"translation", u"case", u"status"},
             {u"print server", u"Druckserver", u"", u""},
             {u"a; b", u"x", u"1", u"forbidden"},
             {u"...", u"y", u"", u""},
             {u"", u"z", u"", u""},
             {u"c", u"", u"", u""}});
  AddEntry();
  Load();
  EXPECT_EQ(Rows(), "print server=Druckserver/0/0;a=x/9/0;b=x/9/0;");
  EXPECT_EQ(log.lines, "source term skipped (...)\n");
}

TEST_F(CTermBook, EntriesAndLanguages) {
  AddModule({{u"term", u"translation"}, {u"book", u"Buch"}});
  AddEntry();
  AddEntry(1031);  // not for an en-US source
  AddEntry();
  Load();
  // The second number is the entry's index in the list, not a count of loaded entries: entry 1 is
  // passed over, and the row of the third entry still says 2.
  EXPECT_EQ(Rows(), "book=Buch/0/0;book=Buch/0/2;");
  // Compares the pointers, not the characters. Two entries delivering the same record must share
  // one stored text.
  EXPECT_EQ(table.SourceText(0), table.SourceText(1)) << "texts are interned";
  EXPECT_EQ(table.SourceWords(0), table.SourceWords(1)) << "word sequences are interned";
  EXPECT_EQ(table.SourceLanguage(), 1033);
  // The name is what remains of "C:\\terms\\list.csv?dr=1" without the folder and the part from
  // the question mark on. The label passed in is not used, since the row has an entry.
  EXPECT_EQ(Narrow(table.EntryName(0, u"word list")), "list.csv");
}

TEST_F(CTermBook, BooksFromIndex32OnUseTheCommonConfiguration) {
  AddModule({{u"term", u"translation"}, {u"book", u"Buch"}});
  // State 0 switches an entry off, so of the 34 entries only the last, index 33, is loaded. 33
  // modulo 32 is 1, which is why book 1 gets a configuration below: an index that wrapped round
  // would pick it up.
  for (int i = 0; i < 34; ++i) AddEntry()->state = i == 33 ? 3 : 0;
  configs.books.GetConfig(1, true);  // book 1's own: never for book 33
  Load();
  ASSERT_FALSE(configs.codes.empty());
  // Code 0 stands for no book of its own, and ConfigByCode answers it with the common
  // configuration.
  EXPECT_EQ(configs.codes.back(), 0u);
  EXPECT_EQ(Rows(), "book=Buch/0/33;");
  EXPECT_EQ(configs.books.GetConfig(33, true), nullptr);
}

TEST_F(CTermBook, SortAndLookups) {
  AddModule({{u"term", u"translation", u"case"},
             {u"print server", u"Druckserver", u""},
             {u"print", u"drucken", u""},
             {u"Print", u"Drucken", u"1"},
             {u"queue manager", u"Warteschlangenverwaltung", u""},
             {u"queue manager tool", u"Werkzeug", u""},
             {u"disk", u"Platte", u""},
             {u"disk space monitor", u"Speicherplatzmonitor", u""}});
  AddEntry();
  Load();
  // The look-ups return ranges of neighbouring rows, so the rows of one term have to lie together
  // before Find is called.
  table.SortBySource();
  for (UINT r = 1; r < table.RowCount(); ++r) {
    // Word sequences are interned, so equal pointers mean the same words. Among such rows the
    // flags must rise, which puts rows without flags first.
    if (table.SourceWords(r) == table.SourceWords(r - 1)) {
      EXPECT_LE(table.Flags(r - 1), table.Flags(r));
    }
  }
  EXPECT_EQ(Find(u"the print server is down"), "1:2:print server");
  EXPECT_EQ(Find(u"print a page"), "0:1:print");
  // "queue" begins two terms, but neither "queue manager" nor "queue manager tool" occurs in full,
  // so nothing is reported.
  EXPECT_EQ(Find(u"a queue of jobs"), "none") << "only the first word of a term";
  EXPECT_EQ(Find(u"the queue manager window"), "1:2:queue manager")
      << "the shorter term when the longer one does not occur";
  EXPECT_EQ(Find(u"disk space left"), "0:1:disk")
      << "a term found before the words of a longer one run out is kept";
}

TEST(TermEntryName, FileNameOfTheConnection) {
  CDataSources table;
  auto *e = new iDataSource;
  // A connection without a folder or a question mark is its own name.
  e->SetConnection(u"plain");
  table.Add(e);
  const WCHAR w[] = u"w";
  PTERMWORD words[] = {w};
  table.AppendRow(0, words, 1, words, 1, u"w", 1, u"w", 1, nullptr, 0);
  // An entry index of -1 marks a row that came from no data source, and EntryName then returns the
  // label given by the caller.
  table.AppendRow(static_cast<UINT>(-1), words, 1, words, 1, u"w", 1, u"w", 1, nullptr, 0);
  EXPECT_EQ(Narrow(table.EntryName(0, u"list")), "plain");
  EXPECT_EQ(Narrow(table.EntryName(1, u"list")), "list");
}

// An allocator that always fails, to drive the parser into its out-of-memory path. The IUnknown
// methods are forwarded to bUnk because both bases declare them and one set has to serve both.
class CFailingMalloc final : public bUnk, public IMalloc {
 public:
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  void *Alloc(SIZE_T) override { return nullptr; }
  void *Realloc(void *, SIZE_T) override { return nullptr; }
  void Free(void *) override {}
  SIZE_T GetSize(void *) override { return 0; }
  int DidAlloc(void *) override { return 0; }
  void HeapMinimize() override {}
};

TEST(TermDefaultParser, MeasuresToTheZeroAndReportsNoMemory) {
  IParseTable *parser = NewDefaultParser();
  ASSERT_NE(parser, nullptr);
  iMallocHeap *heap = new iMallocHeap;
  DWORD *classes = nullptr;
  ULONG count = 0;
  // A length of -1 makes the parser measure up to the terminating zero: "ab c" counts 4.
  ASSERT_EQ(parser->ClassifyText(u"ab c", -1, heap, &classes, &count), S_OK);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(classes[0], 4u);
  EXPECT_EQ(classes[2], 0u);
  // Index 4 lies one past the four characters: the array has a closing element of class 0 that the
  // count leaves out.
  EXPECT_EQ(classes[4], 0u);
  heap->Free(classes);
  // Letters of every script are letters: a term with an umlaut, a Cyrillic or a Japanese one.
  ASSERT_EQ(parser->ClassifyText(u"\u00FC \u0416 \u65E5 1", -1, heap, &classes, &count), S_OK);
  // Each of the three letters is one UTF-16 unit, so letters and digit sit at 0, 2, 4 and 6 with
  // blanks between. The digit gets class 0 here, like a blank.
  ASSERT_EQ(count, 7u);
  EXPECT_EQ(classes[0], 4u);
  EXPECT_EQ(classes[2], 4u);
  EXPECT_EQ(classes[4], 4u);
  EXPECT_EQ(classes[6], 0u);
  heap->Free(classes);
  CFailingMalloc failing;
  // The pointer still holds the address of the freed array. Without this reset the null check
  // after the failing call would prove nothing.
  classes = nullptr;
  EXPECT_EQ(parser->ClassifyText(u"ab", 2, &failing, &classes, &count), E_OUTOFMEMORY);
  EXPECT_EQ(classes, nullptr);
  DWORD v = 0;
  EXPECT_EQ(parser->GetLocaleInt(1, &v), E_NOTIMPL);
  heap->Release();
  parser->Release();
}

}  // namespace

namespace {

// A source that offers the learning sink, or a module whose sources offer nothing.
class CSink final : public bUnk, public IRelationsTerminology {
 public:
  // Keeps the plain pointer without a reference; the test has to hold the object for as long as
  // sinks and modules exist.
  explicit CSink(IUnknown *o) : object(o) {}
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  // The check only hands the term list on (and counts its references): a plain object stands
  // in for the record set.
  HRESULT GetTermList(IRecordSetQV **out) override {
    *out = reinterpret_cast<IRecordSetQV *>(object);
    // The caller receives a reference of its own and has to release it. Only the IUnknown methods
    // may be called through the cast pointer, as the object implements nothing of a record set.
    object->AddRef();
    return S_OK;
  }
  HRESULT GetRelations(IRecordSetQV **out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  IUnknown *object;
};
class CSinkModule final : public bUnk, public IExchangeData {
 public:
  CSinkModule(bool offers, IUnknown *o) : offersSink(offers), object(o) {}
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  HRESULT OpenSource(const WCHAR *, REFIID riid, void **out) override {
    *out = nullptr;
    // Only a request for the learning sink is answered, and only by a module set up to offer it.
    // The null written before makes every refusal leave a defined result.
    if (!offersSink || !IsEqualGuid(riid, IID_IRelationsTerminology)) return E_NOINTERFACE;
    *out = static_cast<IRelationsTerminology *>(new CSink(object));
    return S_OK;
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  bool offersSink;
  IUnknown *object;
};

// Three entries are asked in turn: the first one's module refuses, the second is switched off by
// its state although its module would answer, and the third delivers the object.
TEST(TermLearningSink, AsksEveryUsableEntryInListOrder) {
  const GUID plain = {1, 0, 0, {0}}, offering = {2, 0, 0, {0}};
  bUnk *object = new bUnk;
  CExchangeList modules;
  auto *a = new CSinkModule(false, object);
  auto *b = new CSinkModule(true, object);
  modules.Add(a, plain);
  modules.Add(b, offering);
  a->Release();
  b->Release();
  CDataSources table;  // no rows loaded: the entries are asked all the same
  for (const GUID *id : {&plain, &offering, &offering}) {
    auto *e = new iDataSource;
    e->clsid = *id;
    table.Add(e);
  }
  table[1]->state = 1;  // not usable: the third entry answers
  IUnknown *first = nullptr, *second = nullptr;
  EXPECT_EQ(table.GetLearningSink(modules, &first, &second), S_OK);
  EXPECT_EQ(first, static_cast<IUnknown *>(object));
  // The sink's GetRelations fails, yet the call as a whole succeeds: the term list is enough, and
  // the second result stays null.
  EXPECT_EQ(second, nullptr);
  if (first) first->Release();
  table[2]->state = 0;
  // With the third entry off as well, only the first can be asked. Its module offers no sink, so
  // the result is E_NOINTERFACE.
  EXPECT_EQ(table.GetLearningSink(modules, &first, &second), E_NOINTERFACE);
  // The modules hold the object without a reference, so they go first and the object's last
  // reference after them.
  modules.Clear();
  object->Release();
}

}  // namespace

#include <interfaces/learning.h>

namespace {

class CWordSource final : public bUnk, public ILearnTermSource {
 public:
  struct ITEM {
    std::u16string text;
    // The mask tells which parts of an item count: bit 1 the text, bit 2 the value.
    uint32_t mask, value;
  };
  std::vector<ITEM> items;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ILearnTermSource)) {
      *ppv = static_cast<ILearnTermSource *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  HRESULT GetCount(ULONG *count) override {
    *count = static_cast<ULONG>(items.size()) + 1;  // one more than it can give: the loop ends there
    return S_OK;
  }
  HRESULT GetItem(ULONG index, IMalloc *allocator, LEARN_ITEM *item) override {
    // The caller must set size and mask before every call, not once before the loop: the answer
    // overwrites the mask, so after "Quorvix" it is 1 and an unchanged structure would fail here
    // on the next item.
    if (index >= items.size() || item->size != 24 || item->mask != 3) return E_FAIL;
    // The text is allocated with the caller's allocator, so the caller has to free it there.
    termtest::CopyOut(allocator, items[index].text, &item->text, nullptr);
    item->mask = items[index].mask;
    item->options = items[index].value;
    return S_OK;
  }
  HRESULT Reserved1(DWORD, DWORD, void *) override { return E_NOTIMPL; }
  HRESULT Reserved2(DWORD, DWORD, void *) override { return E_NOTIMPL; }
};

TEST_F(CTermBook, WordListsAddRowsOfTheirOwn) {
  Load();
  // Word lists are read while loading: no word is skipped.
  configs.common.source.effectiveMinWordLen = configs.common.target.effectiveMinWordLen = 0;
  auto *words = new CWordSource;
  // The four items cover the mask's cases. "Quorvix" has no valid value and gets the default flags
  // 3, "Xyz" has value 2 and gets 0, "Abc" has value 0 and gets 3. "skipped" lacks the text bit
  // and adds no row, which leaves three.
  words->items = {{u"Quorvix", 1, 0}, {u"Xyz", 3, 2}, {u"skipped", 2, 0}, {u"Abc", 3, 0}};
  EXPECT_EQ(table.AddLearnedWords(static_cast<ILearnTermSource *>(words), &source, &target, sourceIndex, targetIndex, configs.common.source,
                                  configs.common.target),
            3u);
  words->Release();
  auto *list = new termtest::CFakeTable({{u"Alpha"}, {u"..."}});
  // "..." holds no word, so only "Alpha" is added and counted.
  EXPECT_EQ(table.AddTableWords(sourceIndex, targetIndex, static_cast<ITableDataW *>(list), configs.common.source,
                                configs.common.target),
            1u);
  list->Release();
  // A listed word becomes its own translation, and -1 shows that no data source stands behind the
  // row.
  EXPECT_EQ(Rows(), "Quorvix=Quorvix/3/-1;Xyz=Xyz/0/-1;Abc=Abc/3/-1;Alpha=Alpha/3/-1;");
  EXPECT_EQ(Narrow(table.EntryName(0, u"Not to be translated")), "Not to be translated");
}

}  // namespace

namespace {

TEST_F(CTermBook, RowsSharingAText) {
  AddModule({{u"term", u"translation", u"case", u"status"},
             {u"house", u"Haus", u"", u""},
             {u"house", u"Gebaeude", u"", u"forbidden"},
             {u"home", u"Haus", u"", u""}});
  AddEntry();
  Load();
  table.SortBySource();
  UINT row = 0;
  while (row < table.RowCount() && Narrow(table.SourceText(row)) != "house") ++row;
  ASSERT_LT(row, table.RowCount());
  tArr<CDataSources::ADJACENT_ITEM> items;
  tArr<const WCHAR *> names;
  EXPECT_EQ(table.AdjacentTargetsOfSource(row, items, 0, 0, false, &names, u"list"), 2u);
  EXPECT_EQ(Narrow(names[0]), "list.csv");
  // "Gebaeude" carries the prohibited flag and is filtered out, so of the two targets of "house"
  // only "Haus" remains.
  EXPECT_EQ(table.AdjacentTargetsOfSource(row, items, TF_TARGET_PROHIBITED, 0, false, nullptr, u"list"), 1u);
  EXPECT_EQ(Narrow(items[0].text), "Haus");
  EXPECT_EQ(table.AdjacentTargetsOfSource(row, items, 0, 0, true, nullptr, u"list"), 1u) << "the single row only";
  // A row number past the end gives no items instead of reading beyond the table.
  EXPECT_EQ(table.AdjacentTargetsOfSource(99, items, 0, 0, false, nullptr, u"list"), 0u);
  // Neighbours are searched only next to the given row, so rows with the same target must first be
  // brought together. Sorting also moves the rows, hence the new search for "Haus", which "house"
  // and "home" share.
  table.SortByTarget();
  row = 0;
  while (row < table.RowCount() && Narrow(table.TargetText(row)) != "Haus") ++row;
  ASSERT_LT(row, table.RowCount());
  EXPECT_EQ(table.AdjacentSourcesOfTarget(row, items, 0, 0, false, nullptr, u"list"), 2u);
}

}  // namespace

namespace {

TEST_F(CTermBook, EntriesOpenThroughTheirModules) {
  AddModule({{u"term", u"translation"}, {u"book", u"Buch"}});
  AddEntry();
  iDataSource *missing = AddEntry();
  missing->clsid = GUID{9, 9, 9, {9}};
  EXPECT_EQ(table.CanOpenEntry(0, modules), 1);
  EXPECT_EQ(table.CanOpenEntry(1, modules), 0);
  // Index 7 is past the two entries and simply cannot be opened; OpenEntrySource reports the same
  // case as E_NOINTERFACE.
  EXPECT_EQ(table.CanOpenEntry(7, modules), 0);
  void *out = nullptr;
  EXPECT_EQ(table.OpenEntrySource(7, modules, IID_IRecordSetQV, &out), E_NOINTERFACE);
  // One usable entry without a module is enough to make the answer 0.
  EXPECT_EQ(table.AllEntriesOpen(modules), 0);
  missing->state = 1;  // its module is not present: not asked
  EXPECT_EQ(table.AllEntriesOpen(modules), 1);
  table.RemoveModuleEntries(IID_IExchangeData, modules);
  ASSERT_EQ(table.Count(), 1u) << "the listed module's entry is removed";
  // The remaining entry moves up from index 1 to 0, while the pointer to it stays valid.
  EXPECT_EQ(table[0], missing);

  // The result tells whether the connection changed. Only the given number of characters is read,
  // so "a.csvX" with length 5 equals the stored "a.csv", whereas the shorter "a.cs" is a change.
  EXPECT_EQ(missing->SetConnectionText(u"a.csv", 5), 1);
  EXPECT_EQ(missing->SetConnectionText(u"a.csvX", 5), 0) << "the same five characters";
  EXPECT_EQ(missing->SetConnectionText(u"a.cs", 4), 1);
  EXPECT_EQ(Narrow(missing->Connection()), "a.cs");
}

}  // namespace
