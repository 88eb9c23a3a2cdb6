// The user book's table definition: the field tree built from the table's columns and its
// XML file beside the book.
#include "tabledef.h"

#include <new>
#include <win32/wstring.h>
#include "objects/alloc.h"
#include "objects/strings.h"
#include "plugin.h"
#include "streams/safesave.h"

namespace {
// Turns the open book's column titles into a small tree and writes that tree out as XML. LoadFrom
// rebuilds the tree through BuildFromColumns when the definition path changes; titles become side
// groups, children under them or items on their own. Save makes an XML document, and WriteTo walks
// the tree over it: an item calls Enter on the walker, walks its children and then calls Leave, so
// the walker's stack mirrors the nesting. Items are reference counted and linked through next and
// firstChild, and a list is owned through its head.
HRESULT CopyOut(IMalloc *allocator, const std::u16string &text, WCHAR **out, ULONG *length) {
  if (!allocator || !out) return E_POINTER;
  int n = 0;
  HRESULT hr = AllocStringCopy(out, &n, allocator, text.c_str(), int(text.size()));
  if (length) *length = SUCCEEDED(hr) ? ULONG(n) : 0;
  return hr;
}

// Builds the XML while the tree is walked: each entered item becomes a "field" element under
// the element on top of the stack.
class CWalkMakeXML : public bUnk, public INodeWalk {
 public:
  // The document is kept without a reference of its own, so it has to outlive the walker; Save
  // releases it after WriteTo has ended. If the root or the "tabledef" element cannot be had, the
  // stack stays empty and Ready reports it.
  explicit CWalkMakeXML(IQVXmlDocument *document) : document(document) {
    IQVXmlNode *root = nullptr;
    if (document->GetRoot(&root) != S_OK || !root) return;
    IQVXmlNode *top = nullptr;
    if (document->CreateElement(u"tabledef", root, &top) == S_OK && top) stack.push_back(top);
    root->Release();
  }
  ~CWalkMakeXML() override {
    for (IQVXmlNode *node : stack) node->Release();
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
      *ppv = static_cast<INodeWalk *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  bool Ready() const { return !stack.empty(); }
  // The element goes under the one on top of the stack, which belongs to the parent item. On
  // failure nothing is pushed, so Leave must not follow; iFieldItem::Walk returns before it in
  // that case.
  HRESULT Enter(INode *node) override {
    iFieldItem *item = nullptr;
    if (stack.empty() || !node || node->QueryInterface(IID_iFieldItem, reinterpret_cast<void **>(&item)) != S_OK)
      return E_FAIL;
    IQVXmlNode *element = nullptr;
    HRESULT hr = document->CreateElement(u"field", stack.back(), &element);
    if (hr == S_OK && element) {
      element->SetAttribute(u"name", item->Name().c_str(), -1);
      const std::u16string &shown = item->Display().empty() ? item->Name() : item->Display();
      element->SetAttribute(u"display", shown.c_str(), -1);
      // Only a side group has neither bit, so the language attributes go on "Source" and "Target"
      // but not on their children.
      if (!(item->Flags() & (iFieldItem::kOwnField | iFieldItem::kSideField))) {
        element->SetAttribute(u"lang", item->Language().c_str(), -1);
        const std::string digits = std::to_string(item->Lcid());
        const std::u16string lcid(digits.begin(), digits.end());
        element->SetAttribute(u"lcid", lcid.c_str(), -1);
      }
      stack.push_back(element);
    } else {
      hr = E_FAIL;
    }
    item->Release();
    return hr;
  }
  HRESULT Leave(INode *) override {
    if (stack.size() > 1) {
      stack.back()->Release();
      stack.pop_back();
    }
    return S_OK;
  }

 private:
  IQVXmlDocument *document;
  std::vector<IQVXmlNode *> stack;
};
}  // namespace

// The result is either a literal or the caller's own pointer, so it may live no longer than the
// name passed in; the iFieldItem constructor copies it at once.
const WCHAR *FieldDisplayName(const WCHAR *name) {
  const std::u16string_view n(name ? name : u"");
  if (n == u"CaseSource" || n == u"CaseTarget") return u"Case sensitive";
  if (n == u"SegmentSource" || n == u"SegmentTarget") return u"Segment";
  return name ? name : u"";
}

// ---- iFieldItem ----

iFieldItem::iFieldItem(iTableFieldDefinition *definition, const std::u16string &name, int column, DWORD flags)
    : definition(definition), name(name), display(FieldDisplayName(name.c_str())), column(column), flags(flags) {}

// An item holds a reference to its next sibling and its first child, so letting go of a list's
// head frees the rest of the list unless someone else holds an item.
iFieldItem::~iFieldItem() {
  ClearDefinition();
  if (firstChild) firstChild->Release();
  if (next) next->Release();
}

// An item can outlive the definition through an outside reference, so the back pointer is cleared.
// One level of children is enough because BuildFromColumns builds none deeper.
void iFieldItem::ClearDefinition() {
  definition = nullptr;
  for (iFieldItem *child = firstChild; child; child = child->next) child->definition = nullptr;
}

HRESULT iFieldItem::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IFieldDefinitionNode))
    *ppv = static_cast<IFieldDefinitionNode *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    *ppv = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_iFieldItem))
    *ppv = this;
  else
    return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT iFieldItem::GetName(IMalloc *allocator, WCHAR **text, ULONG *length) {
  return CopyOut(allocator, name, text, length);
}

HRESULT iFieldItem::GetDisplayName(IMalloc *allocator, WCHAR **text, ULONG *length) {
  return CopyOut(allocator, display.empty() ? name : display, text, length);
}

