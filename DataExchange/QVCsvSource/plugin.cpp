// iExchangeCSVPlugIn: the plug-in's identity, its cache of open sources and its values.
#include "plugin.h"

#include <algorithm>
#include <new>
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "automation/dispargs.h"
#include "scriptsource.h"
#include "source.h"
#include "tablesave.h"
#include "windows/pagedispatch.h"
#include "texts.h"

namespace {

// Hands out CSV sources by connection text and keeps each one that opened in two parallel lists,
// so a repeated request gets the same object until the refresh command or the destructor empties
// them. Scripts and hosts can also ask for fresh objects, which stay outside that cache. The
// settings page turns a list choice into a separator, which Apply stores and which sources made
// afterwards for export or by CreateObject receive. The host supplies the language and, through
// its profile, the folder used by the file dialog and the table saver.
HRESULT CopyText(IMalloc *allocator, const WCHAR *text, WCHAR **out, ULONG *length) {
  if (!allocator) return E_INVALIDARG;
  if (!out) return E_POINTER;
  *out = nullptr;
  int n = 0;
  HRESULT hr = AllocStringCopy(out, &n, allocator, text, -1);
  if (length) *length = SUCCEEDED(hr) ? ULONG(n) : 0;
  return hr;
}

}  // namespace

iExchangeCSVPlugIn::iExchangeCSVPlugIn()
    : biTextsPage(u"qvcsvex", CsvTexts(), IDD_CSV_PLUGIN_PAGE, IDI_CSV_MODULE) {}

iExchangeCSVPlugIn::~iExchangeCSVPlugIn() {
  // A script that still holds the page's object gets E_FAIL from it from now on.
  if (pageDispatch) {
    pageDispatch->Detach();
    pageDispatch->Release();
    pageDispatch = nullptr;
  }
  CloseAll();
  if (host) host->Release();
}

// Each cast selects the base whose method table the caller expects; a bare pointer to the object
// would not do. IUnknown is answered through IDispatchEx like the dispatch interfaces, so identity
// comparisons get one stable address.
HRESULT iExchangeCSVPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IDispatchEx) || IsEqualGuid(riid, IID_IDispatch) || IsEqualGuid(riid, IID_IUnknown))
    *ppv = static_cast<IDispatchEx *>(this);
  else if (IsEqualGuid(riid, IID_IPlugIn))
    *ppv = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeData))
    *ppv = static_cast<IExchangeData *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataFileBased))
    *ppv = static_cast<IExchangeDataFileBased *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataCommand))
    *ppv = static_cast<IExchangeDataCommand *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    *ppv = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IObjectCapabilites))
    *ppv = static_cast<IObjectCapabilites *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    *ppv = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage))
    *ppv = static_cast<IPropertyPage *>(this);
  else {
    // The page's other interfaces (validation, window, host look-up), then the object's own.
    if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) return S_OK;
    // The delegated answers return directly and so pass by the AddRef below, which would count the
    // caller twice.
    return bDispatch::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iExchangeCSVPlugIn::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iExchangeCSVPlugIn::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  if (member < kName || member > kDataSource) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    switch (member) {
      case kName: return result ? VariantSetString(result, CsvText(IDS_CSV_NAME)) : S_OK;
      case kPropertyPage: return PageDispatchMember(this, pageDispatch, flags, result);
      default: {  // kDataSource: a new source of this plug-in, without a connection
        auto *made = new (std::nothrow) iDataSourceFactory(this);
        if (!made) return E_OUTOFMEMORY;
        const HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
        // Drops the creation reference whether or not the variant took the object, so a failure
        // leaves none behind.
        made->Release();
        return hr;
      }
    }
  });
}

// The creation reference moves into the variant, whose owner releases it by clearing the variant.
// Without a result the new object is released at once.
HRESULT iExchangeCSVPlugIn::Construct(DISPPARAMS *, VARIANT *result) {
  auto *made = new (std::nothrow) iExchangeCSVPlugIn;
  if (!made) return E_OUTOFMEMORY;
  if (!result) {
    made->Release();
    return S_OK;
  }
  result->vt = VT_DISPATCH;
  result->pdispVal = made->AsDispatch();
  return S_OK;
}

