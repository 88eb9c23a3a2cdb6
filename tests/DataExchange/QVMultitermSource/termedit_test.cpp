// The term property table, its placeholder row, the term-edit walkers and the language pane
// over concept documents in-process (the XML document module of the build; the module file for
// its menu). Statements that must fail run on a statement runner without provider.
#include <gtest/gtest.h>

#include <string>
#include <fstream>
#include <sstream>
#include <vector>

#include <interfaces/xmldom.h>
#include <win32/menu.h>

#include "concept.h"
#include "conceptedit.h"
#include "infoview.h"
#include "resources.h"
#include "support/test_env.h"
#include "termedit.h"

namespace {

// Term rows {TermID, Word} as a record set, for a pane's term list.
class CTermRows final : public bUnk, public IRecordSetQV {
 public:
  // One term row that holds its own copies of both texts, so it stays readable after the set has
  // moved on or gone. Field 0 is the id and field 1 the word; any other field number fails before
  // anything is allocated.
  class CRow final : public bUnk, public IRecordQV {
   public:
    CRow(std::u16string id, std::u16string word) : id(std::move(id)), word(std::move(word)) {}
    HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    QV_UNK_FORWARD(bUnk)
    HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **out, ULONG *length) override {
      if (field != 0 && field != 1) return E_FAIL;
      const std::u16string &text = field == 0 ? id : word;
      *out = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
      // The copy takes one character more than size(), so the terminator goes along, while the
      // length handed out leaves it uncounted: "Hahn" gets room for five characters and reports 4.
      // The buffer comes from the caller's allocator and has to be freed there.
      std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
      *length = ULONG(text.size());
      return S_OK;
    }
    HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_NOTIMPL; }
    std::u16string id, word;
  };
  explicit CTermRows(std::vector<std::u16string> words) : words(std::move(words)) {}
  HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetFieldName(LONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override {
    *count = ULONG(words.size());
    return S_OK;
  }
  // Takes any position without a check; a position past the end shows up as a failure of the next
  // GetNextRecord.
  HRESULT MoveTo(ULONG position) override {
    at = position;
    return S_OK;
  }
  HRESULT GetRecord(IRecordQV **) override { return E_NOTIMPL; }
  // Hands out a new row with one reference for the caller and steps forward, ending with E_FAIL
  // after the last word. The id is a single character counted from '1', so the first word gets "1"
  // and the second "2"; lists in these tests should stay within nine words to keep the ids digits.
  HRESULT GetNextRecord(IRecordQV **record) override {
    if (at >= words.size()) return E_FAIL;
    *record = new CRow(std::u16string(1, WCHAR(u'1' + at)), words[at]);
    ++at;
    return S_OK;
  }

 private:
  std::vector<std::u16string> words;
  size_t at = 0;
};

// Each test gets its own string pool and statement runner, and the fixture owns every document
// made through Document(). Tables and panes belong to the test, which lets go of them before
// TearDown releases the documents, the runner and the pool they were built on.
class MultitermTermEdit : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The module is loaded and set as the module instance so that
  // menus and dialog templates are looked up in the DLL; the test program itself is not where
  // ModuleInstance() should point.
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    SetModuleInstance(LoadLibraryW(u"QVMultitermSource.dll"));
  }
  void SetUp() override {
    pool = new CSharedStrPool;
    // No provider: every statement fails, and the termbase has no fields.
    failing = new iTableFactory(nullptr, nullptr);
  }
  void TearDown() override {
    for (IQVXmlDocument *document : documents) document->Release();
    failing->Release();
    pool->Release();
  }
  // Returns a borrowed pointer: the fixture keeps the one reference, so tests must not release it.
  // The document is recorded before its text is loaded, which means it is released even when
  // loading fails.
  IQVXmlDocument *Document(const std::u16string &text) {
    IQVXmlDocument *document = nullptr;
    EXPECT_EQ(CreateSiblingObject(IID_IQVXmlDocument, reinterpret_cast<void **>(&document)), S_OK);
    if (!document) return nullptr;
    documents.push_back(document);
    EXPECT_EQ(LoadDocumentText(document, text), S_OK);
    return document;
  }
  // Serialises the whole document. Tests compare this text before and after a step, so a change
  // anywhere in the tree is noticed and not just one at the node the step was about.
  static std::u16string Text(IQVXmlDocument *document) {
    std::u16string text;
    EXPECT_EQ(SaveDocumentText(document, text), S_OK);
    return text;
  }
  // Makes a table for one term of one language over a document, by default the German group. The
  // caller owns the result and releases it at the end of the test.
  iPropertiesOfTerm *Table(IQVXmlDocument *document, const WCHAR *term, const WCHAR *language = u"German",
                           const WCHAR *code = u"de-DE") {
    return new iPropertiesOfTerm(language, code, term, failing, pool, document, nullptr);
  }

  CSharedStrPool *pool = nullptr;
  iTableFactory *failing = nullptr;
  std::vector<IQVXmlDocument *> documents;
};

