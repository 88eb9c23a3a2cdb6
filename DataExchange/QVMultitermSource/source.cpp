// iMultitermSource: the connection of one source, its term table and its filtered view.
#include "source.h"

#include "conceptedit.h"
#include "infoview.h"

#include <cstring>

#include <win32/file.h>

#include "bigtable.h"
#include "filtered.h"
#include "objects/guarded.h"
#include "resources.h"
#include "sourcepage.h"
#include "windows/proppage.h"

// Carries one source from its connection text to the table that callers read. The text in url
// names the termbase file, user, languages and filter expressions; OpenConnection turns it into a
// provider connection, OpenTable builds the term table on that, and GetTable lays a filtered view
// over it when expressions are set. These stages are cached, so a change to the text must drop the
// ones that depend on it: Reload drops them all, FilterChanged just the view. Page, editor and
// term information objects are made on request and draw on the same text.
HRESULT HandOut(const std::u16string &text, IMalloc *allocator, WCHAR **out, ULONG *length) {
  if (!allocator || !out || !length) return E_POINTER;
  *out = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  *length = ULONG(text.size());
  return S_OK;
}

namespace {

// Parallel to kFilterParts: entry k of both arrays belongs to the same expression, as
// GUID_SourceProhibited and "spr" at 2. The loops in SetFilterFactory and FilterChanged run to a
// fixed 6, so a further kind needs both arrays and those loops changed together.
const GUID *const kFilterKinds[] = {&GUID_SourceTermFilter, &GUID_TargetTermFilter, &GUID_SourceProhibited,
                                    &GUID_TargetProhibited, &GUID_SourceCaseSensitive, &GUID_TargetCaseSensitive};
const WCHAR *const kFilterParts[] = {u"stf", u"ttf", u"spr", u"tpr", u"scs", u"tcs"};

// Texts of GetValue: counted in bytes, handed out with their closing zero.
HRESULT TextValue(const std::u16string &text, void *buffer, ULONG *size) {
  // Two bytes for each character and for the closing zero: "true" needs 10, and a smaller buffer
  // gets 10 back in size. On success size becomes 8, because the zero is copied but not counted.
  const ULONG needed = ULONG((text.size() + 1) * sizeof(WCHAR));
  if (!buffer || *size < needed) {
    *size = needed;
    return TYPE_E_BUFFERTOOSMALL;
  }
  std::memcpy(buffer, text.c_str(), needed);
  *size = needed - sizeof(WCHAR);
  return S_OK;
}

}  // namespace

iMultitermSource::iMultitermSource(IExchangeData *provider, const WCHAR *connection, IUnknown *host)
    : provider(provider), link(new CHostConn::iHostConnector) {
  if (provider) provider->AddRef();
  link->SetTarget(static_cast<IExchangeDataInfo *>(this));
  RefreshUserMode(&userMode, host);
  if (connection && *connection) url.Read(connection);
  SelectQueryTemplate();
}

iMultitermSource::iMultitermSource(iMultitermSource &other)
    : bUnk(), provider(other.provider), userMode(other.userMode), link(new CHostConn::iHostConnector) {
  if (provider) provider->AddRef();
  link->SetTarget(static_cast<IExchangeDataInfo *>(this));
  url.Read(other.url.Format().c_str());
  // Format leaves the password out, so it is copied on its own; without this step the copy would
  // open the termbase without it.
  url.SetPart(u"pwd", other.url.Password().c_str());
  SelectQueryTemplate();
}

iMultitermSource::~iMultitermSource() {
  // Someone else may hold the editor longer than the source lives, so its way back to the source
  // is cut before the source's own reference is given up. The same goes for the term information
  // view below.
  if (editor) {
    editor->Detach();
    editor->SetHost(nullptr);
    editor->Release();
    editor = nullptr;
  }
  if (termInfo) {
    termInfo->Detach();
    termInfo->SetHost(nullptr);
    termInfo->Release();
    termInfo = nullptr;
  }
  DropTables();
  // Has to come before the connector is released at the end, since this call takes link out of the
  // factory as its host.
  SetFilterFactory(nullptr, false);
  if (connection) connection->Release();
  if (provider) provider->Release();
  ReleaseHostConnector(link);
}

