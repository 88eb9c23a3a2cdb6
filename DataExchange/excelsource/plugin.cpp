// iExchangeXLSPlugIn: the plug-in's identity, its open sources and its save choice.
#include "plugin.h"

#include <algorithm>
#include <new>
#include <win32/error.h>
#include <win32/file.h>
#include "automation/dispargs.h"
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "scriptsource.h"
#include "source.h"
#include "windows/pagedispatch.h"
#include "texts.h"

namespace {

// Hands out Excel term sources by connection text and keeps each one until the plug-in object is
// destroyed. OpenSource looks the text up in a sorted list and either answers with the source at
// the same index of a parallel list or loads a new one. SetHost and SetSaveOption pass a change on
// to the sources already open, while OpenSource supplies a new one with its host and save mode.
// CloseAll, run by the destructor, takes the host away from the sources and drops the lists'
// references.
HRESULT CopyText(IMalloc *allocator, const WCHAR *text, WCHAR **out, ULONG *length) {
  if (!allocator) return E_INVALIDARG;
  if (!out) return E_POINTER;
  *out = nullptr;
  int n = 0;
  HRESULT hr = AllocStringCopy(out, &n, allocator, text, -1);
  // A failed copy reports length 0, so the caller never reads a stale count beside a null text.
  if (length) *length = SUCCEEDED(hr) ? ULONG(n) : 0;
  return hr;
}

// The Excel source behind an open source's IUnknown; null for anything else.
iExchangeXLS *SourceOf(IUnknown *unknown) {
  void *own = nullptr;
  // CLSID_XlsDataSource is asked for like an interface but answers with the object itself; the
  // cast from void below is valid only for that id.
  if (!unknown || FAILED(unknown->QueryInterface(CLSID_XlsDataSource, &own)) || !own) return nullptr;
  auto *source = static_cast<iExchangeXLS *>(own);
  source->Release();  // the list holds it
  return source;
}

// Lets OpenSource tell a missing workbook from one that failed to load. A folder counts as
// missing, and so does a path whose attributes cannot be read.
bool FileExists(const WCHAR *path) {
  if (!path || !path[0]) return false;
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

iExchangeXLSPlugIn::iExchangeXLSPlugIn()
    : biTextsPage(u"qvxlsex", XlsTexts(), IDD_XLS_PLUGIN_PAGE, IDI_XLS_MODULE) {}

iExchangeXLSPlugIn::~iExchangeXLSPlugIn() {
  // A script that still holds the page's object gets E_FAIL from it from now on.
  if (pageDispatch) {
    pageDispatch->Detach();
    pageDispatch->Release();
    pageDispatch = nullptr;
  }
  CloseAll();
}

HRESULT iExchangeXLSPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The interfaces named here are counted by the AddRef at the end; the page and scripting bases
  // count their own answers, so those branches return early.
  if (IsEqualGuid(riid, IID_IPlugIn)) *ppv = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_INode)) *ppv = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeData)) *ppv = static_cast<IExchangeData *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataFileBased)) *ppv = static_cast<IExchangeDataFileBased *>(this);
  else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
  else {
    // The page's interfaces (page, icon, host look-up, validation, window), then the scripting part's.
    if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) return S_OK;
    *ppv = nullptr;
    return bDispatch::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iExchangeXLSPlugIn::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  // The position in kMembers comes back in InvokeEx as the member number, so the list and the
  // Member enum must keep the same order.
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iExchangeXLSPlugIn::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  // Ids outside the three own members go to the base, which leaves kDataSource as the only value
  // that can reach the default case below.
  if (member < kName || member > kDataSource) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    switch (member) {
      case kName: return result ? VariantSetString(result, u"ExchangeXLS") : S_OK;
      case kPropertyPage: return PageDispatchMember(this, pageDispatch, flags, result);
      default: {  // kDataSource: a new source of this plug-in, without a connection
        auto *made = new (std::nothrow) iDataSourceFactory(this);
        if (!made) return E_OUTOFMEMORY;
        const HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
        // The creation reference is dropped whether or not the variant was filled; a filled
        // variant has to hold its own.
        made->Release();
        return hr;
      }
    }
  });
}

