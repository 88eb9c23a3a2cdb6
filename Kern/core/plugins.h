// The plug-in host: module holders, plug-in nodes, the collection with its finders and
// enumerators, user plug-ins and their container.
#pragma once
#include <interfaces/plugin.h>
#include <interfaces/report.h>
#include "automation/dispatch.h"
#include "objects/instholder.h"
#include "objects/node.h"
#include "interfaces/treelist.h"
#include "windows/proppage.h"

// ---- module holders ----
// One plug-in module file. The module is never unloaded; when the last reference goes the
// holder forgets it, first letting an idle module clean up (DllCanUnloadNow answered
// S_OK, then DllCleanUp). A module that is not idle, or that was not idle right after
// loading ("kept"), is never asked to clean up: its objects live on.
class iModuleHolder final : public iInstanceHolder {
 public:
  iModuleHolder(HMODULE module, BOOL keep) : iInstanceHolder(module), keep(keep) {}
  ~iModuleHolder() override;
  BOOL Kept() const { return keep; }

 private:
  BOOL keep;
};

// Loads the module file of a full path (the current folder stays as it is) and hands out
// a holder with one reference. E_INVALIDARG for anything but an existing file; E_FAIL
// when it does not load or lacks DllGetClassObject. With keepLoaded, a module that was
// loaded before (the core itself, a plug-in in use) is kept: never asked to clean up.
HRESULT LoadModuleHolder(const WCHAR *path, iModuleHolder **out, BOOL keepLoaded = FALSE);

// ---- plug-in nodes ----
class iPlugInNode final : public bDispatch, public biNode, public biOptional {
 public:
  iPlugInNode();
  ~iPlugInNode() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT ValueOf(DISPPARAMS *params, VARIANT *result) override;

  // The node's element stands in for IOptionalElement's second slot: the module's path.
  HRESULT GetFileName(IMalloc *allocator, WCHAR **path) override;
  HRESULT GetParent(INode **node) override { return node ? E_NOTIMPL : E_POINTER; }
  HRESULT SetParent(INode *) override { return S_OK; }

  void SetObject(iModuleHolder *holder, IPlugIn *plugIn);
  // SetObject, then one node behind this one for every further plug-in the main object
  // links as its next siblings (only for plug-ins of a module).
  void Attach(iModuleHolder *holder, IPlugIn *plugIn);

  IPlugIn *PlugIn() const { return plugIn; }
  INode *AsNode() { return static_cast<INodeEx *>(this); }

 private:
  // The node's own members, reached through IPlugInNodeScript.
  class Script final : public IDispatchEx {
   public:
    explicit Script(iPlugInNode *node) : node(node) {}
    HRESULT QueryInterface(REFIID riid, void **ppv) override;
    ULONG AddRef() override { return node->AddRef(); }
    ULONG Release() override { return node->Release(); }
    HRESULT GetTypeInfoCount(UINT *count) override { return node->GetTypeInfoCount(count); }
    HRESULT GetTypeInfo(UINT i, LCID lcid, ITypeInfo **info) override { return node->GetTypeInfo(i, lcid, info); }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override {
      return node->GetIDsOfNames(riid, names, count, lcid, ids);
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *excep, UINT *argErr) override {
      return node->Invoke(id, riid, lcid, flags, params, result, excep, argErr);
    }
    HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override { return node->GetDispID(name, grfdex, id); }
    HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                     IServiceProvider *caller) override {
      return node->InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
    HRESULT DeleteMemberByName(BSTR name, DWORD grfdex) override { return node->DeleteMemberByName(name, grfdex); }
    HRESULT DeleteMemberByDispID(DISPID id) override { return node->DeleteMemberByDispID(id); }
    HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD *props) override {
      return node->GetMemberProperties(id, fetch, props);
    }
    HRESULT GetMemberName(DISPID id, BSTR *name) override { return node->GetMemberName(id, name); }
    HRESULT GetNextDispID(DWORD grfdex, DISPID id, DISPID *next) override {
      return node->GetNextDispID(grfdex, id, next);
    }
    HRESULT GetNameSpaceParent(IUnknown **parent) override { return node->GetNameSpaceParent(parent); }

