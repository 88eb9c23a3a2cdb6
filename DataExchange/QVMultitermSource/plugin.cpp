// iQVMultitermSourcePlugin: identity, provider choice, the source cache, the choose-source
// dialog and the scripting members; iDataSourceFactory, the scripting data object.
#include "plugin.h"

#include "conceptedit.h"

#include <new>

#include <interfaces/profile.h>

#include "automation/dispargs.h"
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "bigtable.h"
#include "source.h"
#include "windows/pagedispatch.h"
#include "windows/resize.h"

// Turns connection texts into MultiTerm source objects, for the host through the plug-in and for
// scripts through a data object. The plug-in reads through a database provider, given at
// construction or found by SetHost among the host's plug-ins; without one, OpenSource has nothing
// to open. Non-empty texts share one cached source per exact text, and the empty text has a source
// of its own outside the cache. A data object edits the URL of a private source, and Connect then
// passes that connection text to OpenSource, so scripts end up on the plug-in's shared sources.
bMultiLangModule &MultitermTexts() {
  static bMultiLangModule texts;
  return texts;
}

// The English text picked here goes to GetString as the fallback for the number; a number without
// an entry, such as 109, falls back to empty text.
const WCHAR *MultitermText(UINT number) {
  const WCHAR *fallback = u"";
  if (number == IDS_MT_PAGE_TITLE) fallback = u"MultiTerm termbank";
  if (number == 102) fallback = u"MultiTerm data source";
  if (number == 104) fallback = u"Field";
  if (number == 105) fallback = u"Value";
  if (number == 106) fallback = u"Entry already exist";
  if (number == 107) fallback = u"Entry update failed";
  if (number == 108) fallback = u"Term not found";
  if (number == 301) fallback = u"Edit terminology";
  if (number == 401) fallback = u"Terminology info";
  if (number == IDS_MT_FILE_FILTER)
    fallback = u"MultiTerm database (*.mdb)|*.mdb|MultiTerm termbank(*.sdltb)|*.sdltb|All Files (*.*)|*.*|";
  return MultitermTexts().GetString(number, fallback);
}

// ---- CDataObjectCache ----

int CDataObjectCache::Find(const WCHAR *text) const {
  // Null counts as empty text, so both find the same entry.
  std::u16string_view key(text ? text : u"");
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].second == key) return int(i);
  return -1;
}

IUnknown *CDataObjectCache::Get(const WCHAR *text) const {
  // The pointer is borrowed: no reference is added. A caller that keeps or hands out the object
  // must take its own, as OpenSource does by querying it.
  int at = Find(text);
  return at < 0 ? nullptr : items[size_t(at)].first;
}

void CDataObjectCache::Set(int index, IUnknown *object) {
  if (index < 0 || size_t(index) >= items.size()) return;
  // The new reference comes before the old one is dropped, so setting the object already held here
  // can't destroy it in between.
  if (object) object->AddRef();
  if (items[size_t(index)].first) items[size_t(index)].first->Release();
  items[size_t(index)].first = object;
}

void CDataObjectCache::Add(IUnknown *object, const WCHAR *text) {
  int at = Find(text);
  // A known text keeps its place and only gets the new object, so no text appears twice and Find's
  // first match is the sole one.
  if (at >= 0) return Set(at, object);
  // Asks for growing blocks of room: 32 entries at first, then 32 * 2 + 32 = 96 when those are
  // full.
  if (items.size() == items.capacity()) items.reserve(items.size() * 2 + 32);
  // The entry goes in with a null object and the reference is taken afterwards; if the allocation
  // throws, no reference has been added that nobody would release.
  items.emplace_back(nullptr, text ? text : u"");
  if (object) object->AddRef();
  items.back().first = object;
}

void CDataObjectCache::Clear() {
  for (auto &item : items)
    if (item.first) item.first->Release();
  items.clear();
}

// ---- iQVMultitermSourcePlugin ----

