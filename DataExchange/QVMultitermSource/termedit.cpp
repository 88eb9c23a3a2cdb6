// The property table of a term, its placeholder row, the three walkers of term edits and the
// language pane of the concept editor.
#include "termedit.h"

#include <cstring>
#include <new>

#include <win32/oleauto.h>
#include <win32/sysmetrics.h>
#include <win32/systime.h>
#include <win32/user.h>
#include <win32/userinput.h>

#include "objects/guarded.h"
#include "resources.h"
#include "objects/decimaltext.h"

namespace {

// The element's name (a buffer of 128 characters); false when it cannot be read.
bool NameOf(IQVXmlNode *node, WCHAR (&buffer)[128]) {
  ULONG size = 128;
  return node && node->GetName(buffer, &size) == S_OK;
}

// The whole name has to match, case included, so "l" and "lG" stay different elements.
bool Is(const WCHAR *name, const char16_t *wanted) { return std::u16string_view(name) == wanted; }

// The node as IQVXmlNode (a reference the caller releases), or null.
IQVXmlNode *XmlNodeOf(INode *node) {
  IQVXmlNode *out = nullptr;
  if (!node || node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&out)) != S_OK) return nullptr;
  return out;
}

// COM gives an object the same IUnknown pointer whichever interface is asked, so two nodes can be
// compared through it, while their other interface pointers may differ. The caller releases the
// reference.
IUnknown *IdentityOf(IUnknown *object) {
  IUnknown *out = nullptr;
  if (!object || object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&out)) != S_OK) return nullptr;
  return out;
}

// A node's text or attribute as a string; false when it cannot be read.
bool ReadNodeText(IQVXmlNode *node, IMalloc *heap, const WCHAR *attribute, std::u16string &out) {
  // Emptied first, so a caller that ignores the result compares against an empty string and not
  // against an earlier value.
  out.clear();
  WCHAR *text = nullptr;
  ULONG n = 0;
  HRESULT hr = attribute ? node->GetAttribute(attribute, heap, &text, &n) : node->GetText(heap, &text, &n);
  // The buffer came from the heap passed in and goes back to it even when the call failed; its
  // text is taken over on success only. Success without a buffer leaves an empty string and still
  // returns true.
  if (text) {
    if (SUCCEEDED(hr)) out.assign(text, n);
    heap->Free(text);
  }
  return SUCCEEDED(hr);
}

// Hands a string out in memory of the caller's heap, which the caller frees. The terminator is
// allocated but not counted: "abc" takes 4 characters and reports length 3. The outputs are
// cleared before the allocation, so running out of memory leaves null and 0.
HRESULT CopyOut(const std::u16string &text, IMalloc *heap, WCHAR **out, ULONG *length) {
  if (!heap || !out) return E_POINTER;
  *out = nullptr;
  if (length) *length = 0;
  auto *copy = static_cast<WCHAR *>(heap->Alloc((text.size() + 1) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  *out = copy;
  if (length) *length = ULONG(text.size());
  return S_OK;
}

// A negative length means the text is null-terminated; otherwise exactly that many characters are
// taken. Null gives an empty string whatever the length.
std::u16string TextOf(const WCHAR *text, int length) {
  if (!text) return std::u16string();
  return length < 0 ? std::u16string(text) : std::u16string(text, size_t(length));
}

}  // namespace

// ---- iDummyNode ----

HRESULT iDummyNode::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // A placeholder passes for an XML node, so it can stand in the rows beside real ones.
  // IID_iDummyNode is the id by which IsPlaceholder tells it apart.
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IQVXmlNode) || IsEqualGuid(riid, IID_INode))
    *ppv = static_cast<IQVXmlNode *>(this);
  else if (IsEqualGuid(riid, IID_iDummyNode))
    *ppv = this;
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT iDummyNode::GetText(IMalloc *heap, WCHAR **out, ULONG *length) { return CopyOut(text, heap, out, length); }

// The value stays in this object and touches no document. SetDescriptionType carries it over when
// the row gets its type.
HRESULT iDummyNode::SetText(const WCHAR *value, int length) {
  return Guarded([&]() -> HRESULT {
    text = TextOf(value, length);
    return S_OK;
  });
}

// "type" is the one attribute a placeholder has; asking for another, such as "id", fails with
// E_INVALIDARG.
HRESULT iDummyNode::GetAttribute(const WCHAR *attribute, IMalloc *heap, WCHAR **value, ULONG *length) {
  if (!attribute || std::u16string_view(attribute) != u"type") return E_INVALIDARG;
  return CopyOut(type, heap, value, length);
}

HRESULT iDummyNode::SetAttribute(const WCHAR *attribute, const WCHAR *value, int length) {
  if (!attribute || std::u16string_view(attribute) != u"type") return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    type = TextOf(value, length);
    return S_OK;
  });
}

// ---- iWalkDeleteDescription ----

iWalkDeleteDescription::iWalkDeleteDescription(IQVXmlNode *node) : target(IdentityOf(node)) {}

iWalkDeleteDescription::~iWalkDeleteDescription() {
  if (target) target->Release();
  if (parent) parent->Release();
  if (grandparent) grandparent->Release();
}

