// The language database's faces for others: data-change clients, the tree-list and grid
// views of the list, the interface language and the column titles.
#include <algorithm>
#include <new>
#include "lang/multilang.h"
#include "langdb.h"
#include "objects/factory.h"

namespace {
// Interface texts of the visible columns LCID, ShortLang, Language and AltLang; every
// one of them is present after EnsureColumns, so visible column k is always the k-th.
constexpr UINT kTitleTexts[] = {1567, 1568, 1569, 1571};
}  // namespace

bMultiLangModule &LanguageTexts() {
  static bMultiLangModule texts(GetModuleInstance());
  return texts;
}

const WCHAR *CLangDB::VisibleTitle(int column) const {
  if (column < 0 || column >= visibleCount) return pool.Empty();
  // The column's own name stands in when the interface texts have none.
  return LanguageTexts().GetString(kTitleTexts[column], table.Name(static_cast<UINT>(visible[column])));
}

// ---- data-change clients ---------------------------------------------------------------

HRESULT iLangDB::Advise(IDataChangeClient *client) try {
  if (!client) return E_POINTER;
  clients.push_back(client);
  client->AddRef();
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iLangDB::Unadvise(IDataChangeClient *client) {
  if (!client) return E_POINTER;
  auto kept = std::stable_partition(clients.begin(), clients.end(), [client](IDataChangeClient *c) { return c != client; });
  size_t removed = static_cast<size_t>(clients.end() - kept);
  clients.erase(kept, clients.end());
  for (size_t k = 0; k < removed; ++k) client->Release();
  return S_OK;
}

void iLangDB::Notify(const GUID &kind, const void *data, ULONG size) {
  // A client may unadvise itself while it is told: each is held for its call.
  std::vector<IDataChangeClient *> told;
  try {
    told = clients;
  } catch (const std::bad_alloc &) {
    return;
  }
  for (IDataChangeClient *client : told) client->AddRef();
  for (IDataChangeClient *client : told) {
    client->OnDataChange(static_cast<IDataChangeHost *>(this), &kind, data, size);
    client->Release();
  }
}

void iLangDB::NotifyListChanged() { Notify(QVDC_LANGLISTCHANGED, nullptr, 0); }

void iLangDB::NotifyLanguageAdded(LCID lcid) { Notify(QVDC_LANGUAGEADDED, &lcid, sizeof lcid); }

// ---- interface language ----------------------------------------------------------------

HRESULT iLangDB::LanguageChanged(LANGID language) {
  std::u16string folder = DefaultLanguageFolder();
  size_t slash = folder.find_last_of(u"/\\");
  if (slash == std::u16string::npos) return S_OK;
  std::u16string mls = folder.substr(0, slash) + u"/mls";
  LanguageTexts().SetLanguage(mls.c_str(), language);
  return S_OK;
}

// ---- tree-list face --------------------------------------------------------------------

HRESULT iLangDB::GetSize(int *columns, int *rows) {
  if (!columns || !rows) return E_POINTER;
  list.GetSize(columns, rows);
  return S_OK;
}

// Numbers past the int range are outside the list, as negative ones are for the grid.
HRESULT iLangDB::GetColumnTitle(unsigned column, const WCHAR **text) {
  if (!text) return E_POINTER;
  *text = list.VisibleTitle(static_cast<int>(column));
  return S_OK;
}

HRESULT iLangDB::GetText(unsigned column, unsigned item, const WCHAR **text) {
  if (!text) return E_POINTER;
  *text = list.VisibleCell(static_cast<int>(column), static_cast<int>(item));
  return S_OK;
}

HRESULT iLangDB::LoadListFile(const WCHAR *path) {
  HRESULT hr = list.LoadFile(path);
  if (FAILED(hr)) {
    flags &= ~kLoadedFromFile;
    return hr;
  }
  flags |= kLoadedFromFile;
  NotifyListChanged();
  return hr;
}
