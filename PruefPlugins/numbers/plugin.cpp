// The numbers check's object: identity, settings, error identifiers and the run.
#include "plugin.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <new>
#include <interfaces/importfilter.h>
#include <string>
#include <win32/icon.h>
#include "format/printparam.h"
#include "lang/multilang.h"
#include "currency.h"
#include "datetime.h"
#include "digits.h"
#include "exclude.h"
#include "numeration.h"
#include "physical.h"
#include "hexip.h"
#include "named.h"
#include "number.h"
#include "phone.h"
#include "roman.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "settings/settingstext.h"
#include "texts.h"
#include "trace/logwrite.h"
#include "objects/decimaltext.h"

namespace {

// The number in each row doubles as the text identifier that GetErrorText hands to NumberText.
// Number 100 belongs to the group row "1.2": it is no error, so GetErrorText and IsErrorEnabled
// refuse it.
const ERRORID_ROW kErrorRows[] = {
    {u"1.2", 100},
    {u"1.2.1.1", 113},  {u"1.2.1.2", 112},  {u"1.2.1.3", 119},  {u"1.2.1.4", 120}, {u"1.2.1.5", 121},
    {u"1.2.1.6", 122},  {u"1.2.1.9", 115},  {u"1.2.1.10", 126}, {u"1.2.1.11", 128}, {u"1.2.2.1", 123},
    {u"1.2.2.2", 124},  {u"1.2.2.3", 111},  {u"1.2.2.4", 114},
};
static_assert(sizeof(kErrorRows) / sizeof(kErrorRows[0]) == 14, "13 identifiers");

// The validator of a kind, or null while the kind is not built.
INumValidate *CreateValidator(int type) {
  // Null comes back for an unknown kind and also when memory runs out, so the users of sources and
  // targets test a slot before calling it.
  switch (type) {
    case NV_NUMBER:
      return new (std::nothrow) iNVnumber;
    case NV_DATETIME:
      return new (std::nothrow) iNVdateandtime;
    case NV_CURRENCY:
      return new (std::nothrow) iNVcurrency;
    case NV_PHONE:
      return new (std::nothrow) iNVphone;
    case NV_USERDEFINED:
      return new (std::nothrow) iNVuserdefined;
    case NV_DIGITSONLY:
      return new (std::nothrow) iNVdigitsonly;
    case NV_LINE:
      return new (std::nothrow) iNVline;
    case NV_NAMED:
      return new (std::nothrow) iNVnamed;
    case NV_ROMAN:
      return new (std::nothrow) iNVroman;
    case NV_HEX:
      return new (std::nothrow) iNVhexnumber;
    case NV_IPADDRESS:
      return new (std::nothrow) iNVipaddress;
    case NV_EXCLUDE:
      return new (std::nothrow) iNVexclude;
    case NV_NUMERATION:
      return new (std::nothrow) iNVnumeration;
    case NV_PHYSICAL:
      return new (std::nothrow) iNVphysical;
    default:
      return nullptr;
  }
}

// Writes the braced form with upper-case hex digits, 38 characters long. FindValidatorNode uses it
// as the CLSID attribute, so another spelling would no longer match the elements in saved
// settings.
std::u16string GuidText(const GUID &g) {
  char temp[64];
  std::snprintf(temp, sizeof temp, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  std::u16string out;
  for (const char *p = temp; *p; ++p) out += static_cast<char16_t>(*p);
  return out;
}

void CopyLimited(const WCHAR *text, WCHAR *buffer, ULONG *size) {
  ULONG n = static_cast<ULONG>(std::char_traits<char16_t>::length(text));
  if (n > *size - 1) n = *size - 1;
  std::copy(text, text + n, buffer);
  buffer[n] = 0;
  *size = n;
}

}  // namespace

iQVFiguresPlugIn::iQVFiguresPlugIn() : biPropertyPage(u"figures"), errorIds(kErrorRows) {
  LinkPageMap();
  sourceText.Init();
  targetText.Init();
  validateText.Init();
  // The allocator and the two flag tables must exist before the loops below, because a validator
  // is given its side's table as soon as it is created.
  allocator = new iMallocHeap;
  sourceFlags = new iNumberFlags;
  targetFlags = new iNumberFlags;
  for (int i = 0; i < NV_COUNT; ++i) {
    sources[i] = CreateValidator(i);
    if (sources[i]) sources[i]->SetNumberFlags(static_cast<IUnknown *>(sourceFlags));
  }
  for (int i = 0; i < NV_COUNT; ++i) {
    targets[i] = CreateValidator(i);
    if (targets[i]) targets[i]->SetNumberFlags(static_cast<IUnknown *>(targetFlags));
  }
  // The two numeration validators share the separator of a segment also before any settings
  // are loaded.
  if (sources[NV_NUMERATION] && targets[NV_NUMERATION]) sources[NV_NUMERATION]->CopySettingsTo(targets[NV_NUMERATION]);
  // The common exclusions are one object for both sides and work with the source table. They take
  // effect only once InjectExclusions hands them to the exclusion validators.
  excludeCommon = new (std::nothrow) iNVexcludeCommon;
  if (excludeCommon) excludeCommon->SetNumberFlags(static_cast<IUnknown *>(sourceFlags));
}

iQVFiguresPlugIn::~iQVFiguresPlugIn() {
  // The emitter was built over the validator arrays and the flag tables, so it goes before them.
  // The allocator goes last.
  delete emitter;
  emitter = nullptr;
  if (quickOptions) static_cast<IPropertyPage *>(quickOptions)->Release();
  quickOptions = nullptr;
  delete panels;
  panels = nullptr;
  FreePairs(pairs);
  ReleaseRun();
  for (int i = 0; i < NV_COUNT; ++i) {
    ReleaseAndNull(sources[i]);
    ReleaseAndNull(targets[i]);
  }
  ReleaseAndNull(excludeCommon);
  ReleaseAndNull(sourceFlags);
  ReleaseAndNull(targetFlags);
  ReleaseAndNull(allocator);
}

HRESULT iQVFiguresPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each cast selects the base subobject whose function table the caller expects; with several
  // bases a plain this would be the wrong address for most of them. IUnknown is answered through
  // bUnk, so that object identity can be compared.
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IProcessSegments))
    part = static_cast<IProcessSegments *>(this);
  else if (IsEqualGuid(riid, IID_IProcessValidate))
    part = static_cast<IProcessValidate *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPreparePack))
    part = static_cast<IPreparePack *>(this);
  else if (IsEqualGuid(riid, IID_IPluginInfo) || IsEqualGuid(riid, IID_IPluginInfoEx))
    part = static_cast<IPluginInfoEx *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage))
    part = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    part = static_cast<IPropertyValidate *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    part = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IUnknown))
    part = static_cast<bUnk *>(this);
  if (!part) return E_NOINTERFACE;
  *ppv = part;
  // The reference belongs to the caller and is taken only once an interface was found; a refusal
  // leaves *ppv null and the count as it was.
  AddRef();
  return S_OK;
}

