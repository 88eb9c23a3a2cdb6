// The project settings tree: its nodes, its branches by user mode and wizard, the common
// report node and the version check.
#include "settings/projecttree.h"

#include <new>
#include <interfaces/checkrun.h>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include <interfaces/report.h>
#include <interfaces/tools.h>
#include <win32/proppage.h>
#include "coretexts.h"
#include "format/printparam.h"
#include "lang/multilang.h"
#include "objects/guid.h"
#include "settings/listpages.h"
#include "trace/logwrite.h"
#include "windows/filehelpers.h"
#include "objects/ask.h"

// Builds the project settings tree by wrapping pages and plug-ins in nodes and hanging them below
// the documents page. Filters come first, then the list pages, then the remaining plug-ins under
// the list page of their kind, so the list pages must exist before that last sorting. A wrapper
// passes questions about its options to the node it was made from, so tree and plug-in collection
// share one set of flags. The version check is a separate walk that reads recorded and current
// versions through those same interfaces.
HRESULT CreateCommonReportPage(REFIID riid, void **out);

namespace {
bool Answers(IUnknown *object, REFIID riid) {
  IUnknown *p = nullptr;
  if (!object || FAILED(object->QueryInterface(riid, reinterpret_cast<void **>(&p))) || !p) return false;
  p->Release();
  return true;
}

// Whether both pointers are interfaces of one object.
bool SameObject(IUnknown *a, IUnknown *b) {
  // Two null pointers count as the same object here.
  if (a == b) return true;
  IUnknown *x = Ask<IUnknown>(a, IID_IUnknown), *y = Ask<IUnknown>(b, IID_IUnknown);
  // The test of x keeps two failed queries, both null, from passing as one object.
  bool same = x && x == y;
  if (x) x->Release();
  if (y) y->Release();
  return same;
}

// Builds the children of a settings-tree node from the property pages below the object.
class iWalkBuildPlugIns final : public bUnk, public INodeWalk {
 public:
  // The walked node is counted for the life of the walk, because Enter compares each visited node
  // with it.
  iWalkBuildPlugIns(INode *building, INode *walked) : building(building), walked(walked) {
    if (walked) walked->AddRef();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_INodeWalk)) {
      *ppv = static_cast<INodeWalk *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override {
    // The starting node is not a child of itself: 0 lets the walk go on into its children, while 1
    // keeps it out of the subtree of the node just visited.
    if (SameObject(node, walked)) return 0;
    if (!Answers(node, IID_IPropertyPage)) return 1;
    INode *child = nullptr;
    // The new node's constructor starts its own walk over this node, so deeper levels are built by
    // recursion. Going into the children from here as well would add them a second time, one level
    // too high.
    if (CreatePlugInsNode(node, node, &child) == S_OK) {
      building->AddChild(child);
      // The creation reference is given up; from here on the tree keeps the child.
      child->Release();
    }
    return 1;
  }
  HRESULT Leave(INode *) override { return S_OK; }

 private:
  ~iWalkBuildPlugIns() override {
    if (walked) walked->Release();
  }
  INode *building;  // not counted: the node under construction
  INode *walked;
};

// The first plug-in below the collection that answers ICommonReportExchange.
class tWalkFind final : public INodeWalk {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_INodeWalk) && !IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  // The count starts at 1, so the creator owns the walk and ends it with a single Release.
  ULONG AddRef() override { return ++count; }
  ULONG Release() override {
    ULONG n = --count;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Enter(INode *node) override {
    // After the first hit the remaining visits change nothing and skip their subtrees.
    if (plugIn) return 1;
    if (!Answers(node, IID_ICommonReportExchange)) return 0;
    // A node that answers the report interface but not IPlugIn does not end the search; its
    // children are still looked at.
    if (IPlugIn *p = Ask<IPlugIn>(node, IID_IPlugIn)) {
      plugIn = p;
      found = node;
      found->AddRef();
    }
    return plugIn ? 1 : 0;
  }
  HRESULT Leave(INode *) override { return S_OK; }

  IPlugIn *plugIn = nullptr;
  INode *found = nullptr;

 private:
  ~tWalkFind() {
    if (plugIn) plugIn->Release();
    if (found) found->Release();
  }
  ULONG count = 1;
};

// The version check's visits.
class CWalkCheckVersions final : public bUnk, public INodeWalk {
 public:
  explicit CWalkCheckVersions(IUnknown *log) : log(log) {
    if (log) log->AddRef();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_INodeWalk)) {
      *ppv = static_cast<INodeWalk *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override {
    // The version texts are asked of the element, not of the node, because a wrapper may hand out
    // its source's interface here.
    IOptionalElement *element = Ask<IOptionalElement>(node, IID_IOptionalElement);
    IOptionalElementInfo *info = element ? Ask<IOptionalElementInfo>(element, IID_IOptionalElementInfo) : nullptr;
    if (info) Compare(node, info);
    if (info) info->Release();
    if (element) element->Release();
    return 0;  // always on into the children
  }
  HRESULT Leave(INode *) override { return S_OK; }

  int differences = 0;

 private:
  ~CWalkCheckVersions() override {
    if (log) log->Release();
  }
  // Text 1 is the recorded version and text 4 the current one. Without a recorded text, or when
  // the current one cannot be read, there is nothing to compare and no difference is counted.
  // Recorded "1.2" against current "1.3" adds one difference, sets value 5 to 1 and writes a log
  // line.
  void Compare(INode *node, IOptionalElementInfo *info) {
    ULONG size = 256;
    recorded[0] = current[0] = 0;
    if (FAILED(info->GetText(1, recorded, &size)) || !recorded[0]) return;
    // The last place is forced to zero, so a text that fills the buffer is cut to 255 characters
    // and the comparison cannot run past the end.
    recorded[255] = 0;
    // The size goes in by pointer and the first call may have changed it, so it is set again.
    size = 256;
    if (FAILED(info->GetText(4, current, &size))) return;
    current[255] = 0;
    if (SameText(recorded, current)) return;
    ++differences;
    info->SetValue(5, &changed, 4);
    CLSID clsid = GUID_NULL;
    if (IPersist *persist = Ask<IPersist>(node, IID_IPersist)) {
      // A plug-in that does not give its class is still reported, under the null GUID.
      if (persist->GetClassID(&clsid) != S_OK) clsid = GUID_NULL;
      persist->Release();
    }
    WCHAR text[40];
    GuidToString(clsid, text, 40);
    CPrintParam params;
    params.AddString(text);
    params.AddString(recorded);
    params.AddString(current);
    // Without a log the difference has already been counted and marked; only the message is left
    // out.
    if (log) LogWriteInfo(log, CoreTexts().GetString(IDS_LOG_INFO), u"version( %s ) %s -> %s", params);
  }
  static bool SameText(const WCHAR *a, const WCHAR *b) {
    while (*a && *a == *b) ++a, ++b;
    // Equal only when both texts ended together: "1.2" against "1.20" stops at the terminator
    // against "0" and differs. Case matters.
    return *a == *b;
  }

  IUnknown *log;
  DWORD changed = 1;
  WCHAR recorded[256];
  WCHAR current[256];
};

INode *NodeOf(IUnknown *object) { return Ask<INode>(object, IID_INode); }

// The list page's node below the parent, given to the page as its plug-in root.
INode *InsertListPage(INode *parent, biPluginListPage *page, BOOL available) {
  if (!page) return nullptr;
  INode *pageNode = NodeOf(static_cast<IPropertyPage *>(page));
  if (!pageNode) return nullptr;
  INode *node = nullptr;
  // The page's node serves as the wrapped object and as the source of the options, so the flags
  // set below reach the page's own node when it answers IOptionalElement.
  if (CreatePlugInsNode(pageNode, pageNode, &node) == S_OK) {
    parent->AddChild(node);
    SetNodeOptions(node, TRUE, TRUE, available);
    page->SetPluginRoot(node);
  }
  pageNode->Release();
  // The reference goes to the caller on top of the parent's; COMMON_NODES keeps it and its
  // destructor gives it back.
  return node;
}

void AddUnder(INode *parent, INode *node) {
  if (parent && node) parent->AddChild(node);
}
}  // namespace

