// The segment comment enumerator.
#include "enumsegment.h"

#include "objects/guarded.h"
#include "objects/strings.h"

// Gives callers the comments of one segment by position. Select keeps the file and segment pair
// and Rebuild gathers the matching store indexes, on which GetCount and GetComment then work, so
// both find nothing before the first Select. LinkBehind puts the object on the store's notify
// chain, and Notify rebuilds the list because a change can make the kept indexes stale. The
// destructor leaves that chain before it releases the owner, which keeps the store alive.
iQVCommentEnumSegment::iQVCommentEnumSegment(IUnknown *owner, CCommentStore *store) : owner(owner), store(store) {
  owner->AddRef();
  LinkBehind(store);
}

iQVCommentEnumSegment::~iQVCommentEnumSegment() {
  Unlink();
  owner->Release();
}

HRESULT iQVCommentEnumSegment::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_ICommentEnumSegment)) {
    *ppv = static_cast<ICommentEnumSegment *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

void iQVCommentEnumSegment::Rebuild() {
  selected.clear();
  // Only the comments filed under the segment; the store's answer still decides (the
  // category filter).
  for (ULONG k : store->SegmentComments(file, static_cast<LONG>(segment))) {
    COMMENT_INFO info{};
    info.size = sizeof(info);
    if (store->GetCommentInfo(k, COMMENTINFO_FILEINDEX | COMMENTINFO_SEGMENT, &info) == S_OK &&
        info.fileIndex == file && static_cast<ULONG>(info.segment) == segment)
      selected.push_back(k);
  }
}

HRESULT iQVCommentEnumSegment::Select(ULONG fileIndex, ULONG segmentIndex) {
  return Guarded([&]() -> HRESULT {
    // Selecting the same pair again keeps the list, since Notify has already kept it current.
    if (fileIndex != file || segmentIndex != segment) {
      file = fileIndex;
      segment = segmentIndex;
      Rebuild();
    }
    return selected.empty() ? S_FALSE : S_OK;
  });
}

HRESULT iQVCommentEnumSegment::GetCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = static_cast<ULONG>(selected.size());
  return *count ? S_OK : S_FALSE;
}

HRESULT iQVCommentEnumSegment::GetComment(ULONG position, DWORD wanted, IMalloc *allocator, COMMENT_INFO *info) {
  if (position >= selected.size()) return E_INVALIDARG;
  // A request for nothing is answered before info is looked at, so info may be null in that case.
  if (!wanted) return S_FALSE;
  if (!info) return E_POINTER;
  if (info->size < sizeof(COMMENT_INFO)) return TYPE_E_BUFFERTOOSMALL;
  if ((wanted & (COMMENTINFO_TEXT | COMMENTINFO_DOCUMENT | COMMENTINFO_SIDEFILE)) && !allocator) return E_POINTER;
  info->flags = 0;  // a hidden comment fills nothing
  HRESULT hr = store->GetCommentInfo(selected[position], wanted, info);
  if (hr != S_OK && hr != S_FALSE) return hr;
  const HRESULT copied = CopyCommentTexts(info, allocator);
  // When the copies succeed the store's own answer goes back, so S_FALSE still reaches the caller.
  return FAILED(copied) ? copied : hr;
}

HRESULT CopyCommentTexts(COMMENT_INFO *info, IMalloc *allocator) {
  WCHAR **texts[] = {&info->text, &info->documentPath, &info->sideFilePath};
  const DWORD bits[] = {COMMENTINFO_TEXT, COMMENTINFO_DOCUMENT, COMMENTINFO_SIDEFILE};
  for (int k = 0; k < 3; ++k) {
    if (!(info->flags & bits[k])) continue;
    WCHAR *copy = nullptr;
    int n = 0;
    if (!allocator || FAILED(AllocStringCopy(&copy, &n, allocator, *texts[k], -1)) || !copy) {
      // Takes back the copies made so far: if the document path (k = 1) fails, the text copy (j =
      // 0) is freed. With a null allocator the first flagged text already fails, so no earlier bit
      // is set and Free is not reached.
      for (int j = 0; j < k; ++j)
        if (info->flags & bits[j]) {
          allocator->Free(*texts[j]);
          *texts[j] = nullptr;
        }
      info->flags &= ~(COMMENTINFO_TEXT | COMMENTINFO_DOCUMENT | COMMENTINFO_SIDEFILE);
      return E_OUTOFMEMORY;
    }
    *texts[k] = copy;
  }
  return S_OK;
}

void iQVCommentEnumSegment::Notify(int) {
  // The same segment again, over what the store holds now.
  if (file != 0xFFFFFFFFu || segment != 0xFFFFFFFFu) Rebuild();
}