HRESULT iExchangeXLSPlugIn::Construct(DISPPARAMS *, VARIANT *result) {
  return Guarded([&]() -> HRESULT {
    auto *made = new (std::nothrow) iExchangeXLSPlugIn;
    if (!made) return E_OUTOFMEMORY;
    // Without a result nobody could take the new object over, so it is released at once and the
    // call still succeeds.
    if (!result) {
      made->Release();
      return S_OK;
    }
    result->vt = VT_DISPATCH;
    // The creation reference passes to the variant, hence no AddRef and no Release here.
    result->pdispVal = static_cast<IDispatchEx *>(made);
    return S_OK;
  });
}

HRESULT iExchangeXLSPlugIn::SetHost(IUnknown *newHost) {
  return Guarded([&]() -> HRESULT {
    // The base has to store the host first, since OpenSource and the file dialog later read it
    // through Host().
    biPropertyPage::SetHost(newHost);
    if (newHost) {
      IProfileW *profile = nullptr;
      if (SUCCEEDED(newHost->QueryInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile) {
        DWORD language = 0;
        // The language changes only if the host offers a profile and the value can be read;
        // otherwise the present texts stay.
        if (SUCCEEDED(profile->GetValue(4, &language, sizeof language))) SetLanguage(LANGID(language));
        profile->Release();
      }
    }
    // Runs for a null host too, so open sources lose their host together with the plug-in.
    for (IUnknown *open : sources)
      if (iExchangeXLS *source = SourceOf(open)) source->SetHost(newHost);
    return S_OK;
  });
}

HRESULT iExchangeXLSPlugIn::SetLanguage(LANGID language) {
  return Guarded([&]() -> HRESULT {
    XlsTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iExchangeXLSPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT iExchangeXLSPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVXlsSource;
  return S_OK;
}

HRESULT iExchangeXLSPlugIn::OpenSource(const WCHAR *connection, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!connection) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    std::u16string text(connection);
    // lower_bound gives the first text not less than the wanted one, which is both the only place
    // an equal text can be and the place to insert a new one. With "a.xls" and "c.xls" open,
    // "b.xls" gets index 1 in both lists.
    auto at = std::lower_bound(connections.begin(), connections.end(), text);
    size_t n = size_t(at - connections.begin());
    if (at != connections.end() && *at == text) {
      // The source may have been opened under an earlier host, so it gets the current one before
      // it is handed out again.
      if (iExchangeXLS *open = SourceOf(sources[n])) open->SetHost(Host());
      return sources[n]->QueryInterface(riid, out);
    }
    auto *made = new (std::nothrow) iExchangeXLS;
    if (!made) return E_OUTOFMEMORY;
    if (SUCCEEDED(made->SetConnection(connection))) {
      // SetSaveOption reached only the sources open at the time, so a new one has to be given the
      // choice here.
      made->SetSaveMode(DWORD(saveOption));
    } else if (!FileExists(made->EditedConnection().GetMainText())) {
      // A term book that is not there is an error: opening it makes no workbook.
      made->Release();
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    } else {
      // A file that is there but could not be read is left as it is: such a source never
      // writes it.
      made->SetSaveMode(1);
    }
    made->SetHost(Host());
    // Both inserts use the same index; a source is found only through the position of its text, so
    // the lists must change together.
    connections.insert(connections.begin() + std::ptrdiff_t(n), std::move(text));
    sources.insert(sources.begin() + std::ptrdiff_t(n), static_cast<IExchangeDataInfo *>(made));  // the creation reference
    // The source stays in the lists even if it lacks the requested interface; a later call with
    // the same text finds it there.
    return made->QueryInterface(riid, out);
  });
}

// Prefers the host profile's word-list folder and falls back to the current directory. An empty
// result means neither was available, and ChooseSource then sets no initial folder.
std::u16string iExchangeXLSPlugIn::WordListFolder() const {
  IProfileW *profile = nullptr;
  if (Host() && SUCCEEDED(QueryHostProfile(Host(), &profile)) && profile) {
    WCHAR folder[1024] = {};
    ULONG size = 1024;
    HRESULT hr = profile->GetPath(u"WordLists", folder, &size);
    profile->Release();
    if (SUCCEEDED(hr) && folder[0]) return folder;
  }
  WCHAR here[1024] = {};
  DWORD n = GetCurrentDirectoryW(1024, here);
  // A return of 0 is a failure, and 1024 or more is the size needed for a path that did not fit;
  // in both cases the buffer holds no usable path.
  return n && n < 1024 ? std::u16string(here) : std::u16string();
}

