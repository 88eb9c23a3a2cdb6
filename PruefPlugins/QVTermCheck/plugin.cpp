// The terminology check's objects: identity, the error-identifier tables, the run calls
// and their forwarding to the nested target-to-source check, the configuration exchange
// and the term loading of a language pair.
#include "plugin.h"
#include "bookpage.h"

#include <cstring>
#include <new>
#include <interfaces/profile.h>
#include "automation/dispargs.h"
#include "automation/dispcall.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/paths.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "texts.h"

namespace {
const ERRORID_ROW kForwardRows[] = {
    {u"1.1", 301},      {u"1.1.1.1", 302},  {u"1.1.2.1", 304},  {u"1.1.1.4", 305},  {u"1.1.2.4", 305},
    {u"1.1.1.5", 324},  {u"1.1.2.5", 324},  {u"1.1.1.6", 327},  {u"1.1.2.6", 334},  {u"1.1.1.8", 330},
    {u"1.1.1.9", 332},  {u"1.1.1.10", 333}, {u"1.1.1.11", 336}, {u"1.1.1.12", 337},
};
const ERRORID_ROW kInverseRows[] = {{u"1.10", 312}, {u"1.10.2.1", 304}, {u"1.10.2.8", 330}};

// A missing parser and one that does not answer with S_OK both give 0, so OwnSetLanguages can
// compare locales without testing for null first.
DWORD LocaleOf(IParseTable *p) {
  DWORD v = 0;
  if (!p || p->GetLocaleInt(1, &v) != S_OK) v = 0;
  return v;
}

// Behaviours of the common configuration or of a book, one side.
class CSideEnum : public vEnumLangTermBehaviour {
 public:
  CSideEnum(vGetConfig &c, bool t) : configs(c), target(t) {}
  // Hands out the address of a side inside the configuration, not a copy, so changes made through
  // it reach the check itself. The object keeps a reference to its owner and must not outlive it;
  // OwnSetLanguages makes it as a local for that reason.
  CLangTermBehaviour *At(UINT i) override {
    CBookConfiguration *c = configs.ConfigAt(i);
    return c ? (target ? &c->target : &c->source) : nullptr;
  }

 private:
  vGetConfig &configs;
  bool target;
};

// The IDs an error table answers, in identifier order, including its head row.
UINT OwnIdCount(const ErrorIdTable &t) { return t.Count(); }
}  // namespace

// The constructor starts from these values. Bit 0x20000 of excluded does not keep its default:
// PrepareUntranslatable sets or clears it from the options each time it runs.
void RECURRING_OPTIONS::Reset() {
  minLength = 2;
  excluded = 0;
  required = 0x118;
  wordChars = 0x11C;
  skipped = 0;
  showDict = 0;
  separators = u"()[]{},;.:-=/\"\\";
}

// The row counts leave out the head row: the forward table has 14 rows and passes 13, the inverse
// one has 3 and passes 2. Adding a row to a table means raising its count here as well.
iQVP_Term3::iQVP_Term3(bool makeInverse, bool isInverse)
    : biPropertyPage(u"qvterm3"),
      inverse(isInverse),
      errorIds(isInverse ? kInverseRows : kForwardRows, isInverse ? 2u : 13u),
      heap(new iMallocHeap) {
  recurring.Reset();
  sourceText.Init();
  targetText.Init();
  if (makeInverse) {
    // Both members name the same nested object, once by its class and once by the interface the
    // run calls use. They share a single reference, which the destructor gives up through
    // inverseCheck, so inverseObject must not be released as well.
    inverseObject = new iQVPluginInvTerm;
    inverseCheck = static_cast<IProcessSegments *>(inverseObject);
  }
  LinkPageMap();
  // The book configuration object gets pointers to two members of this check and therefore depends
  // on its lifetime.
  bookConfiguration = new iBookConfiguration(&bookConfigurations, &dataSources);
}

iQVP_Term3::~iQVP_Term3() {
  DropTermInfoPage();
  ReleaseTagExpressions();
  ReleaseEmitters(false);
  exchangeModules.Clear();
  ReleaseAndNull(untranslatableMarker);
  if (bookConfiguration) {
    // Detach comes before the release because others may still hold this node, for instance after
    // GetFirstChild, while the members it points to are about to go.
    bookConfiguration->Detach();
    bookConfiguration->Release();
    bookConfiguration = nullptr;
  }
  dataSources.Clear();
  sourceIndex.SetParser(nullptr);
  targetIndex.SetParser(nullptr);
  ReleaseAndNull(logFile);
  ReleaseAndNull(errorList);
  heap->Release();
  if (inverseCheck) inverseCheck->Release();
}

HRESULT iQVP_Term3::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each interface is a separate base with its own address, so the pointer must come from the
  // matching cast and not from this directly. The two window interfaces are refused here, before
  // the property page base is asked and could answer for them.
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IProcessSegments))
    part = static_cast<IProcessSegments *>(this);
  else if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    part = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IPreparePack))
    part = static_cast<IPreparePack *>(this);
  else if (IsEqualGuid(riid, IID_IPluginInfo) || IsEqualGuid(riid, IID_IPluginInfoEx))
    part = static_cast<IPluginInfoEx *>(this);
  else if (IsEqualGuid(riid, IID_IDispatch) || IsEqualGuid(riid, IID_IDispatchEx))
    part = static_cast<IDispatchEx *>(this);
  else if (IsEqualGuid(riid, IID_ITerminologyDataExchange))
    part = static_cast<ITerminologyDataExchange *>(this);
  else if (IsEqualGuid(riid, IID_IWindow) || IsEqualGuid(riid, IID_IOleWindow))
    return E_NOINTERFACE;
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

void iQVP_Term3::Log(const WCHAR *text) {
  if (logFile && text) logFile->Write(0, text, static_cast<LONG>(std::char_traits<char16_t>::length(text)));
}

// The caller owns the enumerator and releases it. Null means that the host offers none, which the
// callers in this class treat as having no modules or plug-ins.
IEnumShareData *iQVP_Term3::ShareData() {
  IEnumShareData *e = nullptr;
  if (FAILED(QueryHostInterface(IID_IEnumShareData, reinterpret_cast<void **>(&e)))) e = nullptr;
  return e;
}

