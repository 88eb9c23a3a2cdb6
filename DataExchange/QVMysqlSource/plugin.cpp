// iExchangeMySQLPlugIn: identity, the source cache, the connection choice and scripting.
#include "plugin.h"

#include <cstring>
#include <new>

#include "automation/dispargs.h"
#include "connpage.h"
#include "lang/multilang.h"
#include "mysqlclient.h"
#include "objects/factory.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "passwords.h"
#include "resultset.h"
#include "texts.h"
#include "windows/pagedispatch.h"

// The settings page's texts are translated in the group of the MDB source's page.
iExchangeMySQLPlugIn::iExchangeMySQLPlugIn() : biTextsPage(u"qvmdbex", MysqlTexts(), IDD_MYSQL_PAGE) {}

// Gives back the cache's one reference to each source; a source someone else holds lives on. The
// page's scripting object is detached before its release because a script may still hold it.
iExchangeMySQLPlugIn::~iExchangeMySQLPlugIn() {
  for (auto &source : sources) source.second->Release();
  sources.clear();
  if (pageDispatch) {
    pageDispatch->Detach();
    pageDispatch->Release();
    pageDispatch = nullptr;
  }
}

HRESULT iExchangeMySQLPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each cast picks the base whose method table the caller expects. IUnknown and the dispatch
  // interfaces are left to bDispatch, which does its own counting and so returns before the AddRef
  // below.
  if (IsEqualGuid(riid, IID_IPlugIn)) {
    *ppv = static_cast<IPlugIn *>(this);
  } else if (IsEqualGuid(riid, IID_INode)) {
    *ppv = static_cast<INode *>(this);
  } else if (IsEqualGuid(riid, IID_IExchangeData)) {
    *ppv = static_cast<IExchangeData *>(this);
  } else if (IsEqualGuid(riid, IID_IPropertyPage)) {
    *ppv = static_cast<IPropertyPage *>(this);
  } else if (IsEqualGuid(riid, IID_IExtractIconW)) {
    *ppv = static_cast<IExtractIconW *>(this);
  } else if (IsEqualGuid(riid, IID_IHostDepends)) {
    *ppv = static_cast<IHostDepends *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else if (IsEqualGuid(riid, IID_IPropertyValidate)) {
    *ppv = static_cast<IPropertyValidate *>(this);
  } else {
    return bDispatch::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

// A name's position in kMembers is its case number in InvokeEx, so the list and the switch must
// change together.
HRESULT iExchangeMySQLPlugIn::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iExchangeMySQLPlugIn::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                       EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    switch (IndexFromDispId(id)) {
      case 0:
        return result ? VariantSetString(result, u"ExchangeMySQL") : S_OK;
      case 1:
        return PageDispatchMember(this, pageDispatch, flags, result);
      case 2: {
        if (!qvmysql::IsClientLibraryLoaded()) return MissingClientLibrary(excep);
        auto *made = new iDataSourceFactory(this, nullptr);
        HRESULT hr = result ? VariantSetDispatch(result, made->AsDispatch()) : S_OK;
        made->Release();
        return hr;
      }
      default:
        return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}

HRESULT iExchangeMySQLPlugIn::Construct(DISPPARAMS *params, VARIANT *result) {
  return Guarded([&]() -> HRESULT {
    std::u16string path;
    // COM passes arguments last first, so the script's first one sits at cArgs - 1. The load's
    // result is ignored: with a refused path the object is still made, and reading DataSource
    // raises if no library is loaded.
    if (params && params->cArgs >= 1 && params->rgvarg[params->cArgs - 1].vt == VT_BSTR &&
        GetDispArgString(0, params, path))
      qvmysql::LoadClientLibraryFrom(path.c_str(), GetModuleInstance());
    auto *made = new iExchangeMySQLPlugIn;
    HRESULT hr = result ? VariantSetDispatch(result, made->AsDispatch()) : S_OK;
    made->Release();
    return hr;
  });
}

HRESULT iExchangeMySQLPlugIn::SetHost(IUnknown *host) {
  return Guarded([&]() -> HRESULT {
    if (biPropertyPage::SetHost(host) == S_FALSE) return S_OK;  // the host it already keeps
    if (LANGID language = QueryHostLanguage(host)) SetLanguage(language);
    return S_OK;
  });
}

// The texts are shared by the module, so this changes the language of other plug-in objects too.
HRESULT iExchangeMySQLPlugIn::SetLanguage(LANGID language) {
  return Guarded([&]() -> HRESULT {
    MysqlTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iExchangeMySQLPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT iExchangeMySQLPlugIn::GetRoot(INode **node) {
  if (!node) return E_POINTER;
  *node = static_cast<INode *>(this);
  AddRef();
  return S_OK;
}

namespace {
// This node stands alone, so the caller gets a null node and E_NOINTERFACE in each direction.
HRESULT NoNode(INode **node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  return E_NOINTERFACE;
}
}  // namespace

HRESULT iExchangeMySQLPlugIn::GetParent(INode **node) { return NoNode(node); }
HRESULT iExchangeMySQLPlugIn::GetNext(INode **node) { return NoNode(node); }
HRESULT iExchangeMySQLPlugIn::GetPrevious(INode **node) { return NoNode(node); }
HRESULT iExchangeMySQLPlugIn::GetFirstChild(INode **node) { return NoNode(node); }

HRESULT iExchangeMySQLPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVMysqlSource;
  return S_OK;
}

const WCHAR *iExchangeMySQLPlugIn::Title() { return MysqlText(IDS_MYSQL_PAGE_TITLE); }

HRESULT iExchangeMySQLPlugIn::OpenSource(const WCHAR *connection, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    CConnectText parts;
    parts.ParseMySQL(connection ? connection : u"");
    qvmysql::KeptPasswords().Fill(parts);
    if (IsEqualGuid(riid, IID_IExchangeDataInfo)) {
      auto *info = new iExchangeDataInfo(nullptr);
      info->SetConnection(parts.BuildMySQL().c_str());
      HRESULT hr = info->QueryInterface(riid, out);
      info->Release();
      return hr;
    }
    // The key is the text rebuilt after the kept password was filled in, so a text with its
    // password and the same text without it meet in one entry.
    const std::u16string key = parts.BuildMySQL();
    auto found = sources.find(key);
    // A hit runs no SQL: the caller shares the object, its rows as already read and its current
    // position with earlier callers. Entries stay until the plug-in ends.
    if (found != sources.end()) return found->second->QueryInterface(riid, out);
    auto *made = new iExchangeMySQL;
    // A missing client library also ends here, since the connection refuses to open without one.
    // Nothing is cached, so the next call tries again.
    if (made->Open(key.c_str()) != S_OK) {
      made->Release();
      return E_NOINTERFACE;
    }
    // The map takes over the reference from `new`; the caller gets its own from QueryInterface.
    // The password is kept after a successful open, so one that failed is not stored here.
    sources.emplace(key, made);
    qvmysql::KeptPasswords().Keep(parts);
    return made->QueryInterface(riid, out);
  });
}

HRESULT iExchangeMySQLPlugIn::ChooseSource(HWND owner, IMalloc *allocator, const WCHAR *current, WCHAR **text,
                                           ULONG *length) {
  if (!allocator) return E_INVALIDARG;
  if (!text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  return Guarded([&]() -> HRESULT {
    CConnectText parts;
    parts.ParseMySQL(current ? current : u"");
    qvmysql::KeptPasswords().Fill(parts);
    auto *info = new iExchangeDataInfo(nullptr);
    info->SetConnection(parts.BuildMySQL().c_str());
    if (Host()) info->SetHost(Host());
    HRESULT hr = E_FAIL;
    if (info->DoModal(owner) == IDOK) {
      // The text handed out has no password; without this step a later OpenSource on it could not
      // fill one in.
      qvmysql::KeptPasswords().Keep(info->Parts());
      hr = info->GetConnection(allocator, text, length);
    }
    info->Release();
    return hr;
  });
}

// `sizes` packs both edges: 0x00100020 asks for a large icon of 32 and a small one of 16. Both or
// nothing: if one requested icon fails, the other is destroyed and E_FAIL returned, so the caller
// has no handle to free.
HRESULT iExchangeMySQLPlugIn::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT sizes) {
  HICON icons[2] = {};
  try {
    if (large) icons[0] = MysqlTexts().LoadIconImage(IDI_MYSQL_MODULE, LOWORD(sizes), LOWORD(sizes), 0);
    if (small) icons[1] = MysqlTexts().LoadIconImage(IDI_MYSQL_MODULE, HIWORD(sizes), HIWORD(sizes), 0);
  } catch (...) {
  }
  const bool whole = (!large || icons[0]) && (!small || icons[1]);
  for (HICON &icon : icons)
    if (!whole && icon) DestroyIcon(icon), icon = nullptr;
  if (large) *large = icons[0];
  if (small) *small = icons[1];
  return whole ? S_OK : E_FAIL;
}

void iExchangeMySQLPlugIn::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  LONG value = 1;
  // A missing value sets 1 again rather than leaving the one from an earlier load.
  saveOption = ReadInt(element, u"saveopt", &value) == S_OK ? value : 1;
}

void iExchangeMySQLPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  WriteInt(document, element, u"saveopt", saveOption);
}