HRESULT iWalkDeleteDescription::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_INodeWalk)) return E_NOINTERFACE;
  *ppv = static_cast<INodeWalk *>(this);
  AddRef();
  return S_OK;
}

// Looks for the target by identity. From the match on, each Enter returns S_FALSE, so the walk
// goes no deeper and the next two Leave calls come from the elements around the target.
HRESULT iWalkDeleteDescription::Enter(INode *node) {
  if (state == 0 && target) {
    IUnknown *identity = IdentityOf(node);
    if (identity == target) state = 1;
    if (identity) identity->Release();
  }
  return state != 0 ? S_FALSE : S_OK;
}

// Relies on Leave not being called for an element whose Enter returned S_FALSE. The first Leave
// after the match is then the target's parent and the second its grandparent: for a d these are
// its dG and the tG around it.
HRESULT iWalkDeleteDescription::Leave(INode *node) {
  if (state == 1) {
    parent = XmlNodeOf(node);
    state = 2;
  } else if (state == 2) {
    grandparent = XmlNodeOf(node);
    state = 3;
  }
  return S_OK;
}

// Call it after the walk has ended, so that the tree does not change underneath it. What is
// removed is the parent of the target, taken out of the grandparent, so a description goes
// together with its dG. Without state 3 nothing is removed.
int iWalkDeleteDescription::Remove(IQVXmlDocument *document) {
  if (state == 3 && document && parent && grandparent)
    result = document->RemoveNode(grandparent, parent) == S_OK ? 1 : 0;
  return result;
}

// ---- iWalkDeleteTermEntry ----

iWalkDeleteTermEntry::iWalkDeleteTermEntry(std::u16string term) : term(std::move(term)), heap(new iMallocHeap) {}

iWalkDeleteTermEntry::~iWalkDeleteTermEntry() {
  for (IQVXmlNode *group : groups) group->Release();
  if (languageGroup) languageGroup->Release();
  heap->Release();
}

HRESULT iWalkDeleteTermEntry::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_INodeWalk)) return E_NOINTERFACE;
  *ppv = static_cast<INodeWalk *>(this);
  AddRef();
  return S_OK;
}

// The state is the depth reached: 0 outside, 1 in an lG, 2 in a tG, 3 in a tG whose t equals the
// term. S_OK descends into an element and S_FALSE passes it by, so just lG and tG are opened. The
// walk has to start at the lG itself, because state 0 accepts nothing else.
HRESULT iWalkDeleteTermEntry::Enter(INode *node) {
  IQVXmlNode *element = XmlNodeOf(node);
  if (!element) return S_FALSE;
  WCHAR name[128];
  HRESULT skip = S_FALSE;
  if (NameOf(element, name)) {
    if (state == 0 && Is(name, u"lG")) {
      // Kept with a reference of its own, because RemoveAll needs the parent after the walk is
      // over.
      if (!languageGroup) {
        element->AddRef();
        languageGroup = element;
      }
      state = 1;
      skip = S_OK;
    } else if (state == 1 && Is(name, u"tG")) {
      state = 2;
      skip = S_OK;
    } else if (state == 2 && Is(name, u"t")) {
      std::u16string text;
      if (ReadNodeText(element, heap, nullptr, text) && text == term) state = 3;
    }
  }
  element->Release();
  return skip;
}

// Undoes one level. In state 3 the element being left is the tG with the matching t, so it is
// collected here and not in Enter, which saw only the t. Several groups with the same term are all
// collected.
HRESULT iWalkDeleteTermEntry::Leave(INode *node) {
  if (state == 1) {
    state = 0;
  } else if (state == 2) {
    state = 1;
  } else if (state == 3) {
    state = 1;
    // XmlNodeOf has added a reference, which passes to the list and is released in the destructor;
    // if the list cannot grow it is given back at once.
    if (IQVXmlNode *group = XmlNodeOf(node)) {
      try {
        groups.push_back(group);
      } catch (...) {
        group->Release();
      }
    }
  }
  return S_OK;
}

// Removal waits until the walk is over, since it changes the children being walked. One group that
// fails does not stop the others, but makes the result false. With no language group met there is
// nothing to remove, and the result is true.
bool iWalkDeleteTermEntry::RemoveAll(IQVXmlDocument *document) {
  if (!languageGroup) return true;
  bool all = true;
  for (IQVXmlNode *group : groups)
    if (!document || document->RemoveNode(languageGroup, group) != S_OK) all = false;
  return all;
}

// ---- iWalkModifyTermEntry ----

iWalkModifyTermEntry::iWalkModifyTermEntry(std::u16string oldTerm, std::u16string newTerm)
    : oldTerm(std::move(oldTerm)), newTerm(std::move(newTerm)), heap(new iMallocHeap) {}

iWalkModifyTermEntry::~iWalkModifyTermEntry() { heap->Release(); }

HRESULT iWalkModifyTermEntry::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_INodeWalk)) return E_NOINTERFACE;
  *ppv = static_cast<INodeWalk *>(this);
  AddRef();
  return S_OK;
}