std::u16string iQVP_Term3::ProjectFolder() {
  IUnknown *settings = nullptr;
  if (FAILED(QueryHostInterface(IID_IPluginSettings, reinterpret_cast<void **>(&settings))) || !settings)
    return std::u16string();
  String path, folder;
  {
    // The call object stands in a block of its own so that it is gone before settings is released.
    // No settings object, an empty project name and a path that is not absolute all end in an
    // empty folder.
    CDispCall name;
    name.ConstructFromUnknown(settings, u"ProjectName");
    if (name.IsValid()) name.CallString(path);
  }
  settings->Release();
  if (!*path.Text() || !IsAbsolutePath(path.Text())) return std::u16string();
  CopyFolderPath(path.Text(), folder);
  return std::u16string(folder.Text());
}

// ---- IPlugIn ----

HRESULT iQVP_Term3::SetHost(IUnknown *newHost) {
  return Guarded([&] {
    // The base class takes the host first, since the steps below query it for the language, the
    // aliases, the log and the modules. A null host takes the other branch, which lets go of the
    // error list and the term information page.
    HRESULT hr = biPropertyPage::SetHost(newHost);
    TakePageLook();
    if (inverseObject) static_cast<IPlugIn *>(inverseObject)->SetHost(newHost);
    if (newHost) {
      if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
      ReadAliases();
      ReleaseAndNull(logFile);
      if (FAILED(QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&logFile)))) logFile = nullptr;
      RefreshExchangeModules();
    } else {
      ReleaseAndNull(errorList);
      DropTermInfoPage();
    }
    return hr;
  });
}

void iQVP_Term3::ReadAliases() {
  IProfileW *profile = nullptr;
  if (FAILED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) || !profile) return;
  // Reads in two steps: a first call with 32 bytes to learn the size, then a second into a buffer
  // of that size plus 32. A reported size of 200 makes a buffer of 232 bytes. The data is used
  // only if the second call returns S_OK and a size within the buffer.
  std::vector<BYTE> buffer(32);
  ULONG size = 32;
  if (SUCCEEDED(profile->GetBinary(u"Predefined", u"DataSource", buffer.data(), &size))) {
    buffer.resize(static_cast<size_t>(size) + 32);
    ULONG room = static_cast<ULONG>(buffer.size());
    if (profile->GetBinary(u"Predefined", u"DataSource", buffer.data(), &room) == S_OK && room <= buffer.size())
      predefinedAliases.Read(buffer.data(), room);
  }
  profile->Release();
}

HRESULT iQVP_Term3::SetLanguage(LANGID language) {
  return Guarded([&] {
    TermTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iQVP_Term3::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = inverse ? 802 : 801;
  return S_OK;
}

HRESULT iQVP_Term3::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVTermCheck;
  return S_OK;
}

// ---- IPreparePack ----

IPreparePack *iQVP_Term3::EntryPack(UINT index) {
  // Asks the entry's source for the packing interface directly, and if that fails opens its record
  // set and asks there. The record set can be released at once, as the interface obtained from it
  // holds its own reference. The caller releases the result; null means the entry has nothing to
  // pack.
  IPreparePack *pack = nullptr;
  iDataSource *entry = dataSources[index];
  if (entry->OpenSource(exchangeModules, IID_IPreparePack, reinterpret_cast<void **>(&pack)) == S_OK && pack)
    return pack;
  pack = nullptr;
  IRecordSetQV *set = nullptr;
  if (entry->OpenSource(exchangeModules, IID_IRecordSetQV, reinterpret_cast<void **>(&set)) == S_OK && set) {
    if (FAILED(set->QueryInterface(IID_IPreparePack, reinterpret_cast<void **>(&pack)))) pack = nullptr;
    set->Release();
  }
  return pack;
}

HRESULT iQVP_Term3::Begin(int packing) {
  return Guarded([&] {
    for (UINT i = 0; i < dataSources.Count(); ++i)
      if (IPreparePack *pack = EntryPack(i)) {
        pack->Begin(packing);
        pack->Release();
      }
    return S_OK;
  });
}

HRESULT iQVP_Term3::GetFileName(ULONG index, WCHAR *buffer, ULONG *size) {
  if (index >= dataSources.Count()) return E_INVALIDARG;
  if (!buffer || !size) return E_POINTER;
  return Guarded([&] {
    // The capacity is saved first because the call may overwrite size. An entry without a file
    // name gives an empty text and still S_OK, so that the indexes keep matching the entries; with
    // three entries, index 3 is the first to return E_INVALIDARG.
    const ULONG room = *size;
    IPreparePack *pack = EntryPack(index);
    if (!pack || FAILED(pack->GetFileName(0, buffer, size))) {
      if (room) buffer[0] = 0;
      *size = 0;
    }
    if (pack) pack->Release();
    return S_OK;
  });
}

HRESULT iQVP_Term3::SetFileName(ULONG index, const WCHAR *path) {
  if (index >= dataSources.Count() || !path) return E_INVALIDARG;
  return Guarded([&] {
    IPreparePack *pack = EntryPack(index);
    if (!pack) return S_OK;
    pack->SetFileName(0, path);
    // A new file name changes the source's connection, so the connection text is read back and
    // stored in the entry. Without this the entry would keep naming the old file. The text comes
    // from heap and must go back to it.
    IExchangeDataInfo *info = nullptr;
    if (SUCCEEDED(pack->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info))) && info) {
      WCHAR *text = nullptr;
      ULONG n = 0;
      if (SUCCEEDED(info->GetConnection(heap, &text, &n)) && text) dataSources[index]->SetConnectionText(text, n);
      if (text) heap->Free(text);
      info->Release();
    }
    pack->Release();
    return S_OK;
  });
}

int iQVP_Term3::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, TermText(inverse ? 103 : 100), capacity);
}

int iQVP_Term3::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

HRESULT iQVP_Term3::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  if (small) *small = TermTexts().LoadIconImage(100, LOWORD(iconSize), LOWORD(iconSize), 0);
  if (large) *large = TermTexts().LoadIconImage(100, HIWORD(iconSize), HIWORD(iconSize), 0);
  return S_OK;
}

// ---- IPluginInfo ----

HRESULT iQVP_Term3::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  if (!id || !buffer || !size) return E_POINTER;
  const ERRORID_ROW *head = errorIds.Head();
  // Three places are tried in turn: the table, the head row, which gets its own comparison, and
  // then the nested check. A number of 0 stands for not found, so no row may use 0 as its text
  // number.
  UINT number = errorIds.Lookup(id);
  if (!number && head && head->id && ErrorIdTable::CompareIds(head->id, id) == 0) number = head->number;
  if (number) {
    if (*size == 0) return S_OK;  // no room: nothing written
    CopyStringLimited(TermText(number), buffer, size);
    buffer[*size] = 0;
    return S_OK;
  }
  if (inverseObject) return inverseObject->GetErrorText(id, buffer, size);
  return E_FAIL;
}

