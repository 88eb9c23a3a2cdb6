// Property enumerators, the editable field table of a term and the termNote insertion.
#include "properties.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <win32/menu.h>
#include <win32/sysmetrics.h>
#include <win32/systime.h>
#include <win32/user.h>
#include "build.h"
#include "objects/factory.h"
#include "objects/guarded.h"

namespace {

// Constructing a string from a null pointer is undefined, so null becomes an empty string here;
// callers cannot tell a null text from an empty one afterwards.
std::u16string Text(const WCHAR *text) { return text ? std::u16string(text) : std::u16string(); }
// Makes no copy: the view is valid only as long as the text it points to.
std::u16string_view View(const WCHAR *text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// Collects the (type, text) pairs of one term in one language (mode 13, from termEntry nodes).
class CWalkTermPairs : public bWalkTBX {
 public:
  // Language and term are held by reference, so the strings passed in must outlive the walker; a
  // temporary would dangle as soon as the constructor call ends.
  CWalkTermPairs(iTBXPropertyENUMP *owner, const std::u16string &language, const std::u16string &term)
      : bWalkTBX(TBX_MODE_DESCRIPTIVE), owner(owner), language(language), term(term) {}
  HRESULT OnEnter(IQVXmlNode *node, DWORD state) override {
    switch (state) {
      case TBX_LANGSET:
        // Bit 1 stands for the language, bit 2 for the term. Each langSet overwrites both, so a
        // term matched in one language cannot count in the next.
        match = LanguageOf(node) == language ? 1 : 0;
        break;
      case TBX_TIG_TERM:
      case TBX_NTIG_TERM:
        // Only the term bit is renewed per term. In a matching langSet the value goes 1, 3 at the
        // wanted term, then back to 1 at the next different one.
        match &= ~DWORD(2);
        if (TextMatches(node, term)) match |= 2;
        break;
      case TBX_TIG_DESCRIP:
      case TBX_TIG_NOTE:
      case TBX_NTIG_NOTE:
      case TBX_GROUP_NOTE:
      case TBX_NTIG_DESCRIP:
        // 3 means the language and the most recently met term both match. This relies on the term
        // element coming before the notes that belong to it.
        if (match == 3) {
          ReadAttribute(node, u"type", type);
          ReadText(node, value);
          owner->AddPair(type, value);
        }
        break;
      default:
        break;
    }
    return 0;
  }

 private:
  iTBXPropertyENUMP *owner;
  const std::u16string &language, &term;
  DWORD match = 0;
  std::u16string type, value;
};

// Finds the entry's langSet, tig and term of a term for a new termNote.
class iWalkInsertNode : public bWalkTBX {
 public:
  iWalkInsertNode(const WCHAR *language, const WCHAR *term)
      : bWalkTBX(TBX_MODE_EXTRAS), language(Text(language)), term(Text(term)) {}
  ~iWalkInsertNode() override {
    // Slots that were not reached, or were cleared by Keep with null, stay null and are skipped.
    for (IQVXmlNode *&node : found)
      if (node) node->Release();
  }
  HRESULT OnEnter(IQVXmlNode *node, DWORD state) override {
    switch (state) {
      case TBX_ENTRY:
        // The steps form a strict sequence: 1 entry, 2 langSet, 3 tig, 4 term found. A node that
        // arrives out of turn answers 1 and changes nothing.
        if (step != 0) return 1;
        Keep(0, node);
        step = 1;
        return 0;
      case TBX_LANGSET:
        // An empty language matches no langSet, so the step stays at 1 and InsertTermNote then
        // refuses to create anything.
        if (step != 1 || language.empty() || !LanguageMatches(node, language)) return 1;
        Keep(1, node);
        step = 2;
        return 0;
      case TBX_TIG:
        if (step != 2) return 1;
        Keep(2, node);
        step = 3;
        return 0;
      case TBX_TIG_TERM:
        if (step != 3) return 1;
        if (!term.empty() && TextMatches(node, term)) {
          Keep(3, node);
          step = 4;
        } else {
          Keep(2, nullptr);  // not this tig: the next one is tried
          // Falling back to 2 lets the next tig of the same langSet in. If none holds the term the
          // walk ends at 2, which tells InsertTermNote to add a tig to that langSet.
          step = 2;
        }
        return 1;
      default:
        return 1;
    }
  }
  int Step() const { return step; }
  IQVXmlNode *Found(int i) const { return found[i]; }
  void Keep(int i, IQVXmlNode *node) {
    // The new reference is taken before the old one is dropped, so keeping the node that is
    // already in the slot cannot destroy it.
    if (node) node->AddRef();
    if (found[i]) found[i]->Release();
    found[i] = node;
  }
  const std::u16string language, term;

 private:
  int step = 0;
  IQVXmlNode *found[4] = {};
};

// Reports success only together with a usable element: a call that succeeds but yields null
// becomes E_FAIL. Callers can therefore use the element after checking the result alone.
HRESULT Create(IQVXmlDocument *document, const WCHAR *name, IQVXmlNode *parent, IQVXmlNode **out) {
  *out = nullptr;
  HRESULT hr = document->CreateElement(name, parent, out);
  if (FAILED(hr) || !*out) {
    *out = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace

// ---- iTBXPropertyENUM ----

iTBXPropertyENUM::iTBXPropertyENUM(ITbxExchange *exchange) : exchange(exchange) {
  // A null exchange is accepted: names can still be added and listed, while GetTermProperties
  // answers E_FAIL.
  if (!exchange) return;
  exchange->AddRef();
  // No AddRef here although the destructor releases the document, so Document() has to hand over a
  // reference of its own.
  document = exchange->Document();
}

iTBXPropertyENUM::~iTBXPropertyENUM() {
  if (document) document->Release();
  if (exchange) exchange->Release();
}

HRESULT iTBXPropertyENUM::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyENUM))
    *ppv = static_cast<IPropertyENUM *>(this);
  else if (IsEqualGuid(riid, IID_IPropertiesOfItem))
    *ppv = static_cast<IPropertiesOfItem *>(this);
  else
    return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

void iTBXPropertyENUM::AddNamesOf(const iDataTable *table, const WCHAR *language) {
  if (!table) return;
  std::vector<int> found;
  table->FindProperties(language, found);
  // The search yields row numbers of the table; the name stored is the property value at each of
  // them.
  for (int i : found) AddName(table->GetPropertyValue(i));
}

HRESULT iTBXPropertyENUM::Reset() {
  index = 0;
  return S_OK;
}

HRESULT iTBXPropertyENUM::Next() {
  ++index;
  // After Reset the first name is already current, so Next comes after reading, not before. With
  // two names the first call answers S_OK and the second S_FALSE.
  return index >= names.size() ? S_FALSE : S_OK;
}

// Copies a text into memory from the caller's allocator, which the caller has to free. The length
// given back leaves out the terminator: "abc" takes 10 bytes and reports 3.
HRESULT iTBXPropertyENUM::CopyOut(const WCHAR *text, size_t length, IMalloc *allocator, WCHAR **out,
                                  ULONG *outLength) {
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((length + 2) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (length) std::memcpy(copy, text, length * sizeof(WCHAR));
  copy[length] = 0;
  *out = copy;
  *outLength = ULONG(length);
  return S_OK;
}

HRESULT iTBXPropertyENUM::GetCurrent(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  if (index >= names.size()) return E_FAIL;
  return CopyOut(names[index].data(), names[index].size(), allocator, text, length);
}

// This enumerator holds names without values, so a lookup by name fails and leaves the outputs
// untouched.
HRESULT iTBXPropertyENUM::GetByName(const WCHAR *, IMalloc *, WCHAR **, ULONG *) { return E_FAIL; }

// Collects the entries that fit the two terms and builds one enumerator per language from them.
// The caller receives one reference to each enumerator.
HRESULT iTBXPropertyENUM::GetTermProperties(const WCHAR *sourceTerm, const WCHAR *targetTerm, IPropertyENUM **source,
                                            IPropertyENUM **target) {
  return Guarded([&]() -> HRESULT {
    if (!sourceTerm || !targetTerm || !source || !target) return E_POINTER;
    *source = *target = nullptr;
    if (!exchange || !document) return E_FAIL;
    IQVXmlNode *root = nullptr;
    if (FAILED(document->GetRoot(&root)) || !root) return E_FAIL;
    const WCHAR *sourceLanguage = exchange->SourceLanguage(), *targetLanguage = exchange->TargetLanguage();
    std::vector<IQVXmlNode *> entries;
    ULONG count = 0;
    auto *finder = new CWalkFindTermNodes(&entries, &count, sourceLanguage, sourceTerm, targetLanguage, targetTerm);
    finder->Walk(root, TBX_DOCUMENT);
    finder->Release();
    root->Release();
    auto *first = new iTBXPropertyENUMP(sourceLanguage, sourceTerm, entries.data(), ULONG(entries.size()));
    auto *second = new iTBXPropertyENUMP(targetLanguage, targetTerm, entries.data(), ULONG(entries.size()));
    // The enumerators read all their pairs while being constructed and keep no nodes, so the
    // references gathered by the finder can go now.
    for (IQVXmlNode *entry : entries) entry->Release();
    *source = first;
    *target = second;
    return S_OK;
  });
}

// ---- iTBXPropertyENUMP ----

iTBXPropertyENUMP::iTBXPropertyENUMP(const WCHAR *language, const WCHAR *term, IQVXmlNode *const *entries,
                                     ULONG count)
    : language(Text(language)), term(Text(term)) {
  // The members are passed, not the parameters of the same name: the walker keeps references, and
  // a string converted from a raw parameter would be gone before the walk starts.
  auto *walker = new CWalkTermPairs(this, this->language, this->term);
  for (ULONG i = 0; i < count; ++i)
    if (entries[i]) walker->Walk(entries[i], TBX_ENTRY);
  walker->Release();
}

void iTBXPropertyENUMP::AddPair(const std::u16string &type, const std::u16string &text) {
  // The walker reuses its two buffers for every node, so the texts go into the pool and the pair
  // list refers to the pooled texts.
  pairs.Add(pool.AddN(type.data(), int(type.size())), pool.AddN(text.data(), int(text.size())));
}

HRESULT iTBXPropertyENUMP::Next() {
  // Unlike the base enumerator this one does not announce the end: it answers S_OK even past the
  // last pair, and the caller learns of it from GetCurrent failing.
  ++index;
  return S_OK;
}

HRESULT iTBXPropertyENUMP::GetCurrent(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  if (index >= size_t(pairs.Count())) return E_FAIL;
  std::u16string_view type = View(pairs.At(int(index)).first);
  // A pair without a type gives the same E_FAIL as a position past the end.
  if (type.empty()) return E_FAIL;
  return CopyOut(type.data(), type.size(), allocator, text, length);
}

// Looks through the pairs from the start without moving the current position. Names are compared
// exactly, case included, and the first of several equal types wins.
HRESULT iTBXPropertyENUMP::GetByName(const WCHAR *name, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!name || !allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  for (int i = 0; i < pairs.Count(); ++i) {
    if (View(pairs.At(i).first) != View(name)) continue;
    std::u16string_view value = View(pairs.At(i).second);
    return CopyOut(value.data(), value.size(), allocator, text, length);
  }
  return E_FAIL;
}

// ---- CPropValuePair ----

int CPropValuePair::Append() {
  // New fields point to the pooled empty text rather than null, so that Set can compare them by
  // pointer from the start.
  const WCHAR *empty = pool.Add(u"");
  items.push_back({empty, empty});
  ++changes;
  return int(items.size()) - 1;
}

void CPropValuePair::Resize(int n) {
  // The list only grows. Pair numbers are stored in rowOrder, so dropping or moving pairs would
  // leave rows pointing to the wrong ones.
  if (n <= Count()) return;
  const WCHAR *empty = pool.Add(u"");
  items.resize(size_t(n), _PAIR{empty, empty});
  ++changes;
}

bool CPropValuePair::Set(const WCHAR *&field, const WCHAR *text) {
  const WCHAR *pooled = pool.Add(text ? text : u"");
  // Comparing pointers is enough as long as the pool returns the same pointer for equal texts.
  // Setting "note" over "note" then reports no change and leaves the counter alone.
  if (pooled == field) return false;
  field = pooled;
  ++changes;
  return true;
}

// ---- iTBXProperties ----

iTBXProperties::iTBXProperties(HWND control, const WCHAR *language, const WCHAR *term, IQVXmlNode *const *entries,
                               ULONG count)
    : bWalkTBX(TBX_MODE_DESCRIPTIVE), language(Text(language)), term(Text(term)), control(control) {
  for (ULONG i = 0; i < count; ++i)
    if (entries && entries[i]) Walk(entries[i], TBX_ENTRY);
  // Loading goes through Resize and the setters, which count as changes; this marks the loaded
  // state as the saved one.
  pairs.Saved();
  if (rowOrder.empty()) AddEmptyRow();
}

iTBXProperties::~iTBXProperties() {
  for (IQVXmlNode *node : nodes) node->Release();
}

HRESULT iTBXProperties::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_ITableDataW)) {
    *ppv = static_cast<ITableDataW *>(this);
    AddRef();
    return S_OK;
  }
  return bWalkTBX::QueryInterface(riid, ppv);
}