// Uses the same states as iWalkDeleteTermEntry, but changes the text during the walk, as that
// leaves the tree's structure alone. State 3 is entered only once the new text is set, and it
// keeps a second t in the same tG from being renamed.
HRESULT iWalkModifyTermEntry::Enter(INode *node) {
  IQVXmlNode *element = XmlNodeOf(node);
  if (!element) return S_FALSE;
  WCHAR name[128];
  HRESULT skip = S_FALSE;
  if (NameOf(element, name)) {
    if (state == 0 && Is(name, u"lG")) {
      state = 1;
      skip = S_OK;
    } else if (state == 1 && Is(name, u"tG")) {
      state = 2;
      skip = S_OK;
    } else if (state == 2 && Is(name, u"t")) {
      std::u16string text;
      if (ReadNodeText(element, heap, nullptr, text) && text == oldTerm &&
          element->SetText(newTerm.c_str(), int(newTerm.size())) == S_OK) {
        ++renamed;
        state = 3;
      }
    }
  }
  element->Release();
  return skip;
}

// State 3 lies at the same depth as state 2, inside a tG, so both go back to 1 and the next tG is
// examined afresh.
HRESULT iWalkModifyTermEntry::Leave(INode *) {
  if (state == 1) state = 0;
  else if (state == 2 || state == 3) state = 1;
  return S_OK;
}

// ---- iPropertiesOfTerm ----

iPropertiesOfTerm::iPropertiesOfTerm(const WCHAR *language, const WCHAR *code, const WCHAR *term,
                                     iTableFactory *factory, CSharedStrPool *pool, IQVXmlDocument *document,
                                     IPropertiesChanged *listener)
    : document(document), listener(listener), pool(pool), factory(factory), heap(new iMallocHeap) {
  if (pool) pool->AddRef();
  if (factory) factory->AddRef();
  // The pooled copies must exist before the walk below, because Enter compares the document's
  // language and term with them. Pooled itself needs the pool member, which is already set.
  this->language = Pooled(language);
  this->code = Pooled(code);
  this->term = Pooled(term);
  // Without a document the table stays empty, and AddRow and SetText refuse to work.
  if (!document) return;
  document->AddRef();
  IQVXmlNode *root = nullptr;
  if (document->GetRoot(&root) == S_OK && root) {
    root->Walk(this);
    root->Release();
  }
  // The candidates serve the walk alone. What matched has its own reference in conceptGroup,
  // languageGroup and termGroup.
  Hold(candidateConcept, nullptr);
  Hold(candidateLanguage, nullptr);
  Hold(candidateTerm, nullptr);
}

iPropertiesOfTerm::~iPropertiesOfTerm() {
  Drop();
  if (factory) factory->Release();
  heap->Release();
}

// Cuts the table off from document and pool while others may still hold it. Afterwards there are
// no rows, GetText returns an empty text and edits fail. A second call, as from the destructor,
// finds everything null and does nothing.
void iPropertiesOfTerm::Drop() {
  for (IQVXmlNode *row : rows) row->Release();
  rows.clear();
  Hold(conceptGroup, nullptr);
  Hold(languageGroup, nullptr);
  Hold(termGroup, nullptr);
  Hold(candidateConcept, nullptr);
  Hold(candidateLanguage, nullptr);
  Hold(candidateTerm, nullptr);
  if (document) document->Release();
  document = nullptr;
  if (pool) pool->Release();
  pool = nullptr;
}

// The new node gets its reference before the old one loses its own, so storing the node already in
// the slot cannot destroy it. Null empties the slot.
void iPropertiesOfTerm::Hold(IQVXmlNode *&slot, IQVXmlNode *node) {
  if (node) node->AddRef();
  if (slot) slot->Release();
  slot = node;
}

HRESULT iPropertiesOfTerm::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ITableDataW))
    *ppv = static_cast<ITableDataW *>(this);
  else if (IsEqualGuid(riid, IID_ITableDataNotify))
    *ppv = static_cast<ITableDataNotify *>(this);
  else if (IsEqualGuid(riid, IID_INodeWalk))
    *ppv = static_cast<INodeWalk *>(this);
  else
    return bDispatch::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

// Never returns null: no pool, or a pool that fails, gives an empty text. A negative length means
// null-terminated.
const WCHAR *iPropertiesOfTerm::Pooled(const WCHAR *text, int n) {
  if (!pool) return u"";
  if (!text) text = u"";
  if (n < 0) n = int(std::u16string_view(text).size());
  const WCHAR *kept = nullptr;
  try {
    kept = pool->AddN(text, n);
  } catch (...) {
    kept = nullptr;
  }
  return kept ? kept : u"";
}

// The string read here ends with the call, so the cell text handed out is the pool's copy.
const WCHAR *iPropertiesOfTerm::PooledOf(IQVXmlNode *node, bool type) {
  std::u16string text;
  if (!node || !ReadNodeText(node, heap, type ? u"type" : nullptr, text)) return u"";
  return Pooled(text.c_str(), int(text.size()));
}