iQVMultitermSourcePlugin::iQVMultitermSourcePlugin(IExchangeData *provider)
    : biTextsPage(u"qvmtex", MultitermTexts(), IDD_MT_PAGE) {
  // Takes the plug-in's own reference; the caller keeps and releases its own. Null is allowed and
  // leaves the plug-in without a provider.
  SetProvider(provider);
}

iQVMultitermSourcePlugin::~iQVMultitermSourcePlugin() {
  if (infoSource) infoSource->Release();
  SetProvider(nullptr);
  if (pageScript) {
    // A script may hold this object beyond the release below, so it is detached from the page that
    // is about to go.
    pageScript->Detach();
    pageScript->AsDispatch()->Release();
  }
  cache.Clear();
}

void iQVMultitermSourcePlugin::SetProvider(IExchangeData *next) {
  // Adding before releasing keeps the provider alive when the same one is set again.
  if (next) next->AddRef();
  if (provider) provider->Release();
  provider = next;
}

// Page interfaces are tried first, then dispatch, then the remaining bases. IUnknown is kept away
// from the page class and left to bDispatch, so the object has one identity pointer whichever
// interface the caller starts from.
HRESULT iQVMultitermSourcePlugin::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyPage)) {
    *ppv = static_cast<IPropertyPage *>(this);
  } else if (IsEqualGuid(riid, IID_IExtractIconW)) {
    *ppv = static_cast<IExtractIconW *>(this);
  } else if (!IsEqualGuid(riid, IID_IUnknown) && SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) {
    // The base class query has already counted this reference; going on to the AddRef below would
    // count it twice and the object would never be destroyed.
    return S_OK;
  } else if (bDispatch::QueryInterface(riid, ppv) == S_OK) {
    return S_OK;
  } else if (IsEqualGuid(riid, IID_IPlugIn)) {
    *ppv = static_cast<IPlugIn *>(this);
  } else if (IsEqualGuid(riid, IID_IExchangeData)) {
    *ppv = static_cast<IExchangeData *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// Finding no provider is not an error: the result is still S_OK, and OpenSource refuses later.
// Setting the same host again returns early and keeps the provider already found.
HRESULT iQVMultitermSourcePlugin::SetHost(IUnknown *host) {
  return Guarded([&]() -> HRESULT {
    if (biPropertyPage::SetHost(host) == S_FALSE) return S_OK;  // the host it already keeps
    if (LANGID language = QueryHostLanguage(host)) SetLanguage(language);
    // The provider of the former host goes first. The search below runs only while there is none,
    // so a provider left here would stop it before its first item.
    SetProvider(nullptr);
    IEnumShareData *plugins = nullptr;
    if (!host || host->QueryInterface(IID_IEnumShareData, reinterpret_cast<void **>(&plugins)) != S_OK || !plugins)
      return S_OK;
    plugins->Reset();
    // Bounded: an enumerator ends; a broken one that never does is cut after many items.
    for (int i = 0; i < 100000 && !provider; ++i) {
      IExchangeData *item = nullptr;
      ULONG fetched = 0;
      HRESULT hr = plugins->Next(1, IID_IExchangeData, reinterpret_cast<void **>(&item), &fetched);
      if (FAILED(hr) || fetched == 0 || !item) {
        if (item) item->Release();
        break;
      }
      // The list can contain this plug-in too; holding itself as provider would be a reference
      // cycle.
      if (item != static_cast<IExchangeData *>(this)) {
        IPersist *persist = nullptr;
        CLSID clsid{};
        if (item->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)) == S_OK && persist) {
          // SetProvider takes its own reference, so the item is released below whether it was
          // chosen or not. A chosen provider also ends the loop.
          if (persist->GetClassID(&clsid) == S_OK && IsEqualGuid(clsid, CLSID_QVMdbSource)) SetProvider(item);
          persist->Release();
        }
      }
      item->Release();
    }
    plugins->Release();
    return S_OK;
  });
}

