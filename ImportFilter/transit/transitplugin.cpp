// The Transit filter: scoring, partners, opening a pair, texts and languages.
#include "transitplugin.h"

#include <cstring>
#include <new>
#include "automation/dispargs.h"
#include "objects/strings.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/unk.h"
#include "translang.h"
#include "transitresult.h"

namespace transit {

// Recognises bilingual file pairs, finds the partner of a given file, and serves the two files as
// numbered segments. CanOpen and IsPair only score; Open works out which side a path is and, like
// OpenPair, hands both paths to OpenTransitPair, which loads them and cuts them to a common
// segment count. GetSegment and the merge-back then work on that loaded state until Close or the
// next opening clears it. Languages are kept twice: those read from the file paths, and those the
// host sets, which steer the partner search and the file filter. The texts object here is built on
// first use and shared by all instances.
bMultiLangModule &PairTexts() {
  static bMultiLangModule texts;
  return texts;
}

iQVPlugIn::iQVPlugIn() : bQVImportPlugin(u"qvtrans", &PairTexts()) { resultPage = new iQuickOptions(this); }

iQVPlugIn::~iQVPlugIn() {
  // The page was given a pointer to this object, so it is detached before the reference is
  // dropped: another holder could keep the page alive longer than the filter.
  if (resultPage) {
    resultPage->Word().End();
    resultPage->Detach();
    resultPage->Release();
    resultPage = nullptr;
  }
  ReleaseAndNull(errorList);
  ClearOpenFiles();
}

HRESULT iQVPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  IUnknown *part = nullptr;
  // Each cast picks the base subobject of that interface, whose address can differ from this;
  // storing a plain this would hand out the wrong table of methods. Other ids go to the base
  // class.
  if (IsEqualGuid(riid, IID_INode))
    part = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilter))
    part = static_cast<IImportFilter *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilterPair))
    part = static_cast<IImportFilterPair *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilterPrefetch))
    part = static_cast<IImportFilterPrefetch *>(this);
  if (!part) return bQVImportPlugin::QueryInterface(riid, ppv);
  *ppv = part;
  AddRef();
  return S_OK;
}

HRESULT iQVPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVPairFilter;
  return S_OK;
}

// ---- scoring ---------------------------------------------------------------------------

HRESULT iQVPlugIn::CanOpen(const WCHAR *path, LONG *score) {
  // A path too short to hold a name, a dot and an extension is refused as "not mine" rather than
  // as an error; score is written only together with S_OK.
  if (!path || StrLenW(path) < 3 || !score) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    const std::u16string_view whole(path);
    const size_t dot = LastDot(whole);
    if (dot == std::u16string_view::npos) return S_FALSE;
    const std::u16string_view extension = whole.substr(dot + 1);
    if (!ProbeTransitFile(path)) return S_FALSE;
    std::u16string partner;
    // The extensions from the settings come before the built-in language table. With "aaa" and
    // "bbb" set, a file ending in .aaa is paired with the .bbb name, and one ending in .bbb with
    // the .aaa name.
    if (!sourceExtension.empty() && EqualNoCaseLatin(extension, sourceExtension))
      partner = MakePartnerPath(whole, dot, targetExtension);
    else if (!targetExtension.empty() && EqualNoCaseLatin(extension, targetExtension))
      partner = MakePartnerPath(whole, dot, sourceExtension);
    if (!partner.empty()) {
      // Once the settings name a partner, that partner decides: if it fails the probe, the file is
      // refused even when the table knows its extension.
      if (!ProbeTransitFile(partner.c_str())) return S_FALSE;
      *score = 1;
      return S_OK;
    }
    if (!FindExtension(extension)) return S_FALSE;
    *score = 1;
    return S_OK;
  });
}

HRESULT iQVPlugIn::IsPair(const WCHAR *sourcePath, const WCHAR *targetPath, LONG *score) {
  if (!score) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    // Here only the language table counts, not the extensions from the settings. Both names must
    // pass before either file is probed.
    for (const WCHAR *path : {sourcePath, targetPath}) {
      if (!path || StrLenW(path) < 3) return S_FALSE;
      const std::u16string_view whole(path);
      const size_t dot = LastDot(whole);
      if (dot == std::u16string_view::npos || !FindExtension(whole.substr(dot + 1))) return S_FALSE;
    }
    if (!ProbeTransitFile(sourcePath) || !ProbeTransitFile(targetPath)) return S_FALSE;
    *score = 1;
    return S_OK;
  });
}

// ---- opening -----------------------------------------------------------------------------