// With `out` the caller receives a reference and must release it; without it the reference is
// released here and just the answer remains.
bool iPropertiesOfTerm::IsPlaceholder(IQVXmlNode *node, iDummyNode **out) {
  iDummyNode *dummy = nullptr;
  if (!node || node->QueryInterface(IID_iDummyNode, reinterpret_cast<void **>(&dummy)) != S_OK || !dummy)
    return false;
  if (out) *out = dummy;
  else dummy->Release();
  return true;
}

// Raises highestId to this element's id, so that NewGroup can number past it. An id that is
// missing, empty or not made of digits alone is ignored.
void iPropertiesOfTerm::ReadId(IQVXmlNode *node) {
  std::u16string text;
  if (!ReadNodeText(node, heap, u"id", text) || text.empty()) return;
  LONG value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return;
    // Tests before multiplying, so the value cannot overflow. With 214748364 read so far, a 7
    // passes and gives 2147483647; for an 8 the limit is 214748363, and the id is ignored.
    if (value > (0x7FFFFFFF - (c - u'0')) / 10) return;
    value = value * 10 + (c - u'0');
  }
  if (value > highestId) highestId = value;
}

// States 1 to 4 mean inside cG, lG, tG and dG. A matching path runs $, cG (1), lG (2), tG (3), dG
// (4), where each d becomes a row. State 5 is an lG of another language and 6 a tG of another
// term; there everything is skipped until the group is left.
HRESULT iPropertiesOfTerm::Enter(INode *node) {
  IQVXmlNode *element = XmlNodeOf(node);
  if (!element) return S_FALSE;
  WCHAR name[128];
  HRESULT skip = S_FALSE;
  if (NameOf(element, name)) {
    try {
      switch (state) {
        case 0:
          if (Is(name, u"$")) {
            skip = S_OK;
          } else if (Is(name, u"cG")) {
            Hold(candidateConcept, element);
            state = 1;
            skip = S_OK;
          }
          break;
        case 1:
          if (Is(name, u"lG")) {
            Hold(candidateLanguage, element);
            state = 2;
            skip = S_OK;
          } else if (Is(name, u"trG")) {
            ReadId(element);
          }
          break;
        case 2:
          if (Is(name, u"l")) {
            std::u16string type;
            ReadNodeText(element, heap, u"type", type);
            // The l decides for its whole group, so it has to come before the tG elements; once
            // the state is 5, later ones are passed by.
            if (type != language) state = 5;
          } else if (Is(name, u"tG")) {
            Hold(candidateTerm, element);
            ReadId(element);
            state = 3;
            skip = S_OK;
          }
          break;
        case 3:
          if (Is(name, u"dG")) {
            ReadId(element);
            state = 4;
            skip = S_OK;
          } else if (Is(name, u"t")) {
            std::u16string text;
            ReadNodeText(element, heap, nullptr, text);
            // As with the l, the t has to come before the dG elements it decides about.
            if (text != term) state = 6;
          } else if (Is(name, u"trG")) {
            ReadId(element);
          }
          break;
        case 4:
          if (Is(name, u"d")) {
            // The reference is added after the push, because the push may throw and would then
            // leave a reference nobody releases.
            rows.push_back(element);
            element->AddRef();
          }
          break;
        default:
          break;
      }
    } catch (...) {
      skip = S_FALSE;
    }
  }
  element->Release();
  return skip;
}

// A candidate becomes the held group only when it is left without a mismatch; states 5 and 6
// discard it and return to the level above. If several groups match, the last one is held.
HRESULT iPropertiesOfTerm::Leave(INode *) {
  switch (state) {
    case 1:
      Hold(conceptGroup, candidateConcept);
      state = 0;
      break;
    case 2:
      Hold(languageGroup, candidateLanguage);
      state = 1;
      break;
    case 3:
      Hold(termGroup, candidateTerm);
      state = 2;
      break;
    case 4:
      state = 3;
      break;
    case 5:
      Hold(candidateLanguage, nullptr);
      state = 1;
      break;
    case 6:
      Hold(candidateTerm, nullptr);
      state = 2;
      break;
    default:
      break;
  }
  return S_OK;
}

HRESULT iPropertiesOfTerm::GetSize(int *columns, int *count) {
  if (!columns || !count) return E_POINTER;
  // An empty table gets one placeholder row, so there is a line to type into. Without a document
  // or term group AddRow fails and the count stays 0.
  if (rows.empty()) AddRow(u"", u"");
  *columns = 2;
  *count = int(rows.size());
  return S_OK;
}

// Grows by one row at a time, whatever count is asked: with 3 rows, a request for 10 gives 4. A
// smaller count removes nothing; rows go through DeleteRow. While the last row is still a
// placeholder no second one is added, and S_FALSE says so.
HRESULT iPropertiesOfTerm::SetSize(int, int count) {
  if (count >= 0 && size_t(count) <= rows.size()) return S_OK;
  if (!rows.empty() && IsPlaceholder(rows.back())) return S_FALSE;
  return AddRow(u"", u"");
}

