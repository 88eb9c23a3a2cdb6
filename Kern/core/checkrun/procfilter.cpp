// The built-in segment filter.
#include "procfilter.h"
#include <algorithm>
#include <cstring>
#include <interfaces/xmldom.h>
#include "chains.h"
#include "coretexts.h"
#include "settings/xmlprops.h"

namespace {

// Inclusive ranges of letters.
constexpr WCHAR kLetters[][2] = {
    {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA}, {0x00C0, 0x00D6},
    {0x00D8, 0x00F6}, {0x00F8, 0x01F5}, {0x01FA, 0x02A8}, {0x02B0, 0x02B8}, {0x02BB, 0x02BB}, {0x02BD, 0x02C1},
    {0x02D0, 0x02D1}, {0x02E0, 0x02E4}, {0x037A, 0x037A}, {0x0386, 0x0386}, {0x0388, 0x03D6}, {0x03DA, 0x03F3},
    {0x0401, 0x0481}, {0x0490, 0x04C4}, {0x04C7, 0x04C8}, {0x04CB, 0x04CC}, {0x04D0, 0x04EB}, {0x04EE, 0x04F5},
    {0x04F8, 0x04F9}, {0x0531, 0x0556}, {0x0559, 0x0559}, {0x0561, 0x0587}, {0x05D0, 0x05F2}, {0x0621, 0x063A},
    {0x0640, 0x064A}, {0x0671, 0x06D3}, {0x06D5, 0x06D5}, {0x06E5, 0x06E6}, {0x0905, 0x0939}, {0x093D, 0x093D},
    {0x0958, 0x0961}, {0x0985, 0x09B9}, {0x09DC, 0x09E1}, {0x09F0, 0x09F1}, {0x0A05, 0x0A39}, {0x0A59, 0x0A5E},
    {0x0A72, 0x0A74}, {0x0A85, 0x0AB9}, {0x0ABD, 0x0ABD}, {0x0AE0, 0x0AE0}, {0x0B05, 0x0B39}, {0x0B3D, 0x0B3D},
    {0x0B5C, 0x0B61}, {0x0B85, 0x0BB9}, {0x0C05, 0x0C39}, {0x0C60, 0x0C61}, {0x0C85, 0x0CB9}, {0x0CDE, 0x0CE1},
    {0x0D05, 0x0D39}, {0x0D60, 0x0D61}, {0x0E01, 0x0E2E}, {0x0E30, 0x0E30}, {0x0E32, 0x0E33}, {0x0E40, 0x0E46},
    {0x0E81, 0x0EAE}, {0x0EB0, 0x0EB0}, {0x0EB2, 0x0EB3}, {0x0EBD, 0x0EC4}, {0x0EC6, 0x0EC6}, {0x0EDC, 0x0EDD},
    {0x0F40, 0x0F69}, {0x10A0, 0x10C5}, {0x10D0, 0x10F6}, {0x1100, 0x11F9}, {0x1E00, 0x1E9B}, {0x1EA0, 0x1F15},
    {0x1F18, 0x1F1D}, {0x1F20, 0x1F45}, {0x1F48, 0x1F4D}, {0x1F50, 0x1F57}, {0x1F59, 0x1FBC}, {0x1FBE, 0x1FBE},
    {0x1FC2, 0x1FCC}, {0x1FD0, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FFC}, {0x207F, 0x207F}, {0x2102, 0x2102},
    {0x2107, 0x2107}, {0x210A, 0x2113}, {0x2115, 0x2115}, {0x2118, 0x211D}, {0x2124, 0x2124}, {0x2126, 0x2126},
    {0x2128, 0x2128}, {0x212A, 0x2131}, {0x2133, 0x2138}, {0x3005, 0x3005}, {0x3031, 0x3035}, {0x3041, 0x3094},
    {0x309B, 0x309E}, {0x30A1, 0x30FA}, {0x30FC, 0x30FE}, {0x3105, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
};
// Stops the build when a range is lost or doubled while the table is edited. It checks the number
// of rows, not their bounds.
static_assert(sizeof(kLetters) / sizeof(kLetters[0]) == 102);

// The error identifiers, sorted by their text.
struct ERROR_ID {
  // The position in this table is the index GetErrorId takes, so a new entry in the middle
  // renumbers those after it.
  const WCHAR *id;
  UINT text;
};
constexpr ERROR_ID kErrorIds[] = {{u"1.6.1.8", IDS_TARGET_MISSING}, {u"2.2.2.1", IDS_IMPORT_ERROR}};

// Compares whole texts, case included. Both pointers must be non-null, so callers check the
// identifier they were given first.
bool SameText(const WCHAR *a, const WCHAR *b) { return std::u16string_view(a) == std::u16string_view(b); }

HRESULT CopyOut(const WCHAR *text, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  if (*size == 0) return S_OK;
  ULONG n = 0;
  while (text[n] && n + 1 < *size) {
    buffer[n] = text[n];
    ++n;
  }
  buffer[n] = 0;
  *size = n;
  return S_OK;
}

}  // namespace

// Looks at one UTF-16 unit at a time. Digits, punctuation and surrogate halves lie outside the
// ranges, so a text made only of these has no letter.
bool IsFilterLetter(WCHAR c) {
  for (const auto &range : kLetters)
    if (c >= range[0] && c <= range[1]) return true;
  return false;
}

// Each value gets its flag only when the filter answered for it, and Test skips the rules whose
// flag is missing. Without info everything stays zero, so neither match nor category can hold the
// segment back.
void ReadSegmentProperties(ULONG index, IImportSegmentInfo *info, SEGMENT_PROPERTIES *p) {
  std::memset(p, 0, sizeof(*p));
  if (!info) return;
  ULONG size = 4;
  if (SUCCEEDED(info->GetProperty(index, SEGINFO_MATCH, &p->match, &size))) p->flags |= SEGPROP_MATCH;
  // The size is passed by address and may have been changed by the call before, so it is set again
  // for each query.
  size = 4;
  if (SUCCEEDED(info->GetProperty(index, SEGINFO_UNSEGMENTED, &p->unsegmented, &size)))
    p->flags |= SEGPROP_UNSEGMENTED;
  for (DWORD property = SEGINFO_CATEGORYFIRST; property <= SEGINFO_CATEGORYLAST; ++property) {
    LONG value = 0;
    size = 4;
    if (FAILED(info->GetProperty(index, property, &value, &size))) continue;
    // stateKnown records that the property was answered, state that its value was not zero. For
    // the third category (offset 2) the bit is 4: a value of 1 sets it in both masks, a value of 0
    // in stateKnown only.
    uint32_t bit = 1u << (property - SEGINFO_CATEGORYFIRST);
    p->stateKnown |= bit;
    if (value) p->state |= bit;
    p->flags |= SEGPROP_CATEGORY | SEGPROP_CATEGORY2;
  }
}

iProcessFilter::iProcessFilter() : biPropertyPage(u"procf"), panels(bWnd::Instance(), 3) {
  LinkPageMap();
  // Always part of a run: enabled, checked and fixed, so neither can be switched off.
  biOptional::Enable(TRUE);
  biOptional::Check(TRUE);
  biOptional::SetFixed(TRUE);
}

iProcessFilter::~iProcessFilter() {
  ReleaseValidators(validators);
  ReleaseValidators(validatorsInUse);
  if (list) list->Release();
  if (chain) chain->Release();
}

HRESULT iProcessFilter::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn)) {
    *ppv = static_cast<IPlugIn *>(this);
  } else if (IsEqualGuid(riid, IID_INode)) {
    *ppv = static_cast<INode *>(this);
  } else if (IsEqualGuid(riid, IID_IOptionalElement)) {
    *ppv = static_cast<IOptionalElement *>(this);
  } else if (IsEqualGuid(riid, IID_IProcessSegments)) {
    *ppv = static_cast<IProcessSegments *>(this);
  } else if (IsEqualGuid(riid, IID_IProcessFilter)) {
    *ppv = static_cast<IProcessFilter *>(this);
  } else if (IsEqualGuid(riid, IID_IProcessFilterOptions)) {
    *ppv = static_cast<IProcessFilterOptions *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else if (IsEqualGuid(riid, IID_IPluginInfo) || IsEqualGuid(riid, IID_IPluginInfoEx)) {
    *ppv = static_cast<IPluginInfoEx *>(this);
  } else if (IsEqualGuid(riid, IID_IExtractIconW)) {
    *ppv = static_cast<IExtractIconW *>(this);  // no icon: both operations answer E_NOTIMPL
  } else if (IsEqualGuid(riid, IID_IPropertyPage) || IsEqualGuid(riid, IID_IPropertyValidate) ||
             IsEqualGuid(riid, IID_IHostDepends) ||
             IsEqualGuid(riid, IID_IWindow) || IsEqualGuid(riid, IID_IOleWindow)) {
    // The base answers for its own interfaces and returns directly, so the AddRef at the end is
    // not applied on top of its result.
    return biPropertyPage::QueryInterface(riid, ppv);
  } else if (IsEqualGuid(riid, IID_IImportFilterChain)) {
    HRESULT hr;
    // The chain offered depends on the two options at the moment of the query. With neither set
    // the interface is refused, which is also the case after PutInOrder has run without advanced
    // settings.
    switch (values.options & (PROCF_TARGET_BOTH | PROCF_SOURCE_BOTH)) {
      case PROCF_TARGET_BOTH: hr = MakeTargetTargetChain(chain, &chain); break;
      case PROCF_SOURCE_BOTH: hr = MakeSourceSourceChain(chain, &chain); break;
      case PROCF_TARGET_BOTH | PROCF_SOURCE_BOTH: hr = MakeTargetSourceChain(chain, &chain); break;
      default: return E_NOINTERFACE;
    }
    if (FAILED(hr)) {
      chain = nullptr;
      return hr;
    }
    *ppv = static_cast<IImportFilterChain *>(chain);
    // The member keeps its own reference until the destructor; this one belongs to the caller.
    chain->AddRef();
    return S_OK;
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

void iProcessFilter::ReleaseValidators(std::vector<IProcessValidate *> &items) {
  for (IProcessValidate *v : items) v->Release();
  items.clear();
}

// Gives the run its own list with its own references, so either list can be released without
// touching the other. Emptying it first lets BeginRun, SetRunPlugins and LoadValues call this
// repeatedly without doubling entries.
void iProcessFilter::MakeValidatorsInUse() {
  ReleaseValidators(validatorsInUse);
  for (IProcessValidate *v : validators) {
    v->AddRef();
    validatorsInUse.push_back(v);
  }
}

HRESULT iProcessFilter::SetHost(IUnknown *newHost) {
  // Growing the validator list can throw, and no exception may leave a COM method.
  try {
    return TakeHost(newHost);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iProcessFilter::TakeHost(IUnknown *newHost) {
  const HRESULT result = biPropertyPage::SetHost(newHost);
  panels.QueryDrawFrame(host);
  // The error list and both validator lists came from the former host, so they go before the new
  // host is asked. With a null host they simply stay empty.
  if (list) list->Release();
  list = nullptr;
  ReleaseValidators(validators);
  ReleaseValidators(validatorsInUse);
  IEnumProcessSegments *walk = nullptr;
  if (host && SUCCEEDED(host->QueryInterface(IID_IEnumProcessSegments, reinterpret_cast<void **>(&walk))) && walk) {
    walk->Reset();
    for (;;) {
      IProcessValidate *v = nullptr;
      ULONG fetched = 0;
      if (FAILED(walk->Next(1, IID_IProcessValidate, reinterpret_cast<void **>(&v), &fetched)) || !fetched || !v)
        break;
      // The reference handed out by Next passes to the list; ReleaseValidators gives it back.
      validators.push_back(v);
    }
    walk->Release();
  }
  return result;
}

// Both arguments are ignored; the error list is looked up through the host. If none is found the
// run still goes ahead, and ReportTargetMissing then does nothing.
HRESULT iProcessFilter::BeginRun(IErrorList *, IProgress *) {
  if (list) list->Release();
  list = nullptr;
  // The run's list from the host, or through the host's own host.
  if (host && FAILED(host->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&list)))) {
    list = nullptr;
    IHostDepends *up = nullptr;
    if (SUCCEEDED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&up))) && up) {
      if (FAILED(up->QueryHostInterface(IID_IErrorList, reinterpret_cast<void **>(&list)))) list = nullptr;
      up->Release();
    }
  }
  try {
    // Running out of memory here does not fail the run; it continues with the validators copied so
    // far.
    MakeValidatorsInUse();
  } catch (...) {
  }
  return S_OK;
}