// The ids matter to the expected texts below: the German group has term groups 1 and 3, with
// description group 7 under "Wasserhahn", and the English group has term group 2. Changing one of
// them shifts the ids that new nodes are expected to get.
const char16_t kTwoTerms[] =
    u"<cG><c>7</c><lG><l type=\"German\" lang=\"de-DE\"/><tG id=\"1\"><t>Hahn</t></tG>"
    u"<tG id=\"3\"><t>Wasserhahn</t><dG id=\"7\"><d type=\"Note\">kitchen</d></dG></tG></lG>"
    u"<lG><l type=\"English\" lang=\"en-US\"/><tG id=\"2\"><t>tap</t></tG></lG></cG>";

// A row without a field name has nothing to be stored under, so the value waits in the placeholder
// and the document stays untouched until column 0 is set. The new group then gets id 4, one above
// term group 3; the 7 under the other German term does not count for the table of "Hahn".
TEST_F(MultitermTermEdit, APlaceholderRowBecomesADescriptionWhenItGetsAFieldName) {
  IQVXmlDocument *document = Document(kTwoTerms);
  iPropertiesOfTerm *table = Table(document, u"Hahn");
  int columns = 0, rows = 0;
  ASSERT_EQ(table->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 2);
  ASSERT_EQ(rows, 1) << "one placeholder for a term without descriptions";
  const std::u16string before = Text(document);
  EXPECT_EQ(table->SetText(1, 0, u"a valve"), S_OK);
  EXPECT_EQ(std::u16string(table->GetText(1, 0)), u"a valve");
  EXPECT_EQ(Text(document), before) << "a value alone stays in the placeholder";
  EXPECT_EQ(table->SetText(0, 0, u"Definition"), S_OK);
  EXPECT_NE(Text(document).find(u"<tG id=\"1\"><t>Hahn</t><dG id=\"4\"><d type=\"Definition\">a valve</d></dG></tG>"),
            std::u16string::npos)
      << std::string(Text(document).begin(), Text(document).end());
  EXPECT_EQ(std::u16string(table->GetText(0, 0)), u"Definition");
  EXPECT_EQ(table->RowCount(), 1);
  table->Release();
}

// RowCount and GetSize differ on purpose here: after the delete RowCount still answers 0, and it
// is the GetSize call that brings the placeholder back and reports 1. Asking in the other order
// would hide the empty state. Searching for "dG" works because the document has just the one
// description group.
TEST_F(MultitermTermEdit, DeletingTheLastPropertyLeavesNoRowsUntilThePlaceholderComesBack) {
  IQVXmlDocument *document = Document(kTwoTerms);
  iPropertiesOfTerm *table = Table(document, u"Wasserhahn");
  ASSERT_EQ(table->RowCount(), 1);
  EXPECT_EQ(std::u16string(table->GetText(0, 0)), u"Note");
  EXPECT_EQ(table->DeleteRow(0), S_OK);
  EXPECT_EQ(table->RowCount(), 0);
  EXPECT_EQ(Text(document).find(u"dG"), std::u16string::npos) << "the description group left the term group";
  int columns = 0, rows = 0;
  table->GetSize(&columns, &rows);
  EXPECT_EQ(rows, 1);
  table->Release();
}