// The new pair gets the next free number, which lies beyond the loaded nodes; Save recognises a
// row to insert by that. Loading must be finished before the first call, or nodes and pairs no
// longer line up.
void iTBXProperties::AddEmptyRow() { rowOrder.push_back(pairs.Append()); }

HRESULT iTBXProperties::OnEnter(IQVXmlNode *node, DWORD state) {
  switch (state) {
    case TBX_ENTRY:
      match = 0;
      return 0;
    case TBX_LANGSET:
      match = LanguageMatches(node, language) ? 1 : 0;
      return 0;
    case TBX_TIG_TERM:
    case TBX_NTIG_TERM:
      match &= ~DWORD(2);
      if (TextMatches(node, term)) match |= 2;
      return 0;
    case TBX_TIG:
    case TBX_NTIG:
    case TBX_TIG_DESCRIPGRP:
    case TBX_NTIG_DESCRIPGRP:
      return 0;
    case TBX_TIG_DESCRIP:
    case TBX_TIG_NOTE:
    case TBX_NTIG_NOTE:
    case TBX_NTIG_DESCRIP:
      if (match == 3) {
        // The node is kept because Save writes to it or removes it later; the destructor releases
        // it.
        node->AddRef();
        rowOrder.push_back(int(nodes.size()));
        nodes.push_back(node);
        // Pair n belongs to nodes[n] for every loaded node, and rowOrder maps visible rows to
        // pairs. Two loaded nodes and one added row give nodes 0 and 1, pairs 0 to 2 and rowOrder
        // {0, 1, 2}.
        pairs.Resize(int(nodes.size()));
        int pair = int(nodes.size()) - 1;
        // Without a type attribute the pair keeps its empty type, but the row is still shown.
        if (ReadAttribute(node, u"type", scratch)) pairs.SetType(pair, scratch.c_str());
        ReadText(node, scratch);
        pairs.SetValue(pair, scratch.c_str());
      }
      return 1;
    default:
      return 1;
  }
}

