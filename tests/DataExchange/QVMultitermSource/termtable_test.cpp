// The MultiTerm module's entry texts, term table and term filters in-process, with the XML
// document and script filter modules of the build: concepts given as texts, no database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <interfaces/xmldom.h>

#include "automation/dispargs.h"
#include "bigtable.h"
#include "concept.h"
#include "filtered.h"
#include "objects/alloc.h"
#include "resources.h"
#include "source.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"

namespace {

// Concept texts as a record set: column 0 the position, column 1 the text.
class CConceptTexts final : public bUnk, public IRecordSetQV {
 public:
  // One record that owns its two texts, so it outlives changes to the set's position. Field
  // numbers other than 0 and 1 fail.
  class CText final : public bUnk, public IRecordQV {
   public:
    CText(std::u16string id, std::u16string text) : id(std::move(id)), text(std::move(text)) {}
    HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    QV_UNK_FORWARD(bUnk)
    HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **out, ULONG *length) override {
      if (field != 0 && field != 1) return E_FAIL;
      return HandOut(field == 0 ? id : text, allocator, out, length);
    }
    HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_NOTIMPL; }
    std::u16string id, text;
  };
  // `counted`: what the count answers (a failure: a source without a result, whose
  // records may still answer).
  explicit CConceptTexts(std::vector<std::u16string> texts, HRESULT counted = S_OK)
      : texts(std::move(texts)), counted(counted) {}
  HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetFieldName(LONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  // A failing count always comes with 0, whatever texts the set holds, so a caller that looks at
  // the number alone sees an empty source; only the result tells the two apart.
  HRESULT GetRecordCount(ULONG *count) override {
    *count = counted == S_OK ? ULONG(texts.size()) : 0;
    return counted;
  }
  HRESULT MoveTo(ULONG position) override {
    at = position;
    return S_OK;
  }
  HRESULT GetRecord(IRecordQV **) override { return E_NOTIMPL; }
  // Disregards `counted`, so records can be read even when the count has failed. The id made from
  // the position is a digit for the first ten texts only, which does no harm: the tables built
  // here take their TermID from the c element inside the text, as the test with 700 concepts
  // shows.
  HRESULT GetNextRecord(IRecordQV **record) override {
    if (at >= texts.size()) return E_FAIL;
    *record = new CText(std::u16string(1, WCHAR(u'0' + at)), texts[at]);
    ++at;
    return S_OK;
  }

 private:
  std::vector<std::u16string> texts;
  HRESULT counted;
  size_t at = 0;
};

// A term table over entry texts, for the languages given.
iBigTable *TableOf(const std::vector<std::u16string> &texts, const WCHAR *source, const WCHAR *target) {
  // Only the names and languages are filled in; the records come from memory. The 1 given to
  // LoadRecords is the column that holds the concept text. The records are released straight after
  // loading, while the table goes to the caller, who releases it.
  BIGTABLE_INPUTS inputs;
  inputs.termbase = u"in-memory";
  inputs.sourceLanguage = source;
  inputs.targetLanguage = target;
  auto *table = new iBigTable(inputs);
  auto *records = new CConceptTexts(texts);
  table->LoadRecords(records, 1);
  records->Release();
  return table;
}

// The header and every row, cells joined by "|".
std::vector<std::u16string> Dump(ITableDataW *table) {
  int columns = 0, rows = 0;
  table->GetSize(&columns, &rows);
  std::vector<std::u16string> out;
  // Row -1 stands for the header, which puts the titles in the first line of the result. At most
  // 50 rows are written, so a test with more has to read the cells itself.
  for (int r = -1; r < rows && r < 50; ++r) {
    std::u16string line;
    for (int c = 0; c < columns; ++c) {
      if (c) line += u'|';
      line += r < 0 ? table->GetColumnTitle(c) : table->GetText(c, r);
    }
    out.push_back(line);
  }
  return out;
}

// Builds one term group, with a description only when a field name is given; a value must then be
// given too. Texts go in unescaped, so callers pass words without markup characters.
std::u16string Term(const WCHAR *text, const WCHAR *field = nullptr, const WCHAR *value = nullptr) {
  std::u16string out = u"<tG><t>" + std::u16string(text) + u"</t>";
  if (field) out += u"<dG><d type=\"" + std::u16string(field) + u"\">" + value + u"</d></dG>";
  return out + u"</tG>";
}

