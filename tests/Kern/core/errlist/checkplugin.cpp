// A test check plug-in module: for every segment it reports one finding into the run's
// error list, with records of 96, 120, 132 and 192 bytes in turn, and a correction of
// the target of segment 1.
#include <win32/module.h>
#include "support/testcheck.h"

namespace {
constexpr CLSID kCheckClsid = {0x6A3C0E51, 0x2B7D, 0x4F80, {0x9C, 0x11, 0x52, 0xE4, 0x0B, 0x7A, 0x33, 0x19}};
// Chosen by segment index modulo 4, so segment 5 reports 120 bytes.
constexpr uint32_t kSizes[] = {96, 120, 132, 192};

class CTestCheck final : public bUnk, public qvtest::bTestCheck, public IPersist {
 public:
  CTestCheck() : bTestCheck(S_FALSE) {}  // no IProcessSegmentsInfo
  // Each cast selects the base whose method table the caller expects; the pointers of the three
  // interfaces may differ although the object is one.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IPlugIn)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_IProcessSegments)) *ppv = static_cast<IProcessSegments *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetClassID(CLSID *out) override {
    if (!out) return E_POINTER;
    *out = kCheckClsid;
    return S_OK;
  }

  HRESULT ProcessSegment(SEGMENT_DATA *data) override {
    // The finding needs a list to go to, and a smaller structure may lack the fields read below.
    if (!data || data->size < sizeof(SEGMENT_DATA) || !list) return E_INVALIDARG;
    ERROR_INFO info{};
    // The size is the one declared for this segment, not sizeof(info), so the receiver meets
    // records of different lengths.
    info.size = kSizes[data->index % 4];
    // Starts from all 24 low bits and removes those whose fields stay zero here. A field filled in
    // later needs its flag taken out of this list.
    info.flags = 0xFFFFFF & ~uint32_t(ERRINFO_IMPORTFILTER | ERRINFO_SOURCEFILE | ERRINFO_TARGETFILE |
                                      ERRINFO_ALLOCATOR | ERRINFO_SOURCEMARKS | ERRINFO_TARGETMARKS | ERRINFO_LIST);
    info.segment = static_cast<int32_t>(data->index);
    info.sourceStart = 0;
    info.sourceEnd = 1;
    info.targetStart = 1;
    // With a target of 4 characters the span is 1 to 4, which leaves out the first character.
    info.targetEnd = static_cast<int32_t>(data->targetLength);
    info.errorType = u"Tags";
    info.message = u"Tag missing";
    info.value = data->target;
    // Derived from the index so that findings can be told apart: segment 3 carries param 30 and,
    // below, group 1.
    info.param = static_cast<int32_t>(data->index) * 10;
    info.weight = 50;
    info.plugIn = static_cast<IPlugIn *>(this);
    info.externalMatch = 60;
    info.errorGroup = static_cast<int32_t>(data->index % 2);
    info.displayValue = u"<b>";
    info.errorId = u"1.6.1.8";
    info.aux1 = 0xFF;
    info.state = ErrorState::Potentially;
    info.matchFlags = 0x2;
    list->AddError(&info);
    // The correction follows the finding of the same segment and spans the target from 0 to its
    // full length, so the whole text is replaced.
    if (data->index == 1) {
      REPLACEMENT r{};
      r.size = sizeof(r);
      r.kind = REPLACE_TARGET;
      r.segment = 1;
      r.key1 = 0;
      r.key2 = static_cast<int32_t>(data->targetLength);
      r.text = u"zwei!";
      r.key3 = 3;
      list->AddReplacement(&r);
    }
    return S_OK;
  }
};
}  // namespace

// The class id is ignored. Only the two interface ids named here are accepted; even a request for
// IUnknown is refused.
QV_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IProcessSegments) && !IsEqualGuid(riid, IID_IPlugIn)) return E_NOINTERFACE;
  return CreateObject<CTestCheck>(riid, ppv);
}

QV_EXPORT HRESULT DllCanUnloadNow() { return GetModuleLockCount() == 0 ? S_OK : S_FALSE; }
