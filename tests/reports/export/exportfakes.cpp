// Test doubles of the export tests.
#include "exportfakes.h"

#include <cstring>

namespace xtest {

// Plays the surroundings of an export plug-in. CExportHost lists the objects given to it and
// passes requests for the project run on to its CProjectRun. That run then drives the plug-in's
// IProcessSegments through one BeginRun, then BeginFile, the segments and EndFile per document,
// and a closing EndRun. The filter sent with a segment answers from the same pairs the run walks,
// so a segment's index is also its index in the filter.
HRESULT CMatchFilter::QueryInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_IImportSegmentInfo)) {
    *ppv = static_cast<IImportSegmentInfo *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// A negative match counts as "no value" and fails just like a bad index. The size goes in as the
// room in bytes and comes back as 4.
HRESULT CMatchFilter::GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) {
  if (id != 2 || index >= pairs.size() || pairs[index].match < 0 || !size || *size < 4) return E_INVALIDARG;
  std::memcpy(buffer, &pairs[index].match, 4);
  *size = 4;
  return S_OK;
}

HRESULT CDocumentList::QueryInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_IErrorList)) {
    *ppv = static_cast<IErrorList *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// The length goes in as room in characters, closing zero included, and comes back without it: a
// path of 5 characters needs room for 6 and answers 5.
HRESULT CDocumentList::GetSourceFile(WCHAR *buffer, ULONG *length) {
  if (!buffer || !length) return E_POINTER;
  if (path.empty()) return E_FAIL;
  if (*length < path.size() + 1) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  *length = static_cast<ULONG>(path.size());
  return S_OK;
}

HRESULT CProjectRun::QueryInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_IProcessProject)) {
    *ppv = static_cast<IProcessProject *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// A plug-in without IProcessSegments raises runs but not finished, so the two counters differ
// after such a call.
HRESULT CProjectRun::ProcessProject(IUnknown *plugIn) {
  if (!plugIn) return E_POINTER;
  ++runs;
  IProcessSegments *check = nullptr;
  if (FAILED(plugIn->QueryInterface(IID_IProcessSegments, reinterpret_cast<void **>(&check))) || !check)
    return E_NOINTERFACE;
  bool begun = false;
  for (const Document &document : documents) {
    CDocumentList *list = new CDocumentList(document.path);
    // The filter refers to the document's pairs without copying them, so it must not be used after
    // this run object has gone.
    CMatchFilter *filter = new CMatchFilter(document.pairs);
    if (!begun) check->BeginRun(list, nullptr);
    begun = true;
    check->BeginFile(list, nullptr);
    ++filesBegun;
    for (size_t i = 0; i < document.pairs.size(); ++i) {
      const Pair &pair = document.pairs[i];
      SEGMENT_DATA data{};
      data.size = sizeof(data);
      data.index = static_cast<uint32_t>(i);
      data.source = pair.source.c_str();
      data.sourceLength = static_cast<uint32_t>(pair.source.size());
      data.target = pair.target.c_str();
      data.targetLength = static_cast<uint32_t>(pair.target.size());
      data.filter = UnkOf(filter);
      data.matchValue = -1;
      // Any answer but S_OK counts as refused, S_FALSE included, and the remaining segments are
      // still sent.
      if (check->ProcessSegment(&data) != S_OK) ++refused;
    }
    check->EndFile(nullptr);
    filter->Release();
    list->Release();
  }
  check->EndRun(nullptr);
  check->Release();
  ++finished;
  return S_OK;
}

CExportHost::~CExportHost() {
  for (IUnknown *object : objects) object->Release();
  if (run) run->Release();
}

HRESULT CExportHost::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IHostDepends)) *ppv = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IEnumShareData)) *ppv = static_cast<IEnumShareData *>(this);
  else if (run && IsEqualGuid(riid, IID_IProcessProject)) return run->QueryInterface(riid, ppv);
  if (!*ppv) return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

// Objects that lack the interface are skipped but still move the position, which is shared by all
// interfaces asked for. Searching for another interface from the start therefore needs Reset
// first.
HRESULT CExportHost::Next(ULONG count, REFIID riid, void **out, ULONG *fetched) {
  if (fetched) *fetched = 0;
  ULONG got = 0;
  while (got < count && position < objects.size()) {
    void *item = nullptr;
    if (SUCCEEDED(objects[position++]->QueryInterface(riid, &item)) && item) out[got++] = item;
  }
  if (fetched) *fetched = got;
  return got == count ? S_OK : S_FALSE;
}

}  // namespace xtest