HRESULT iExchangeCSVPlugIn::SetHost(IUnknown *newHost) {
  return Guarded([&]() -> HRESULT {
    if (newHost == host) return S_OK;
    if (newHost) newHost->AddRef();
    if (host) host->Release();
    host = newHost;
    biPropertyPage::SetHost(newHost);
    // A language of 0 means the host named none, and the present texts stay.
    if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    return S_OK;
  });
}

HRESULT iExchangeCSVPlugIn::SetLanguage(LANGID language) {
  return Guarded([&]() -> HRESULT {
    CsvTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iExchangeCSVPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT iExchangeCSVPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVCsvSource;
  return S_OK;
}

HRESULT iExchangeCSVPlugIn::OpenSource(const WCHAR *connection, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!connection) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    std::u16string text(connection);
    // The lower bound is both the look-up and the insertion point. With "a.csv" and "c.csv" open,
    // "b.csv" gives n = 1 and no match, so text and source are both inserted at index 1.
    auto at = std::lower_bound(connections.begin(), connections.end(), text);
    size_t n = size_t(at - connections.begin());
    // The caller gets its own reference through QueryInterface while the list keeps its one. An
    // interface that the open object lacks is an error here, not a reason to make another object.
    if (at != connections.end() && *at == text) return sources[n]->QueryInterface(riid, out);
    // The class is chosen only for a new source: an open one answers as it is.
    iExchangeCSV *made = IsEqualGuid(riid, IID_IExchangeDataExport) ? new (std::nothrow) iExchangeCSVExport
                                                                     : new (std::nothrow) iExchangeCSV;
    if (!made) return E_OUTOFMEMORY;
    if (IsEqualGuid(riid, IID_IExchangeDataExport)) {  // exports write with the page's separator
      LONG chosen = LONG(separator);
      made->SetValue(EXCHANGE_VALUE_SEPARATOR, &chosen, sizeof chosen);
    }
    HRESULT opened = made->SetConnection(connection);
    HRESULT hr = made->QueryInterface(riid, out);
    // Just S_OK admits a source to the cache; other success codes do not. The caller's answer is
    // hr, not the result of opening: after a failed open it can still receive the object, and then
    // holds the reference that keeps it alive.
    if (opened == S_OK) {
      // The list keeps the creation reference.
      connections.insert(connections.begin() + std::ptrdiff_t(n), std::move(text));
      // Both lists must change together at n, since a connection finds its source by index. The
      // cast names one path to IUnknown for the stored pointer.
      sources.insert(sources.begin() + std::ptrdiff_t(n), static_cast<IRecordSetQV2 *>(made));
      return hr;
    }
    // A file that does not open is not kept: the next request tries afresh.
    made->Release();
    return hr;
  });
}

std::u16string iExchangeCSVPlugIn::WordListFolder() const {
  IProfileW *profile = nullptr;
  if (host && SUCCEEDED(QueryHostProfile(host, &profile)) && profile) {
    WCHAR folder[1024] = {};
    ULONG size = 1024;
    HRESULT hr = profile->GetPath(u"WordLists", folder, &size);
    profile->Release();
    // An empty path counts as no answer and falls through to the current directory.
    if (SUCCEEDED(hr) && folder[0]) return folder;
  }
  WCHAR here[1024] = {};
  DWORD n = GetCurrentDirectoryW(1024, here);
  // The call returns 0 on failure and the needed size when the buffer is too small. A path of 1500
  // characters returns 1501, which fails the test and gives an empty folder instead of unfilled
  // text.
  return n && n < 1024 ? std::u16string(here) : std::u16string();
}