HRESULT iTBXProperties::GetSize(int *columns, int *rows) {
  if (!columns || !rows) return E_POINTER;
  *columns = 2;
  *rows = int(rowOrder.size());
  return S_OK;
}

HRESULT iTBXProperties::SetSize(int columns, int rows) {
  if (columns != 2) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    while (int(rowOrder.size()) < rows) AddEmptyRow();
    return S_OK;
  });
}

HRESULT iTBXProperties::SetText(int column, int row, const WCHAR *text) {
  if (column != 0 && column != 1) return E_INVALIDARG;
  int pair = PairOfRow(row);
  if (pair < 0) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    bool changed = column == 0 ? pairs.SetType(pair, text) : pairs.SetValue(pair, text);
    // Writing the text a cell already holds sends no notification.
    if (changed) Notify(1);
    return S_OK;
  });
}

const WCHAR *iTBXProperties::GetText(int column, int row) {
  int pair = PairOfRow(row);
  // A cell outside the table reads as an empty text, never as null.
  if (pair < 0 || (column != 0 && column != 1)) return u"";
  return column == 0 ? pairs.At(pair).type : pairs.At(pair).value;
}

HRESULT iTBXProperties::GetCellFlags(int column, int row, int *flags) {
  if (!flags) return E_POINTER;
  if (PairOfRow(row) < 0 || (column != 0 && column != 1)) return E_INVALIDARG;
  *flags = column == 0 ? 32 : 0;
  return S_OK;
}