// ---- IPlugIn ----

HRESULT iQVFiguresPlugIn::SetHost(IUnknown *newHost) {
  return Guarded([&] {
    if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    // The host goes only to validators that answer for IHostDepends; the reference the query took
    // is given back at once.
    auto give = [&](INumValidate *validator) {
      IHostDepends *depends = nullptr;
      if (validator && SUCCEEDED(validator->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) &&
          depends) {
        depends->SetHost(newHost);
        depends->Release();
      }
    };
    for (INumValidate *const *set : {sources, targets})
      for (int i = 0; i < NV_COUNT; ++i) give(set[i]);
    give(excludeCommon);
    biPropertyPage::SetHost(newHost);
    return S_OK;
  });
}

HRESULT iQVFiguresPlugIn::SetLanguage(LANGID language) {
  return Guarded([&] {
    NumberTexts().SetLanguageBesideModule(language);
    ForgetNumberTexts();
    return S_OK;
  });
}

HRESULT iQVFiguresPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = kOrder;
  return S_OK;
}

HRESULT iQVFiguresPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVNumbers;
  return S_OK;
}

int iQVFiguresPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  ULONG size = static_cast<ULONG>(capacity);
  CopyLimited(NumberText(IDS_NUM_GROUP), buffer, &size);
  buffer[size] = 0;
  return static_cast<int>(size);
}

HRESULT iQVFiguresPlugIn::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  if (!large && !small) return E_POINTER;
  // One word carries both sizes, the large one in the low half and the small one in the high half:
  // 0x00100020 asks for 32 and 16 pixels.
  const int big = static_cast<int>(iconSize & 0xFFFF), little = static_cast<int>(iconSize >> 16);
  HICON l = large ? NumberTexts().LoadIconImage(100, big, big, LR_DEFAULTCOLOR) : nullptr;
  HICON s = small ? NumberTexts().LoadIconImage(100, little, little, LR_DEFAULTCOLOR) : nullptr;
  if (large) *large = l;
  if (small) *small = s;
  // One loaded icon is enough for success, so a caller that asked for both can still get null for
  // one of them.
  return l || s ? S_OK : E_FAIL;
}

// ---- IPreparePack: the files of the source validators, numbered one after the other ----

HRESULT iQVFiguresPlugIn::Begin(int packing) {
  // The three fields form a cursor over the source validators: packIndex is the validator being
  // asked, packBase the overall index of its first file, packCount the files handled so far.
  // GetFileName and SetFileName share it and only move it forward, so Begin has to come before
  // each pass.
  packIndex = packBase = packCount = 0;
  for (INumValidate *v : sources) {
    IPreparePack *pack = nullptr;
    if (v && SUCCEEDED(v->QueryInterface(IID_IPreparePack, reinterpret_cast<void **>(&pack))) && pack) {
      pack->Begin(packing);
      pack->Release();
    }
  }
  return S_OK;
}

HRESULT iQVFiguresPlugIn::GetFileName(ULONG index, WCHAR *buffer, ULONG *size) {
  // The overall index is turned into the validator's own by subtracting packBase. If the first
  // validator has two files, indexes 0 and 1 raise packCount to 2; index 2 is refused there,
  // packBase becomes 2 and the next validator is asked for its file 0.
  for (; packIndex < NV_COUNT; ++packIndex) {
    IPreparePack *pack = nullptr;
    HRESULT hr = E_FAIL;
    if (sources[packIndex] &&
        SUCCEEDED(sources[packIndex]->QueryInterface(IID_IPreparePack, reinterpret_cast<void **>(&pack))) && pack) {
      hr = index >= packBase ? pack->GetFileName(index - packBase, buffer, size) : E_INVALIDARG;
      pack->Release();
    }
    if (hr == S_OK) {
      // A success counts one file, so the host has to ask for the indexes in ascending order and
      // get each of them once. A repeated success would shift packBase for the validators that
      // follow.
      ++packCount;
      return S_OK;
    }
    packBase = packCount;
  }
  return E_INVALIDARG;
}

HRESULT iQVFiguresPlugIn::SetFileName(ULONG index, const WCHAR *path) {
  // Walks exactly as GetFileName does, so that an index names the same file in both passes.
  // E_INVALIDARG after the last validator means that no file has this index.
  for (; packIndex < NV_COUNT; ++packIndex) {
    IPreparePack *pack = nullptr;
    HRESULT hr = E_FAIL;
    if (sources[packIndex] &&
        SUCCEEDED(sources[packIndex]->QueryInterface(IID_IPreparePack, reinterpret_cast<void **>(&pack))) && pack) {
      hr = index >= packBase ? pack->SetFileName(index - packBase, path) : E_INVALIDARG;
      pack->Release();
    }
    if (hr == S_OK) {
      ++packCount;
      return S_OK;
    }
    packBase = packCount;
  }
  return E_INVALIDARG;
}

// ---- IPluginInfo ----

HRESULT iQVFiguresPlugIn::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  if (!id || !buffer || !size || !*size) return E_POINTER;
  UINT number = errorIds.Lookup(id);
  // An identifier that is not in the table looks up as 0 and is refused like the group row.
  if (!number || number == 100) return E_INVALIDARG;
  CopyLimited(NumberText(number), buffer, size);
  return S_OK;
}

HRESULT iQVFiguresPlugIn::GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size || !*size) return E_POINTER;
  if (index >= errorIds.Count()) return E_INVALIDARG;
  CopyLimited(errorIds.GetNth(index), buffer, size);
  return S_OK;
}

HRESULT iQVFiguresPlugIn::IsErrorEnabled(const WCHAR *id, int *enabled) {
  if (!id || !enabled) return E_POINTER;
  UINT number = errorIds.Lookup(id);
  if (!number || number == 100) return E_INVALIDARG;
  // These two need bits 0 and 1 together: a word of 3 enables them, while 1 or 2 alone does not.
  // The next pair needs bit 0 only, and the remaining identifiers count as enabled whatever the
  // word holds.
  if (number == 119 || number == 120)
    *enabled = (executechecks & 3) == 3;
  else if (number == 122 || number == 124)
    *enabled = (executechecks & 1) != 0;
  else
    *enabled = 1;
  return S_OK;
}