// S_FALSE means that nothing new was chosen: the dialog was cancelled, failed twice, or returned
// the current path. The text is null and the length 0 in these cases.
HRESULT iExchangeCSVPlugIn::ChooseSource(HWND owner, IMalloc *allocator, const WCHAR *current, WCHAR **text,
                                         ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  return Guarded([&]() -> HRESULT {
    const std::u16string folder = WordListFolder();
    std::u16string chosen;
    // A dialog that cannot use the proposed file is shown once more without it.
    for (int attempt = 0; attempt < 2; ++attempt) {
      CFileOpen dialog(host);
      dialog.SetOwner(owner);
      if (!folder.empty()) dialog.SetInitialFolder(folder.c_str());
      dialog.SetFilter(CsvText(IDS_CSV_FILE_FILTER));
      if (attempt == 0 && current && *current) dialog.SetInitialPath(current);
      const int result = dialog.DoModal();
      // A negative result starts the second attempt, which leaves out the proposed path; after a
      // second one, chosen is still empty.
      if (result < 0) continue;
      if (result != 1) return S_FALSE;
      chosen = dialog.GetSelectedFile(0);
      break;
    }
    if (chosen.empty()) return S_FALSE;
    if (current && chosen == current) return S_FALSE;  // nothing new chosen
    int n = 0;
    HRESULT hr = AllocStringCopy(text, &n, allocator, chosen.c_str(), -1);
    *length = SUCCEEDED(hr) ? ULONG(n) : 0;
    return hr;
  });
}

HRESULT iExchangeCSVPlugIn::GetExtension(ULONG index, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator) return E_INVALIDARG;
  if (!text) return E_POINTER;
  *text = nullptr;
  if (index != 0) return E_FAIL;
  return Guarded([&] { return CopyText(allocator, CsvText(IDS_CSV_EXTENSION), text, length); });
}

HRESULT iExchangeCSVPlugIn::GetTypeName(IMalloc *allocator, WCHAR **text, ULONG *length) {
  return Guarded([&] { return CopyText(allocator, CsvText(IDS_CSV_TYPE_NAME), text, length); });
}

// Follows the two-call pattern: a null or short buffer gets the needed size, 4 bytes, with
// TYPE_E_BUFFERTOOSMALL, and a second call with that size succeeds. An unknown code is refused
// before the size is touched.
HRESULT iExchangeCSVPlugIn::GetValue(DWORD code, void *buffer, ULONG *size) {
  if (!size) return E_POINTER;
  LONG value;
  switch (code) {
    case EXCHANGE_COMMAND_REFRESH: value = 1; break;
    case EXCHANGE_VALUE_TABLESAVE: value = 1; break;
    case EXCHANGE_VALUE_MODIFY: value = 0; break;
    default: return E_INVALIDARG;
  }
  if (!buffer || *size < sizeof value) {
    *size = sizeof value;
    return TYPE_E_BUFFERTOOSMALL;
  }
  *static_cast<LONG *>(buffer) = value;
  *size = sizeof value;
  return S_OK;
}

HRESULT iExchangeCSVPlugIn::GetObject(DWORD kind, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (kind == EXCHANGE_OBJECT_TABLESAVE) {
    if (!IsEqualGuid(riid, IID_ITableDataSave) && !IsEqualGuid(riid, IID_IDispatchEx) &&
        !IsEqualGuid(riid, IID_IDispatch) && !IsEqualGuid(riid, IID_IUnknown))
      return E_NOINTERFACE;
    return Guarded([&]() -> HRESULT {
      auto *made = new (std::nothrow) iTableDataSave(WordListFolder());
      if (!made) return E_OUTOFMEMORY;
      HRESULT hr = made->QueryInterface(riid, out);
      made->Release();
      return hr;
    });
  }
  // A known kind that this plug-in does not offer, told apart from an unknown kind by its error
  // code. GetValue reports 0 for the matching value.
  if (kind == EXCHANGE_OBJECT_MODIFY) return E_NOINTERFACE;
  return E_INVALIDARG;
}

HRESULT iExchangeCSVPlugIn::Execute(DWORD command, DWORD_PTR, DWORD_PTR) {
  if (command != EXCHANGE_COMMAND_REFRESH) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // Sources still held by callers live on through their own references, but the next OpenSource
    // for the same text makes a new one.
    CloseAll();
    return S_OK;
  });
}

