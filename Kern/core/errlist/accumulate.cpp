// Merging whole lists into the error list and filtering its entries by the plug-ins that
// reported them (IErrorListAccumulate), and the core's own filter that keeps only the
// findings of single-check plug-ins (iFilterExcludeSingle, for Clear in mode 1).
#include "accumulate.h"

#include <algorithm>
#include <cstddef>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/language.h>
#include "objects/strings.h"

// ---- iFilterExcludeSingle ----

HRESULT iFilterExcludeSingle::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IErrorListFilter)) {
    *ppv = static_cast<IErrorListFilter *>(this);
    AddRef();
    return S_OK;
  }
  // The IPersist part is not handed out: the list takes the filter as a wildcard.
  return bUnk::QueryInterface(riid, ppv);
}

// The verdict depends on the plug-in alone, so it is looked up by pointer and queried once. The
// cache takes no references, so its pointers mean something only while the plug-ins live. A
// finding without a plug-in is cached under null and answered with 1.
HRESULT iFilterExcludeSingle::Accept(const ERROR_INFO *info, LONG) {
  if (!info) return E_POINTER;
  try {
    // The plugIn field is read only when the caller's structure is full size and its flag says the
    // field is set.
    IUnknown *plugIn = info->size >= sizeof(ERROR_INFO) && (info->flags & ERRINFO_PLUGIN) ? info->plugIn : nullptr;
    for (const PREFETCH &p : cache)
      if (p.plugIn == plugIn) return (p.flags & 1) ? 0 : 1;
    PREFETCH record{plugIn, 0};
    ISingleProcessSegments *single = nullptr;
    if (plugIn && SUCCEEDED(plugIn->QueryInterface(IID_ISingleProcessSegments, reinterpret_cast<void **>(&single))) &&
        single) {
      record.flags = 1;
      single->Release();
    }
    // Grows in wide steps: an empty cache reserves 64 records, a full one of 64 reserves 192.
    if (cache.size() == cache.capacity()) cache.reserve(cache.size() * 2 + 64);
    cache.push_back(record);
    return (record.flags & 1) ? 0 : 1;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iFilterExcludeSingle::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iFilterExcludeSingle;
  return S_OK;
}

// ---- matching entries to filters ----

namespace {

// `filter` carries one reference, given back by ~CMatches; `clsid` means something only while the
// wildcard bit is clear.
struct MATCH {
  IErrorListFilter *filter;
  GUID clsid;
  uint32_t flags;  // 0x1: wildcard
};

class CMatches {
 public:
  CMatches() = default;
  // A copy would release the same filters a second time.
  CMatches(const CMatches &) = delete;
  CMatches &operator=(const CMatches &) = delete;
  ~CMatches() {
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) it->filter->Release();
  }

  // Objects that are null or do not answer IErrorListFilter are passed over silently, so a source
  // may yield no match at all.
  void Add(IUnknown *object) {
    IErrorListFilter *filter = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IErrorListFilter, reinterpret_cast<void **>(&filter))) ||
        !filter)
      return;
    MATCH m{filter, GUID{}, 0};
    // Without a class id the filter cannot be tied to one plug-in class, so it serves entries of
    // every class.
    if (!ClassIdOf(object, m.clsid)) m.flags = 1;
    matches.push_back(m);
  }
  // The filter source: one filter object, or the plug-ins of the collection that answer
  // ISingleProcessSegments.
  void Build(IUnknown *source) {
    IPlugInCollection *collection = nullptr;
    if (FAILED(source->QueryInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&collection))) ||
        !collection) {
      // Not a collection, so the source itself is taken as the one filter.
      Add(source);
      return;
    }
    IEnumShareData *walk = nullptr;
    if (SUCCEEDED(collection->EnumShareData(&walk)) && walk) {
      walk->Reset();
      for (;;) {
        void *item = nullptr;
        ULONG fetched = 0;
        // An enumerator at its end may answer S_FALSE, which is a success code, so the fetched
        // count has to end the loop as well.
        if (FAILED(walk->Next(1, IID_ISingleProcessSegments, &item, &fetched)) || fetched == 0 || !item) break;
        auto *plugIn = static_cast<IUnknown *>(item);
        Add(plugIn);
        // Add holds its own reference through the filter interface, so the one from Next can go.
        plugIn->Release();
      }
      walk->Release();
    }
    collection->Release();
  }
  bool Empty() const { return matches.empty(); }
  // The filter for an entry's plug-in: same class first, else the first wildcard.
  IErrorListFilter *For(IUnknown *plugIn) const {
    if (!plugIn) return nullptr;
    GUID clsid{};
    if (ClassIdOf(plugIn, clsid))
      for (const MATCH &m : matches)
        if (!(m.flags & 1) && IsEqualGuid(m.clsid, clsid)) return m.filter;
    // Also reached when the plug-in has no class id of its own.
    for (const MATCH &m : matches)
      if (m.flags & 1) return m.filter;
    return nullptr;
  }

 private:
  std::vector<MATCH> matches;
};

