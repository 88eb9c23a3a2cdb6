// Test modules of the editor's import-filter list, one source, one variant per module:
//   'A', 'B' import filters with the same score for "*.edtest" files and their own class ids
//   'N' a plug-in that is no import filter; asking it for its plug-in object leaves the
//       module busy until DllCleanUp
#include <atomic>
#include <cstring>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include "objects/strings.h"
#include "objects/unk.h"
#include "testfilter.h"

namespace {
// Builds a small plug-in module whose variant is picked at compile time by the character in
// QV_TEST_EDITFILTER. DllGetClassObject hands out a new plug-in object for each accepted request,
// made by the variant's MakePlugIn, and not a class factory. Constructors and destructors keep the
// count of living objects; together with the busy flag it decides the answer of DllCanUnloadNow.
// Tests read the counters through the two exports at the end.
std::atomic<LONG> g_live{0};
// Indexed by the kEditFilter constants in testfilter.h that the tests use too.
std::atomic<int> g_calls[kEditFilterCallCount];
bool g_busy = false;

#if QV_TEST_EDITFILTER == 'A' || QV_TEST_EDITFILTER == 'B'
const CLSID &OwnClass() { return QV_TEST_EDITFILTER == 'A' ? kEditFilterClsidA : kEditFilterClsidB; }

class CTestFilter final : public bUnk, public IPlugIn, public IPersist, public IImportFilter {
 public:
  CTestFilter() { ++g_live; }
  ~CTestFilter() override { --g_live; }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Each cast picks the base part that belongs to the interface asked for. The bases lie at
    // different addresses, so storing the bare object pointer would give callers the wrong method
    // table.
    if (IsEqualGuid(riid, IID_IPlugIn)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_IImportFilter)) *ppv = static_cast<IImportFilter *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return E_NOTIMPL; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  HRESULT GetClassID(CLSID *out) override {
    if (!out) return E_POINTER;
    *out = OwnClass();
    return S_OK;
  }
  HRESULT CanOpen(const WCHAR *path, LONG *score) override {
    size_t n = path ? StrLenW(path) : 0;
    static const WCHAR ending[] = u".edtest";
    size_t e = sizeof(ending) / sizeof(WCHAR) - 1;
    // The length test comes first, or the pointer would start before the text. "/d/a.edtest" has
    // 11 characters and the ending 7, so the comparison starts at index 4. A null path counts as
    // length 0 and is declined; the comparison is case-sensitive, and a declined path leaves the
    // score unwritten.
    if (n < e || std::memcmp(path + n - e, ending, e * sizeof(WCHAR)) != 0) return S_FALSE;
    *score = 50;
    return S_OK;
  }
  HRESULT BeginProcessing(IUnknown *, IProgress *) override { return S_OK; }
  HRESULT EndProcessing(IProgress *) override { return S_OK; }
  HRESULT Open(const WCHAR *, IProgress *) override { return S_OK; }
  HRESULT Close() override { return S_OK; }
  HRESULT GetLanguages(IUnknown *, LCID *source, LCID *target) override {
    *source = 0x409;
    *target = 0x407;
    return S_OK;
  }
  HRESULT SetParsers(IParseTable *, IParseTable *) override { return S_OK; }
  HRESULT SetLanguages(LCID, LCID) override { return S_OK; }
  HRESULT GetSegmentCount(ULONG *count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetSegment(ULONG, IMalloc *, WCHAR **, DWORD **, WCHAR **, DWORD **) override { return S_FALSE; }
  HRESULT GetSettingsPage(IPropertyPage **) override { return E_NOTIMPL; }
  // "Test A files|*.edtest||" with zeros for the bars, its length given.
  HRESULT GetFileFilter(IMalloc *malloc, WCHAR **text, ULONG *length, LONG *) override {
    static const WCHAR filter[] = u"Test X files\0*.edtest\0\0";
    // Counts the zeros inside the text, which a string length function would stop at: 12 + 1 + 8 +
    // 2 = 23. The copy takes one more for the closing zero. The variant letter then replaces the X
    // at index 5 of the copy, and the caller frees it with the allocator it passed in.
    ULONG n = sizeof(filter) / sizeof(WCHAR) - 1;
    *text = static_cast<WCHAR *>(malloc->Alloc((n + 1) * sizeof(WCHAR)));
    std::memcpy(*text, filter, (n + 1) * sizeof(WCHAR));
    (*text)[5] = QV_TEST_EDITFILTER;
    *length = n;
    return S_OK;
  }
  HRESULT IsOpenFile(const WCHAR *) override { return S_FALSE; }
};

HRESULT MakePlugIn(void **ppv) {
  auto *filter = new CTestFilter;
  HRESULT hr = filter->QueryInterface(IID_IPlugIn, ppv);
  // Drops the reference held since creation, so the caller's is the only one left. Had the query
  // failed, this would destroy the object.
  filter->Release();
  return hr;
}
#else
class CTestPlugIn final : public bUnk, public IPlugIn {
 public:
  CTestPlugIn() { ++g_live; }
  ~CTestPlugIn() override { --g_live; }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IPlugIn)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IPlugIn *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return E_NOTIMPL; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
};

HRESULT MakePlugIn(void **ppv) {
  // Separate from the count of living objects: releasing the plug-in does not make the module idle
  // again, only DllCleanUp does.
  g_busy = true;  // the module keeps something alive from now on, until it cleans up
  auto *plugin = new CTestPlugIn;
  HRESULT hr = plugin->QueryInterface(IID_IPlugIn, ppv);
  plugin->Release();
  return hr;
}
#endif
}  // namespace

QV_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The class id is ignored, but the interface must be IPlugIn itself; even IUnknown is refused,
  // with the result already set to null.
  if (!IsEqualGuid(riid, IID_IPlugIn)) return E_NOINTERFACE;
  return MakePlugIn(ppv);
}

QV_EXPORT HRESULT DllCanUnloadNow() {
  // Counted whatever the answer is, so tests see that the question was asked.
  ++g_calls[kEditFilterCanUnloadNow];
  return g_live.load() == 0 && !g_busy ? S_OK : S_FALSE;
}

QV_EXPORT HRESULT DllCleanUp() {
  ++g_calls[kEditFilterCleanUp];
  // Clears the flag only. Objects still alive go on keeping DllCanUnloadNow at S_FALSE.
  g_busy = false;
  return S_OK;
}

QV_EXPORT int TestEditFilterCalls(int which) {
  // An index out of range gives -1, which cannot be mistaken for a count of zero.
  return which >= 0 && which < kEditFilterCallCount ? g_calls[which].load() : -1;
}
QV_EXPORT LONG TestEditFilterLive() { return g_live.load(); }
