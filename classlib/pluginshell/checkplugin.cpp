// The shell of a check plug-in: identity, language, icon, page and the published findings.
#include "pluginshell/checkplugin.h"

#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"

// Answers what the host asks of a check: its interfaces, language, class, order, icon and settings
// page. The answers come from the identity given at construction and from the module's texts,
// which are held by reference and must outlive the object. SetHost passes the host's language on
// to SetLanguage, and Create fetches its dialog through GetTemplate. bCheckPlugInInfo answers its
// own interfaces first, reads its findings from the error table and leaves other queries to the
// base.
bCheckPlugIn::bCheckPlugIn(const WCHAR *page, bMultiLangModule &texts, const CHECK_IDENTITY &identity)
    : biPropertyPage(page), texts(texts), identity(identity) {}

HRESULT bCheckPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  void *part = nullptr;
  // Each cast selects the base part whose method table belongs to the requested interface; with
  // several bases these pointers differ, so a plain this would not do.
  if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IProcessSegments))
    part = static_cast<IProcessSegments *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  // Anything but S_OK from the page passes the query on to bUnk, whose answer is final.
  if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT bCheckPlugIn::SetHost(IUnknown *newHost) {
  return Guarded([&] {
    biPropertyPage::SetHost(newHost);
    // A language of 0 leaves the present texts as they are.
    if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    return S_OK;
  });
}

HRESULT bCheckPlugIn::SetLanguage(LANGID language) {
  return Guarded([&] {
    texts.SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT bCheckPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = identity.order;
  return S_OK;
}

HRESULT bCheckPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = identity.classId;
  return S_OK;
}

HRESULT bCheckPlugIn::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  // One number packs both sizes: 0x00200010 asks for a small icon of 16 and a large one of 32. A
  // null pointer skips that icon.
  if (small) *small = texts.LoadIconImage(identity.icon, LOWORD(iconSize), LOWORD(iconSize), 0);
  if (large) *large = texts.LoadIconImage(identity.icon, HIWORD(iconSize), HIWORD(iconSize), 0);
  return S_OK;
}

bool bCheckPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *bCheckPlugIn::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = texts.LoadDialogTemplate(PageTemplate(), &n);
  // A missing template reports size 0, whatever the loader left in n.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

int bCheckPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, texts.GetString(identity.title, u""), capacity);
}

int bCheckPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  // The buffer is emptied as well, so a caller that ignores the returned 0 reads an empty text.
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

HRESULT bCheckPlugInInfo::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IPluginInfo) || IsEqualGuid(riid, IID_IPluginInfoEx)) {
    *ppv = static_cast<IPluginInfoEx *>(this);
    AddRef();
    return S_OK;
  }
  return bCheckPlugIn::QueryInterface(riid, ppv);
}

HRESULT bCheckPlugInInfo::GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size || !*size) return E_POINTER;
  if (index >= errorIds.Count()) return E_INVALIDARG;
  CopyStringLimited(errorIds.GetNth(index), buffer, size);
  // The copy has replaced the capacity in *size by the number of characters copied, at most
  // capacity - 1, so the zero fits: with a capacity of 8, a text of 10 characters gives 7 and the
  // zero goes to index 7.
  buffer[*size] = 0;
  return S_OK;
}

HRESULT bCheckPlugInInfo::CopyErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size, HRESULT unknown) {
  if (!id || !buffer || !size || !*size) return E_POINTER;
  return Guarded([&] {
    UINT number = errorIds.Lookup(id);
    // Number 0 stands for an identifier that is not in the table, so no finding can use 0 as its
    // text number.
    if (!number) return unknown;
    CopyStringLimited(Texts().GetString(number, u""), buffer, size);
    buffer[*size] = 0;
    return S_OK;
  });
}