HRESULT iMultitermSource::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The source does not implement these two itself. The answer is a separate object, the table or
  // its filtered view, and can be a different one after the filters or the connection change.
  if (IsEqualGuid(riid, IID_IRecordSetQV) || IsEqualGuid(riid, IID_ITableDataW)) return GetTable(riid, ppv);
  if (IsEqualGuid(riid, IID_IPropertyPage) || IsEqualGuid(riid, IID_IPropertyValidate) ||
      IsEqualGuid(riid, IID_IWindow) || IsEqualGuid(riid, IID_IOleWindow) || IsEqualGuid(riid, IID_IExtractIconW))
    return PageInterface(riid, ppv);
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IExchangeDataInfo))
    *ppv = static_cast<IExchangeDataInfo *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataCommand))
    *ppv = static_cast<IExchangeDataCommand *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    *ppv = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IQVScriptFilterNotify))
    *ppv = static_cast<IQVScriptFilterNotify *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT iMultitermSource::PageInterface(REFIID riid, void **ppv) {
  return Guarded([&]() -> HRESULT {
    if (page) return page->PageInterface(riid, ppv);
    auto *made = new iMultitermSourcePage(this);
    // The pointer is not counted, so only the reference handed to the caller keeps the page alive.
    // If the page refuses the interface, the Release below destroys it and its destructor sets
    // this pointer back to null.
    page = made;
    HRESULT hr = made->PageInterface(riid, ppv);
    made->Release();
    return hr;
  });
}

HRESULT iMultitermSource::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_MultitermSourceObject;
  return S_OK;
}

HRESULT iMultitermSource::GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) {
  return Guarded([&]() -> HRESULT { return HandOut(url.Format(), allocator, text, length); });
}

// A termbase that cannot be opened is not reported here: the text is kept, the result is S_OK, and
// GetTable tries the connection again on its next call. A null text counts as an empty one.
HRESULT iMultitermSource::SetConnection(const WCHAR *text) {
  return Guarded([&]() -> HRESULT {
    url.Read(text ? text : u"");
    SelectQueryTemplate();
    Reload();
    OpenTable();
    return S_OK;
  });
}

UINT iMultitermSource::SelectQueryTemplate() {
  const WCHAR *csf = url.Part(u"csf");
  const bool extra = *url.Part(u"att") != 0;
  // True when the leading digits form a number other than zero: "1" and "1x" pass, while "0",
  // "x1", an empty text and a text of 12 or more characters do not.
  const bool caseFields = csf && *csf && std::char_traits<WCHAR>::length(csf) < 12 && [&] {
    long value = 0;
    for (const WCHAR *p = csf; *p; ++p) {
      if (*p < u'0' || *p > u'9') return value != 0;
      value = value * 10 + (*p - u'0');
    }
    return value != 0;
  }();
  // With csf "1" the number is 201, or 211 when att is filled as well; without a usable csf it is
  // 205 or 210.
  queryTemplate = caseFields ? (extra ? 211 : 201) : (extra ? 210 : 205);
  return queryTemplate;
}

// ---- connection and tables ----

HRESULT iMultitermSource::OpenConnection(IExchangeDataInfo **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!provider) return E_POINTER;
  const WCHAR *file = url.GetMainText();
  // A missing file ends the attempt before the provider is asked for anything, so a half-typed
  // path costs no more than this test.
  if (!file || !*file || GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES) return E_FAIL;
  IExchangeDataInfo *made = nullptr;
  if (provider->OpenSource(u"", IID_IExchangeDataInfo, reinterpret_cast<void **>(&made)) != S_OK || !made)
    return E_FAIL;
  IExchangeDataDB *db = nullptr;
  HRESULT hr = made->QueryInterface(IID_IExchangeDataDB, reinterpret_cast<void **>(&db));
  if (hr == S_OK && db) {
    // The first failing step skips the rest, and the new source is then released below. The caller
    // gets either a connection with file, user and password set, or null with E_FAIL.
    hr = db->SetConnection(file, -1);
    if (hr == S_OK) hr = db->SetUser(url.Part(u"usr"), -1);
    if (hr == S_OK) hr = db->SetPassword(url.Password().c_str(), -1);
    db->Release();
  } else {
    hr = E_FAIL;
  }
  if (hr != S_OK) {
    made->Release();
    return E_FAIL;
  }
  *out = made;
  return S_OK;
}

