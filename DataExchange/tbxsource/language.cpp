// The filter scripts' objects of the TBX source and the filtered build.
#include "language.h"

#include "exchange.h"

#include <new>
#include <string_view>
#include "automation/dispargs.h"
#include "objects/guarded.h"

namespace {

// Member flags of a read-only property: can get; cannot put, call, construct or source events.
constexpr DWORD kReadOnlyMask = 0x2A69;

// Lets null language codes be stored as empty strings.
std::u16string Text(const WCHAR *text) { return text ? std::u16string(text) : std::u16string(); }

// Walks one tig or ntig and hands every typed descrip or termNote to the language object.
class CWalkCollectFields : public bWalkTBX {
 public:
  // The owner is held without a reference; the walker lives only inside iLanguage::Collect, which
  // the owner itself is running.
  explicit CWalkCollectFields(iLanguage *owner) : bWalkTBX(TBX_MODE_DESCRIPTIVE), owner(owner) {}
  HRESULT OnEnter(IQVXmlNode *node, DWORD state) override {
    switch (state) {
      case TBX_TIG_DESCRIP:
      case TBX_TIG_NOTE:
      case TBX_NTIG_NOTE:
      case TBX_GROUP_NOTE:
      case TBX_NTIG_DESCRIP:
        // An element without a type attribute has no name a script could use, so it is skipped.
        // Repeated types are all added, and a lookup by name finds the first.
        if (ReadAttribute(node, u"type", type)) {
          ReadText(node, value);
          owner->AddItem(type, value);
        }
        break;
      default:
        break;
    }
    return 0;
  }

 private:
  iLanguage *owner;
  std::u16string type, value;
};

// The order matters: even positions are source kinds and odd ones target kinds, and GetRowObject
// picks the side from that. Inside CWalkBuildArrayFilter the name kKinds is the class's own count,
// not this array.
const GUID *const kKinds[] = {&GUID_SourceTermFilter, &GUID_TargetTermFilter,     &GUID_SourceProhibited,
                              &GUID_TargetProhibited, &GUID_SourceCaseSensitive, &GUID_TargetCaseSensitive};

}  // namespace

// No range check is made; kind must be 0 to 5.
REFGUID TbxFilterKind(int kind) { return *kKinds[kind]; }

// ---- iLanguage ----

iLanguage::iLanguage(const WCHAR *language) : language(Text(language)) {}

iLanguage::iLanguage(iDataTable *table, IUnknown *exchange, const WCHAR *language)
    : language(Text(language)), table(table), exchange(exchange) {
  // With a table, the members are the properties the table finds for this language, known at once.
  // Without one they come from a node given later through SetNode.
  if (table) {
    table->AddRef();
    members = table->FindProperties(this->language.c_str(), fields);
  }
  if (exchange) exchange->AddRef();
}

iLanguage::~iLanguage() {
  if (node) node->Release();
  if (table) table->Release();
  if (exchange) exchange->Release();
}

// The two record set interfaces are answered by a new iRecordSetTBXtree over the exchange's
// document, not by this object, so each such query yields a separate set. Other interfaces go to
// the base class.
HRESULT iLanguage::QueryInterface(REFIID riid, void **ppv) {
  if (!IsEqualGuid(riid, IID_IRecordSetQV) && !IsEqualGuid(riid, IID_ITableDataW))
    return bDispatch::QueryInterface(riid, ppv);
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return Guarded([&]() -> HRESULT {
    void *self = nullptr;
    if (!exchange || FAILED(exchange->QueryInterface(IID_TbxExchangeIdentity, &self)) || !self) return E_NOINTERFACE;
    // The cast from void is valid only if the exchange answers this identifier with its
    // iExchangeTBX pointer exactly.
    auto *source = static_cast<iExchangeTBX *>(self);
    IQVXmlDocument *doc = nullptr;
    HRESULT got = source->GetDocument(&doc);
    source->Release();
    if (got != S_OK || !doc) return E_NOINTERFACE;
    auto *set = new (std::nothrow) iRecordSetTBXtree(doc, language.c_str());
    doc->Release();
    if (!set) return E_OUTOFMEMORY;
    HRESULT hr = set->QueryInterface(riid, ppv);
    // Drops the creation reference: after a successful query the caller's reference keeps the set
    // alive, and after a failed one the set goes away here.
    set->Release();
    return hr;
  });
}