HRESULT iQVP_Term3::GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  // The head row first, then the table in identifier order.
  const UINT own = OwnIdCount(errorIds) + 1;
  // The nested check's identifiers follow the own ones. With a table count of 13, own is 14: index
  // 0 is the head, 1 to 13 are table positions 0 to 12, and index 14 is passed on as the nested
  // check's index 0.
  if (index < own) {
    if (*size == 0) return S_OK;
    const WCHAR *id = index == 0 ? errorIds.Head()->id : errorIds.GetNth(index - 1);
    CopyStringLimited(id, buffer, size);
    buffer[*size] = 0;
    return S_OK;
  }
  if (inverseObject) return inverseObject->GetErrorId(index - own, buffer, size);
  return E_INVALIDARG;
}

// A known identifier is always reported as enabled; there is no switch for single errors here. One
// that neither this check nor a nested one knows returns E_INVALIDARG and leaves the output
// untouched.
HRESULT iQVP_Term3::IsErrorEnabled(const WCHAR *id, int *enabled) {
  if (!id || !enabled) return E_POINTER;
  if (errorIds.Lookup(id) || ErrorIdTable::CompareIds(errorIds.Head()->id, id) == 0) {
    *enabled = 1;
    return S_OK;
  }
  if (inverseObject) return inverseObject->IsErrorEnabled(id, enabled);
  return E_INVALIDARG;
}

// ---- book configurations ----

CBookConfiguration *iQVP_Term3::ConfigAt(UINT index) {
  // With TO_SINGLECONFIG each index has its book's configuration. Otherwise the common behaviour
  // stands in for all of them: with a chain of 3, indexes 0 to 2 return it and 3 returns null.
  // Index 0 answers even while the chain is empty, so a chain can be built from it.
  if (optionFlags & TO_SINGLECONFIG) return bookConfigurations.GetConfig(index, false);
  if (index == 0 || index < sourceIndex.ChainCount()) return &commonBehaviour;
  return nullptr;
}

// Never returns null: code 0, an unknown code and a check without TO_SINGLECONFIG all lead to the
// common behaviour.
CBookConfiguration *iQVP_Term3::ConfigByCode(DWORD code) {
  if (code && (optionFlags & TO_SINGLECONFIG)) {
    if (CBookConfiguration *c = bookConfigurations.GetConfigByCode(code, false)) return c;
  }
  return &commonBehaviour;
}

// ---- ITerminologyDataExchange ----

HRESULT iQVP_Term3::HasTerms() { return (stateFlags & 3) ? S_OK : S_FALSE; }

HRESULT iQVP_Term3::GetOptionFlags(int *flags) {
  if (!flags) return E_POINTER;
  *flags = static_cast<int>(optionFlags);
  return S_OK;
}

namespace {
// The exchange interface has room for one behaviour per side only. The four getters below
// therefore answer from the first book's configuration when books have their own, and from the
// common one if there is none.
CBookConfiguration &FirstConfig(iQVP_Term3 &o) {
  if (o.Options() & TO_SINGLECONFIG)
    if (CBookConfiguration *c = o.BookConfigurations().GetConfig(0, false)) return *c;
  return o.CommonBehaviour();
}
}  // namespace

HRESULT iQVP_Term3::GetSourceFlags(int *flags) {
  if (!flags) return E_POINTER;
  *flags = static_cast<int>(FirstConfig(*this).source.Flags());
  return S_OK;
}
HRESULT iQVP_Term3::GetTargetFlags(int *flags) {
  if (!flags) return E_POINTER;
  *flags = static_cast<int>(FirstConfig(*this).target.Flags());
  return S_OK;
}
HRESULT iQVP_Term3::GetSourceMinWordLen(int *length) {
  if (!length) return E_POINTER;
  *length = FirstConfig(*this).source.MinWordLen();
  return S_OK;
}
HRESULT iQVP_Term3::GetTargetMinWordLen(int *length) {
  if (!length) return E_POINTER;
  *length = FirstConfig(*this).target.MinWordLen();
  return S_OK;
}

HRESULT iQVP_Term3::GetDataSource(ULONG index, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // An index past the end fails, and CopyFrom relies on this: it counts upwards until the call
  // fails.
  if (index >= dataSources.Count()) return E_INVALIDARG;
  return dataSources[index]->QueryInterface(riid, out);
}

HRESULT iQVP_Term3::GetTaggedItems(IMalloc *allocator, TERM_TAGGED_ITEM *items, ULONG *count) {
  if (!count || !heap) return E_POINTER;
  // The capacity must be read before count is overwritten with the full number. Calling with null
  // items is the way to ask for that number, and TYPE_E_BUFFERTOOSMALL is then the expected
  // answer. With room for 2 of 5 pairs, two are copied and count ends as 2.
  const ULONG room = *count;
  *count = static_cast<ULONG>(taggedItems.size());
  if (!items) return TYPE_E_BUFFERTOOSMALL;
  if (!allocator) return E_POINTER;
  return Guarded([&] {
    ULONG n = 0;
    auto copy = [&](const std::u16string &s) {
      // The texts are allocated with the caller's allocator, and the caller frees both of each
      // pair. If an allocation fails its pointer is null, which CopyFrom reads as an empty text.
      auto *p = static_cast<WCHAR *>(allocator->Alloc((s.size() + 1) * sizeof(WCHAR)));
      if (p) {
        std::copy(s.begin(), s.end(), p);
        p[s.size()] = 0;
      }
      return p;
    };
    for (; n < room && n < taggedItems.size(); ++n) {
      const TAGED_ITEM &t = taggedItems[n];
      items[n].open = copy(t.open);
      items[n].close = copy(t.close);
      items[n].openLength = static_cast<int32_t>(t.open.size());
      items[n].closeLength = static_cast<int32_t>(t.close.size());
    }
    *count = n;
    return S_OK;
  });
}

