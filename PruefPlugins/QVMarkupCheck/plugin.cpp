// The tag check's object: identity, interfaces, node, run calls.
#include "plugin.h"

#include <algorithm>
#include <new>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "correction.h"
#include "texts.h"

namespace {
// Presents the tag check to its host: it answers for interfaces, the page tree, the run and the
// findings. In a run BeginRun prepares the exclusion table, BeginFile decides whether the file is
// checked and records that in TAGOPT_CHECKED, ProcessSegment compares tags while that bit is set,
// and EndFile lets the error list go. CheckSegment turns a finding into a correction page, which
// is cached for reuse. The table, the error list and both pages are held by reference until
// replaced or until the destructor.
const ERRORID_ROW kErrorRows[] = {
    {u"1.8", IDS_TAG_GROUP},
    {u"1.8.1.1", IDS_TAG_NOMATCH},
    {u"1.8.1.2", IDS_TAG_ORDER},
    {u"1.8.1.3", IDS_TAG_MISSING},
    {u"1.8.1.4", IDS_TAG_NAMES},
};

const CHECK_IDENTITY kIdentity{CLSID_QVMarkupCheck, iQVPlugIn::kOrder, 102, IDS_TAG_PAGE};
}  // namespace

iQVPlugIn::iQVPlugIn() : bCheckPlugInInfo(u"qvtag", MarkupTexts(), kIdentity, kErrorRows) {
  LinkPageMap();
  // The page keeps a pointer to this object and calls back through it for its values, window
  // set-up and buttons.
  excludePage = new iQVExcludePage(static_cast<viQVPlugIn *>(this));
}

iQVPlugIn::~iQVPlugIn() {
  ReleaseAndNull(excludePage);
  ReleaseAndNull(quickOptions);
  ReleaseAndNull(exclusionTable);
  ReleaseAndNull(errorList);
}

HRESULT iQVPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_INode)) {
    *ppv = static_cast<INode *>(this);
    AddRef();
    return S_OK;
  }
  return bCheckPlugInInfo::QueryInterface(riid, ppv);
}

// ---- IPlugIn ----

HRESULT iQVPlugIn::SetHost(IUnknown *newHost) {
  return Guarded([&] {
    // The table came from the old host's class factory, so it is dropped before the host changes;
    // the next ExclusionTable() asks the new one.
    ReleaseAndNull(exclusionTable);
    bCheckPlugIn::SetHost(newHost);
    if (excludePage) static_cast<IHostDepends *>(excludePage)->SetHost(newHost);
    return S_OK;
  });
}

// Makes the table on first use and fills it from the configured file. Returns null when the host
// offers no class factory or creation fails, so callers must test the result; a later call tries
// again.
ITableEdit *iQVPlugIn::ExclusionTable() {
  if (exclusionTable) return exclusionTable;
  IClassFactory *factory = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_IClassFactory, reinterpret_cast<void **>(&factory))) && factory) {
    if (FAILED(factory->CreateInstance(nullptr, IID_ITableEdit, reinterpret_cast<void **>(&exclusionTable))))
      exclusionTable = nullptr;
    factory->Release();
  }
  if (exclusionTable) LoadExclusionList(exclusionTable, settings.excludeFile);
  return exclusionTable;
}

// ---- INode ----

HRESULT iQVPlugIn::GetRoot(INode **node) {
  if (!node) return E_POINTER;
  *node = static_cast<INode *>(this);
  AddRef();
  return S_OK;
}

HRESULT iQVPlugIn::GetParent(INode **node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  return E_FAIL;
}

HRESULT iQVPlugIn::GetNext(INode **node) { return GetParent(node); }
HRESULT iQVPlugIn::GetPrevious(INode **node) { return GetParent(node); }

// The exclusion page is the sole child. The caller gets its own reference and has to release it.
HRESULT iQVPlugIn::GetFirstChild(INode **node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  if (!excludePage) return E_FAIL;
  *node = static_cast<INode *>(excludePage);
  (*node)->AddRef();
  return S_OK;
}

HRESULT iQVPlugIn::RemoveNext(INode **node) { return GetParent(node); }
HRESULT iQVPlugIn::RemoveChildren(INode **node) { return GetParent(node); }
HRESULT iQVPlugIn::AddChild(INode *) { return E_FAIL; }
HRESULT iQVPlugIn::AddNext(INode *) { return E_FAIL; }

HRESULT iQVPlugIn::Walk(INodeWalk *walker) {
  if (!walker) return E_POINTER;
  return Guarded([&] {
    // A walker that does not answer S_OK skips the child page and gets no Leave; the walk itself
    // still counts as successful.
    if (walker->Enter(static_cast<INode *>(this)) != S_OK) return S_OK;
    if (excludePage) static_cast<INode *>(excludePage)->Walk(walker);
    walker->Leave(static_cast<INode *>(this));
    return S_OK;
  });
}

// ---- IProcessSegments ----

HRESULT iQVPlugIn::SetLanguages(IParseTable *source, IParseTable *target) {
  return Guarded([&] {
    // The check keeps no language data; the question only wakes the language objects.
    WCHAR value[32];
    for (IParseTable *language : {source, target}) {
      // Set anew for each language, because the call receives its address and may change it.
      ULONG size = 32;
      if (language) language->GetLocaleInfo(1, value, &size);
    }
    return S_OK;
  });
}

HRESULT iQVPlugIn::ProcessSegment(SEGMENT_DATA *data) {
  if (!data) return E_POINTER;
  return Guarded([&] {
    if (settings.options & TAGOPT_CHECKED) CompareTags(*data);
    return S_OK;
  });
}

