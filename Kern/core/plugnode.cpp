// Plug-in nodes: a plug-in's stand-in in the tree, with its state and script members.
#include "plugins.h"

#include <interfaces/checkrun.h>
#include <interfaces/profile.h>
#include "automation/dispargs.h"
#include "objects/alloc.h"
#include "objects/guid.h"
#include "objects/paths.h"

namespace {
// Builds the tree node that stands for one plug-in: the node holds the plug-in and its module
// holder, answers tree, state and script requests itself and passes other interface requests on to
// the plug-in. SetObject fills one node and takes the plug-in's own children as the node's; Attach
// does the same and adds sibling nodes for further plug-ins of the chain. Scripts reach the
// members in this list through InvokeEx, whose case numbers are the positions in it, so the two
// must change together.
constexpr const WCHAR *kNodeMembers = u"Name,Module,GUID,TypeOf,Enabled,Active,Visible,ErrorIDs,Object";

struct KindRow {
  const IID *iid;
  const WCHAR *name;
};
// The first row the plug-in answers decides its kind, so the order matters: IPlugIn stands last
// and yields Unknown only when none of the rows before it fits.
const KindRow kKinds[] = {
    {&IID_IProcessSegments, u"ProcessSegments"}, {&IID_IProcessFile, u"IProcessFile"},
    {&IID_IReport, u"Report"},                   {&IID_IImportFilter, u"ImportFilter"},
    {&IID_ILearnPlugins, u"LearnPlugins"},       {&IID_IExchangeData, u"ExchangeData"},
    {&IID_IPlugIn, u"Unknown"},
};

// The reference is released at once: the answer tells that the interface was there, and holds
// nothing.
bool Answers(IUnknown *object, REFIID riid) {
  IUnknown *p = nullptr;
  if (!object || FAILED(object->QueryInterface(riid, reinterpret_cast<void **>(&p))) || !p) return false;
  p->Release();
  return true;
}

// A plug-in's error identifiers for scripts: "length", "Translate" and numbered items.
class iPluginErrorIDs final : public bDispatch {
 public:
  explicit iPluginErrorIDs(IUnknown *plugIn) {
    if (!plugIn || FAILED(plugIn->QueryInterface(IID_IPluginInfo, reinterpret_cast<void **>(&info)))) {
      info = nullptr;
      return;
    }
    WCHAR buffer[256];
    // The count is found by trying indexes from 0 until one does not answer S_OK; InvokeEx accepts
    // item numbers below it.
    for (;;) {
      ULONG size = 256;
      if (info->GetErrorId(count, buffer, &size) != S_OK) break;
      ++count;
    }
  }
  ~iPluginErrorIDs() override { ReleaseInterface(info); }

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override {
    if (id && DispIdFromNumber(name, 23, id)  /* number + 26 */) return S_OK;
    return FindDispIDInList(name, grfdex, id, 0, u"length,Translate");
  }
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override {
    if (id == 3) return info ? VariantSetUInt(result, count) : VariantSetInt(result, 0);
    if (id == 4) return Translate(params, result);
    // Item identifiers start at 26: identifier 28 asks for error index 2, and with a count of 2 it
    // falls through to the base class.
    if (id >= 26 && static_cast<ULONG>(id - 26) < count) {
      if (!info) return VariantSetString(result, u"");
      WCHAR buffer[256];
      ULONG size = 256;
      if (info->GetErrorId(static_cast<ULONG>(id - 26), buffer, &size) != S_OK) return DISP_E_BADINDEX;
      // The length is held to 255, so an identifier that reports 256 or more is cut to the
      // buffer's usable part.
      return VariantSetStringLen(result, buffer, size < 256 ? size : 255);
    }
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  }
  HRESULT ValueOf(DISPPARAMS *, VARIANT *result) override { return VariantSetString(result, u""); }

 private:
  HRESULT Translate(DISPPARAMS *params, VARIANT *result) {
    String id;
    if (FAILED(GetDispArgText(0, params, id, u""))) return DISP_E_PARAMNOTOPTIONAL;
    WCHAR buffer[256];
    ULONG size = 256;
    if (!info || info->GetErrorText(id.Text(), buffer, &size) != S_OK) return VariantSetString(result, u"");
    return VariantSetStringLen(result, buffer, size < 256 ? size : 255);
  }

  IPluginInfo *info = nullptr;
  ULONG count = 0;
};
}  // namespace

