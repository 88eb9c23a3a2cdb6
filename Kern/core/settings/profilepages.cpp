// The profile's page tree: its eleven settings pages, made on the first walk, loaded from
// the profile document and let go again.
#include <new>
#include <interfaces/proppage.h>
#include "profile.h"
#include "settings/settingswalks.h"
#include "settings/profilefonts.h"
#include "settings/profilegeneral.h"
#include "settings/profilehelppage.h"
#include "settings/profileoptions.h"
#include "settings/profilepaths.h"
#include "settings/profileplugins.h"
#include "settings/profiletable.h"
#include "settings/profileterms.h"
#include "settings/profiletools.h"
#include "objects/ask.h"

namespace {
INode *NodeOf(IPropertyPage *page) { return Ask<INode>(page, IID_INode); }

// The page's children become the pages given (those that exist), in order.
void HangPages(IPropertyPage *general, IPropertyPage *const *children, int count) {
  INode *top = NodeOf(general);
  if (!top) return;
  INode *removed = nullptr;
  if (SUCCEEDED(top->RemoveChildren(&removed)) && removed) ReleaseNodeChain(removed);
  for (int i = 0; i < count; ++i) {
    INode *child = NodeOf(children[i]);
    if (!child) continue;
    top->AddChild(child);
    child->Release();
  }
  top->Release();
}

// Loads each page's values from its element: the page whose class names a "page" element
// below the document's root.
class CProfileLoadSettingsWalk : public bSettingsWalk {
 public:
  CProfileLoadSettingsWalk(IQVXmlDocument *document, IUnknown *host) : document(document), host(host) {
    document->AddRef();
    if (FAILED(document->GetRoot(&root))) root = nullptr;
    if (host) host->AddRef();
  }
  ~CProfileLoadSettingsWalk() override {
    if (host) host->Release();
    if (root) root->Release();
    document->Release();
  }

  HRESULT Enter(INode *node) override {
    if (host) {
      if (IHostDepends *depends = Ask<IHostDepends>(node, IID_IHostDepends)) {
        depends->SetHost(host);
        depends->Release();
      }
    }
    IPropertyValidateStore *store = Ask<IPropertyValidateStore>(node, IID_IPropertyValidateStore);
    IPersist *persist = Ask<IPersist>(node, IID_IPersist);
    CLSID clsid{};
    IQVXmlNode *element = nullptr;
    if (store && persist && root && SUCCEEDED(persist->GetClassID(&clsid)) &&
        FindPageNode(&clsid, root, &element) == S_OK && element) {
      store->LoadStore(document, element, 0);
      element->Release();
    }
    if (persist) persist->Release();
    if (store) store->Release();
    return S_OK;
  }

 private:
  IQVXmlDocument *document;
  IQVXmlNode *root = nullptr;
  IUnknown *host;
};
}  // namespace

// In the order of the tree: the general page, then its children (folders, fonts, table,
// plug-in settings, replacements, logging, terminology, editors, help system, extra tools).
const PFN_PROFILEPAGE g_profilePageCreators[iProfile::kPageCount] = {
    CreateGeneralPage, CreatePathsPage,   CreateFontsPage, CreateTablePage,      CreatePluginSettingsPage,
    CreateReplaceOptionsPage, CreateLoggingPage, CreateTerminologyPage, CreateEditorPage, CreateHelpSystemPage,
    CreateExtraToolsPage,
};

bool iProfile::MakePage(int index) {
  if (pages[index]) return false;
  IPropertyPage *made = nullptr;
  if (FAILED(g_profilePageCreators[index](&made)) || !made) return false;
  pages[index] = made;
  return true;
}

HRESULT iProfile::Walk(INodeWalk *walker) try {
  if (!walker) return E_POINTER;
  bool generalMade = MakePage(kGeneralPage);
  bool made = generalMade;
  for (int i = 1; i < kPageCount; ++i) made = MakePage(i) || made;
  if (generalMade) HangPages(pages[kGeneralPage], pages + 1, kPageCount - 1);
  if (INode *top = NodeOf(pages[kGeneralPage])) {
    top->Walk(walker);
    top->Release();
  }
  if (made) LoadPageSettings(nullptr);
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

void iProfile::LoadPageSettings(IUnknown *host) {
  if (!document) return;
  MakePage(kExtraToolsPage);
  auto *walk = new (std::nothrow) CProfileLoadSettingsWalk(document, host);
  if (!walk) return;
  if (INode *top = NodeOf(pages[kGeneralPage])) {
    top->Walk(walk);
    top->Release();
  } else {
    // No general page yet: one just for this load, holding only the extra-tools page.
    IPropertyPage *general = nullptr;
    if (SUCCEEDED(g_profilePageCreators[kGeneralPage](&general)) && general) {
      HangPages(general, pages + kExtraToolsPage, 1);
      if (INode *node = NodeOf(general)) {
        node->Walk(walk);
        INode *removed = nullptr;
        if (SUCCEEDED(node->RemoveChildren(&removed)) && removed) ReleaseNodeChain(removed);
        node->Release();
      }
      general->Release();
    }
  }
  walk->Release();
}

void iProfile::ReleasePages() {
  for (IPropertyPage *&page : pages) {
    if (!page) continue;
    if (IHostDepends *depends = Ask<IHostDepends>(page, IID_IHostDepends)) {
      depends->SetHost(nullptr);
      depends->Release();
    }
    ReleaseInterface(page);
  }
}