HRESULT iExchangeXLSPlugIn::ChooseSource(HWND owner, IMalloc *allocator, const WCHAR *current, WCHAR **text,
                                         ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  return Guarded([&]() -> HRESULT {
    const std::u16string folder = WordListFolder();
    CFileOpen dialog(Host());
    dialog.SetOwner(owner);
    if (!folder.empty()) dialog.SetInitialFolder(folder.c_str());
    dialog.SetFilter(XlsText(IDS_XLS_FILE_FILTER));
    if (current && *current) dialog.SetInitialPath(current);
    if (dialog.DoModal() != 1) return S_FALSE;
    std::u16string chosen = dialog.GetSelectedFile(0);
    // The comparison is exact, so a path that differs only in case counts as a new choice. A null
    // current connection compares as empty text.
    if (chosen == std::u16string(current ? current : u"")) return S_FALSE;
    size_t n = chosen.size();
    // Eight spare units, zeroed below, terminate the text. A path of 10 characters gets a block of
    // 18 units, yet the reported length is 10. The caller owns the block and frees it through the
    // same allocator.
    auto *block = static_cast<WCHAR *>(allocator->Alloc((n + 8) * sizeof(WCHAR)));
    if (!block) return E_OUTOFMEMORY;
    std::fill_n(block, n + 8, WCHAR(0));
    std::copy(chosen.begin(), chosen.end(), block);
    *text = block;
    *length = ULONG(n);
    return S_OK;
  });
}

HRESULT iExchangeXLSPlugIn::GetExtension(ULONG index, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator) return E_INVALIDARG;
  if (!text) return E_POINTER;
  *text = nullptr;
  // Only 0 and 1 have an extension; the failure from 2 on lets a caller count upwards until it
  // stops.
  if (index > 1) return E_FAIL;
  return Guarded(
      [&] { return CopyText(allocator, XlsText(index == 0 ? IDS_XLS_EXTENSION : IDS_XLS_EXTENSION_X), text, length); });
}

HRESULT iExchangeXLSPlugIn::GetTypeName(IMalloc *allocator, WCHAR **text, ULONG *length) {
  return Guarded([&] { return CopyText(allocator, XlsText(IDS_XLS_PAGE_TITLE), text, length); });
}

// ---- the settings page ----

const WCHAR *iExchangeXLSPlugIn::Title() { return XlsText(IDS_XLS_PAGE_TITLE); }

// Stores the choice for sources opened later and changes the mode of those already open.
void iExchangeXLSPlugIn::SetSaveOption(LONG option) {
  saveOption = option;
  for (IUnknown *open : sources)
    if (iExchangeXLS *source = SourceOf(open)) source->SetSaveMode(DWORD(option));
}

void iExchangeXLSPlugIn::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  WCHAR text[32] = {};
  // Only S_OK with a non-empty text counts as a stored choice: "2" gives 2, a missing or empty
  // value gives 1. Going through SetSaveOption makes the open sources follow the loaded settings.
  SetSaveOption(ReadString(element, u"saveopt", text, 32) == S_OK && text[0] ? LONG(WStrToInt(text)) : 1);
}

void iExchangeXLSPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  WriteInt(document, element, u"saveopt", saveOption);
}

void iExchangeXLSPlugIn::FillControls(HWND window) {
  for (UINT id = kSaveFirst; id <= kSaveLast; ++id) {
    HWND button = GetDlgItem(window, int(id));
    if (!button) continue;
    EnableWindow(button, FALSE);
    // The button ids run parallel to the choices: for choice 1 the button 103 is checked, as 103 -
    // 102 = 1, and the others are cleared.
    SendMessageW(button, BM_SETCHECK, LONG(id - kSaveFirst) == saveOption ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void iExchangeXLSPlugIn::ReadControls(HWND window) {
  for (UINT id = kSaveFirst; id <= kSaveLast; ++id) {
    HWND button = GetDlgItem(window, int(id));
    // The same offset backwards: button 104 gives choice 2. If no button is checked, the stored
    // choice stays.
    if (button && SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED) saveOption = LONG(id - kSaveFirst);
  }
}

void iExchangeXLSPlugIn::CloseAll() {
  std::vector<IUnknown *> held;
  // The lists are emptied before any source is called, so a call coming back into the plug-in
  // during a release finds no half-closed entries.
  held.swap(sources);
  connections.clear();
  for (IUnknown *open : held) {
    // A client may still hold the source after the list's reference is gone, so its host is taken
    // away first.
    if (iExchangeXLS *source = SourceOf(open)) source->SetHost(nullptr);
    open->Release();
  }
}
