// The term properties: enumerators over the exchange object's document, the editable field
// table written back through QVXmlDom, the new termNote and the type menu.
#include <gtest/gtest.h>

#include <functional>

#include <win32/menu.h>
#include <win32/oleauto.h>
#include <win32/sysmetrics.h>
#include <win32/systime.h>
#include <win32/user.h>
#include <win32/userinput.h>
#include "objects/alloc.h"
#include "objects/factory.h"
#include "properties.h"
#include "proptable.h"
#include "tbxtest.h"

using namespace tbxtest;

namespace {

// Supplies iTBXPropertyENUM with a document and a language pair without a real exchange object. It
// keeps one reference on the document from constructor to destructor, so a test may drop its own
// earlier.
class CFakeExchange : public bUnk, public ITbxExchange {
 public:
  CFakeExchange(IQVXmlDocument *doc, const char16_t *source, const char16_t *target)
      : doc(doc), source(source), target(target) {
    doc->AddRef();
  }
  ~CFakeExchange() override { doc->Release(); }
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  // Each call adds a reference for the caller, who must release it.
  IQVXmlDocument *Document() override {
    doc->AddRef();
    return doc;
  }
  // Points into the object's own string, so the text is valid as long as the object lives.
  const WCHAR *SourceLanguage() override { return source.c_str(); }
  const WCHAR *TargetLanguage() override { return target.c_str(); }