   private:
    iPlugInNode *node;
  };

  HRESULT StateMember(int member, DISPPARAMS *params, VARIANT *result);

  Script script{this};
  IPlugIn *plugIn = nullptr;
  iModuleHolder *holder = nullptr;
};

// The kind of a plug-in: its kind name (names 1) or the deciding interface in braces;
// the empty text when it answers none of the kinds.
void PlugInKind(IUnknown *plugIn, bool names, String &out);

// ---- walks of the tree ----
// Collects, depth-first, every plug-in that answers the wanted interface (in mode 2 the
// second one when it lacks the first), with a flags byte (bit 0 checked, bit 1 enabled)
// and, when asked, its node. Everything collected holds one reference.
struct PlugInWalkResult {
  tArr<IUnknown *> items;
  tArr<BYTE> flags;
  tArr<INode *> nodes;
  ~PlugInWalkResult();
  void Clear();
};
HRESULT WalkFindNodes(INode *root, REFIID wanted, const IID *second, bool withNodes, PlugInWalkResult &result);

// ---- enumerators ----
// One family: the process-segments enumerator (every entry for Next; active when any
// flag is set) and the shared-data enumerator (Next is NextActive; active when checked).
class iEnumPlugIns : public bUnk,
                     public IEnumProcessSegments,
                     public IEnumShareDataActive,
                     public IEnumShareDataInactive,
                     public IEnumShareOptions {
 public:
  enum Kind { kProcessSegments, kShareData };
  explicit iEnumPlugIns(Kind kind) : kind(kind) {}
  ~iEnumPlugIns() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT Next(ULONG count, REFIID riid, void **out, ULONG *fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumProcessSegments **out) override;
  HRESULT Clone(IEnumShareData **out) override;
  HRESULT NextActive(ULONG count, REFIID riid, void **out, ULONG *fetched) override;
  HRESULT NextInactive(ULONG count, REFIID riid, void **out, ULONG *fetched) override;
  HRESULT FindByClassId(REFCLSID clsid, REFIID riid, void **out) override;

  // Takes over what a walk collected (appended after what is held).
  void Take(PlugInWalkResult &walk);

 private:
  enum Filter { kAll, kActive, kInactive };
  HRESULT Fetch(Filter filter, ULONG count, REFIID riid, void **out, ULONG *fetched);
  bool IsActive(UINT i) const;
  HRESULT CloneInto(REFIID riid, void **out);

  Kind kind;
  PlugInWalkResult entries;
  ULONG position = 0;
};

