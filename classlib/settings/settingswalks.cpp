// The settings walks and the page-element functions of the settings documents.
#include "settingswalks.h"

#include <new>
#include <string>
#include <interfaces/plugin.h>
#include "objects/guid.h"
#include "objects/node.h"
#include "settings/xmlwalk.h"

namespace {
// One interface of a node, released at the end of the scope.
template <class I>
struct Asked {
  I *p = nullptr;
  Asked(IUnknown *object, REFIID iid) {
    // A failed query may leave p set, so it is cleared; the destructor then releases only what was
    // obtained.
    if (!object || FAILED(object->QueryInterface(iid, reinterpret_cast<void **>(&p)))) p = nullptr;
  }
  // A copy would release the same reference twice.
  Asked(const Asked &) = delete;
  Asked &operator=(const Asked &) = delete;
  ~Asked() {
    if (p) p->Release();
  }
  explicit operator bool() const { return p != nullptr; }
  I *operator->() const { return p; }
};

// Each call yields the same task allocator, so AttributeEquals can free through a second call what
// was allocated through the first.
IMalloc *Heap() {
  IMalloc *heap = nullptr;
  CoGetMalloc(MEMCTX_TASK, &heap);
  return heap;
}

bool AttributeEquals(IQVXmlNode *node, const WCHAR *name, const WCHAR *value) {
  WCHAR *stored = nullptr;
  ULONG length = 0;
  if (FAILED(node->GetAttribute(name, Heap(), &stored, &length)) || !stored) return false;
  // The stored value is compared by its reported length, so it need not end with a zero.
  bool same = std::u16string_view(stored, length) == std::u16string_view(value);
  Heap()->Free(stored);
  return same;
}

bool NamedPage(IQVXmlNode *node) {
  WCHAR name[8];
  ULONG size = 8;
  return SUCCEEDED(node->GetName(name, &size)) && std::u16string_view(name) == u"page";
}

// Gives up the creator's reference after the walk, so the walk may be gone on return.
// AreSettingsValid and DisableUnchecked read a counter afterwards and therefore do these steps
// themselves.
template <class Walk>
HRESULT Run(INode *root, Walk *walk) {
  HRESULT hr = root->Walk(walk);
  walk->Release();
  return hr;
}

// An optional node's state: S_OK, S_FALSE; not optional counts as on.
bool IsOff(IOptionalElement *element, bool enabledToo) {
  // Only S_FALSE means off; a null element or an error code counts as on.
  return element && (element->IsChecked() == S_FALSE || (enabledToo && element->IsEnabled() == S_FALSE));
}

// Each entry holds its own reference. Null objects and objects beyond the limit are left out
// without notice.
void AddObject(std::vector<IUnknown *> &objects, IUnknown *object, size_t limit) {
  if (!object || objects.size() >= limit) return;
  object->AddRef();
  objects.push_back(object);
}

// Shrinks the list from its end, releasing each entry. Callers note the size, add objects for one
// page and cut back to that size.
void CutObjects(std::vector<IUnknown *> &objects, size_t count) {
  while (objects.size() > count) {
    objects.back()->Release();
    objects.pop_back();
  }
}

// The host goes only to pages that ask for it through IHostDepends, and the objects are passed
// last, when host and site are already set.
void SetPageObjects(IPropertyPage *page, IUnknown *host, IPropertyPageSite *site, std::vector<IUnknown *> &objects) {
  Asked<IHostDepends> depends(page, IID_IHostDepends);
  if (depends) depends->SetHost(host);
  page->SetPageSite(site);
  page->SetObjects(static_cast<ULONG>(objects.size()), objects.empty() ? nullptr : objects.data());
}

// The page element search: the first "page" at any depth whose "clsid" is the text.
class iWalkFindNode_bDlgSettings : public iXMLWalk {
 public:
  explicit iWalkFindNode_bDlgSettings(const WCHAR *clsidText) : clsidText(clsidText) {}
  ~iWalkFindNode_bDlgSettings() override {
    if (found) found->Release();
  }
  IQVXmlNode *Take() {
    IQVXmlNode *node = found;
    found = nullptr;
    return node;
  }

 protected:
  HRESULT EnterElement(IQVXmlNode *node) override {
    // The first match in walk order stays; nodes visited later are turned away.
    if (found) return 1;
    if (NamedPage(node) && AttributeEquals(node, u"clsid", clsidText.c_str())) {
      // This reference passes to the caller through Take, or is released by the destructor if
      // nobody takes it.
      node->AddRef();
      found = node;
      return 1;
    }
    return 0;
  }
  HRESULT LeaveElement(IQVXmlNode *) override { return S_OK; }

 private:
  std::u16string clsidText;
  IQVXmlNode *found = nullptr;
};
}  // namespace

