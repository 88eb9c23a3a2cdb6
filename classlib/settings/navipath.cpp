// The path to a settings page and its titles.
#include "settings/navipath.h"

#include <new>
#include "lang/multilang.h"
#include "windows/proppage.h"

// Locates a settings page in a node tree and turns the way to it into a line of titles or a menu.
// One INodeWalk visitor records the nodes from the root to the page; a second adds a node and its
// direct children to a menu. NavigationPath runs the first and joins the titles, while
// BuildNavigationMenu runs the first and then walks each recorded node with the second. Both
// visitors track depth in Enter and Leave, so they rely on the walk pairing these calls. The first
// visitor holds the references to the recorded nodes, so it must outlive the use of its path.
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

// Depth is counted before any early return, so that Leave has a step to undo. A match sizes the
// path to the current depth with only the last slot set: a page at depth 3 gives null, null, node.
// Once a path is found, a later match does not replace it.
HRESULT CINWPushNavi::Enter(INode *node) {
  ++depth;
  if (!node || !target || !path.empty()) return 0;
  IPropertyPage *page = nullptr;
  if (FAILED(node->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) || !page) return 0;
  bool found = page == target;
  page->Release();
  if (!found) return 0;
  path.assign(static_cast<size_t>(depth), nullptr);
  node->AddRef();
  path.back() = node;
  return 0;
}

// Fills the slot of the node being left if it is still null. With the page at depth 3, its parent
// goes to index 1 and then the root to index 0. Siblings visited later find their slot taken or
// lie beyond the path's end.
HRESULT CINWPushNavi::Leave(INode *node) {
  --depth;
  if (depth >= 0 && static_cast<size_t>(depth) < path.size() && !path[static_cast<size_t>(depth)] && node) {
    node->AddRef();
    path[static_cast<size_t>(depth)] = node;
  }
  return 0;
}

bool NavigationTitle(IUnknown *node, bMultiLangModule *texts, ITranslateStringW *translator, std::u16string &title,
                     const WCHAR *group) {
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
    // An empty text from the module counts as none, so the page's own title is used instead.
    if (text && !text[0]) text = nullptr;
  }
  if (!text) {
    text = info.pszTitle ? info.pszTitle : u"";
    const WCHAR *translated = nullptr;
    if (translator && translator->Translate(text, group, &translated) == S_OK && translated) text = translated;
  }
  // The copy must come before FreePropPageInfo, because text may point into info.
  title = text;
  // With its zero, a title of 255 units just fits the 256-unit buffer used to read a menu item
  // back in CINWBuildNaviMenu::Enter.
  if (title.size() > 255) title.resize(255);
  FreePropPageInfo(&info);
  return true;
}

std::u16string NavigationPath(INode *root, IPropertyPage *page, bMultiLangModule *texts, ITranslateStringW *translator,
                              const WCHAR *group) {
  std::u16string out;
  if (!root || !page) return out;
  auto *walk = new (std::nothrow) CINWPushNavi(page);
  if (!walk) return out;
  root->Walk(walk);
  bool first = true;
  for (INode *node : walk->Path()) {
    std::u16string title;
    if (!NavigationTitle(node, texts, translator, title, group)) continue;
    // The separator depends on the titles already added, not on the node's index, so a node
    // without a title leaves no doubled separator: A, none, C give A / C.
    if (!first) out += u" / ";
    out += title;
    first = false;
  }
  walk->Release();
  return out;
}

// ---- navigation menu --------------------------------------------------------------------------

CINWBuildNaviMenu::CINWBuildNaviMenu(HMENU menu, UINT lastCommand, bMultiLangModule *texts,
                                     ITranslateStringW *translator, const WCHAR *group)
    : texts(texts), translator(translator), group(group), menus{menu}, positions{0}, command(lastCommand) {
  if (translator) translator->AddRef();
}

CINWBuildNaviMenu::~CINWBuildNaviMenu() {
  if (translator) translator->Release();
}

