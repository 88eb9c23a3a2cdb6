// Plug-in nodes for the tests of the plug-in pages: a node of the plug-in tree with the
// switchable state, a module path, a class id and the kinds it claims to be.
#pragma once
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include <interfaces/proppage.h>
#include <win32/proppage.h>
#include "objects/guid.h"
#include "objects/node.h"
#include "objects/unk.h"

namespace qvtest {

enum FakeKind : unsigned {
  kPlugIn = 1,          // answers IPlugIn
  kSegments = 2,        // IProcessSegments
  kSingle = 4,          // ISingleProcessSegments
  kImport = 8,          // IImportFilter
  kWithPage = 0x10,     // IPropertyPage (GetPageInfo only)
  kValidate = 0x20,     // IPropertyValidate: valid as `valid` says
};

// The interfaces a test claims are answered with the plug-in part; the pages under test
// only ask for them and release them.
class FakePlugIn final : public bUnk, public biNode, public biOptional, public IPlugIn, public IPersist, public IPropertyPage,
                         public IPropertyValidate {
 public:
  // Inside the parentheses the names mean the parameters, not the members they set. A null clsid
  // leaves hasClsid false, so a query for IPersist is refused and the node passes for a plug-in
  // without a class id.
  FakePlugIn(const char16_t *name, const std::u16string &path, const CLSID *clsid, unsigned kinds = kPlugIn | kSegments)
      : path(path), kinds(kinds), hasClsid(clsid != nullptr), clsid(clsid ? *clsid : GUID_NULL) {
    if (name) SetElementName(name);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The class has several bases derived from IUnknown, so each cast must name the part that is
    // meant.
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElement)) *ppv = static_cast<IOptionalElement *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElementInfo)) *ppv = static_cast<IOptionalElementInfo *>(this);
    else if (IsEqualGuid(riid, IID_IPersist) && hasClsid) *ppv = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_IPlugIn) && (kinds & kPlugIn)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IProcessSegments) && (kinds & kSegments)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_ISingleProcessSegments) && (kinds & kSingle)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IImportFilter) && (kinds & kImport)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IPropertyPage) && (kinds & kWithPage)) *ppv = static_cast<IPropertyPage *>(this);
    else if (IsEqualGuid(riid, IID_IPropertyValidate) && (kinds & kValidate)) *ppv = static_cast<IPropertyValidate *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    // Reached only when a part was chosen above; the fallback to bUnk has already returned and so
    // is not counted twice.
    AddRef();
    return S_OK;
  }
  HRESULT GetFileName(IMalloc *allocator, WCHAR **name) override {
    // The copy comes from the caller's allocator and includes the closing zero; the caller frees
    // it there.
    if (!allocator || !name) return E_POINTER;
    *name = static_cast<WCHAR *>(allocator->Alloc((path.size() + 1) * sizeof(WCHAR)));
    if (!*name) return E_OUTOFMEMORY;
    std::copy(path.c_str(), path.c_str() + path.size() + 1, *name);
    return S_OK;
  }
  // IPlugIn
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *order) override { return order ? (*order = 0, S_OK) : E_POINTER; }
  // IPersist
  HRESULT GetClassID(CLSID *out) override { return out ? (*out = clsid, S_OK) : E_POINTER; }
  // IPropertyPage: only the page information.
  HRESULT SetPageSite(IPropertyPageSite *) override { return S_OK; }
  // Counts the call even when activateResult makes it fail, so a test can play a page that refuses
  // to open.
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return ++activations, activateResult; }
  HRESULT Deactivate() override { return S_OK; }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    if (!info) return E_POINTER;
    *info = PROPPAGEINFO{};
    info->cb = sizeof *info;
    // The caller owns this copy and frees it with CoTaskMemFree, as usual for property pages.
    info->pszTitle = TaskCopyOf(pageTitle);
    info->size = pageSize;
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT command) override { return shown = command, S_OK; }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

  // Converting to IUnknown directly would be ambiguous, so the way leads through one interface. No
  // reference is added for the caller.
  IUnknown *AsOptional() { return static_cast<IOptionalElement *>(this); }
  INode *AsNode() { return static_cast<INodeEx *>(this); }
  // IPropertyValidate
  HRESULT Validate() override { return valid ? S_OK : S_FALSE; }
  HRESULT GetHint(WCHAR **hint) override { return hint ? (*hint = nullptr, E_NOTIMPL) : E_POINTER; }
  HRESULT LoadValues() override { return S_OK; }
  HRESULT SaveValues() override { return S_OK; }
  bool valid = true;

  // S_FALSE is a success code too, so the result is compared with S_OK and not tested with
  // SUCCEEDED.
  bool Checked() { return IsChecked() == S_OK; }
  bool Enabled() { return IsEnabled() == S_OK; }
  // Calling it with one argument also enables the plug-in again: Set(false) gives one that is off
  // but can be switched, Set(false, false) one that is fixed off.
  void Set(bool checked, bool enabled = true) {
    Enable(enabled);
    Check(checked);
  }

  std::u16string path;
  std::u16string pageTitle = u"Page";
  SIZE pageSize{100, 40};
  HRESULT activateResult = S_OK;
  int activations = 0;
  // 99 is no SW_ command, so an untouched value shows that Show was not called.
  UINT shown = 99;

 private:
  static WCHAR *TaskCopyOf(const std::u16string &text) {
    auto *copy = static_cast<WCHAR *>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (copy) std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
  }
  unsigned kinds;
  bool hasClsid;
  CLSID clsid;
};

// A root node (not a plug-in) whose children are the given nodes; the root holds them.
class FakeRoot final : public bUnk, public biNode {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // Only the node interfaces are answered here. The root claims no plug-in or optional-element
    // interface of its own.
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) {
      *ppv = static_cast<INodeEx *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  INode *AsNode() { return static_cast<INodeEx *>(this); }
};

}  // namespace qvtest