HRESULT iTBXProperties::GetColumnInfo(int column, int item, int *value) {
  if (!value) return E_POINTER;
  if (item != 3 || !control || (column != 0 && column != 1)) return E_INVALIDARG;
  RECT client{};
  if (!GetClientRect(control, &client)) return E_INVALIDARG;
  // Room for a vertical scroll bar is set aside, then the types get one third and the values two
  // thirds. A client width of 317 with a bar of 17 gives 100 and 200.
  int width = client.right - client.left - GetSystemMetrics(SM_CXVSCROLL);
  *value = MulDiv(width, column == 0 ? 1 : 2, 3);
  return S_OK;
}

HRESULT iTBXProperties::DeleteRow(int row) {
  return Guarded([&]() -> HRESULT {
    Notify(4);
    if (row < 0 || row >= int(rowOrder.size())) return E_INVALIDARG;
    // Only the row goes; its pair and node stay. Save finds a loaded node without a row and
    // removes it from the document. Erasing the pair would shift the numbers of those behind it.
    rowOrder.erase(rowOrder.begin() + row);
    // A removed row is a change to save, even when no pair is added.
    pairs.Changed();
    if (rowOrder.empty()) AddEmptyRow();
    Notify(3);
    return S_OK;
  });
}

void iTBXProperties::AddTypeItems(HMENU popup, int row, const std::vector<std::u16string> &types) const {
  int pair = PairOfRow(row);
  std::u16string_view current = pair >= 0 ? View(pairs.At(pair).type) : std::u16string_view();
  if (GetMenuItemCount(popup) > 0) AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < types.size(); ++i) {
    UINT flags = MF_STRING;
    if (types[i] == current) flags |= MF_CHECKED;
    // A type that some pair already holds cannot be chosen again. The row's own type is therefore
    // both checked and disabled.
    for (int p = 0; p < pairs.Count(); ++p)
      if (View(pairs.At(p).type) == types[i]) {
        flags |= MF_DISABLED;
        break;
      }
    // The command is the base plus the position in types, which BeginEdit turns back into an
    // index; both must use the same unchanged list.
    AppendMenuW(popup, flags, kMenuTypeBase + i, types[i].c_str());
  }
}