// The code serves as both lang and type, which makes the column title the same whichever attribute
// is read. `before` lands ahead of the l element, for fields that belong to the language and not
// to a term.
std::u16string Language(const WCHAR *code, const std::u16string &terms, const std::u16string &before = u"") {
  return u"<lG>" + before + u"<l lang=\"" + code + u"\" type=\"" + code + u"\"/>" + terms + u"</lG>";
}

// The id ends up in the c element, from where it reaches the TermID column of every row of the
// entry.
std::u16string Concept(const WCHAR *id, const std::u16string &groups) {
  return u"<cG><c>" + std::u16string(id) + u"</c>" + groups + u"</cG>";
}

// COM is started once for the suite and ended after its last test, so whatever a test creates has
// to be released within that test.
class MultitermTermTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitialize(nullptr); }
  static void TearDownTestSuite() { CoUninitialize(); }
};

// The second language varies slowest: two English and three German terms give 2 x 3 = 6 rows, with
// s1 and s2 both written against t1 before t2 begins. The two sides are not treated alike. An
// entry lacking terms in the first language gives no row, while one lacking the second gives a row
// with an empty cell, "2|x|". Columns are made only for what the entries contain, so without any
// German group there is no "de" column.
TEST_F(MultitermTermTable, ConceptsSpreadIntoTheCrossProductOfTheirTerms) {
  const std::u16string s12 = Language(u"en", Term(u"s1") + Term(u"s2"));
  const std::u16string t123 = Language(u"de", Term(u"t1") + Term(u"t2") + Term(u"t3"));
  struct Case {
    const char *name;
    std::vector<std::u16string> concepts;
    const WCHAR *source, *target;
    std::vector<std::u16string> rows;
  } cases[] = {
      {"two by three, in the order of the second language",
       {Concept(u"7", s12 + t123)},
       u"en",
       u"de",
       {u"TermID|en|de", u"7|s1|t1", u"7|s2|t1", u"7|s1|t2", u"7|s2|t2", u"7|s1|t3", u"7|s2|t3"}},
      {"a first language without terms gives no row",
       {Concept(u"1", Language(u"en", u"") + t123), Concept(u"2", Language(u"en", Term(u"x")))},
       u"en",
       u"de",
       {u"TermID|en|de", u"2|x|"}},
      {"languages not asked for are left out",
       {Concept(u"3", Language(u"fr", Term(u"f")) + s12)},
       u"en",
       u"de",
       {u"TermID|en", u"3|s1", u"3|s2"}},
      {"both codes empty: every language is crossed",
       {Concept(u"4", Language(u"en", Term(u"a")) + Language(u"de", Term(u"b")) +
                          Language(u"fr", Term(u"c1") + Term(u"c2")))},
       u"",
       u"",
       {u"TermID|en|de|fr", u"4|a|b|c1", u"4|a|b|c2"}},
      {"a entry field and a language field reach every row of the entry",
       {Concept(u"5", u"<dG><d type=\"Note\">n</d></dG>" +
                          Language(u"en", Term(u"s1") + Term(u"s2"), u"") +
                          u"<lG><l lang=\"de\"/><dG><d type=\"Gender\">f</d></dG>" + Term(u"t1") + u"</lG>")},
       u"en",
       u"de",
       {u"TermID|Term/Note|en|de|de/Gender", u"5|n|s1|t1|f", u"5|n|s2|t1|f"}},
  };
  for (const Case &c : cases) {
    iBigTable *table = TableOf(c.concepts, c.source, c.target);
    EXPECT_EQ(Dump(table), c.rows) << c.name;
    table->Release();
  }
}

