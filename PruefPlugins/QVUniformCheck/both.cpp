// The consistency check's main object: identity, its engines and listing, the error
// identifiers, and the run calls forwarded to the engines.
#include "both.h"

#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "texts.h"

namespace {
// errorIds is built on these rows: GetErrorId lists them by index and GetErrorText turns an
// identifier into the number of its text. IsErrorEnabled answers for just four of them.
const ERRORID_ROW kErrorRows[] = {
    {u"1.5", IDS_UNI_TITLE},
    {u"1.5.1.1", IDS_UNI_TYPE},
    {u"1.5.1.2", IDS_UNI_SINGLE},
    {u"1.5.1.3", IDS_UNI_FUZZY},
    {u"1.5.2.1", IDS_UNI_SOURCE_TYPE},
    {u"1.5.2.2", IDS_UNI_SINGLE_SOURCE},
    {u"1.5.2.3", IDS_UNI_FUZZY_SOURCE},
};
}  // namespace

iQVPluginBoth::iQVPluginBoth() : biPropertyPage(u"qvkonsistenz"), errorIds(kErrorRows) {
  LinkPageMap();
  single = new iSinglePlugin;
  normal = new iQVPlugInNormal;
  inverse = new iQVPlugInInvers;
  // Needs all three objects in place, as it calls each of them without a null test.
  PushSettings();
}

iQVPluginBoth::~iQVPluginBoth() {
  ReleaseAndNull(segmentInfo);
  // Release and not delete, because other holders of references, such as a host that got the
  // listing through GetNext, may outlive this object.
  if (single) static_cast<IPlugIn *>(single)->Release();
  if (normal) static_cast<IPlugIn *>(normal)->Release();
  if (inverse) static_cast<IPlugIn *>(inverse)->Release();
}

HRESULT iQVPluginBoth::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IProcessSegments))
    part = static_cast<IProcessSegments *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    part = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IPluginInfo) || IsEqualGuid(riid, IID_IPluginInfoEx))
    part = static_cast<IPluginInfoEx *>(this);
  else if (IsEqualGuid(riid, IID_IProcessSegmentsInfo))
    part = static_cast<IProcessSegmentsInfo *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  // The plug-in's identity is the selected engine's.
  if (IsEqualGuid(riid, IID_IPersist)) {
    // An exact comparison, so the inverse engine answers just when the source bit stands alone;
    // with both bits or none the normal engine gives the identity.
    biQVPlugIn *engine = settings.bothOptions == UNIBOTH_SOURCE ? static_cast<biQVPlugIn *>(inverse)
                                                                 : static_cast<biQVPlugIn *>(normal);
    return engine->QueryInterface(riid, ppv);
  }
  if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

void iQVPluginBoth::PushSettings() {
  normal->ApplySettings(settings);
  inverse->ApplySettings(settings);
  single->SetListings(settings.bothOptions & (UNIBOTH_TARGET | UNIBOTH_SOURCE));
  single->SetTrimming(15);
}

// ---- IPlugIn ----

HRESULT iQVPluginBoth::SetHost(IUnknown *newHost) {
  return Guarded([&] {
    // The result of the page base is what the caller gets, and it decides whether the language is
    // taken from the host; what the engines answer is dropped.
    HRESULT hr = biPropertyPage::SetHost(newHost);
    // The engines write the statistics line to the host's log.
    static_cast<IPlugIn *>(normal)->SetHost(newHost);
    static_cast<IPlugIn *>(inverse)->SetHost(newHost);
    if (hr == S_OK && host)
      if (LANGID language = QueryHostLanguage(host)) SetLanguage(language);
    return hr;
  });
}