// ---- settings ----

void iQVFiguresPlugIn::SetExecuteChecks(DWORD word) {
  // Bit 0x1000 is derived here and not taken from the caller. It is set only when nothing outside
  // 0x1C00 is chosen: 0x800 becomes 0x1800, whereas 0x1801 becomes 0x801. Writing executechecks
  // directly would leave the bit stale.
  word &= ~0x1000u;
  if ((word & ~0x1C00u) == 0) word |= 0x1000;
  executechecks = word;
}

HRESULT iQVFiguresPlugIn::FindValidatorNode(IQVXmlDocument *document, IQVXmlNode *section, INumValidate *validator,
                                            bool create, IQVXmlNode **node) {
  *node = nullptr;
  // The class identifier ties a validator to its NumTyp element, so the order of the elements in
  // the settings does not matter. Source and target validators of one kind share an identifier and
  // therefore an element.
  IPersist *persist = nullptr;
  CLSID clsid{};
  if (FAILED(validator->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) || !persist)
    return E_NOINTERFACE;
  HRESULT hr = persist->GetClassID(&clsid);
  persist->Release();
  if (FAILED(hr)) return E_NOINTERFACE;
  std::u16string key = GuidText(clsid);
  *node = FindChildElement(section, nullptr, u"NumTyp", u"CLSID", key.c_str(), allocator);
  // On S_OK the caller owns a reference to the node and has to release it, whether the element was
  // found or created.
  if (*node) return S_OK;
  if (!create || !document) return E_NOINTERFACE;
  if (FAILED(document->CreateElement(u"NumTyp", section, node)) || !*node) return E_NOINTERFACE;
  (*node)->SetAttribute(u"CLSID", key.c_str(), -1);
  return S_OK;
}

void iQVFiguresPlugIn::LoadSettings(IQVXmlDocument *document, IQVXmlNode *section) {
  if (!section) return;
  LONG value = static_cast<LONG>(kDefaultChecks);
  // The default is set before the read and again after a failed one, so the outcome does not
  // depend on what ReadInt leaves in value.
  if (ReadInt(section, u"executechecks", &value) != S_OK) value = static_cast<LONG>(kDefaultChecks);
  // Goes through the setter so that bit 0x1000 is worked out afresh for the stored word.
  SetExecuteChecks(static_cast<DWORD>(value));
  value = -1;
  if (ReadInt(section, u"bshowexecpage", &value) != S_OK) value = -1;
  bshowexecpage = value;
  value = static_cast<LONG>(kDefaultOptions);
  if (ReadInt(section, u"options", &value) != S_OK) value = static_cast<LONG>(kDefaultOptions);
  options = static_cast<DWORD>(value);
  WCHAR separators[256];
  if (ReadString(section, u"vln_separators", separators, 256) == S_OK)
    lineSeparators = separators;
  else
    lineSeparators = u",.";
  // A validator without an element is not called and keeps the settings it has. Nothing is created
  // while loading.
  for (int i = 0; i < NV_COUNT; ++i) {
    IQVXmlNode *node = nullptr;
    if (sources[i] && FindValidatorNode(document, section, sources[i], false, &node) == S_OK) {
      sources[i]->LoadSettings(document, node);
      node->Release();
    }
  }
  for (int i = 0; i < NV_COUNT; ++i) {
    if (!targets[i]) continue;
    // The target side takes over the source validator's settings. Only when the copy is refused,
    // or there is no source validator, does it read the element itself. The sources must therefore
    // be loaded first.
    if (sources[i] && sources[i]->CopySettingsTo(targets[i]) == S_OK) continue;
    IQVXmlNode *node = nullptr;
    if (FindValidatorNode(document, section, targets[i], false, &node) == S_OK) {
      targets[i]->LoadSettings(document, node);
      node->Release();
    }
  }
  IQVXmlNode *common = nullptr;
  if (excludeCommon && FindValidatorNode(document, section, excludeCommon, false, &common) == S_OK) {
    excludeCommon->LoadSettings(document, common);
    common->Release();
  }
  DWORD mode = userMode;
  // Option bits 0x80 and 0x02 survive only in user modes 4 and 5: in any other mode 0x83 is cut to
  // 0x01. Check bit 0x800 is forced on in mode 3, left as loaded in 4 and 5, and cleared
  // otherwise.
  if (mode != 4 && mode != 5) options &= ~0x82u;
  if (mode == 3)
    SetExecuteChecks(executechecks | 0x800);
  else if (mode != 4 && mode != 5)
    SetExecuteChecks(executechecks & ~0x800u);
}

void iQVFiguresPlugIn::SaveSettings(IQVXmlDocument *document, IQVXmlNode *section) {
  if (!section) return;
  WriteString(document, section, u"executechecks", DecimalText(executechecks).c_str());
  WriteString(document, section, u"bshowexecpage", DecimalText(bshowexecpage).c_str());
  WriteString(document, section, u"options", DecimalText(options).c_str());
  WriteString(document, section, u"vln_separators", lineSeparators.c_str());
  for (int i = 0; i < NV_COUNT; ++i) {
    if (!sources[i]) continue;
    IQVXmlNode *node = nullptr;
    if (FindValidatorNode(document, section, sources[i], true, &node) != S_OK) continue;
    sources[i]->SaveSettings(document, node);
    // Keeps the two sides alike after a save: the target copies from the source or, if that is
    // refused, reads back the element just written. The node must therefore be released after
    // this.
    if (targets[i] && sources[i]->CopySettingsTo(targets[i]) != S_OK) targets[i]->LoadSettings(document, node);
    node->Release();
  }
  // The common exclusions are edited from the expert levels on; below them an element left
  // from before stays as it is (the run still reads it, and nobody could have changed it).
  if (!excludeCommon || UserModeLevelOf(userMode) == 0) return;
  IQVXmlNode *common = nullptr;
  if (FindValidatorNode(document, section, excludeCommon, true, &common) == S_OK) {
    excludeCommon->SaveSettings(document, common);
    common->Release();
  }
}

void iQVFiguresPlugIn::SetCommonExclusions(INumValidate *validator) {
  if (validator) {
    // The new object is referenced before the old one is released, so passing the object already
    // held does not destroy it. Null simply leaves the plug-in without common exclusions.
    validator->AddRef();
    validator->SetNumberFlags(static_cast<IUnknown *>(sourceFlags));
  }
  ReleaseAndNull(excludeCommon);
  excludeCommon = validator;
}

