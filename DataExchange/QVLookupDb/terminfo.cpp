// The term information objects: enumeration, loading, and the terms' own properties.
#include "terminfo.h"

#include <new>
#include <string_view>

#include "lookupquery.h"
#include "recordset.h"
#include "scriptpieces.h"

namespace {
ULONG Length(const WCHAR *text) { return text ? ULONG(std::char_traits<char16_t>::length(text)) : 0; }
}  // namespace

// ---- bTermInfo ----

bTermInfo::~bTermInfo() {
  delete fields;
  if (pool) pool->Release();
}

// The cursor stands on the first name after a reset, so a caller reads with GetCurrent before
// calling Next. S_FALSE says that there is no name to read.
HRESULT bTermInfo::Reset() {
  if (!fields) return E_FAIL;
  position = 0;
  return shown.empty() ? S_FALSE : S_OK;
}

HRESULT bTermInfo::Next() {
  if (!fields) return E_FAIL;
  // The position stops one past the end. With two names the first call moves to 1 and returns
  // S_OK, the second moves to 2 and returns S_FALSE, and further calls stay at 2.
  if (position < shown.size()) ++position;
  return position >= shown.size() ? S_FALSE : S_OK;
}

HRESULT bTermInfo::GetCurrent(IMalloc *allocator, WCHAR **name, ULONG *length) {
  if (!allocator || !name || !length) return E_POINTER;
  if (!fields || position >= shown.size()) return E_FAIL;
  const WCHAR *text = shown[position] ? shown[position] : u"";
  return CopyTextWithAllocator(allocator, name, length, text, Length(text));
}

// Searches the value rows, not the enumerated names: an enumerated field without a value row gives
// E_FAIL, while a field that KeepField rejects can still be found. The comparison is
// case-sensitive, and the first of several rows with the same name wins.
HRESULT bTermInfo::GetByName(const WCHAR *name, IMalloc *allocator, WCHAR **value, ULONG *length) {
  if (!name || !allocator || !value || !length) return E_POINTER;
  const std::u16string_view wanted(name);
  for (UINT i = 0; i < count; ++i) {
    const RECORD_FIELDVALUES_EXT &row = records[i];
    if (row.name && wanted == row.name) {
      const WCHAR *text = row.value ? row.value : u"";
      return CopyTextWithAllocator(allocator, value, length, text, Length(text));
    }
  }
  return E_FAIL;
}

void bTermInfo::Build(CIndividualFields *fieldList, const tTable<RECORD_INDIVIDUALVALUES> *values) {
  delete fields;
  fields = fieldList;
  count = 0;
  shown.clear();
  position = 0;
  if (!fields) return;
  if (values) {
    for (UINT v = 0; v < values->RecordCount(); ++v) {
      const RECORD_INDIVIDUALVALUES &value = values->Record(v);
      for (UINT f = 0; f < fields->RecordCount(); ++f) {
        const RECORD_INDIVIDUALFIELDS &field = fields->Record(f);
        if (!Accept(value, field)) continue;
        // Grows ahead of need: starting from an empty table the requested sizes are 32, 96 and
        // 224. The count member, not the table size, tells how many rows are valid.
        if (count >= records.Count()) records.SetSize(count * 2 + 32);
        // Copies the text pointers, not the texts. Load's value table is gone once it returns, so
        // the strings must not depend on that table's lifetime.
        records[count++] = {value.fieldId, field.name, value.valueId, value.value, value.termId, 0};
      }
    }
  }
  // Runs over the fields separately from the values, so a field is listed even when it has no
  // value.
  for (UINT f = 0; f < fields->RecordCount(); ++f)
    if (KeepField(fields->Record(f))) shown.push_back(fields->Record(f).name);
}

void bTermInfo::Load(CStringPool *sharedPool, iTableFactory *factory, LONG lcid, LONG entryId) {
  // The new reference is taken before the old one is dropped, which keeps the pool alive when the
  // same one is passed again.
  if (sharedPool) sharedPool->AddRef();
  if (pool) pool->Release();
  pool = sharedPool;
  auto *fieldList = new CIndividualFields(pool, factory, lcid);
  CIndividualValuesEntry values(pool);
  // For these two ids, or when the query fails, the value table stays empty; Build still lists the
  // field names.
  if (entryId != 0 && entryId != -1) {
    CLookUpQuery query(factory);
    IRecordSetQV *set = nullptr;
    if (SUCCEEDED(query.GetIndividualValuesEntry(lcid, entryId, &set, false)) && set) values.Load(set);
    if (set) set->Release();
  }
  Build(fieldList, &values);
}

// ---- iExchangeLangTermInfo ----

iExchangeLangTermInfo::iExchangeLangTermInfo(LONG language, LONG entry, LONG term, CStringPool *shared,
                                             iTableFactory *tables)
    : entryId(entry), termId(term), lcid(language) {
  // Load reaches Accept and KeepField as virtual calls. That works from this constructor body
  // because the class's own overrides are in place by then, and the initializer list has already
  // set the ids Accept compares.
  Load(shared, tables, lcid, entryId);
}