HRESULT iPropertiesOfTerm::SetText(int column, int row, const WCHAR *text) {
  if (row < 0 || size_t(row) >= rows.size() || !document) return E_INVALIDARG;
  if (column == 0) return SetDescriptionType(row, text);
  if (column == 1) return SetDescriptionValue(row, text);
  return E_INVALIDARG;
}

// Column 0 shows the type attribute and column 1 the text. Anything out of range gives an empty
// text, not null.
const WCHAR *iPropertiesOfTerm::GetText(int column, int row) {
  if (row < 0 || size_t(row) >= rows.size() || !document || (column != 0 && column != 1)) return u"";
  return PooledOf(rows[size_t(row)], column == 0);
}

HRESULT iPropertiesOfTerm::GetCellFlags(int column, int row, int *flags) {
  if (!flags) return E_POINTER;
  if (row < 0 || size_t(row) >= rows.size()) return E_INVALIDARG;
  if (column != 0 && column != 1) {
    *flags = 1;
    return E_INVALIDARG;
  }
  *flags = column == 0 ? 33 : 0;
  return S_OK;
}

HRESULT iPropertiesOfTerm::GetColumnInfo(int column, int kind, int *value) {
  if (!value) return E_POINTER;
  if (kind == 3 && window && (column == 0 || column == 1)) {
    RECT client{};
    // Each column gets half of the client width less a vertical scroll bar: 417 pixels with a bar
    // of 17 give 200.
    GetClientRect(window, &client);
    *value = MulDiv(client.right - client.left - GetSystemMetrics(SM_CXVSCROLL), 50, 100);
    return S_OK;
  }
  return E_NOTIMPL;
}

HRESULT iPropertiesOfTerm::DeleteRow(int row) {
  DeleteDescription(row);
  return S_OK;
}

// The popup belongs to `owner`, which the caller destroys; that takes the popup along. Item i has
// the command CMD_FIRST_FIELD + i, so `fields` must reach RunFieldCommand unchanged. The row's
// present type is shown checked.
HMENU iPropertiesOfTerm::FieldMenu(int row, HMENU *owner, std::vector<std::u16string> &fields) {
  *owner = LoadMenuW(ModuleInstance(), MAKEINTRESOURCEW(MENU_TERM_FIELDS));
  HMENU popup = *owner ? GetSubMenu(*owner, 0) : nullptr;
  if (!popup) {
    if (*owner) DestroyMenu(*owner);
    *owner = nullptr;
    return nullptr;
  }
  fields.clear();
  mtFields list(factory, pool);
  for (ULONG i = 0; i < list.GetRowCount(); ++i) fields.emplace_back(list.Row(i).name ? list.Row(i).name : u"");
  std::u16string current;
  if (row >= 0 && size_t(row) < rows.size()) ReadNodeText(rows[size_t(row)], heap, u"type", current);
  if (!fields.empty()) AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < fields.size(); ++i)
    AppendMenuW(popup, MF_STRING | (fields[i] == current ? MF_CHECKED : 0), CMD_FIRST_FIELD + i, fields[i].c_str());
  return popup;
}

void iPropertiesOfTerm::RunFieldCommand(int row, UINT command, const std::vector<std::u16string> &fields) {
  if (command == CMD_DELETE_FIELD) DeleteDescription(row);
  else if (command >= CMD_FIRST_FIELD && command - CMD_FIRST_FIELD < fields.size())
    SetText(0, row, fields[command - CMD_FIRST_FIELD].c_str());
}

HRESULT iPropertiesOfTerm::BeginEdit(int column, int row, const RECT *) {
  if (row < 0 || size_t(row) >= rows.size()) return E_INVALIDARG;
  // Only the type column is edited here, by choosing from a menu; S_FALSE leaves the value column
  // to the caller.
  if (column != 0) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    HMENU owner = nullptr;
    std::vector<std::u16string> fields;
    HMENU popup = FieldMenu(row, &owner, fields);
    if (!popup) return HRESULT(1);
    POINT at{};
    GetCursorPos(&at);
    HWND parent = window ? GetParent(window) : nullptr;
    // TPM_RETURNCMD makes the call return the chosen command, or 0 when the menu is dismissed,
    // instead of posting it to the window. The menu can therefore be destroyed before the command
    // runs.
    UINT command = UINT(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, parent, nullptr));
    DestroyMenu(owner);
    RunFieldCommand(row, command, fields);
    return S_OK;
  });
}

HRESULT iPropertiesOfTerm::AddRow(const WCHAR *type, const WCHAR *value) {
  if (!document || !termGroup) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    // Room is made first, so that push_back cannot throw once the d is in the document; otherwise
    // the document would have a description without a row.
    rows.reserve(rows.size() + 1);
    if (!type || !*type) {
      rows.push_back(new iDummyNode);
      return S_OK;
    }
    IQVXmlNode *d = nullptr;
    if (CreateDescription(type, value, &d) != S_OK || !d) return E_FAIL;
    rows.push_back(d);
    return S_OK;
  });
}