// The rows of a further term start as copies of the rows of the terms before it: what those
// terms had of their own is not the new term's.
TEST_F(MultitermTermTable, ASecondTermDoesNotShowTheFieldsOfTheFirst) {
  // Here the row of t2 begins as a copy of "9|s|t1|first". The shared "s" has to stay, while the
  // definition of t1 must be cleared, giving "9|s|t2|".
  const std::u16string entry =
      Concept(u"9", Language(u"en", Term(u"s")) + Language(u"de", Term(u"t1", u"Definition", u"first") + Term(u"t2")));
  iBigTable *table = TableOf({entry}, u"en", u"de");
  EXPECT_EQ(Dump(table), (std::vector<std::u16string>{u"TermID|en|de|de/Definition", u"9|s|t1|first", u"9|s|t2|"}));
  table->Release();
  // In the first language every new row starts empty.
  const std::u16string first = Concept(u"8", Language(u"en", Term(u"s1", u"Definition", u"one") + Term(u"s2")));
  table = TableOf({first}, u"en", u"de");
  EXPECT_EQ(Dump(table), (std::vector<std::u16string>{u"TermID|en|en/Definition", u"8|s1|one", u"8|s2|"}));
  table->Release();
}

TEST_F(MultitermTermTable, ColumnsKeepTheOrdinalTheyWereMadeWith) {
  // "de" is made as the second language of the first entry and stays ordinal 1 when it
  // comes first in the second entry.
  iBigTable *table = TableOf({Concept(u"1", Language(u"en", Term(u"a")) + Language(u"de", Term(u"b"))),
                              Concept(u"2", Language(u"de", Term(u"c")) + Language(u"en", Term(u"d")))},
                             u"", u"");
  // Column 0 is TermID, followed by "en" and "de" in the order they were first met. Ordinals count
  // languages from 0, so column 2 has ordinal 1. The column list of a language begins with the
  // entry columns, which is why 0 is in every answer, even for a language the table does not have.
  CBigTable &data = table->Data();
  ASSERT_EQ(data.ColumnCount(), 3);
  EXPECT_EQ(data.Def(2).ordinal, 1);
  EXPECT_EQ(data.LanguageColumns(u"de"), (std::vector<int>{0, 2}));
  EXPECT_EQ(data.LanguageColumns(u"en"), (std::vector<int>{0, 1}));
  EXPECT_EQ(data.LanguageColumns(u"xx"), (std::vector<int>{0})) << "no such language: the entry columns";
  // Past the end.
  EXPECT_EQ(table->MoveTo(data.Rows()), S_FALSE);
  IRecordQV *record = nullptr;
  EXPECT_EQ(table->GetRecord(&record), E_FAIL);
  table->Release();
}

// Concept texts come from the termbase: a broken one adds nothing, and an element whose name
// does not fit the walk's buffer is left out with everything in it.
TEST_F(MultitermTermTable, BrokenConceptTextsAddNothing) {
  const std::u16string longName(70, u'x');
  // Both broken texts leave neither row nor column. The first one breaks off inside its term,
  // after an id and a language were already readable, so what had been gathered up to the break
  // must not reach the table.
  iBigTable *table = TableOf({u"<cG><c>1</c><lG><l lang=\"en\"/><tG><t>cut", u"no markup at all",
                              Concept(u"2", u"<" + longName + u">" + Language(u"en", Term(u"hidden")) + u"</" +
                                                longName + u">" + Language(u"en", Term(u"shown")))},
                             u"en", u"");
  EXPECT_EQ(Dump(table), (std::vector<std::u16string>{u"TermID|en", u"2|shown"}));
  table->Release();
}