// ---- iPlugInsNode ----

iPlugInsNode::iPlugInsNode(IUnknown *wrapped, IUnknown *optionSource) {
  if (wrapped) {
    wrapped->AddRef();
    object = wrapped;
  }
  // The source may be another object than the wrapped one: plug-ins are wrapped with their
  // collection node as source.
  source = Ask<IOptionalElement>(optionSource, IID_IOptionalElement);
  // These three set the wrapper's own flags, which QueryInterface hands out only when the source
  // does not answer.
  Enable(TRUE);
  Check(TRUE);
  SetAvailable(TRUE);
  if (INode *node = NodeOf(object)) {
    // The children are built while this node is still under construction, so a node is complete
    // with its whole subtree once its constructor ends.
    auto *walk = new (std::nothrow) iWalkBuildPlugIns(static_cast<INodeEx *>(this), node);
    if (walk) {
      node->Walk(walk);
      walk->Release();
    }
    node->Release();
  }
}

iPlugInsNode::~iPlugInsNode() {
  if (root) root->Release();
  if (source) source->Release();
  if (object) object->Release();
}

// The node interfaces come from the wrapper, the option interfaces from the source if it has them,
// and everything else from the wrapped object. A tree node can therefore be asked directly for its
// page or plug-in interface, but asking that result for INode leads to the wrapped object's own
// answer, not back to this node.
HRESULT iPlugInsNode::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) {
    *ppv = static_cast<INodeEx *>(this);
  } else if (IsEqualGuid(riid, IID_IOptionalElement) || IsEqualGuid(riid, IID_IOptionalElementInfo)) {
    // The collection's node of the plug-in first: its flags are the ones the check run reads.
    if (source && SUCCEEDED(source->QueryInterface(riid, ppv)) && *ppv) return S_OK;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IOptionalElement)) *ppv = static_cast<IOptionalElement *>(this);
    else *ppv = static_cast<IOptionalElementInfo *>(this);
  } else if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<bUnk *>(this);
  } else {
    // The wrapped object has counted this reference itself, so the path returns before the AddRef
    // below.
    return object ? object->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG iPlugInsNode::Release() {
  // Held by its parent alone: the recorded root goes, so that root and node do not keep
  // each other alive.
  ULONG n = bUnk::Release();
  // The count is tested first: at 0 the object may already be gone, and its root must not be read.
  if (n == 1 && root) {
    INode *held = root;
    // The member is emptied before the release, because letting go of the root can run back into
    // this node and would otherwise release it twice.
    root = nullptr;
    held->Release();
  }
  return n;
}

// A node without a recorded root names itself, which also holds after Release has dropped the
// root.
HRESULT iPlugInsNode::GetRoot(INode **node) {
  if (!node) return E_POINTER;
  *node = root ? root : static_cast<INodeEx *>(this);
  (*node)->AddRef();
  return S_OK;
}

// Only the parent's root is recorded here, not the parent. The old root is released first, and a
// null parent leaves the node without one.
HRESULT iPlugInsNode::SetParent(INode *parent) {
  if (root) {
    INode *held = root;
    root = nullptr;
    held->Release();
  }
  if (parent && FAILED(parent->GetRoot(&root))) root = nullptr;
  return S_OK;
}

// The caller owns the returned reference and must release it after adding the node to a tree. The
// node takes its own references to object and source.
HRESULT CreatePlugInsNode(IUnknown *object, IUnknown *source, INode **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto *node = new (std::nothrow) iPlugInsNode(object, source);
  if (!node) return E_OUTOFMEMORY;
  *out = static_cast<INodeEx *>(node);
  return S_OK;
}

// On a wrapper the flags land on its source when that answers, so a change made through the tree
// is also seen on the collection's node.
void SetNodeOptions(IUnknown *node, BOOL enable, BOOL check, BOOL available) {
  IOptionalElement *element = Ask<IOptionalElement>(node, IID_IOptionalElement);
  if (!element) return;
  element->Enable(enable);
  element->Check(check);
  element->SetAvailable(available);
  element->Release();
}

// Gives back the references InsertListPage returned; the nodes in the tree live on through their
// parents.
COMMON_NODES::~COMMON_NODES() {
  for (INode **node : {&check, &import, &data, &report, &learning, &unknown})
    if (*node) {
      (*node)->Release();
      *node = nullptr;
    }
}

// ---- the tree ----

DWORD SettingsTreeBranches(DWORD userMode, bool wizard) {
  // The bits are 1 check, 2 import, 4 data, 8 report, 16 learning and 32 unknown plug-ins. So 63
  // offers all six, 27 leaves out data and unknown, and 61 leaves out import.
  DWORD flags = 63;
  switch (userMode) {
    case 0: flags = 9; break;
    case 1: flags = 27; break;
    case 2: flags = 31; break;
    case 100: flags = 61; break;
    default: break;
  }
  // Of the six branches the mask keeps check and report: mode 2 gives 31 & 0xC9 = 9.
  return wizard ? (flags & 0xC9) : flags;
}

HRESULT FindCommonReportPlugin(INode *collection, INode **node) {
  if (!collection || !node) return E_POINTER;
  *node = nullptr;
  auto *walk = new (std::nothrow) tWalkFind;
  if (!walk) return E_OUTOFMEMORY;
  collection->Walk(walk);
  HRESULT hr = E_NOINTERFACE;
  // The new node counts the plug-in itself, so it outlives the walk that found it.
  if (walk->plugIn) hr = CreatePlugInsNode(walk->plugIn, walk->plugIn, node);
  walk->Release();
  return hr;
}

// A page whose bit is off is still inserted, merely as not available, so that its plug-ins have a
// parent. The order of the calls is the order in which the branches are added, which differs from
// the order of the bits.
HRESULT InsertSettingsTreeCommonPages(INode *parent, INode *collection, COMMON_NODES &nodes,
                                      const ProjectTreePages &pages, DWORD userMode) {
  if (!parent) return E_POINTER;
  const DWORD f = nodes.flags;
  nodes.check = InsertListPage(parent, pages.check, (f & 1) != 0);
  nodes.import = InsertListPage(parent, pages.import, (f & 2) != 0);
  nodes.data = InsertListPage(parent, pages.data, (f & 4) != 0);
  nodes.learning = InsertListPage(parent, pages.learning, (f & 16) != 0);
  nodes.report = InsertListPage(parent, pages.report, (f & 8) != 0);
  if (nodes.report) {
    // The common report settings below the reports: a plug-in's, else the core's own page.
    INode *common = nullptr;
    if (!collection || FindCommonReportPlugin(collection, &common) != S_OK) {
      common = nullptr;
      if (FAILED(CreateCommonReportPage(IID_INode, reinterpret_cast<void **>(&common)))) common = nullptr;
    }
    if (common) {
      if (IOptionalElement *element = Ask<IOptionalElement>(common, IID_IOptionalElement)) {
        element->Enable(FALSE);
        element->Check(TRUE);
        // In user mode 100 a node with option flags is not added, and the Release below drops it;
        // a node without them is added in every mode.
        element->SetAvailable(userMode != 100);
        if (userMode != 100) nodes.report->AddChild(common);
        element->Release();
      } else {
        nodes.report->AddChild(common);
      }
      common->Release();
    }
  }
  nodes.unknown = InsertListPage(parent, pages.unknown, (f & 32) != 0);
  return S_OK;
}

// The documents page is the one page the tree cannot do without: with no node for it the result is
// E_NOINTERFACE. A host without a collection, or a failed load of the plug-ins, still gives a tree
// made of the pages. The caller owns the returned root.
HRESULT BuildProjectSettingsTree(const ProjectTreePages &pages, IUnknown *host, DWORD userMode, bool wizard,
                                 int forDisplay, INode **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  INode *documents = NodeOf(pages.documents);
  INode *root = nullptr;
  if (documents) {
    if (CreatePlugInsNode(documents, documents, &root) != S_OK) root = nullptr;
    documents->Release();
  }
  if (!root) return E_NOINTERFACE;
  COMMON_NODES nodes;
  // Must be set before the common pages are inserted, since they take their availability from it.
  nodes.flags = SettingsTreeBranches(userMode, wizard);
  // The wizard flag is set or cleared explicitly, so a page that served in the wizard before does
  // not keep it.
  if (pages.check) pages.check->SetFlags(wizard ? (pages.check->Flags() | iPageCheckPlugins::kWizard)
                                                : (pages.check->Flags() & ~static_cast<DWORD>(iPageCheckPlugins::kWizard)));
  IPlugInCollection *collection = Ask<IPlugInCollection>(host, IID_IPlugInCollection);
  INode *plugIns = nullptr;
  if (collection) {
    WCHAR folder[516] = {};
    ULONG size = 516;
    IProfileW *profile = nullptr;
    IHostDepends *depends = Ask<IHostDepends>(host, IID_IHostDepends);
    if (depends && FAILED(depends->QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile)))) profile = nullptr;
    if (!profile) profile = Ask<IProfileW>(host, IID_IProfileW);
    // The profile's folder is preferred; without a profile, path or text the module's own folder
    // is used. If that fails too, the load gets an empty folder.
    if (!profile || profile->GetPath(u"Binaries64", folder, &size) != S_OK || !folder[0]) {
      if (GetModuleFolder(folder, 516) <= 0) folder[0] = 0;
    }
    folder[515] = 0;
    if (profile) profile->Release();
    if (depends) depends->Release();
    if (SUCCEEDED(collection->LoadPlugIns(folder, host))) plugIns = NodeOf(collection);
  }
  if (plugIns) {
    // First pass: the segment filters, straight below the documents page.
    if (userMode != 0) {
      INode *child = nullptr;
      if (plugIns->GetFirstChild(&child) != S_OK) child = nullptr;
      while (child) {
        if (IPlugIn *plugIn = Ask<IPlugIn>(child, IID_IPlugIn)) {
          if (Answers(plugIn, IID_IProcessFilter)) {
            INode *node = nullptr;
            if (CreatePlugInsNode(plugIn, child, &node) == S_OK) {
              // Filters start unchecked, and unlike the plug-ins of the second pass they get their
              // options whatever forDisplay says.
              SetNodeOptions(node, TRUE, FALSE, TRUE);
              root->AddChild(node);
              node->Release();
            }
          }
          plugIn->Release();
        }
        // The next node is fetched before the current one is released, which may be the last
        // reference to it.
        INode *following = nullptr;
        if (child->GetNext(&following) != S_OK) following = nullptr;
        child->Release();
        child = following;
      }
    }
  }
  // Placed between the passes on purpose: the filters stand before the list pages below the root,
  // and the second pass needs these nodes as parents.
  InsertSettingsTreeCommonPages(root, plugIns, nodes, pages, userMode);
  if (plugIns) {
    // Second pass: every other plug-in below the page of its kind.
    int unknown = 0;
    INode *child = nullptr;
    if (plugIns->GetFirstChild(&child) != S_OK) child = nullptr;
    while (child) {
      IPlugIn *plugIn = Ask<IPlugIn>(child, IID_IPlugIn);
      INode *node = nullptr;
      if (plugIn && CreatePlugInsNode(plugIn, child, &node) == S_OK) {
        INode *under = nullptr;
        BOOL enable = TRUE, check = TRUE, available = !wizard;
        // The first matching test wins, so the order matters for a plug-in with several
        // interfaces: one that answers both IImportFilter and IReport goes below import.
        if (Answers(plugIn, IID_IImportFilter)) {
          under = nodes.import;
        } else if (Answers(plugIn, IID_ISingleProcessSegments) || Answers(plugIn, IID_IProcessFilter)) {
          // Filters had their turn in the first pass. This test stands before the one for
          // IProcessSegments, so a plug-in answering both stays out of the check page.
          under = nullptr;
        } else if (Answers(plugIn, IID_IProcessSegments) || Answers(plugIn, IID_IProcessFile)) {
          under = nodes.check;
          check = FALSE;
        } else if (Answers(plugIn, IID_IReport)) {
          // Plug-ins with the common report interface are not listed among the reports; the common
          // node below the report page stands for them.
          under = Answers(plugIn, IID_ICommonReportExchange) ? nullptr : nodes.report;
          check = FALSE;
          available = TRUE;
        } else if (Answers(plugIn, IID_ILearnPlugins)) {
          under = nodes.learning;
          available = TRUE;
        } else if (Answers(plugIn, IID_IExchangeData)) {
          under = nodes.data;
        } else if (Answers(plugIn, IID_IToolPlugin)) {
          under = nullptr;
        } else {
          under = nodes.unknown;
          ++unknown;
        }
        // Without a parent, by kind or because the list page is absent, the wrapper is simply
        // released again.
        if (under) {
          // The options reach the collection's node through the wrapper, so a build for another
          // purpose leaves the existing flags alone.
          if (forDisplay == 1) SetNodeOptions(node, enable, check, available);
          AddUnder(under, node);
        }
        node->Release();
      }
      if (plugIn) plugIn->Release();
      INode *following = nullptr;
      if (child->GetNext(&following) != S_OK) following = nullptr;
      child->Release();
      child = following;
    }
    // An empty "unknown" branch is made unavailable even when the user mode would offer it.
    if (!unknown && nodes.unknown) SetNodeOptions(nodes.unknown, TRUE, TRUE, FALSE);
    plugIns->Release();
  } else if (nodes.unknown) {
    SetNodeOptions(nodes.unknown, TRUE, TRUE, FALSE);
  }
  if (collection) collection->Release();
  if (wizard && pages.templates) {
    if (INode *templates = NodeOf(pages.templates)) {
      INode *node = nullptr;
      if (CreatePlugInsNode(templates, templates, &node) == S_OK) {
        INode *chain = nullptr;
        // The templates page becomes the first child: the existing children are taken off as a
        // chain, the new node goes in alone, and the chain follows it as siblings. From filter,
        // check, report comes templates, filter, check, report.
        if (root->RemoveChildren(&chain) != S_OK) chain = nullptr;
        root->AddChild(node);
        if (chain) {
          node->AddNext(chain);
          chain->Release();
        }
        node->Release();
      }
      templates->Release();
    }
  }
  *out = root;
  return S_OK;
}

int CheckPluginVersions(INode *root, IUnknown *log) {
  if (!root) return 0;
  auto *walk = new (std::nothrow) CWalkCheckVersions(log);
  if (!walk) return 0;
  root->Walk(walk);
  // The count is read before the release, which may destroy the walk.
  int n = walk->differences;
  walk->Release();
  return n;
}
