// The parse table's services for the language settings dialog: the page tree's root (the
// language selection page), the rows of its language database and the row selection.
#include <new>
#include "langdb.h"
#include "page_general.h"
#include "parsetable.h"

// The result is borrowed: it carries no reference of its own and is valid only while this table
// keeps the same database. Null means no database or one without this interface.
iLangDB *iParseTable::LanguageDatabase() const {
  IResolveLanguage *face = nullptr;
  if (!database || FAILED(database->QueryInterface(IID_ILanguageDatabase, reinterpret_cast<void **>(&face))) || !face)
    return nullptr;
  face->Release();  // the object is held through `database`
  return static_cast<iLangDB *>(face);
}

// The member is cleared before the page is detached and released, so a call back into the table
// during that time finds no page.
void iParseTable::ReleaseSelectionPage() {
  iParseTable_PageGeneral *page = selectionPage;
  selectionPage = nullptr;
  if (!page) return;
  page->Detach();
  static_cast<IPropertyPage *>(page)->Release();
}

HRESULT iParseTable::GetSettingsPages(LCID selection, INode **node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  // The page is made once and kept by the table; later calls only move its selection. The caller
  // gets a reference of its own.
  if (!selectionPage) {
    selectionPage = new (std::nothrow) iParseTable_PageGeneral(this);
    if (!selectionPage) return E_OUTOFMEMORY;
    selectionPage->SetLanguageDatabase(database);
  }
  selectionPage->SetSelection(selection);
  *node = static_cast<INode *>(selectionPage);
  (*node)->AddRef();
  return S_OK;
}

// Row -1 means that no page has been made yet; the same holds for the two selection methods below.
int iParseTable::GetSelectedLanguage() const { return selectionPage ? selectionPage->CurrentRow() : -1; }

ULONG iParseTable::GetLanguageCount() const {
  iLangDB *db = LanguageDatabase();
  return db ? db->List().Rows() : 0;
}

std::u16string iParseTable::GetLanguageName(int row) const {
  iLangDB *db = LanguageDatabase();
  // The sign is tested before the cast, since -1 would otherwise become a very large row number.
  if (!db || row < 0 || static_cast<UINT>(row) >= db->List().Rows()) return {};
  return db->List().CellText(static_cast<UINT>(row), u"Language");
}

LCID iParseTable::GetLanguageLcid(int row) const {
  iLangDB *db = LanguageDatabase();
  if (!db || row < 0 || static_cast<UINT>(row) >= db->List().Rows()) return 0;
  return db->List().LcidOfRow(static_cast<UINT>(row));
}

// Null, or an object without the database interface, clears the current database.
void iParseTable::SetLanguageDatabase(IUnknown *given) {
  IUnknown *face = nullptr;
  if (given && FAILED(given->QueryInterface(IID_ILanguageDatabase, reinterpret_cast<void **>(&face)))) face = nullptr;
  // QueryInterface took a reference, so it has to be returned when the database is already the one
  // in use.
  if (face == database) {
    if (face) face->Release();
    return;
  }
  // The new face already holds its reference here, so releasing the old one cannot take the new
  // one with it. The page is told last, when the member is current.
  if (database) database->Release();
  database = face;  // the reference QueryInterface took
  if (selectionPage) selectionPage->SetLanguageDatabase(database);
}

int iParseTable::SelectLanguageIndex(int row, bool force) {
  return selectionPage ? selectionPage->SelectLanguageIndex(row, force) : -1;
}

int iParseTable::SelectLanguageLcid(LCID wanted) {
  return selectionPage ? selectionPage->SelectLanguageLcid(wanted) : -1;
}

// The pointer is nulled after the release so that EnsureDocument finds no document and starts a
// new one; the names are set last because Reset comes before them.
void iParseTable::ResetToEmptyDocument(LCID language) {
  if (doc) doc->Release();
  doc = nullptr;
  Reset();
  EnsureDocument();
  SetLanguageNames(language, u"", u"");
}
