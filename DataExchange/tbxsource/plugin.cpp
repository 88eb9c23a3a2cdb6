// iExchangeTBXPlugIn: the registry of open TBX sources, choosing a file, the save mode page
// and the scriptable members; iPreparePackTBX.
#include "plugin.h"

#include <algorithm>
#include <numeric>
#include <new>
#include "automation/dispargs.h"
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "export.h"
#include "texts.h"

namespace {

// Keeps a registry of open TBX sources keyed by connection text, and offers file choice, a save
// mode page and script objects around it. Open looks a text up, or makes a source and registers
// it; ConnectionChanged moves a source whose text has changed. The registry is two parallel
// vectors, sorted by text, whose strings live in a pool owned by the plug-in. Sources hold a link
// back to the plug-in, which is cut before the registry lets them go. For scripts,
// iDataSourceFactory edits a connection and opens it through the same registry, while
// iPreparePackTBX stands in for a source that could not be opened.
HRESULT CopyText(IMalloc *allocator, const WCHAR *text, WCHAR **out, ULONG *length) {
  if (!allocator) return E_INVALIDARG;
  if (!out) return E_POINTER;
  *out = nullptr;
  int n = 0;
  HRESULT hr = AllocStringCopy(out, &n, allocator, text, -1);
  if (length) *length = SUCCEEDED(hr) ? ULONG(n) : 0;
  return hr;
}

// COM promises one IUnknown pointer per object, whichever interface it is asked through, so two
// results can be compared for identity. The reference is dropped at once, so the pointer must not
// be called through.
IUnknown *Identity(IUnknown *object) {
  IUnknown *unknown = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)))) return nullptr;
  unknown->Release();  // only compared
  return unknown;
}

// A bit test, because a caller may combine flags: method and property get together are 3, and 3
// still counts as a get.
bool IsGet(WORD flags) { return (flags & DISPATCH_PROPERTYGET) != 0; }

}  // namespace

iExchangeTBXPlugIn::iExchangeTBXPlugIn() : biPropertyPage(u"qvtbxex") {}

// A source may outlive the plug-in when others hold references, so each link back is cut before
// the registry's references go. The pool is freed only after connections, which points into it, is
// empty.
iExchangeTBXPlugIn::~iExchangeTBXPlugIn() {
  for (IUnknown *source : sources)
    if (iExchangeTBX *tbx = SourceOf(source)) tbx->SetHostLink(nullptr);
  for (IUnknown *source : sources) source->Release();
  sources.clear();
  connections.clear();
  for (std::u16string *text : pool) delete text;
  if (pageWrapper) {
    // A script may still hold the wrapper, so it is detached from this page before the plug-in's
    // reference is released.
    pageWrapper->Detach();
    pageWrapper->Release();
  }
}

HRESULT iExchangeTBXPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    *ppv = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    *ppv = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeData))
    *ppv = static_cast<IExchangeData *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataFileBased))
    *ppv = static_cast<IExchangeDataFileBased *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IDataSourceNotify))
    *ppv = static_cast<IDataSourceNotify *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage))
    *ppv = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    *ppv = static_cast<IExtractIconW *>(this);
  else if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv)
    return S_OK;
  else
    return bDispatch::QueryInterface(riid, ppv);
  // Only the casts above need this reference. The base class calls return directly because their
  // QueryInterface has already counted one.
  AddRef();
  return S_OK;
}

// Turns a registered IUnknown into its iExchangeTBX, or null when the object does not answer the
// identity interface. The pointer is borrowed and stays good only while the registry or the caller
// holds the source.
iExchangeTBX *iExchangeTBXPlugIn::SourceOf(IUnknown *source) {
  void *self = nullptr;
  if (!source || FAILED(source->QueryInterface(IID_TbxExchangeIdentity, &self)) || !self) return nullptr;
  auto *tbx = static_cast<iExchangeTBX *>(self);
  tbx->Release();  // the registry holds its own reference
  return tbx;
}

HRESULT iExchangeTBXPlugIn::SetHost(IUnknown *newHost) {
  return Guarded([&]() -> HRESULT {
    biPropertyPage::SetHost(newHost);
    // A host that reports language 0 leaves the present texts as they are.
    if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    return S_OK;
  });
}