// Values are taken in the order the entry gives them, and equal texts are one stored copy.
TEST_F(MultitermTermTable, ValuesFollowTheEntrysOrderAndEqualTextsAreOneCopy) {
  // Order within the entry decides what a row gets. The second "Note" of a term overwrites the
  // first. The field "Late" comes after the terms, when the rows of its entry are already made, so
  // it leaves a column with empty cells. Field columns carry their language, so "en/Note" and
  // "de/Note" stay apart and entry 4 has both German cells empty.
  struct Case {
    const char *name;
    std::vector<std::u16string> concepts;
    std::vector<std::u16string> rows;
  } cases[] = {
      {"a field given twice in a term holds its second value",
       {Concept(u"1", Language(u"en", u"<tG><t>a</t><dG><d type=\"Note\">one</d></dG><dG><d type=\"Note\">two</d>"
                                      u"</dG></tG>"))},
       {u"TermID|en|en/Note", u"1|a|two"}},
      {"a entry field behind the languages makes its column but reaches no row",
       {Concept(u"2", Language(u"en", Term(u"b")) + u"<dG><d type=\"Late\">x</d></dG>"),
        Concept(u"3", Language(u"en", Term(u"c")))},
       {u"TermID|en|Term/Late", u"2|b|", u"3|c|"}},
      {"a field of one name has a column in each language",
       {Concept(u"4", Language(u"en", Term(u"d", u"Note", u"n1"))),
        Concept(u"5", Language(u"en", Term(u"e")) + Language(u"de", Term(u"f", u"Note", u"n2")))},
       {u"TermID|en|en/Note|de|de/Note", u"4|d|n1||", u"5|e||f|n2"}},
  };
  for (const Case &c : cases) {
    iBigTable *table = TableOf(c.concepts, u"", u"");
    EXPECT_EQ(Dump(table), c.rows) << c.name;
    table->Release();
  }
  iBigTable *table = TableOf({Concept(u"6", Language(u"en", Term(u"same", u"Note", u"same"))),
                              Concept(u"7", Language(u"en", Term(u"same")))},
                             u"en", u"");
  CBigTable &data = table->Data();
  ASSERT_EQ(data.Rows(), 2u);
  // Compares the cell pointers and not the characters: equal addresses prove that one stored text
  // serves several cells. Column 1 holds the terms and column 2 the Note values, so sharing
  // reaches across rows as well as columns.
  EXPECT_EQ(data.Cell(1, 0), data.Cell(1, 1)) << "one copy for both terms";
  EXPECT_EQ(data.Cell(1, 0), data.Cell(2, 0)) << "and for the field value";
  table->Release();
}

// A termbase's concepts are walked in batches on helper threads; the rows stay in the order of
// the records, across batches, and a broken text among them adds nothing.
TEST_F(MultitermTermTable, RowsOfManyConceptsKeepTheRecordsOrder) {
  constexpr int kConcepts = 700;  // three batches
  std::vector<std::u16string> texts, expected{u"TermID|en"};
  for (int i = 0; i < kConcepts; ++i) {
    const std::u16string id = qv::FromUtf8(std::to_string(i)), word = u"w" + id;
    // Number 300 is cut off after the opening of its language group. It is missing from the
    // expected rows, so the table must have 699 of them, with 299 followed directly by 301.
    if (i == 300) {
      texts.push_back(u"<cG><c>" + id + u"</c><lG>");
      continue;
    }
    texts.push_back(Concept(id.c_str(), Language(u"en", Term(word.c_str()))));
    expected.push_back(id + u"|" + word);
  }
  iBigTable *table = TableOf(texts, u"en", u"");
  int columns = 0, rows = 0;
  table->GetSize(&columns, &rows);
  EXPECT_EQ(rows, kConcepts - 1);
  // Reads the cells one by one because Dump stops after 50 rows.
  std::vector<std::u16string> all{u"TermID|en"};
  for (int r = 0; r < rows; ++r) all.push_back(std::u16string(table->GetText(0, r)) + u"|" + table->GetText(1, r));
  EXPECT_EQ(all, expected);
  table->Release();
}

TEST_F(MultitermTermTable, ASourceWithoutACountLeavesTheTableUnloaded) {
  const std::vector<std::u16string> texts{Concept(u"1", Language(u"en", Term(u"water")))};
  BIGTABLE_INPUTS inputs;
  inputs.termbase = u"in-memory";
  inputs.sourceLanguage = u"en";
  inputs.targetLanguage = u"";
  auto *table = new iBigTable(inputs);
  auto *failing = new CConceptTexts(texts, E_FAIL);
  table->LoadRecords(failing, 1);
  failing->Release();
  // Starts at a value the table cannot return, so the 0 checked below is known to have been
  // written by the failing call.
  ULONG count = 9;
  EXPECT_EQ(table->GetRecordCount(&count), E_FAIL) << "a failed read is not an empty table";
  EXPECT_EQ(count, 0u);
  IQVScriptFilterFactory *factory = nullptr;
  ASSERT_EQ(CreateSiblingObject(IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&factory)), S_OK);
  IRecordSetQV *view = nullptr;
  // Filters need a loaded table. On an unloaded one the call fails and leaves the view null, and
  // it does not pass off an empty view as a result.
  EXPECT_EQ(ApplyTermFilters(static_cast<IRecordSetQV *>(table), factory, u"x.sdltb?spr=true", &view), E_FAIL);
  EXPECT_EQ(view, nullptr);
  // Tried again, the source answering now: the rows are there.
  auto *working = new CConceptTexts(texts);
  // The same table object is loaded a second time. The failed attempt must not have marked it as
  // done, or this call would change nothing and the count below would go on failing.
  table->LoadRecords(working, 1);
  working->Release();
  EXPECT_EQ(table->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(ApplyTermFilters(static_cast<IRecordSetQV *>(table), factory, u"x.sdltb?spr=true", &view), S_OK);
  if (view) view->Release();
  factory->Release();
  table->Release();
}

