// A check plug-in for the program settings run: a check with a page title, which records
// the interface languages it is given.
#include <interfaces/checkrun.h>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include <win32/proppage.h>
#include "objects/node.h"
#include "objects/unk.h"

namespace {
constexpr CLSID kSettingsCheckClsid = {0x5E7B2D10, 0x3A4C, 0x4F6E, {0x8B, 0x21, 0x90, 0x5A, 0x6C, 0x7D, 0x8E, 0x01}};
LANGID g_language = 0;
int g_languageCalls = 0;

// The recorded language lives in module globals, not in the object, so QvSettingsCheckLanguage can
// read it without holding an instance. All instances in the module share one language and one
// count, and neither is reset.
class CSettingsCheck final : public bUnk, public IPlugIn, public IProcessSegments, public IPropertyPage,
                             public IPersist, public biNode {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Each interface is a separate base with its own pointer, so the cast must name the interface
    // asked for. INode and INodeEx share one branch because INodeEx also serves as the INode
    // pointer.
    if (IsEqualGuid(riid, IID_IPlugIn)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IProcessSegments)) *ppv = static_cast<IProcessSegments *>(this);
    else if (IsEqualGuid(riid, IID_IPropertyPage)) *ppv = static_cast<IPropertyPage *>(this);
    else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID language) override {
    g_language = language;
    // Counted apart from the value, so a repeated call with the same language can still be told
    // from a single one.
    ++g_languageCalls;
    return S_OK;
  }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  HRESULT GetClassID(CLSID *clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = kSettingsCheckClsid;
    return S_OK;
  }
  HRESULT SetLanguages(IParseTable *, IParseTable *) override { return S_OK; }
  HRESULT ProcessSegment(SEGMENT_DATA *) override { return S_OK; }
  HRESULT CheckSegment(SEGMENT_DATA *, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  HRESULT BeginFile(IErrorList *, IProgress *) override { return S_FALSE; }
  HRESULT EndFile(IProgress *) override { return S_OK; }
  HRESULT BeginRun(IErrorList *, IProgress *) override { return S_OK; }
  HRESULT EndRun(IProgress *) override { return S_OK; }
  // IPropertyPage: only the title is asked.
  HRESULT SetPageSite(IPropertyPageSite *) override { return E_NOTIMPL; }
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return E_NOTIMPL; }
  HRESULT Deactivate() override { return S_OK; }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    if (!info) return E_POINTER;
    static const char16_t title[] = u"Settings test check";
    // sizeof counts bytes and includes the terminator: 19 characters plus one make 20 units, so 40
    // bytes are allocated and 40 / 2 = 20 units copied. The string comes from CoTaskMemAlloc
    // because the caller frees it with CoTaskMemFree.
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(title)));
    if (info->pszTitle) std::char_traits<char16_t>::copy(info->pszTitle, title, sizeof(title) / 2);
    info->dwHelpContext = 0;
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT) override { return E_NOTIMPL; }
  HRESULT Move(LPCRECT) override { return E_NOTIMPL; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
};
}  // namespace

// The class id is ignored and no class factory is involved: the caller gets a new check directly,
// along with the reference it was created with.
QV_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Even a request for IClassFactory ends here, so the normal COM creation path through a factory
  // does not work with this module.
  if (!IsEqualGuid(riid, IID_IPlugIn)) return E_NOINTERFACE;
  *ppv = static_cast<IPlugIn *>(new CSettingsCheck);
  return S_OK;
}

// An unload also discards the recorded language and count, so they have to be read while the
// module is still loaded.
QV_EXPORT HRESULT DllCanUnloadNow() { return GetModuleLockCount() == 0 ? S_OK : S_FALSE; }

// The last language given and how many times one was.
QV_EXPORT int QvSettingsCheckLanguage(int *calls) {
  // The count pointer may be null. The language is 0 until the first SetLanguage call, so the
  // count is what tells "never given" from "given as 0".
  if (calls) *calls = g_languageCalls;
  return g_language;
}