HRESULT iQVP_Term3::CopyFrom(IUnknown *other) {
  if (!other) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    ITerminologyDataExchange *x = nullptr;
    if (FAILED(other->QueryInterface(IID_ITerminologyDataExchange, reinterpret_cast<void **>(&x))) || !x)
      return E_NOINTERFACE;
    // A partner without terms changes nothing but bit 2 of the state; the options, entries and tag
    // pairs held here stay, and the call still counts as a success.
    if (x->HasTerms() != S_OK) {
      stateFlags &= ~2u;
      x->Release();
      return S_OK;
    }
    int v = 0;
    // Each value is taken over only if its getter returned S_OK, so v never carries the previous
    // answer into the next setting.
    if (x->GetOptionFlags(&v) == S_OK) optionFlags = static_cast<DWORD>(v);
    if (x->GetSourceFlags(&v) == S_OK) commonBehaviour.source.SetFlags(static_cast<DWORD>(v));
    if (x->GetTargetFlags(&v) == S_OK) commonBehaviour.target.SetFlags(static_cast<DWORD>(v));
    if (x->GetSourceMinWordLen(&v) == S_OK) commonBehaviour.source.SetMinWordLen(v);
    if (x->GetTargetMinWordLen(&v) == S_OK) commonBehaviour.target.SetMinWordLen(v);
    dataSources.Clear();
    for (ULONG i = 0;; ++i) {
      IUnknown *entry = nullptr;
      if (FAILED(x->GetDataSource(i, IID_IDataSourceTerm, reinterpret_cast<void **>(&entry))) || !entry) break;
      auto *copy = new iDataSource;
      copy->CopyFrom(entry);
      dataSources.Add(copy);
      entry->Release();
    }
    // The compiled expressions are released before the pairs are cleared, because the pairs hold
    // the pointers to them.
    ReleaseTagExpressions();
    taggedItems.clear();
    ULONG count = 0;
    // The result is ignored on purpose: with null items the call reports a buffer that is too
    // small, and only the count matters.
    x->GetTaggedItems(heap, nullptr, &count);
    if (count) {
      std::vector<TERM_TAGGED_ITEM> items(count);
      if (x->GetTaggedItems(heap, items.data(), &count) == S_OK) {
        for (ULONG i = 0; i < count; ++i) {
          TAGED_ITEM t;
          t.open = items[i].open ? items[i].open : u"";
          t.close = items[i].close ? items[i].close : u"";
          t.openLength = static_cast<UINT>(t.open.size());
          t.closeLength = static_cast<UINT>(t.close.size());
          taggedItems.push_back(std::move(t));
          heap->Free(items[i].open);
          heap->Free(items[i].close);
        }
      }
    }
    // The other's tag flags are not exchanged: take them from the outer object when it is one.
    if (auto *self = dynamic_cast<iQVP_Term3 *>(x))
      for (size_t i = 0; i < taggedItems.size() && i < self->taggedItems.size(); ++i)
        taggedItems[i].flags = self->taggedItems[i].flags;
    x->Release();
    stateFlags |= 2;
    ApplyOptions();
    return S_OK;
  });
}

void iQVP_Term3::TakeOverConfiguration() {
  if (stateFlags & 3) return;
  IEnumProcessSegments *e = nullptr;
  if (FAILED(QueryHostInterface(IID_IEnumProcessSegments, reinterpret_cast<void **>(&e))) || !e) return;
  ITerminologyDataExchange *self = static_cast<ITerminologyDataExchange *>(this);
  e->Reset();
  for (;;) {
    IProcessSegments *check = nullptr;
    ULONG fetched = 0;
    if (e->Next(1, IID_IProcessSegments, reinterpret_cast<void **>(&check), &fetched) != S_OK || !fetched || !check)
      break;
    ITerminologyDataExchange *other = nullptr;
    if (SUCCEEDED(check->QueryInterface(IID_ITerminologyDataExchange, reinterpret_cast<void **>(&other))) && other) {
      // Both pointers are of the same interface type, so comparing them is enough to recognise
      // this check in the host's enumeration and keep it from copying itself, which would clear
      // its own entries first.
      if (other != self) CopyFrom(other);
      other->Release();
    }
    check->Release();
  }
  e->Release();
}

// ---- scripting ----

namespace {
QV_DEFINE_GUID(CLSID_MdbTermSource, 0xF18A66E5, 0xA921, 0x4AA5, 0xA5, 0x9C, 0x96, 0x12, 0xB9, 0xE1, 0xFB, 0x35);
}

HRESULT iQVP_Term3::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iQVP_Term3::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                             IServiceProvider *caller) {
  // Only the member with index 0 is handled here. Its arguments are the database, the query and
  // then four field names at positions 2 to 5; the two texts fall back to empty when they are not
  // given.
  if (IndexFromDispId(id) != 0) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    String database, query;
    GetDispArgText(0, params, database, u"");
    GetDispArgText(1, params, query, u"");
    WCHAR field[4][64] = {};
    const WCHAR *fields[4];
    for (UINT i = 0; i < 4; ++i) {
      GetDispArgTextBuf(2 + i, params, field[i], 64);  // at most 63 characters
      fields[i] = field[i];
    }
    HRESULT hr = AddDictionary(database.Text(), query.Text(), fields);
    if (FAILED(hr)) return hr;
    if (result) {
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_TRUE;
    }
    return S_OK;
  });
}

HRESULT iQVP_Term3::Construct(DISPPARAMS *, VARIANT *result) {
  auto *made = new (std::nothrow) iQVP_Term3(false);
  if (!made) return E_NOINTERFACE;
  // A caller that wants no result gets no object either: the new one is released at once. Objects
  // made this way have no nested inverse check.
  if (!result) {
    made->Release();
    return S_OK;
  }
  result->vt = VT_DISPATCH;
  result->pdispVal = made->AsDispatch();
  return S_OK;
}