void iQVFiguresPlugIn::SetValidator(int type, INumValidate *source, INumValidate *target) {
  if (type < 0 || type >= NV_COUNT) return;
  // References are taken for both slots before the old ones are dropped. One object may serve both
  // sides; it is then counted twice and ends up with the target flags, which are set last.
  for (INumValidate *v : {source, target})
    if (v) v->AddRef();
  ReleaseAndNull(sources[type]);
  ReleaseAndNull(targets[type]);
  sources[type] = source;
  targets[type] = target;
  // RuleOwner recognises a validator by its address alone. A new object could lie where a released
  // one was and would then inherit its cached answer.
  ForgetStartRules();
  if (source) source->SetNumberFlags(static_cast<IUnknown *>(sourceFlags));
  if (target) target->SetNumberFlags(static_cast<IUnknown *>(targetFlags));
}

void iQVFiguresPlugIn::InjectExclusions() {
  // SetLanguages and BeginRun both call this and may come in either order. The state bit makes the
  // second call do nothing, so the list is added once and the saved bit is not overwritten by the
  // one set here.
  if (!excludeCommon || (exclusionState & (1u << NV_EXCLUDE))) return;
  const DWORD before = executechecks;
  savedExclusionBit = before & (1u << NV_EXCLUDE);
  // The kind has to be active for the common entries to be looked for at all, even if the user did
  // not choose it. UndoExclusions restores the saved bit.
  SetExecuteChecks(before | (1u << NV_EXCLUDE));
  if (!sources[NV_EXCLUDE] && (sources[NV_EXCLUDE] = CreateValidator(NV_EXCLUDE)))
    sources[NV_EXCLUDE]->SetNumberFlags(static_cast<IUnknown *>(sourceFlags));
  if (!targets[NV_EXCLUDE] && (targets[NV_EXCLUDE] = CreateValidator(NV_EXCLUDE)))
    targets[NV_EXCLUDE]->SetNumberFlags(static_cast<IUnknown *>(targetFlags));
  ForgetStartRules();
  // The own entries stay on only when the kind was chosen with the master switch.
  const BOOL enabled = (before & 1) && (before & (1u << NV_EXCLUDE));
  IUnknown *list = excludeCommon;
  if (sources[NV_EXCLUDE]) sources[NV_EXCLUDE]->AddExclusions(list, enabled);
  // When one object serves both sides it already got the list through the source slot and must not
  // get it twice.
  if (targets[NV_EXCLUDE] && targets[NV_EXCLUDE] != sources[NV_EXCLUDE])
    targets[NV_EXCLUDE]->AddExclusions(list, enabled);
  exclusionState |= 1u << NV_EXCLUDE;
}

void iQVFiguresPlugIn::UndoExclusions() {
  if (!(exclusionState & (1u << NV_EXCLUDE))) return;
  // Only the exclusion bit goes back to its earlier value; other changes made to the word during
  // the run stay.
  SetExecuteChecks((executechecks & ~(1u << NV_EXCLUDE)) | savedExclusionBit);
  if (sources[NV_EXCLUDE]) sources[NV_EXCLUDE]->RemoveAddedExclusions();
  if (targets[NV_EXCLUDE]) targets[NV_EXCLUDE]->RemoveAddedExclusions();
  exclusionState &= ~(1u << NV_EXCLUDE);
}

// ---- the run ----

void iQVFiguresPlugIn::ReleaseRun() {
  // The pointers become null, so a further call, such as the destructor's after EndRun, has
  // nothing left to release.
  ReleaseAndNull(sourceLanguage);
  ReleaseAndNull(targetLanguage);
  ReleaseAndNull(errorList);
  ReleaseAndNull(logFile);
}

HRESULT iQVFiguresPlugIn::SetLanguages(IParseTable *source, IParseTable *target) {
  return Guarded([&] {
    // Referenced before the old tables are released, because the caller may pass the same tables
    // again.
    if (source) source->AddRef();
    if (target) target->AddRef();
    ReleaseAndNull(sourceLanguage);
    ReleaseAndNull(targetLanguage);
    sourceLanguage = source;
    targetLanguage = target;
    // Both tables are cleared before either side is prepared. The source pass below already passes
    // the target table to RegisterLanguageSeparators, so clearing it between the two passes would
    // lose what was registered.
    sourceFlags->Reset();
    targetFlags->Reset();
    // Has to come before prepare: it may create the exclusion validators and it sets the bit that
    // IsActive tests for them.
    InjectExclusions();
    auto prepare = [&](INumValidate *const *set, IParseTable *language, iNumberFlags *flags, BOOL sourceSide) {
      flags->BuildFromLanguage(language);
      for (int i = 0; i < NV_COUNT; ++i) {
        if (!IsActive(executechecks, i, set)) continue;
        set[i]->SetLanguage(language, sourceSide);
        // Only the kinds up to NV_EXCLUDE mark start characters, each with its own bit, NF_START0
        // shifted by the kind: kind 2 uses NF_START0 << 2. Later kinds still get the language but
        // have no such bit.
        if (i > NV_EXCLUDE) continue;
        WCHAR *chars = nullptr;
        unsigned count = 0;
        if (set[i]->GetStartChars(allocator, &chars, &count) == S_OK && chars) {
          flags->MarkCharacters(chars, static_cast<int>(count), NF_START0 << i);
        }
        // Freed outside the success branch, so that a buffer left by a failed call is returned
        // too.
        if (chars) allocator->Free(chars);
      }
    };
    numberWords[0] = ReadNumberWords(source);
    numberWords[1] = ReadNumberWords(target);
    prepare(sources, source, sourceFlags, TRUE);
    RegisterLanguageSeparators(source, sourceFlags, targetFlags);
    // The target validators learn the source language before prepare gives them their own.
    for (int i = 0; i < NV_COUNT; ++i)
      if (IsActive(executechecks, i, targets)) targets[i]->SetSourceLanguage(source, TRUE);
    prepare(targets, target, targetFlags, FALSE);
    RegisterLanguageSeparators(target, targetFlags, nullptr);
    return S_OK;
  });
}