HRESULT iQVMultitermSourcePlugin::SetLanguage(LANGID language) {
  return Guarded([&]() -> HRESULT {
    // The texts are one static object, so the language changes for all plug-in and source objects
    // of the module that use it.
    MultitermTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iQVMultitermSourcePlugin::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT iQVMultitermSourcePlugin::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVMultitermSource;
  return S_OK;
}

const WCHAR *iQVMultitermSourcePlugin::Title() { return MultitermText(IDS_MT_PAGE_TITLE); }

// The statement edit: the host's fixed-pitch font, one tab stop of 4 horizontal dialog units
// in pixels, anchored to all four sides.
void iQVMultitermSourcePlugin::OnInitDialog() {
  InitPage();
  if (HWND edit = GetDlgItem(hwnd, IDC_MT_SQL)) {
    // A stock font belongs to the system and needs no deletion. FALSE asks the control not to
    // redraw at once.
    if (HGDIOBJ font = GetStockFont(ANSI_FIXED_FONT))
      SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    RECT units{0, 0, 4, 0};
    MapDialogRect(hwnd, &units);
    UINT stop = UINT(units.right - units.left);
    SendMessageW(edit, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
    AddResizeItem(edit, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT | RESIZE_BOTTOM);
  }
  FinishInit();
}

HRESULT iQVMultitermSourcePlugin::OpenSource(const WCHAR *connection, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    if (!connection || !*connection) {
      // The source for the empty text is made on the first request that finds a provider, then
      // kept in infoSource until the plug-in is destroyed.
      if (!infoSource && provider) {
        auto *made = new iMultitermSource(provider, connection, Host());
        // This query gives infoSource the reference that keeps the object alive once the creation
        // reference is released on the next line.
        made->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&infoSource));
        made->Release();
      }
      return infoSource ? infoSource->QueryInterface(riid, out) : E_NOINTERFACE;
    }
    // Checked before the cache, so without a provider even a text opened earlier is refused.
    if (!provider) return E_NOINTERFACE;
    if (IUnknown *kept = cache.Get(connection)) return kept->QueryInterface(riid, out);
    auto *made = new iMultitermSource(provider, connection, Host());
    // The source has several interface bases, so the cast names the one whose IUnknown the cache
    // stores.
    IUnknown *object = static_cast<IExchangeDataInfo *>(made);
    // The object is cached before the query, so it stays for the next request with this text even
    // if it doesn't answer the interface wanted now. Once the creation reference is released, the
    // cache's reference keeps it alive.
    cache.Add(object, connection);
    HRESULT hr = object->QueryInterface(riid, out);
    made->Release();
    return hr;
  });
}

// Lets the user pick a database file and hands out the connection text for it through the caller's
// allocator. If the dialog is cancelled, the current text comes back as CSourceURL formats it,
// with the same result code, so the caller can't tell a cancel from the result.
HRESULT iQVMultitermSourcePlugin::ChooseSource(HWND owner, IMalloc *allocator, const WCHAR *current, WCHAR **text,
                                               ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  return Guarded([&]() -> HRESULT {
    CSourceURL url;
    url.Read(current ? current : u"");
    IProfileW *profile = nullptr;
    std::u16string folder;
    if (QueryHostProfile(Host(), &profile) == S_OK && profile) {
      folder = ReadProfilePath(profile, u"WordLists");
      profile->Release();
    }
    if (folder.empty()) {
      WCHAR here[516] = {};
      // For a path that doesn't fit, the call returns the size it needs: 600 characters give 601,
      // the test fails and the folder stays empty. On failure it returns 0 and the zeroed buffer
      // also gives an empty folder.
      if (GetCurrentDirectoryW(516, here) < 516) folder = here;
    }
    CFileOpen open(static_cast<IUnknown *>(static_cast<IExchangeData *>(this)));
    open.SetOwner(owner);
    open.SetInitialFolder(folder.c_str());
    open.SetFilter(MultitermText(IDS_MT_FILE_FILTER));
    open.SetInitialPath(url.GetMainText());
    // Only the main text is replaced, so the other parts of the current connection, such as user
    // and languages, carry over to the new file.
    if (open.DoModal() == 1) url.SetMainText(open.GetSelectedFile(0).c_str());
    return HandOut(url.Format(), allocator, text, length);
  });
}

