// The comments module object: its interfaces over the comment store, its script members and
// its empty settings page.
#include "notes.h"

#include <new>
#include <win32/module.h>
#include "automation/dispargs.h"
#include "enumsegment.h"
#include "lang/multilang.h"
#include "objects/factory.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "pane.h"
#include "texts.h"
#include "windows/wndutil.h"

// Joins the comment store, the plug-in interfaces, the script members and a settings page in one
// object. The document methods turn a document path into a side-file path and pass it to the store
// base; the script members take the same way but report most failures as 0. EmptyStore is the
// shared way to clear everything, because the script pane must forget its segment too. That pane
// is made on first use, shares the store and the host, and is detached when this object ends.
const WCHAR iQVComment::kMemberList[] = u"DoModal,Empty,Load,Save,SaveAll,Array,FileExtension,ContentType,Modified";

iQVComment::iQVComment() : biPropertyPage(u"qvcomment") {}

iQVComment::~iQVComment() {
  EmptyStore();
  if (scriptPane) {
    // A script may still hold the pane after this object is gone. The pane has no counted
    // reference back, so Detach must clear its store pointer before the release.
    scriptPane->Detach();
    scriptPane->Release();
    scriptPane = nullptr;
  }
  biPropertyPage::SetHost(nullptr);
}

HRESULT iQVComment::EmptyStore() {
  // File indexes start anew after emptying. A pane that kept its old pair would show the comments
  // of whatever file gets that index next.
  if (scriptPane) scriptPane->ClearSegment();
  return CCommentStore::Empty();
}

