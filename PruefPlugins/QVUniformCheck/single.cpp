// The whole-text consistency listing: collecting normalised texts over a run, sorting
// and reporting them as listings, and keeping the states the user gave their entries.
#include "single.h"

#include <algorithm>
#include "engine.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "texts.h"

namespace {
// Texts are gathered segment by segment over a run and judged when it ends. BeginRun drops what an
// earlier run left and takes the error list, BeginFile sets the file names and import filter that
// the following ProcessSegment calls copy into their records, and EndRun sorts the records,
// reports them and forgets them. Records hold bare pointers into the text pool and to the kept
// filters, so both have to live until the last listing is written. Collect stores the user's
// states by segment, document and listing, and Report puts them on the matching entries of the
// next run.
constexpr DWORD kHiddenBit = 0x20000;
constexpr DWORD kSpaceBit = 0x800;
// Set in HOLDERROR::flags for an entry of the source listing; target entries hold 0, so one
// segment can keep a separate state in each listing.
constexpr DWORD kKeptSource = 1;

// Orders by code unit, not by language rules, and a prefix comes first: "ab" against "abc" meets 0
// against 'c' and gives -1. Neither pointer may be null unless both are.
int CompareTexts(const WCHAR *a, const WCHAR *b) {
  if (a == b) return 0;
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

// Null counts as the empty text here, unlike in CompareTexts.
bool SameText(const WCHAR *a, const WCHAR *b) { return (a ? a : u"") == (b ? b : u"") || CompareTexts(a ? a : u"", b ? b : u"") == 0; }
}  // namespace

iSinglePlugin::iSinglePlugin() : biPropertyPage(u"qvcsingle") {
  LinkPageMap();
  sourceFilter.SetMask(kHiddenBit);
  targetFilter.SetMask(kHiddenBit);
  SetFlag(kEnabled | kAvailable, TRUE);
}

// A run cut short before EndRun still holds references to filters and the error list; they are
// given back here.
iSinglePlugin::~iSinglePlugin() { ForgetRun(); }

HRESULT iSinglePlugin::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each static_cast moves the pointer to the sub-object of that interface. With several bases
  // these addresses differ, so a plain this would hand out the wrong function table.
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    part = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IProcessSegments))
    part = static_cast<IProcessSegments *>(this);
  else if (IsEqualGuid(riid, IID_ISingleProcessSegments))
    part = static_cast<ISingleProcessSegments *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPreferredLayout))
    part = static_cast<IPreferredLayout *>(this);
  else if (IsEqualGuid(riid, IID_IErrorListFilter))
    part = static_cast<IErrorListFilter *>(this);
  else if (IsEqualGuid(riid, IID_IOptionalElement))
    part = static_cast<IOptionalElement *>(this);
  else if (IsEqualGuid(riid, IID_IOptionalElementInfo))
    part = static_cast<IOptionalElementInfo *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iSinglePlugin::SetHost(IUnknown *newHost) {
  return Guarded([&] { return biPropertyPage::SetHost(newHost); });
}

HRESULT iSinglePlugin::SetLanguage(LANGID) { return S_OK; }

HRESULT iSinglePlugin::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = kOrder;
  return S_OK;
}

HRESULT iSinglePlugin::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVUniformSingle;
  return S_OK;
}

HRESULT iSinglePlugin::GetMode(LONG *mode) {
  if (!mode) return E_POINTER;
  *mode = 1;
  return S_OK;
}

HRESULT iSinglePlugin::GetLayout(LONG *layout) {
  if (!layout) return E_POINTER;
  *layout = 2;
  return S_OK;
}

// With both listing bits off there is nothing to report, and the answer is S_FALSE, which is still
// a success code: compare the value instead of testing SUCCEEDED.
HRESULT iSinglePlugin::IsEnabled() { return listings & (UNILIST_TARGET | UNILIST_SOURCE) ? S_OK : S_FALSE; }

// ---- the run ----

void iSinglePlugin::ForgetRun() {
  // The records go first because their texts, file names and filters point into what is cleared
  // and released below. The kept user states are left alone, as they belong to the coming run.
  records.clear();
  sourceFile = u"";
  targetFile = nullptr;
  texts.Clear(false);
  for (IUnknown *filter : keptFilters) filter->Release();
  keptFilters.clear();
  ReleaseAndNull(currentFilter);
  ReleaseAndNull(errorList);
}

HRESULT iSinglePlugin::SetLanguages(IParseTable *, IParseTable *) { return S_OK; }
HRESULT iSinglePlugin::EndFile(IProgress *) { return S_OK; }
HRESULT iSinglePlugin::CheckSegment(SEGMENT_DATA *, IUnknown *, IUnknown **) { return E_NOTIMPL; }

HRESULT iSinglePlugin::BeginRun(IErrorList *list, IProgress *) {
  return Guarded([&]() -> HRESULT {
    // Runs before the null check, so even a refused call leaves no records of an earlier run
    // behind.
    ForgetRun();
    sourceFilter.SetMask(kHiddenBit);
    targetFilter.SetMask(kHiddenBit);
    if (!list) return E_POINTER;
    HRESULT hr = list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList));
    if (FAILED(hr)) errorList = nullptr;
    return hr;
  });
}