HRESULT iQVFiguresPlugIn::BeginRun(IErrorList *list, IProgress *) {
  return Guarded([&] {
    ReleaseRun();
    // The list is held through its IErrorList interface until ReleaseRun. Without a list errorList
    // stays null, which CheckSegment relies on when it runs without one.
    if (list) list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList));
    if (host) QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&logFile));
    for (CFilteredText *text : {&sourceText, &targetText}) {
      // ValidateSide sets up validateText from the same two option bits. The two places must
      // agree, or Validate would see another filtered text than the run.
      text->SetMarkHidden((options & 0x40) != 0);
      text->SetMask((options & 0x08) ? 0x20000 : 0);
    }
    if (sources[NV_LINE]) sources[NV_LINE]->SetParameter(1, lineSeparators.c_str());
    if (targets[NV_LINE]) targets[NV_LINE]->SetParameter(1, lineSeparators.c_str());
    InjectExclusions();
    // No number type chosen: nothing is checked (the line kind alone is no choice).
    const DWORD typeBits = 0x3FF | 0x800 | 0x2000;
    // Only a warning is written here; the run still starts and S_OK is returned.
    if (!(executechecks & typeBits) && logFile) {
      CPrintParam none;
      LogWriteWarning(logFile, NumberText(IDS_NUM_WARNING), NumberText(IDS_NUM_NOTYPES), none);
    }
    return S_OK;
  });
}

HRESULT iQVFiguresPlugIn::BeginFile(IErrorList *list, IProgress *) {
  return Guarded([&]() -> HRESULT {
    delete emitter;
    emitter = nullptr;
    SetExecuteChecks(executechecks | (1u << NV_LINE));
    // A list given for the file takes precedence over the one kept from BeginRun.
    IUnknown *target = list ? static_cast<IUnknown *>(list) : static_cast<IUnknown *>(errorList);
    emitter = new (std::nothrow) CEmitErrorProcess(static_cast<IPlugIn *>(this), target, sources, NV_COUNT, sourceFlags,
                                                   targets, NV_COUNT, targetFlags, (options & 0x01) != 0);
    if (!emitter) return E_OUTOFMEMORY;
    if (!(options & 0x20)) emitter->SetOneMessage(u"");
    return S_OK;
  });
}

HRESULT iQVFiguresPlugIn::EndFile(IProgress *) {
  // From here until the next BeginFile there is no emitter, and ProcessSegment passes over its
  // segments.
  delete emitter;
  emitter = nullptr;
  return S_OK;
}

HRESULT iQVFiguresPlugIn::EndRun(IProgress *) {
  return Guarded([&] {
    ReleaseRun();
    // Counterpart of InjectExclusions: it clears the state bit, so the next run adds the common
    // entries again, including changes made to them in between.
    UndoExclusions();
    delete emitter;
    emitter = nullptr;
    sourceText.Clear();
    targetText.Clear();
    return S_OK;
  });
}

HRESULT iQVFiguresPlugIn::ProcessSegment(SEGMENT_DATA *data) {
  if (!data) return E_POINTER;
  // Without the file's emitter there is nowhere to report: nothing is done.
  if (!emitter) return S_OK;
  // The result is dropped on purpose of the return value below: a segment that fails is reported
  // to the host as S_OK, so the remaining segments are still offered.
  Guarded([&] {
    RunSegment(*data, *emitter);
    return S_OK;
  });
  return S_OK;
}

DWORD *iQVFiguresPlugIn::FormattingWords(const SEGMENT_DATA &segment, int side, ULONG *count) {
  *count = 0;
  if (!segment.filter) return nullptr;
  IImportFilterFormat *format = nullptr;
  if (FAILED(segment.filter->QueryInterface(IID_IImportFilterFormat, reinterpret_cast<void **>(&format))) || !format)
    return nullptr;
  DWORD *words = nullptr;
  HRESULT hr = side == 0 ? format->GetSourceFormat(allocator, segment.index, &words, count)
                         : format->GetTargetFormat(allocator, segment.index, &words, count);
  format->Release();
  // The words come from the plug-in's allocator and now belong to the caller, who has to free them
  // with the same one.
  if (hr == S_OK && words) return words;
  // A list that came with a failure code is freed here, because the caller sees only null and a
  // count of 0.
  if (words) allocator->Free(words);
  *count = 0;
  return nullptr;
}

namespace {

// Moves the formatting words of each kept stretch to its place in the filtered text.
struct WORD_MOVE {
  DWORD *words;
  ULONG count;
};

// Build calls this for the stretches it keeps, and the words are moved within their own array.
// That works only while the stretches come in text order, since a later one would otherwise be
// overwritten before it is moved. Source and destination can overlap, hence memmove.
void MoveWords(UINT reduced, UINT full, UINT length, void *context) {
  auto *move = static_cast<WORD_MOVE *>(context);
  if (reduced == full || full >= move->count) return;
  // Limits the stretch to the words there are: with 8 words, a stretch of 4 from position 5 to
  // position 3 moves only words 5 to 7, to places 3 to 5.
  if (length > move->count - full) length = move->count - full;
  std::memmove(move->words + reduced, move->words + full, length * sizeof(DWORD));
}

}  // namespace

iNumValidate *iQVFiguresPlugIn::RuleOwner(int side, int i, INumValidate *v) {
  // The dynamic_cast is repeated only when the slot holds another pointer. A validator from
  // elsewhere is remembered with a null owner, so it is not cast again for each segment either.
  if (ruleAsked[side][i] != v) {
    ruleAsked[side][i] = v;
    ruleOwner[side][i] = v ? dynamic_cast<iNumValidate *>(v) : nullptr;
  }
  return ruleOwner[side][i];
}

void iQVFiguresPlugIn::MakeStartRules(int side, INumValidate *const *validators, INumValidate *const *partners,
                                      START_RULE (&rules)[NV_COUNT]) {
  // Only this module's validators say where they refuse; a rule that relies on the partner
  // refusing too holds only when the partner has the same rule.
  for (int i = 0; i < NV_COUNT; ++i) {
    START_RULE &rule = rules[i];
    // The empty rule refuses nothing, so a kind that is inactive or not from this module is simply
    // tried at every place.
    rule = {};
    if (!IsActive(executechecks, i, validators)) continue;
    iNumValidate *own = RuleOwner(side, i, validators[i]);
    if (!own) continue;
    rule = own->StartRule();
    // A rule on the number flags holds for the flags the extraction is given.
    if (own->NumberFlags() != (side ? targetFlags : sourceFlags)) {
      rule.afterAsciiDigit = false;
      rule.beforeUnlessSign = 0;
    }
    INumValidate *partner = partners && i <= NV_EXCLUDE ? partners[i] : nullptr;
    if (rule.partnerToo && partner) {
      // The partner sits on the other side, so its cache slot is 1 - side. If it is not from this
      // module or its rule differs, the whole rule is dropped and the place is tried after all.
      iNumValidate *other = RuleOwner(1 - side, i, partner);
      if (!other || !(other->StartRule() == rule)) rule = {};
    }
  }
}