HRESULT iTBXProperties::BeginEdit(int column, int row, const RECT *rect) {
  // The value column needs no menu, so there is nothing to do for it.
  if (column == 1) return S_OK;
  if (column != 0) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    HMENU menu = LoadMenuW(GetModuleInstance(), MAKEINTRESOURCEW(kMenuResource));
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    std::vector<std::u16string> types;
    if (sink) sink->GetPropertyNames(owner, types);
    HMENU made = nullptr;
    if (!types.empty()) {
      // If the menu resource is not available, a menu with just the types is built. It belongs to
      // no other menu and so has to be destroyed separately.
      if (!popup) popup = made = CreatePopupMenu();
      if (popup) AddTypeItems(popup, row, types);
    }
    if (popup && rect) {
      POINT corner{rect->right, rect->bottom};
      if (control) ClientToScreen(control, &corner);
      // TPM_RETURNCMD makes the call wait and return the chosen command, or 0 when the menu is
      // dismissed, which matches neither branch below. The menu's right edge is aligned with the
      // cell's.
      UINT command = UINT(TrackPopupMenu(popup, TPM_RIGHTALIGN | TPM_RETURNCMD, corner.x, corner.y, 0, control, nullptr));
      if (command == kMenuDelete)
        DeleteRow(row);
      else if (command >= kMenuTypeBase && command < kMenuTypeBase + types.size())
        SetText(0, row, types[command - kMenuTypeBase].c_str());
    }
    if (made) DestroyMenu(made);
    if (menu) DestroyMenu(menu);
    return S_OK;
  });
}