HRESULT iSinglePlugin::BeginFile(IErrorList *list, IProgress *) {
  return Guarded([&] {
    // Catches up when BeginRun got no usable list; a list already held is not replaced.
    if (!errorList && list && FAILED(list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList))))
      errorList = nullptr;
    // Reset for each file, so that a file without names or filter does not inherit those of the
    // file before it.
    sourceFile = u"";
    targetFile = nullptr;
    ReleaseAndNull(currentFilter);
    if (errorList) {
      if (const WCHAR *name = PoolListFileName(errorList, false, texts)) sourceFile = name;
      targetFile = PoolListFileName(errorList, true, texts);
      if (SUCCEEDED(errorList->GetImportFilter(&currentFilter)) && currentFilter) {
        // A second reference for keptFilters: currentFilter gives up its own at the next file,
        // while records of this file use the pointer until the run ends.
        currentFilter->AddRef();
        keptFilters.push_back(currentFilter);
      } else {
        currentFilter = nullptr;
      }
    }
    return S_OK;
  });
}

// Builds the comparable form of one text and returns it from the pool. Trimming works on the
// classes the filter hands back: for "  ab " with both bits set, first becomes 2 and n drops from
// 5 to 4, so "ab" is pooled. Without classes nothing is trimmed.
const WCHAR *iSinglePlugin::Normalise(CFilteredText &filter, const WCHAR *text, const DWORD *classes, UINT length,
                                     DWORD leadBit, DWORD trailBit) {
  if (!text) return texts.AddN(u"", 0);
  const WCHAR *kept = text;
  const DWORD *keptClasses = classes;
  UINT n = filter.Build(text, classes, length, &kept, &keptClasses);
  UINT first = 0;
  if (keptClasses) {
    if (trimming & leadBit)
      while (first < n && (keptClasses[first] & kSpaceBit)) ++first;
    if (trimming & trailBit)
      while (n > first && (keptClasses[n - 1] & kSpaceBit)) --n;
  }
  const WCHAR *pooled = texts.AddN(kept + first, static_cast<int>(n - first));
  // Cleared after pooling, since kept may point into the filter's own buffer.
  filter.Clear();
  return pooled;
}

HRESULT iSinglePlugin::ProcessSegment(SEGMENT_DATA *data) {
  // A record smaller than the known structure is refused, because the members read below might lie
  // past its end.
  if (!data || data->size < sizeof(SEGMENT_DATA)) return E_INVALIDARG;
  return Guarded([&] {
    HOLD_SINGLE record{};
    record.segment = static_cast<int32_t>(data->index);
    record.sourceFile = sourceFile;
    record.targetFile = targetFile;
    // The source follows the page's source controls, the target its target controls.
    record.source = Normalise(sourceFilter, data->source, data->sourceClasses, data->sourceLength, UNITRIM_SOURCE_LEAD,
                              UNITRIM_SOURCE_TRAIL);
    record.target =
        Normalise(targetFilter, data->target, data->targetClasses, data->targetLength, UNITRIM_LEAD, UNITRIM_TRAIL);
    record.importFilter = currentFilter;
    records.push_back(record);
    return S_OK;
  });
}

HRESULT iSinglePlugin::EndRun(IProgress *progress) {
  return Guarded([&] {
    if (listings & UNILIST_TARGET) BuildListing(progress, u"1.5.1.2", IDS_UNI_SINGLE, UNILIST_TARGET, colours[0], colours[1]);
    if (listings & UNILIST_SOURCE) {
      // The source listing reuses BuildListing with the two texts exchanged, so it groups by
      // target text. The target listing has to be built before this, and no swap back is needed
      // because ForgetRun drops the records.
      for (HOLD_SINGLE &r : records) std::swap(r.source, r.target);
      BuildListing(progress, u"1.5.2.2", IDS_UNI_SINGLE_SOURCE, UNILIST_SOURCE, colours[2], colours[3]);
    }
    // The kept states have been applied to this run's entries; later runs take new ones.
    kept.clear();
    ForgetRun();
    return S_OK;
  });
}

