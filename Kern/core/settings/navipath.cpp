// The path to a settings page and its titles.
#include "settings/navipath.h"

#include <new>
#include "lang/multilang.h"
#include "windows/proppage.h"

// Finds the way from the root of a settings tree to one page and writes it as text. NavigationPath
// walks the tree with a CINWPushNavi: Enter finds the target page, and Leave collects its
// ancestors as the walk climbs back up. The titles of the collected nodes are then joined from the
// root down. The walker holds references to the target and to each node in the path.
CINWPushNavi::CINWPushNavi(IPropertyPage *target) : target(target) {
  if (target) target->AddRef();
}

CINWPushNavi::~CINWPushNavi() {
  for (INode *node : path)
    if (node) node->Release();
  if (target) target->Release();
}

HRESULT CINWPushNavi::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CINWPushNavi::Enter(INode *node) {
  ++depth;
  // Once the path is started, later nodes are only counted, so the first match wins.
  if (!node || !target || !path.empty()) return 0;
  IPropertyPage *page = nullptr;
  if (FAILED(node->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) || !page) return 0;
  bool found = page == target;
  page->Release();
  if (!found) return 0;
  // One slot per level: a target at depth 3 gives three slots, with itself in the last.
  path.assign(static_cast<size_t>(depth), nullptr);
  node->AddRef();
  path.back() = node;
  return 0;
}

HRESULT CINWPushNavi::Leave(INode *node) {
  --depth;
  // After the match, the first node to leave an empty level is the ancestor there; its later
  // siblings find the slot taken.
  if (depth >= 0 && static_cast<size_t>(depth) < path.size() && !path[static_cast<size_t>(depth)] && node) {
    node->AddRef();
    path[static_cast<size_t>(depth)] = node;
  }
  return 0;
}

bool NavigationTitle(IUnknown *node, bMultiLangModule *texts, ITranslateStringW *translator, std::u16string &title) {
  title.clear();
  IPropertyPage *page = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) || !page) return false;
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  HRESULT hr = page->GetPageInfo(&info);
  page->Release();
  if (FAILED(hr)) return false;
  const WCHAR *text = nullptr;
  if (info.dwHelpContext && texts) {
    text = texts->GetString(info.dwHelpContext, u"");
    if (text && !text[0]) text = nullptr;
  }
  if (!text) {
    text = info.pszTitle ? info.pszTitle : u"";
    const WCHAR *translated = nullptr;
    if (translator && translator->Translate(text, u"kern.plugins", &translated) == S_OK && translated) text = translated;
  }
  // Copied before FreePropPageInfo, because text may still point to the page's own title.
  title = text;
  if (title.size() > 255) title.resize(255);
  FreePropPageInfo(&info);
  return true;
}

std::u16string NavigationPath(INode *root, IPropertyPage *page, bMultiLangModule *texts, ITranslateStringW *translator) {
  std::u16string out;
  if (!root || !page) return out;
  auto *walk = new (std::nothrow) CINWPushNavi(page);
  if (!walk) return out;
  root->Walk(walk);
  bool first = true;
  for (INode *node : walk->Path()) {
    std::u16string title;
    // Nodes without a title are left out, with no separator for them.
    if (!NavigationTitle(node, texts, translator, title)) continue;
    if (!first) out += u" / ";
    out += title;
    first = false;
  }
  walk->Release();
  return out;
}
