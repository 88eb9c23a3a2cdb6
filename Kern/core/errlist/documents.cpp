// The error list's access to documents: the one kept open document (opened through the
// finding's import filter, with the languages of the finding, the file table or the
// project), the segment texts of an entry with their cache, and the segment record of
// the group walk.
#include <chrono>
#include <cstdio>
#include <interfaces/frame.h>
#include <interfaces/plugin.h>
#include "automation/dispcall.h"
#include "errlist.h"
#include "objects/strings.h"
#include "templist.h"

namespace {
// A target path equal to the source apart from ASCII case counts as one document: "a.xlf" with
// "A.XLF" is no pair.
bool IsPair(const ERROR_ITEM &e) {
  return e.targetFile && *e.targetFile && !EqualNoCaseAscii(e.targetFile, e.sourceFile);
}

// Zero stands for an unknown language, so a missing value lets ResolveLanguages go on to its next
// source.
LCID DecimalValue(const WCHAR *text) { return text && *text ? static_cast<LCID>(WcsToInt(text)) : 0; }

// A language kept by the project for a document ("SourceLCID" or "TargetLCID").
LCID ProjectLanguage(IUnknown *host, const WCHAR *member, const WCHAR *path) {
  // Works in two steps: the host gives its settings object, and that object is asked for the
  // member with the document's path. Any failure gives 0, an unknown language, and is not
  // reported.
  if (!host) return 0;
  CDispCall settings;
  settings.ConstructFromUnknown(host, u"DlgProjectSettings");
  if (!settings.IsValid() || FAILED(settings.CallGet())) return 0;
  // The dispatch pointer is borrowed from this result, so `settings` has to live until the call
  // below is done.
  const VARIANT &result = settings.Result();
  if (result.vt != VT_DISPATCH || !result.pdispVal) return 0;
  CDispCall call(result.pdispVal, member);
  INT value = 0;
  if (!call.IsValid() || FAILED(call.AddString(path).CallInt(&value))) return 0;
  return static_cast<LCID>(value);
}
}  // namespace

// Reaches the filter through the object's plug-in interface. The result carries a reference the
// caller must release; null if either interface is missing.
IImportFilter *FilterOf(IUnknown *object) {
  if (!object) return nullptr;
  IPlugIn *plugIn = nullptr;
  if (FAILED(object->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugIn))) || !plugIn) return nullptr;
  IImportFilter *filter = nullptr;
  if (FAILED(plugIn->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&filter)))) filter = nullptr;
  plugIn->Release();
  return filter;
}

// Closes the document in the filter before the last kept reference goes, and forgets the paths so
// that OpenDocument can't take it for open.
void iErrorList::CloseKeptDocument() {
  if (!keptFilter) return;
  IImportFilter *filter = nullptr;
  if (SUCCEEDED(keptFilter->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&filter))) && filter) {
    filter->Close();
    filter->Release();
  }
  ReleaseAndNull(keptFilter);
  keptSource = keptTarget = nullptr;
}

// Each language is settled on its own, from the finding, then the file table, then the project,
// and a later source is asked only while the value is 0. With 1033 and 0 in the finding and "1031"
// as the table's tlcid, the result is 1033 and 1031 and the project isn't asked.
void iErrorList::ResolveLanguages(const ERROR_ITEM &e, bool pair, LCID &source, LCID &target) {
  source = static_cast<LCID>(e.sourceLcid);
  target = static_cast<LCID>(e.targetLcid);
  DWORD s = files.FindPath(e.sourceFile);
  // A single document has one row in the file table, which then gives both languages.
  DWORD t = pair ? files.FindPath(e.targetFile) : s;
  if (!source) source = DecimalValue(files.GetValue(s, u"slcid"));
  if (!target) target = DecimalValue(files.GetValue(t, u"tlcid"));
  if (!source) source = ProjectLanguage(host, u"SourceLCID", e.sourceFile);
  if (!target) target = ProjectLanguage(host, u"TargetLCID", pair ? e.targetFile : e.sourceFile);
}