HRESULT iQVP_Term3::AddDictionary(const WCHAR *database, const WCHAR *query, const WCHAR *const fields[4]) {
  IExchangeData *module = exchangeModules.Find(CLSID_MdbTermSource);
  if (!module) return E_FAIL;
  // The module itself, or the connection builder it opens for the parts.
  IExchangeDataDB *db = nullptr;
  if (FAILED(module->QueryInterface(IID_IExchangeDataDB, reinterpret_cast<void **>(&db))) || !db) {
    db = nullptr;
    if (FAILED(module->OpenSource(u"", IID_IExchangeDataDB, reinterpret_cast<void **>(&db))) || !db) return E_FAIL;
  }
  // The connection text is not put together here: the module receives the database and the query
  // and is then asked for the finished text. Each step runs only if the one before succeeded, and
  // the entry is made after the last test, so a failing call adds nothing.
  HRESULT hr = db->SetConnection(database, -1);
  if (SUCCEEDED(hr)) hr = db->SetSQL(query, -1);
  IExchangeDataInfo *info = nullptr;
  if (SUCCEEDED(hr) && (FAILED(db->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info))) || !info)) {
    info = nullptr;
    hr = E_FAIL;
  }
  db->Release();
  if (FAILED(hr)) return E_FAIL;
  WCHAR *connection = nullptr;
  ULONG n = 0;
  hr = info->GetConnection(heap, &connection, &n);
  info->Release();
  // An empty text is no connection: an entry with it would name no source.
  if (FAILED(hr) || !connection || n == 0 || !connection[0]) {
    if (connection) heap->Free(connection);
    return E_FAIL;
  }
  auto *entry = new iDataSource;
  entry->clsid = CLSID_MdbTermSource;
  entry->SetConnectionText(connection, n);
  heap->Free(connection);
  // This order fixes the meaning of the script's field arguments: the first goes to F_SRC, the
  // second to F_DST, then the two with the CS ending.
  const iDataSource::FIELD names[4] = {iDataSource::F_SRC, iDataSource::F_DST, iDataSource::F_SRC_CS,
                                       iDataSource::F_DST_CS};
  for (int i = 0; i < 4; ++i) entry->SetField(names[i], fields[i]);
  dataSources.Add(entry);
  // Bit 1 marks entries added here, bit 2 those taken over by CopyFrom. HasTerms and
  // TakeOverConfiguration test the two together.
  stateFlags |= 1;
  return S_OK;
}

// ---- IPropertyValidate ----

HRESULT iQVP_Term3::Validate() {
  return Guarded([&]() -> HRESULT {
    RefreshLearnFlags();
    // The module list is renewed first, so that the test sees what the host offers now. Only
    // entries with state bit 1 need their module; the first of them without one ends the search
    // with S_FALSE.
    RefreshExchangeModules();
    for (UINT i = 0; i < dataSources.Count(); ++i) {
      iDataSource *e = dataSources[i];
      if ((e->state & 1) && !exchangeModules.Find(e->clsid)) return S_FALSE;
    }
    return S_OK;
  });
}

// ---- the host's modules and the learning plug-ins ----

UINT iQVP_Term3::RefreshExchangeModules() {
  // The old list goes before the host is asked, so without an enumerator, or without its active
  // view, the result is an empty list and 0. Members are released right after Add, which means the
  // list must hold its own reference.
  exchangeModules.Clear();
  IEnumShareData *e = ShareData();
  if (!e) return 0;
  e->Reset();
  IEnumShareDataActive *active = nullptr;
  if (SUCCEEDED(e->QueryInterface(IID_IEnumShareDataActive, reinterpret_cast<void **>(&active))) && active) {
    for (;;) {
      IExchangeData *module = nullptr;
      ULONG fetched = 0;
      if (active->NextActive(1, IID_IExchangeData, reinterpret_cast<void **>(&module), &fetched) != S_OK ||
          !fetched || !module)
        break;
      exchangeModules.Add(module);
      module->Release();
    }
    active->Release();
  }
  e->Release();
  return exchangeModules.Count();
}

// The visitor only borrows the member, which is released straight after the visit. One that wants
// to keep something must take its own reference, as CollectEmitters does through QueryInterface.
template <class F>
void iQVP_Term3::ForEachLearnPlugIn(F visit) {
  IEnumShareData *e = ShareData();
  if (!e) return;
  e->Reset();
  for (;;) {
    IUnknown *member = nullptr;
    ULONG fetched = 0;
    if (e->Next(1, IID_ILearnPlugins, reinterpret_cast<void **>(&member), &fetched) != S_OK || !fetched || !member)
      break;
    visit(member);
    member->Release();
  }
  e->Release();
}

void iQVP_Term3::RefreshLearnFlags() {
  // Clears bits 2 and 4 together and sets them again from what the plug-ins offer now. The
  // interfaces are only probed and released at once; a single plug-in can set both bits.
  learnFlags &= ~6u;
  ForEachLearnPlugIn([this](IUnknown *member) {
    IUnknown *probe = nullptr;
    if (SUCCEEDED(member->QueryInterface(IID_ILearnTermSource, reinterpret_cast<void **>(&probe))) && probe) {
      learnFlags |= 2;
      probe->Release();
    }
    probe = nullptr;
    if (SUCCEEDED(member->QueryInterface(IID_ITerminologyLearning, reinterpret_cast<void **>(&probe))) && probe) {
      learnFlags |= 4;
      probe->Release();
    }
  });
}

// EndRun is the caller that commits. BeginRun and the destructor pass false, so emitters collected
// merely for editing, or left over from an unfinished run, are let go without a commit.
void iQVP_Term3::ReleaseEmitters(bool commit) {
  for (UINT i = 0; i < learnEmitters.Count(); ++i) {
    if (commit) learnEmitters[i]->Commit();
    learnEmitters[i]->Release();
  }
  learnEmitters.RemoveAll();
}

void iQVP_Term3::CollectEmitters(bool begin) {
  ForEachLearnPlugIn([&](IUnknown *member) {
    ILearnEmitError *emitter = nullptr;
    if (FAILED(member->QueryInterface(IID_ILearnEmitError, reinterpret_cast<void **>(&emitter))) || !emitter) return;
    // For a run, an emitter joins the list only if its Begin returned S_OK; the others are
    // released here. The reference of a listed emitter is kept until ReleaseEmitters.
    if (!begin || emitter->Begin() == S_OK)
      learnEmitters.Add(emitter);
    else
      emitter->Release();
  });
}

// ---- the run ----

void iQVP_Term3::DropDataCache() {
  Log(u"DropDataCache");
  sourceIndex.Clear();
  targetIndex.Clear();
  sourceIndex.SetParser(nullptr);
  targetIndex.SetParser(nullptr);
}

HRESULT iQVP_Term3::BeginRun(IErrorList *list, IProgress *progress) {
  return Guarded([&]() -> HRESULT {
    HRESULT inner = 0;
    // Bit 2 of runMode runs the nested check and bit 1 the check itself, the nested one first. In
    // mode 2 its result is returned; in mode 3 it is dropped in favour of the own one. BeginFile,
    // SetLanguages and EndRun follow the same pattern.
    if ((runMode & 2) && inverseCheck) inner = inverseCheck->BeginRun(list, progress);
    if (!(runMode & 1)) return inner;
    DropDataCache();
    learnedTerms.ClearLearned();
    learnedTerms.ClearSeen();
    termContext.Clear();
    fileCount = 0;
    RefreshExchangeModules();
    // Emitters that CanEditLearning collected never had their Begin called. They are removed
    // before the run gathers its own, otherwise the list would hold them twice.
    ReleaseEmitters(false);
    if (optionFlags & TO_LEARNING) CollectEmitters(true);
    ReleaseAndNull(logFile);
    if (FAILED(QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&logFile)))) logFile = nullptr;
    return S_OK;
  });
}