// ---- user plug-ins ----
// A plug-in the core makes for a name and class identifier that no module provides.
// Its page "userpi" (titled with its name) is never shown: IPropertyPage is refused.
class iPlugInUser final : public bUnk, public IPlugIn, public IUserDefinedError, public IPersist,
                          public IPlugInUserObject, public biPropertyPage {
 public:
  iPlugInUser() : biPropertyPage(u"userpi") {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  // IPlugIn and IHostDepends
  HRESULT SetHost(IUnknown *) override { return E_NOTIMPL; }
  HRESULT SetLanguage(LANGID) override { return E_NOTIMPL; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  HRESULT QueryHostInterface(REFIID, void **ppv) override;
  HRESULT GetText(int kind, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetText(int kind, const WCHAR *text, ULONG length) override;
  HRESULT GetClassID(CLSID *clsid) override;
  HRESULT IsNamed(const WCHAR *name) override;
  HRESULT HasClassId(const CLSID *clsid) override;
  HRESULT Init(const WCHAR *name, const CLSID *clsid) override;
  using IUserDefinedError::GetText;

  // ---- the page: no template, no controls; the title is the name ----
  bool Create(HWND) override { return false; }
  const DLGTEMPLATE *GetTemplate(DWORD *size) override {
    if (size) *size = 0;
    return nullptr;
  }
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int) override {
    if (buffer) buffer[0] = 0;
    return 0;
  }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}

 private:
  static bool SameName(const WCHAR *a, const WCHAR *b);
  String name;
  LONG weight = 1;
  CLSID classId{};
};

// The container of the user plug-ins: a plug-in whose children are their nodes, and the
// settings page "User defined errors" that edits each one's weighting in a two-column tree
// list (name, weighting) and keeps the weightings under "UserPlugins" in the settings.
QV_DEFINE_GUID(CLSID_iUserPlugIn, 0x353955C2, 0x6FA6, 0x4ADB, 0x93, 0xBC, 0x24, 0x36, 0x6A, 0x51, 0x2E, 0x6D);

class iUserPlugIn final : public bUnk,
                          public IPlugIn,
                          public biNode,
                          public IReport,
                          public IUserPlugInsCollection,
                          public IPersist,
                          public ITreeListDataW,
                          public biPropertyPage,
                          public biOptional {
 public:
  enum : UINT { kTemplate = 124, kTitleText = 1336, kNameText = 1337, kWeightText = 1516, kView = 101 };

  iUserPlugIn();
  ~iUserPlugIn() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  // IPlugIn and IHostDepends: the host is kept for the page.
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID) override { return E_NOTIMPL; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  // IReport: the list writes no report of its own; creating one does nothing.
  HRESULT GetFileExtension(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetOutputFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT WriteReport(IUnknown *, IStream *) override { return E_NOTIMPL; }
  HRESULT CreateReport(IUnknown *, const WCHAR *) override { return S_OK; }
  HRESULT ShowReport(HRESULT, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT FindByName(const WCHAR *name, IUnknown **out) override;
  HRESULT ReleaseAll() override;
  HRESULT GetClassID(CLSID *clsid) override;
  // INode: a child makes the page available.
  HRESULT AddChild(INode *node) override;
  // Each entry's walk in order; the list itself is not entered (its switch is the page's).
  HRESULT Walk(INodeWalk *walker) override;
  using biNode::GetParent;

  // ---- the tree list's data: column 0 the name, column 1 the (editable) weighting ----
  HRESULT GetSize(int *columns, int *items) override;
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT SetText(unsigned column, unsigned item, const WCHAR *text) override;
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override;
  HRESULT GetParent(unsigned, unsigned *) override { return E_NOTIMPL; }
  HRESULT GetTextColor(unsigned, unsigned, COLORREF *) override { return E_NOTIMPL; }
  HRESULT GetExtent(unsigned, unsigned, int[2]) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, unsigned, unsigned, const RECT *) override { return E_NOTIMPL; }
  using biOptional::GetText;
  using biOptional::SetText;

  // ---- the page ----
  HRESULT Validate() override { return S_OK; }
  HRESULT GetHint(WCHAR **) override { return E_NOTIMPL; }
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *msg) override;
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int) override {
    if (buffer) buffer[0] = 0;
    return 0;
  }
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND) override { ReleaseView(); }
  void OnNcDestroy() override;

  UINT Count() const;
  ITreeListView *View() const { return view; }

 private:
  // Entry i (no new reference), or null.
  INode *Entry(UINT index) const;
  IUserDefinedError *ErrorOf(INode *entry) const;  // with a reference, or null
  IUnknown *FindEntry(const WCHAR *name) const;    // the entry's error object, with a reference
  void ReleaseView();

  IMalloc *heap = nullptr;
  WCHAR *lastText = nullptr;
  ITreeListView *view = nullptr;
};

// ---- the collection ----
HRESULT CreatePlugInCollection(IUnknown *outer, REFIID riid, void **ppv);