HRESULT iExchangeTBXPlugIn::SetLanguage(LANGID language) {
  return Guarded([&]() -> HRESULT {
    // TbxTexts is the same text table the module binds on attach, so the change is not confined to
    // this plug-in object.
    TbxTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iExchangeTBXPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT iExchangeTBXPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVTbxSourcePlugIn;
  return S_OK;
}

// Gives equal texts the same pointer, which ConnectionChanged relies on to spot duplicates. Each
// string is allocated on its own, so growth of the pool does not move it. Replaced texts stay
// until the plug-in is destroyed.
const WCHAR *iExchangeTBXPlugIn::Pooled(const std::u16string &text) {
  for (std::u16string *held : pool)
    if (*held == text) return held->c_str();
  pool.push_back(new std::u16string(text));
  return pool.back()->c_str();
}

// The plain open: it renews the host link of a source already registered, and may answer with a
// placeholder when the file cannot be opened.
HRESULT iExchangeTBXPlugIn::OpenSource(const WCHAR *connection, REFIID riid, void **out) {
  return Open(connection, nullptr, false, riid, out);
}

// The flag is passed apart from the factory because a null factory still counts as this kind of
// open, which makes no placeholder.
HRESULT iExchangeTBXPlugIn::OpenSourceWithFilter(const WCHAR *connection, IQVScriptFilterFactory *factory,
                                                 REFIID riid, void **out) {
  return Open(connection, factory, true, riid, out);
}

// Answers the registered source when the connection text matches exactly, else makes, connects and
// registers a new one. The factory is given only to a source made here; a source found in the
// registry is returned as it is.
HRESULT iExchangeTBXPlugIn::Open(const WCHAR *connection, IQVScriptFilterFactory *factory, bool withFilter,
                                 REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!connection) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    const std::u16string_view text(connection);
    // Compares the characters, not the pointers. With connections a and c, looking up b gives
    // index 1, where both vectors later take the new entry, so they stay sorted and parallel.
    auto at = std::lower_bound(connections.begin(), connections.end(), text,
                               [](const WCHAR *a, std::u16string_view b) { return std::u16string_view(a) < b; });
    size_t i = size_t(at - connections.begin());
    if (at != connections.end() && text == *at) {
      if (!withFilter)
        if (iExchangeTBX *tbx = SourceOf(sources[i])) tbx->SetHostLink(static_cast<IHostDepends *>(this));
      return sources[i]->QueryInterface(riid, out);
    }
    auto *made = new (std::nothrow) iExchangeTBX(withFilter ? factory : nullptr);
    if (!made) return E_OUTOFMEMORY;
    // A missing file answers a positive code: only S_OK is an opened source.
    if (made->SetConnection(connection) != S_OK) {
      made->Release();
      // Only a plain open that asks for IPreparePack goes on: the placeholder keeps the connection
      // text so that its file name can still be read and replaced. Other requests fail.
      if (withFilter || !IsEqualGuid(riid, IID_IPreparePack)) return E_FAIL;
      auto *placeholder = new (std::nothrow) iPreparePackTBX(connection);
      if (!placeholder) return E_OUTOFMEMORY;
      *out = static_cast<IPreparePack *>(placeholder);
      return S_OK;
    }
    made->SetSaveMode(saveMode);
    // The link is a plain pointer to this plug-in, which is why the destructor and
    // ConnectionChanged reset it to null before releasing a source.
    made->SetHostLink(static_cast<IHostDepends *>(this));
    IUnknown *unknown = static_cast<IRecordSetQV *>(made);
    connections.insert(connections.begin() + std::ptrdiff_t(i), Pooled(std::u16string(text)));
    // The creation reference passes to the registry, so nothing is released here; the caller gets
    // a reference of its own from QueryInterface below.
    sources.insert(sources.begin() + std::ptrdiff_t(i), unknown);
    return made->QueryInterface(riid, out);
  });
}

