// The filter chains.
#include "chains.h"
#include <cstring>
#include <new>
#include <utility>
#include "objects/strings.h"

// Drops the one reference that SetInner took on the wrapped filter. The chain works through that
// filter: import calls are forwarded to it and answer E_FAIL while there is none, and the derived
// chains first call the base method and then rearrange the two sides of its result.
iProcessFilterChain::~iProcessFilterChain() {
  if (inner) inner->Release();
}

HRESULT iProcessFilterChain::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IImportFilterChain) || IsEqualGuid(riid, IID_IImportFilter)) {
    *ppv = static_cast<IImportFilterChain *>(this);
  } else if (IsEqualGuid(riid, IID_IPlugIn) || IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IPlugIn *>(this);
  } else {
    *ppv = nullptr;
    // Interfaces the chain does not have itself are answered by the wrapped filter, so a caller
    // can reach its optional interfaces, such as IImportSegmentInfo, through the chain. The
    // pointer then belongs to that filter, not to the chain.
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT iProcessFilterChain::CanOpen(const WCHAR *path, LONG *score) {
  return inner ? inner->CanOpen(path, score) : E_FAIL;
}
HRESULT iProcessFilterChain::BeginProcessing(IUnknown *errorList, IProgress *progress) {
  return inner ? inner->BeginProcessing(errorList, progress) : E_FAIL;
}
HRESULT iProcessFilterChain::EndProcessing(IProgress *progress) {
  return inner ? inner->EndProcessing(progress) : E_FAIL;
}
HRESULT iProcessFilterChain::Open(const WCHAR *path, IProgress *progress) {
  return inner ? inner->Open(path, progress) : E_FAIL;
}
HRESULT iProcessFilterChain::Close() { return inner ? inner->Close() : E_FAIL; }
HRESULT iProcessFilterChain::GetLanguages(IUnknown *host, LCID *source, LCID *target) {
  return inner ? inner->GetLanguages(host, source, target) : E_FAIL;
}
HRESULT iProcessFilterChain::SetParsers(IParseTable *source, IParseTable *target) {
  return inner ? inner->SetParsers(source, target) : E_FAIL;
}
HRESULT iProcessFilterChain::SetLanguages(LCID source, LCID target) {
  // The pair is remembered even without a wrapped filter. iProcessFilterChainSS::GetLanguages
  // falls back on sourceLcid when the wrapped filter cannot name its languages.
  sourceLcid = source;
  targetLcid = target;
  return inner ? inner->SetLanguages(source, target) : E_FAIL;
}
HRESULT iProcessFilterChain::GetSegmentCount(ULONG *count) { return inner ? inner->GetSegmentCount(count) : E_FAIL; }
HRESULT iProcessFilterChain::GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks,
                                        WCHAR **target, DWORD **targetMarks) {
  return inner ? inner->GetSegment(index, allocator, source, sourceMarks, target, targetMarks) : E_FAIL;
}
HRESULT iProcessFilterChain::GetSettingsPage(IPropertyPage **page) {
  return inner ? inner->GetSettingsPage(page) : E_FAIL;
}
HRESULT iProcessFilterChain::GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) {
  return inner ? inner->GetFileFilter(allocator, text, length, index) : E_FAIL;
}
HRESULT iProcessFilterChain::IsOpenFile(const WCHAR *path) { return inner ? inner->IsOpenFile(path) : E_FAIL; }

// Null detaches the wrapped filter. Wrapping the chain in itself is refused because each forwarded
// call would then recurse without end; only this direct case is tested, not a longer ring.
HRESULT iProcessFilterChain::SetInner(IImportFilter *next) {
  if (next == static_cast<IImportFilter *>(static_cast<IImportFilterChain *>(this))) return E_FAIL;
  if (next == inner) return S_OK;
  // The new reference is taken before the old one is released, because the old filter may be what
  // keeps the new one alive.
  if (next) next->AddRef();
  if (inner) inner->Release();
  inner = next;
  return S_OK;
}

namespace {
// Runs the call only when the wrapped filter is also a plug-in. SetHost and SetLanguage therefore
// succeed without one, while GetOrder keeps its E_FAIL.
template <class F>
void WithInnerPlugIn(IImportFilter *inner, F call) {
  IPlugIn *plugin = nullptr;
  if (inner && SUCCEEDED(inner->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugin))) && plugin) {
    call(plugin);
    plugin->Release();
  }
}
}  // namespace

HRESULT iProcessFilterChain::SetHost(IUnknown *host) {
  WithInnerPlugIn(inner, [&](IPlugIn *p) { p->SetHost(host); });
  return S_OK;
}
HRESULT iProcessFilterChain::SetLanguage(LANGID language) {
  WithInnerPlugIn(inner, [&](IPlugIn *p) { p->SetLanguage(language); });
  return S_OK;
}
HRESULT iProcessFilterChain::GetOrder(LONG *order) {
  HRESULT hr = E_FAIL;
  WithInnerPlugIn(inner, [&](IPlugIn *p) { hr = p->GetOrder(order); });
  return hr;
}

// The size is computed as size * (count + spare) without an overflow check, so callers pass counts
// taken from real text. Three characters with their zero, copied as DWORD marks with two spare
// entries, take 4 * (4 + 2) = 24 bytes: 16 copied and 8 cleared.
void *CopyToHeap(IMalloc *allocator, size_t size, const void *data, size_t count, size_t spare) {
  if (!data || !allocator) return nullptr;
  void *copy = allocator->Alloc(size * (count + spare));
  if (!copy) return nullptr;
  std::memcpy(copy, data, size * count);
  std::memset(static_cast<char *>(copy) + size * count, 0, size * spare);
  return copy;
}