// Descriptions and term groups draw from one running number. The table of "Wasserhahn" starts at
// 7, from its own description group, so the new description gets 8 and the term group made after
// it gets 9; swapping the two calls would swap the ids.
TEST_F(MultitermTermEdit, NewIdsContinueFromTheHighestIdSeen) {
  IQVXmlDocument *document = Document(kTwoTerms);
  iPropertiesOfTerm *table = Table(document, u"Wasserhahn");
  EXPECT_EQ(table->HighestId(), 7);
  IQVXmlNode *d = nullptr;
  ASSERT_EQ(table->CreateDescription(u"Source", u"catalogue", &d), S_OK);
  // CreateDescription hands out a reference to the new d element. The test gives it up at once,
  // and the element lives on in the document.
  d->Release();
  ASSERT_EQ(table->CreateTermGroup(u"Zapfhahn"), S_OK);
  const std::u16string text = Text(document);
  EXPECT_NE(text.find(u"<dG id=\"8\"><d type=\"Source\">catalogue</d></dG>"), std::u16string::npos);
  EXPECT_NE(text.find(u"<tG id=\"9\"><t>Zapfhahn</t></tG></lG>"), std::u16string::npos);
  table->Release();
}

// With no French group there are no ids to continue from, so the new term group gets id 1 although
// the German group already has a 1: ids are not unique across the languages of a concept. The new
// language group goes in behind the existing ones, with its l element ahead of the term group.
TEST_F(MultitermTermEdit, AMissingLanguageGroupIsMadeWithTheLanguageAndItsCode) {
  IQVXmlDocument *document = Document(kTwoTerms);
  iPropertiesOfTerm *table = Table(document, u"robinet", u"French", u"fr-FR");
  EXPECT_FALSE(table->HasLanguageGroup());
  ASSERT_EQ(table->CreateTermGroup(u"robinet"), S_OK);
  EXPECT_NE(Text(document).find(u"<lG><l type=\"French\" lang=\"fr-FR\"/><tG id=\"1\"><t>robinet</t></tG></lG></cG>"),
            std::u16string::npos)
      << std::string(Text(document).begin(), Text(document).end());
  table->Release();
}

// The menu comes back in two handles: the popup to show and the owner it hangs under. Destroying
// the owner destroys the popup with it, so only the owner is destroyed. A count of exactly 1 also
// rules out a separator left over from the absent field entries. The command runs after the menu
// is gone, since it needs just the row, the command id and the field list.
TEST_F(MultitermTermEdit, TheFieldMenuOfATermbaseWithoutFieldsHoldsOnlyDelete) {
  IQVXmlDocument *document = Document(kTwoTerms);
  iPropertiesOfTerm *table = Table(document, u"Wasserhahn");
  HMENU owner = nullptr;
  std::vector<std::u16string> fields;
  HMENU popup = table->FieldMenu(0, &owner, fields);
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(fields.empty());
  ASSERT_EQ(GetMenuItemCount(popup), 1);
  WCHAR text[32] = {};
  GetMenuStringW(popup, 0, text, 32, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"Delete");
  EXPECT_EQ(GetMenuItemID(popup, 0), UINT(CMD_DELETE_FIELD));
  DestroyMenu(owner);
  table->RunFieldCommand(0, CMD_DELETE_FIELD, fields);
  EXPECT_EQ(table->RowCount(), 0);
  table->Release();
}