// Called when a source's connection text has changed: stores the new text and sorts both vectors
// again, since the search in Open needs them in order. A source that is not registered is ignored
// with S_OK.
HRESULT iExchangeTBXPlugIn::ConnectionChanged(IUnknown *source, const WCHAR *text, ULONG length) {
  if (!source || !text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    IUnknown *wanted = Identity(source);
    size_t found = sources.size();
    for (size_t i = 0; i < sources.size() && found == sources.size(); ++i)
      if (Identity(sources[i]) == wanted) found = i;
    if (found == sources.size()) return S_OK;
    connections[found] = Pooled(std::u16string(text, length));
    // Indexes are sorted instead of the vectors, so that both can be rebuilt in the same order. If
    // a, c, d becomes a, c, b, the order is 0, 2, 1 and the result a, b, c.
    std::vector<size_t> order(sources.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return std::u16string_view(connections[a]) < std::u16string_view(connections[b]);
    });
    std::vector<const WCHAR *> keptConnections;
    std::vector<IUnknown *> keptSources;
    for (size_t k : order) {
      // Pooled texts are equal exactly when their pointers are, and sorting puts equals side by
      // side. Of two sources with one text a single entry stays; the other is unlinked and loses
      // the registry's reference.
      if (!keptConnections.empty() && keptConnections.back() == connections[k]) {
        if (iExchangeTBX *tbx = SourceOf(sources[k])) tbx->SetHostLink(nullptr);
        sources[k]->Release();
        continue;
      }
      keptConnections.push_back(connections[k]);
      keptSources.push_back(sources[k]);
    }
    connections.swap(keptConnections);
    sources.swap(keptSources);
    return S_OK;
  });
}

// Takes the host profile's WordLists path, else the current directory. The result is empty when
// neither can be had, and ChooseSource then sets no initial folder.
std::u16string iExchangeTBXPlugIn::WordListFolder() const {
  IProfileW *profile = nullptr;
  if (host && SUCCEEDED(QueryHostProfile(host, &profile)) && profile) {
    WCHAR folder[1024] = {};
    ULONG size = 1024;
    HRESULT hr = profile->GetPath(u"WordLists", folder, &size);
    profile->Release();
    if (SUCCEEDED(hr) && folder[0]) return folder;
  }
  WCHAR here[1024] = {};
  DWORD n = GetCurrentDirectoryW(1024, here);
  // GetCurrentDirectoryW answers 0 on failure and the size it needs when the buffer is too small,
  // so 1024 or more means that nothing usable was written.
  return n && n < 1024 ? std::u16string(here) : std::u16string();
}

HRESULT iExchangeTBXPlugIn::ChooseSource(HWND owner, IMalloc *allocator, const WCHAR *current, WCHAR **text,
                                         ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  return Guarded([&]() -> HRESULT {
    const std::u16string folder = WordListFolder();
    CFileOpen dialog(host);
    dialog.SetOwner(owner);
    if (!folder.empty()) dialog.SetInitialFolder(folder.c_str());
    dialog.SetFilter(TbxText(IDS_TBX_FILE_FILTER));
    if (current && *current) dialog.SetInitialPath(current);
    // S_FALSE tells the caller that nothing changed: the dialog was left without a choice, or the
    // file chosen is the current one. The outputs then stay null and 0.
    if (dialog.DoModal() != 1) return S_FALSE;
    std::u16string chosen = dialog.GetSelectedFile(0);
    if (chosen.empty() || (current && chosen == current)) return S_FALSE;
    int n = 0;
    HRESULT hr = AllocStringCopy(text, &n, allocator, chosen.c_str(), -1);
    *length = SUCCEEDED(hr) ? ULONG(n) : 0;
    return hr;
  });
}

HRESULT iExchangeTBXPlugIn::GetExtension(ULONG index, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator) return E_INVALIDARG;
  if (!text) return E_POINTER;
  *text = nullptr;
  // There is one extension, so a caller counting up from 0 is stopped at index 1.
  if (index != 0) return E_FAIL;
  return Guarded([&] { return CopyText(allocator, TbxText(IDS_TBX_EXTENSION), text, length); });
}

HRESULT iExchangeTBXPlugIn::GetTypeName(IMalloc *allocator, WCHAR **text, ULONG *length) {
  return Guarded([&] { return CopyText(allocator, TbxText(IDS_TBX_NAME), text, length); });
}