namespace {

// One side replaced by copies of the other: text with its closing zero, marks with one
// entry more than the text and two zero entries.
void MirrorSide(IMalloc *allocator, WCHAR *fromText, DWORD *fromMarks, WCHAR **toText, DWORD **toMarks) {
  // The side being replaced came from the same allocator through the wrapped filter's GetSegment,
  // so it must be freed here before its pointer is overwritten.
  if (*toText) allocator->Free(*toText);
  if (toMarks && *toMarks) allocator->Free(*toMarks);
  // Counts the closing zero too: "abc" gives 4. The source marks must therefore have at least 4
  // readable entries.
  size_t count = StrLenW(fromText) + 1;
  *toText = static_cast<WCHAR *>(CopyToHeap(allocator, sizeof(WCHAR), fromText, count, 0));
  if (toMarks) *toMarks = static_cast<DWORD *>(CopyToHeap(allocator, sizeof(DWORD), fromMarks, count, 2));
}

}  // namespace

// Reports the source language on both sides and always answers S_OK. When the wrapped filter
// fails, the language from the last SetLanguages or successful GetLanguages is used; it is 0 if
// there was none, and ProcessDocument then takes the document's own language.
HRESULT iProcessFilterChainSS::GetLanguages(IUnknown *host, LCID *source, LCID *target) {
  HRESULT hr = iProcessFilterChain::GetLanguages(host, source, target);
  if (SUCCEEDED(hr)) {
    if (source) sourceLcid = *source;
    if (target) targetLcid = *target;
    if (target && source) *target = *source;
  } else {
    if (source) *source = sourceLcid;
    if (target) *target = sourceLcid;
  }
  return S_OK;
}

// Only an exact S_OK is mirrored; with any other answer the caller gets the wrapped filter's
// output unchanged.
HRESULT iProcessFilterChainSS::GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks,
                                          WCHAR **target, DWORD **targetMarks) {
  HRESULT hr = iProcessFilterChain::GetSegment(index, allocator, source, sourceMarks, target, targetMarks);
  if (hr == S_OK && source && target) MirrorSide(allocator, *source, sourceMarks ? *sourceMarks : nullptr, target, targetMarks);
  return hr;
}

// Unlike the source-source chain, this one passes a failure on and has no remembered language to
// offer.
HRESULT iProcessFilterChainTT::GetLanguages(IUnknown *host, LCID *source, LCID *target) {
  HRESULT hr = iProcessFilterChain::GetLanguages(host, source, target);
  if (SUCCEEDED(hr) && source && target) *source = *target;
  return hr;
}

HRESULT iProcessFilterChainTT::GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks,
                                          WCHAR **target, DWORD **targetMarks) {
  HRESULT hr = iProcessFilterChain::GetSegment(index, allocator, source, sourceMarks, target, targetMarks);
  if (hr == S_OK && source && target) MirrorSide(allocator, *target, targetMarks ? *targetMarks : nullptr, source, sourceMarks);
  return hr;
}

HRESULT iProcessFilterChainTS::GetLanguages(IUnknown *host, LCID *source, LCID *target) {
  HRESULT hr = iProcessFilterChain::GetLanguages(host, source, target);
  if (SUCCEEDED(hr) && source && target) std::swap(*source, *target);
  return hr;
}

// GetSegment hands out swapped texts, so the parsers are swapped back here: the wrapped filter
// receives each parser on the side where it keeps that language.
HRESULT iProcessFilterChainTS::SetParsers(IParseTable *source, IParseTable *target) {
  return iProcessFilterChain::SetParsers(target, source);
}

HRESULT iProcessFilterChainTS::GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks,
                                          WCHAR **target, DWORD **targetMarks) {
  HRESULT hr = iProcessFilterChain::GetSegment(index, allocator, source, sourceMarks, target, targetMarks);
  if (hr == S_OK && source && target) {
    // Only the pointers change places. Nothing is copied or freed, and the caller still owns all
    // the blocks.
    std::swap(*source, *target);
    if (sourceMarks && targetMarks) std::swap(*sourceMarks, *targetMarks);
  }
  return hr;
}

namespace {
// Either keeps the caller's reference on held by handing the same object back, or consumes it.
// After a replacement the caller must not use held any more, even when the allocation failed and
// holder received null.
template <class Chain>
HRESULT MakeChain(iProcessFilterChain *held, iProcessFilterChain **holder, HRESULT (iProcessFilterChain::*kind)()) {
  if (!holder) return E_POINTER;
  if (held && (held->*kind)() == S_OK) {
    *holder = held;
    return S_OK;
  }
  if (held) held->Release();
  *holder = new (std::nothrow) Chain;
  return *holder ? S_OK : E_OUTOFMEMORY;
}
}  // namespace

HRESULT MakeSourceSourceChain(iProcessFilterChain *held, iProcessFilterChain **holder) {
  return MakeChain<iProcessFilterChainSS>(held, holder, &iProcessFilterChain::IsSourceSource);
}
HRESULT MakeTargetTargetChain(iProcessFilterChain *held, iProcessFilterChain **holder) {
  return MakeChain<iProcessFilterChainTT>(held, holder, &iProcessFilterChain::IsTargetTarget);
}
HRESULT MakeTargetSourceChain(iProcessFilterChain *held, iProcessFilterChain **holder) {
  return MakeChain<iProcessFilterChainTS>(held, holder, &iProcessFilterChain::IsTargetSource);
}