HRESULT iQVComment::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_ICommentFiles))
    part = static_cast<ICommentFiles *>(this);
  else if (IsEqualGuid(riid, IID_ICommentAutoInsert))
    part = static_cast<ICommentAutoInsert *>(this);
  else if (IsEqualGuid(riid, IID_IObjectCapabilites))
    part = static_cast<IObjectCapabilites *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  // These four go straight to bDispatch. COM expects one IUnknown pointer for an object, and the
  // page base would be a second source for it.
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IDispatch) &&
      !IsEqualGuid(riid, IID_IDispatchEx) && !IsEqualGuid(riid, IID_IVariantChangeType)) {
    HRESULT hr = biPropertyPage::QueryInterface(riid, ppv);
    if (SUCCEEDED(hr)) return hr;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

// ---- the plug-in ----

HRESULT iQVComment::SetHost(IUnknown *newHost) {
  return Guarded([&]() -> HRESULT {
    HRESULT hr = biPropertyPage::SetHost(newHost);
    // A language of 0 means the host named none, and the present one stays.
    if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    // TakeHost and not the pane's SetHost, which would call back into this method.
    if (scriptPane) scriptPane->TakeHost(newHost);
    // S_FALSE from the page base is no failure for a plug-in caller, so it becomes S_OK.
    return hr == S_FALSE ? S_OK : hr;
  });
}

HRESULT iQVComment::SetLanguage(LANGID language) {
  return Guarded([&]() -> HRESULT {
    NotesTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iQVComment::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT iQVComment::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVNotes;
  return S_OK;
}

const WCHAR *iQVComment::DefaultCategory() const { return NotesText(IDS_DEFAULT_CATEGORY); }

HRESULT iQVComment::QueryHostService(REFIID riid, void **out) { return biPropertyPage::QueryHostInterface(riid, out); }

// ---- ICommentFiles ----

HRESULT iQVComment::CloseAll() {
  return Guarded([&] { return EmptyStore(); });
}

HRESULT iQVComment::IsModified() {
  // The first file with unsaved changes settles the answer; with no files open the loop does not
  // run and the result is S_FALSE.
  for (ULONG k = 0; k < FileCount(); ++k)
    if (File(k).changes) return S_OK;
  return S_FALSE;
}

HRESULT iQVComment::OpenFile(const WCHAR *documentPath, ULONG *fileIndex) {
  return Guarded([&]() -> HRESULT {
    if (!documentPath || !*documentPath) return E_INVALIDARG;
    const std::u16string sideFile = SideFilePathOf(documentPath);
    return Open(sideFile.c_str(), documentPath, fileIndex);
  });
}

HRESULT iQVComment::SaveFile(const WCHAR *documentPath) {
  return Guarded([&]() -> HRESULT {
    if (!documentPath || !*documentPath) return E_INVALIDARG;
    // Saving does not open anything: a document whose side file is not in the store gives E_FAIL.
    const LONG file = FindFile(SideFilePathOf(documentPath).c_str());
    return file < 0 ? E_FAIL : Save(static_cast<ULONG>(file));
  });
}

HRESULT iQVComment::SaveAll() {
  return Guarded([&]() -> HRESULT {
    bool all = true;
    // Save stands left of &&, so the remaining files are still written after one has failed.
    for (ULONG k = 0; k < FileCount(); ++k) all = SUCCEEDED(Save(k)) && all;
    // S_FALSE passes the SUCCEEDED test, so a caller must compare with S_OK to notice a failed
    // file, as the SaveAll script member does. SaveModified returns E_FAIL instead.
    return all ? S_OK : S_FALSE;
  });
}

// Every changed file is tried; a file that could not be written fails the call, so that a
// save depending on the side files (the error list's) does not take the comments for kept.
HRESULT iQVComment::SaveModified() {
  return Guarded([&]() -> HRESULT {
    bool all = true;
    for (ULONG k = 0; k < FileCount(); ++k)
      if (File(k).changes) all = SUCCEEDED(Save(k)) && all;
    return all ? S_OK : E_FAIL;
  });
}

// ---- ICommentAutoInsert ----

HRESULT iQVComment::Insert(ULONG fileIndex, PARAM *param) {
  return Guarded([&] { return CCommentStore::Insert(fileIndex, param, nullptr); });
}

HRESULT iQVComment::InsertFor(const WCHAR *documentPath, PARAM *param) {
  return Guarded([&]() -> HRESULT {
    ULONG file = 0;
    // Opening comes first because Insert needs a file index; whatever went wrong there is reported
    // as E_FAIL.
    if (FAILED(OpenFile(documentPath, &file))) return E_FAIL;
    return CCommentStore::Insert(file, param, nullptr);
  });
}

HRESULT iQVComment::EnumLast(ULONG fileIndex, ULONG segment, ULONG n, IMalloc *allocator, void **block,
                             PARAM *param) {
  return Guarded([&] {
    return CCommentStore::EnumLast(fileIndex, static_cast<LONG>(segment), n, allocator, block, param);
  });
}

// ---- IObjectCapabilites ----

HRESULT iQVComment::CreateObject(IUnknown *, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsEqualGuid(riid, IID_ICommentArray)) {
    // True makes this pane hold the store, since the caller may keep it longer than any other
    // reference to this object. The creation reference passes to the caller, hence no AddRef.
    auto *pane = new (std::nothrow) iQVCommentArray(this, true);
    if (!pane) return E_OUTOFMEMORY;
    *out = static_cast<ICommentArray *>(pane);
    return S_OK;
  }
  if (!IsEqualGuid(riid, IID_ICommentEnumSegment)) return E_NOINTERFACE;
  // Several bases derive from IUnknown, so the cast to ICommentFiles picks the one that the
  // enumerator counts on.
  auto *walk = new (std::nothrow) iQVCommentEnumSegment(static_cast<ICommentFiles *>(this), this);
  if (!walk) return E_OUTOFMEMORY;
  *out = static_cast<ICommentEnumSegment *>(walk);
  return S_OK;
}

// ---- IExtractIconW ----

HRESULT iQVComment::GetIconLocation(UINT, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) {
  if (!iconFile) return E_POINTER;
  if (capacity > 0) {
    const DWORD n = GetModuleFileNameW(GetModuleInstance(), iconFile, capacity);
    // GetModuleFileNameW returns the capacity itself when the path was cut, so n >= capacity
    // clears the buffer rather than leave half a path.
    if (n == 0 || n >= capacity) iconFile[0] = 0;
  }
  if (index) *index = 0;
  if (outFlags) *outFlags = 0;
  return S_OK;
}

HRESULT iQVComment::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  return Guarded([&]() -> HRESULT {
    bool loaded = false;
    // The low word holds the size of the large icon and the high word that of the small one:
    // 0x00100020 asks for 32 and 16 pixels.
    if (large) {
      *large = NotesTexts().LoadIconImage(100, LOWORD(iconSize), LOWORD(iconSize), 0);
      loaded = *large != nullptr;
    }
    if (small) {
      *small = NotesTexts().LoadIconImage(100, HIWORD(iconSize), HIWORD(iconSize), 0);
      loaded = loaded || *small != nullptr;
    }
    // S_FALSE says that no icon was loaded, which is also the answer when both pointers are null.
    return loaded ? S_OK : S_FALSE;
  });
}

// ---- the page ----

const DLGTEMPLATE *iQVComment::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = NotesTexts().LoadDialogTemplate(101, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVComment::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVComment::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  const WCHAR *title = NotesText(IDS_QVNOTES_TITLE);
  const int length = static_cast<int>(StrLenW(title));
  // Without a usable buffer the full title length comes back, not counting the terminator, so a
  // caller can measure first.
  if (!buffer || capacity <= 0) return length;
  // Otherwise the result is the length that is really in the buffer, or 0 when the copy reports an
  // error.
  return WcsCopyN(buffer, capacity, title) >= 0 ? static_cast<int>(StrLenW(buffer)) : 0;
}

// ---- scripting ----

HRESULT iQVComment::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMemberList);
}