// The part before the slash tells who owns a field: "Term" for the entry, otherwise a language
// code. A title without a slash is an entry column under its whole name. Each function answers
// with the empty text for a column that is not its own, so "de-DE/Note" asked for "en-US" gives
// nothing.
TEST_F(MultitermTermTable, ColumnNameParts) {
  EXPECT_EQ(ConceptFieldOfColumn(u"Term/Note"), u"Note");
  EXPECT_EQ(ConceptFieldOfColumn(u"TermID"), u"TermID");
  EXPECT_EQ(ConceptFieldOfColumn(u"en-US/Note"), u"");
  EXPECT_EQ(LanguageFieldOfColumn(u"en-US/Note", u"en-US"), u"Note");
  EXPECT_EQ(LanguageFieldOfColumn(u"en-US/", u"en-US"), u"");
  EXPECT_EQ(LanguageFieldOfColumn(u"de-DE/Note", u"en-US"), u"");
}

// ---- entry documents and their language properties ----

TEST_F(MultitermTermTable, ConceptDocumentsLoadWholeOrNotAtAll) {
  CConceptDocument entry;
  const std::u16string text = Concept(u"1", Language(u"en", Term(u"a")));
  ASSERT_EQ(entry.LoadXml(text.c_str(), int(text.size())), S_OK);
  ASSERT_NE(entry.Document(), nullptr);
  std::u16string saved;
  EXPECT_EQ(entry.SaveXml(saved), S_OK);
  EXPECT_EQ(saved.substr(0, 4), u"<cG>") << "no mark, no declaration in front";
  const std::u16string cut = u"<cG><c>1</c><lG>";
  // The object already holds a good entry at this point. A failed load must drop that one as well,
  // so the document is null afterwards and not the previous concept.
  EXPECT_NE(entry.LoadXml(cut.c_str(), int(cut.size())), S_OK);
  EXPECT_EQ(entry.Document(), nullptr) << "no part of a entry that did not load";
  // Saving without a document succeeds and empties the output, which still held the text of the
  // first save.
  EXPECT_EQ(entry.SaveXml(saved), S_OK);
  EXPECT_EQ(saved, u"");

  // What comes before the root element is removed: the byte order mark, any number of <?...?>
  // blocks and the white space between them. A block that is never closed with "?>" is left in
  // place, as "<?a>" shows, though a mark in front of it still goes.
  struct Saved {
    std::u16string buffer, text;
  } texts[] = {
      {u"\uFEFF<?xml version=\"1.0\"?>\r\n\t <cG/>", u"<cG/>"},
      {u"<?a?><?b?> <cG/>", u"<cG/>"},
      {u"<?a>", u"<?a>"},
      {u"\uFEFF<?x>", u"<?x>"},
  };
  for (const Saved &s : texts)
    EXPECT_EQ(ConceptTextOfSaved(s.buffer.data(), s.buffer.size()), s.text) << qv::ToUtf8(s.buffer);
}