HRESULT iQVPlugIn::BeginProcessing(IUnknown *list, IProgress *progress) {
  bQVImportPlugin::BeginProcessing(list, progress);
  // The check run opens a document before it hands over its list.
  if (errorList && countsPending) {
    // Cleared before reporting, so that the stored counts reach a list only once.
    countsPending = false;
    ReportUnequalCount(pendingSource, pendingTarget);
  }
  return S_OK;
}

void iQVPlugIn::ReportUnequalCount(uint32_t sourceCount, uint32_t targetCount) {
  // Without a list the counts wait for BeginProcessing; a second report before that replaces the
  // first.
  if (!errorList) {
    countsPending = true;
    pendingSource = sourceCount;
    pendingTarget = targetCount;
    return;
  }
  WCHAR counts[64];
  WcsFormat(counts, 64, u"%i / %i", static_cast<int>(sourceCount), static_cast<int>(targetCount));
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.flags = ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_PLUGIN;
  info.errorType = texts->GetString(1004, u"Import error");
  info.message = texts->GetString(1005, u"Unequal segment count");
  // The value points into the local buffer, so it is valid only until this method returns.
  info.value = counts;
  info.weight = 100;
  info.plugIn = static_cast<IImportFilter *>(this);
  errorList->AddError(&info);
}

bool iQVPlugIn::OpenTransitPair(const WCHAR *sourcePath, const WCHAR *targetPath) {
  ReleaseAndNull(errorInfo);  // a reason belongs to the pair it was given for
  // Set before loading, so the languages stay known to GetLanguages even when the pair then fails
  // to open.
  fileSource = LanguageOfPath(sourcePath);
  fileTarget = LanguageOfPath(targetPath);
  source.Clear();
  target.Clear();
  segmentCount = 0;
  pairOpen = false;
  // Drops counts still waiting from an earlier pair; otherwise the next list would get them as if
  // they belonged to this one.
  countsPending = false;
  openSource.clear();
  openTarget.clear();
  ClearOpenFiles();
  // A source without segments fails the opening, while a target that cannot be loaded is merely
  // cleared and the pair still opens.
  if (!source.Load(sourcePath) || source.segments == 0) {
    source.Clear();
    return false;
  }
  if (!target.Load(targetPath)) target.Clear();
  // Compared before the cut, so the message shows the counts as loaded. A source of 12 segments
  // and a target of 10 report "12 / 10", and both sides are then cut to 10, so that one index is
  // valid for both.
  if (source.segments != target.segments) ReportUnequalCount(source.segments, target.segments);
  segmentCount = std::min(source.segments, target.segments);
  source.CutAt(segmentCount);
  target.CutAt(segmentCount);
  SetOpenFilePair(sourcePath, targetPath);
  openSource = sourcePath;
  openTarget = targetPath;
  pairOpen = true;
  return true;
}

HRESULT iQVPlugIn::Open(const WCHAR *path, IProgress *) {
  // Forgotten before the path is checked, so even a refused call leaves no languages of an earlier
  // file.
  fileSource = fileTarget = 0;
  if (!path || !*path) return E_INVALIDARG;
  if (StrLenW(path) < 3) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    const std::u16string_view whole(path);
    const size_t dot = LastDot(whole);
    if (dot == std::u16string_view::npos) return E_FAIL;
    const std::u16string_view extension = whole.substr(dot + 1);
    // Three rules are tried in order: source extension, target extension, language table. The
    // first that yields a partner name is final, and a failed load gives S_FALSE without trying
    // the next. E_FAIL means no rule gave a partner.
    if (!sourceExtension.empty() && EqualNoCaseLatin(extension, sourceExtension)) {
      const std::u16string partner = MakePartnerPath(whole, dot, targetExtension);
      if (!partner.empty()) return OpenTransitPair(path, partner.c_str()) ? S_OK : S_FALSE;
    }
    if (!targetExtension.empty() && EqualNoCaseLatin(extension, targetExtension)) {
      const std::u16string partner = MakePartnerPath(whole, dot, sourceExtension);
      // The given file is the target here, so the partner goes first.
      if (!partner.empty()) return OpenTransitPair(partner.c_str(), path) ? S_OK : S_FALSE;
    }
    if (FindExtension(extension)) {
      // The table does not tell the sides apart: the given file is taken as the source, and
      // partnerIndex chooses among the possible partners.
      const std::u16string partner = FindPartnerByName(whole, dot, static_cast<ULONG>(partnerIndex));
      if (!partner.empty()) return OpenTransitPair(path, partner.c_str()) ? S_OK : S_FALSE;
    }
    return E_FAIL;
  });
}