// Brings the document in line with the rows: loaded nodes without a row are removed, the others
// rewritten, added rows inserted as termNote. With two loaded nodes, deleting the first row and
// adding one leaves rowOrder {1, 2}: node 0 is removed, node 1 rewritten, pair 2 inserted.
HRESULT iTBXProperties::Save(IQVXmlDocument *document, IQVXmlNode *entry) {
  if (!document) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    HRESULT answer = S_OK;
    std::vector<bool> shown(size_t(pairs.Count()), false);
    for (int pair : rowOrder) shown[size_t(pair)] = true;
    for (size_t n = 0; n < nodes.size(); ++n) {
      IQVXmlNode *node = nodes[n];
      if (!shown[n]) {
        if (FAILED(document->RemoveNode(entry, node))) answer = E_FAIL;
        continue;
      }
      const auto &pair = pairs.At(int(n));
      // Remaining nodes are written whether or not they changed. A failure is remembered, but the
      // other rows are still processed.
      if (FAILED(node->SetText(pair.value, -1)) || FAILED(node->SetAttribute(u"type", pair.type, -1))) answer = E_FAIL;
    }
    for (int pair : rowOrder) {
      // Pairs below the node count were written above. An added row without a type is left out,
      // which also covers the blank row shown in an empty table.
      if (pair < int(nodes.size()) || View(pairs.At(pair).type).empty()) continue;
      if (FAILED(InsertTermNote(document, entry, language.c_str(), term.c_str(), pairs.At(pair).type,
                                pairs.At(pair).value)))
        answer = E_FAIL;
    }
    // After any failure the changes stay marked as unsaved.
    if (SUCCEEDED(answer)) pairs.Saved();
    return answer;
  });
}

// ---- InsertTermNote ----

HRESULT InsertTermNote(IQVXmlDocument *document, IQVXmlNode *entry, const WCHAR *language, const WCHAR *term,
                       const WCHAR *type, const WCHAR *text) {
  if (!document || !entry) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    auto *walker = new iWalkInsertNode(language, term);
    walker->Walk(entry, TBX_ENTRY);
    HRESULT hr = S_OK;
    int step = walker->Step();
    IQVXmlNode *tig = walker->Found(2);
    // The walker drops its references when it is destroyed, and the tig is still needed after
    // that.
    if (tig) tig->AddRef();
    // Step 1 means the language is absent, step 2 that it exists without the term. In both cases
    // tig is still null, so creating one below overwrites no reference.
    if (!walker->language.empty() && !walker->term.empty() && (step == 1 || step == 2)) {
      IQVXmlNode *langSet = walker->Found(1), *made = nullptr;
      // Takes a reference of its own so that the release below fits both a found and a newly
      // created langSet.
      if (langSet) langSet->AddRef();
      if (step == 1) {
        hr = Create(document, u"langSet", walker->Found(0), &langSet);
        if (SUCCEEDED(hr)) hr = langSet->SetAttribute(u"xml:lang", walker->language.c_str(), -1);
      }
      if (SUCCEEDED(hr)) hr = Create(document, u"tig", langSet, &tig);
      if (SUCCEEDED(hr)) hr = Create(document, u"term", tig, &made);
      if (SUCCEEDED(hr)) hr = made->SetText(walker->term.c_str(), -1);
      if (made) made->Release();
      if (langSet) langSet->Release();
    }
    walker->Release();
    if (SUCCEEDED(hr) && tig) {
      IQVXmlNode *note = nullptr;
      hr = Create(document, u"termNote", tig, &note);
      if (SUCCEEDED(hr)) hr = note->SetAttribute(u"type", type ? type : u"", -1);
      if (SUCCEEDED(hr)) hr = note->SetText(text ? text : u"", -1);
      if (note) note->Release();
    } else if (SUCCEEDED(hr)) {
      // Nothing failed but there is no tig to write to, as with an empty language or term.
      hr = E_FAIL;
    }
    if (tig) tig->Release();
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
  });
}