// The default sets all bits, so such a state passes any mask except 0, which lets nothing through.
uint32_t MaskBitOf(LONG state) {
  switch (state) {
    case ErrorState::Undefined: return ERRMASK_UNDEFINED;
    case ErrorState::NoError: return ERRMASK_NOERROR;
    case ErrorState::IsError: return ERRMASK_ISERROR;
    case ErrorState::KOError: return ERRMASK_KOERROR;
    case ErrorState::Potentially: return ERRMASK_POTENTIALLY;
    case ErrorState::Locked: return ERRMASK_LOCKED;
    default: return 0xFFFFFFFF;  // edited and cleaned entries always pass
  }
}

}  // namespace

// Both passes show each entry to the filter matched to its plug-in. With `drop` the answer decides
// about removal; without it the filter only gets to see the entry through Collect and the list
// stays as it is.
HRESULT iErrorList::FilterPass(IUnknown *filterSource, bool drop) {
  if (!filterSource) return E_POINTER;
  try {
    CMatches matches;
    matches.Build(filterSource);
    if (matches.Empty()) return S_OK;
    // Entries are only marked during the loop, since GetError works by index and removing at once
    // would shift the entries still to come.
    std::vector<bool> remove(entries.size(), false);
    for (size_t k = 0; k < entries.size(); ++k) {
      const ERROR_ITEM &e = entries[k];
      IErrorListFilter *filter = e.plugIn ? matches.For(e.plugIn) : nullptr;
      // Entries without a plug-in, or with one that no filter matches, are left alone by both
      // passes.
      if (!filter) continue;
      ERROR_INFO info{};
      info.size = sizeof(info);
      if (FAILED(GetError(static_cast<ULONG>(k), &info))) continue;
      if (drop)
        remove[k] = filter->Accept(&info, e.state) == 1;
      else
        filter->Collect(&info, e.state);
    }
    if (drop) RemoveEntries(remove);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iErrorList::Drop(IUnknown *filterSource) { return FilterPass(filterSource, true); }
HRESULT iErrorList::Collect(IUnknown *filterSource) { return FilterPass(filterSource, false); }

// Keeps the entries, the file table and the decided count in step. The state must be final before
// the call, because it is counted here.
void iErrorList::AppendEntry(ERROR_ITEM &e) {
  entries.push_back(e);
  files.AddPath(e.sourceFile);
  if (e.targetFile != e.sourceFile) files.AddPath(e.targetFile);
  if (IsDecidedState(e.state)) ++decided;
}

HRESULT iErrorList::AddList(IUnknown *source, DWORD stateMask) {
  IErrorListReport *other = nullptr;
  if (!source || FAILED(source->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&other))) || !other)
    return E_FAIL;
  HRESULT hr = S_OK;
  try {
    // Settles the entries still being added, so that the merged ones come after them.
    Commit();
    ULONG n = 0;
    // A source that cannot tell its count is treated as empty. The count is read once, so the loop
    // does not follow a source that grows meanwhile.
    if (FAILED(other->GetErrorCount(&n))) n = 0;
    for (ULONG k = 0; k < n; ++k) {
      LONG state = 0;
      // The state is checked first, so masked-out entries cost no GetError.
      if (FAILED(other->GetState(k, &state)) || !(MaskBitOf(state) & stateMask)) continue;
      ERROR_INFO info{};
      info.size = sizeof(info);
      if (FAILED(other->GetError(k, &info))) continue;
      ERROR_ITEM e;
      if (!BuildEntry(info, e, false)) continue;
      WCHAR *comment = nullptr;
      if (SUCCEEDED(other->GetComment(k, allocator, &comment)) && comment) {
        if (*comment) e.comment = Intern(comment);
        // The text came from our allocator, and Intern has made the lasting copy by now.
        allocator->Free(comment);
      }
      // Replaces the state BuildEntry chose, before AppendEntry counts it.
      e.state = static_cast<int32_t>(state);
      AppendEntry(e);
    }
    // Whatever was derived from the old set of entries is dropped or rebuilt once for the whole
    // merge, where AddOne adds a single table row.
    ResetPresentation();
    segmentCache.clear();
    segmentPool.Clear(false);
    RebuildTableTexts();
    dirty = true;
    RefreshTable(-1);
  } catch (...) {
    hr = E_OUTOFMEMORY;
  }
  other->Release();
  return hr;
}

