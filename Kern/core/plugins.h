// The plug-in host: module holders, plug-in nodes, the collection with its finders and
// enumerators, user plug-ins and their container.
#pragma once
#include <interfaces/plugin.h>
#include "automation/dispatch.h"
#include "objects/instholder.h"
#include "objects/node.h"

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
class iPlugInUser final : public bUnk, public IPlugIn, public IUserDefinedError, public IPersist,
                          public IPlugInUserObject, public IHostDepends {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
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

 private:
  static bool SameName(const WCHAR *a, const WCHAR *b);
  String name;
  LONG weight = 1;
  CLSID classId{};
};

// The container of the user plug-ins: a plug-in whose children are their nodes.
class iUserPlugIn final : public bUnk, public IPlugIn, public biNode, public IUserPlugInsCollection {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID) override { return E_NOTIMPL; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  HRESULT FindByName(const WCHAR *name, IUnknown **out) override;
  HRESULT ReleaseAll() override;
  ~iUserPlugIn() override;

 private:
  IUnknown *host = nullptr;
};

// ---- the collection ----
HRESULT CreatePlugInCollection(IUnknown *outer, REFIID riid, void **ppv);
