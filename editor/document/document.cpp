// The document object: its interfaces, host, rows and their resolution to files.
#include "document/document.h"

#include <algorithm>
#include <interfaces/language.h>
#include "document/docgroups.h"
#include "document/docscript.h"

iDocument::iDocument(CFilterModules *shared) : site(new CHostSite(static_cast<IHostDepends *>(this))) {
  allocator = new iMallocHeap;
  modules = shared;
  if (modules) modules->AddRef();
  script = new CDocumentScript(this);
  filesGroup = new CFilesGroup(this);
  statusGroup = new CStatusGroup;
  hits.Init();
  lock.Open();
}

// Teardown runs from the outside in: the groups leave the host's filter first, while the host
// pointer is still held, and the host reference itself goes last.
iDocument::~iDocument() {
  WithdrawGroups();
  filesGroup->Detach();
  filesGroup->Release();
  statusGroup->Release();
  if (markupGroup) markupGroup->Release();
  delete script;
  hits.Destroy();
  for (DOCUMENT_FILE &file : files) {
    // Each filter is cut off from its host before the document's reference goes, because somebody
    // else may still hold the filter and it would otherwise keep a host that is being torn down.
    if (file.filter) {
      IHostDepends *depends = nullptr;
      if (SUCCEEDED(file.filter->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
        depends->SetHost(nullptr);
        depends->Release();
      }
      file.filter->Release();
    }
    if (file.sourceParser) file.sourceParser->Release();
    if (file.targetParser) file.targetParser->Release();
  }
  files.clear();
  // Detached before the release, since this release need not be the last one and the site was
  // built around a pointer to this document.
  site->Detach();
  site->Release();
  if (modules) modules->Release();
  allocator->Release();
  lock.Close();
  if (host) host->Release();
}

HRESULT CreateDocument(iDocument **out, CFilterModules *modules) {
  if (!out) return E_POINTER;
  try {
    *out = new iDocument(modules);
  } catch (...) {
    *out = nullptr;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT iDocument::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IEditDocument))
    *ppv = static_cast<IEditDocument *>(this);
  else if (IsEqualGuid(riid, IID_IEditDocumentIndex))
    *ppv = static_cast<IEditDocumentIndex *>(this);
  else if (IsEqualGuid(riid, IID_IEditorEvents))
    *ppv = static_cast<IEditorEvents *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IDispatch) || IsEqualGuid(riid, IID_IDispatchEx))
    *ppv = static_cast<IDispatchEx *>(script);
  else
    return bUnk::QueryInterface(riid, ppv);
  // Counts on the document for each interface answered above, also for the dispatch ones, whose
  // pointer leads to the script object; the document owns that object and deletes it in its
  // destructor.
  AddRef();
  return S_OK;
}

// ---- host ----

HRESULT iDocument::QueryHost(REFIID riid, void **ppv) {
  *ppv = nullptr;
  if (!host) return E_NOINTERFACE;
  IHostDepends *depends = nullptr;
  HRESULT hr = E_NOINTERFACE;
  // The host's own look-up goes first, so a host can pass on services it does not implement
  // itself; plain QueryInterface on the host is the fallback. Success with a null pointer counts
  // as a failure in both steps, so callers can use the pointer whenever they get S_OK.
  if (SUCCEEDED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    hr = depends->QueryHostInterface(riid, ppv);
    depends->Release();
    if (SUCCEEDED(hr) && *ppv) return S_OK;
    *ppv = nullptr;
  }
  hr = host->QueryInterface(riid, ppv);
  if (FAILED(hr) || !*ppv) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

HRESULT iDocument::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The document answers for itself here, so whoever asks through it gets this document and not
  // one the host might name.
  if (IsEqualGuid(riid, IID_IEditDocument)) {
    *ppv = static_cast<IEditDocument *>(this);
    AddRef();
    return S_OK;
  }
  return QueryHost(riid, ppv);
}

void iDocument::Broadcast(UINT code, void *data) { BroadcastEvent(nullptr, code, data); }

// The service is fetched anew for each event and released at once; without a host or without the
// service the event is dropped silently.
void iDocument::BroadcastEvent(IUnknown *sender, UINT code, void *data) {
  if (IEditorBroadcast *broadcast = HostService<IEditorBroadcast>(IID_IEditorBroadcast)) {
    broadcast->Broadcast(sender, code, data);
    broadcast->Release();
  }
}

// ---- the lock ----

HRESULT iDocument::Lock() {
  lock.Lock();
  return S_OK;
}

HRESULT iDocument::Unlock() {
  lock.Unlock();
  return S_OK;
}

// ---- rows ----

HRESULT iDocument::GetSegmentCount(UINT *count) {
  if (!count) return E_POINTER;
  lock.Lock();
  *count = static_cast<UINT>(rows.size());
  lock.Unlock();
  return S_OK;
}

// Takes no lock itself: the caller holds it, as RowToFile does, so that rows and files belong
// together during the look-up.
bool iDocument::ResolveRow(UINT row, UINT *file, UINT *indexInFile) const {
  if (row >= rows.size() || files.empty()) return false;
  return ResolveNumber(rows[row], file, indexInFile);
}

// The binary search relies on rows being strictly ascending, which ResetRows and SetRowList both
// keep.
int iDocument::RowOfNumber(UINT number) const {
  auto it = std::lower_bound(rows.begin(), rows.end(), number);
  return it != rows.end() && *it == number ? static_cast<int>(it - rows.begin()) : -1;
}