// Numbers the new element one above the highest id known: after 7 it gets "8". highestId advances
// only when the attribute was really set, and failing to set it does not fail the call. The caller
// releases `out`.
HRESULT iPropertiesOfTerm::NewGroup(const WCHAR *name, IQVXmlNode *parent, IQVXmlNode **out) {
  *out = nullptr;
  if (document->CreateElement(name, parent, out) != S_OK || !*out) return E_FAIL;
  const LONG id = highestId + 1;
  if ((*out)->SetAttribute(u"id", DecimalText(id).c_str(), -1) == S_OK) highestId = id;
  return S_OK;
}

HRESULT iPropertiesOfTerm::CreateDescription(const WCHAR *type, const WCHAR *value, IQVXmlNode **d) {
  if (!document || !termGroup) return E_FAIL;
  if (!d) return E_POINTER;
  *d = nullptr;
  IQVXmlNode *group = nullptr;
  if (NewGroup(u"dG", termGroup, &group) != S_OK) return E_NOINTERFACE;
  // Counted as soon as the dG is in the document, since it has changed even if the d cannot be
  // made.
  ++changes;
  IQVXmlNode *made = nullptr;
  HRESULT hr = document->CreateElement(u"d", group, &made);
  group->Release();
  if (hr != S_OK || !made) return E_NOINTERFACE;
  made->SetAttribute(u"type", type ? type : u"", -1);
  made->SetText(value ? value : u"", -1);
  *d = made;
  return S_OK;
}

HRESULT iPropertiesOfTerm::SetDescriptionType(int row, const WCHAR *text) {
  if (row < 0 || size_t(row) >= rows.size()) return E_POINTER;
  if (!text) text = u"";
  iDummyNode *dummy = nullptr;
  if (IsPlaceholder(rows[size_t(row)], &dummy)) {
    // The placeholder becomes a description of the document, with the type it is given.
    IQVXmlNode *d = nullptr;
    // A value typed before the type was chosen is carried over from the placeholder: "x" in column
    // 1 and then a type gives a d with that type and the text "x".
    HRESULT hr = CreateDescription(text, dummy->Text().c_str(), &d);
    dummy->Release();
    if (hr != S_OK || !d) return FAILED(hr) ? hr : E_FAIL;
    // The row changes hands only after the d exists, so a failure leaves the placeholder and its
    // text in place.
    rows[size_t(row)]->Release();
    rows[size_t(row)] = d;
    return S_OK;
  }
  IQVXmlNode *node = rows[size_t(row)];
  std::u16string now;
  // Setting the same type again is no change and is not counted.
  if (ReadNodeText(node, heap, u"type", now) && now == text) return S_OK;
  HRESULT hr = node->SetAttribute(u"type", text, -1);
  if (hr == S_OK) ++changes;
  return hr;
}

HRESULT iPropertiesOfTerm::SetDescriptionValue(int row, const WCHAR *text) {
  if (row < 0 || size_t(row) >= rows.size()) return E_POINTER;
  if (!text) text = u"";
  IQVXmlNode *node = rows[size_t(row)];
  std::u16string now;
  if (ReadNodeText(node, heap, nullptr, now) && now == text) return S_OK;
  HRESULT hr = node->SetText(text, -1);
  // Text in a placeholder is not in the document yet, so it does not count; CreateDescription
  // counts it when the type arrives.
  if (hr == S_OK && !IsPlaceholder(node)) ++changes;
  return hr;
}

void iPropertiesOfTerm::DeleteDescription(int row) {
  if (row < 0 || size_t(row) >= rows.size() || !languageGroup) return;
  auto *walker = new (std::nothrow) iWalkDeleteDescription(rows[size_t(row)]);
  if (!walker) return;
  // The walker finds the dG and tG around the row's d, and Remove acts after the walk. A
  // placeholder is not in the tree, so the walk never meets it.
  languageGroup->Walk(walker);
  const bool removed = walker->Remove(document) == 1;
  walker->Release();
  // The row goes only when the document let go of the description, which keeps rows and document
  // in step. The listener is told last, when both are up to date.
  if (!removed) return;
  rows[size_t(row)]->Release();
  rows.erase(rows.begin() + row);
  ++changes;
  if (listener) listener->PropertiesChanged(this);
}

// Does nothing when the group is already held, so CreateTermGroup can call it every time. A new lG
// needs both name and code, which its l element stores as "type" and "lang".
HRESULT iPropertiesOfTerm::CreateLanguageGroup(const WCHAR *languageName, const WCHAR *languageCode) {
  if (languageGroup) return S_OK;
  if (!document || !conceptGroup || !languageName || !*languageName || !languageCode || !*languageCode)
    return E_FAIL;
  IQVXmlNode *group = nullptr;
  if (document->CreateElement(u"lG", conceptGroup, &group) != S_OK || !group) return E_FAIL;
  Hold(languageGroup, group);
  group->Release();
  ++changes;
  IQVXmlNode *l = nullptr;
  if (document->CreateElement(u"l", languageGroup, &l) != S_OK || !l) return E_FAIL;
  l->SetAttribute(u"type", languageName, -1);
  l->SetAttribute(u"lang", languageCode, -1);
  l->Release();
  return S_OK;
}