// The stream puts a two-byte mark ahead of the text, so four characters make 2 + 8 = 10 bytes.
// Reading 3 bytes gives FF FE and the low byte of '<', which shows that reads may end in the
// middle of a character. Seeking to 1000 stops at 10, from where a read answers S_FALSE, but a
// position that needs more than 32 bits is an error.
TEST_F(MultitermTermTable, TextStreamReadsTheMarkThenTheText) {
  const std::u16string text = u"<a/>";
  auto *stream = new iXMLStream(text.c_str(), ULONG(text.size() * 2));
  BYTE buffer[16] = {};
  ULONG read = 0;
  EXPECT_EQ(stream->Read(buffer, 3, &read), S_OK);
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(buffer[1], 0xFE);
  EXPECT_EQ(buffer[2], BYTE('<'));
  LARGE_INTEGER to{};
  to.QuadPart = 1000;
  ULARGE_INTEGER at{};
  EXPECT_EQ(stream->Seek(to, STREAM_SEEK_SET, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 2u + 8u) << "stops at the end";
  EXPECT_EQ(stream->Read(buffer, 4, &read), S_FALSE);
  to.QuadPart = 0x100000000LL;
  EXPECT_EQ(stream->Seek(to, STREAM_SEEK_SET, &at), E_FAIL);
  void *other = reinterpret_cast<void *>(1);
  EXPECT_EQ(stream->QueryInterface(IID_IUnknown, &other), E_NOINTERFACE);
  stream->Release();
}

TEST_F(MultitermTermTable, LanguagePropertiesOfOneLanguage) {
  CConceptDocument entry;
  // The German group names itself after a term group; the English descriptions of the
  // language level are not the terms'.
  const std::u16string text = Concept(
      u"1", u"<dG><d type=\"Subject\">s</d></dG>" +
                Language(u"en-US", Term(u"water", u"Definition", u"clear") + u"<tG><t>aqua</t><trG><tr type=\"origination\"></tr></trG></tG>",
                         u"<dG><d type=\"Level\">l</d></dG>") +
                u"<lG>" + Term(u"Wasser", u"Definition", u"klar") + u"<l lang=\"de-DE\" type=\"German\"/></lG>");
  ASSERT_EQ(entry.LoadXml(text.c_str(), int(text.size())), S_OK);
  iMallocHeap *heap = new iMallocHeap;
  // Collects the property names of one language in their order, then adds the looked-up values
  // with "=" in front, so a single comparison covers both the walk and the lookup. A lookup that
  // finds nothing adds nothing. The limit of ten keeps a walk that never ends from hanging the
  // test.
  auto names = [&](const WCHAR *language) {
    auto *properties = new iConceptProperties(language, u"", 1, entry.Document());
    std::vector<std::u16string> out;
    for (HRESULT hr = properties->Reset(); hr == S_OK && out.size() < 10; hr = properties->Next()) {
      WCHAR *name = nullptr;
      ULONG n = 0;
      if (properties->GetCurrent(heap, &name, &n) == S_OK) out.emplace_back(name, n);
      heap->Free(name);
    }
    WCHAR *value = nullptr;
    ULONG n = 0;
    if (properties->GetByName(u"Definition", heap, &value, &n) == S_OK) out.push_back(u"=" + std::u16string(value, n));
    heap->Free(value);
    // The pointer was just freed, so it is cleared: if the next lookup fails without setting it,
    // the Free after it must not see the old buffer again.
    value = nullptr;
    if (properties->GetByName(u"origination", heap, &value, &n) == S_OK) out.push_back(u"origination=" + std::u16string(value, n));
    heap->Free(value);
    EXPECT_EQ(properties->GetByName(u"", heap, &value, &n), E_INVALIDARG);
    properties->Release();
    return out;
  };
  EXPECT_EQ(names(u"en-US"), (std::vector<std::u16string>{u"Definition", u"origination", u"=clear", u"origination="}))
      << "an empty value is the empty text";
  EXPECT_EQ(names(u"German"), (std::vector<std::u16string>{u"Definition", u"=klar"})) << "by the type";
  EXPECT_EQ(names(u"fr"), std::vector<std::u16string>{}) << "collected before the l element, then dropped";
  heap->Release();
}

// ---- term filters ----

class MultitermFilters : public MultitermTermTable {
 protected:
  // The table has columns TermID, en, en/Status and de, and three rows: water with Wasser, then
  // tea with Tee and tea with TEE. The filter tests below count on these positions.
  void SetUp() override {
    ASSERT_EQ(CreateSiblingObject(IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&factory)), S_OK);
    table = TableOf({Concept(u"1", Language(u"en", Term(u"water", u"Status", u"bad")) + Language(u"de", Term(u"Wasser"))),
                     Concept(u"2", Language(u"en", Term(u"tea")) + Language(u"de", Term(u"Tee") + Term(u"TEE")))},
                    u"en", u"de");
  }
  // The checks for null matter because a failed assertion in SetUp leaves before the table is
  // made, and TearDown runs all the same.
  void TearDown() override {
    if (table) table->Release();
    if (factory) factory->Release();
  }
  // Applies the expressions of a connection text to the fixture's table and returns the resulting
  // view as lines. The view and its cell interface are separate references and both are released
  // here; the table is left for the next call.
  std::vector<std::u16string> Filtered(const WCHAR *connection) {
    IRecordSetQV *view = nullptr;
    EXPECT_EQ(ApplyTermFilters(static_cast<IRecordSetQV *>(table), factory, connection, &view), S_OK);
    if (!view) return {};
    ITableDataW *cells = nullptr;
    view->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&cells));
    std::vector<std::u16string> out = Dump(cells);
    cells->Release();
    view->Release();
    return out;
  }
  IQVScriptFilterFactory *factory = nullptr;
  iBigTable *table = nullptr;
};

