// Test doubles of the report tests.
#include "fakes.h"

#include <algorithm>

#include <interfaces/comments.h>
#include "objects/strings.h"

namespace rtest {

// Supplies what report code asks of its surroundings: check plug-ins with identifiers and texts, a
// host that enumerates objects, a list of findings and a bare report. A consumer finds a
// CFakeCheck through the host's enumeration, or through the plugIn pointer of a finding, and then
// reads its identifiers and texts. The host's enumerations run on one shared position, so a fresh
// pass needs Reset.
HRESULT CFakeCheck::QueryInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPluginInfo) || IsEqualGuid(riid, IID_IPluginInfoEx))
    *ppv = static_cast<IPluginInfoEx *>(this);
  else if (IsEqualGuid(riid, IID_IProcessSegments) || IsEqualGuid(riid, IID_IPlugIn))
    *ppv = static_cast<IPersist *>(this);  // only its presence counts here
  else
    return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

namespace {
// Text longer than the room is cut to fit. With "abc" and room for 10 the buffer gets "abc" and
// seven 'x', and 3 is returned.
ULONG CopyCareless(const std::u16string &text, WCHAR *buffer, ULONG room) {
  ULONG n = std::min<ULONG>(static_cast<ULONG>(text.size()), room);
  std::copy(text.begin(), text.begin() + n, buffer);
  std::fill(buffer + n, buffer + room, u'x');
  return n;
}
}  // namespace

// The size goes in as the room in characters and comes back as the result of the copy. Any
// identifier gets a text, even one that is not in ids.
HRESULT CFakeCheck::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  std::u16string text = u"Text of " + std::u16string(id);
  if (unterminated) {
    *size = CopyCareless(text, buffer, *size);
    return S_OK;
  }
  *size = static_cast<ULONG>(WcsCopyLimit(buffer, text.c_str(), static_cast<int>(*size)));
  return S_OK;
}

HRESULT CFakeCheck::GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) {
  // The failure past the last identifier lets a caller count the index up from 0 until it is
  // refused.
  if (index >= ids.size()) return E_INVALIDARG;
  if (unterminated) {
    *size = CopyCareless(ids[index], buffer, *size);
    return S_OK;
  }
  *size = static_cast<ULONG>(WcsCopyLimit(buffer, ids[index].c_str(), static_cast<int>(*size)));
  return S_OK;
}

// Gives back the references that Add took, for both lists.
CFakeHost::~CFakeHost() {
  for (IUnknown *object : activeObjects) object->Release();
  for (IUnknown *object : inactiveObjects) object->Release();
}

// With offerShareData off, both shared-data identifiers go on to the base class. When it is on,
// one pointer serves both of them.
HRESULT CFakeHost::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (offerShareData && (IsEqualGuid(riid, IID_IEnumShareData) || IsEqualGuid(riid, IID_IEnumShareDataActive)))
    *ppv = static_cast<IEnumShareDataActive *>(this);
  else if (IsEqualGuid(riid, IID_IEnumProcessSegments))
    *ppv = static_cast<IEnumProcessSegments *>(this);
  else if (offerComments && IsEqualGuid(riid, IID_ICommentFiles))
    *ppv = static_cast<IHostDepends *>(this);  // only its presence counts here
  else
    return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

// Hands out at most one object per call, whatever count the caller asked for. Objects without the
// interface are passed over for good, until Reset.
HRESULT CFakeHost::NextOf(const std::vector<IUnknown *> &list, REFIID riid, void **out, ULONG *fetched) {
  *out = nullptr;
  if (fetched) *fetched = 0;
  while (position < list.size()) {
    IUnknown *object = list[position++];
    if (SUCCEEDED(object->QueryInterface(riid, out)) && *out) {
      if (fetched) *fetched = 1;
      return S_OK;
    }
    *out = nullptr;
  }
  return S_FALSE;
}

HRESULT CFakeHost::Next(ULONG, REFIID riid, void **out, ULONG *fetched) {
  // The joined list holds the active objects first. With two active and one inactive, positions 0
  // and 1 are active and 2 is inactive. NextActive uses the same position on its shorter list, so
  // mixing the two calls without Reset skips objects.
  std::vector<IUnknown *> all = activeObjects;
  all.insert(all.end(), inactiveObjects.begin(), inactiveObjects.end());
  return NextOf(all, riid, out, fetched);
}

HRESULT CFakeHost::NextActive(ULONG, REFIID riid, void **out, ULONG *fetched) {
  return NextOf(activeObjects, riid, out, fetched);
}

HRESULT CFrameReport::QueryInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_IReportExchange))
    *ppv = static_cast<IReportExchange *>(this);
  else if (IsEqualGuid(riid, IID_IReport))
    *ppv = static_cast<IReport *>(this);
  else
    return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT CFakeErrorList::QueryInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_IErrorListReport) || IsEqualGuid(riid, IID_IErrorList)) {
    *ppv = static_cast<IErrorListReport *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// The strings in the answer point into findings and the plug-in pointer is not counted, so the
// answer holds only while the finding stays unchanged.
HRESULT CFakeErrorList::GetError(ULONG index, ERROR_INFO *info) {
  if (index >= findings.size()) return E_INVALIDARG;
  const Finding &f = findings[index];
  // The caller's size is saved across the clearing, because the assignment resets the whole
  // structure.
  uint32_t size = info->size;
  *info = ERROR_INFO{};
  info->size = size;
  if (!f.id.empty()) info->flags |= ERRINFO_ERRORID, info->errorId = f.id.c_str();
  // Zero is a real state, so the test is for a negative value and not for zero.
  if (f.state >= 0) info->flags |= ERRINFO_STATE, info->state = f.state;
  if (f.plugIn) info->flags |= ERRINFO_PLUGIN, info->plugIn = f.plugIn;
  if (!f.group.empty()) info->flags |= ERRINFO_ERRORTYPE, info->errorType = f.group.c_str();
  if (!f.message.empty()) info->flags |= ERRINFO_MESSAGE, info->message = f.message.c_str();
  return S_OK;
}

}  // namespace rtest

// The module frame of the test program: QVReportCommon's factory, so that the provider
// hands out its class factory in-process as the loaded module does.
#include "factory.h"
#include "objects/module.h"
QV_MODULE_FACTORY(CReportCommonFactory, kReportCommonModuleClsid)