// The file and index arguments are ignored, as the icon is the module's own. The low word of sizes
// is for the large icon and the high word for the small one: 0x00100020 asks for 32 and 16.
HRESULT iExchangeTBXPlugIn::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT sizes) {
  return Guarded([&]() -> HRESULT {
    if (large) *large = TbxTexts().LoadIconImage(IDI_TBX_MODULE, LOWORD(sizes), LOWORD(sizes), 0);
    if (small) *small = TbxTexts().LoadIconImage(IDI_TBX_MODULE, HIWORD(sizes), HIWORD(sizes), 0);
    return S_OK;
  });
}

// ---- the settings page ----

const DLGTEMPLATE *iExchangeTBXPlugIn::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = TbxTexts().LoadDialogTemplate(IDD_TBX_PLUGIN_PAGE, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iExchangeTBXPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  // Without the dialog resource the answer is false and no window is made.
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iExchangeTBXPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, TbxText(IDS_TBX_NAME), capacity);
}

int iExchangeTBXPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iExchangeTBXPlugIn::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  WCHAR text[32] = {};
  // A missing or empty value gives mode 1. A stored "0" is not taken for empty, because the test
  // looks at the character and not at the number.
  saveMode = ReadString(element, u"saveopt", text, 32) == S_OK && text[0] ? LONG(WStrToInt(text)) : 1;
  // Sources already open get the loaded mode here; those opened later take it in Open.
  for (IUnknown *source : sources)
    if (iExchangeTBX *tbx = SourceOf(source)) tbx->SetSaveMode(saveMode);
}

void iExchangeTBXPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  WriteInt(document, element, u"saveopt", saveMode);
}

void iExchangeTBXPlugIn::FillControls(HWND window) {
  // Buttons 102 to 105 stand for modes 0 to 3, so mode 2 checks 104. A mode outside that range
  // leaves all four unchecked.
  for (int value = 0; value < 4; ++value)
    CheckDlgButton(window, 102 + value, value == saveMode ? BST_CHECKED : BST_UNCHECKED);
}

void iExchangeTBXPlugIn::ReadControls(HWND window) {
  // With no button checked the mode keeps its value, so one that FillControls could not show is
  // not overwritten.
  for (int value = 0; value < 4; ++value)
    if (IsDlgButtonChecked(window, 102 + value) == BST_CHECKED) saveMode = value;
}

// ---- scripting ----

HRESULT iExchangeTBXPlugIn::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

// Members 0 to 3 are handled here and other ids go to bDispatch. The switch works on a member's
// index, so the order of kMembers and the cases must change together.
HRESULT iExchangeTBXPlugIn::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *excep, IServiceProvider *caller) {
  int member = IndexFromDispId(id);
  if (member < 0 || member > 3) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    // Set to empty first, because several paths below answer S_OK without writing a value.
    if (result) VariantInit(result);
    switch (member) {
      case 0:
        return result && IsGet(flags) ? VariantSetString(result, TbxText(IDS_TBX_NAME)) : S_OK;
      case 1:
        // Stricter than the other members: any method or put flag is refused, even when it comes
        // with a get, so flags of 3 fail here.
        if ((flags & DISPATCH_METHOD) || (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)))
          return DISP_E_BADCALLEE;
        if (!result || !IsGet(flags)) return S_OK;
        // Made on first use and kept for later calls, unlike the new objects that the next two
        // members hand out each time.
        if (!pageWrapper) pageWrapper = new (std::nothrow) iPropertyPageDispatch(this);
        if (!pageWrapper) return E_OUTOFMEMORY;
        return VariantSetDispatch(result, pageWrapper->AsDispatch());
      case 2: {
        if (!result || !IsGet(flags)) return S_OK;
        auto *made = new (std::nothrow) iDataSourceFactory(this, nullptr);
        if (!made) return E_OUTOFMEMORY;
        result->vt = VT_DISPATCH;
        result->pdispVal = made->AsDispatch();  // the creation reference
        return S_OK;
      }
      default: {
        if (!result) return S_OK;
        auto *made = new (std::nothrow) iTBXExport;
        if (!made) return E_OUTOFMEMORY;
        result->vt = VT_DISPATCH;
        result->pdispVal = made->AsDispatch();  // the creation reference
        return S_OK;
      }
    }
  });
}