// The names in kMembers must stay in the order of the Member enum: "DataObject" stands second,
// index 1, and InvokeEx switches on that index as kDataObject.
HRESULT iQVMultitermSourcePlugin::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iQVMultitermSourcePlugin::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                           EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    switch (IndexFromDispId(id)) {
      case kPropertyPage:
        return PageDispatchMember(this, pageScript, flags, result);
      case kDataObject: {
        if (!result) return S_OK;
        VariantInit(result);
        // Without a provider the script gets an empty variant and no error.
        if (!provider) return S_OK;
        std::u16string connection;
        // A missing argument leaves the text empty, and the data object then starts without a
        // connection.
        GetDispArgString(0, params, connection);
        auto *made = new iDataSourceFactory(this, connection.c_str());
        HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
        made->Release();
        return hr;
      }
      case kDataBaseProvider: {
        if (!result) return S_OK;
        VariantInit(result);
        IDispatch *dispatch = nullptr;
        if (provider && provider->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)) == S_OK) {
          HRESULT hr = VariantSetDispatch(result, dispatch);
          dispatch->Release();
          return hr;
        }
        return S_OK;
      }
      default:
        return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}

// Makes a further plug-in object for a script. The first argument may be an exchange-data object
// to use as its provider; otherwise the new plug-in has none until SetHost finds one.
HRESULT iQVMultitermSourcePlugin::Construct(DISPPARAMS *params, VARIANT *result) {
  if (!result) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    IExchangeData *given = nullptr;
    QueryDispArg(0, params, IID_IExchangeData, reinterpret_cast<void **>(&given));
    auto *made = new iQVMultitermSourcePlugin(given);
    if (given) given->Release();
    HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
    made->Release();
    return hr;
  });
}

// ---- iDataSourceFactory ----

iDataSourceFactory::iDataSourceFactory(iQVMultitermSourcePlugin *plugin, const WCHAR *connection)
    : plugin(plugin),
      source(new iMultitermSource(plugin ? plugin->Provider() : nullptr, u"",
                                  plugin ? plugin->HostObject() : nullptr)) {
  // The data object goes back to the plug-in for its provider and for OpenSource, so it keeps the
  // plug-in alive for as long as it lives.
  if (plugin) plugin->AsDispatch()->AddRef();
  if (connection && *connection) source->SetConnection(connection);
}

iDataSourceFactory::iDataSourceFactory(iQVMultitermSourcePlugin *plugin, iMultitermSource &copied)
    : plugin(plugin), source(new iMultitermSource(copied)) {
  if (plugin) plugin->AsDispatch()->AddRef();
}

iDataSourceFactory::~iDataSourceFactory() {
  if (pageScript) {
    // Detached while the page reference is still held. The page was queried from the source and
    // counts separately, so both page and source are released below.
    pageScript->Detach();
    pageScript->AsDispatch()->Release();
  }
  if (page) page->Release();
  if (plugin) plugin->AsDispatch()->Release();
  static_cast<IExchangeDataInfo *>(source)->Release();
}

HRESULT iDataSourceFactory::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Dispatch interfaces come from the data object itself and the rest from its source. A pointer
  // obtained that way belongs to the source and is counted there.
  if (bDispatch::QueryInterface(riid, ppv) == S_OK) return S_OK;
  return source->QueryInterface(riid, ppv);
}

HRESULT iDataSourceFactory::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