 private:
  IQVXmlDocument *doc;
  std::u16string source, target;
};

// Parses the file anew on each call, so a test can change its document without affecting another.
// The caller owns the result.
IQVXmlDocument *LoadProps() { return Load(FileBytes(DataPath("DataExchange/tbxsource/props.tbx"))); }

// The termEntry nodes holding the term in the language, referenced.
std::vector<IQVXmlNode *> EntriesOf(IQVXmlDocument *doc, const char16_t *language, const char16_t *term) {
  std::vector<IQVXmlNode *> entries;
  ULONG count = 0;
  // The walker fills entries and count through these pointers during Walk, so both must outlive
  // it. The nodes it stores are referenced and have to be released by whoever takes the vector.
  auto *finder = new CWalkFindTermNodes(&entries, &count, language, term, nullptr, nullptr);
  Ptr<IQVXmlNode> root(Root(doc));
  finder->Walk(root, TBX_DOCUMENT);
  finder->Release();
  EXPECT_EQ(count, entries.size());
  return entries;
}

// Takes over the references EntriesOf returns and releases them when it goes out of scope. A copy
// would release the nodes a second time, so helpers take it by reference.
struct Entries {
  std::vector<IQVXmlNode *> nodes;
  ~Entries() {
    for (IQVXmlNode *node : nodes) node->Release();
  }
};

// Every "type=text" of an enumerator from Reset to where GetCurrent fails.
std::vector<std::string> Pairs(IPropertyENUM *properties) {
  auto *heap = new iMallocHeap;
  std::vector<std::string> out;
  properties->Reset();
  // The end is read from GetCurrent failing, because the pair enumerator's Next does not report
  // it. The limit of 50 ends the loop if GetCurrent never failed.
  for (int guard = 0; guard < 50; ++guard) {
    WCHAR *name = nullptr;
    ULONG length = 0;
    if (properties->GetCurrent(heap, &name, &length) != S_OK) break;
    WCHAR *value = nullptr;
    ULONG valueLength = 0;
    std::string entry = Utf8(name);
    // The value is looked up by name and not by position. Two pairs of one type therefore both
    // show the value that sorts first, such as "note=alpha" twice for the texts alpha and zeta.
    if (properties->GetByName(name, heap, &value, &valueLength) == S_OK) {
      entry += "=" + Utf8(value);
      heap->Free(value);
    }
    heap->Free(name);
    out.push_back(entry);
    properties->Next();
  }
  heap->Release();
  return out;
}

// The fields of a term in a language as the pair enumerator reads them from the document.
std::vector<std::string> FieldsOf(IQVXmlDocument *doc, const char16_t *language, const char16_t *term) {
  // Holds the nodes until the enumerator has been read and released.
  Entries entries{EntriesOf(doc, language, term)};
  auto *properties = new iTBXPropertyENUMP(language, term, entries.nodes.data(), ULONG(entries.nodes.size()));
  std::vector<std::string> pairs = Pairs(properties);
  properties->Release();
  return pairs;
}

TEST(TermProperties, ItemPropertiesOverTwoEntries) {
  Ptr<IQVXmlDocument> doc(LoadProps());
  ASSERT_TRUE(doc);
  auto *exchange = new CFakeExchange(doc, u"en", u"de");
  auto *properties = new iTBXPropertyENUM(exchange);
  Ptr<IPropertyENUM> source, target;
  // The source term is held with a Lang attribute and elements in capitals (e2), the target in e1.
  ASSERT_EQ(properties->GetTermProperties(u"valve", u"Pumpe", &source, &target), S_OK);
  // The two terms lie in different entries, so each enumerator must show the fields of its own
  // term and nothing from the other entry.
  EXPECT_EQ(Pairs(source), std::vector<std::string>{"partOfSpeech=noun"});
  EXPECT_EQ(Pairs(target), std::vector<std::string>{"grammaticalGender=feminine"});
  EXPECT_EQ(properties->GetTermProperties(nullptr, u"x", &source, &target), E_POINTER);
  properties->Release();
  // Made without an exchange object, it has no document to search, so the same valid arguments
  // fail.
  auto *bare = new iTBXPropertyENUM;
  Ptr<IPropertyENUM> a, b;
  EXPECT_EQ(bare->GetTermProperties(u"valve", u"Pumpe", &a, &b), E_FAIL);
  bare->Release();
  exchange->Release();
}

TEST(TermProperties, DuplicateTypesAndTheEnumeratorsEnds) {
  // The term has three fields of type "note": zeta and alpha as descrip elements, and alpha again
  // as a termNote. The repeated alpha is what brings the count of pairs down to two.
  Ptr<IQVXmlDocument> doc(Load(Martif(
      "<termEntry><langSet xml:lang=\"en\"><tig><term>pump</term><descripGrp><descrip type=\"note\">zeta</descrip>"
      "<descrip type=\"note\">alpha</descrip></descripGrp><termNote type=\"note\">alpha</termNote></tig>"
      "</langSet></termEntry>")));
  ASSERT_TRUE(doc);
  // Two texts of one type: two pairs (equal pairs once); by name the text that sorts first.
  EXPECT_EQ(FieldsOf(doc, u"en", u"pump"), (std::vector<std::string>{"note=alpha", "note=alpha"}));
  Entries entries{EntriesOf(doc, u"en", u"pump")};
  auto *pairs = new iTBXPropertyENUMP(u"en", u"pump", entries.nodes.data(), ULONG(entries.nodes.size()));
  EXPECT_EQ(pairs->PairCount(), 2);
  auto *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  // The first Next reaches the second of two pairs; the second one passes the end.
  EXPECT_EQ(pairs->Next(), S_OK);
  EXPECT_EQ(pairs->Next(), S_OK);  // never S_FALSE ...
  EXPECT_EQ(pairs->GetCurrent(heap, &text, &length), E_FAIL);  // ... the end shows here
  EXPECT_EQ(pairs->GetByName(u"other", heap, &text, &length), E_FAIL);
  // A null name is an argument error, distinct from the E_FAIL of a name that is not there.
  EXPECT_EQ(pairs->GetByName(nullptr, heap, &text, &length), E_POINTER);
  pairs->Release();

  // Filled by AddName, the enumerator has names without values: GetCurrent works but GetByName
  // fails even for "note". Unlike the pair enumerator, its Next returns S_FALSE on passing the
  // end.
  auto *names = new iTBXPropertyENUM;
  names->AddName(u"definition");
  names->AddName(u"note");
  EXPECT_EQ(names->GetCurrent(heap, &text, &length), S_OK);
  EXPECT_EQ(Utf8(text), "definition");
  // The length leaves out the terminator: "definition" has 10 letters.
  EXPECT_EQ(length, 10u);
  heap->Free(text);
  EXPECT_EQ(names->Next(), S_OK);
  EXPECT_EQ(names->Next(), S_FALSE);
  EXPECT_EQ(names->GetCurrent(heap, &text, &length), E_FAIL);
  EXPECT_EQ(names->GetByName(u"note", heap, &text, &length), E_FAIL);
  // The enumerator already stands past its end, where GetCurrent gives E_FAIL. E_POINTER here
  // shows that the null heap is checked first.
  EXPECT_EQ(names->GetCurrent(nullptr, &text, &length), E_POINTER);
  names->Release();
  heap->Release();
}

// Records what the table tells its owner; offers a fixed list of types.
class CSink : public vLanguageDataNotify {
 public:
  // Keeps the codes in the order they arrive, so tests can check the sequence as well as the
  // number of notifications.
  void OnDataChanged(void *, int code) override { codes.push_back(code); }
  int GetPropertyNames(void *, std::vector<std::u16string> &names) override {
    names = offered;
    return int(names.size());
  }
  std::vector<int> codes;
  std::vector<std::u16string> offered;
};

// Leaves the nodes in the caller's entries, which must stay alive while the table is used with
// them. The vector is overwritten without releasing what it held, so entries has to be empty on
// the call.
iTBXProperties *TableOf(IQVXmlDocument *doc, const char16_t *language, const char16_t *term, Entries &entries) {
  entries.nodes = EntriesOf(doc, language, term);
  return new iTBXProperties(nullptr, language, term, entries.nodes.data(), ULONG(entries.nodes.size()));
}

// One "type=text" string per row, from column 0 and column 1. An empty row reads "=".
std::vector<std::string> TableRows(iTBXProperties *table) {
  std::vector<std::string> rows;
  for (int r = 0; r < table->RowCount(); ++r) rows.push_back(Utf8(table->GetText(0, r)) + "=" + Utf8(table->GetText(1, r)));
  return rows;
}

TEST(PropertyTable, OperationsAndNotifications) {
  Ptr<IQVXmlDocument> doc(LoadProps());
  ASSERT_TRUE(doc);
  Entries entries;
  auto *table = TableOf(doc, u"en", u"pump", entries);
  CSink sink;
  // The sink lives on the stack; the table is released at the end of the test, before the sink
  // goes.
  table->SetOwner(&sink, &sink);
  EXPECT_EQ(TableRows(table), (std::vector<std::string>{"partOfSpeech=noun", "definition=moves a fluid"}));
  EXPECT_EQ(table->ChangeCount(), 0u);
  int columns = 0, rows = 0;
  EXPECT_EQ(table->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(table->GetSize(nullptr, &rows), E_POINTER);
  // Starts at a value the table is not expected to give, so a call that left it unwritten would
  // show.
  int flags = -1;
  // The column comes first, then the row, as in the other cell methods. In row 1 the type cell has
  // flags 32 and the text cell has none.
  EXPECT_EQ(table->GetCellFlags(0, 1, &flags), S_OK);
  EXPECT_EQ(flags, 32);
  EXPECT_EQ(table->GetCellFlags(1, 1, &flags), S_OK);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(table->GetCellFlags(2, 0, &flags), E_INVALIDARG);
  EXPECT_EQ(table->GetCellFlags(0, 2, &flags), E_INVALIDARG);
  // Outside the table GetText gives an empty text and not null, so callers can use the result
  // directly.
  EXPECT_EQ(Utf8(table->GetText(2, 0)), "");
  EXPECT_EQ(Utf8(table->GetText(0, 5)), "");
  int width = 0;
  EXPECT_EQ(table->GetColumnInfo(0, 3, &width), E_INVALIDARG);  // no window
  EXPECT_EQ(table->BeginEdit(1, 0, nullptr), S_OK);
  EXPECT_EQ(table->BeginEdit(2, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(table->SetText(1, 0, u"noun"), S_OK);  // the same text: no change
  EXPECT_EQ(table->SetText(1, 0, u"verb"), S_OK);
  EXPECT_EQ(table->SetText(3, 0, u"x"), E_INVALIDARG);
  // Of the three SetText calls only "verb" counts: "noun" was already there and column 3 does not
  // exist. The sink accordingly got a single notification.
  EXPECT_EQ(table->ChangeCount(), 1u);
  EXPECT_EQ(sink.codes, std::vector<int>{1});
  // The table keeps its two columns, so a size with three is refused. The row count can grow, here
  // from 2 to 4.
  EXPECT_EQ(table->SetSize(3, 4), E_INVALIDARG);
  EXPECT_EQ(table->SetSize(2, 4), S_OK);
  EXPECT_EQ(table->RowCount(), 4);
  EXPECT_EQ(table->SetSize(2, 1), S_OK);  // never removes rows
  EXPECT_EQ(table->RowCount(), 4);
  // Emptied so that the list below holds just the notifications of the two DeleteRow calls.
  sink.codes.clear();
  EXPECT_EQ(table->DeleteRow(7), E_INVALIDARG);
  EXPECT_EQ(table->DeleteRow(3), S_OK);
  EXPECT_EQ(sink.codes, (std::vector<int>{4, 4, 3}));
  table->Release();
}

TEST(PropertyTable, TermWithoutFieldsHasOneEmptyRow) {
  Ptr<IQVXmlDocument> doc(LoadProps());
  const std::pair<const char16_t *, const char16_t *> terms[] = {{u"en", u"hose"}, {u"de", u"Ventil"}, {u"de", u"none"}};
  for (const auto &[language, term] : terms) {
    Entries entries;
    auto *table = TableOf(doc, language, term, entries);
    EXPECT_EQ(TableRows(table), std::vector<std::string>{"="}) << Utf8(term);
    // Counted although nothing was typed, so ChangeCount above zero does not by itself mean that
    // the user edited something.
    EXPECT_EQ(table->ChangeCount(), 1u);  // the row to type into is new
    table->Release();
  }
}

TEST(PropertyTable, DeletedRowIsAnUnsavedChange) {
  Ptr<IQVXmlDocument> doc(LoadProps());
  Entries entries;
  auto *table = TableOf(doc, u"en", u"pump", entries);
  ASSERT_EQ(table->ChangeCount(), 0u);
  EXPECT_EQ(table->DeleteRow(0), S_OK);
  EXPECT_GT(table->ChangeCount(), 0u);
  // The entry node is still held by entries, so it remains valid as the place to write to. A
  // successful Save sets the change count back to zero.
  EXPECT_EQ(table->Save(doc, entries.nodes[0]), S_OK);
  EXPECT_EQ(table->ChangeCount(), 0u);
  table->Release();
}

// A document that refuses every change.
TEST(PropertyTable, FailedSaveKeepsTheChanges) {
  Ptr<IQVXmlDocument> doc(LoadProps());
  // The two terms cover both ways of writing: hose inserts a new termNote and valve removes an
  // existing element.
  const std::pair<const char16_t *, bool> cases[] = {{u"hose", false}, {u"valve", true}};
  for (const auto &[term, deleteRow] : cases) {
    Entries entries;
    auto *table = TableOf(doc, u"en", term, entries);
    if (deleteRow) {
      table->DeleteRow(0);  // removing the element fails
    } else {
      table->SetText(0, 0, u"usage");  // inserting the termNote fails
      table->SetText(1, 0, u"flexible");
    }
    // Taken before Save, because a failed save must leave this count as it was; otherwise the
    // edits would look saved.
    DWORD changes = table->ChangeCount();
    auto *refusing = new CRefusingDocument;
    EXPECT_EQ(table->Save(refusing, entries.nodes[0]), E_FAIL) << Utf8(term);
    EXPECT_EQ(table->ChangeCount(), changes);
    refusing->Release();
    table->Release();
  }
}

// Save a table edited by `edit`, reload the saved bytes and read the term's fields again.
struct SaveCase {
  const char *name;
  const char16_t *language, *term;
  // Runs after rowsBefore is checked and before Save, so it acts on exactly the rows listed there.
  std::function<void(iTBXProperties *)> edit;
  std::vector<std::string> rowsBefore;
  // Read from the reloaded document in the enumerator's order, which can differ from the table's:
  // rows for partOfSpeech and explanation come back with explanation first.
  std::vector<std::string> fieldsAfter;
  // Pieces of the saved text itself, which show where an element was put. The field list cannot
  // tell that.
  std::vector<std::string> savedContains;
};

class PropertySave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(PropertySave, WritesTheRowsBack) {
  const SaveCase &c = GetParam();
  Ptr<IQVXmlDocument> doc(LoadProps());
  ASSERT_TRUE(doc);
  Entries entries;
  // The entry to write into: the one holding the term, else e3 (hose).
  std::u16string probe = entries.nodes.empty() ? c.term : c.term;
  auto *table = TableOf(doc, c.language, c.term, entries);
  Entries fallback;
  // When the term is in no entry, as with Schlauch, the entry of hose is used and Save has to
  // build the missing elements there.
  IQVXmlNode *entry = entries.nodes.empty() ? nullptr : entries.nodes[0];
  if (!entry) {
    fallback.nodes = EntriesOf(doc, u"en", u"hose");
    ASSERT_EQ(fallback.nodes.size(), 1u);
    entry = fallback.nodes[0];
  }
  EXPECT_EQ(TableRows(table), c.rowsBefore);
  c.edit(table);
  EXPECT_EQ(table->Save(doc, entry), S_OK);
  EXPECT_EQ(table->ChangeCount(), 0u);
  table->Release();
  std::string saved = Saved(doc);
  for (const std::string &part : c.savedContains) EXPECT_NE(saved.find(part), std::string::npos) << part;
  // The fields are read from the saved bytes parsed again, not from the document in memory, so a
  // change that did not reach the output is noticed.
  Ptr<IQVXmlDocument> again(Load(saved));
  ASSERT_TRUE(again);
  EXPECT_EQ(FieldsOf(again, c.language, c.term), c.fieldsAfter);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Tbx, PropertySave,
    ::testing::Values(
        SaveCase{"typed_field_becomes_a_termnote", u"en", u"hose",
                 [](iTBXProperties *t) {
                   // A term without fields starts with one empty row. Giving it a type and a text
                   // is what turns it into an element on saving.
                   t->SetText(0, 0, u"usage");
                   t->SetText(1, 0, u"flexible");
                 },
                 {"="},
                 {"usage=flexible"},
                 {"<term>hose</term><termNote type=\"usage\">flexible</termNote></tig>"}},
        SaveCase{"kept_fields_rewritten", u"en", u"pump",
                 [](iTBXProperties *t) {
                   t->SetText(1, 0, u"verb");
                   t->SetText(0, 1, u"explanation");
                 },
                 {"partOfSpeech=noun", "definition=moves a fluid"},
                 {"explanation=moves a fluid", "partOfSpeech=verb"},
                 {"<descrip type=\"explanation\">moves a fluid</descrip>"}},
        SaveCase{"deleted_row_element_gone", u"en", u"pump", [](iTBXProperties *t) { t->DeleteRow(1); },
                 {"partOfSpeech=noun", "definition=moves a fluid"},
                 {"partOfSpeech=noun"},
                 {"<descripGrp></descripGrp>"}},
        SaveCase{"deleting_the_only_row_removes_the_field", u"en", u"valve",
                 [](iTBXProperties *t) {
                   t->DeleteRow(0);
                   // The table does not become empty: after the only row is deleted there is one
                   // row again. Since it has no type, nothing is written for it.
                   EXPECT_EQ(t->RowCount(), 1);
                 },
                 {"partOfSpeech=noun"},
                 {},
                 {"<Term>valve</Term></TIG>"}},
        SaveCase{"new_row_without_type_not_inserted", u"en", u"hose", [](iTBXProperties *t) { t->SetText(1, 0, u"v"); },
                 {"="},
                 {},
                 {"<term>hose</term></tig>"}},
        SaveCase{"missing_langset_tig_and_term_created", u"de", u"Schlauch",
                 [](iTBXProperties *t) {
                   // The term does not exist in the document yet, so saving this one field has to
                   // create the langSet, the tig and the term around it.
                   t->SetText(0, 0, u"grammaticalGender");
                   t->SetText(1, 0, u"masculine");
                 },
                 {"="},
                 {"grammaticalGender=masculine"},
                 {"<langSet xml:lang=\"de\"><tig><term>Schlauch</term><termNote type=\"grammaticalGender\">"
                  "masculine</termNote></tig></langSet></termEntry>"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PropertySave, NewTigUnderAnExistingLangSet) {
  Ptr<IQVXmlDocument> doc(LoadProps());
  Entries entries{EntriesOf(doc, u"de", u"Ventil")};
  ASSERT_EQ(entries.nodes.size(), 1u);
  // Klappe is not among the German terms, so it gets a tig of its own at the end of the existing
  // langSet.
  EXPECT_EQ(InsertTermNote(doc, entries.nodes[0], u"de", u"Klappe", u"note", u"n"), S_OK);
  // Ventil exists, so the note goes into its tig. In the saved text it comes before Klappe's note
  // although it was inserted later.
  EXPECT_EQ(InsertTermNote(doc, entries.nodes[0], u"de", u"Ventil", u"usage", u"u"), S_OK);
  // Without a language or without an entry there is no place to insert, and both calls fail.
  EXPECT_EQ(InsertTermNote(doc, entries.nodes[0], nullptr, u"Ventil", u"usage", u"u"), E_FAIL);
  EXPECT_EQ(InsertTermNote(doc, nullptr, u"de", u"Ventil", u"usage", u"u"), E_FAIL);
  std::string saved = Saved(doc);
  EXPECT_NE(saved.find("<term>Ventil</term><termNote type=\"usage\">u</termNote></tig><tig><term>Klappe</term>"
                       "<termNote type=\"note\">n</termNote></tig></langSet>"),
            std::string::npos)
      << saved;
}

TEST(PropertyTable, TypeMenuStates) {
  Ptr<IQVXmlDocument> doc(LoadProps());
  Entries entries;
  auto *table = TableOf(doc, u"en", u"pump", entries);
  table->DeleteRow(1);  // a deleted row's type still counts as taken
  HMENU popup = CreatePopupMenu();
  // An item already in the menu is what makes AddTypeItems put a separator before its own.
  AppendMenuW(popup, MF_STRING, 1001, u"Delete item");
  table->AddTypeItems(popup, 0, {u"partOfSpeech", u"definition", u"usage"});
  // One existing item, the separator and three types make five.
  EXPECT_EQ(GetMenuItemCount(popup), 5);
  EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR);
  // The types get command ids in the order given, starting at 23, so 25 is usage.
  UINT first = GetMenuState(popup, 23, MF_BYCOMMAND), second = GetMenuState(popup, 24, MF_BYCOMMAND),
       third = GetMenuState(popup, 25, MF_BYCOMMAND);
  // The type of the row the menu is for is checked and disabled. A type taken by another row is
  // disabled without a check mark, and an unused one can be chosen.
  EXPECT_TRUE(first & MF_CHECKED);
  EXPECT_TRUE(first & MF_DISABLED);
  EXPECT_FALSE(second & MF_CHECKED);
  EXPECT_TRUE(second & MF_DISABLED);
  EXPECT_FALSE(third & (MF_CHECKED | MF_DISABLED));
  DestroyMenu(popup);
  HMENU empty = CreatePopupMenu();
  table->AddTypeItems(empty, 0, {u"usage"});
  EXPECT_EQ(GetMenuItemCount(empty), 1);  // no separator before the first item
  DestroyMenu(empty);
  table->Release();
}

TEST(PropertyTable, TypeMenuResource) {
  HMENU menu = LoadMenuW(GetModuleInstance(), MAKEINTRESOURCEW(iTBXProperties::kMenuResource));
  ASSERT_TRUE(menu);
  // The popup belongs to the loaded menu and is destroyed with it, so it needs no call of its own.
  HMENU popup = GetSubMenu(menu, 0);
  ASSERT_TRUE(popup);
  EXPECT_EQ(GetMenuItemCount(popup), 1);
  WCHAR text[32] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STRING | MIIM_ID;
  info.dwTypeData = text;
  // The capacity of text in characters. The call overwrites it with the length, so a reused
  // structure would need it set again.
  info.cch = 32;
  ASSERT_TRUE(GetMenuItemInfoW(popup, 0, TRUE, &info));
  EXPECT_EQ(info.wID, iTBXProperties::kMenuDelete);
  EXPECT_EQ(Utf8(text), "Delete item");
  DestroyMenu(menu);
}

TEST(PropertyPane, TermChangesAreTold) {
  CSink sink;
  CTermPropertyTable pane(&sink);
  EXPECT_EQ(pane.SetTerm(u"pump", -1), 1);
  // With length 4, "pumpkin" is read as "pump", the term already set, so it is no change and
  // causes no notification. The other two calls each send code 2.
  EXPECT_EQ(pane.SetTerm(u"pumpkin", 4), 0);
  EXPECT_EQ(pane.SetTerm(nullptr, 0), 1);
  EXPECT_EQ(sink.codes, (std::vector<int>{2, 2}));
  pane.Rebuild(u"en", nullptr, 0);  // no control: nothing made
  EXPECT_EQ(pane.Table(), nullptr);
  // Without a table there is nothing to save, which is reported as S_FALSE and not as an error,
  // even with null arguments.
  EXPECT_EQ(pane.Save(nullptr, nullptr), S_FALSE);
}

// What the table control's "DataSource" holds: true when a table is bound.
bool HasDataSource(ITableEdit *control) {
  IDispatch *script = nullptr;
  if (FAILED(control->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&script)))) return false;
  // GetIDsOfNames takes non-const strings but only reads them, so casting the literal is
  // acceptable.
  LPOLESTR name = const_cast<LPOLESTR>(u"DataSource");
  DISPID id = DISPID_UNKNOWN;
  VARIANT value;
  VariantInit(&value);
  DISPPARAMS none{};
  if (SUCCEEDED(script->GetIDsOfNames(IID_NULL, &name, 1, 0, &id)))
    script->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
  // Evaluated before VariantClear, which would empty the value. If the name is unknown, the value
  // is still empty and the answer is false.
  bool bound = value.vt == VT_UNKNOWN && value.punkVal;
  VariantClear(&value);
  script->Release();
  return bound;
}

TEST(PropertyPane, ControlInThePlaceholdersPlace) {
  UseBuildModules();
  Ptr<IQVXmlDocument> doc(LoadProps());
  ASSERT_TRUE(doc);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  HWND placeholder =
      CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 10, 20, 300, 150, parent, nullptr, nullptr, nullptr);
  // The parent's client corner in screen coordinates. Subtracting it from a window rectangle gives
  // the position inside the parent, here the placeholder's 10 and 20.
  POINT origin{0, 0};
  ClientToScreen(parent, &origin);
  CSink sink;
  {
    // The inner block ends the pane's life before the parent window is destroyed.
    CTermPropertyTable pane(&sink);
    HWND control = pane.CreateControl(nullptr, parent, placeholder, origin);
    ASSERT_TRUE(control);
    EXPECT_FALSE(IsWindow(placeholder));
    EXPECT_EQ(GetDlgCtrlID(control), CTermPropertyTable::kControlId);
    RECT place{};
    GetWindowRect(control, &place);
    EXPECT_EQ(place.left - origin.x, 10);
    EXPECT_EQ(place.top - origin.y, 20);
    Entries entries{EntriesOf(doc, u"en", u"pump")};
    // The term has to be set before Rebuild, which is given only the language and the entries and
    // uses the term set last.
    pane.SetTerm(u"pump", -1);
    pane.Rebuild(u"en", entries.nodes.data(), ULONG(entries.nodes.size()));
    ASSERT_TRUE(pane.Table());
    EXPECT_TRUE(IsWindowEnabled(control));
    EXPECT_TRUE(HasDataSource(pane.Control()));
    RECT client{};
    GetClientRect(control, &client);
    int width = 0;
    EXPECT_EQ(pane.Table()->GetColumnInfo(1, 3, &width), S_OK);
    // The text column gets two thirds of the width left beside a vertical scroll bar. With a
    // client width of 300 and a bar of 17, that is 283 * 2 / 3, which MulDiv rounds to 189.
    EXPECT_EQ(width, MulDiv(client.right - client.left - GetSystemMetrics(SM_CXVSCROLL), 2, 3));
    EXPECT_EQ(pane.Table()->GetColumnInfo(1, 2, &width), E_INVALIDARG);
    // The same entries with an empty term must undo everything: no table, a disabled control and
    // no data source left bound to it.
    pane.SetTerm(u"", 0);
    pane.Rebuild(u"en", entries.nodes.data(), ULONG(entries.nodes.size()));
    EXPECT_EQ(pane.Table(), nullptr);
    EXPECT_FALSE(IsWindowEnabled(control));
    EXPECT_FALSE(HasDataSource(pane.Control()));
  }
  DestroyWindow(parent);
}

}  // namespace

namespace {

// The table module unloaded and loaded again (the module table closed in between): its
// control class is registered anew, not called through the unloaded module's code.
TEST(PropertyPane, ControlAgainAfterTheTableModuleWasReloaded) {
  UseBuildModules();
  // The first round ends by closing the modules, so the second has to load the table module and
  // register its class again.
  for (int round = 0; round < 2; ++round) {
    HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    HWND placeholder =
        CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 10, 20, 300, 150, parent, nullptr, nullptr, nullptr);
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    CSink sink;
    {
      // Closes before the parent is destroyed and the modules are closed. A control window that
      // outlived its module would have a window procedure in unloaded code.
      CTermPropertyTable pane(&sink);
      EXPECT_TRUE(pane.CreateControl(nullptr, parent, placeholder, origin)) << round;
    }
    DestroyWindow(parent);
    CloseTbxModules();
  }
}

}  // namespace