void iMultitermSource::DropTables() {
  if (filtered) filtered->Release();
  filtered = nullptr;
  if (table) table->Release();
  table = nullptr;
}

void iMultitermSource::Reload() {
  if (connection) connection->Release();
  connection = nullptr;
  DropTables();
  // OpenConnection starts by writing null through its out pointer, so the old reference must
  // already be released here. When opening fails, connection stays null and the source goes on
  // without one.
  OpenConnection(&connection);
}

// An existing table is returned as it is, so a new file, login or language takes effect only after
// DropTables. The connection is not opened here either: GetTable and QueryHostInterface do that
// before they call.
HRESULT iMultitermSource::OpenTable() {
  if (!table && provider && connection) {
    BIGTABLE_INPUTS inputs;
    inputs.provider = provider;
    inputs.second = connection;
    inputs.termbase = url.GetMainText();
    inputs.sql = u"";
    inputs.user = url.Part(u"usr");
    inputs.password = url.Password().c_str();
    inputs.sourceLanguage = url.Part(u"src");
    inputs.targetLanguage = url.Part(u"dst");
    MakeTermTable(&table, inputs);
  }
  return table ? S_OK : E_FAIL;
}

bool iMultitermSource::HasFilters() const {
  for (const WCHAR *part : kFilterParts) {
    const WCHAR *value = url.Part(part);
    if (value && *value) return true;
  }
  return false;
}

HRESULT iMultitermSource::GetTable(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    if (!connection && provider) OpenConnection(&connection);
    if (OpenTable() != S_OK) return table ? table->QueryInterface(riid, out) : E_FAIL;
    // The view is built once and kept until the filters or the table change. In user mode 0, or
    // when no factory can be made, filtered stays null and the plain table is handed out.
    if (!filtered && HasFilters() && CreateFilterFactory(true) == S_OK)
      ApplyTermFilters(table, factory, url.Format().c_str(), &filtered);
    return (filtered ? filtered : table)->QueryInterface(riid, out);
  });
}

// ---- script filters ----

void iMultitermSource::SetFilterFactory(IQVScriptFilterFactory *given, bool push) {
  // Counted before the old factory is released, so that passing the factory already installed does
  // not destroy it on the way.
  if (given) given->AddRef();
  if (factory) {
    IHostDepends *old = nullptr;
    if (factory->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&old)) == S_OK && old) {
      old->SetHost(nullptr);
      old->Release();
    }
    factory->Release();
  }
  factory = given;
  // The view was made with the old factory and goes with it; the next GetTable builds another if
  // filters still apply.
  if (filtered) filtered->Release();
  filtered = nullptr;
  if (!factory) return;
  IHostDepends *depends = nullptr;
  if (factory->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)) == S_OK && depends) {
    depends->SetHost(link);
    depends->Release();
  }
  if (!push) return;
  for (int k = 0; k < 6; ++k) factory->SetExpression(*kFilterKinds[k], url.Part(kFilterParts[k]), -1);
}

HRESULT iMultitermSource::CreateFilterFactory(bool push) {
  if (factory) return S_OK;
  // Filters are a feature of the advanced user modes: in mode 0 the source hands out all terms.
  if (userMode == 0) return E_FAIL;
  IQVScriptFilterFactory *made = nullptr;
  if (CreateSiblingObject(IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&made)) != S_OK || !made)
    return E_FAIL;
  // SetFilterFactory takes a reference of its own, so the one from the creation is given back
  // right after.
  SetFilterFactory(made, push);
  made->Release();
  return factory ? S_OK : E_FAIL;
}