// ---- the visitors ----
HRESULT bSettingsWalk::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CINWLoadSettingsWalk::Enter(INode *node) {
  Asked<IPropertyPage> page(node, IID_IPropertyPage);
  // page.p may be null here; Asked accepts that and stays empty.
  Asked<IPropertyValidate> validate(page.p, IID_IPropertyValidate);
  if (page && validate) validate->LoadValues();
  return S_OK;
}

HRESULT CINWSaveSettingsWalk::Enter(INode *node) {
  if (skipUnchecked) {
    Asked<IOptionalElement> optional(node, IID_IOptionalElement);
    // 1 leaves out the whole branch, while a node that fails Passes below is itself skipped but
    // its children are still visited.
    if (optional && optional->IsChecked() == S_FALSE) return 1;
  }
  if (!Passes(node)) return S_OK;
  Asked<IPropertyPage> page(node, IID_IPropertyPage);
  if (!page) return S_OK;
  Asked<IPropertyValidate> validate(page.p, IID_IPropertyValidate);
  // Apply is only the fallback for pages without IPropertyValidate, so no page is stored twice.
  if (validate) validate->SaveValues();
  else page->Apply();
  return S_OK;
}

bool CINWSaveSettingsWalkOnlyPlugins::Passes(INode *node) { return static_cast<bool>(Asked<IPlugIn>(node, IID_IPlugIn)); }

HRESULT CINWApplySettingsWalk::Enter(INode *node) {
  Asked<IPropertyPage> page(node, IID_IPropertyPage);
  if (!page) return S_OK;
  Asked<IOptionalElement> optional(node, IID_IOptionalElement);
  // Stricter than the save walk: an error code also skips the page. S_OK is returned all the same,
  // so pages below an unchecked node are still applied.
  if (optional && optional->IsChecked() != S_OK) return S_OK;
  if (page->IsPageDirty() == S_OK) page->Apply();
  return S_OK;
}

HRESULT CSettingsValidWalk::Enter(INode *node) {
  Asked<IOptionalElement> optional(node, IID_IOptionalElement);
  if (IsOff(optional.p, true)) return 1;  // nothing below an unchecked node counts
  Asked<IPropertyPage> page(node, IID_IPropertyPage);
  Asked<IPropertyValidate> validate(page.p, IID_IPropertyValidate);
  // Only S_FALSE counts as invalid; an error code does not.
  if (page && validate && validate->Validate() == S_FALSE) ++invalid;
  return S_OK;
}

HRESULT CDisableUnCheckedWalk::Enter(INode *node) {
  Asked<IOptionalElement> optional(node, IID_IOptionalElement);
  // The walk goes on below an unchecked node, and each optional node there is judged by its own
  // state.
  if (optional && optional->IsChecked() == S_FALSE) optional->Enable(FALSE);
  else ++counted;
  return S_OK;
}

CxApplyObjects::CxApplyObjects(IUnknown *host, IPropertyPageSite *site) : host(host), site(site) {
  if (host) host->AddRef();
  if (site) site->AddRef();
  // Host and site are held twice, once as members and once as list entries, and the destructor
  // releases both sets. The order host, site is the order in which pages receive them.
  AddObject(objects, host, 8);
  AddObject(objects, site, 8);
}

CxApplyObjects::~CxApplyObjects() {
  CutObjects(objects, 0);
  if (site) site->Release();
  if (host) host->Release();
}

HRESULT CxApplyObjects::Enter(INode *node) {
  Asked<IPropertyPage> page(node, IID_IPropertyPage);
  if (page && Filter(page.p)) SetPageObjects(page.p, host, site, objects);
  return S_OK;
}

CxApplyObjectsAndXML::CxApplyObjectsAndXML(IQVXmlDocument *document, IQVXmlNode *root, IUnknown *host,
                                           IPropertyPageSite *site)
    : document(document), host(host), site(site) {
  if (document) document->AddRef();
  if (host) host->AddRef();
  if (site) site->AddRef();
  AddObject(objects, host, 32);
  AddObject(objects, site, 32);
  AddObject(objects, document, 32);
  // The root may be null. It still becomes the bottom level, so elements.back() is valid
  // throughout the walk; pages then get no element.
  if (root) root->AddRef();
  elements.push_back({root, false});
}

CxApplyObjectsAndXML::~CxApplyObjectsAndXML() {
  // Covers the root level and also levels left over when a walk ends before their Leave.
  for (Level &level : elements)
    if (level.search) level.search->Release();
  CutObjects(objects, 0);
  if (site) site->Release();
  if (host) host->Release();
  if (document) document->Release();
}

namespace {
// Marks a count entry whose node shares its parent's element.
constexpr unsigned kShared = 0x80000000u;
}  // namespace