HRESULT iQVComment::ScriptPaths(DISPPARAMS *params, std::u16string &sideFile, std::u16string &document) {
  String first, second;
  GetDispArgText(0, params, first, u"");
  GetDispArgText(1, params, second, u"");
  const WCHAR *doc = first.Text() ? first.Text() : u"";
  // A document path wins: with both arguments given the second is ignored.
  if (*doc) {
    document = doc;
    sideFile = SideFilePathOf(doc);
    return S_OK;
  }
  const WCHAR *side = second.Text() ? second.Text() : u"";
  if (!*side) return DISP_E_PARAMNOTOPTIONAL;
  sideFile = side;
  // Only the side file is known here, so ScriptLoad opens it with an empty document path.
  document.clear();
  return S_OK;
}

HRESULT iQVComment::ScriptLoad(DISPPARAMS *params, VARIANT *result) {
  std::u16string sideFile, document;
  HRESULT hr = ScriptPaths(params, sideFile, document);
  if (FAILED(hr)) return hr;
  hr = Open(sideFile.c_str(), document.c_str(), nullptr);
  // A file that cannot be opened gives the script a 0, while missing paths have already left above
  // as an error.
  return VariantSetInt(result, SUCCEEDED(hr) ? 1 : 0);
}

HRESULT iQVComment::ScriptSave(DISPPARAMS *params, VARIANT *result) {
  std::u16string sideFile, document;
  HRESULT hr = ScriptPaths(params, sideFile, document);
  if (FAILED(hr)) return hr;
  const LONG file = FindFile(sideFile.c_str());
  hr = file < 0 ? E_FAIL : Save(static_cast<ULONG>(file));
  return VariantSetInt(result, SUCCEEDED(hr) ? 1 : 0);
}

HRESULT iQVComment::ScriptDoModal(DISPPARAMS *params, VARIANT *result) {
  const HWND owner = ArgumentWindow(0, params, nullptr);
  return VariantSetInt(result, DoModal(owner));
}

HRESULT iQVComment::ScriptArray(VARIANT *result) {
  // Later calls return the same pane, so the file, segment and handler a script has set on it stay
  // in force.
  if (!scriptPane) {
    // False means no counted reference back; with one, store and pane would keep each other alive
    // for ever.
    scriptPane = new (std::nothrow) iQVCommentArray(this, false);
    if (!scriptPane) return E_OUTOFMEMORY;
    // SetHost passes a host only to a pane that exists, so a new one must be given the present
    // host here.
    scriptPane->TakeHost(Host());
  }
  return VariantSetDispatch(result, scriptPane->AsDispatch());
}

HRESULT iQVComment::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                             EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    switch (id) {
      case kDoModal: return ScriptDoModal(params, result);
      case kEmpty: return EmptyStore();
      case kLoad: return ScriptLoad(params, result);
      case kSave: return ScriptSave(params, result);
      case kSaveAll: return VariantSetInt(result, SaveAll() == S_OK ? 1 : 0);
      case kArray: return ScriptArray(result);
      case kFileExtension: return VariantSetString(result, kSideFileExtension);
      case kContentType: return VariantSetString(result, kSideFileContentType);
      case kModified: return VariantSetInt(result, IsModified() == S_OK ? 1 : 0);
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}

HRESULT iQVComment::Construct(DISPPARAMS *params, VARIANT *result) {
  return Guarded([&]() -> HRESULT {
    auto *made = new (std::nothrow) iQVComment;
    if (!made) return E_OUTOFMEMORY;
    // The outcome of the load is dropped: a path that cannot be loaded still gives the script a
    // new object, just without those comments.
    if (params && params->cArgs > 0) made->ScriptLoad(params, nullptr);
    HRESULT hr = VariantSetDispatch(result, static_cast<IDispatchEx *>(made));
    // The creation reference ends here, and from now on what the variant holds keeps the object
    // alive.
    made->Release();
    return hr;
  });
}