// On success `out` holds a reference the caller must release, and the object is also kept for the
// next call, so entries of the same document don't open it again.
HRESULT iErrorList::OpenDocument(const ERROR_ITEM &e, IImportFilter **out) {
  *out = nullptr;
  // The finding's own filter comes first; the current one serves entries without any.
  IUnknown *object = e.importFilter ? e.importFilter : currentFilter;
  IImportFilter *filter = FilterOf(object);
  if (!filter) return E_FAIL;
  const bool pair = IsPair(e);
  IImportFilterPair *pairFilter = nullptr;
  bool mustOpen = true;
  if (pair) {
    if (FAILED(object->QueryInterface(IID_IImportFilterPair, reinterpret_cast<void **>(&pairFilter))) ||
        !pairFilter) {
      CloseKeptDocument();
      filter->Release();
      return E_FAIL;
    }
    HRESULT open = pairFilter->IsOpenPair(e.sourceFile, e.targetFile);
    // S_FALSE means not open and S_OK open. With any other answer the filter can't tell, so the
    // document counts as open only if this very object was kept with the same paths.
    mustOpen = open == S_FALSE || (open != S_OK && !(keptFilter == object && EqualText(keptSource, e.sourceFile) &&
                                                     EqualText(keptTarget, e.targetFile)));
  } else {
    HRESULT open = filter->IsOpenFile(e.sourceFile);
    mustOpen = open == S_FALSE || (open != S_OK && !(keptFilter == object && EqualText(keptSource, e.sourceFile)));
  }
  IUnknown *keep = object;
  // Taken before CloseKeptDocument, which may drop the kept reference to this same object.
  keep->AddRef();
  HRESULT hr = S_OK;
  if (mustOpen) {
    CloseKeptDocument();
    LCID source = 0, target = 0;
    ResolveLanguages(e, pair, source, target);
    IErrorList *temp = nullptr;
    // While the document opens, the filter reports to a temporary list instead of this one.
    // Without it the document is opened all the same, only without the processing calls.
    CreateErrorListTemp(&temp, host);
    auto started = std::chrono::steady_clock::now();
    // The languages are set before opening, so the filter already has them when it reads the
    // document.
    filter->SetLanguages(source, target);
    if (temp) filter->BeginProcessing(temp, nullptr);
    hr = pair ? pairFilter->OpenPair(e.sourceFile, e.targetFile, nullptr) : filter->Open(e.sourceFile, nullptr);
    if (temp) {
      filter->EndProcessing(nullptr);
      temp->Release();
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    IFrameHost *frame = nullptr;
    // The opening time is shown only if the host offers a frame with a status bar; otherwise it is
    // dropped and the document is still returned.
    if (SUCCEEDED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) && frame) {
      IFrameStatus *status = nullptr;
      if (SUCCEEDED(frame->GetStatus(IID_IFrameStatus, reinterpret_cast<void **>(&status))) && status) {
        const WCHAR *name = pair ? e.targetFile : e.sourceFile;
        // Room for the name plus 256 characters for the time and the fixed text.
        size_t room = StrLenW(name) + 256;
        std::u16string text(room, u'\0');
        int n = WcsFormat(text.data(), static_cast<int>(room), u"(%.02lf ms) %s", ms, name);
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
        status->SetPaneText(nullptr, text.c_str());
        status->Release();
      }
      frame->Release();
    }
  }
  if (pairFilter) pairFilter->Release();
  // A new object hands its extra reference over to `keptFilter`; if it is kept already, the extra
  // one is released.
  if (keep != keptFilter) {
    ReleaseAndNull(keptFilter);
    keptFilter = keep;
  } else {
    keep->Release();
  }
  keptSource = e.sourceFile;
  keptTarget = pair ? e.targetFile : nullptr;
  // Checked only after the object was stored as kept, so that CloseKeptDocument also closes a
  // filter whose opening failed.
  if (FAILED(hr)) {
    filter->Release();
    CloseKeptDocument();
    return E_FAIL;
  }
  *out = filter;
  return S_OK;
}

HRESULT iErrorList::GetSourceSegment(ULONG index, IMalloc *alloc, WCHAR **text) {
  return GetSegmentText(index, alloc, text, false);
}
HRESULT iErrorList::GetTargetSegment(ULONG index, IMalloc *alloc, WCHAR **text) {
  return GetSegmentText(index, alloc, text, true);
}