void iSinglePlugin::BuildListing(IProgress *progress, const WCHAR *id, UINT typeText, DWORD listing, int32_t c1,
                                 int32_t c2) {
  if (progress) progress->SetText(UniformText(IDS_UNI_PROGRESS_100));
  // Brings equal source texts together, and equal targets together inside them; the segment number
  // settles the rest. The neighbour tests below depend on this order.
  std::stable_sort(records.begin(), records.end(), [](const HOLD_SINGLE &a, const HOLD_SINGLE &b) {
    if (int c = CompareTexts(a.source, b.source)) return c < 0;
    if (int c = CompareTexts(a.target, b.target)) return c < 0;
    return a.segment < b.segment;
  });
  int32_t counter = 0;
  const size_t n = records.size();
  for (size_t i = 0; i < n; ++i) {
    const HOLD_SINGLE &r = records[i];
    const HOLD_SINGLE *previous = i ? &records[i - 1] : nullptr;
    const HOLD_SINGLE *next = i + 1 < n ? &records[i + 1] : nullptr;
    // Compares pointers, not characters, so grouping relies on the pool giving equal texts the
    // same address.
    const bool withPrevious = previous && previous->source == r.source;
    const bool withNext = next && next->source == r.source;
    const bool samePrevious = previous && previous->target == r.target;
    const bool sameNext = next && next->target == r.target;
    if (!withPrevious && !withNext) {
      // A segment without a partner also uses up a number, though it is reported with group 0.
      // Sources A, B, B, C give the groups 0, 2, 2, 0.
      ++counter;
      Report(r, id, typeText, listing, 0, 0, 0);
    } else if (!withPrevious) {
      ++counter;
      // The second colour marks a change of target inside the group: an entry gets 0 when its
      // neighbours in the group share its target. Targets x, x, y give 0, c2, c2, as the middle
      // entry differs from its successor.
      Report(r, id, typeText, listing, counter, c1, sameNext ? 0 : c2);
    } else if (withNext) {
      Report(r, id, typeText, listing, counter, c1, samePrevious && sameNext ? 0 : c2);
    } else {
      Report(r, id, typeText, listing, counter, c1, samePrevious ? 0 : c2);
    }
  }
  if (progress) progress->SetText(u"");
}

void iSinglePlugin::Report(const HOLD_SINGLE &record, const WCHAR *id, UINT typeText, DWORD listing, int32_t group,
                           int32_t colour1, int32_t colour2) {
  if (!errorList) return;
  ERROR_INFO info{};
  info.size = sizeof(info);
  info.flags = ERRINFO_SEGMENT | ERRINFO_SOURCEFILE | ERRINFO_PLUGIN | ERRINFO_IMPORTFILTER | ERRINFO_ERRORID |
               ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_WEIGHT | ERRINFO_AUX1 | ERRINFO_AUX2;
  info.segment = record.segment;
  info.sourceFile = record.sourceFile;
  if (record.targetFile) {
    info.targetFile = record.targetFile;
    info.flags |= ERRINFO_TARGETFILE;
  }
  info.plugIn = static_cast<IPlugIn *>(this);
  info.importFilter = record.importFilter;
  info.errorId = id;
  info.errorType = UniformText(typeText);
  // Borrowed from errorName like the other texts in the record, so the name must not change during
  // AddError.
  info.message = errorName.c_str();
  info.weight = 100;
  if (group) {
    info.errorGroup = group;
    info.flags |= ERRINFO_GROUP;
  }
  info.aux1 = colour1;
  info.aux2 = colour2;
  const DWORD wanted = listing == UNILIST_SOURCE ? kKeptSource : 0;
  for (const HOLDERROR &k : kept) {
    if (k.segment != record.segment || (k.flags & kKeptSource) != wanted) continue;
    // A state kept without a document fits the segment number in any file; the first fitting state
    // in order of collection wins.
    if (!k.sourceFile.empty() && !SameText(k.sourceFile.c_str(), record.sourceFile)) continue;
    info.state = k.state;
    info.flags |= ERRINFO_STATE;
    break;
  }
  errorList->AddError(&info);
}

// ---- IErrorListFilter ----

HRESULT iSinglePlugin::Accept(const ERROR_INFO *info, LONG) {
  if (!info) return E_POINTER;
  if (!(info->flags & ERRINFO_ERRORID) || !info->errorId) return S_OK;
  // The value 1 claims an entry of either listing and S_OK leaves it alone. Both are success
  // codes.
  return SameText(info->errorId, u"1.5.1.2") || SameText(info->errorId, u"1.5.2.2") ? 1 : S_OK;
}

HRESULT iSinglePlugin::Collect(const ERROR_INFO *info, LONG state) {
  if (!info) return E_POINTER;
  return Guarded([&] {
    if ((info->flags & (ERRINFO_SEGMENT | ERRINFO_ERRORID)) != (ERRINFO_SEGMENT | ERRINFO_ERRORID) || !info->errorId)
      return S_OK;
    DWORD flags;
    if (SameText(info->errorId, u"1.5.1.2") && (listings & UNILIST_TARGET))
      flags = 0;
    else if (SameText(info->errorId, u"1.5.2.2") && (listings & UNILIST_SOURCE))
      flags = kKeptSource;
    else
      return S_OK;
    // The record's own state has priority over the argument.
    const int32_t value = (info->flags & ERRINFO_STATE) ? info->state : static_cast<int32_t>(state);
    std::u16string file =
        (info->flags & ERRINFO_SOURCEFILE) && info->sourceFile ? std::u16string(info->sourceFile) : std::u16string();
    // A later state of the same entry replaces the one kept before.
    for (HOLDERROR &k : kept) {
      if (k.segment == info->segment && k.flags == flags && k.sourceFile == file) {
        k.state = value;
        return S_OK;
      }
    }
    // Grows in widening steps: 32 places at first, then at least 96 (32 * 2 + 32), then 224.
    if (kept.size() == kept.capacity()) kept.reserve(kept.size() * 2 + 32);
    kept.push_back(HOLDERROR{info->segment, value, flags, std::move(file)});
    return S_OK;
  });
}