// Reads or writes one part of the source's URL; a null name means the main text. A put, or a call
// with arguments, writes. With reportMismatch, as for User, a value that isn't text is an error
// and a write returns no value. Without it, as for SourceLanguage, such a value is ignored and the
// code goes on to the read, so SourceLanguage("de") sets "src" and also returns it.
HRESULT iDataSourceFactory::TextPart(const WCHAR *name, bool reportMismatch, WORD flags, DISPPARAMS *params,
                                     VARIANT *result) {
  CSourceURL &url = source->Url();
  if ((flags & DISPATCH_PROPERTYPUT) || (params && params->cArgs > 0)) {
    std::u16string text;
    if (GetDispArgString(0, params, text)) {
      if (name)
        url.SetPart(name, text.c_str());
      else
        url.SetMainText(text.c_str());
    } else if (reportMismatch) {
      return DISP_E_TYPEMISMATCH;
    }
    if (!name || reportMismatch) return S_OK;
  }
  if (!result) return S_OK;
  return VariantSetString(result, name ? url.Part(name) : url.GetMainText());
}

HRESULT iDataSourceFactory::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    switch (IndexFromDispId(id)) {
      case kPropertyPage:
        // Read-only: a call flagged as a method is refused even if the get flag is set with it.
        if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYPUT)) || !result) return DISP_E_BADCALLEE;
        if (!plugin) return E_FAIL;
        if (!page && static_cast<IExchangeDataInfo *>(source)->QueryInterface(
                         IID_IPropertyPage, reinterpret_cast<void **>(&page)) != S_OK)
          return E_FAIL;
        // The downcast holds because the page was queried from the source, which implements it
        // through biPropertyPage; a page from elsewhere must not be stored here.
        return PageDispatchMember(static_cast<biPropertyPage *>(page), pageScript, flags, result);
      case kConnect: {
        if (!(flags & DISPATCH_METHOD) || !result) return DISP_E_BADCALLEE;
        if (!plugin) return E_FAIL;
        VariantInit(result);
        // Set before anything can fail: a connection that can't be opened reaches the script as
        // null with S_OK, not as an error.
        result->vt = VT_NULL;
        iMallocHeap *heap = new iMallocHeap;
        WCHAR *text = nullptr;
        ULONG length = 0;
        HRESULT hr = source->GetConnection(heap, &text, &length);
        // Copied by its length before the buffer is freed; the heap goes last because it has to
        // free that buffer.
        std::u16string connection = hr == S_OK && text ? std::u16string(text, length) : std::u16string();
        if (text) heap->Free(text);
        heap->Release();
        ITableDataW *table = nullptr;
        if (hr == S_OK &&
            plugin->OpenSource(connection.c_str(), IID_ITableDataW, reinterpret_cast<void **>(&table)) == S_OK &&
            table) {
          VariantSetUnknown(result, table);
          table->Release();
        }
        return S_OK;
      }
      case kUser:
        return TextPart(u"usr", true, flags, params, result);
      case kPassword:
        return TextPart(u"pwd", true, flags, params, result);
      case kDataBase:
        return TextPart(nullptr, true, flags, params, result);
      case kError:
        return result ? VariantSetString(result, u"") : S_OK;
      case kErrorTable:
        if (!(flags & DISPATCH_METHOD)) return DISP_E_BADCALLEE;
        if (result) {
          VariantInit(result);
          result->vt = VT_NULL;
        }
        return S_OK;
      case kEdit: {
        if (!result) return DISP_E_BADCALLEE;
        VariantInit(result);
        IDispatch *editor = nullptr;
        // An editor the source already has comes first; only without one is the source asked for
        // it.
        if (source->editor) source->editor->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&editor));
        if (!editor) static_cast<IExchangeDataCommand *>(source)->GetObject(EXCHANGE_OBJECT_EDITOR, IID_IDispatch,
                                                                            reinterpret_cast<void **>(&editor));
        if (editor) {
          result->vt = VT_DISPATCH;
          // The query's reference passes to the variant, so there is no Release here. With no
          // editor the variant stays empty.
          result->pdispVal = editor;
        }
        return S_OK;
      }
      case kSourceLanguage:
        return TextPart(u"src", false, flags, params, result);
      case kTargetLanguage:
        return TextPart(u"dst", false, flags, params, result);
      case kBigTable:
        return BigTable(params, result);
      case kFilterFactory:
        return FilterFactoryMember(flags, params, result);
      default:
        return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}