void PlugInKind(IUnknown *plugIn, bool names, String &out) {
  out.PutText(0, u"", 0);
  for (const KindRow &row : kKinds) {
    if (!Answers(plugIn, *row.iid)) continue;
    if (names) {
      out.PutText(0, row.name, -1);
    } else {
      // A braced interface identifier takes 38 characters, plus the closing zero.
      WCHAR text[39];
      out.PutText(0, GuidToString(*row.iid, text, 39), -1);
    }
    return;
  }
}

iPlugInNode::iPlugInNode() = default;

iPlugInNode::~iPlugInNode() {
  // The children are the plug-in's own: only the reference goes, their chain stays.
  ReleaseInterface(firstChild);
  ReleaseInterface(plugIn);
  // The holder goes last: its final reference may let the module clean up, and by now the node has
  // let go of the plug-in's objects.
  if (holder) {
    iModuleHolder *h = holder;
    holder = nullptr;
    h->Release();
  }
}

// Who answers depends on the branch. IOptionalElement and its info come from the plug-in when it
// has them, else from the node; requests without a branch here, IUnknown and IDispatch among them,
// go to the plug-in, so the node's own script members need IPlugInNodeScript.
HRESULT iPlugInNode::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) {
    *ppv = static_cast<INodeEx *>(this);
  } else if (IsEqualGuid(riid, IID_IPlugIn)) {
    return plugIn ? plugIn->QueryInterface(riid, ppv) : E_NOINTERFACE;
  } else if (IsEqualGuid(riid, IID_IOptionalElement)) {
    if (plugIn && SUCCEEDED(plugIn->QueryInterface(riid, ppv))) return S_OK;
    *ppv = static_cast<IOptionalElement *>(this);
  } else if (IsEqualGuid(riid, IID_IOptionalElementInfo)) {
    if (plugIn && SUCCEEDED(plugIn->QueryInterface(riid, ppv))) return S_OK;
    *ppv = static_cast<IOptionalElementInfo *>(this);
  } else if (IsEqualGuid(riid, IID_IInstanceHolder) || IsEqualGuid(riid, IID_IInstanceFactory)) {
    return holder ? holder->QueryInterface(riid, ppv) : E_NOINTERFACE;
  } else if (IsEqualGuid(riid, IID_IPlugInNodeScript)) {
    *ppv = static_cast<IDispatchEx *>(&script);
  } else {
    return plugIn ? plugIn->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// The two dispatch interfaces are answered here because the node would hand them to the plug-in;
// the reference count is the node's.
HRESULT iPlugInNode::Script::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IDispatch) || IsEqualGuid(riid, IID_IDispatchEx)) {
    *ppv = static_cast<IDispatchEx *>(this);
    AddRef();
    return S_OK;
  }
  return node->QueryInterface(riid, ppv);
}

void iPlugInNode::SetObject(iModuleHolder *newHolder, IPlugIn *newPlugIn) {
  AssignInterface(plugIn, newPlugIn);
  // Taken before the old holder is released, so passing the same holder again cannot drop its last
  // reference in between.
  if (newHolder) newHolder->AddRef();
  iModuleHolder *old = holder;
  holder = newHolder;
  if (old) old->Release();
  Enable(TRUE);
  Check(TRUE);
  INode *own = nullptr;
  if (plugIn && SUCCEEDED(plugIn->QueryInterface(IID_INode, reinterpret_cast<void **>(&own))) && own) {
    INode *child = nullptr;
    // The reference from GetFirstChild stays with firstChild, which the destructor releases.
    if (own->GetFirstChild(&child) == S_OK && child) {
      ReleaseInterface(firstChild);
      firstChild = child;  // the plug-in's own children are the node's
    }
    own->Release();
  }
}

