// iRecordSetTBXtree: one record per langSet of a language, its fields the language's
// descriptive field types in the order they first appear in the file.
#include <new>
#include "exchange.h"
#include "objects/guarded.h"
#include "objects/strings.h"

// ---- iRecordTBXtree ----

HRESULT iRecordTBXtree::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IRecordQV) && !IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
  *ppv = static_cast<IRecordQV *>(this);
  AddRef();
  return S_OK;
}

ULONG iRecordTBXtree::Release() {
  LONG left = --refcount;
  if (left == 0) delete this;
  return ULONG(left);
}

HRESULT iRecordTBXtree::GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  // The owning record set sets fields to 0 to switch a record off, so this check must come before
  // values is touched: its texts lie in the set's pool.
  if (field < 0 || ULONG(field) >= fields || size_t(field) >= values.size()) return E_FAIL;
  if (!allocator || !text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    int n = 0;
    HRESULT hr = AllocStringCopy(text, &n, allocator, values[size_t(field)], -1);
    if (length) *length = SUCCEEDED(hr) ? ULONG(n) : 0;
    return hr;
  });
}

// ---- iRecordSetTBXtree ----

iRecordSetTBXtree::iRecordSetTBXtree(IQVXmlDocument *document, const WCHAR *lang)
    : bWalkTBX(13), language(lang ? lang : u"") {
  // This first walk runs with single still off: it collects the matching langSets and all their
  // field types, so the columns are known before a record is read.
  IQVXmlNode *root = nullptr;
  if (document && SUCCEEDED(document->GetRoot(&root)) && root) {
    Walk(root, TBX_DOCUMENT);
    root->Release();
  }
}

iRecordSetTBXtree::~iRecordSetTBXtree() {
  // Gives back the references OnEnter took on the langSet nodes.
  for (IQVXmlNode *node : records) node->Release();
  if (current) {
    // A client may hold the record longer than the set lives; with no fields it refuses requests
    // instead of reading texts from the destroyed pool.
    current->fields = 0;
    current->Release();
  }
}

HRESULT iRecordSetTBXtree::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IRecordSetQV) || IsEqualGuid(riid, IID_IUnknown))
    *ppv = static_cast<IRecordSetQV *>(this);
  else if (IsEqualGuid(riid, IID_ITableDataW))
    *ppv = static_cast<ITableDataW *>(this);
  else if (IsEqualGuid(riid, IID_INodeWalk))  // the walk over the document
    *ppv = static_cast<INodeWalk *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG iRecordSetTBXtree::Release() {
  LONG left = --count;
  if (left == 0) delete this;
  return ULONG(left);
}

// Finds the column of a type, adding it on first sight. names and values grow together, so an
// index into one is valid in the other; the comparison is case-sensitive.
int iRecordSetTBXtree::FieldIndex(const std::u16string &type) {
  for (size_t i = 0; i < names.size(); ++i)
    if (type == names[i]) return int(i);
  names.push_back(pool.AddN(type.c_str(), int(type.size())));
  values.push_back(pool.Empty());
  return int(names.size() - 1);
}

HRESULT iRecordSetTBXtree::OnEnter(IQVXmlNode *node, DWORD elementState) {
  if (elementState == TBX_LANGSET) {
    // ReadRecord starts at a langSet that was already chosen, so it is entered without a new
    // language test or a second entry in records.
    if (single) return 0;
    // A non-zero answer skips the whole langSet, which keeps field types used only in other
    // languages out of the columns.
    if (!LanguageMatches(node, language)) return 1;
    node->AddRef();
    records.push_back(node);
    return 0;
  }
  // The range covers states 15 to 18; 20 is tested apart because 19 is a descripGrp, a mere
  // container that is entered for the descrip inside it.
  if ((elementState >= TBX_TIG_DESCRIP && elementState <= TBX_GROUP_NOTE) || elementState == TBX_NTIG_DESCRIP) {
    std::u16string type;
    if (!ReadAttribute(node, u"type", type)) return 0;
    int field = FieldIndex(type);
    if (single) {
      scratch.clear();
      ReadText(node, scratch);
      // When a langSet holds the same type twice, the later text replaces the earlier one.
      values[size_t(field)] = pool.AddN(scratch.c_str(), int(scratch.size()));
    }
  }
  return 0;
}

HRESULT iRecordSetTBXtree::ReadRecord(ULONG index) {
  if (index >= records.size()) return E_FAIL;
  // Reading all cells of one row walks its langSet once, as values still holds that record.
  if (LONG(index) == loaded) return S_OK;
  // Cleared first, so that a field this langSet lacks reads as empty and not as the previous
  // record's text.
  for (auto &value : values) value = pool.Empty();
  single = true;
  Walk(records[index], TBX_LANGSET);
  single = false;
  loaded = LONG(index);
  return S_OK;
}

HRESULT iRecordSetTBXtree::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (field < 0 || size_t(field) >= names.size()) return E_FAIL;
  if (!allocator || !text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    int n = 0;
    HRESULT hr = AllocStringCopy(text, &n, allocator, names[size_t(field)], -1);
    if (length) *length = SUCCEEDED(hr) ? ULONG(n) : 0;
    return hr;
  });
}

HRESULT iRecordSetTBXtree::GetRecordCount(ULONG *out) {
  if (!out) return E_POINTER;
  *out = ULONG(records.size());
  return S_OK;
}

HRESULT iRecordSetTBXtree::MoveTo(ULONG at) {
  // The position is stored even when it is past the end; S_FALSE reports that, and a following
  // GetRecord fails.
  position = at;
  return at < records.size() ? S_OK : S_FALSE;
}

HRESULT iRecordSetTBXtree::GetRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  return Guarded([&]() -> HRESULT {
    if (FAILED(ReadRecord(position))) return E_FAIL;
    // A count of 1 means only the set itself holds the record, so it can be refilled. Otherwise a
    // client still has it, and it is switched off and replaced by a new one.
    if (current && current->refcount.load() != 1) {
      current->fields = 0;  // a client's record no longer answers
      current->Release();
      current = nullptr;
    }
    if (!current) current = new (std::nothrow) iRecordTBXtree;
    if (!current) return E_FAIL;
    current->names = names;
    current->values = values;
    current->fields = ULONG(names.size());
    // This reference is the caller's; the set keeps its own in current for reuse.
    current->AddRef();
    *record = current;
    return S_OK;
  });
}

HRESULT iRecordSetTBXtree::GetNextRecord(IRecordQV **record) {
  HRESULT hr = GetRecord(record);
  // On failure the position stays where it is, so calls past the last record keep failing.
  if (FAILED(hr)) return E_FAIL;
  ++position;
  return S_OK;
}

HRESULT iRecordSetTBXtree::GetSize(int *columns, int *rows) {
  if (!columns || !rows) return E_POINTER;
  *columns = int(names.size());
  *rows = int(records.size());
  return S_OK;
}

const WCHAR *iRecordSetTBXtree::GetText(int column, int row) {
  // Loads the row into the same values that GetRecord uses, but leaves the position alone.
  if (row < 0 || FAILED(ReadRecord(ULONG(row)))) return u"";
  if (column < 0 || size_t(column) >= values.size()) return u"";
  return values[size_t(column)];
}

HRESULT iRecordSetTBXtree::GetCellFlags(int, int, int *flags) {
  if (flags) *flags = 0;
  return S_OK;
}

const WCHAR *iRecordSetTBXtree::GetColumnTitle(int column) {
  if (column < 0 || size_t(column) >= names.size()) return u"";
  return names[size_t(column)];
}