HRESULT iQVP_Term3::BeginFile(IErrorList *list, IProgress *progress) {
  return Guarded([&]() -> HRESULT {
    HRESULT inner = 0;
    if ((runMode & 2) && inverseCheck) inner = inverseCheck->BeginFile(list, progress);
    if (!(runMode & 1)) return inner;
    // The file's error list must be in place before ReportUnopenedBooks, which returns without a
    // word when there is none.
    ReleaseAndNull(errorList);
    if (list) list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList));
    ++fileCount;
    PrepareUntranslatable();
    ReportUnopenedBooks();
    return S_OK;
  });
}

void iQVP_Term3::ReportUnopenedBooks() {
  if (!errorList) return;
  // A term source that could not be read leaves the file checked without its terms: an entry
  // of the run without an error identifier says so, never a clean result.
  std::vector<std::u16string> books = dataSources.UnreadSources();
  // Joins two sources of names: the entries that report themselves as unread and the books
  // LoadTerms noted in unopenedBooks. The joined list is a local copy that lives through the loop,
  // so the pointer in info.value holds during AddError.
  books.insert(books.end(), unopenedBooks.begin(), unopenedBooks.end());
  for (const std::u16string &book : books) {
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    // No error identifier: the run's word that the file was checked without the book.
    info.flags = ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_PLUGIN;
    info.errorType = TermText(301);
    info.message = TermText(339);
    info.value = book.c_str();
    info.plugIn = static_cast<IPlugIn *>(this);
    errorList->AddError(&info);
  }
}

void iQVP_Term3::PrepareUntranslatable() {
  ReleaseAndNull(untranslatableMarker);
  // One bit steers three places, which must agree: the options' excluded mask and both segment
  // texts. With TO_INCLUDE_UT the mask is 0, and no marking plug-in is looked for either.
  const DWORD mask = (optionFlags & TO_INCLUDE_UT) ? 0 : 0x20000;
  if (mask)
    recurring.excluded |= 0x20000;
  else
    recurring.excluded &= ~0x20000u;
  sourceText.SetMask(mask);
  targetText.SetMask(mask);
  // A plug-in that marks untranslatable text takes part in the file.
  IFindPlugin *finder = nullptr;
  if (mask && SUCCEEDED(QueryHostInterface(IID_IFindPlugin, reinterpret_cast<void **>(&finder))) && finder) {
    const IID *wanted[] = {&IID_IPlugIn, &IID_ISegmentTextSource};
    IUnknown *found = nullptr;
    if (SUCCEEDED(finder->Find(wanted, 2, nullptr, &found)) && found) {
      // This local hides the member of the same name that CollectMarker uses; within this block,
      // marker is the plug-in's interface.
      ISegmentTextSource *marker = nullptr;
      if (SUCCEEDED(found->QueryInterface(IID_ISegmentTextSource, reinterpret_cast<void **>(&marker))) && marker) {
        DWORD state = 0;
        // The plug-in is turned away only when its call returned something other than S_OK and
        // also left a nonzero state. When it is accepted, the reference moves to
        // untranslatableMarker, so there is a release in the other branch only.
        if (marker->GetState(&state) == S_OK || state == 0) {
          marker->SetMode(0, 0, 0x20000, 0x20000);
          untranslatableMarker = marker;
        } else {
          marker->Release();
        }
      }
      found->Release();
    }
    finder->Release();
  }
}

void iQVP_Term3::FinishUntranslatable() {
  // Ends the plug-in's part before letting it go. The member is null afterwards, so the method may
  // be called when nothing was prepared. It closes what PrepareUntranslatable opened, both for a
  // file and for GetTermViewPage.
  if (untranslatableMarker) untranslatableMarker->EndRun();
  ReleaseAndNull(untranslatableMarker);
}

HRESULT iQVP_Term3::EndFile(IProgress *progress) {
  return Guarded([&]() -> HRESULT {
    HRESULT inner = 0;
    if ((runMode & 2) && inverseCheck) inner = inverseCheck->EndFile(progress);
    // Unlike the other run calls, this cleanup does not depend on bit 1 of runMode; only the
    // return value does.
    ReleaseAndNull(errorList);
    FinishUntranslatable();
    return (runMode & 1) ? S_OK : inner;
  });
}

HRESULT iQVP_Term3::EndRun(IProgress *progress) {
  return Guarded([&]() -> HRESULT {
    HRESULT inner = 0;
    if ((runMode & 2) && inverseCheck) inner = inverseCheck->EndRun(progress);
    if (!(runMode & 1)) return inner;
    if (optionFlags & TO_LEARNING) {
      if (IEnumShareData *e = ShareData()) {
        e->Reset();
        for (;;) {
          IUnknown *member = nullptr;
          ULONG fetched = 0;
          if (e->Next(1, IID_ILearnPlugins, reinterpret_cast<void **>(&member), &fetched) != S_OK || !fetched ||
              !member)
            break;
          // The learned terms are handed to the plug-ins before the emitters are committed and
          // released below.
          learnedTerms.Report(member);
          member->Release();
        }
        e->Release();
      }
    }
    ReleaseEmitters(true);
    ReleaseTagExpressions();
    sourceText.Clear();
    targetText.Clear();
    return S_OK;
  });
}

HRESULT iQVP_Term3::SetLanguages(IParseTable *source, IParseTable *target) {
  return Guarded([&]() -> HRESULT {
    HRESULT inner = 0;
    if ((runMode & 2) && inverseCheck) inner = inverseCheck->SetLanguages(source, target);
    if (!(runMode & 1)) return inner;
    OwnSetLanguages(source, target);
    return 0;
  });
}

