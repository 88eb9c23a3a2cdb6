// The plug-in collection: loading every module of the plug-in folder, the tree of
// plug-in nodes, its look-ups and its script members.
#include <algorithm>
#include <vector>
#include <win32/file.h>
#include <win32/nls.h>
#include <interfaces/checkrun.h>
#include <interfaces/profile.h>
#include "automation/dispargs.h"
#include "checkrun/procfilter.h"
#include "objects/guid.h"
#include "objects/paths.h"
#include "objects/strings.h"
#include "plugins.h"
#include "walks.h"

namespace {
// Builds a tree of plug-in nodes and answers searches, enumerations and script calls by walking
// it. LoadPlugIns puts in the built-in filter, then the container of plug-ins added by hand if
// there is one, then a node for each usable module of the folder. AddPlugIn works before and after
// that: earlier additions wait in the container, later ones are linked in at once. RemoveAll takes
// the tree down but keeps the filter and the container, so a new load can use them again.
constexpr const WCHAR *kCollectionMembers = u"GetCheck,GetReport,GetImport,GetLearn,NoUI,EnumAll,EnumIDs";

// The file names of the folder's "*.dll" entries that are files, in name order without
// regard to case (as the folder lists them on the system the files come from), so that
// plug-ins stand in the same order on every machine.
std::vector<std::u16string> ListModules(const String &folder) {
  std::vector<std::u16string> names;
  String pattern;
  pattern.PutText(0, folder.Text(), -1);
  int n = static_cast<int>(StrLenW(folder.Text()));
  // A separator goes in only where one is missing: "plug" has n = 4, so "/" lands at 4 and "*.dll"
  // at 5. An empty folder gets none, which leaves the search in the current directory.
  if (n > 0 && !IsPathSeparator(folder[n - 1])) pattern.PutText(n++, u"/", 1);
  pattern.PutText(n, u"*.dll", 5);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.Text(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Names that differ only in case compare equal in the first step, so the exact comparison
  // settles them: "A.dll" stands before "a.dll". Without it their order would depend on how the
  // folder was listed.
  std::sort(names.begin(), names.end(), [](const std::u16string &a, const std::u16string &b) {
    int c = CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE);
    if (c != CSTR_EQUAL) return c == CSTR_LESS_THAN;
    return a < b;
  });
  return names;
}

// The collection is itself the root node of the tree. It holds one reference each to the filter
// and the user container, apart from what their nodes hold, so both outlive a RemoveAll.
class iPlugInCollection final : public bDispatch,
                                public IPlugInCollection,
                                public IFindPlugin,
                                public IPluginFactory,
                                public biNode {
 public:
  iPlugInCollection() {
    try {
      filter = new iProcessFilter;
    } catch (...) {
      // The collection also works without its filter; the places that use the pointer test it for
      // null.
      filter = nullptr;
    }
  }
  ~iPlugInCollection() override {
    // The tree goes first, while the filter and the user container its nodes were given are still
    // held here.
    RemoveAll();
    if (users) users->Release();
    if (filter) static_cast<IPlugIn *>(filter)->Release();
  }

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IPlugInCollection)) {
      *ppv = static_cast<IPlugInCollection *>(this);
    } else if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) {
      *ppv = static_cast<INodeEx *>(this);
    } else if (IsEqualGuid(riid, IID_IFindPlugin)) {
      *ppv = static_cast<IFindPlugin *>(this);
    } else if (IsEqualGuid(riid, IID_IPluginFactory)) {
      *ppv = static_cast<IPluginFactory *>(this);
    } else if (IsEqualGuid(riid, IID_IUserPlugInsCollection)) {
      // The answer comes from a separate object that counts the reference itself, so this returns
      // before the AddRef below. Until the first AddPlugIn there is no container and the interface
      // is refused.
      return users ? users->QueryInterface(riid, ppv) : E_NOINTERFACE;
    } else if (IsEqualGuid(riid, IID_IProcessSegments) || IsEqualGuid(riid, IID_IProcessFilter) ||
               IsEqualGuid(riid, IID_IProcessFilterOptions)) {
      return filter ? filter->QueryInterface(riid, ppv) : E_NOINTERFACE;
    } else {
      return bDispatch::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  // Several bases declare these two methods; the overrides lead them all to the single count in
  // bDispatch.
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IPlugInCollection ----
  HRESULT LoadPlugIns(const WCHAR *folderPath, IUnknown *host) override {
    try {
      // A second call with a tree in place changes nothing and still succeeds; loading afresh
      // needs RemoveAll first.
      if (firstChild) return S_OK;
      loaded = true;
      if (filter) AddBuiltIn(static_cast<IPlugIn *>(filter), host);
      if (users) usersNode = AddBuiltIn(static_cast<IPlugIn *>(users), host);
      String folder;
      folder.PutText(0, folderPath ? folderPath : u"", -1);
      // A module that cannot be loaded is passed over and does not end the loop or change the
      // result.
      for (const std::u16string &name : ListModules(folder)) LoadModule(folder, name, host);
      // Waits for the last module, so that a reload started here finds the finished tree.
      NotifyProfile(host);
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  HRESULT RemoveAll() override {
    // The pointer is only borrowed from the tree, so it must be cleared before the chain that
    // holds the node is released.
    usersNode = nullptr;
    loaded = false;
    ReleaseNodeChain(firstChild);
    ReleaseNodeChain(next);
    return S_OK;
  }

  HRESULT EnumShareData(IEnumShareData **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
      iEnumPlugIns *enumerator = new iEnumPlugIns(iEnumPlugIns::kShareData);
      PlugInWalkResult walk;
      WalkChildren(AsNode(), walk);
      if (users && !usersNode) WalkChildren(static_cast<INodeEx *>(users), walk);  // not loaded yet
      enumerator->Take(walk);
      HRESULT hr = enumerator->QueryInterface(IID_IEnumShareData, reinterpret_cast<void **>(out));
      // Gives up the creation reference: after a successful query the caller's is left, after a
      // failed one the enumerator goes away here.
      enumerator->Release();
      return hr;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  HRESULT EnumProcessSegments(IEnumProcessSegments **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
      iEnumPlugIns *enumerator = new iEnumPlugIns(iEnumPlugIns::kProcessSegments);
      PlugInWalkResult walk;
      // Walks the tree alone: a plug-in added before LoadPlugIns shows up here only once the user
      // container has its node, while EnumShareData looks into the container directly.
      WalkFindNodes(AsNode(), IID_IProcessSegments, &IID_IProcessFile, false, walk);
      enumerator->Take(walk);
      HRESULT hr = enumerator->QueryInterface(IID_IEnumProcessSegments, reinterpret_cast<void **>(out));
      enumerator->Release();
      return hr;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  HRESULT AddPlugIn(IUnknown *object, IUnknown *host) override {
    try {
      // The container is made even when the object then turns out to be no plug-in, which leaves
      // it empty; LinkUsers deals with that case.
      if (!users) users = new iUserPlugIn;
      IPlugIn *plugIn = nullptr;
      if (!object || FAILED(object->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugIn))) || !plugIn)
        return S_OK;
      iPlugInNode *node = new iPlugInNode;
      // The host is set before the node gets the plug-in and before the tree can reach it.
      plugIn->SetHost(host);
      node->SetObject(nullptr, plugIn);
      node->SetMandatory(TRUE);
      node->Check(TRUE);
      users->AddChild(node->AsNode());
      node->Release();
      plugIn->Release();
      // Before the loading nothing is linked, because LoadPlugIns puts the whole container into
      // the tree itself.
      if (loaded) LinkUsers(host);
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  // ---- IFindPlugin, IPluginFactory ----
  HRESULT Find(const IID *const *iids, ULONG count, const CLSID *clsid, IUnknown **out) override {
    return FindInTree(AsNode(), iids, count, clsid, false, out);
  }
  HRESULT FindActive(const IID *const *iids, ULONG count, const CLSID *clsid, IUnknown **out) override {
    return FindInTree(AsNode(), iids, count, clsid, true, out);
  }

  HRESULT CreatePlugIn(REFCLSID clsid, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    try {
      static const IID *const kPlugIn[] = {&IID_IPlugIn};
      iFindWalk *finder = new iFindWalk(kPlugIn, 1, &clsid, false);
      Walk(finder);
      // The finder was given the address of the caller's class id, which need not be valid after
      // this call.
      finder->ForgetRequest();
      // Stays the answer when no node has the class id, when the node is no instance factory and
      // when the factory fails.
      HRESULT hr = E_NOINTERFACE;
      IInstanceFactory *factory = nullptr;
      if (finder->Results().nodes.Count() > 0 &&
          SUCCEEDED(finder->Results().nodes[0]->QueryInterface(IID_IInstanceFactory,
                                                               reinterpret_cast<void **>(&factory)))) {
        IPlugIn *plugIn = nullptr;
        // Makes a new instance instead of handing out the one in the tree. It gets no host and no
        // node here, so the caller alone decides how long it lives.
        if (SUCCEEDED(factory->CreateInstance(IID_IPlugIn, reinterpret_cast<void **>(&plugIn))) && plugIn) {
          hr = plugIn->QueryInterface(riid, ppv);
          plugIn->Release();
        }
        factory->Release();
      }
      finder->Release();
      return hr;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override {
    return FindDispIDInList(name, grfdex, id, 0, kCollectionMembers);
  }

  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override {
    static const IID *const kKindOf[] = {&IID_IProcessSegments, &IID_IReport, &IID_IImportFilter, &IID_ILearnPlugins};
    // The index is the name's place in kCollectionMembers: 0 to 3 also select from kKindOf, so
    // GetLearn, number 3, looks for IID_ILearnPlugins. Both lists must keep the same order, and
    // the numbers tested below must follow any change.
    int member = IndexFromDispId(id);
    try {
      if (member >= 0 && member <= 3) {
        if (!(flags & DISPATCH_METHOD)) return DISP_E_BADCALLEE;
        // Without a result variable the search is left out altogether, and with it the switching
        // on of the plug-in.
        return result ? FindPlugInByClassId(*kKindOf[member], params, result) : S_OK;
      }
      if (member == 4) {
        // NoUI(0) clears the flag, NoUI(5) sets it and answers 1; without an argument the flag is
        // only read.
        if (params && params->cArgs > 0) noUI = GetDispArgInt(0, params, 1) != 0;
        return VariantSetInt(result, noUI ? 1 : 0);
      }
      if (member == 5 || member == 6) return EnumMember(member == 6, params, result);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  }

 private:
  INode *AsNode() { return static_cast<INodeEx *>(this); }

  // The plug-ins under `parent`, each child with everything below it; the user container
  // stands for its children, not for itself.
  void WalkChildren(INode *parent, PlugInWalkResult &walk) {
    INode *child = nullptr;
    // Anything but S_OK counts as the end of the chain, whatever was written to the pointer.
    if (parent->GetFirstChild(&child) != S_OK) child = nullptr;
    while (child) {
      if (usersNode && child == usersNode->AsNode())
        WalkChildren(child, walk);
      else
        WalkOne(child, walk);
      // The following node is fetched while the child is still held, since the release may be the
      // last one.
      INode *following = nullptr;
      if (child->GetNext(&following) != S_OK) following = nullptr;
      child->Release();
      child = following;
    }
  }

  // A plug-in added after the loading: the user container joins the tree now, or, put
  // there while it was empty, takes up its children, so that runs and walks see the plug-in.
  void LinkUsers(IUnknown *host) {
    if (!usersNode) {
      usersNode = AddBuiltIn(static_cast<IPlugIn *>(users), host);
      return;
    }
    INode *first = nullptr;
    // The child is wanted only as proof that the node has already taken up the container's
    // children, so its reference is given back at once.
    if (usersNode->GetFirstChild(&first) == S_OK && first) {
      first->Release();
      return;
    }
    // Reached when the container was empty at load time, for instance after AddPlugIn with a null
    // object: its node has no children yet, and setting the object again lets it take up the new
    // one.
    usersNode->SetObject(nullptr, static_cast<IPlugIn *>(users));
  }

  static void WalkOne(INode *node, PlugInWalkResult &walk) {
    // A single node and everything below it, not its siblings.
    PlugInWalkResult part;
    WalkFindNodes(node, IID_IPlugIn, nullptr, true, part);
    for (UINT i = 0; i < part.items.Count(); ++i) {
      // The three lists run in parallel: one index means the same plug-in in each, so they must
      // grow together.
      walk.items.Add(part.items[i]);
      walk.flags.Add(part.flags[i]);
      walk.nodes.Add(part.nodes[i]);
    }
    // The entries now stand in walk; part is emptied so that they are not held in two places.
    part.items.RemoveAll();
    part.flags.RemoveAll();
    part.nodes.RemoveAll();
  }

  // The node made for the object (the tree holds it), or null.
  iPlugInNode *AddBuiltIn(IUnknown *object, IUnknown *host) {
    IPlugIn *plugIn = nullptr;
    if (FAILED(object->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugIn))) || !plugIn) return nullptr;
    iPlugInNode *node = new iPlugInNode;
    plugIn->SetHost(host);
    node->SetObject(nullptr, plugIn);
    node->SetAvailable(FALSE);
    const bool added = AddChild(node->AsNode()) == S_OK;
    // From here on only the tree keeps the node alive, which is why the pointer is returned just
    // when AddChild succeeded.
    node->Release();
    plugIn->Release();
    return added ? node : nullptr;
  }

  void LoadModule(const String &folder, const std::u16string &name, IUnknown *host) {
    String path;
    path.PutText(0, folder.Text(), -1);
    int n = static_cast<int>(StrLenW(folder.Text()));
    if (n > 0 && !IsPathSeparator(folder[n - 1])) path.PutText(n++, u"/", 1);
    path.PutText(n, name.c_str(), static_cast<int>(name.size()));
    iModuleHolder *holder = nullptr;
    if (FAILED(LoadModuleHolder(path.Text(), &holder))) return;
    IPlugIn *plugIn = nullptr;
    if (SUCCEEDED(holder->CreateInstance(IID_IPlugIn, reinterpret_cast<void **>(&plugIn))) && plugIn) {
      iPlugInNode *node = nullptr;
      // Caught here and not in LoadPlugIns, so that the plug-in and the holder are still released
      // and the next modules still get their turn.
      try {
        node = new iPlugInNode;
      } catch (...) {
        node = nullptr;
      }
      if (node) {
        plugIn->SetHost(host);
        // Unlike a built-in object, this one has its code in the module, so the node receives the
        // holder along with it.
        node->Attach(holder, plugIn);
        AddChild(node->AsNode());
        node->Release();
      }
      plugIn->Release();
    }
    holder->Release();  // the loading reference: a module without plug-ins is let go here
  }

  static void NotifyProfile(IUnknown *host) {
    if (!host) return;
    IUnknown *profile = nullptr;
    // A host without a profile is normal and simply means that there is nobody to tell.
    if (FAILED(host->QueryInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) || !profile) return;
    IInternalDataChange *change = nullptr;
    if (SUCCEEDED(profile->QueryInterface(IID_IInternalDataChange, reinterpret_cast<void **>(&change))) && change) {
      change->Reload(nullptr, host);
      change->Release();
    }
    profile->Release();
  }

  HRESULT FindPlugInByClassId(REFIID kind, DISPPARAMS *params, VARIANT *result) {
    String text;
    if (FAILED(GetDispArgText(0, params, text, u""))) return E_FAIL;
    GUID clsid{};
    ParseGuid(text.Text(), clsid);
    // Activation is the default: GetCheck(id) also switches the plug-in on, GetCheck(id, 0) only
    // looks it up.
    BOOL activate = GetDispArgInt(1, params, 1) != 0;
    VariantInit(result);
    // A class id that matches nothing is no error: the script gets null and the call returns S_OK.
    result->vt = VT_NULL;
    PlugInWalkResult walk;
    WalkFindNodes(AsNode(), kind, nullptr, true, walk);
    for (UINT i = 0; i < walk.items.Count(); ++i) {
      IPersist *persist = nullptr;
      CLSID own;
      bool same = SUCCEEDED(walk.items[i]->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) &&
                  persist && persist->GetClassID(&own) == S_OK && IsEqualGuid(own, clsid);
      if (persist) persist->Release();
      IDispatch *dispatch = nullptr;
      // A plug-in with the right class id but no script interface is passed over, and the search
      // goes on behind it.
      if (!same || FAILED(walk.items[i]->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))) ||
          !dispatch)
        continue;
      if (activate && i < walk.nodes.Count()) {
        IOptionalElement *element = nullptr;
        if (SUCCEEDED(walk.nodes[i]->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element)))) {
          element->Enable(TRUE);
          element->Check(TRUE);
          element->Release();
        }
      }
      result->vt = VT_DISPATCH;
      // The reference from the query passes to the result, so it is not released here; the
      // script's variable gives it back.
      result->pdispVal = dispatch;
      break;
    }
    return S_OK;
  }

  HRESULT EnumMember(bool ids, DISPPARAMS *params, VARIANT *result) {
    if (!result) return E_FAIL;
    PlugInWalkResult walk;
    HRESULT walked = WalkFindNodes(AsNode(), IID_IPlugIn, nullptr, true, walk);
    // Without an argument both members answer the number of plug-ins, which a script needs for its
    // loop over the indexes.
    if (!params || params->cArgs == 0)
      return VariantSetUInt(result, SUCCEEDED(walked) ? walk.items.Count() : 0);
    // A negative index turns into a huge one, -1 into 4294967295, so the single test against the
    // count refuses it too.
    UINT index = static_cast<UINT>(GetDispArgInt(0, params, 0));
    if (FAILED(walked) || index >= walk.nodes.Count()) return VariantSetDispatch(result, nullptr);
    if (!ids) {
      IDispatch *script = nullptr;
      if (FAILED(walk.nodes[index]->QueryInterface(IID_IPlugInNodeScript, reinterpret_cast<void **>(&script))))
        return VariantSetDispatch(result, nullptr);
      VariantSetDispatch(result, script);
      script->Release();
      return S_OK;
    }
    // Room for the 38 characters of a class id in braces and the closing zero. The text stays
    // empty when the node gives no class id.
    WCHAR text[39] = u"";
    IPersist *persist = nullptr;
    CLSID clsid;
    if (SUCCEEDED(walk.nodes[index]->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
      if (persist->GetClassID(&clsid) == S_OK) GuidToString(clsid, text, 39);
      persist->Release();
    }
    return VariantSetString(result, text);
  }

  iProcessFilter *filter = nullptr;  // the built-in segment filter, made with the collection
  iUserPlugIn *users = nullptr;
  iPlugInNode *usersNode = nullptr;  // the user container's node in the tree, held by the tree
  // Tells AddPlugIn whether to link at once. The tree itself would not show it, since a load
  // without any plug-in leaves it empty.
  bool loaded = false;
  bool noUI = false;
};
}  // namespace

// Makes a new collection with each successful call; it cannot be part of an outer object, so a
// non-null outer is refused with *ppv already null.
HRESULT CreatePlugInCollection(IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return CreateObject<iPlugInCollection>(riid, ppv);
}