HRESULT iPropertiesOfTerm::CreateTermGroup(const WCHAR *text) {
  if (!document || CreateLanguageGroup(language, code) != S_OK) return E_FAIL;
  IQVXmlNode *group = nullptr;
  // The old group is let go before the new one is made, so after a failure AddRow and
  // CreateDescription refuse instead of adding to the former term.
  Hold(termGroup, nullptr);
  if (NewGroup(u"tG", languageGroup, &group) != S_OK) return E_FAIL;
  Hold(termGroup, group);
  group->Release();
  ++changes;
  IQVXmlNode *t = nullptr;
  if (document->CreateElement(u"t", termGroup, &t) != S_OK || !t) return E_FAIL;
  HRESULT hr = t->SetText(text ? text : u"", -1);
  t->Release();
  return hr == S_OK ? S_OK : E_FAIL;
}

// A term that no tG has is also a success, so CEditLanguageData::DeleteTerm still goes on to the
// index. E_FAIL means that at least one matching group could not be removed.
HRESULT iPropertiesOfTerm::DeleteTermGroups(const WCHAR *text) {
  if (!document || !languageGroup) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    auto *walker = new iWalkDeleteTermEntry(text ? text : u"");
    languageGroup->Walk(walker);
    const bool all = walker->RemoveAll(document);
    walker->Release();
    if (!all) return E_FAIL;
    ++changes;
    return S_OK;
  });
}

HRESULT iPropertiesOfTerm::ModifyTerm(const WCHAR *oldTerm, const WCHAR *newTerm) {
  if (!document) return E_FAIL;
  // Without a group of this language there is no t to rename, which counts as success.
  if (!languageGroup) return S_OK;
  return Guarded([&]() -> HRESULT {
    auto *walker = new iWalkModifyTermEntry(oldTerm ? oldTerm : u"", newTerm ? newTerm : u"");
    languageGroup->Walk(walker);
    walker->Release();
    ++changes;
    return S_OK;
  });
}

// ---- CEditLanguageData ----

CEditLanguageData::CEditLanguageData(void *editor, CSharedStrPool *pool)
    : editor(editor), terms(new CTermIDItems(pool)), pool(pool) {
  if (pool) pool->AddRef();
}

CEditLanguageData::~CEditLanguageData() {
  // The table goes first, as it calls back into this object; the term rows go before the pool they
  // were built on is released.
  DropTable();
  if (grid) grid->Release();
  delete terms;
  if (pool) pool->Release();
}

const std::u16string &CEditLanguageData::SetLanguage(const WCHAR *name, const WCHAR *locale) {
  language = name ? name : u"";
  code = locale ? locale : u"";
  return language;
}

const std::u16string &CEditLanguageData::SetTerm(const WCHAR *text) {
  term = text ? text : u"";
  // Adds a tG just when the table lacks one. After AddTerm has made the group, the call merely
  // stores the term.
  if (table && (!table->HasLanguageGroup() || !table->HasTermGroup())) {
    table->CreateTermGroup(term.c_str());
    ++changes;
  }
  return term;
}

// Case is ignored and the first match wins. A row with id 0 or without a word counts as empty, so
// an empty text finds such a row. The result is -1 when nothing matches.
int CEditLanguageData::FindTerm(const WCHAR *text) const {
  if (!text) text = u"";
  for (ULONG i = 0; i < terms->GetRowCount(); ++i) {
    const RECORD_TERMITEM &row = terms->Row(i);
    const WCHAR *word = row.TermID == 0 || !row.Word ? u"" : row.Word;
    if (_wcsicmp(word, text) == 0) return int(i);
  }
  return -1;
}

void CEditLanguageData::DropTable() {
  if (!table) return;
  // The grid may keep its own reference, so the table can outlive this call. The listener is
  // cleared so that it no longer calls this object, and Drop takes away its nodes. ShowTable is
  // then needed to tell the grid.
  table->SetListener(nullptr);
  table->Drop();
  table->Release();
  table = nullptr;
}

void CEditLanguageData::ShowTable() {
  if (!grid) return;
  IDispatch *control = nullptr;
  if (grid->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&control)) != S_OK || !control) return;
  WCHAR name[] = u"DataSource";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  if (control->GetIDsOfNames(IID_NULL, names, 1, 0, &id) == S_OK) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = table ? table->AsDispatch() : nullptr;
    // COM requires the value of a property put to be a named argument with this id. With no table
    // the property is set to a null object.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    control->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
  }
  control->Release();
}

// Overwrites `table` without releasing it, so a former one must have been dropped before. Without
// a grid the window is null, and GetColumnInfo then offers no width.
bool CEditLanguageData::MakeTable(iTableFactory *factory, IQVXmlDocument *document) {
  table = new (std::nothrow)
      iPropertiesOfTerm(language.c_str(), code.c_str(), term.c_str(), factory, pool, document, this);
  if (!table) return false;
  HWND window = nullptr;
  if (grid && grid->GetWindow(&window) != S_OK) window = nullptr;
  table->SetWindow(window);
  return true;
}