// Switches the object to another term and forgets the collected items, even when the node is the
// same. Nothing is read yet; Collect does that on first use. A null node just lets go of the old
// one.
void iLanguage::SetNode(IQVXmlNode *fresh, DWORD state) {
  items.clear();
  pool.clear();
  collected = 0;
  members = 0;
  if (fresh != node) {
    // The new node is referenced before the old one is released, so it cannot vanish if the old
    // one was what kept it alive.
    if (fresh) fresh->AddRef();
    if (node) node->Release();
    node = fresh;
  }
  nodeState = state;
}

// Stores offsets rather than pointers, because the pool may move as it grows. For name "a" and
// value "bc" in an empty pool the offsets are 0 and 2, and the next item starts at 5.
void iLanguage::AddItem(const std::u16string &name, const std::u16string &value) {
  NAMED_ITEM item{UINT(pool.size()), 0};
  pool += name;
  pool += u'\0';
  item.value = UINT(pool.size());
  pool += value;
  pool += u'\0';
  items.push_back(item);
}

void iLanguage::Collect() {
  // Runs at most once per node. In table mode there is no node, so the member count from the
  // constructor stays as it is.
  if ((collected & 1) || !node) return;
  auto *walker = new CWalkCollectFields(this);
  walker->Walk(node, nodeState);
  walker->Release();
  collected |= 1;
  members = int(items.size());
}

int iLanguage::MemberCount() {
  Collect();
  return members;
}

// The index counts from 1. This does not collect by itself, so in node mode Collect must have run
// first.
const WCHAR *iLanguage::MemberName(int index) const {
  if (index < 1 || index > members) return nullptr;
  if (node) return index <= int(items.size()) ? ItemName(index - 1) : nullptr;
  if (table && index <= int(fields.size())) return table->GetPropertyValue(fields[size_t(index - 1)]);
  return nullptr;
}

HRESULT iLanguage::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return Guarded([&]() -> HRESULT {
    if (!id) return E_POINTER;
    std::u16string_view wanted = name ? std::u16string_view(name) : std::u16string_view();
    // Here -1 means the name is unknown and goes to the base class, while 0 means unknown but
    // still answerable. Only table mode leaves it at -1; a node or a bare language starts from 0.
    // The comparison is exact, including case.
    int index = -1;
    if (node) {
      Collect();
      index = 0;
      for (size_t i = 0; i < items.size(); ++i)
        if (wanted == ItemName(int(i))) {
          index = int(i) + 1;
          break;
        }
    } else if (table) {
      for (size_t i = 0; i < fields.size(); ++i)
        if (wanted == table->GetPropertyValue(fields[i])) {
          index = int(i) + 1;
          break;
        }
    } else {
      index = 0;
    }
    // The built-in value members stay reachable by their names.
    if (index == 0 && name && SUCCEEDED(FindBuiltInDispID(name, id, nullptr))) return S_OK;
    // Index 0 becomes DISPID 3 and the first real member DISPID 4. A script that asks a node for a
    // field it lacks therefore gets an id, and InvokeEx reads it as an empty string instead of
    // failing.
    if (index >= 0 && index <= members) {
      *id = DISPID(index + 3);
      return S_OK;
    }
    return bDispatch::GetDispID(name, grfdex, id);
  });
}

HRESULT iLanguage::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                            IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    Collect();
    int index = IndexFromDispId(id);
    // Ids outside the member range, such as the built-in value members, are left to the base
    // class.
    if (index < 0 || index > members) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return DISP_E_MEMBERNOTFOUND;
    if (!result) return S_OK;
    // Only a node supplies values. In table mode the names exist but each reads as an empty
    // string, as does the placeholder index 0.
    if (index == 0 || !node || index > int(items.size())) return VariantSetString(result, u"");
    return VariantSetString(result, ItemValue(index - 1));
  });
}

HRESULT iLanguage::GetMemberProperties(DISPID id, DWORD fetch, DWORD *props) {
  if (!props) return E_POINTER;
  *props = 0;
  Collect();
  int index = IndexFromDispId(id);
  // The placeholder index 0 is accepted too, so a name that GetDispID resolved to it can be
  // queried like a real member.
  if (index < 0 || index > members) return E_INVALIDARG;
  *props = fetch & kReadOnlyMask;
  return S_OK;
}

