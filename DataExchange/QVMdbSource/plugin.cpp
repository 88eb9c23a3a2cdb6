// iModule: identity, language, the data-source list and the page's kept option.
#include "plugin.h"

#include <new>

#include "automation/dispargs.h"
#include "builder.h"
#include "datasource.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "texts.h"

// Hands out data sources and connection builders and keeps the sources alive between requests. In
// OpenSource a builder goes straight to the caller, while a data source also joins the list with
// its creation reference, and each such request sweeps out the ones nobody else holds. The lock
// guards that list. SetHost leads to SetLanguage, which changes the texts behind MdbTexts, and the
// page's load and save calls carry saveOption.
iModule::iModule() : biTextsPage(u"qvmdbex", MdbTexts(), IDD_MDB_PAGE) {}

iModule::~iModule() {
  std::lock_guard<std::mutex> held(lock);
  // Gives back the list's references; a source that a caller still holds lives on.
  for (iDataSource *source : sources) source->Release();
  sources.clear();
}

HRESULT iModule::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The page's interfaces first, then the scripting ones, then the plug-in's.
  if (IsEqualGuid(riid, IID_IPropertyPage)) {
    *ppv = static_cast<IPropertyPage *>(this);
  } else if (IsEqualGuid(riid, IID_IExtractIconW)) {
    *ppv = static_cast<IExtractIconW *>(this);
  } else if (!IsEqualGuid(riid, IID_IUnknown) && SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) {
    // This base and bDispatch below add the reference themselves; the plain casts leave that to
    // the AddRef at the end.
    return S_OK;
  } else if (bDispatch::QueryInterface(riid, ppv) == S_OK) {
    return S_OK;
  } else if (IsEqualGuid(riid, IID_IPlugIn)) {
    *ppv = static_cast<IPlugIn *>(this);
  } else if (IsEqualGuid(riid, IID_IExchangeData)) {
    *ppv = static_cast<IExchangeData *>(this);
  } else if (IsEqualGuid(riid, IID_INode)) {
    *ppv = static_cast<INode *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT iModule::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iModule::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                          IServiceProvider *caller) {
  // Index 0 is DataSource, the one name in kMembers. The object made for it does not join the list
  // and lives by the script's reference.
  if (IndexFromDispId(id) != 0) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  auto *made = new (std::nothrow) iDataSource;
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = result ? VariantSetDispatch(result, made->AsDispatch()) : S_OK;
  made->Release();
  return hr;
}

HRESULT iModule::Construct(DISPPARAMS *, VARIANT *result) {
  auto *made = new (std::nothrow) iModule;
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = result ? VariantSetDispatch(result, made->AsDispatch()) : S_OK;
  made->Release();
  return hr;
}

HRESULT iModule::SetHost(IUnknown *host) {
  return Guarded([&]() -> HRESULT {
    if (biPropertyPage::SetHost(host) == S_FALSE) return S_OK;  // the host it already keeps
    // A language of 0 leaves the present one in place.
    if (LANGID language = QueryHostLanguage(host)) SetLanguage(language);
    return S_OK;
  });
}

HRESULT iModule::SetLanguage(LANGID language) {
  return Guarded([&]() -> HRESULT {
    // The texts object is shared, so this changes the language for other iModule objects too.
    MdbTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iModule::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT iModule::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVMdbSource;
  return S_OK;
}

HRESULT iModule::OpenSource(const WCHAR *connection, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    if (IsEqualGuid(riid, IID_IExchangeDataDB)) {
      auto *builder = new (std::nothrow) iExchangeDataDB;
      if (!builder) return E_OUTOFMEMORY;
      // QueryInterface takes the caller's reference and Release drops the creation one, so the
      // builder is destroyed here when the query fails.
      HRESULT hr = builder->QueryInterface(riid, out);
      builder->Release();
      return hr;
    }
    // Held from the growth of the list to the push, so that two requests cannot sweep or extend it
    // at once.
    std::lock_guard<std::mutex> held(lock);
    sources.reserve(sources.size() + 1);  // the list takes the new one without failing
    // A data source never matches another's text: each request gets a new one.
    auto *made = new (std::nothrow) iDataSource(connection);
    if (!made) return E_OUTOFMEMORY;
    // On success the source has two references, the caller's and the one the list takes over. On
    // failure it goes before it was ever listed.
    HRESULT hr = made->QueryInterface(riid, out);
    if (FAILED(hr)) {
      made->Release();
      return hr;
    }
    // Sources that only the list holds any more are let go before a new one joins it.
    size_t kept = 0;
    // Kept sources move to the front. Of A, B and C with B held by the list alone, B is released,
    // kept ends at 2 and the list becomes A, C before the new one joins.
    for (iDataSource *source : sources) {
      if (source->IsInUse())
        sources[kept++] = source;
      else
        source->Release();
    }
    sources.resize(kept);
    sources.push_back(made);  // the list keeps the creation reference
    return hr;
  });
}

size_t iModule::ListedSources() {
  std::lock_guard<std::mutex> held(lock);
  return sources.size();
}

// ---- the settings page ----

const WCHAR *iModule::Title() { return MdbText(IDS_MDB_PAGE_TITLE); }

void iModule::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  // A decimal text; 1 when it is missing or no number.
  WCHAR text[32] = {};
  const bool read = ReadString(element, u"saveopt", text, 32) == S_OK;
  // The minus is passed over for the digit test alone: "-5" is read as -5, while "-", "abc" and an
  // empty text give 1.
  const WCHAR *digits = text[0] == u'-' ? text + 1 : text;
  saveOption = read && *digits >= u'0' && *digits <= u'9' ? LONG(WStrToInt(text)) : 1;
}

void iModule::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  WriteInt(document, element, u"saveopt", saveOption);
}