// The old table goes whether or not the term is found; if not, `current` is -1, the grid gets no
// table and `term` keeps its former value.
int CEditLanguageData::SelectTerm(const WCHAR *text, iTableFactory *factory, IQVXmlDocument *document) {
  current = FindTerm(text);
  DropTable();
  if (current >= 0) {
    term = text ? text : u"";
    MakeTable(factory, document);
  }
  ShowTable();
  return current;
}

// Starts a new concept for the term. Returns 2 on success, against 1 from AddTerm for an existing
// concept, and 0 on failure. `conceptId` receives the new id before the index row is written, so
// it is set even if that fails.
int CEditLanguageData::NewTerm(const WCHAR *text, LONG *conceptId, iTableFactory *factory) {
  if (!factory || !conceptId) return 0;
  *conceptId = factory->NextConceptId();
  if (*conceptId == -1) return 0;
  if (factory->InsertIndexTerm(language.c_str(), text, *conceptId) != S_OK) return 0;
  SetTerm(text);
  ++changes;
  return 2;
}

int CEditLanguageData::AddTerm(const WCHAR *text, LONG *conceptId, iTableFactory *factory,
                               IQVXmlDocument *document) {
  if (!conceptId) return 0;
  // An id of -1 means there is no concept yet.
  if (*conceptId == -1) return NewTerm(text, conceptId, factory);
  if (!factory) return 0;
  // The index row is written first, so if it is refused the document has not been touched.
  if (factory->InsertIndexTerm(language.c_str(), text, *conceptId) != S_OK) return 0;
  ++changes;
  if (!table && !MakeTable(factory, document)) return 0;
  table->CreateTermGroup(text);
  SetTerm(text);
  ++changes;
  return 1;
}

void CEditLanguageData::RestoreDocument(IQVXmlDocument *document, const std::u16string &saved) {
  // The table holds nodes of the document, so it is let go before the saved text is loaded over
  // them.
  ClearTable();
  if (document) LoadDocumentText(document, saved);
}

int CEditLanguageData::DeleteTerm(const WCHAR *text, LONG conceptId, iTableFactory *factory) {
  if (!factory || !table) return 0;
  std::u16string saved;
  // The document as it was before the change, for an index statement that fails after it.
  if (Guarded([&]() -> HRESULT { return SaveDocumentText(table->Document(), saved); }) != S_OK) return 0;
  if (table->DeleteTermGroups(text) != S_OK) return 0;
  ++changes;
  if (factory->DeleteIndexTerm(language.c_str(), text, conceptId) != S_OK) {
    IQVXmlDocument *document = table->Document();
    // ClearTable inside RestoreDocument releases the table and its reference to the document, so
    // one is held here until the text is loaded.
    if (document) document->AddRef();
    RestoreDocument(document, saved);
    if (document) document->Release();
    return 0;
  }
  SetTerm(u"");
  ClearTable();
  ++changes;
  return 1;
}

// Renames the row chosen by the last SelectTerm, first in the document and then in the index.
// ClearTable resets `current` to -1, so another rename needs a new SelectTerm.
int CEditLanguageData::RenameTerm(const WCHAR *newTerm, LONG conceptId, iTableFactory *factory) {
  if (!factory || current < 0 || ULONG(current) >= terms->GetRowCount() || !table) return 0;
  const RECORD_TERMITEM &row = terms->Row(ULONG(current));
  std::u16string oldTerm = row.TermID == 0 || !row.Word ? u"" : row.Word;
  std::u16string saved;
  if (Guarded([&]() -> HRESULT { return SaveDocumentText(table->Document(), saved); }) != S_OK) return 0;
  if (table->ModifyTerm(oldTerm.c_str(), newTerm) != S_OK) return 0;
  ++changes;
  // The document was changed first; if the index refuses the new term, the saved text is put back
  // so that the two agree.
  if (factory->RenameIndexTerm(language.c_str(), oldTerm.c_str(), newTerm, conceptId) != S_OK) {
    IQVXmlDocument *document = table->Document();
    if (document) document->AddRef();
    RestoreDocument(document, saved);
    if (document) document->Release();
    return 0;
  }
  SetTerm(newTerm);
  ClearTable();
  ++changes;
  return 1;
}

void CEditLanguageData::ClearTable() {
  current = -1;
  DropTable();
  ShowTable();
}

// Called by the table after a description was deleted; the table is handed to the grid again
// because it now has fewer rows.
HRESULT CEditLanguageData::PropertiesChanged(iPropertiesOfTerm *) {
  ++changes;
  ShowTable();
  return S_OK;
}

void CEditLanguageData::SetGridControl(ITableEdit *control) {
  // Added before the old one is released, so setting the same control again cannot destroy it.
  if (control) control->AddRef();
  if (grid) grid->Release();
  grid = control;
}

// Returns the number of rows stored, 0 when the statement fails. The record set is released in
// either case.
ULONG CEditLanguageData::LoadTerms(iTableFactory *factory, LONG conceptId) {
  if (!factory) return 0;
  IRecordSetQV *records = nullptr;
  ULONG stored = 0;
  if (factory->SelectTermItems(language.c_str(), conceptId, &records) == S_OK && records) stored = terms->Load(records);
  else terms->Prepare(0);
  if (records) records->Release();
  return stored;
}