HRESULT iLanguage::GetMemberName(DISPID id, BSTR *name) {
  return Guarded([&]() -> HRESULT {
    if (!name) return E_POINTER;
    *name = nullptr;
    Collect();
    int index = IndexFromDispId(id);
    if (index < 0 || index > members) return E_INVALIDARG;
    const WCHAR *text = MemberName(index);
    // The placeholder index 0 has no name and ends here, as does a member whose name is empty.
    if (!text || !*text) return E_INVALIDARG;
    *name = SysAllocString(text);
    return *name ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT iLanguage::GetNextDispID(DWORD, DISPID id, DISPID *next) {
  return Guarded([&]() -> HRESULT {
    if (!next) return E_POINTER;
    // Both 0 and DISPID_STARTENUM start at member 1, so the first id given is 4; passing 4 then
    // gives 5. The placeholder id 3 is never listed.
    int index = (id == 0 || id == DISPID_STARTENUM) ? 1 : IndexFromDispId(id) + 1;
    Collect();
    if (index < 1 || index > members) return E_INVALIDARG;
    *next = DISPID(index + 3);
    return S_OK;
  });
}

// Used as a plain value, the object reads as its language code.
HRESULT iLanguage::ValueOf(DISPPARAMS *, VARIANT *result) {
  if (!result) return S_OK;
  return VariantSetString(result, language.c_str());
}

// ---- iFilterExternal ----

iFilterExternal::iFilterExternal(iDataTable *table, IUnknown *exchange, const WCHAR *sourceLanguage,
                                 const WCHAR *targetLanguage)
    : table(table), exchange(exchange), codes{Text(sourceLanguage), Text(targetLanguage)} {
  if (table) table->AddRef();
  if (exchange) exchange->AddRef();
}

iFilterExternal::~iFilterExternal() {
  if (table) table->Release();
  if (exchange) exchange->Release();
  for (iLanguage *side : sides)
    if (side) side->Release();
}

// Creates a side on first request and keeps it; slot 0 is source and slot 1 target. The returned
// pointer carries no extra reference, so a caller that hands it out must add one. After a failed
// allocation the slot stays null and the next call tries again.
iLanguage *iFilterExternal::Side(bool target, bool bareAllowed) {
  iLanguage *&side = sides[target ? 1 : 0];
  if (side) return side;
  if (table)
    side = new (std::nothrow) iLanguage(table, exchange, codes[target ? 1 : 0].c_str());
  else if (bareAllowed)
    side = new (std::nothrow) iLanguage(codes[target ? 1 : 0].c_str());
  return side;
}

void iFilterExternal::SourceNode(IQVXmlNode *node, DWORD state) {
  // A side that has not been created yet is skipped and will not see this node later, so the sides
  // must exist before the walk begins.
  if (sides[0]) sides[0]->SetNode(node, state);
}

void iFilterExternal::TargetNode(IQVXmlNode *node, DWORD state) {
  if (sides[1]) sides[1]->SetNode(node, state);
}

HRESULT iFilterExternal::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  // The position in the list is the member number: 0 is source, 1 is target, matching the slots in
  // sides.
  return FindDispIDInList(name, grfdex, id, 0, u"source,target");
}

HRESULT iFilterExternal::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                  EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    int member = IndexFromDispId(id);
    if (member != 0 && member != 1) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    if (!result) return S_OK;
    iLanguage *side = sides[member];
    // Sides are created on demand only when there is a table; otherwise a side nobody has
    // requested reads as a null object.
    if (!side && table) {
      side = Side(member == 1, false);
      if (!side) return E_OUTOFMEMORY;
    }
    return VariantSetDispatch(result, side ? side->AsDispatch() : nullptr);
  });
}

HRESULT iFilterExternal::GetRowObject(REFGUID kind, IDispatch **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  int found = -1;
  for (int k = 0; k < 6; ++k)
    if (IsEqualGuid(kind, *kKinds[k])) found = k;
  if (found < 0) return E_NOINTERFACE;
  // Position 3, for example, is GUID_TargetProhibited, and 3 % 2 == 1 selects the target side. The
  // three kinds of one side thus share one language object and see the same node.
  iLanguage *side = Side(found % 2 == 1, true);
  if (!side) return E_NOINTERFACE;
  side->AddRef();
  *out = side->AsDispatch();
  return S_OK;
}

// ---- CWalkBuildArrayFilter ----

CWalkBuildArrayFilter::CWalkBuildArrayFilter(IQVScriptFilterFactory *factory, DWORD mode, const WCHAR *sourceLanguage,
                                             const WCHAR *sourceFieldType, const WCHAR *targetLanguage,
                                             const WCHAR *targetFieldType)
    : CWalkBuildArray(mode, sourceLanguage, sourceFieldType, targetLanguage, targetFieldType),
      factory(factory),
      external(new iFilterExternal(nullptr, nullptr, sourceLanguage, targetLanguage)) {
  // Without a factory no filter is created. A kind whose creation fails is set to null, and
  // Evaluate then reports it as having no answer.
  if (!factory) return;
  factory->AddRef();
  for (int k = 0; k < kKinds; ++k)
    if (FAILED(factory->CreateFilter(TbxFilterKind(k), &filters[k]))) filters[k] = nullptr;
}