HRESULT iMultitermSource::FilterChanged(REFGUID kind) {
  return Guarded([&]() -> HRESULT {
    if (!factory) return E_FAIL;
    // Stays -1 for GUID_NULL, which makes the loop read all six expressions. GUID_TargetProhibited
    // gives 3, so only "tpr" is read back; an unknown identifier is refused.
    int only = -1;
    for (int k = 0; k < 6; ++k)
      if (IsEqualGuid(kind, *kFilterKinds[k])) only = k;
    if (only < 0 && !IsEqualGuid(kind, GUID_NULL)) return E_INVALIDARG;
    for (int k = 0; k < 6; ++k) {
      if (only >= 0 && k != only) continue;
      // A first guess at the length. If the expression does not fit, count is taken as the length
      // needed and the second call gets two characters more than that.
      std::u16string text(64, u'\0');
      ULONG count = ULONG(text.size());
      HRESULT hr = factory->GetExpression(*kFilterKinds[k], text.data(), &count);
      if (hr == TYPE_E_BUFFERTOOSMALL && count) {
        text.assign(size_t(count) + 2, u'\0');
        count = ULONG(text.size());
        hr = factory->GetExpression(*kFilterKinds[k], text.data(), &count);
      }
      if (FAILED(hr)) continue;
      text.resize(std::min<size_t>(count, text.size()));
      // The view is dropped only when the stored text really changed. The term table stays, since
      // the expressions play no part in building it.
      if (url.SetPart(kFilterParts[k], text.c_str())) {
        if (filtered) filtered->Release();
        filtered = nullptr;
      }
    }
    return S_OK;
  });
}

HRESULT iMultitermSource::GetNext(INode **node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  return Guarded([&]() -> HRESULT {
    // The factory is made here even when the connection holds no expression yet, unlike in
    // GetTable. In user mode 0 this fails, and the caller gets no node.
    if (CreateFilterFactory(true) != S_OK || !factory) return E_FAIL;
    return factory->QueryInterface(IID_INode, reinterpret_cast<void **>(node));
  });
}

// ---- IHostDepends ----

HRESULT iMultitermSource::SetHost(IUnknown *host) {
  // The page, while it is open, keeps the host for its dialogs; the source never does.
  if (page) return page->SetHost(host);
  RefreshUserMode(&userMode, host);
  return S_OK;
}

HRESULT iMultitermSource::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IQVScriptFilterDispatch)) return E_NOINTERFACE;
  return Guarded([&]() -> HRESULT {
    if (!connection && provider) OpenConnection(&connection);
    if (OpenTable() != S_OK) return E_FAIL;
    // Asks the table and never the filtered view: the filter factory reaches this method through
    // its host link, and the view comes into being only by applying that factory.
    return table->QueryInterface(riid, ppv);
  });
}

// ---- IExchangeDataCommand ----

HRESULT iMultitermSource::GetValue(DWORD what, void *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    switch (what) {
      case EXCHANGE_VALUE_EDITOR:
      case EXCHANGE_VALUE_REFRESH:
      case EXCHANGE_VALUE_ENTRY_PROPERTIES: {
        // The size is checked before writing, but unlike in TextValue a buffer that is too small
        // does not get the needed size back.
        if (*size < sizeof(LONG)) return TYPE_E_BUFFERTOOSMALL;
        const LONG one = 1;
        std::memcpy(buffer, &one, sizeof one);
        *size = sizeof one;
        return S_OK;
      }
      case EXCHANGE_VALUE_SOURCE_COLUMN_NAME:
        return TextValue(url.Part(u"src"), buffer, size);
      case EXCHANGE_VALUE_TARGET_COLUMN_NAME:
        return TextValue(url.Part(u"dst"), buffer, size);
      case EXCHANGE_VALUE_SOURCE_PROHIBITED_FIELD:
        return TextValue(u"SourceProhibited", buffer, size);
      case EXCHANGE_VALUE_TARGET_PROHIBITED_FIELD:
        return TextValue(u"TargetProhibited", buffer, size);
      case EXCHANGE_VALUE_SOURCE_PROHIBITED_VALUE:
      case EXCHANGE_VALUE_TARGET_PROHIBITED_VALUE:
        return TextValue(u"true", buffer, size);
      default:
        return E_INVALIDARG;
    }
  });
}