// Matching is exact in case and stays within the table's language. Term groups 1 and 2 both become
// "Kran", while "hahn" in group 3 and the English "Hahn" in group 4 keep their text. Deleting by
// "Kran" afterwards has to remove both renamed groups and leave group 3 alone.
TEST_F(MultitermTermEdit, RenamingATermRenamesEveryMatchingTermOfItsLanguage) {
  IQVXmlDocument *document = Document(
      u"<cG><lG><l type=\"German\" lang=\"de-DE\"/><tG id=\"1\"><t>Hahn</t></tG><tG id=\"2\"><t>Hahn</t></tG>"
      u"<tG id=\"3\"><t>hahn</t></tG></lG><lG><l type=\"English\" lang=\"en-US\"/><tG id=\"4\"><t>Hahn</t></tG></lG></cG>");
  iPropertiesOfTerm *table = Table(document, u"Hahn");
  ASSERT_EQ(table->ModifyTerm(u"Hahn", u"Kran"), S_OK);
  EXPECT_EQ(Text(document),
            u"<cG><lG><l type=\"German\" lang=\"de-DE\"/><tG id=\"1\"><t>Kran</t></tG><tG id=\"2\"><t>Kran</t></tG>"
            u"<tG id=\"3\"><t>hahn</t></tG></lG><lG><l type=\"English\" lang=\"en-US\"/><tG id=\"4\"><t>Hahn</t></tG></lG></cG>");
  ASSERT_EQ(table->DeleteTermGroups(u"Kran"), S_OK);
  EXPECT_EQ(Text(document).find(u"Kran"), std::u16string::npos);
  EXPECT_NE(Text(document).find(u"<tG id=\"3\"><t>hahn</t></tG>"), std::u16string::npos);
  table->Release();
}

// Delete and rename each need a statement to succeed, and this runner fails them all. Both must
// then answer 0, leave the document text exactly as before, and drop the property table, so the
// pane does not go on editing through it. Each case loads a fresh document, so the second does not
// depend on the first.
TEST_F(MultitermTermEdit, APaneWhoseIndexStatementFailsLeavesTheDocumentAsItWas) {
  struct Case {
    const char *what;
    bool rename;
  };
  for (const Case &c : {Case{"delete", false}, Case{"rename", true}}) {
    SCOPED_TRACE(c.what);
    IQVXmlDocument *document = Document(kTwoTerms);
    const std::u16string before = Text(document);
    CEditLanguageData pane(nullptr, pool);
    pane.SetLanguage(u"German", u"de-DE");
    auto *rows = new CTermRows({u"Hahn", u"Wasserhahn"});
    ASSERT_EQ(pane.Terms().Load(rows), 2u);
    rows->Release();
    // The answer is a position counted from 0 in the loaded list, so 1 is the second row,
    // "Wasserhahn". Unlike the renaming of terms in the document, this lookup disregards case.
    ASSERT_EQ(pane.SelectTerm(u"wasserhahn", failing, document), 1) << "found ignoring case";
    ASSERT_NE(pane.Table(), nullptr);
    const int result = c.rename ? pane.RenameTerm(u"Kran", 7, failing) : pane.DeleteTerm(u"Wasserhahn", 7, failing);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Text(document), before);
    EXPECT_EQ(pane.Table(), nullptr) << "no table over nodes the document no longer has";
  }
}

// The placeholder stands in for a node but stores a type and nothing more: another attribute name
// is refused and walking is not implemented. A length of -1 takes the text up to its terminator,
// since "Note" reads back whole.
TEST_F(MultitermTermEdit, ThePlaceholderAnswersOnlyItsTypeAttribute) {
  auto *dummy = new iDummyNode;
  iMallocHeap *heap = new iMallocHeap;
  EXPECT_EQ(dummy->SetAttribute(u"id", u"1", -1), E_INVALIDARG);
  EXPECT_EQ(dummy->SetAttribute(u"type", u"Note", -1), S_OK);
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(dummy->GetAttribute(u"type", heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"Note");
  heap->Free(text);
  void *self = nullptr;
  EXPECT_EQ(dummy->QueryInterface(IID_iDummyNode, &self), S_OK);
  EXPECT_EQ(static_cast<iDummyNode *>(self), dummy);
  // Gives back the reference QueryInterface added. The one from construction is still held, so the
  // call to Walk below is on a live object.
  dummy->Release();
  EXPECT_EQ(dummy->Walk(nullptr), E_NOTIMPL);
  heap->Release();
  dummy->Release();
}

}  // namespace