HRESULT iQVP_Term3::OwnSetLanguages(IParseTable *source, IParseTable *target) {
  // The locales of the indexes have to be read before SetParser, which replaces the parsers they
  // belong to.
  const DWORD S = LocaleOf(source), T = LocaleOf(target);
  const DWORD IS = static_cast<DWORD>(sourceIndex.GetLocaleValue()), IT = static_cast<DWORD>(targetIndex.GetLocaleValue());
  const DWORD DS = static_cast<DWORD>(dataSources.SourceLanguage()), DT = static_cast<DWORD>(dataSources.TargetLanguage());
  // True as soon as one of four comparisons fails: source and target locale, each against its
  // index and against the loaded data. With 1031 and 1033 on all sides nothing is loaded again; if
  // the data still has another target language, everything is.
  const bool changed = IS != S || !(IT == T && S == DS && T == DT);
  sourceIndex.SetParser(source);
  targetIndex.SetParser(target);
  if (changed) {
    Log(u"SetLanguages: modified");
    for (CLangTermBehaviour *b : {&commonBehaviour.source, &commonBehaviour.target}) {
      // Both option bits are removed and then set afresh, so switching an option off also takes
      // effect. Flags of 0xA3 with only TO_MORPHING on become 0x03 and then 0x23.
      DWORD f = b->Flags() & ~DWORD(0xA0);
      if (optionFlags & TO_MORPHING) f |= 0x20;
      if (optionFlags & TO_SHOWALLERRORS) f |= 0x80;
      b->SetFlags(f);
    }
    CSideEnum sb(*this, false), tb(*this, true);
    sourceIndex.BuildChain(sb);
    targetIndex.BuildChain(tb);
    if (source && target) {
      sourceIndex.LoadPrefixes(source, sb);
      sourceIndex.LoadSuffixes(source, sb);
      sourceIndex.LoadMorphology(source, sb);
      targetIndex.LoadPrefixes(target, tb);
      targetIndex.LoadSuffixes(target, tb);
      targetIndex.LoadMorphology(target, tb);
      // The entries of the word book modules are renewed before LoadTerms, so that those added now
      // are loaded in the same pass.
      RenewWordBookEntries();
      vHold holds;
      sourceIndex.HoldForLoading(holds, sb);
      targetIndex.HoldForLoading(holds, tb);
      dataSources.SetBaseFolder(ProjectFolder());
      dataSources.LoadTerms(sourceIndex, targetIndex, source, target, exchangeModules, *this, this, &unopenedBooks);
      if (optionFlags & TO_USE_WORDLIST) {
        if (IEnumShareData *e = ShareData()) {
          // The word lists load under the common behaviour like one more book of it: no word
          // is skipped while they load, then their shortest words join its minimum word
          // length, so that a list works without any term book too.
          CLangTermBehaviour &sb = commonBehaviour.source, &tb = commonBehaviour.target;
          // sb and tb mean the common behaviour here and hide the two enumerators of the same name
          // outside. The old values are kept because, if no list adds a word, the zeros set next
          // must be undone below.
          const int keptSource = sb.effectiveMinWordLen, keptTarget = tb.effectiveMinWordLen;
          sb.effectiveMinWordLen = tb.effectiveMinWordLen = 0;
          // Index 0 is the source side and 1 the target side. The array and the sum run through
          // all plug-ins, so one shortest length per side remains for all lists together.
          int shortest[2] = {kNoMinWordLen, kNoMinWordLen};
          UINT added = 0;
          e->Reset();
          for (;;) {
            IUnknown *member = nullptr;
            ULONG fetched = 0;
            if (e->Next(1, IID_ILearnPlugins, reinterpret_cast<void **>(&member), &fetched) != S_OK || !fetched ||
                !member)
              break;
            IUnknown *words = nullptr;
            if (SUCCEEDED(member->QueryInterface(IID_ILearnTermSource, reinterpret_cast<void **>(&words))) && words) {
              added += dataSources.AddLearnedWords(words, source, target, sourceIndex, targetIndex, sb, tb, shortest);
              words->Release();
            }
            member->Release();
          }
          e->Release();
          if (added) {
            FoldCommonMinimum(sb, sb.MinWordLen(), shortest[0]);
            FoldCommonMinimum(tb, tb.MinWordLen(), shortest[1]);
            FinishCommonMinimum(sb);
            FinishCommonMinimum(tb);
          } else {
            sb.effectiveMinWordLen = keptSource;
            tb.effectiveMinWordLen = keptTarget;
          }
        }
      }
      // The holds stay until the word lists are in as well, since those also load into the two
      // indexes. Only the chain behind the local head is deleted, and the pointer is nulled so
      // that nothing follows it afterwards.
      delete holds.next;
      holds.next = nullptr;
      if (optionFlags & TO_LEARNING) {
        // The old partners go before the loop attaches the current ones, otherwise a change of
        // language would add to them.
        termContext.Clear();
        if (IEnumShareData *e = ShareData()) {
          e->Reset();
          for (;;) {
            IUnknown *member = nullptr;
            ULONG fetched = 0;
            if (e->Next(1, IID_ILearnPlugins, reinterpret_cast<void **>(&member), &fetched) != S_OK || !fetched ||
                !member)
              break;
            ITerminologyLearning *learning = nullptr;
            if (SUCCEEDED(member->QueryInterface(IID_ITerminologyLearning, reinterpret_cast<void **>(&learning))) &&
                learning) {
              learnedTerms.Load(learning);
              learning->Release();
            }
            ITerminologyContext *partner = nullptr;
            if (SUCCEEDED(member->QueryInterface(IID_ITerminologyContext, reinterpret_cast<void **>(&partner))) &&
                partner) {
              IUnknown *first = nullptr, *second = nullptr;
              if (dataSources.GetLearningSink(exchangeModules, &first, &second) != S_OK) first = second = nullptr;
              termContext.Attach(partner, static_cast<DWORD>(sourceIndex.GetLocaleValue()),
                                 static_cast<DWORD>(targetIndex.GetLocaleValue()), first, second);
              if (first) first->Release();
              if (second) second->Release();
              partner->Release();
            }
            member->Release();
          }
          e->Release();
        }
      }
      std::u16string line = std::u16string(u"") + DecimalText(dataSources.RowCount()) + u" terms loaded";
      Log(line.c_str());
      // Sorted once, after all sources have added their rows, by the side this check starts from:
      // the target texts in the inverse check, the source texts otherwise.
      if (inverse)
        dataSources.SortByTarget();
      else
        dataSources.SortBySource();
    } else {
      // A missing language object: the loaded terms go, the user's term books stay.
      dataSources.ClearTerms();
    }
    // The display fonts of the languages, for the term information page.
    IParseTable *parsers[2] = {source, target};
    for (int side = 0; side < 2; ++side) {
      // A side without a parser, or one whose font data is not exactly the size of the structure,
      // keeps the font it had.
      if (!parsers[side]) continue;
      LOGFONTW font{};
      ULONG size = sizeof(font);
      if (SUCCEEDED(parsers[side]->GetTableBlob(QVLT_FONT, reinterpret_cast<BYTE *>(&font), &size)) &&
          size == sizeof(font))
        fonts[side].Update(font);
    }
  }
  // Stands outside the test for a change because EndRun releases the expressions: a second run
  // with the same languages loads no terms but still has to compile them again.
  if (optionFlags & TO_EXAMINE_TAGGED) CompileTagList();
  return S_OK;
}