// Two stacks follow the walk. `counts` gets one entry for each node entered, `elements` one for
// each node that does not share its parent's element. Leave takes both back, so every path here
// must push in step with it.
HRESULT CxApplyObjectsAndXML::Enter(INode *node) {
  unsigned count = static_cast<unsigned>(objects.size());
  Asked<IPropertyPage> page(node, IID_IPropertyPage);
  Asked<IPageSaveTree> tree(node, IID_IPageSaveTree);
  if (tree && tree->UsesParentElement()) {
    // The top bit tells Leave that no level was pushed: with 3 objects the entry is 0x80000003.
    counts.push_back(count | kShared);
    if (page) {
      // What the parent page got: the objects and its element, when it has one.
      if (elements.back().own) AddObject(objects, elements.back().search, 32);
      SetPageObjects(page.p, host, site, objects);
      CutObjects(objects, count);
    }
    return S_OK;
  }
  counts.push_back(count);
  IQVXmlNode *above = elements.back().search;
  if (!page) {
    if (above) above->AddRef();
    elements.push_back({above, false});  // a node that is no page keeps the element above for its children
    return S_OK;
  }
  IQVXmlNode *element = nullptr;
  // Runs before Filter, so a page that is filtered out still finds or gets its element, and the
  // pages below it search in the right place.
  if (!above || FAILED(GetPageXmlNode(page.p, document, above, &element))) element = nullptr;
  AddObject(objects, element, 32);
  if (Filter(page.p)) SetPageObjects(page.p, host, site, objects);
  // The element was meant for this page only. Pages below start again from host, site and
  // document.
  CutObjects(objects, count);
  // A page without an element of its own: the pages below it search below the one above.
  if (element) {
    // The reference from GetPageXmlNode moves into the level; the list entry had its own, already
    // released.
    elements.push_back({element, true});
  } else {
    if (above) above->AddRef();
    elements.push_back({above, false});
  }
  return S_OK;
}

HRESULT CxApplyObjectsAndXML::Leave(INode *) {
  if (counts.empty()) return S_OK;
  unsigned count = counts.back();
  counts.pop_back();
  // The root level is never popped, and a node marked as shared pushed none.
  if (!(count & kShared) && elements.size() > 1) {
    if (elements.back().search) elements.back().search->Release();
    elements.pop_back();
  }
  // The mark is masked off first: 0x80000003 becomes 3. Unmasked, the count would exceed any real
  // size and nothing would be cut.
  CutObjects(objects, count & ~kShared);
  return S_OK;
}

bool CxApplyObjectsArray::Filter(IPropertyPage *page) {
  // Without `restrict` the list is ignored. With it, a null or empty list admits no page.
  if (!restrict) return true;
  for (ULONG i = 0; i < count; ++i)
    if (pages && pages[i] == page) return true;
  return false;
}

// There is no switch here: an empty or null list admits no page at all.
bool CxApplyObjectsAndXMLArray::Filter(IPropertyPage *page) {
  for (ULONG i = 0; i < count; ++i)
    if (pages && pages[i] == page) return true;
  return false;
}

// ---- the functions ----
HRESULT LoadSettings(INode *root) {
  if (!root) return 1;
  auto *walk = new (std::nothrow) CINWLoadSettingsWalk;
  return walk ? Run(root, walk) : E_OUTOFMEMORY;
}

HRESULT SaveSettings(INode *root, bool skipUnchecked) {
  if (!root) return 1;
  auto *walk = new (std::nothrow) CINWSaveSettingsWalk(skipUnchecked);
  return walk ? Run(root, walk) : E_OUTOFMEMORY;
}

HRESULT SavePluginSettings(INode *root) {
  if (!root) return 1;
  auto *walk = new (std::nothrow) CINWSaveSettingsWalkOnlyPlugins;
  return walk ? Run(root, walk) : E_OUTOFMEMORY;
}

HRESULT ApplyPageSettings(INode *root) {
  if (!root) return 1;
  auto *walk = new (std::nothrow) CINWApplySettingsWalk;
  return walk ? Run(root, walk) : E_OUTOFMEMORY;
}

int AreSettingsValid(INode *root) {
  if (!root) return 0;
  auto *walk = new (std::nothrow) CSettingsValidWalk;
  if (!walk) return 0;
  root->Walk(walk);
  // The counter must be read before the Release below, which may destroy the walk.
  int valid = walk->invalid == 0 ? 1 : 0;
  walk->Release();
  return valid;
}

int DisableUnchecked(INode *root) {
  if (!root) return 0;
  // A failed allocation also returns 0, the same answer as for a null root.
  auto *walk = new (std::nothrow) CDisableUnCheckedWalk;
  if (!walk) return 0;
  root->Walk(walk);
  int counted = static_cast<int>(walk->counted);
  walk->Release();
  return counted;
}