HRESULT iMultitermSource::GetObject(DWORD what, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The concept editor, the term information view and the language descriptions are not
  // part of this module's build.
  switch (what) {
    case EXCHANGE_OBJECT_EDITOR:
      return Editor(riid, out);
    case EXCHANGE_OBJECT_ENTRY_PROPERTIES:
      return TermInfo(riid, out);
    case EXCHANGE_OBJECT_SOURCE_PROPERTIES:
    case EXCHANGE_OBJECT_TARGET_PROPERTIES:
      return Guarded([&]() -> HRESULT {
        auto *names = new iTermInfoLang(this, url.Part(what == EXCHANGE_OBJECT_SOURCE_PROPERTIES ? u"src" : u"dst"));
        HRESULT hr = names->QueryInterface(riid, out);
        // Gives up the creation reference: the object lives on through the caller's pointer, or
        // goes at once when the interface was refused.
        names->Release();
        return hr;
      });
    default:
      return E_INVALIDARG;
  }
}

HRESULT iMultitermSource::Editor(REFIID riid, void **out) {
  return Guarded([&]() -> HRESULT {
    bool reused = false;
    if (editor) {
      // Release returns the remaining count, so this pair reads it without changing it. A result
      // of 1 means that only the source holds the editor, and it is used again. With 2 or more
      // somebody still works with it: it is detached and left to them, and a new one is made.
      editor->AddRef();
      reused = editor->Release() == 1;
      if (!reused) {
        editor->Detach();
        editor->SetHost(nullptr);
        editor->Release();
        editor = nullptr;
      }
    }
    if (!editor) {
      IExchangeDataInfo *opened = nullptr;
      // The result is not checked, so an editor can start with a null connection when the termbase
      // cannot be opened.
      OpenConnection(&opened);
      editor = new iExchangeDataEdit(this, provider, opened);
      if (opened) opened->Release();
    }
    EDIT_PARAMS params{-1, u"", u"", url.Part(u"src"), url.Part(u"dst")};
    // Done on every request, also for a reused editor, because the languages in url may have
    // changed since the last one.
    editor->Bind(params);
    return editor->QueryInterface(riid, out);
  });
}

HRESULT iMultitermSource::TermInfo(REFIID riid, void **out) {
  return Guarded([&]() -> HRESULT {
    bool reused = false;
    if (termInfo) {
      // The same count test as in Editor: a view held elsewhere is detached and replaced, one held
      // only here is bound again to the present languages.
      termInfo->AddRef();
      reused = termInfo->Release() == 1;
      if (!reused) {
        termInfo->Detach();
        termInfo->SetHost(nullptr);
        termInfo->Release();
        termInfo = nullptr;
      }
    }
    if (!termInfo) {
      IExchangeDataInfo *opened = nullptr;
      OpenConnection(&opened);
      termInfo = new iExchangeTermInfo(this, provider, opened);
      if (opened) opened->Release();
    }
    termInfo->Bind(url.Part(u"src"), url.Part(u"dst"));
    return termInfo->QueryInterface(riid, out);
  });
}

HRESULT iMultitermSource::Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) {
  if (command != EXCHANGE_COMMAND_REFRESH) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    IExchangeDataCommand *commands = nullptr;
    if (!provider || provider->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&commands)) != S_OK ||
        !commands)
      return E_FAIL;
    HRESULT hr = commands->Execute(EXCHANGE_COMMAND_REFRESH, first, second);
    commands->Release();
    // Runs whatever the provider answered, and that answer is still what the caller gets. The term
    // table is not rebuilt here but on its next use.
    Reload();
    return hr;
  });
}
