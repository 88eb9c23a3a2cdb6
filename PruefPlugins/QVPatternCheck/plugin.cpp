// The normal pattern check: identity, interfaces, settings and the published error
// identifiers.
#include "plugin.h"

#include <interfaces/checkrun.h>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "files.h"
#include "single.h"
#include "texts.h"
#include "windows/xmlfind.h"

namespace {
// Gives the normal pattern check its COM identity, its answers about published errors and the
// loading and saving of its settings. The constructor makes the single-file check, which GetNext
// hands to the host as the following node. SetHost passes the host to the page base, then takes
// over its language and prepares the log. OnLoadValues fills rows, options and panel states from
// the settings node, and OnSaveValues writes the same three back. The panel states travel as one
// block, a tag word in front of the bytes.
const ERRORID_ROW kErrorRows[] = {
    {u"1.11", IDS_PAT_NOT_FOUND},
    {u"1.11.1.1", IDS_PAT_TARGET_MISSING},
    {u"1.11.1.2", IDS_PAT_NO_MATCH},
    {u"1.11.1.3", IDS_PAT_MATCH_FOUND},
    {u"1.11.1.4", IDS_PAT_MATCH_FOUND},
    {u"1.11.2.1", IDS_PAT_SOURCE_MISSING},
    {u"1.11.2.3", IDS_PAT_MATCH_FOUND},
    {u"1.11.2.4", IDS_PAT_MATCH_FOUND},
};
}  // namespace

iQVPlugIn::iQVPlugIn() : biPropertyPage(u"qvtest"), errorIds(kErrorRows) {
  single = new iSinglePlugin;
  LinkPageMap();
}

iQVPlugIn::~iQVPlugIn() {
  // The node is reference counted, so it is released, not deleted; another holder of a reference
  // keeps it alive.
  if (single) static_cast<IPlugIn *>(single)->Release();
  single = nullptr;
}

// The static_cast picks the base whose vtable the caller will use, as the bases lie at different
// addresses. IUnknown is answered through bUnk every time, so that callers can compare identities.
HRESULT iQVPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown))
    part = static_cast<bUnk *>(this);
  else if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    part = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IProcessSegments))
    part = static_cast<IProcessSegments *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPluginInfo) || IsEqualGuid(riid, IID_IPluginInfoEx))
    part = static_cast<IPluginInfoEx *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  // Of the page's interfaces only these; no window interfaces.
  if (IsEqualGuid(riid, IID_IPropertyPage) || IsEqualGuid(riid, IID_IPropertyValidate) ||
      IsEqualGuid(riid, IID_IHostDepends))
    return biPropertyPage::QueryInterface(riid, ppv);
  return E_NOINTERFACE;
}

// ---- IPlugIn ----

HRESULT iQVPlugIn::SetHost(IUnknown *newHost) {
  return Guarded([&]() -> HRESULT {
    const HRESULT same = biPropertyPage::SetHost(newHost);
    ReleaseLog();
    if (same == S_FALSE) return S_FALSE;
    // Language 0 leaves the loaded texts as they are, and a failing SetLanguage does not fail
    // SetHost.
    if (host)
      if (LANGID language = QueryHostLanguage(host)) SetLanguage(language);
    EnsureLog();
    return S_OK;
  });
}

HRESULT iQVPlugIn::SetLanguage(LANGID language) {
  return Guarded([&] {
    PatternTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iQVPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = kOrder;
  return S_OK;
}

HRESULT iQVPlugIn::GetNext(INode **node) { return Hand(static_cast<INode *>(single), node); }

HRESULT iQVPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVPatternCheck;
  return S_OK;
}

HRESULT iQVPlugIn::QueryHostService(REFIID, void **ppv) {
  if (ppv) *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT iQVPlugIn::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  return Guarded([&] {
    // iconSize packs two edge lengths: 0x00100020 gives a large icon of 32 and a small one of 16.
    // Either pointer may be null when the caller wants one size.
    if (large) *large = PatternTexts().LoadIconImage(101, LOWORD(iconSize), LOWORD(iconSize), 0);
    if (small) *small = PatternTexts().LoadIconImage(101, HIWORD(iconSize), HIWORD(iconSize), 0);
    return S_OK;
  });
}

// ---- IPluginInfo ----

HRESULT iQVPlugIn::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  if (!id || !buffer || !size) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The group head is no item of the list.
    if (ErrorIdTable::CompareIds(id, errorIds.Head()->id) == 0) return E_FAIL;
    const UINT number = errorIds.Lookup(id);
    if (!number) return E_FAIL;
    // With no room there is not even space for the closing zero, so the buffer is left untouched.
    if (!*size) return S_FALSE;
    CopyStringLimited(PatternText(number), buffer, size);
    buffer[*size] = 0;
    return S_OK;
  });
}