// The view adds four flag columns behind those of the table. `stf` and `ttf` decide whether a row
// stays, and only a boolean false drops it, so ttf=1 keeps everything. The other four set one flag
// each, and only a boolean true does so: spr=1 and the text "yes" leave theirs false. Decoded, scs
// compares en/Status with "bad", which marks the water row, and tcs compares de with "TEE", which
// marks the third row but not "Tee".
TEST_F(MultitermFilters, VerdictsOfTheSixExpressions) {
  const std::u16string header = u"TermID|en|en/Status|de|SourceProhibited|TargetProhibited|SourceCase|TargetCase";
  struct Case {
    const char *name;
    const WCHAR *connection;
    std::vector<std::u16string> rows;
  } cases[] = {
      {"no expression: every row, every flag false",
       u"x.sdltb",
       {header, u"1|water|bad|Wasser|false|false|false|false", u"2|tea||Tee|false|false|false|false",
        u"2|tea||TEE|false|false|false|false"}},
      {"only a boolean false drops a row",
       u"x.sdltb?stf=this.en%20!%3D%20%22tea%22&ttf=1",
       {header, u"1|water|bad|Wasser|false|false|false|false"}},
      {"a number or a text is no verdict for a mark",
       u"x.sdltb?spr=1&tpr=%22yes%22&scs=this%5B%22en%2FStatus%22%5D%20%3D%3D%20%22bad%22&tcs=this.de%20%3D%3D%20%22TEE%22",
       {header, u"1|water|bad|Wasser|false|false|true|false", u"2|tea||Tee|false|false|false|false",
        u"2|tea||TEE|false|false|false|true"}},
      {"an expression that fails keeps the row and sets nothing",
       u"x.sdltb?stf=nothing.here&spr=(",
       {header, u"1|water|bad|Wasser|false|false|false|false", u"2|tea||Tee|false|false|false|false",
        u"2|tea||TEE|false|false|false|false"}},
  };
  for (const Case &c : cases) EXPECT_EQ(Filtered(c.connection), c.rows) << c.name;
}

// The row objects are read-only: an expression cannot change what later rows or the table hold.
TEST_F(MultitermFilters, ExpressionsCannotWriteTheTable) {
  // Decoded, the expression assigns "changed" to this.en and then yields true through the comma
  // operator, so the assignment is really run and the row is kept.
  Filtered(u"x.sdltb?stf=(this.en%20%3D%20%22changed%22)%2C%20true");
  EXPECT_EQ(std::u16string(table->GetText(1, 0)), u"water");
}