bool iDocument::ResolveNumber(UINT number, UINT *file, UINT *indexInFile) const {
  if (files.empty()) return false;
  // The last file whose first number is at or below the number; files without segments
  // (first equal to end) never hold it, so the search passes over them.
  auto after = std::upper_bound(files.begin(), files.end(), number,
                                [](UINT n, const DOCUMENT_FILE &f) { return n < f.first; });
  // With files [0,3), [3,3) and [3,5), number 3 lands directly on the third file, index 0. With
  // only the first two, it lands on the empty one, steps back to the first and fails the range
  // check below, since 3 is its end.
  if (after == files.begin()) return false;
  auto it = after - 1;
  while (it->first == it->end) {  // an empty file sharing its first number with a later one
    if (it == files.begin()) return false;
    --it;
  }
  if (number < it->first || number >= it->end) return false;
  *file = static_cast<UINT>(it - files.begin());
  *indexInFile = number - it->first;
  return true;
}

HRESULT iDocument::RowToFile(UINT row, UINT *file, UINT *indexInFile) {
  if (!file || !indexInFile) return E_POINTER;
  lock.Lock();
  // A row that does not resolve is still answered with S_OK, as file 0 with the row itself as
  // index; FileToRow does the like for a file past the list by returning the index as the row.
  if (!ResolveRow(row, file, indexInFile)) {
    *file = 0;
    *indexInFile = row;
  }
  lock.Unlock();
  return S_OK;
}

HRESULT iDocument::FileToRow(UINT file, UINT indexInFile, UINT *row) {
  if (!row) return E_POINTER;
  lock.Lock();
  HRESULT hr = S_OK;
  if (file >= files.size()) {
    *row = indexInFile;
  } else {
    UINT number = files[file].first + indexInFile;
    auto it = std::lower_bound(rows.begin(), rows.end(), number);
    // The index must also lie inside the file: with files [0,3) and [3,5), index 3 of file 0 gives
    // number 3, which is a valid row but belongs to the next file.
    if (it != rows.end() && *it == number && indexInFile < files[file].end - files[file].first) {
      *row = static_cast<UINT>(it - rows.begin());
    } else {
      *row = 0xFFFFFFFFu;
      hr = S_FALSE;
    }
  }
  lock.Unlock();
  return hr;
}

void iDocument::ResetRows() {
  UINT total = files.empty() ? 0 : files.back().end;
  rows.resize(total);
  for (UINT i = 0; i < total; ++i) rows[i] = i;
}

// Only the flag changes here; the rows stay as they are until the filter is applied again, which
// is why FindSegment calls SetFilter afterwards.
void iDocument::CheckFile(UINT file, bool checked) {
  lock.Lock();
  if (file < files.size()) {
    if (checked)
      files[file].flags |= DOCFILE_CHECKED;
    else
      files[file].flags &= ~DOCFILE_CHECKED;
  }
  lock.Unlock();
}

HRESULT iDocument::SetRowList(const UINT *numbers, UINT count) {
  if (count && !numbers) return E_POINTER;
  lock.Lock();
  UINT total = files.empty() ? 0 : files.back().end;
  HRESULT hr = S_OK;
  // The whole list is checked before rows is touched. Equal neighbours fail too: {0,2,2} is
  // refused at the third number. An empty list passes and leaves no rows.
  for (UINT i = 0; i < count && hr == S_OK; ++i)
    if (numbers[i] >= total || (i && numbers[i] <= numbers[i - 1])) hr = E_INVALIDARG;
  if (hr == S_OK) {
    try {
      rows.assign(numbers, numbers + count);
    } catch (...) {
      hr = E_OUTOFMEMORY;
    }
  }
  lock.Unlock();
  return hr;
}

HRESULT iDocument::FindSegment(const WCHAR *fileName, UINT indexInFile, UINT *row) {
  if (!row) return E_POINTER;
  if (!fileName) return E_INVALIDARG;
  lock.Lock();
  // The path is compared character by character with the stored source, so another spelling of the
  // same path is not found.
  UINT file = 0;
  while (file < files.size() && files[file].source != fileName) ++file;
  if (file == files.size()) {
    lock.Unlock();
    return E_INVALIDARG;
  }
  const DOCUMENT_FILE &record = files[file];
  if (indexInFile >= record.end - record.first) {
    lock.Unlock();
    return EDITDOC_PAST_END;
  }
  // Number and flag are copied out under the lock because the record is not to be used after
  // Unlock: the filter and the broadcast below call into other objects, which may change the
  // document.
  UINT number = record.first + indexInFile;
  bool unchecked = !(record.flags & DOCFILE_CHECKED);
  lock.Unlock();
  // An unchecked file has its segments filtered out, so it is checked, the filter run again and
  // the panes told that the rows changed before the row is looked up.
  if (unchecked) {
    CheckFile(file, true);
    ISegmentFilter *filter = HostService<ISegmentFilter>(IID_ISegmentFilter);
    SetFilter(filter);
    if (filter) filter->Release();
    DWORD keepCaret = 0;
    Broadcast(EDITEVENT_ROWSCHANGED, &keepCaret);
  }
  lock.Lock();
  // Searched only now, since SetFilter may have replaced the rows. For a file starting at 10,
  // index 2 is number 12; with rows {3,12,20} the answer is row 1. E_FAIL means that the segment
  // is still not among the rows.
  auto it = std::find(rows.begin(), rows.end(), number);
  HRESULT hr = E_FAIL;
  if (it != rows.end()) {
    *row = static_cast<UINT>(it - rows.begin());
    hr = S_OK;
  }
  lock.Unlock();
  return hr;
}