HRESULT iQVPlugIn::GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  if (index >= errorIds.Count()) return E_INVALIDARG;
  if (!*size) return S_FALSE;
  CopyStringLimited(errorIds.GetNth(index), buffer, size);
  buffer[*size] = 0;
  return S_OK;
}

HRESULT iQVPlugIn::IsErrorEnabled(const WCHAR *id, int *enabled) {
  if (!id || !enabled) return E_POINTER;
  // The group head and unknown ids are refused; an id that passes counts as enabled, with no
  // setting consulted.
  if (ErrorIdTable::CompareIds(id, errorIds.Head()->id) == 0 || !errorIds.Lookup(id)) return E_INVALIDARG;
  *enabled = 1;
  return S_OK;
}

// ---- settings ----

void iQVPlugIn::SetPanelState(const BYTE *bytes, UINT size) {
  // The block is the 4-byte tag plus the bytes, so 10 bytes of state make 14. The source must not
  // point into panelState, which is resized before the copy.
  panelState.SetSize(4 + size);
  const DWORD tag = kBlindStateTag;
  std::memcpy(panelState.Items(), &tag, 4);
  if (size) std::memcpy(panelState.Items() + 4, bytes, size);
}

void iQVPlugIn::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  IQVXmlNode *table = nullptr;
  if (document && element &&
      XmlFindNode(document, element, RextabTablePath(), kRextabPathCount, &table, FALSE) != S_OK)
    table = nullptr;
  LoadRows(document, table);
  if (table) table->Release();
  LoadOptions(document, element);
  // The panel states stay as bytes for the page; only a block with the tag counts.
  tArr<BYTE> bytes;
  panelState.RemoveAll();
  // More than 4 bytes are required: that makes reading the tag valid and drops a block holding the
  // tag alone. States of an earlier load are already gone.
  if (element && CXmlProps::ReadBinary(element, u"blind_state", bytes) == S_OK && bytes.Count() > 4) {
    DWORD tag = 0;
    std::memcpy(&tag, bytes.Items(), 4);
    if (tag == kBlindStateTag) SetPanelState(bytes.Items() + 4, bytes.Count() - 4);
  }
  // The mode is refreshed first because ClearShowFound is given its value.
  RefreshUserMode(&userMode, host);
  ClearShowFound(userMode);
}

void iQVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  SaveOptions(document, element);
  IQVXmlNode *table = nullptr;
  if (document && element &&
      XmlFindNode(document, element, RextabTablePath(), kRextabPathCount, &table, TRUE) == S_OK && table) {
    SaveRows(document, table);
    table->Release();
  }
  if (panelState.Count() > 4) {
    CXmlProps::WriteBinary(document, element, u"blind_state", panelState.Items(), panelState.Count());
  } else {
    // Without states the tag alone is written; the next load sees 4 bytes and keeps none.
    const DWORD tag = kBlindStateTag;
    CXmlProps::WriteBinary(document, element, u"blind_state", &tag, 4);
  }
}

// ---- the page base (the page window: page.cpp) ----

int iQVPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  ULONG room = static_cast<ULONG>(capacity);
  CopyStringLimited(PatternText(IDS_PAT_TITLE), buffer, &room);
  buffer[room] = 0;
  // room is the index of the closing zero, so the length returned leaves that zero out.
  return static_cast<int>(room);
}

int iQVPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}