TEST_F(MultitermFilters, TheViewBeyondItsColumnsAndItsRecords) {
  IRecordSetQV *view = nullptr;
  ASSERT_EQ(ApplyTermFilters(static_cast<IRecordSetQV *>(table), factory, u"x.sdltb?tpr=this.de%20%3D%3D%20%22Tee%22",
                             &view),
            S_OK);
  ITableDataW *cells = nullptr;
  ASSERT_EQ(view->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&cells)), S_OK);
  iMallocHeap *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  ULONG n = 0;
  EXPECT_EQ(std::u16string(cells->GetColumnTitle(8)), u"") << "the fifth column past the table's";
  EXPECT_EQ(std::u16string(cells->GetText(8, 0)), u"");
  EXPECT_EQ(view->GetFieldName(8, heap, &text, &n), E_INVALIDARG);
  EXPECT_EQ(cells->SetCellState(5, 0, 0), E_FAIL) << "a flag column";
  EXPECT_EQ(cells->SetCellState(0, 3, 0), E_INVALIDARG) << "past the rows";
  // Position 1 is the second row, tea with Tee, the one row for which the tpr expression is true.
  // Hence only TargetProhibited reads true among the flags in columns 4 to 7.
  ASSERT_EQ(view->MoveTo(1), S_OK);
  IRecordQV *record = nullptr;
  ASSERT_EQ(view->GetRecord(&record), S_OK);
  std::vector<std::u16string> named;
  for (LONG c = 4; c < 8; ++c) {
    ASSERT_EQ(view->GetFieldName(c, heap, &text, &n), S_OK);
    std::u16string name(text, n);
    heap->Free(text);
    ASSERT_EQ(record->GetValue(c, heap, &text, &n), S_OK);
    named.push_back(name + u"=" + std::u16string(text, n));
    heap->Free(text);
  }
  EXPECT_EQ(named, (std::vector<std::u16string>{u"SourceProhibited=false", u"TargetProhibited=true",
                                                u"SourceCase=false", u"TargetCase=false"}));
  record->Release();
  // The view has three rows, so 3 is just past the end. It behaves as the table itself does:
  // S_FALSE for the move and a failure for the read.
  EXPECT_EQ(view->MoveTo(3), S_FALSE);
  EXPECT_EQ(view->GetRecord(&record), E_FAIL);
  heap->Release();
  cells->Release();
  view->Release();
  auto *other = new CConceptTexts({});
  // Any other record set is refused even though it has the same interface: filtering needs the
  // term table behind it.
  EXPECT_EQ(ApplyTermFilters(static_cast<IRecordSetQV *>(other), factory, u"", &view), E_FAIL) << "not a term table";
  other->Release();
}

// ---- the source object without a termbase ----

TEST_F(MultitermTermTable, SourceObjectValues) {
  auto *profile = new qvtest::FakeProfile;
  auto *source = new iMultitermSource(nullptr, u"x.sdltb?src=en-US&dst=de-DE", profile);
  IExchangeDataCommand *command = static_cast<IExchangeDataCommand *>(source);
  BYTE buffer[64] = {};
  ULONG size = 16;
  // The size is in bytes, so 16 holds only eight characters. The name has 16 letters and a
  // terminator, which takes 34 bytes.
  EXPECT_EQ(command->GetValue(21, buffer, &size), TYPE_E_BUFFERTOOSMALL) << "\"SourceProhibited\" needs 17 characters";
  // The size is passed by address and may be changed by the call, so it is set again before each
  // request.
  size = sizeof buffer;
  ASSERT_EQ(command->GetValue(21, buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR *>(buffer)), u"SourceProhibited");
  size = sizeof buffer;
  ASSERT_EQ(command->GetValue(16, buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR *>(buffer)), u"de-DE");
  // A LONG needs 4 bytes: 3 are refused here, and exactly 4 are enough for the number read further
  // down.
  size = 3;
  EXPECT_EQ(command->GetValue(4, buffer, &size), TYPE_E_BUFFERTOOSMALL);
  size = 4;
  ASSERT_EQ(command->GetValue(18, buffer, &size), S_OK);
  EXPECT_EQ(*reinterpret_cast<const LONG *>(buffer), 1);
  EXPECT_EQ(command->GetValue(2, buffer, &size), E_INVALIDARG);
  EXPECT_EQ(command->Execute(2, 0, 0), E_INVALIDARG);
  CLSID clsid{};
  EXPECT_EQ(static_cast<IPersist *>(source)->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_MultitermSourceObject));
  EXPECT_EQ(source->UserMode(), 0u) << "a profile without a user mode";
  // `command` came from a cast and not from QueryInterface, so it added no reference. This one
  // release gives up the source object, and the profile it was built with goes after it.
  command->Release();
  profile->Release();
}

}  // namespace