HRESULT iQVP_Term3::GetFirstChild(INode **node) {
  return Hand(bookConfiguration ? static_cast<INode *>(static_cast<INodeEx *>(bookConfiguration)) : nullptr, node);
}

HRESULT iQVP_Term3::Walk(INodeWalk *walker) {
  if (!walker) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // If the walker declines this node, the book configuration is not visited and Leave is not
    // called; the walk itself still counts as successful.
    if (walker->Enter(static_cast<INode *>(this)) != S_OK) return S_OK;
    if (bookConfiguration) bookConfiguration->Walk(walker);
    walker->Leave(static_cast<INode *>(this));
    return S_OK;
  });
}

void iQVP_Term3::RenewWordBookEntries() {
  dataSources.RemoveModuleEntries(IID_ILearnWordsPlugins, exchangeModules);
  IEnumShareData *e = ShareData();
  if (!e) return;
  bool appended = false;
  IEnumShareOptions *options = nullptr;
  IEnumShareDataActive *active = nullptr;
  if (FAILED(e->QueryInterface(IID_IEnumShareOptions, reinterpret_cast<void **>(&options)))) options = nullptr;
  if (FAILED(e->QueryInterface(IID_IEnumShareDataActive, reinterpret_cast<void **>(&active)))) active = nullptr;
  // Both views of the host are needed, one to list the active modules and one to tell whether each
  // is switched on. If either is missing, no entry is added.
  if (options && active) {
    e->Reset();
    for (;;) {
      IUnknown *member = nullptr;
      ULONG fetched = 0;
      if (active->NextActive(1, IID_ILearnWordsPlugins, reinterpret_cast<void **>(&member), &fetched) != S_OK ||
          !fetched || !member)
        break;
      GUID id{};
      bool known = false;
      IPersist *persist = nullptr;
      if (SUCCEEDED(member->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
        known = SUCCEEDED(persist->GetClassID(&id));
        persist->Release();
      }
      // Switched on: the host's element of the module is checked and enabled.
      bool on = false;
      IOptionalElement *element = nullptr;
      // A module that cannot name its class cannot be looked up among the host's elements, so it
      // counts as switched off and gets no entry.
      if (known && SUCCEEDED(options->FindByClassId(id, IID_IOptionalElement, reinterpret_cast<void **>(&element))) &&
          element) {
        on = element->IsChecked() == S_OK && element->IsEnabled() == S_OK;
        element->Release();
      }
      if (on) {
        const int at = dataSources.FindEntry(id);
        if (at >= 0) {
          // An entry of the module stands already: it takes the module's field map again.
          IExchangeData *exchange = nullptr;
          if (SUCCEEDED(member->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&exchange))) && exchange) {
            dataSources[static_cast<UINT>(at)]->RefreshDefaults(exchange, true);
            exchange->Release();
          }
        } else if (dataSources.AddModuleEntry(member)) {
          appended = true;
        }
      }
      member->Release();
    }
  }
  if (active) active->Release();
  if (options) options->Release();
  e->Release();
  // New entries: the common behaviour's controls and the book configurations follow.
  if (appended) {
    // The dependent displays are renewed only when an entry was added; a refreshed field map alone
    // does not lead here.
    if (bookConfiguration) bookConfiguration->Refresh();
    Rewrite();
  }
}

iQVP_Term3::LANGUAGE_FONT::~LANGUAGE_FONT() {
  if (font) DeleteObject(font);
}

bool iQVP_Term3::LANGUAGE_FONT::Update(const LOGFONTW &next) {
  if (font && std::memcmp(&next, &description, sizeof(LOGFONTW)) == 0) return false;
  // The new font is made before the old one is deleted, so a failure keeps the old font together
  // with its description. The result is true only when the font was really exchanged. The
  // comparison covers the whole structure, which is why the caller zeroes it before filling it.
  HFONT made = CreateFontIndirectW(&next);
  if (!made) return false;
  if (font) DeleteObject(font);
  font = made;
  description = next;
  return true;
}

// Each pointer is nulled with its release, so the method can run repeatedly, as it does from
// CompileTagList, CopyFrom, EndRun and the destructor.
void iQVP_Term3::ReleaseTagExpressions() {
  for (TAGED_ITEM &t : taggedItems) {
    ReleaseAndNull(t.openExpression);
    ReleaseAndNull(t.closeExpression);
  }
  ReleaseAndNull(regex[0]);
  ReleaseAndNull(regex[1]);
}

void iQVP_Term3::CompileTagList() {
  ReleaseTagExpressions();
  bool any = false;
  for (TAGED_ITEM &t : taggedItems) {
    // The lengths are renewed for all pairs, also for plain ones. Flag bit 1 marks a pair as an
    // expression, and without such a pair no parser is asked for its expression interface.
    t.openLength = static_cast<UINT>(t.open.size());
    t.closeLength = static_cast<UINT>(t.close.size());
    any = any || (t.flags & 1);
  }
  if (!any) return;
  for (int side = 0; side < 2; ++side) {
    IParseTable *p = side ? targetIndex.Parser() : sourceIndex.Parser();
    if (!p || FAILED(p->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&regex[side])))) regex[side] = nullptr;
    if (!regex[side]) continue;
    for (TAGED_ITEM &t : taggedItems) {
      if (!(t.flags & 1)) continue;
      // Side 0 compiles the opening texts with the source language's parser, side 1 the closing
      // texts with the target's. A text that does not compile leaves a null slot, and the loop
      // goes on with the next pair.
      const std::u16string &text = side ? t.close : t.open;
      IRegexCode *&slot = side ? t.closeExpression : t.openExpression;
      REGEX_ERROR error{};
      if (FAILED(regex[side]->Compile(text.c_str(), &slot, &error))) slot = nullptr;
    }
  }
}