HRESULT iQVPlugIn::BeginFile(IErrorList *list, IProgress *) {
  return Guarded([&]() -> HRESULT {
    // Cleared first, so that an early return leaves the file unchecked and the decision for the
    // previous file does not carry over.
    settings.options &= ~DWORD(TAGOPT_CHECKED);
    ReleaseAndNull(errorList);
    if (!list) return E_POINTER;
    HRESULT hr = list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList));
    if (FAILED(hr) || !errorList) {
      errorList = nullptr;
      return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    // Without the ini option no file name is needed: the file is checked whatever its type.
    if (!(settings.options & TAGOPT_USE_INI)) {
      settings.options |= TAGOPT_CHECKED;
      return S_OK;
    }
    WCHAR name[516] = {};
    ULONG length = 516;
    // A name that cannot be obtained leaves the file unchecked, yet the call succeeds and the run
    // goes on.
    if (FAILED(errorList->GetSourceFile(name, &length))) return S_OK;
    // The terminator goes at the reported length, or in the last element if that does not fit: 20
    // gives index 20, while 516 or more gives 515.
    name[length < 516 ? length : 515] = 0;
    if (DecideDocument(ValidateIniPath().c_str(), name)) settings.options |= TAGOPT_CHECKED;
    return S_OK;
  });
}

HRESULT iQVPlugIn::EndFile(IProgress *) {
  ReleaseAndNull(errorList);
  return S_OK;
}

HRESULT iQVPlugIn::BeginRun(IErrorList *, IProgress *) {
  return Guarded([&] {
    settings.options &= ~DWORD(TAGOPT_CHECKED);
    // The comparison reads the table on the workers: it is made here when the run uses it.
    if (settings.exclude == 1) ExclusionTable();
    // A table that already exists is reread even when the exclusion switch is off. Sorting has to
    // follow the load, which brings in fresh rows.
    if (exclusionTable) {
      LoadExclusionList(exclusionTable, settings.excludeFile);
      exclusionTable->SortByColumn(0);
    }
    return S_OK;
  });
}

HRESULT iQVPlugIn::EndRun(IProgress *) { return S_OK; }

// ---- IPluginInfo ----

HRESULT iQVPlugIn::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  // The group row is the table's head: only the four findings have texts here.
  return CopyErrorText(id, buffer, size, E_FAIL);
}

// Looks the id up among the four findings and reports any nonzero setting as 1. The group id "1.8"
// has no switch, so it gets E_INVALIDARG and enabled stays untouched.
HRESULT iQVPlugIn::IsErrorEnabled(const WCHAR *id, int *enabled) {
  if (!id || !enabled) return E_POINTER;
  static const struct {
    const WCHAR *id;
    int TAG_SETTINGS::*flag;
  } kSwitches[] = {
      {u"1.8.1.1", &TAG_SETTINGS::checkMatch},
      {u"1.8.1.2", &TAG_SETTINGS::checkOrder},
      {u"1.8.1.3", &TAG_SETTINGS::checkMissing},
      {u"1.8.1.4", &TAG_SETTINGS::checkNames},
  };
  for (const auto &entry : kSwitches) {
    if (ErrorIdTable::CompareIds(entry.id, id) != 0) continue;
    *enabled = settings.*entry.flag ? 1 : 0;
    return S_OK;
  }
  return E_INVALIDARG;
}

// ---- the correction page of a finding ----

HRESULT iQVPlugIn::CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) {
  if (!data || !sink) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    if (!(settings.options & TAGOPT_CHECKED)) return S_OK;
    if (result) *result = nullptr;
    // Here sink is the address of an ERROR_INFO passed under an interface type. It must not be
    // queried or released, and a caller passing a real object would have its memory misread.
    const ERROR_INFO &info = *reinterpret_cast<const ERROR_INFO *>(sink);
    if (info.param == -1) return E_FAIL;
    // Only params 1 to 4 have a correction page; others return S_FALSE with a null result.
    if (info.param < 1 || info.param > 4) return S_FALSE;
    // The finding's texts: its ranges in the segment's texts; a range it does not carry is empty.
    auto part = [](const WCHAR *text, uint32_t length, bool carried, int32_t start, int32_t end) {
      // The end is cut to the text's length, so a range may run past it: with length 10, the range
      // 7 to 14 gives 3 characters, and one starting at 10 gives an empty string.
      if (!carried || !text || start < 0 || end <= start || uint32_t(start) >= length) return std::u16string();
      return std::u16string(text + start, std::min<uint32_t>(uint32_t(end), length) - uint32_t(start));
    };
    std::u16string targetText =
        part(data->target, data->targetLength, info.flags & ERRINFO_TARGETRANGE, info.targetStart, info.targetEnd);
    std::u16string sourceText =
        part(data->source, data->sourceLength, info.flags & ERRINFO_SOURCERANGE, info.sourceStart, info.sourceEnd);
    // A caller that wants no page stops here, before the cached one is touched.
    if (!result) return S_OK;
    // A page still held by someone else is left to them; a new one becomes the cached page.
    if (!quickOptions || quickOptions->RefCount() >= 2) {
      // Made before the cached reference is given up, so a failed allocation leaves the old page
      // in place. A count of 1 means that only the cache holds it.
      auto *page = new iTagCorrection(&MarkupTexts());
      ReleaseAndNull(quickOptions);
      quickOptions = page;
    }
    // SetTexts also resets the ranges and mode that a reused page still has from its last finding.
    quickOptions->HandOver(*data, info);
    quickOptions->SetTexts(targetText, sourceText);
    // SetHost of this class does not reach the correction page, so a cached page gets the current
    // host here.
    static_cast<IHostDepends *>(quickOptions)->SetHost(host);
    *result = static_cast<IPropertyPage *>(quickOptions);
    (*result)->AddRef();
    return S_OK;
  });
}