bool iQVFiguresPlugIn::RulesKept(int side, INumValidate *const *validators, INumValidate *const *partners) {
  // The key must cover whatever MakeStartRules reads: enabled kinds, flag tables, validators,
  // partners and their versions. A new input there needs a field in RULE_KEY and a comparison
  // here, or outdated rules stay in use.
  const RULE_KEY &key = ruleKeys[side];
  if (!rulesKept[side] || key.checks != executechecks || key.flags != (side ? targetFlags : sourceFlags)) return false;
  for (int i = 0; i < NV_COUNT; ++i) {
    if (key.validator[i] != validators[i]) return false;
    if (validators[i]) {
      // ruleOwner speaks for this validator only while ruleAsked still names it; otherwise the
      // version below would be read from another object.
      if (ruleAsked[side][i] != validators[i]) return false;
      if (const iNumValidate *own = ruleOwner[side][i];
          own && (own->RuleVersion() != key.version[i] || own->NumberFlags() != key.ownFlags[i]))
        return false;
    }
    INumValidate *partner = partners && i <= NV_EXCLUDE ? partners[i] : nullptr;
    if (key.partner[i] != partner) return false;
    if (partner) {
      if (ruleAsked[1 - side][i] != partner) return false;
      // Only the partner's version counts, as MakeStartRules compares its rule but does not look
      // at its number flags.
      if (const iNumValidate *other = ruleOwner[1 - side][i]; other && other->RuleVersion() != key.partnerVersion[i])
        return false;
    }
  }
  return true;
}

void iQVFiguresPlugIn::FindStartRules(int side, INumValidate *const *validators, INumValidate *const *partners) {
  // The rules are asked again only when a validator, its count of rule changes, its number
  // flags or the enabled kinds changed.
  if (RulesKept(side, validators, partners)) {
#ifndef NDEBUG
    // Debug builds work the rules out again and compare, which reveals a validator that changes
    // its rule without raising RuleVersion.
    START_RULE rules[NV_COUNT];
    MakeStartRules(side, validators, partners, rules);
    assert(std::equal(std::begin(rules), std::end(rules), std::begin(startRules[side])));
#endif
    return;
  }
  START_RULE rules[NV_COUNT];
  MakeStartRules(side, validators, partners, rules);
  RULE_KEY &key = ruleKeys[side];
  // Emptied first, so that slots without a validator or partner carry no version from the previous
  // key.
  key = RULE_KEY{};
  key.checks = executechecks;
  key.flags = side ? targetFlags : sourceFlags;
  for (int i = 0; i < NV_COUNT; ++i) {
    key.validator[i] = validators[i];
    if (iNumValidate *own = validators[i] ? RuleOwner(side, i, validators[i]) : nullptr) {
      key.version[i] = own->RuleVersion();
      key.ownFlags[i] = own->NumberFlags();
    }
    INumValidate *partner = partners && i <= NV_EXCLUDE ? partners[i] : nullptr;
    key.partner[i] = partner;
    if (iNumValidate *other = partner ? RuleOwner(1 - side, i, partner) : nullptr)
      key.partnerVersion[i] = other->RuleVersion();
  }
  rulesKept[side] = true;
  // The masks are made again only when a rule changed.
  if (!std::equal(std::begin(rules), std::end(rules), std::begin(startRules[side])) || !masksMade[side]) {
    std::copy(std::begin(rules), std::end(rules), std::begin(startRules[side]));
    MakeStartMasks(startRules[side], startMasks[side]);
    masksMade[side] = true;
  }
}

// One segment passes through five steps: filter both texts, extract items from each side, pair
// them, pair written numbers, report. The vectors and pairs are members reused from segment to
// segment, while the findings go to out, which is the file's emitter or the finder of
// CheckSegment.
void iQVFiguresPlugIn::RunSegment(const SEGMENT_DATA &segment, vEmitError &out) {
  NUMBER_SPAN spans[2];
  CFilteredText *texts[2] = {&sourceText, &targetText};
  const WCHAR *raw[2] = {segment.source ? segment.source : u"", segment.target ? segment.target : u""};
  const DWORD *rawClasses[2] = {segment.sourceClasses, segment.targetClasses};
  UINT rawLength[2] = {segment.source ? segment.sourceLength : 0, segment.target ? segment.targetLength : 0};
  iNumberFlags *flags[2] = {sourceFlags, targetFlags};
  DWORD *words[2] = {};
  // Frees the words on each way out, including the early return when no item is found. The loop
  // below nulls an entry it has freed itself, so nothing is freed twice.
  struct FREE_WORDS {
    IMalloc *allocator;
    DWORD **words;
    ~FREE_WORDS() {
      for (int side = 0; side < 2; ++side)
        if (words[side]) allocator->Free(words[side]);
    }
  } freeWords{allocator, words};
  for (int side = 0; side < 2; ++side) {
    ULONG count = 0;
    words[side] = FormattingWords(segment, side, &count);
    // One word per character of the text as received; a shorter list is not used.
    if (words[side] && count < rawLength[side]) {
      allocator->Free(words[side]);
      words[side] = nullptr;
    }
    WORD_MOVE move{words[side], count};
    const WCHAR *text = nullptr;
    const DWORD *classes = nullptr;
    // While filtering, Build moves the formatting words along through MoveWords. Afterwards
    // words[side] is indexed by positions in the filtered text, like text and classes.
    UINT length = texts[side]->Build(raw[side], rawClasses[side], rawLength[side], &text, &classes,
                                     words[side] ? MoveWords : nullptr, &move);
    spans[side].text = text ? text : u"";
    spans[side].classes = classes;
    spans[side].formats = words[side];
    spans[side].length = static_cast<int>(text ? length : 0);
    spans[side].numberFlags = flags[side];
  }
  // The reset also reaches inactive validators, and it precedes the extraction because results may
  // refer to data a validator keeps for the segment, as iNVphysical does with its unit names.
  for (int i = 0; i < NV_COUNT; ++i) {
    if (sources[i]) sources[i]->ResetSegment();
    if (targets[i]) targets[i]->ResetSegment();
  }
  // The source side is extracted without partners, the target side with the source validators as
  // partners. The rules must be found with the same partners as the extraction they serve.
  FindStartRules(0, sources, nullptr);
  FindStartRules(1, targets, sources);
  ExtractItems(spans[0], sourceFlags, sources, nullptr, executechecks, sourceItems, &startMasks[0]);
  ExtractItems(spans[1], targetFlags, targets, sources, executechecks, targetItems, &startMasks[1]);
  // Items carry positions in the filtered texts; the maps have to be in place before the first
  // report.
  out.SetPositionMaps(&sourceText, &targetText);
  if (sourceItems.empty() && targetItems.empty()) return;
  out.ItemsFound(sourceItems.data(), static_cast<unsigned>(sourceItems.size()), targetItems.data(),
                 static_cast<unsigned>(targetItems.size()));
  // The product is the number of possible pairs: 64 by 64 gives 4096 and is still paired in full,
  // 65 by 64 gives 4160 and is not. Then only items of type 213 remain, and ReportPairs is told
  // through tooMany. ItemsFound has already received the full lists.
  bool tooMany = sourceItems.size() * targetItems.size() > 4096;
  if (tooMany) {
    auto keepLines = [](std::vector<_NUMBER_ITEM> &items) {
      std::vector<_NUMBER_ITEM> kept;
      for (const _NUMBER_ITEM &item : items)
        if (item.validator->GetTypeId() == 213) kept.push_back(item);
      items.swap(kept);
    };
    keepLines(sourceItems);
    keepLines(targetItems);
  }
  PairItems(sourceItems, spans[0], targetItems, spans[1], pairs, &pairScratch);
  const std::vector<_NUMBER_ITEM> *const items[2] = {&sourceItems, &targetItems};
  PairWrittenNumbers(pairs, spans, items, numberWords);
  ReportPairs(segment, pairs, tooMany, options, out);
  // The pairs point into the item vectors, so they are freed before the next segment refills
  // those.
  FreePairs(pairs);
}