namespace {

// Name lookup is case-sensitive, and MemberOf turns a found id back into the member, with -1 for
// an id outside the table. The dialog lookups depend on the module set in SetUpTestSuite, as both
// templates are resources of the DLL.
TEST_F(MultitermTermEdit, TheTermPageMembersAndItsFrame) {
  DISPID id = 0;
  ASSERT_EQ(biTermPage::MemberId(u"SourceTerm", 0, &id), S_OK);
  EXPECT_EQ(id, 8);
  EXPECT_EQ(biTermPage::MemberOf(id), biTermPage::kSourceTerm);
  EXPECT_EQ(biTermPage::MemberId(u"sourceterm", 0, &id), DISP_E_UNKNOWNNAME);
  ASSERT_EQ(biTermPage::MemberId(u"UserLevel", 0, &id), S_OK);
  EXPECT_EQ(biTermPage::MemberOf(id), biTermPage::kUserLevel);
  EXPECT_EQ(biTermPage::MemberOf(14), -1);
  EXPECT_NE(FindResourceW(ModuleInstance(), MAKEINTRESOURCEW(IDD_TERM_PAGE_FRAME), RT_DIALOG), nullptr);
  EXPECT_NE(FindResourceW(ModuleInstance(), MAKEINTRESOURCEW(IDD_MT_EDIT_PAGE), RT_DIALOG), nullptr);
}

// Without a connection: nothing can be looked up, and the status line says so.
TEST_F(MultitermTermEdit, AnEditorWithoutConnection) {
  auto *editor = new iExchangeDataEdit(nullptr, nullptr, nullptr);
  EDIT_PARAMS params{-1, u"tap", u"Hahn", u"English", u"German"};
  editor->Bind(params);
  EXPECT_EQ(editor->Term(iExchangeDataEdit::kSource), u"tap");
  EXPECT_FALSE(editor->Editable());
  editor->FindCommand(iExchangeDataEdit::kSource, u"tap");
  EXPECT_EQ(editor->StatusText(), u"Term not found");
  EXPECT_EQ(editor->StatusIcon(), ED_ICON_WARNING);
  // The timer handler is called directly, which spares the test a wait and a window: the status
  // timer's id is what makes it clear both the text and the icon.
  WPARAM timer = ED_STATUS_TIMER;
  LPARAM none = 0;
  editor->OnTimer(&timer, &none);
  EXPECT_EQ(editor->StatusText(), u"");
  EXPECT_EQ(editor->StatusIcon(), ED_ICON_NONE);

  IExchangeDataCommand *commands = nullptr;
  ASSERT_EQ(editor->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&commands)), S_OK);
  LONG value = 0;
  ULONG size = sizeof(value);
  EXPECT_EQ(commands->GetValue(4, &value, &size), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(commands->GetValue(2, &value, &size), E_INVALIDARG);
  EXPECT_EQ(commands->SetValue(7, u"x", 4), E_INVALIDARG);
  EXPECT_EQ(commands->SetValue(5, nullptr, 0), E_POINTER);
  IPropertyPage *page = nullptr;
  EXPECT_EQ(commands->GetObject(1, IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  if (page) page->Release();
  EXPECT_EQ(commands->GetObject(18, IID_IPropertyPage, reinterpret_cast<void **>(&page)), E_INVALIDARG);
  commands->Release();
  editor->Release();
}

}  // namespace

namespace {

// The paragraphs of a page, in order.
std::vector<std::string> Paragraphs(const std::string &page) {
  std::vector<std::string> out;
  // Each paragraph is cut from its opening tag through the four characters of its closing one. The
  // search resumes one character further on, so it always advances, and the limit of 50 bounds the
  // output on a runaway page.
  for (size_t at = page.find("<p class="); at != std::string::npos && out.size() < 50;
       at = page.find("<p class=", at + 1))
    out.push_back(page.substr(at, page.find("</p>", at) + 4 - at));
  return out;
}

// The groups are source and target for each concept, in the order of the concepts. In the second
// concept German stands first in the text, yet the English source term is still written first.
// Synonyms such as "faucet" share their group, and French appears nowhere because it is neither of
// the two languages.
TEST_F(MultitermTermEdit, ATermInTwoConceptsGivesFourParagraphGroups) {
  const std::vector<std::u16string> entries = {
      u"<cG><c>1</c><lG><l type=\"English\" lang=\"en-US\"/><tG id=\"1\"><t>tap</t></tG><tG id=\"2\"><t>faucet</t></tG>"
      u"</lG><lG><l type=\"German\" lang=\"de-DE\"/><tG id=\"3\"><t>Hahn</t></tG></lG></cG>",
      u"<cG><c>2</c><lG><l type=\"German\" lang=\"de-DE\"/><tG id=\"1\"><t>Zapfstelle</t></tG></lG>"
      u"<lG><l type=\"English\" lang=\"en-US\"/><tG id=\"2\"><t>tap</t></tG></lG>"
      u"<lG><l type=\"French\" lang=\"fr-FR\"/><tG id=\"3\"><t>robinet</t></tG></lG></cG>"};
  const std::string page = TermInfoPage(entries, u"English", u"German");
  EXPECT_EQ(Paragraphs(page),
            (std::vector<std::string>{"<p class=\"source\">tap</p>", "<p class=\"source\">faucet</p>",
                                      "<p class=\"target\">Hahn</p>", "<p class=\"source\">tap</p>",
                                      "<p class=\"target\">Zapfstelle</p>"}));
  EXPECT_NE(page.find("charset=ISO-8859-1"), std::string::npos) << "the bytes say how they read";
  EXPECT_EQ(page.find("<!--body-->"), std::string::npos);
  EXPECT_NE(page.find("</body>"), std::string::npos);
}

// The page is Latin-1, so é (U+00E9) goes out as the single byte E9, while α has no such byte and
// becomes its decimal number, 0x3B1 = 945. U+0085 would fit in a byte but is written as a
// reference too, as it is a control character. Markup characters and both kinds of quote are
// replaced.
TEST_F(MultitermTermEdit, TermTextsInThePageAreEscaped) {
  const struct {
    const char16_t *text;
    const char *bytes;
  } cases[] = {
      {u"a<b", "a&lt;b"},
      {u"\u03B1", "&#945;"},
      {u"caf\u00E9", "caf\xE9"},
      {u"R&D > \"x\" 'y'", "R&amp;D &gt; &quot;x&quot; &#39;y&#39;"},
      {u"\u0085", "&#133;"},
  };
  for (const auto &c : cases) {
    std::string out;
    AppendHtmlText(out, c.text);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST_F(MultitermTermEdit, TheInformationViewWithoutConnection) {
  auto *view = new iExchangeTermInfo(nullptr, nullptr, nullptr);
  view->Bind(u"English", u"German");
  LONG id = 7;
  // Two bytes are too few for a LONG, so the value is refused; the same call with the full size is
  // taken and shows up in ConceptId.
  EXPECT_EQ(view->SetValue(7, &id, 2), E_INVALIDARG);
  EXPECT_EQ(view->SetValue(7, &id, sizeof(id)), S_OK);
  EXPECT_EQ(view->ConceptId(), 7);
  // The size is in bytes and includes the terminator: three letters and the zero make 8. The
  // stored term comes back without the terminator.
  EXPECT_EQ(view->SetValue(5, u"tap", 8), S_OK);
  EXPECT_EQ(view->SourceTerm(), u"tap");
  EXPECT_EQ(view->SetValue(9, u"x", 4), E_INVALIDARG);
  IPropertyENUM *first = nullptr, *second = nullptr;
  EXPECT_EQ(view->GetTermProperties(u"tap", u"Hahn", &first, &second), E_FAIL);
  // Without a connection the page holds the template's head and an empty body, in the
  // user's temporary folder.
  ASSERT_EQ(view->WriteHtmlFile(), S_OK);
  const std::u16string path = view->HtmlPath();
  EXPECT_NE(path.find(u"~concept.html"), std::u16string::npos);
  std::string file = qv::ToUtf8(path);
  // The separators are made uniform before the prefix check below, where rfind from position 0
  // equalling 0 means that the path starts with the test's home folder.
  for (char &c : file)
    if (c == '\\') c = '/';
  EXPECT_EQ(file.rfind(qvtest::Home(), 0), 0u) << file;
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_NE(bytes.str().find("<body>"), std::string::npos);
  EXPECT_TRUE(Paragraphs(bytes.str()).empty());
  view->Release();
}

}  // namespace