HRESULT FindPageNode(const GUID *clsid, IQVXmlNode *node, IQVXmlNode **out) {
  if (!out || !node) return E_POINTER;
  *out = nullptr;
  if (!clsid) return E_INVALIDARG;
  // Braced identifier text has 38 characters; with the closing zero it needs 39.
  WCHAR text[40];
  GuidToString(*clsid, text, 40);
  auto *walk = new (std::nothrow) iWalkFindNode_bDlgSettings(text);
  if (!walk) return E_OUTOFMEMORY;
  Asked<INode> tree(node, IID_INode);
  if (tree) tree->Walk(walk);
  *out = walk->Take();
  walk->Release();
  // Also the answer when the node has no INode interface and so could not be searched.
  return *out ? S_OK : E_NOINTERFACE;
}

int GetPageClassIdText(IUnknown *page, WCHAR *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  Asked<IPersist> persist(page, IID_IPersist);
  CLSID clsid{};
  if (!persist || FAILED(persist->GetClassID(&clsid))) return 0;
  // A buffer too small for 38 characters and the zero yields "" and 0 rather than a cut
  // identifier.
  if (size < 39) return 0;
  GuidToString(clsid, buffer, size);
  return static_cast<int>(std::char_traits<WCHAR>::length(buffer));
}

// A class match wins at once, wherever it stands among the children; a title match is only kept in
// reserve. With children (Name A, clsid X) and (Name B, clsid Y), asking for title A and class Y
// returns the second.
HRESULT MatchPageNode(IQVXmlNode *parent, const WCHAR *title, const WCHAR *clsidText, IQVXmlNode **out) {
  if (!parent) return E_POINTER;
  if (!out) return E_POINTER;
  *out = nullptr;
  bool byClass = clsidText && *clsidText;
  bool byTitle = title && *title;
  Asked<INode> tree(parent, IID_INode);
  if (!tree) return E_FAIL;
  INode *child = nullptr;
  if (FAILED(tree->GetFirstChild(&child))) child = nullptr;
  IQVXmlNode *byName = nullptr;
  while (child) {
    Asked<IQVXmlNode> element(child, IID_IQVXmlNode);
    if (element && NamedPage(element.p)) {
      if (byClass && AttributeEquals(element.p, u"clsid", clsidText)) {
        element->AddRef();
        *out = element.p;
        break;
      }
      // Only the first title match is kept, and the search goes on because a later sibling may
      // match by class.
      if (byTitle && !byName && AttributeEquals(element.p, u"Name", title)) {
        element->AddRef();
        byName = element.p;
        // Without a class identifier nothing better can follow.
        if (!byClass) break;
      }
    }
    INode *next = nullptr;
    if (FAILED(child->GetNext(&next))) next = nullptr;
    child->Release();
    child = next;
  }
  // Set only when the loop was left by a break; a full pass ends with null.
  if (child) child->Release();
  if (*out) {
    // The reserved title match lost to the class match, so its reference is dropped.
    if (byName) byName->Release();
    return S_OK;
  }
  if (!byName) return E_FAIL;
  // Found by its title: from now on it is the element of this class.
  if (byClass) byName->SetAttribute(u"clsid", clsidText, -1);
  *out = byName;
  return S_OK;
}

HRESULT GetPageXmlNode(IPropertyPage *page, IQVXmlDocument *document, IQVXmlNode *parent, IQVXmlNode **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!page || !parent) return E_POINTER;
  WCHAR clsidText[64];
  // Without a class identifier the text is "", and MatchPageNode then goes by title alone.
  GetPageClassIdText(page, clsidText, 64);
  PROPPAGEINFO info{};
  info.cb = sizeof(info);
  HRESULT hr = page->GetPageInfo(&info);
  if (FAILED(hr)) return hr;
  const WCHAR *title = info.pszTitle ? info.pszTitle : u"";
  hr = MatchPageNode(parent, title, clsidText, out);
  // Without a document the failed search is the result and nothing is created.
  if (FAILED(hr) && document) {
    IQVXmlNode *made = nullptr;
    hr = document->CreateElement(u"page", parent, &made);
    if (SUCCEEDED(hr) && made) {
      // The new element gets both attributes that MatchPageNode compares, so a later call finds it
      // instead of making another.
      made->SetAttribute(u"Name", title, -1);
      made->SetAttribute(u"clsid", clsidText, -1);
      *out = made;
      hr = S_OK;
    } else if (SUCCEEDED(hr)) {
      // Success without an element is turned into an error, so S_OK always comes with a node in
      // *out.
      hr = E_FAIL;
    }
  }
  // `title` points into this string, so it is freed only after the last use above. CoTaskMemFree
  // accepts null for the strings a page left out.
  CoTaskMemFree(info.pszTitle);
  CoTaskMemFree(info.pszDocString);
  CoTaskMemFree(info.pszHelpFile);
  return hr;
}
