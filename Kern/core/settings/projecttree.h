// The settings tree of the project settings: settings-tree nodes over pages and plug-ins,
// the branches a user mode shows, the common report node below the reports, and the check
// of the plug-in versions recorded in a loaded configuration.
#pragma once
#include <interfaces/logfile.h>
#include <interfaces/node.h>
#include "objects/node.h"
#include "objects/unk.h"

class biPluginListPage;

// A node of the settings tree: wraps a page's INode or a plug-in's IPlugIn, mirrors the
// wrapped object's property pages as its children, and takes its option flags from a
// second object (the plug-in collection's node of the same plug-in) when that has them.
class iPlugInsNode final : public bUnk, public biNode, public biOptional {
 public:
  // Both may be null; each is held with one reference.
  iPlugInsNode(IUnknown *object, IUnknown *source);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override;

  HRESULT GetRoot(INode **node) override;
  HRESULT SetParent(INode *parent) override;

  IUnknown *Object() const { return object; }

 private:
  ~iPlugInsNode() override;

  IUnknown *object = nullptr;
  IOptionalElement *source = nullptr;
  INode *root = nullptr;
  DWORD word = 0;
};

// A new settings-tree node as its INode (one reference); E_OUTOFMEMORY.
HRESULT CreatePlugInsNode(IUnknown *object, IUnknown *source, INode **out);

// Enable, Check and SetAvailable, in this order, when the node has option flags.
void SetNodeOptions(IUnknown *node, BOOL enable, BOOL check, BOOL available);

// The list-page nodes of one tree (owned by the record's user) and the branches shown:
// bit 0 checks, 1 import filters, 2 term sources, 3 reports, 4 learning, 5 unknown.
struct COMMON_NODES {
  INode *check = nullptr;
  INode *import = nullptr;
  INode *data = nullptr;
  INode *report = nullptr;
  INode *learning = nullptr;
  INode *unknown = nullptr;
  DWORD flags = 0;
  ~COMMON_NODES();
};

// The pages a project settings tree is made of; none owned, each may be null.
struct ProjectTreePages {
  IUnknown *documents = nullptr;
  IUnknown *templates = nullptr;
  biPluginListPage *check = nullptr;
  biPluginListPage *import = nullptr;
  biPluginListPage *data = nullptr;
  biPluginListPage *report = nullptr;
  biPluginListPage *learning = nullptr;
  biPluginListPage *unknown = nullptr;
};

// The branches of a user mode (masked to checks and reports in the wizard).
DWORD SettingsTreeBranches(DWORD userMode, bool wizard);

// The six list-page nodes below the parent, each given to its page as its plug-in root,
// and the common report node below the report node. E_POINTER for a null parent.
HRESULT InsertSettingsTreeCommonPages(INode *parent, INode *collection, COMMON_NODES &nodes,
                                      const ProjectTreePages &pages, DWORD userMode);
// A settings-tree node over the first plug-in of the collection that answers
// ICommonReportExchange; E_NOINTERFACE when there is none.
HRESULT FindCommonReportPlugin(INode *collection, INode **node);

// The whole tree over the pages and the host's plug-in collection (loaded from the
// profile's "Binaries64" folder, else the core's own). With forDisplay the plug-in nodes
// get their option flags; without, the same nodes are made and their flags left alone.
// E_NOINTERFACE when no root could be made.
HRESULT BuildProjectSettingsTree(const ProjectTreePages &pages, IUnknown *host, DWORD userMode, bool wizard,
                                 int forDisplay, INode **root);

// One information line in the log per node whose recorded version differs from its
// module's; such a node gets option value 5 set to 1. The number of differences.
int CheckPluginVersions(INode *root, IUnknown *log);