// ---- one side of a segment ----

namespace {

void AppendAscii(std::u16string &out, const char *text) {
  // Without the step through unsigned char a byte above 127 could be sign-extended: 0xE9 would
  // become 0xFFE9.
  for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
}

int TypeOf(DWORD typeBit) {
  // Gives the position of the lowest set bit, 3 for 0x8. A word without a kind bit gives NV_COUNT,
  // which the callers bring back into the array with % NV_COUNT.
  int type = 0;
  while (type < NV_COUNT && !((typeBit >> type) & 1)) ++type;
  return type;
}

// Counts only the low 21 bits: 0x200003 gives 2, because bit 21 lies outside the mask.
int FormatBits(const _RESULT_NUMBER &result) { return std::popcount(result.formatFlags & 0x1FFFFFu); }

bool Overlaps(const _NUMBER_ITEM &a, const _NUMBER_ITEM &b) {
  // Both comparisons are strict, so two matches that merely touch, one ending where the other
  // starts, do not overlap.
  return a.match.start < b.match.End() && b.match.start < a.match.End();
}

}  // namespace

void iQVFiguresPlugIn::WriteDebugLine(ILogFile *log, INumValidate *validator, _RESULT_NUMBER &result) {
  WCHAR value[256];
  int length = 256;
  // The line is built from the returned length and not up to a terminator, so a length outside the
  // buffer drops the line.
  if (validator->FormatValue(&result, value, &length) != S_OK || length < 0 || length > 256) return;
  std::u16string line(u"Figures-Debug: ");
  line.append(value, static_cast<size_t>(length));
  line += u" [";
  line += result.typeName ? result.typeName : u"";
  line += u"] -> ev=";
  WCHAR error[256];
  int errorLength = 256;
  // Values above kValidValue are looked up as error codes and written as quoted text. Other
  // values, and codes without a text, are written as plain numbers.
  if (result.ev > kValidValue &&
      validator->GetErrorText(static_cast<unsigned>(result.ev), error, &errorLength) == S_OK && errorLength >= 0 &&
      errorLength <= 256) {
    line += u'\'';
    line.append(error, static_cast<size_t>(errorLength));
    line += u'\'';
  } else {
    AppendAscii(line, std::to_string(result.ev).c_str());
  }
  line += u"\r\n";
  log->Write(100, line.c_str(), static_cast<LONG>(line.size()));
}