HRESULT CINWBuildNaviMenu::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CINWBuildNaviMenu::Enter(INode *node) {
  // Depth 0 admits the walked node and depth 1 its children. Deeper nodes are refused before depth
  // or the stacks change.
  if (depth >= 2 || !node) return 1;
  ++depth;
  bool checked = true, available = true;
  IOptionalElement *optional = nullptr;
  if (SUCCEEDED(node->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&optional))) && optional) {
    // Only S_FALSE means no here; any other result, even an error code, keeps the node checked or
    // available.
    checked = optional->IsChecked() != S_FALSE;
    available = optional->IsAvailable() != S_FALSE;
    optional->Release();
  }
  UINT position = kNoItem;
  IPropertyPage *page = nullptr;
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  bool isPage = SUCCEEDED(node->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) && page;
  if (isPage && SUCCEEDED(page->GetPageInfo(&info))) {
    SIZE size = info.size;
    FreePropPageInfo(&info);
    // A parent without an item of its own (left out) leaves its children out as well.
    bool parentHasItem = menus.back() || positions.back() != kNoItem;
    if (checked && size.cx != 0 && size.cy != 0 && parentHasItem) {
      HMENU target = menus.back();
      // A popup created below holds the repeated parent at 0 and a separator at 1, so the first
      // child goes to 2. Later children find the popup in menus.back() and append at its count: 3,
      // then 4.
      UINT at = target ? static_cast<UINT>(GetMenuItemCount(target)) : 2;
      if (!target) {
        // The parent's item becomes a popup that repeats it.
        HMENU outer = menus[menus.size() - 2];
        UINT parentAt = positions.back();
        HMENU popup = CreatePopupMenu();
        if (popup) {
          WCHAR text[256] = {};
          MENUITEMINFOW parentItem{};
          parentItem.cbSize = sizeof parentItem;
          parentItem.fMask = MIIM_ID | MIIM_DATA | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
          parentItem.dwTypeData = text;
          parentItem.cch = 256;
          GetMenuItemInfoW(outer, parentAt, TRUE, &parentItem);
          MENUITEMINFOW attach{};
          attach.cbSize = sizeof attach;
          attach.fMask = MIIM_SUBMENU;
          attach.hSubMenu = popup;
          SetMenuItemInfoW(outer, parentAt, TRUE, &attach);
          // The repeated entry keeps the parent's command and data but not its check or gray
          // state. An item that opens a popup sends no command itself, so this entry is what makes
          // the parent selectable.
          parentItem.fState = MFS_ENABLED;
          parentItem.fType = MFT_STRING;
          parentItem.dwTypeData = text;
          InsertMenuItemW(popup, 0, TRUE, &parentItem);
          MENUITEMINFOW separator{};
          separator.cbSize = sizeof separator;
          separator.fMask = MIIM_FTYPE;
          separator.fType = MFT_SEPARATOR;
          InsertMenuItemW(popup, 1, TRUE, &separator);
          menus.back() = popup;
          target = popup;
        }
      }
      std::u16string title;
      if (target && NavigationTitle(node, texts, translator, title, group)) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_DATA | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
        item.wID = ++command;
        item.dwItemData = reinterpret_cast<ULONG_PTR>(page);
        item.dwTypeData = title.data();
        item.fType = MFT_STRING | (node == marked ? MFT_RADIOCHECK : 0);
        item.fState = (available ? 0 : MFS_GRAYED | MFS_DISABLED) | (node == marked ? MFS_CHECKED : 0);
        if (InsertMenuItemW(target, at, TRUE, &item)) position = at;
      }
    }
  }
  if (page) page->Release();
  // Both stacks grow even for a node without an item, so that Leave can pop one entry from each.
  // The null menu means that no popup exists for this node yet.
  positions.push_back(position);
  menus.push_back(nullptr);
  return 0;
}

HRESULT CINWBuildNaviMenu::Leave(INode *) {
  if (depth > 0) --depth;
  // The bottom entries, the caller's menu and position 0, stay for the next node walked with the
  // same builder.
  if (menus.size() > 1) menus.pop_back();
  if (positions.size() > 1) positions.pop_back();
  return 0;
}

HMENU BuildNavigationMenu(INode *root, IPropertyPage *current, UINT firstCommand, HMENU menu, bMultiLangModule *texts,
                          ITranslateStringW *translator, const WCHAR *group) {
  if (!root || !menu) return menu;
  auto *push = new (std::nothrow) CINWPushNavi(current);
  if (!push) return menu;
  root->Walk(push);
  auto *builder = new (std::nothrow) CINWBuildNaviMenu(menu, firstCommand, texts, translator, group);
  if (builder) {
    const std::vector<INode *> &path = push->Path();
    for (size_t i = 0; i < path.size(); ++i) {
      // Marks the child that leads on to the page. For a path root, A, B, the walk of root marks
      // A, that of A marks B, and that of B marks nothing.
      builder->SetMarked(i + 1 < path.size() ? path[i + 1] : nullptr);
      if (path[i]) path[i]->Walk(builder);
    }
    builder->Release();
  }
  push->Release();
  return menu;
}