HRESULT iDataSourceFactory::Construct(DISPPARAMS *params, VARIANT *result) {
  if (!result) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    auto *made = new iDataSourceFactory(plugin, *source);
    std::u16string connection;
    // The argument replaces the connection of the copy only; without one the new object keeps what
    // it copied, and this object's source isn't touched.
    if (GetDispArgString(0, params, connection)) made->source->SetConnection(connection.c_str());
    HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
    made->Release();
    return hr;
  });
}

// The term table of the connection for a statement of its own (empty: every concept) whose
// records hold the concept text in the given column.
HRESULT iDataSourceFactory::BigTable(DISPPARAMS *params, VARIANT *result) {
  std::u16string sql;
  if (!GetDispArgString(0, params, sql)) sql.clear();
  LONG column = 0;
  VARIANT number;
  VariantInit(&number);
  // Arguments are stored last first, so the second one is at cArgs - 2: index 0 of two arguments,
  // index 1 of three. If it is missing or can't be converted to a number, the column stays 0.
  if (params && params->cArgs > 1 &&
      VariantChangeType(&number, &params->rgvarg[params->cArgs - 2], 0, VT_I4) == S_OK)
    column = number.lVal;
  VariantClear(&number);
  if (result) VariantInit(result);
  if (!plugin) return S_OK;
  CSourceURL &url = source->Url();
  BIGTABLE_INPUTS inputs;
  inputs.provider = plugin->Provider();
  inputs.termbase = url.GetMainText();
  inputs.user = url.Part(u"usr");
  inputs.password = url.Password().c_str();
  inputs.sql = sql.c_str();
  inputs.xmlColumn = column;
  inputs.sourceLanguage = url.Part(u"src");
  inputs.targetLanguage = url.Part(u"dst");
  IRecordSetQV *table = nullptr;
  // A table that can't be made leaves the result empty and still returns S_OK.
  if (MakeTermTable(&table, inputs) != S_OK || !table) return S_OK;
  HRESULT hr = result ? VariantSetUnknown(result, table) : S_OK;
  table->Release();
  return hr;
}

// put: an object with the script filter factory becomes the source's factory, anything else
// removes it; get: the factory, as VT_DISPATCH when it answers IDispatch.
HRESULT iDataSourceFactory::FilterFactoryMember(WORD flags, DISPPARAMS *params, VARIANT *result) {
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    // Stays null when the argument is missing or isn't such a factory, and passing null on is what
    // removes the present one.
    IQVScriptFilterFactory *given = nullptr;
    QueryDispArg(0, params, IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&given));
    source->SetFilterFactory(given, false);
    if (given) given->Release();
    return S_OK;
  }
  if (!result) return S_OK;
  VariantInit(result);
  // Borrowed from the source, so it isn't released here; the variant gets a reference of its own.
  IQVScriptFilterFactory *factory = source->FilterFactory();
  if (!factory) {
    result->vt = VT_NULL;
    return S_OK;
  }
  IDispatch *dispatch = nullptr;
  if (factory->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)) == S_OK && dispatch) {
    HRESULT hr = VariantSetDispatch(result, dispatch);
    dispatch->Release();
    return hr;
  }
  return VariantSetUnknown(result, factory);
}

// Gives the whole connection text, formatted from the URL with the changes made through the
// members.
HRESULT iDataSourceFactory::ToString(DISPPARAMS *, VARIANT *result) {
  if (!result) return E_FAIL;
  return Guarded([&]() -> HRESULT { return VariantSetString(result, source->Url().Format().c_str()); });
}