// The new plug-in shares nothing with this one: it starts with its own registry. Without a result
// to hold it, none is made.
HRESULT iExchangeTBXPlugIn::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return S_OK;
  auto *made = new (std::nothrow) iExchangeTBXPlugIn;
  if (!made) return E_OUTOFMEMORY;
  result->vt = VT_DISPATCH;
  result->pdispVal = made->AsDispatch();
  return S_OK;
}

// ---- iPreparePackTBX ----

iPreparePackTBX::iPreparePackTBX(const WCHAR *text) { connection.Parse(text); }

// Answers only the pack interfaces and IUnknown, so a placeholder cannot be taken for an opened
// source.
HRESULT iPreparePackTBX::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPreparePack) || IsEqualGuid(riid, IID_IUnknown))
    *ppv = static_cast<IPreparePack *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataInfo))
    *ppv = static_cast<IExchangeDataInfo *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG iPreparePackTBX::Release() {
  // The count is copied first, since the member must not be read after the object has deleted
  // itself.
  LONG left = --refcount;
  if (left == 0) delete this;
  return ULONG(left);
}

HRESULT iPreparePackTBX::GetFileName(ULONG index, WCHAR *buffer, ULONG *count) {
  if (!count) return E_POINTER;
  if (index != 0) return E_INVALIDARG;
  std::u16string_view file(connection.GetFileName());
  // For a.tbx, 5 characters, count must be at least 7; a smaller one is answered with 7 and
  // TYPE_E_BUFFERTOOSMALL, even with a null buffer, so the size can be asked for first. On success
  // count becomes 5, without the closing null.
  if (*count < file.size() + 2) {
    *count = ULONG(file.size() + 2);
    return TYPE_E_BUFFERTOOSMALL;
  }
  if (!buffer) return E_POINTER;
  std::copy(file.begin(), file.end(), buffer);
  buffer[file.size()] = 0;
  *count = ULONG(file.size());
  return S_OK;
}

HRESULT iPreparePackTBX::SetFileName(ULONG index, const WCHAR *path) {
  if (index != 0) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // Changes the parsed connection only; GetConnection formats the text anew from it.
    connection.SetFileName(path);
    return S_OK;
  });
}

HRESULT iPreparePackTBX::GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  return Guarded([&]() -> HRESULT {
    std::u16string formatted = connection.Format();
    int n = 0;
    HRESULT hr = AllocStringCopy(text, &n, allocator, formatted.c_str(), int(formatted.size()));
    *length = SUCCEEDED(hr) ? ULONG(n) : 0;
    return hr;
  });
}

HRESULT iPreparePackTBX::SetConnection(const WCHAR *text) {
  return Guarded([&]() -> HRESULT {
    connection.Parse(text);
    return S_OK;
  });
}

// ---- iDataSourceFactory ----

iDataSourceFactory::iDataSourceFactory(iExchangeTBXPlugIn *owner, DISPPARAMS *arguments) : plugin(owner) {
  // Held until the destructor, because Connect and the page go through the plug-in.
  if (plugin) plugin->AddRef();
  if (arguments && arguments->cArgs > 0) {
    String text;
    // An argument that cannot be read as text is passed over, and the factory starts without a
    // connection from the script.
    if (SUCCEEDED(GetDispArgText(0, arguments, text, u""))) SetConnection(text.Text());
  }
}

iDataSourceFactory::~iDataSourceFactory() {
  // The factory is let go without a null host first.
  if (factory) factory->Release();
  factory = nullptr;
  if (pageWrapper) {
    pageWrapper->Detach();
    pageWrapper->Release();
  }
  if (plugin) plugin->Release();
}

HRESULT iDataSourceFactory::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iDataSourceFactory::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *excep, IServiceProvider *caller) {
  int member = IndexFromDispId(id);
  if (member < 0 || member > 8) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&] { return Member(member, flags, params, result); });
}