HRESULT iProcessFilter::EndRun(IProgress *) {
  ReleaseValidators(validatorsInUse);
  if (list) list->Release();
  list = nullptr;
  return S_OK;
}

// The plug-ins passed in are not used. The call only renews the run's copy of the validators that
// TakeHost collected from the host.
HRESULT iProcessFilter::SetRunPlugins(IProcessSegments **, DWORD) {
  try {
    MakeValidatorsInUse();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// S_FALSE holds the segment back, S_OK lets it through. SkipSegment asks with lockTest off for the
// check run, SkipSegmentRecord with it on to learn whether the segment is locked.
HRESULT iProcessFilter::Test(SEGMENT_PROPERTIES *p, SEGMENT_DATA *data, bool lockTest) {
  const LONG options = values.options;
  auto on = [&](LONG bits) {
    // For the lock test an option counts only if it is lockable, switched on and not released in
    // unlock. An option that holds a segment back from checking therefore need not lock it.
    if (lockTest) return (bits & ~PROCF_LOCKABLE) == 0 && (options & bits) == bits && (values.unlock & bits) == 0;
    return (options & bits) == bits;
  };
  if (values.admin && (values.admin & 1) && data) {
    // The stored bounds count from 1 and are inclusive, while index counts from 0: bounds 5 and 10
    // let indexes 4 to 9 through. This rule comes before the check of p and applies to the lock
    // test too.
    ULONG number = data->index + 1;
    if (number < values.firstIndex || number > values.lastIndex) return S_FALSE;
  }
  if (!p) return E_POINTER;
  // Both limits belong to the range that passes: with 0 and 100, a match of 100 goes on and 101 is
  // held back.
  if (on(PROCF_MATCHRANGE) && (p->flags & SEGPROP_MATCH) &&
      (p->match > values.highMatch || p->match < values.lowMatch))
    return S_FALSE;
  if (p->flags & SEGPROP_CATEGORY) {
    int count = 0;
    for (int k = 0; k < 9; ++k)
      if ((p->state & (1u << k)) && on(PROCF_CATEGORY_FIRST << k)) ++count;
    bool invert = !lockTest && on(PROCF_INVERT);
    // Normally one chosen category is enough to hold the segment back; inverted, only segments
    // with a chosen category pass. With state bits 0 and 2 set and only the option for bit 2 on,
    // count is 1: held back normally, let through when inverted. The lock test never inverts.
    if (invert ? count == 0 : count > 0) return S_FALSE;
  }
  if (lockTest || !data || !(p->flags & SEGPROP_UNSEGMENTED) || !(p->unsegmented & 1) || !on(PROCF_UNSEGMENTED))
    return S_OK;
  // From here on the segment is held back in any case; what remains is to decide whether its
  // missing target is reported. A source without letters, such as a lone number, is not reported.
  bool letter = false;
  for (ULONG k = 0; data->source && k < data->sourceLength && !letter; ++k) letter = IsFilterLetter(data->source[k]);
  LONG verdict = 0;
  if (on(PROCF_VALIDATE)) {
    for (IProcessValidate *v : validatorsInUse) {
      LONG category = 0;
      HRESULT hr = on(PROCF_VALIDATE_SOURCE) ? v->ValidateSource(data, 0, &category) : v->Validate(data, 1, &category);
      if (FAILED(hr)) continue;
      // The highest category from 1 to 4 wins; failed calls and other values are ignored. Answers
      // of 2 and 3 give 3 and still allow the report, while a single 4 suppresses it.
      if (category >= 1 && category <= 4) verdict = std::max(verdict, category);
    }
  }
  if (letter && verdict != 4 && on(PROCF_REPORT_MISSING)) ReportTargetMissing(*data);
  return S_FALSE;
}

HRESULT iProcessFilter::SkipSegment(SEGMENT_PROPERTIES *p, SEGMENT_DATA *data) {
  try {
    return Test(p, data, false);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iProcessFilter::SkipSegmentRecord(SEGMENT_DATA *data) {
  if (!data) return E_POINTER;
  // The result is 1 for locked and 0 for free. A record without an import filter counts as locked,
  // one whose filter has no segment information as free.
  if (!data->filter) return 1;
  IImportSegmentInfo *info = nullptr;
  if (FAILED(data->filter->QueryInterface(IID_IImportSegmentInfo, reinterpret_cast<void **>(&info))) || !info)
    return 0;
  SEGMENT_PROPERTIES p;
  ReadSegmentProperties(data->index, info, &p);
  info->Release();
  return Test(&p, data, true) == S_FALSE ? 1 : 0;
}

void iProcessFilter::ReportTargetMissing(const SEGMENT_DATA &data) {
  if (!list) return;
  ERROR_INFO info{};
  info.size = sizeof(info);
  // The flags name the fields filled in below, so a field added here needs its flag as well.
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_WEIGHT | ERRINFO_PLUGIN |
               ERRINFO_ERRORID;
  info.segment = static_cast<int32_t>(data.index);
  info.errorType = CoreTexts().GetString(IDS_PROCESS_FILTER);
  info.message = CoreTexts().GetString(IDS_TARGET_MISSING);
  info.weight = 100;
  info.plugIn = static_cast<IPlugIn *>(this);
  // Must stay equal to the entry in kErrorIds and the text in IsErrorEnabled, which tie this
  // report to its description and its option.
  info.errorId = u"1.6.1.8";
  list->AddError(&info);
}

HRESULT iProcessFilter::SetOption(DWORD property, LONG value, LONG force) {
  if (property < SEGINFO_CATEGORYFIRST || property > SEGINFO_CATEGORYLAST) return E_FAIL;
  LONG bit = PROCF_CATEGORY_FIRST << (property - SEGINFO_CATEGORYFIRST);
  // An option already switched on is left alone unless forced, and S_FALSE tells the caller
  // nothing changed.
  if ((values.options & bit) && !force) return S_FALSE;
  // Marks the bit as preset, even when it is being cleared, so that the next LoadValues keeps it
  // over the stored setting.
  values.presetMask |= bit;
  values.options = value ? (values.options | bit) : (values.options & ~bit);
  return S_OK;
}

HRESULT iProcessFilter::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_ProcessFilter;
  return S_OK;
}

HRESULT iProcessFilter::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  if (!id || !buffer || !size) return E_POINTER;
  for (const ERROR_ID &e : kErrorIds)
    if (SameText(e.id, id)) return CopyOut(CoreTexts().GetString(e.text), buffer, size);
  return E_FAIL;
}

// Lets a caller list the identifiers by counting up from 0 until E_INVALIDARG; here 0 and 1 are
// valid.
HRESULT iProcessFilter::GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  if (index >= sizeof(kErrorIds) / sizeof(kErrorIds[0])) return E_INVALIDARG;
  return CopyOut(kErrorIds[index].id, buffer, size);
}

HRESULT iProcessFilter::IsErrorEnabled(const WCHAR *id, int *enabled) {
  if (!id || !enabled) return E_POINTER;
  *enabled = SameText(id, u"1.6.1.8") ? ((values.options & PROCF_REPORT_MISSING) ? 1 : 0) : 1;
  return S_OK;
}

// ---- settings ----------------------------------------------------------------------

void iProcessFilter::PutInOrder(bool advanced) {
  // Without advanced settings the chain options, the inversion and the index range are put back to
  // neutral, so values left from an earlier advanced load cannot act unseen.
  if (!advanced) {
    values.options &= ~(PROCF_TARGET_BOTH | PROCF_SOURCE_BOTH | PROCF_INVERT);
    values.admin = 0;
    values.firstIndex = 0;
    values.lastIndex = 0xFFFFFFFF;
  }
  values.options &= ~PROCF_NEVER;
  values.unlock &= PROCF_LOCKABLE;
}

HRESULT iProcessFilter::LoadValues(IQVXmlNode *node, bool advanced) {
  CXmlProps props;
  auto readInt = [&](const WCHAR *key, LONG fallback) {
    LONG v = fallback;
    // Anything but S_OK, so S_FALSE too, gives the fallback. A null node therefore loads the
    // defaults throughout.
    if (!node || props.ReadInt(node, key, &v) != S_OK) v = fallback;
    return v;
  };
  auto readUInt = [&](const WCHAR *key, ULONG fallback) {
    ULONG v = fallback;
    if (!node || props.ReadUInt(node, key, &v) != S_OK) v = fallback;
    return v;
  };
  values.highMatch = readInt(u"skiplevel", 100);
  values.lowMatch = readInt(u"skiplevello", 0);
  LONG before = values.options;
  LONG loaded = readInt(u"options", PROCF_DEFAULT);
  // Bits preset through SetOption keep their current value, the rest come from the settings. With
  // options 4, mask 6 and loaded 10, the result is 4 | 8 = 12. The mask is then cleared, so a
  // preset survives one load only.
  values.options = (before & values.presetMask) | (loaded & ~values.presetMask);
  values.presetMask = 0;
  values.unlock = readInt(u"edit_unlock", 0);
  if (advanced) {
    values.admin = readInt(u"admin_options", 0);
    values.firstIndex = readUInt(u"segment_anf", 0);
    values.lastIndex = readUInt(u"segment_end", 0);
  }
  PutInOrder(advanced);
  MakeValidatorsInUse();
  return S_OK;
}

HRESULT iProcessFilter::SaveValues(IQVXmlDocument *document, IQVXmlNode *node, bool advanced) {
  if (!document || !node) return E_POINTER;
  // Changes the live values as well, so what is in force after saving matches what was written.
  PutInOrder(advanced);
  CXmlProps props;
  HRESULT hr = S_OK;
  auto keep = [&](HRESULT r) {
    // Keeps the first failure but goes on writing, so one bad value does not cost the others.
    if (FAILED(r) && SUCCEEDED(hr)) hr = r;
  };
  keep(props.WriteInt(document, node, u"skiplevel", values.highMatch));
  keep(props.WriteInt(document, node, u"skiplevello", values.lowMatch));
  keep(props.WriteInt(document, node, u"options", values.options));
  keep(props.WriteInt(document, node, u"edit_unlock", values.unlock));
  if (advanced) {
    keep(props.WriteInt(document, node, u"admin_options", values.admin));
    keep(props.WriteUInt(document, node, u"segment_anf", values.firstIndex));
    keep(props.WriteUInt(document, node, u"segment_end", values.lastIndex));
  }
  return hr;
}