HRESULT iExchangeCSVPlugIn::CreateObject(IUnknown *outer, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return E_NOINTERFACE;
  return Guarded([&]() -> HRESULT {
    if (IsEqualGuid(riid, IID_IExchangeData)) {
      auto *made = new (std::nothrow) iExchangeCSVPlugIn;
      if (!made) return E_OUTOFMEMORY;
      *out = static_cast<IExchangeData *>(made);  // the creation reference
      return S_OK;
    }
    if (IsEqualGuid(riid, IID_IRecordSetQV) || IsEqualGuid(riid, IID_IRecordSetQV2) ||
        IsEqualGuid(riid, IID_ITableDataW)) {
      // An empty source; its separator is the module's default (";"), as the plug-in's.
      auto *made = new (std::nothrow) iExchangeCSV;
      if (!made) return E_OUTOFMEMORY;
      // This is the separator last applied on the page, widened to the LONG whose size is passed
      // along: a comma goes in as 44.
      LONG chosen = LONG(separator);
      made->SetValue(EXCHANGE_VALUE_SEPARATOR, &chosen, sizeof chosen);
      HRESULT hr = made->QueryInterface(riid, out);
      made->Release();
      return hr;
    }
    if (IsEqualGuid(riid, IID_IExchangeDataExport)) {
      auto *made = new (std::nothrow) iExchangeCSVExport;
      if (!made) return E_OUTOFMEMORY;
      LONG chosen = LONG(separator);
      made->SetValue(EXCHANGE_VALUE_SEPARATOR, &chosen, sizeof chosen);
      *out = static_cast<IExchangeDataExport *>(made);  // the creation reference
      return S_OK;
    }
    return E_NOINTERFACE;
  });
}

// Answers with the wanted bits that are supported; bit 0x10 in the request widens the mask. 0x1F
// gives 0x1D, 0x0F gives 0x05, and 0x0A leaves nothing, hence S_FALSE.
HRESULT iExchangeCSVPlugIn::GetCapabilities(REFIID riid, DWORD wanted, DWORD *capabilities) {
  if (!capabilities) return E_POINTER;
  if (!IsEqualGuid(riid, IID_IExchangeData)) return E_FAIL;
  *capabilities = wanted & ((wanted & 0x10) ? 0x1Du : 0x05u);
  return *capabilities ? S_OK : S_FALSE;
}

// ---- the settings page ----

const WCHAR *iExchangeCSVPlugIn::Title() { return CsvText(IDS_CSV_PAGE_TITLE); }

void iExchangeCSVPlugIn::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  WCHAR text[32] = {};
  // The test is on the text, not the number, so a stored "0" is converted, while a missing or
  // empty value becomes 1.
  saveOption = ReadString(element, u"saveopt", text, 32) == S_OK && text[0] ? LONG(WStrToInt(text)) : 1;
}

void iExchangeCSVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  WriteInt(document, element, u"saveopt", saveOption);
}

void iExchangeCSVPlugIn::FillControls(HWND window) {
  HWND list = GetDlgItem(window, int(kSeparatorList));
  if (!list) return;
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  // The four texts have consecutive ids, and their order must match kSeparators in Apply, because
  // the list index is all that links them.
  for (UINT i = 0; i < 4; ++i)
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(CsvText(IDS_CSV_SEPARATOR_FIRST + i)));
  SendMessageW(list, CB_SETCURSEL, WPARAM(separatorChoice), 0);
}

void iExchangeCSVPlugIn::ReadControls(HWND window) {
  HWND list = GetDlgItem(window, int(kSeparatorList));
  if (!list) return;
  LRESULT chosen = SendMessageW(list, CB_GETCURSEL, 0, 0);
  // An empty selection reports -1 and is taken as 0, the semicolon.
  separatorChoice = chosen >= 0 && chosen < 4 ? int(chosen) : 0;
}

HRESULT iExchangeCSVPlugIn::Apply() {
  return Guarded([&]() -> HRESULT {
    LRESULT chosen = -1;
    if (hwnd && IsWindow(hwnd))
      if (HWND list = GetDlgItem(hwnd, int(kSeparatorList))) chosen = SendMessageW(list, CB_GETCURSEL, 0, 0);
    static const WCHAR kSeparators[] = {u';', u',', u'\t', u':'};
    // Index 2 gives a tab; 0, no selection and a page without a window all give the semicolon.
    // Sources already open are not told of the change.
    separator = chosen >= 1 && chosen <= 3 ? kSeparators[chosen] : u';';
    return biPropertyPage::Apply();
  });
}

void iExchangeCSVPlugIn::CloseAll() {
  std::vector<IUnknown *> held;
  // The lists are emptied before the first Release, so a call that comes back into the plug-in
  // meanwhile finds an empty cache rather than entries being released.
  held.swap(sources);
  connections.clear();
  for (IUnknown *source : held) source->Release();
}