HRESULT iDataSourceFactory::Member(int member, WORD flags, DISPPARAMS *params, VARIANT *result) {
  if (result) VariantInit(result);
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  // A value may come as a put or as a call argument, so both FileName = x and FileName(x) set the
  // property. Without either, argument is null and the member is only read.
  VARIANT *argument = put || (params && params->cArgs > 0) ? GetDispArg(0, params) : nullptr;
  switch (member) {
    case 0:  // PropertyPage
      if ((flags & DISPATCH_METHOD) || put || !result) return DISP_E_BADCALLEE;
      if (!plugin) return E_FAIL;
      if (!pageWrapper) pageWrapper = new (std::nothrow) iPropertyPageDispatch(this);
      if (!pageWrapper) return E_OUTOFMEMORY;
      return VariantSetDispatch(result, pageWrapper->AsDispatch());
    case 1:  // Connect
      // Cleared before the flags are checked, so Error does not show the text of an earlier
      // attempt.
      error.clear();
      if (!(flags & DISPATCH_METHOD) || !result) return DISP_E_BADCALLEE;
      return Connect(result);
    case 2:  // Error
      return VariantSetString(result, error.c_str());
    case 3:  // FileName
      if (argument) {
        String text;
        if (FAILED(GetDispArgText(0, params, text, u""))) return DISP_E_TYPEMISMATCH;
        edited.SetFileName(text.Text());
      }
      return VariantSetString(result, edited.GetFileName());
    case 4:  // SortColumn
      // The present column is the fallback for an argument that gives no number, whereas Options
      // below falls back to 0.
      if (argument) sortColumn = GetDispArgInt(0, params, sortColumn);
      return VariantSetInt(result, sortColumn);
    case 5:  // Options
      if (argument) edited.SetOptions(DWORD(GetDispArgInt(0, params, 0)));
      return VariantSetInt(result, INT(edited.GetOptions()));
    case 6: {  // FilterFactory
      if (argument) {
        IQVScriptFilterFactory *given = nullptr;
        // An argument without the factory interface is treated as null, and that null is handed on
        // to SetFilterFactory.
        if (FAILED(QueryDispArg(0, params, IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&given))))
          given = nullptr;
        SetFilterFactory(given, false);
        if (given) given->Release();
      }
      if (!result) return S_OK;
      if (!factory) {
        result->vt = VT_NULL;
        return S_OK;
      }
      return VariantSetUnknown(result, factory);
    }
    default:  // SourceLanguage, TargetLanguage
      // The two languages are members 7 and 8 here and become 1 and 2, the numbers
      // iExchangeTBX::Invoke is given for them.
      return iExchangeTBX::Invoke(member - 6, flags, params, result);
  }
}

HRESULT iDataSourceFactory::Connect(VARIANT *result) {
  if (!plugin) return E_FAIL;
  // Must come before Format, so that anything it changes in the edited connection is part of the
  // text being opened.
  FilterChanged(GUID_NULL);
  std::u16string text = edited.Format();
  ITableDataW *table = nullptr;
  if (FAILED(plugin->OpenSourceWithFilter(text.c_str(), factory, IID_ITableDataW,
                                          reinterpret_cast<void **>(&table))) ||
      !table) {
    // A source that cannot be opened is no script error: the call succeeds and the script gets
    // null to test for.
    result->vt = VT_NULL;
    return S_OK;
  }
  // A sort column of -1 leaves the table in its own order.
  if (sortColumn != -1) table->Sort(int(sortColumn));
  result->vt = VT_UNKNOWN;
  // The reference from OpenSourceWithFilter passes to the variant, so the table is not released
  // here.
  result->punkVal = table;
  return S_OK;
}

HRESULT iDataSourceFactory::ToString(DISPPARAMS *, VARIANT *result) {
  return Guarded([&]() -> HRESULT {
    // Runs before Format, so that the text takes in what it brings to the edited connection.
    PullExpressions();
    std::u16string text = edited.Format();
    return VariantSetString(result, text.c_str());
  });
}

HRESULT iDataSourceFactory::Construct(DISPPARAMS *params, VARIANT *result) {
  if (!result) return E_FAIL;
  // The new factory works with the same plug-in, and so the same registry, but has its own
  // connection, begun from the first argument if there is one.
  auto *made = new (std::nothrow) iDataSourceFactory(plugin, params);
  if (!made) return E_OUTOFMEMORY;
  result->vt = VT_DISPATCH;
  result->pdispVal = made->AsDispatch();
  return S_OK;
}