// Follows the plug-in's sibling chain and hangs a node behind the last one for each sibling that
// answers IPlugIn; others are stepped over. For a chain A, B, C where B is no plug-in, A gets this
// node and C the next one. A failed allocation ends the chain and keeps the nodes made so far.
void iPlugInNode::Attach(iModuleHolder *newHolder, IPlugIn *newPlugIn) {
  SetObject(newHolder, newPlugIn);
  if (!newHolder || !newPlugIn) return;
  INode *sibling = nullptr;
  if (FAILED(newPlugIn->QueryInterface(IID_INode, reinterpret_cast<void **>(&sibling))) || !sibling) return;
  iPlugInNode *last = this;
  for (;;) {
    INode *following = nullptr;
    if (sibling->GetNext(&following) != S_OK || !following) break;
    // The next sibling is fetched before the present one is released, so one reference is held
    // throughout the walk.
    sibling->Release();
    sibling = following;
    IPlugIn *further = nullptr;
    if (FAILED(sibling->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&further))) || !further) continue;
    iPlugInNode *node = nullptr;
    try {
      node = new iPlugInNode;
    } catch (...) {
      further->Release();
      break;
    }
    if (last->AddNext(node->AsNode()) == S_OK) {
      node->SetObject(newHolder, further);
      last = node;
    }
    node->Release();
    further->Release();
  }
  sibling->Release();
}

HRESULT iPlugInNode::GetFileName(IMalloc *allocator, WCHAR **path) {
  if (!allocator) return E_INVALIDARG;
  if (!path) return E_POINTER;
  *path = nullptr;
  if (!holder) return E_FAIL;
  return holder->GetFileName(allocator, path);
}

HRESULT iPlugInNode::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kNodeMembers);
}

// An argument sets the state first; the answer is then read back as 1 or 0, so a call without
// arguments just reads. The biOptional calls reach the node's own state, whatever the plug-in
// answers for IOptionalElement.
HRESULT iPlugInNode::StateMember(int member, DISPPARAMS *params, VARIANT *result) {
  bool set = params && params->cArgs > 0;
  BOOL on = GetDispArgInt(0, params, 1) != 0;
  HRESULT state = S_FALSE;
  switch (member) {
    case 4:
      if (set) biOptional::Enable(on);
      state = biOptional::IsEnabled();
      break;
    case 5:
      if (set) biOptional::Check(on);
      state = biOptional::IsChecked();
      break;
    default:
      if (set) biOptional::SetAvailable(on);
      state = biOptional::IsAvailable();
      break;
  }
  return VariantSetInt(result, state == S_OK ? 1 : 0);
}

HRESULT iPlugInNode::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                              EXCEPINFO *excep, IServiceProvider *caller) {
  int member = IndexFromDispId(id);
  if (member < 0 || member > 8) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  if (!result) return S_OK;
  try {
    switch (member) {
      case 0: {
        iMallocHeap *heap = new iMallocHeap;
        WCHAR *text = nullptr;
        HRESULT hr = biOptional::GetName(heap, &text);
        VariantSetString(result, SUCCEEDED(hr) ? text : u"");
        if (text) heap->Free(text);
        heap->Release();
        return S_OK;
      }
      case 1: {
        String title;
        if (holder) {
          iMallocHeap *heap = new iMallocHeap;
          WCHAR *path = nullptr;
          if (SUCCEEDED(holder->GetFileName(heap, &path)) && path) CopyFileTitle(path, title);
          if (path) heap->Free(path);
          heap->Release();
        }
        return VariantSetString(result, title.Text());
      }
      case 2: {
        IPersist *persist = nullptr;
        CLSID clsid;
        WCHAR text[39] = u"";
        if (plugIn && SUCCEEDED(plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)))) {
          if (persist->GetClassID(&clsid) == S_OK) GuidToString(clsid, text, 39);
          persist->Release();
        }
        return VariantSetString(result, text);
      }
      case 3: {
        String kind;
        // Argument 1 asks for the kind's name; another number gives the interface in braces.
        PlugInKind(plugIn, GetDispArgInt(0, params, 0) == 1, kind);
        return VariantSetString(result, kind.Text());
      }
      case 4:
      case 5:
      case 6:
        return StateMember(member, params, result);
      case 7: {
        iPluginErrorIDs *ids = new iPluginErrorIDs(plugIn);
        VariantSetDispatch(result, ids->AsDispatch());
        ids->Release();
        return S_OK;
      }
      default:
        return ValueOf(params, result);  // "Object": the plug-in's scripting face
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// A plug-in without IDispatch gives a null object rather than an error.
HRESULT iPlugInNode::ValueOf(DISPPARAMS *, VARIANT *result) {
  IDispatch *dispatch = nullptr;
  if (plugIn && SUCCEEDED(plugIn->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)))) {
    VariantSetDispatch(result, dispatch);
    dispatch->Release();
    return S_OK;
  }
  return VariantSetDispatch(result, nullptr);
}