// Returns 0 when no source validator takes part or nothing is found, 1 when something is found,
// and 3 when a chosen reading covers the whole filtered text. The source validators find the items
// and the target validators evaluate them, whichever side the text comes from.
LONG iQVFiguresPlugIn::ValidateSide(const SEGMENT_DATA &segment, bool sourceSide) {
  // Only the number and the date-and-time kinds take part.
  INumValidate *finders[NV_COUNT] = {}, *evaluators[NV_COUNT] = {};
  bool any = false;
  for (int type : {NV_NUMBER, NV_DATETIME}) {
    if (IsActive(executechecks, type, sources)) finders[type] = sources[type], any = true;
    if (IsActive(executechecks, type, targets)) evaluators[type] = targets[type];
  }
  if (!any) return 0;
  const WCHAR *raw = sourceSide ? segment.source : segment.target;
  const DWORD *rawClasses = sourceSide ? segment.sourceClasses : segment.targetClasses;
  UINT rawLength = raw ? (sourceSide ? segment.sourceLength : segment.targetLength) : 0;
  validateText.SetMarkHidden((options & 0x40) != 0);
  validateText.SetMask((options & 0x08) ? 0x20000 : 0);
  const WCHAR *text = nullptr;
  const DWORD *classes = nullptr;
  UINT length = validateText.Build(raw ? raw : u"", rawClasses, rawLength, &text, &classes, nullptr, nullptr);
  NUMBER_SPAN span;
  span.text = text ? text : u"";
  span.classes = classes;
  span.length = static_cast<int>(text ? length : 0);
  // Found with the source table, and evaluated with it too: the number validator reads
  // its separators from the table the items were found with.
  span.numberFlags = sourceFlags;
  for (int type : {NV_NUMBER, NV_DATETIME})
    if (finders[type]) finders[type]->ResetSegment();
  ExtractItems(span, sourceFlags, finders, nullptr, executechecks, validateItems);

  ILogFile *log = nullptr;
  if (host) QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&log));
  // An empty line separates the output of one call from the next. A log that does not accept it is
  // released, and no debug lines are written.
  if (log && log->Write(100, u"\r\n", 2) != S_OK) ReleaseAndNull(log);
  struct RELEASE_LOG {
    ILogFile *&log;
    ~RELEASE_LOG() { ReleaseAndNull(log); }
  } releaseLog{log};

  const size_t count = validateItems.size();
  validateResults.assign(count, kEmptyResult);
  validateUsed.assign(count, 0);
  // The results hold contents of their own that must be released, also when an evaluation or a
  // report leaves the function early.
  struct RELEASE_RESULTS {
    std::vector<_RESULT_NUMBER> &results;
    ~RELEASE_RESULTS() {
      for (_RESULT_NUMBER &r : results) ReleaseResultCopy(&r);
      results.clear();
    }
  } releaseResults{validateResults};
  for (size_t i = 0; i < count; ++i) {
    _NUMBER_ITEM &item = validateItems[i];
    INumValidate *evaluator = evaluators[TypeOf(item.typeBit) % NV_COUNT];
    _RESULT_NUMBER &result = validateResults[i];
    // Evaluate gets the item through the span as well: the validator that found it and its match
    // have to be set anew for each item.
    span.validator = item.validator;
    span.match = item.match;
    if (!evaluator || evaluator->Evaluate(&span, &result, &item) != S_OK) {
      // A failed evaluation may have filled the result in part. It is released and emptied, so
      // that the choice below reads defined values.
      ReleaseResultCopy(&result);
      result = kEmptyResult;
    }
  }
  span.validator = nullptr;

  LONG value = count ? 1 : 0;
  for (size_t i = 0; i < count; ++i) {
    INumValidate *evaluator = evaluators[TypeOf(validateItems[i].typeBit) % NV_COUNT];
    if (log && evaluator) WriteDebugLine(log, evaluator, validateResults[i]);
    // Placed after the debug line, so readings that lost to an overlapping one still appear in the
    // log.
    if (validateUsed[i]) continue;
    // The readings overlapping item i that follow it: the one with the most format bits.
    size_t chosen = i;
    // The search ends at the first item that does not overlap item i. The comparison is strict, so
    // with 2, 3 and 3 format bits the second reading is chosen and a tie keeps the earlier one.
    for (size_t j = i + 1; j < count && Overlaps(validateItems[j], validateItems[i]); ++j)
      if (!validateUsed[j] && FormatBits(validateResults[j]) > FormatBits(validateResults[chosen])) chosen = j;
    const _NUMBER_ITEM &best = validateItems[chosen];
    // The finding's range is written as a source range: only the source side reports.
    if (emitter && sourceSide && validateResults[chosen].ev != kValidValue) {
      _NUMBER_PAIR entry;
      entry.source = entry.target = &validateItems[chosen];
      // Both sides of the pair show the same reading, but each gets a copy of its own, because
      // each is released separately after the report.
      CopyResult(&entry.sourceResult, validateResults[chosen]);
      CopyResult(&entry.targetResult, validateResults[chosen]);
      entry.sourceType = entry.targetType = validateResults[chosen].typeName ? validateResults[chosen].typeName : u"";
      // The positions are those of this side's filtered text.
      emitter->SetPositionMaps(&validateText, &validateText);
      emitter->ReportExpectedFormat(static_cast<int>(i), segment, entry);
      ReleaseResultCopy(&entry.sourceResult);
      ReleaseResultCopy(&entry.targetResult);
    }
    // Once set, 3 stays: later readings do not lower it.
    if (best.match.start == 0 && best.match.length == span.length) value = 3;
    validateUsed[chosen] = 1;
    // Starts at 0, since the chosen reading can also overlap items before i or ones that item i
    // itself does not touch. This way a stretch of text is judged once.
    for (size_t k = 0; k < count; ++k)
      if (!validateUsed[k] && Overlaps(validateItems[k], best)) validateUsed[k] = 1;
  }
  return value;
}

HRESULT iQVFiguresPlugIn::Validate(SEGMENT_DATA *data, LONG side, LONG *result) {
  LONG value = 0;
  if (data) {
    Guarded([&] {
      // value is assigned only after ValidateSide has returned, so a failure inside it leaves 0.
      // The call itself returns S_OK in any case, also without data.
      value = ValidateSide(*data, side != 0);
      return S_OK;
    });
  }
  if (result) *result = value;
  return S_OK;
}

// ---- one segment checked again for one finding ----

HRESULT iQVFiguresPlugIn::CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!data || !sink) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // Despite its declared type, sink has to point to an ERROR_INFO record: it is neither queried
    // for an interface nor reference-counted here.
    ERROR_INFO *record = reinterpret_cast<ERROR_INFO *>(sink);
    CEmitErrorProcessSegment finder(record);
    // A complete run around a single segment, with the finder in place of the emitter. These calls
    // release the error list and emitter of a run in progress, so CheckSegment belongs outside the
    // host's own run.
    BeginRun(nullptr, nullptr);
    RunSegment(*data, finder);
    EndRun(nullptr);
    const int kind = finder.FoundKind();
    const int pageKind = iFigureOptions::PageKindOf(kind);
    // Kind 0 means that the finding has no options page or was not met again in the segment.
    if (!pageKind) return E_INVALIDARG;
    // The page kept from the last check when nobody else holds it, else a new one.
    if (!quickOptions || quickOptions->RefCount() > 1) {
      auto *page = new (std::nothrow) iFigureOptions;
      if (!page) return E_NOINTERFACE;
      if (quickOptions) static_cast<IPropertyPage *>(quickOptions)->Release();
      quickOptions = page;
    }
    INumValidate *activeSources[NV_COUNT] = {}, *activeTargets[NV_COUNT] = {};
    for (int i = 0; i < NV_COUNT; ++i) {
      // A kind is offered on the page only if it is active on both sides, so the two arrays are
      // always filled or empty at the same index.
      if (!IsActive(executechecks, i, sources) || !IsActive(executechecks, i, targets)) continue;
      activeSources[i] = sources[i];
      activeTargets[i] = targets[i];
    }
    // Validators, flag tables and host are set before the segment and the finding are handed over.
    // A reused page would otherwise still hold those of the last check.
    quickOptions->SetValidators(activeSources, activeTargets, NV_COUNT, sourceFlags, targetFlags);
    static_cast<IHostDepends *>(quickOptions)->SetHost(host);
    quickOptions->HandOver(*data, *record);
    quickOptions->SetFinding(pageKind, finder.WantedLink(), finder);
    quickOptions->LookUpCorrection(*record);
    // The caller gets a reference besides the one in quickOptions. As long as it is held,
    // RefCount() is above 1 and the next check makes a new page instead of changing the one on
    // display.
    return quickOptions->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(result)) == S_OK && *result
               ? S_OK
               : E_NOINTERFACE;
  });
}