HRESULT iQVPlugIn::OpenPair(const WCHAR *sourcePath, const WCHAR *targetPath, IProgress *) {
  if (!sourcePath || !targetPath) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT { return OpenTransitPair(sourcePath, targetPath) ? S_OK : S_FALSE; });
}

HRESULT iQVPlugIn::Close() {
  // The question may merge the review copy back; nothing of it unwinds out of Close.
  try {
    // Must come before the clearing below: MergeBack refuses to run without an open pair and needs
    // the loaded runs and both paths.
    if (resultPage && pairOpen) resultPage->AskOnClose();
  } catch (...) {
  }
  source.Clear();
  target.Clear();
  segmentCount = 0;
  fileSource = fileTarget = 0;
  pairOpen = false;
  countsPending = false;
  openSource.clear();
  openTarget.clear();
  ClearOpenFiles();
  return S_OK;
}

HRESULT iQVPlugIn::IsOpenFile(const WCHAR *path) {
  if (!path || !*path) return E_FAIL;
  if (!pairOpen) return S_FALSE;
  // Paths are compared character by character, so case and spelling have to match those given at
  // opening.
  return openSource == path || openTarget == path ? S_OK : S_FALSE;
}

HRESULT iQVPlugIn::IsOpenPair(const WCHAR *sourcePath, const WCHAR *targetPath) {
  return IsSameFilePair(sourcePath, targetPath);
}

HRESULT iQVPlugIn::Prefetch(DWORD flags, const WCHAR *path) {
  return Guarded([&]() -> HRESULT {
    // Bit 4 must be set for anything to happen; bits 1 and 2 choose the source and the target
    // side. Flags 5 thus read the source language only, flags 7 both.
    if (!(flags & 4)) return S_FALSE;
    bool probed = false;
    if (flags & 1) {
      fileSource = LanguageOfPath(path);
      // The probe stands left of the "or" so that it runs whatever came before. A path without a
      // known language is not probed.
      if (fileSource) probed = ProbeTransitFile(path) || probed;
    }
    if (flags & 2) {
      fileTarget = LanguageOfPath(path);
      if (fileTarget) probed = ProbeTransitFile(path) || probed;
    }
    return probed ? S_OK : S_FALSE;
  });
}

// ---- languages and texts -----------------------------------------------------------------

HRESULT iQVPlugIn::GetLanguages(IUnknown *, LCID *sourceLcid, LCID *targetLcid) {
  if (!sourceLcid || !targetLcid) return E_POINTER;
  if (!fileSource && !fileTarget) return S_FALSE;
  // A side whose language is unknown leaves the caller's value untouched, so S_OK may come with
  // only one of the two filled in.
  if (fileSource) *sourceLcid = fileSource;
  if (fileTarget) *targetLcid = fileTarget;
  return S_OK;
}

HRESULT iQVPlugIn::SetLanguages(LCID sourceLcid, LCID targetLcid) {
  hostSource = sourceLcid;
  hostTarget = targetLcid;
  return S_OK;
}

HRESULT iQVPlugIn::GetSegmentCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = segmentCount;
  return S_OK;
}

HRESULT iQVPlugIn::GetSegment(ULONG index, IMalloc *allocator, WCHAR **sourceText, DWORD **sourceInfo,
                              WCHAR **targetText, DWORD **targetInfo) {
  if (!allocator) return E_INVALIDARG;
  if (!sourceText || !targetText) return E_POINTER;
  if (index >= segmentCount) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    *sourceText = GetTransitSegmentText(index, source.runs, source.text.data(), allocator);
    if (!*sourceText) return E_OUTOFMEMORY;
    *targetText = GetTransitSegmentText(index, target.runs, target.text.data(), allocator);
    if (!*targetText) {
      // The caller gets both texts or neither: the source text is given back when the target text
      // cannot be made.
      allocator->Free(*sourceText);
      *sourceText = nullptr;
      return E_OUTOFMEMORY;
    }
    if (sourceInfo) *sourceInfo = nullptr;
    if (targetInfo) *targetInfo = nullptr;
    return S_OK;
  });
}

// ---- partners and the file filter ----------------------------------------------------------