// A refused Enter ends the item with no Leave, while a failing child only ends the loop: Leave
// still runs and takes this item's element off the walker's stack.
HRESULT iFieldItem::Walk(INodeWalk *walker) {
  if (!walker) return E_FAIL;
  if (walker->Enter(static_cast<INode *>(this)) != S_OK) return E_FAIL;
  for (iFieldItem *child = firstChild; child; child = child->next)
    if (FAILED(child->Walk(walker))) break;
  return walker->Leave(static_cast<INode *>(this));
}

bool iFieldItem::AddLastChild(iFieldItem *child) {
  iFieldItem **at = &firstChild;
  for (; *at; at = &(*at)->next)
    if ((*at)->name == child->name) return false;
  *at = child;
  return true;
}

// ---- iTableFieldDefinition ----

iTableFieldDefinition::~iTableFieldDefinition() { ReleaseItems(); }

HRESULT iTableFieldDefinition::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ITableFieldDefinition))
    *ppv = static_cast<ITableFieldDefinition *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    *ppv = static_cast<INode *>(this);
  else
    return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT iTableFieldDefinition::Walk(INodeWalk *walker) {
  for (iFieldItem *item = first; item; item = item->Next())
    if (FAILED(item->Walk(walker))) break;
  return S_OK;
}

void iTableFieldDefinition::ReleaseItems() {
  // The back pointers go first, while the chain can still be walked; releasing the head can free
  // it.
  for (iFieldItem *item = first; item; item = item->Next()) item->ClearDefinition();
  if (first) first->Release();
  first = nullptr;
  fields.clear();
}

HRESULT iTableFieldDefinition::Refresh() {
  if (!plugIn) {
    ReleaseItems();
    changes = 0;
    return E_FAIL;
  }
  return LoadFrom(plugIn->DefinitionPath());
}

HRESULT iTableFieldDefinition::LoadFrom(const std::u16string &newPath) {
  // The comparison with the stored path keeps the present tree on repeated Refresh calls, which
  // the plug-in's GetObject makes on each request for the definition.
  if (!path.empty() && _wcsicmp(path.c_str(), newPath.c_str()) == 0) return S_OK;
  ReleaseItems();
  changes = 0;
  BuildFromColumns();
  path = newPath;
  return S_OK;
}

iFieldItem *iTableFieldDefinition::TopLevel(const std::u16string &name) const {
  for (iFieldItem *item = first; item; item = item->Next())
    if (item->Name() == name) return item;
  return nullptr;
}

void iTableFieldDefinition::BuildFromColumns() {
  if (!plugIn || !plugIn->OpenTable()) return;
  // The table's own columns in its order (the CSV module's record set adds computed fields).
  ITableDataW *table = plugIn->TableData();
  if (!table) return;
  int columns = 0, rows = 0;
  if (SUCCEEDED(table->GetSize(&columns, &rows)))
    for (int c = 0; c < columns; ++c) {
      // A missing title is stored as an empty one, so an index in fields stays equal to the
      // table's column number.
      const WCHAR *title = table->GetColumnTitle(c);
      fields.emplace_back(title ? title : u"");
    }
  table->Release();
  iFieldItem *last = nullptr;
  auto append = [&](iFieldItem *item) {
    if (last)
      last->SetNext(item);
    else
      first = item;
    last = item;
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::u16string &name = fields[i];
    const int column = int(i);
    if (_wcsicmp(name.c_str(), u"Source") == 0 || _wcsicmp(name.c_str(), u"Target") == 0) {
      if (!TopLevel(name)) append(new iFieldItem(this, name, column, 0));
      continue;
    }
    // "Source" is looked for first. "CaseSource" and "SegmentSource" go under "Source",
    // "CaseTarget" goes under "Target", and a title such as "Note" belongs to no side.
    const WCHAR *group = name.find(u"Source") != std::u16string::npos   ? u"Source"
                         : name.find(u"Target") != std::u16string::npos ? u"Target"
                                                                         : nullptr;
    if (group) {
      iFieldItem *side = TopLevel(group);
      if (!side) continue;  // the side's group is not there (yet): the field is left out
      auto *child = new iFieldItem(this, name, column, iFieldItem::kSideField);
      // A second column of the same name is not taken into the list, so the new item's only
      // reference is dropped here.
      if (!side->AddLastChild(child)) child->Release();
      continue;
    }
    if (!TopLevel(name)) append(new iFieldItem(this, name, column, iFieldItem::kOwnField));
  }
}

HRESULT iTableFieldDefinition::WriteTo(IQVXmlDocument *document) {
  if (!document) return E_POINTER;
  auto *walk = new CWalkMakeXML(document);
  HRESULT hr = walk->Ready() ? S_OK : E_FAIL;
  if (hr == S_OK) Walk(walk);
  walk->Release();
  return hr;
}

HRESULT iTableFieldDefinition::Save() {
  try {
    if (path.empty()) {
      if (!plugIn) return E_FAIL;
      path = plugIn->DefinitionPath();
    }
    IQVXmlDocument *document = nullptr;
    if (iQVUserLexiconPlugIn::GetModuleObject(nullptr, u"QVXmlDom.dll", IID_IQVXmlDocument,
                                              reinterpret_cast<void **>(&document)) != S_OK ||
        !document)
      return E_FAIL;
    // The document is built before the file is touched, so a failed WriteTo leaves the file as it
    // is.
    HRESULT hr = WriteTo(document);
    if (hr == S_OK) hr = SaveXmlDocumentToFile(document, path.c_str());
    document->Release();
    return hr;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}
