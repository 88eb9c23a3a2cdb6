// The in-memory import filter of the error list's tests.
#include "testfilter.h"

#include <cstring>

namespace errtest {

CTestFilter::~CTestFilter() { ReleaseAndNull(processing); }

HRESULT CTestFilter::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    *ppv = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilter))
    *ppv = static_cast<IImportFilter *>(this);
  else if (IsEqualGuid(riid, IID_IImportFilterPair) && pairs)
    *ppv = static_cast<IImportFilterPair *>(this);
  else if (IsEqualGuid(riid, IID_IImportSegmentInfo))
    *ppv = static_cast<IImportSegmentInfo *>(this);
  else if (IsEqualGuid(riid, IID_IDispatch) && script)
    return script->QueryInterface(riid, ppv);
  else
    return bUnk::QueryInterface(riid, ppv);
  // Only the branches that hand out one of this object's own interfaces get here; the script and
  // the base class answer for their own references and return earlier.
  AddRef();
  return S_OK;
}

HRESULT CTestFilter::BeginProcessing(IUnknown *list, IProgress *) {
  // A list left from an earlier run is released first, so a second call without EndProcessing
  // leaks no reference. The new one is held until EndProcessing, the next call or the destructor.
  ReleaseAndNull(processing);
  if (!list || FAILED(list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&processing)))) return E_FAIL;
  return S_OK;
}

HRESULT CTestFilter::EndProcessing(IProgress *) {
  ReleaseAndNull(processing);
  return S_OK;
}

HRESULT CTestFilter::Open(const WCHAR *path, IProgress *) {
  ++opens;
  openSource = path ? path : u"";
  // An empty target marks a file opened alone; IsOpenFile relies on it to tell such a file from a
  // pair.
  openTarget.clear();
  // The report needs a list, so it is made only between BeginProcessing and EndProcessing.
  if (reportOnOpen && processing) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_SEGMENT | ERRINFO_MESSAGE;
    info.message = u"reported while opening";
    processing->AddError(&info);
  }
  return S_OK;
}

HRESULT CTestFilter::OpenPair(const WCHAR *source, const WCHAR *target, IProgress *) {
  ++opens;
  openSource = source ? source : u"";
  openTarget = target ? target : u"";
  return S_OK;
}

HRESULT CTestFilter::Close() {
  ++closes;
  // With an empty source GetSegment hands out no more texts, though segments stays filled for the
  // next opening.
  openSource.clear();
  openTarget.clear();
  return S_OK;
}

HRESULT CTestFilter::SetLanguages(LCID source, LCID target) {
  sourceLcid = source;
  targetLcid = target;
  return S_OK;
}

HRESULT CTestFilter::GetSegmentCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = static_cast<ULONG>(segments.size());
  return S_OK;
}

namespace {
// Each output is optional. A text of 5 characters takes 6 code units with its terminator, and its
// marks take 9 zeroed DWORDs. Both blocks come from the caller's allocator and are not freed here.
HRESULT Hand(IMalloc *allocator, const std::u16string &text, WCHAR **out, DWORD **marks) {
  if (out) {
    *out = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
    if (!*out) return E_OUTOFMEMORY;
    std::memcpy(*out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  }
  if (marks) {
    *marks = static_cast<DWORD *>(allocator->Alloc((text.size() + 4) * sizeof(DWORD)));
    if (!*marks) return E_OUTOFMEMORY;
    std::memset(*marks, 0, (text.size() + 4) * sizeof(DWORD));
  }
  return S_OK;
}
}  // namespace

HRESULT CTestFilter::GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks,
                                WCHAR **target, DWORD **targetMarks) {
  // S_FALSE is a success code, so FAILED does not catch it; the caller's pointers stay untouched.
  if (index >= segments.size() || openSource.empty()) return S_FALSE;
  Hand(allocator, segments[index].first, source, sourceMarks);
  Hand(allocator, segments[index].second, target, targetMarks);
  return S_OK;
}

HRESULT CTestFilter::IsOpenFile(const WCHAR *path) {
  return path && openTarget.empty() && !openSource.empty() && openSource == path ? S_OK : S_FALSE;
}

HRESULT CTestFilter::IsOpenPair(const WCHAR *source, const WCHAR *target) {
  return source && target && openSource == source && openTarget == target ? S_OK : S_FALSE;
}

HRESULT CTestFilter::GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  auto found = matches.find(index);
  if (id != SEGINFO_MATCH || found == matches.end()) return E_INVALIDARG;
  // size carries the buffer's capacity in and the bytes written out; a buffer under 4 bytes leaves
  // it unchanged.
  if (*size < 4) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, &found->second, 4);
  *size = 4;
  return S_OK;
}

}  // namespace errtest