HRESULT iQVPlugIn::FindPartner(ULONG index, const WCHAR *path, IMalloc *allocator, WCHAR **partner, ULONG *length) {
  if (!partner || !length) return E_POINTER;
  if (!allocator) return E_INVALIDARG;
  if (!path) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    const std::u16string whole(path);
    const size_t dot = LastDot(whole);
    const size_t extensionStart = dot == std::u16string::npos ? 0 : dot + 1;
    std::u16string found;
    // With a host target language there is at most one partner, so only index 0 can succeed.
    // Otherwise index counts through the files that share the base name, and E_FAIL tells the
    // caller that there are no more.
    if (hostTarget != 0 && hostTarget != static_cast<LCID>(-1)) {
      if (index != 0) return E_FAIL;
      // A target language read from a file path goes before the one the host set.
      const LCID language = fileTarget ? fileTarget : hostTarget;
      const WCHAR *extension = ExtensionOfLanguage(language);
      if (!extension) return E_FAIL;
      found = whole.substr(0, extensionStart) + extension;
      if (!IsExistingFile(found)) return E_FAIL;
    } else {
      if (dot == std::u16string::npos) return E_FAIL;
      ULONG seen = 0;
      ULONG rows = 0;
      const LANGITEM *table = TransitLanguageTable(&rows);
      for (const std::u16string &candidate : ListSameBaseName(whole, dot)) {
        const size_t candidateDot = LastDot(candidate);
        const std::u16string_view extension = std::u16string_view(candidate).substr(candidateDot + 1);
        const LANGITEM *row = nullptr;
        for (ULONG r = 0; r < rows && !row; ++r)
          if (EqualNoCaseLatin(table[r].extension, extension)) row = &table[r];
        // Files with an extension outside the table, or in the host's source language, are passed
        // over without using up an index.
        if (!row || row->lcid == hostSource) continue;
        // For index 1 the first fitting file raises seen from 0 to 1 and the second is taken. The
        // name returned carries the extension as the table spells it.
        if (seen++ == index) {
          found = whole.substr(0, dot + 1) + row->extension;
          break;
        }
      }
      if (found.empty()) return E_FAIL;
    }
    // The buffer comes from the caller's allocator, and the caller frees it; length leaves out the
    // closing NUL.
    auto *out = static_cast<WCHAR *>(allocator->Alloc((found.size() + 1) * sizeof(WCHAR)));
    if (!out) return E_OUTOFMEMORY;
    std::memcpy(out, found.c_str(), (found.size() + 1) * sizeof(WCHAR));
    *partner = out;
    *length = static_cast<ULONG>(found.size());
    return S_OK;
  });
}

HRESULT iQVPlugIn::GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) {
  if (!allocator) return E_INVALIDARG;
  if (!text || !length) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    const std::u16string filter = BuildFileFilter(hostSource, hostTarget, texts->GetString(1006, u"Transit files"));
    auto *out = static_cast<WCHAR *>(allocator->Alloc((filter.size() + 2) * sizeof(WCHAR)));
    if (!out) return E_OUTOFMEMORY;
    // Turns the bars into the NUL-separated list that Windows file dialogs expect, ended by two
    // NULs. "A|*.x" becomes A, NUL, *.x, NUL, NUL with length 5: separators count, the two closing
    // NULs do not.
    for (size_t i = 0; i < filter.size(); ++i) out[i] = filter[i] == u'|' ? 0 : filter[i];
    out[filter.size()] = out[filter.size() + 1] = 0;
    *text = out;
    *length = static_cast<ULONG>(filter.size());
    if (index) *index = -1;
    return S_OK;
  });
}

// ---- scripting and identity ----------------------------------------------------------------

HRESULT iQVPlugIn::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return E_POINTER;
  auto *fresh = new (std::nothrow) iQVPlugIn;
  if (!fresh) return E_OUTOFMEMORY;
  HRESULT hr = VariantSetDispatch(result, fresh->AsDispatch());
  // Drops the reference held since creation, whether or not the variant took the object; on
  // failure nothing else keeps it alive.
  fresh->Release();
  return hr;
}

HRESULT iQVPlugIn::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  HINSTANCE instance = bWnd::Instance();
  // The low word of iconSize is the large size and the high word the small one: 0x00100020 asks
  // for 32 and 16 pixels. Either output may be null when it is not wanted.
  if (large)
    *large = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON, LOWORD(iconSize),
                                           LOWORD(iconSize), 0));
  if (small)
    *small = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON, HIWORD(iconSize),
                                           HIWORD(iconSize), 0));
  // The module carries no icon of its own yet: no icon handed out is no success.
  if ((large && !*large) || (small && !*small)) return E_FAIL;
  return S_OK;
}

}  // namespace transit