CWalkBuildArrayFilter::~CWalkBuildArrayFilter() {
  for (IQVScriptFilter *&filter : filters)
    if (filter) {
      filter->Release();
      filter = nullptr;
    }
  if (factory) factory->Release();
  external->Release();
}

// Attaches the row objects, runs the base walk and detaches again. Attaching must come first
// because GetRowObject creates the language sides, and SourceNode and TargetNode ignore sides that
// do not exist.
HRESULT CWalkBuildArrayFilter::Walk(INode *node, DWORD state) {
  for (int k = 0; k < kKinds; ++k) {
    if (!filters[k]) continue;
    IDispatch *row = nullptr;
    if (SUCCEEDED(external->GetRowObject(TbxFilterKind(k), &row)) && row) {
      filters[k]->Attach(row);
      row->Release();
    }
  }
  HRESULT hr = CWalkBuildArray::Walk(node, state);
  for (IQVScriptFilter *filter : filters)
    if (filter) filter->Detach();
  // The sides outlive the walk, so their nodes are released here even if the walk ended early.
  external->SourceNode(nullptr, 0);
  external->TargetNode(nullptr, 0);
  return hr;
}

HRESULT CWalkBuildArrayFilter::OnEnter(IQVXmlNode *node, DWORD state) {
  HRESULT hr = CWalkBuildArray::OnEnter(node, state);
  // Runs after the base class so that record.language can be read for this term. Each new term
  // replaces the previous node of its side; if both languages are the same, the source side takes
  // it.
  if (hr == 0 && (state == TBX_TIG || state == TBX_NTIG)) {
    std::u16string_view language = record.language ? std::u16string_view(record.language) : std::u16string_view();
    if (language == sourceLanguage)
      external->SourceNode(node, state);
    else if (language == targetLanguage)
      external->TargetNode(node, state);
  }
  return hr;
}

HRESULT CWalkBuildArrayFilter::OnLeave(DWORD state) {
  HRESULT hr = CWalkBuildArray::OnLeave(state);
  // The nodes are dropped only after the base class has handled the end of the entry, so a filter
  // it runs there still sees them. The next entry then cannot read terms from this one.
  if (state == TBX_ENTRY) {
    external->SourceNode(nullptr, 0);
    external->TargetNode(nullptr, 0);
  }
  return hr;
}

// Gives 1 for true, 0 for false and -1 for no answer: no filter, a failed script or a result that
// is not a Boolean. Callers choose what -1 means.
int CWalkBuildArrayFilter::Evaluate(int kind) {
  IQVScriptFilter *filter = filters[kind];
  if (!filter) return -1;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = filter->Evaluate(&value);
  int answer = -1;
  if (SUCCEEDED(hr) && value.vt == VT_BOOL) answer = value.boolVal != VARIANT_FALSE ? 1 : 0;
  // Needed for results that are not Boolean as well, since a string or object would otherwise
  // leak.
  VariantClear(&value);
  return answer;
}

bool CWalkBuildArrayFilter::AcceptTerm(const WCHAR *language) {
  std::u16string_view code = language ? std::u16string_view(language) : std::u16string_view();
  int verdict;
  if (code == sourceLanguage)
    verdict = Evaluate(kSourceTerm);
  else if (code == targetLanguage)
    verdict = Evaluate(kTargetTerm);
  else
    return false;
  // Only a clear false rejects a term; with -1 it is kept, so a missing or failing filter does not
  // empty the result. Terms in a third language were already refused above.
  return verdict != 0;
}

void CWalkBuildArrayFilter::AddTermColumns(const WCHAR *language, TermCells &cells) {
  std::u16string_view code = language ? std::u16string_view(language) : std::u16string_view();
  bool source = code == sourceLanguage;
  if (!source && code != targetLanguage) return;
  const WCHAR *prohibited = result->Pool(source ? u"SourceProhibited" : u"TargetProhibited");
  const WCHAR *caseColumn = result->Pool(source ? u"SourceCase" : u"TargetCase");
  int first = Evaluate(source ? kSourceProhibited : kTargetProhibited);
  // Here only a clear true counts, the opposite default to AcceptTerm: with no filter both cells
  // read "false". Both are added in either case, so each accepted language gets the same columns.
  cells.emplace_back(prohibited, result->Pool(first == 1 ? u"true" : u"false"));
  int second = Evaluate(source ? kSourceCase : kTargetCase);
  cells.emplace_back(caseColumn, result->Pool(second == 1 ? u"true" : u"false"));
}