HRESULT iExchangeLangTermInfo::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IPropertyENUM)) {
    *ppv = static_cast<IPropertyENUM *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

bool iExchangeLangTermInfo::Accept(const RECORD_INDIVIDUALVALUES &value, const RECORD_INDIVIDUALFIELDS &field) {
  return value.fieldId == field.fieldId && value.entryId == entryId && value.termId == termId;
}

bool iExchangeLangTermInfo::KeepField(const RECORD_INDIVIDUALFIELDS &field) {
  return field.level == 3 && field.type >= 1 && field.type <= 5;
}

// ---- iExchangeTermInfo ----

iExchangeTermInfo::iExchangeTermInfo(iExchangeData *made, const REQUEST &request)
    : owner(made), lcids{request.sourceLcid, request.targetLcid}, entryId(request.entryId),
      factory(request.factory), requestPool(request.pool) {
  // These references are separate from the one Load takes on the pool, because Detach gives them
  // up while the enumeration may still be in use.
  if (factory) factory->AddRef();
  if (requestPool) requestPool->AddRef();
  Load(requestPool, factory, lcids[0], entryId);
}

iExchangeTermInfo::~iExchangeTermInfo() { Detach(); }

// Gives up what GetTermProperties needs, so that call returns E_FAIL afterwards for valid
// arguments. Enumeration and GetByName go on working from the fields and pool reference in
// bTermInfo. Each pointer is nulled, which lets the destructor repeat the call.
void iExchangeTermInfo::Detach() {
  owner = nullptr;
  for (CEntryIDItems *&list : terms) {
    delete list;
    list = nullptr;
  }
  if (factory) factory->Release();
  factory = nullptr;
  if (requestPool) requestPool->Release();
  requestPool = nullptr;
}

HRESULT iExchangeTermInfo::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IPropertyENUM)) {
    *ppv = static_cast<IPropertyENUM *>(this);
  } else if (IsEqualGuid(riid, IID_IPropertiesOfItem)) {
    *ppv = static_cast<IPropertiesOfItem *>(this);
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

bool iExchangeTermInfo::Accept(const RECORD_INDIVIDUALVALUES &value, const RECORD_INDIVIDUALFIELDS &field) {
  // Neither entry nor term is compared, so value rows of fields at other levels are kept too;
  // KeepField narrows the enumeration alone.
  return value.fieldId == field.fieldId;
}

bool iExchangeTermInfo::KeepField(const RECORD_INDIVIDUALFIELDS &field) {
  return field.level == 1 && field.type >= 1 && field.type <= 5;
}

LONG iExchangeTermInfo::TermIdOf(int language, LONG entry, const WCHAR *text) {
  // Each language keeps the term list of the last entry asked for, and another entry replaces it.
  // The null test is needed because termsEntry starts at -1, which would otherwise match a first
  // request for entry -1. After a failed query the empty list is kept and the result is -1.
  if (!terms[language] || termsEntry[language] != entry) {
    delete terms[language];
    terms[language] = new CEntryIDItems(requestPool);
    termsEntry[language] = entry;
    CLookUpQuery query(factory);
    IRecordSetQV *set = nullptr;
    if (SUCCEEDED(query.GetTermsByEntryId(lcids[language], entry, &set, false)) && set) terms[language]->Load(set);
    if (set) set->Release();
  }
  const CEntryIDItems &list = *terms[language];
  for (UINT i = 0; i < list.RecordCount(); ++i)
    if (LookUpEqualNoCase(list.Record(i).text, text)) return list.Record(i).termId;
  return -1;
}

HRESULT iExchangeTermInfo::GetTermProperties(const WCHAR *sourceTerm, const WCHAR *targetTerm, IPropertyENUM **source,
                                             IPropertyENUM **target) {
  if (!source || !target) return E_POINTER;
  *source = *target = nullptr;
  if (!sourceTerm || !*sourceTerm || !targetTerm || !*targetTerm) return E_INVALIDARG;
  if (!owner) return E_FAIL;
  try {
    // The entry comes from the source term through the owner, not from the entryId member. Both
    // terms are then looked up in that one entry, so a target term belonging to another entry
    // gives E_FAIL.
    const LONG entry = owner->EntryIdOfTerm(sourceTerm, -1);
    const LONG sourceId = TermIdOf(0, entry, sourceTerm), targetId = TermIdOf(1, entry, targetTerm);
    if (sourceId == -1 || targetId == -1) return E_FAIL;
    auto *first = new (std::nothrow) iExchangeLangTermInfo(lcids[0], entry, sourceId, requestPool, factory);
    if (!first) return E_OUTOFMEMORY;
    auto *second = new (std::nothrow) iExchangeLangTermInfo(lcids[1], entry, targetId, requestPool, factory);
    if (!second) {
      // The outputs are set once both objects exist, so here the first is released and the caller
      // keeps two nulls.
      first->Release();
      return E_OUTOFMEMORY;
    }
    *source = first;
    *target = second;
    return S_OK;
  } catch (const std::bad_alloc &) {
    // The nothrow form covers just the object's own memory. Its constructor loads tables with
    // ordinary new, so bad_alloc can still arrive here and is turned into a result code.
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}