HRESULT iErrorList::GetSegmentText(ULONG index, IMalloc *alloc, WCHAR **text, bool target) {
  if (!alloc) return E_INVALIDARG;
  if (!text) return E_POINTER;
  if (index >= entries.size()) return E_INVALIDARG;
  *text = nullptr;
  try {
    int n = 0;
    // A non-null source marks the slot as filled, since both texts are stored together. The caller
    // gets its own copy from its allocator.
    if (index < segmentCache.size() && segmentCache[index].source)
      return AllocStringCopy(text, &n, alloc, target ? segmentCache[index].target : segmentCache[index].source, -1);
    const ERROR_ITEM &e = entries[index];
    IImportFilter *filter = nullptr;
    if (FAILED(OpenDocument(e, &filter)) || !filter) return E_FAIL;
    WCHAR *source = nullptr, *targetText = nullptr;
    DWORD *sourceMarks = nullptr, *targetMarks = nullptr;
    HRESULT got = filter->GetSegment(static_cast<ULONG>(e.segment), alloc, &source, &sourceMarks, &targetText,
                                     &targetMarks);
    // The wanted text passes to the caller, who frees it with `alloc`; the other text and both
    // mark arrays are freed here.
    if (got == S_OK) {
      *text = target ? targetText : source;
      if (target ? source : targetText) alloc->Free(target ? source : targetText);
    }
    if (sourceMarks) alloc->Free(sourceMarks);
    if (targetMarks) alloc->Free(targetMarks);
    // While the document is open the texts of its other entries are read too, so walking through
    // the list doesn't open it for each entry.
    FillSegmentCache(index, filter, alloc);
    filter->Release();
    return got == S_OK ? S_OK : E_FAIL;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void iErrorList::FillSegmentCache(ULONG index, IImportFilter *filter, IMalloc *alloc) {
  // New slots start with null, which stands for not read yet.
  if (segmentCache.size() < entries.size()) segmentCache.resize(entries.size(), SEGMENT_CACHE{nullptr, nullptr});
  const ERROR_ITEM &of = entries[index];
  for (size_t k = 0; k < entries.size(); ++k) {
    const ERROR_ITEM &e = entries[k];
    // The path pointers are compared, not their characters. An entry whose equal path is stored
    // elsewhere is skipped and filled when it is asked for itself.
    if (e.sourceFile != of.sourceFile || e.targetFile != of.targetFile) continue;
    WCHAR *source = nullptr, *target = nullptr;
    DWORD *sourceMarks = nullptr, *targetMarks = nullptr;
    if (filter->GetSegment(static_cast<ULONG>(e.segment), alloc, &source, &sourceMarks, &target, &targetMarks) ==
        S_OK) {
      // The blocks go back to the allocator below, so the cache stores what the pool returns and
      // not these pointers.
      segmentCache[k].source = segmentPool.Add(source ? source : u"");
      segmentCache[k].target = segmentPool.Add(target ? target : u"");
    } else {
      // The empty text instead of null marks the slot as read, so this segment isn't fetched
      // again.
      segmentCache[k].source = segmentCache[k].target = segmentPool.Add(u"");
    }
    for (void *block : {static_cast<void *>(source), static_cast<void *>(target), static_cast<void *>(sourceMarks),
                        static_cast<void *>(targetMarks)})
      if (block) alloc->Free(block);
  }
}

// Makes the kept document the fallback for entries without a filter of their own. The new
// reference is taken before the old filter is released.
void iErrorList::KeepAsCurrent() {
  if (!keptFilter || keptFilter == currentFilter) return;
  keptFilter->AddRef();
  ReleaseAndNull(currentFilter);
  currentFilter = keptFilter;
}

HRESULT iErrorList::ReadGroupSegment(const ERROR_ITEM &e, SEGMENT_DATA &data) {
  // The caller fills in `size` beforehand; a record smaller than this structure is refused before
  // anything is written to it.
  if (data.size < sizeof(SEGMENT_DATA)) return E_FAIL;
  // Cleared before the document is opened, so after a later failure only the size and the index
  // are set.
  data = SEGMENT_DATA{};
  data.size = sizeof(SEGMENT_DATA);
  data.index = static_cast<uint32_t>(e.segment);
  IImportFilter *filter = nullptr;
  if (FAILED(OpenDocument(e, &filter)) || !filter) return E_FAIL;
  // The group walk reads through the document it opened.
  KeepAsCurrent();
  WCHAR *source = nullptr, *target = nullptr;
  // No marks are asked for. The two texts come from the list's allocator and go into the record
  // without being freed here.
  HRESULT hr = filter->GetSegment(static_cast<ULONG>(e.segment), allocator, &source, nullptr, &target, nullptr);
  filter->Release();
  if (hr != S_OK) return E_FAIL;
  data.source = source;
  data.target = target;
  data.sourceLength = static_cast<uint32_t>(StrLenW(source));
  data.targetLength = static_cast<uint32_t>(StrLenW(target));
  // The languages are those of the finding alone: a 0 stays 0 here, even if ResolveLanguages found
  // one for opening the document.
  data.sourceLcid = static_cast<uint32_t>(e.sourceLcid);
  data.targetLcid = static_cast<uint32_t>(e.targetLcid);
  return S_OK;
}