HRESULT iErrorList::AddOne(const ERROR_INFO *info, DWORD stateFlags) {
  if (!info) return E_POINTER;
  if (info->size == 0) return E_INVALIDARG;
  try {
    Commit();
    ERROR_ITEM e;
    if (!BuildEntry(*info, e, false)) return E_INVALIDARG;
    // A state of Locked set by BuildEntry outranks the flags of the caller.
    if (e.state != ErrorState::Locked) {
      static const struct {
        DWORD bit;
        int32_t state;
      } kFlags[] = {{0x01, ErrorState::Undefined}, {0x02, ErrorState::NoError}, {0x04, ErrorState::IsError},
                    {0x08, ErrorState::KOError}, {0x10, ErrorState::Potentially}};
      // There is no break, so the last matching row wins: flags 0x06 set NoError first and end as
      // IsError.
      for (const auto &f : kFlags)
        if (stateFlags & f.bit) e.state = f.state;
    }
    // A caller may pass a shorter structure, so importFilter is read only when the stated size
    // reaches past its end.
    const bool covered = info->size >= offsetof(ERROR_INFO, importFilter) + sizeof(info->importFilter);
    IUnknown *given = (info->flags & ERRINFO_IMPORTFILTER) && covered ? info->importFilter : nullptr;
    IImportFilter *filter = nullptr;
    if (given && SUCCEEDED(given->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&filter))) && filter) {
      DWORD s = files.FindPath(e.sourceFile);
      // An entry without a separate target takes both languages from the same row of the file
      // table.
      DWORD t = HasSeparateTarget(e) ? files.FindPath(e.targetFile) : s;
      int32_t source = WStrToInt(files.GetValue(s, u"slcid"));
      int32_t target = WStrToInt(files.GetValue(t, u"tlcid"));
      // The table is used only when both files are known and both languages are nonzero; otherwise
      // the filter is asked. If it fails too, the languages from BuildEntry stand.
      if (s != CErrorFileTable::kNone && t != CErrorFileTable::kNone && source && target) {
        e.sourceLcid = source;
        e.targetLcid = target;
      } else {
        IUnknown *resolver = nullptr;
        QueryHostInterface(IID_IResolveLanguage, reinterpret_cast<void **>(&resolver));
        LCID sl = 0, tl = 0;
        if (SUCCEEDED(filter->GetLanguages(resolver, &sl, &tl))) {
          e.sourceLcid = static_cast<int32_t>(sl);
          e.targetLcid = static_cast<int32_t>(tl);
        }
        if (resolver) resolver->Release();
      }
      filter->Release();
    }
    AppendEntry(e);
    // Must follow AppendEntry, as the row index is that of the entry just added.
    AppendTableRow(static_cast<ULONG>(entries.size()) - 1);
    ++visibleRows;
    dirty = true;
    RefreshTable(static_cast<LONG>(entries.size()) - 1);
    WriteStatusPanes();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void iErrorList::DropFindingsWithoutPlugIn() {
  std::vector<bool> remove(entries.size(), false);
  for (size_t k = 0; k < entries.size(); ++k) remove[k] = !entries[k].plugIn;
  RemoveEntries(remove);
}

// Closes the gaps in place and records in `moved` where each old index went, or -1 for a removed
// one. Removing index 1 of four entries gives 0, -1, 1, 2: a correction for entry 3 then points to
// 2, and one for entry 1 is erased.
void iErrorList::RemoveEntries(const std::vector<bool> &remove) {
  std::vector<int32_t> moved(entries.size(), -1);
  const size_t before = entries.size();
  size_t kept = 0;
  for (size_t k = 0; k < before; ++k) {
    // Entries beyond the end of a shorter mask are kept.
    if (k < remove.size() && remove[k]) {
      // Has to happen before the slot is overwritten by a later entry that moves down.
      ReleaseEntry(entries[k]);
      continue;
    }
    moved[k] = static_cast<int32_t>(kept);
    entries[kept++] = entries[k];
  }
  entries.resize(kept);
  // A correction follows its finding, and goes with it when the finding is taken out.
  std::erase_if(replacements, [&](REPLACE_ITEM &r) {
    // Corrections that point to no entry have nothing to follow and stay unchanged.
    if (r.entry < 0 || static_cast<size_t>(r.entry) >= before) return false;
    r.entry = moved[static_cast<size_t>(r.entry)];
    return r.entry < 0;
  });
  // Entries still being added come after the committed ones.
  if (!committed && lastAdded != -1) lastAdded -= static_cast<LONG>(before - kept);
  // Counted afresh, since entries of any state may have gone.
  decided = static_cast<ULONG>(
      std::count_if(entries.begin(), entries.end(), [](const ERROR_ITEM &e) { return IsDecidedState(e.state); }));
  segmentCache.clear();
}

// Going by Accept, this takes out the findings of plug-ins that do not answer
// ISingleProcessSegments. Findings without a plug-in stay, because FilterPass never shows them to
// a filter.
bool iErrorList::DropSingleRunFindings() {
  iFilterExcludeSingle *filter = nullptr;
  try {
    filter = new iFilterExcludeSingle;
  } catch (...) {
    return false;
  }
  HRESULT hr = Drop(static_cast<IErrorListFilter *>(filter));
  // CMatches released its own reference inside Drop; this gives back the one from creation.
  filter->Release();
  return SUCCEEDED(hr);
}