HRESULT iQVPluginBoth::SetLanguage(LANGID language) {
  return Guarded([&] {
    // The engines take their texts from the same UniformTexts module, so this one call switches
    // them too.
    UniformTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iQVPluginBoth::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = kOrder;
  return S_OK;
}

// ---- IProcessSegments ----

template <class F>
void iQVPluginBoth::ForEngines(F call) {
  // Each forwarded call reads the selection anew, so BeginRun, the segments and EndRun reach the
  // same engines only while bothOptions stays unchanged. The copy keeps one round consistent even
  // if an engine's call changes the setting. With neither bit set nothing is called, and the
  // callers still return S_OK.
  const DWORD selected = settings.bothOptions;
  if (selected & UNIBOTH_TARGET) call(static_cast<IProcessSegments *>(normal));
  if (selected & UNIBOTH_SOURCE) call(static_cast<IProcessSegments *>(inverse));
}

HRESULT iQVPluginBoth::SetLanguages(IParseTable *source, IParseTable *target) {
  return Guarded([&] {
    ForEngines([&](IProcessSegments *e) { e->SetLanguages(source, target); });
    return S_OK;
  });
}

HRESULT iQVPluginBoth::ProcessSegment(SEGMENT_DATA *data) {
  return Guarded([&] {
    ForEngines([&](IProcessSegments *e) { e->ProcessSegment(data); });
    ReleaseAndNull(segmentInfo);
    return S_OK;
  });
}

HRESULT iQVPluginBoth::CheckSegment(SEGMENT_DATA *, IUnknown *, IUnknown **) { return S_OK; }

HRESULT iQVPluginBoth::BeginFile(IErrorList *list, IProgress *progress) {
  return Guarded([&] {
    ForEngines([&](IProcessSegments *e) { e->BeginFile(list, progress); });
    return S_OK;
  });
}

HRESULT iQVPluginBoth::EndFile(IProgress *progress) {
  return Guarded([&] {
    ForEngines([&](IProcessSegments *e) { e->EndFile(progress); });
    return S_OK;
  });
}

HRESULT iQVPluginBoth::BeginRun(IErrorList *list, IProgress *progress) {
  return Guarded([&] {
    ForEngines([&](IProcessSegments *e) { e->BeginRun(list, progress); });
    return S_OK;
  });
}

HRESULT iQVPluginBoth::EndRun(IProgress *progress) {
  return Guarded([&] {
    ForEngines([&](IProcessSegments *e) { e->EndRun(progress); });
    return S_OK;
  });
}

// ---- IProcessSegmentsInfo ----

HRESULT iQVPluginBoth::GetFlags(DWORD kind, LONG *flags) {
  // The answer is the lowest bit of kind (3 gives 1, 2 gives 0), or 0 for every kind once
  // UNIOPT_APPROVE_FILTER is set.
  if (!flags) return E_POINTER;
  *flags = (settings.options & UNIOPT_APPROVE_FILTER) ? 0 : static_cast<LONG>(kind & 1);
  return S_OK;
}

HRESULT iQVPluginBoth::SetSegmentInfo(LONG mode, IImportSegmentInfo *) {
  // Accepts the modes 0 and 1 and makes no use of the info object.
  return mode == 0 || mode == 1 ? S_OK : E_INVALIDARG;
}

// ---- INode ----

HRESULT iQVPluginBoth::GetNext(INode **node) { return Hand(static_cast<INode *>(single), node); }

// ---- IPluginInfo ----

HRESULT iQVPluginBoth::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  if (!id || !buffer || !size) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    UINT number = errorIds.Lookup(id);
    if (!number) return E_FAIL;
    // *size is the room on entry and the length on return: the closing zero goes to the index that
    // CopyStringLimited leaves there. No room or an empty text gives S_FALSE, an unknown
    // identifier E_FAIL.
    if (!*size) return S_FALSE;
    CopyStringLimited(UniformText(number), buffer, size);
    buffer[*size] = 0;
    return *size ? S_OK : S_FALSE;
  });
}

HRESULT iQVPluginBoth::GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  // A caller can count index up from 0 until E_INVALIDARG marks the end.
  if (index >= errorIds.Count()) return E_INVALIDARG;
  if (!*size) return S_FALSE;
  CopyStringLimited(errorIds.GetNth(index), buffer, size);
  buffer[*size] = 0;
  return *size ? S_OK : S_FALSE;
}

HRESULT iQVPluginBoth::IsErrorEnabled(const WCHAR *id, int *enabled) {
  if (!id || !enabled) return E_POINTER;
  const DWORD both = settings.bothOptions;
  const bool partial = (settings.options & UNIOPT_PARTIAL) != 0;
  const struct {
    const WCHAR *id;
    bool on;
  } kRows[] = {
      {u"1.5.1.1", (both & UNIBOTH_TARGET) != 0},
      {u"1.5.2.1", (both & UNIBOTH_SOURCE) != 0},
      {u"1.5.1.3", (both & UNIBOTH_TARGET) && partial},
      {u"1.5.2.3", (both & UNIBOTH_SOURCE) && partial},
  };
  for (const auto &row : kRows) {
    if (ErrorIdTable::CompareIds(row.id, id) != 0) continue;
    *enabled = row.on ? 1 : 0;
    return S_OK;
  }
  return E_INVALIDARG;
}
