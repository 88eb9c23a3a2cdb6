// The report summary: table build from the error list, roll-up and read access.
#include "summary.h"

#include <algorithm>
#include <cstring>
#include "objects/strings.h"

// Counts the findings of an error list in a table sorted by dotted keys such as 1.2.3, and answers
// queries about it. Build clears the table, takes over configured items, adds the rows one by one
// and finally rolls deep entries up to their ancestors; Count, GetEntry and GetInfo then read the
// result. Entries point to strings in a shared pool, so table and pool are cleared together. The
// root entry with the empty key is present after each completed Clear. ClassifyRow stands apart:
// it rates a single row without touching the table.
SUMMARY_KEY ParseSummaryKey(const WCHAR *text) {
  SUMMARY_KEY key;
  if (!text) return key;
  const WCHAR *p = text;
  // A key holds at most seven parts, and further text is ignored. Runs of dots count as one
  // separator, so "1..2." gives the parts 1 and 2.
  while (*p && key.count < 7) {
    while (*p == '.') ++p;
    if (!*p) break;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // Unsigned arithmetic lets long numbers wrap without undefined behaviour. Only the low byte is
    // kept: 300 becomes 44 and -1 becomes 255. A part without leading digits counts as 0, and text
    // after the digits is skipped up to the next dot.
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p++ - '0');
    if (negative) value = 0u - value;
    key.parts[key.count++] = static_cast<BYTE>(value & 0xFF);
    while (*p && *p != '.') ++p;
  }
  return key;
}

// Compares part by part as numbers, so 1.2 comes before 1.10. If one key begins the other, the
// shorter comes first, which places each entry ahead of its descendants; RollUp depends on that.
int CompareSummaryKeys(const SUMMARY_KEY &a, const SUMMARY_KEY &b) {
  int n = std::min(a.count, b.count);
  for (int i = 0; i < n; ++i)
    if (a.parts[i] != b.parts[i]) return a.parts[i] < b.parts[i] ? -1 : 1;
  return a.count == b.count ? 0 : a.count < b.count ? -1 : 1;
}

// The root key gives an empty text. The longest text from seven parts, with three digits each and
// six dots, has 27 characters, so the callers' buffers of 32 are enough. The capacity must be at
// least 1.
void FormatSummaryKey(const SUMMARY_KEY &key, WCHAR *buffer, int capacity) {
  int n = 0;
  buffer[0] = 0;
  for (int i = 0; i < key.count && n < capacity; ++i) {
    int w = WcsFormat(buffer + n, capacity - n, i ? u".%u" : u"%u", static_cast<unsigned>(key.parts[i]));
    if (w < 0) break;
    n += w;
  }
}

namespace {
// A key is also a prefix of itself, and the empty key is a prefix of each key.
bool IsPrefixOf(const SUMMARY_KEY &prefix, const SUMMARY_KEY &key) {
  return prefix.count <= key.count && std::memcmp(prefix.parts, key.parts, prefix.count) == 0;
}
// Shortens a key to its first n parts: 1.2.3 cut to 2 gives 1.2, and cut to 0 the root. n must not
// exceed the size of the parts array.
SUMMARY_KEY Cut(const SUMMARY_KEY &key, int n) {
  SUMMARY_KEY out = key;
  out.count = static_cast<BYTE>(n);
  std::memset(out.parts + n, 0, sizeof(out.parts) - static_cast<size_t>(n));
  return out;
}
// Types 0 to 2 index the counters directly; any other value, such as -1, shares the last slot.
int Slot(int32_t type) { return type >= 0 && type <= 2 ? type : 3; }
}  // namespace

iReportSummary::iReportSummary() { Clear(); }

HRESULT iReportSummary::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IReportSummary)) {
    *ppv = static_cast<IReportSummary *>(this);
  } else if (IsEqualGuid(riid, IID_IReportSummaryInfo)) {
    *ppv = static_cast<IReportSummaryInfo *>(this);
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

void iReportSummary::Clear() {
  // Entries hold pointers into the pool, so they must go before it does. Strings handed out by
  // GetEntry and GetInfo come from the same pool and must not be used after the next Build.
  table.clear();
  pool.Clear(false);
  // Queries with an empty id look up the root, so it has to exist even when no row was added.
  FindOrCreate(SUMMARY_KEY{});
}

// Binary search, valid only while the table is sorted by CompareSummaryKeys. The pointer holds
// until the next insertion or Clear.
iReportSummary::Entry *iReportSummary::Find(const SUMMARY_KEY &key) {
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const Entry &e, const SUMMARY_KEY &k) { return CompareSummaryKeys(e.key, k) < 0; });
  return it != table.end() && CompareSummaryKeys(it->key, key) == 0 ? &*it : nullptr;
}

// Inserting at the lower bound keeps the table sorted and free of duplicate keys. An insertion can
// move the entries, so references obtained earlier must not be used afterwards.
iReportSummary::Entry &iReportSummary::FindOrCreate(const SUMMARY_KEY &key) {
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const Entry &e, const SUMMARY_KEY &k) { return CompareSummaryKeys(e.key, k) < 0; });
  if (it != table.end() && CompareSummaryKeys(it->key, key) == 0) return *it;
  Entry entry{};
  entry.key = key;
  WCHAR text[32];
  FormatSummaryKey(key, text, 32);
  entry.idText = pool.Add(text);
  // -1 stands for no weight; GetInfo then leaves the weight flag out.
  entry.weight = -1;
  return *table.insert(it, entry);
}

void iReportSummary::CreateAncestors(const SUMMARY_KEY &key, bool active, const WCHAR *name) {
  // Goes from the direct parent up to the first level: 1.2.3 yields 1.2 and then 1. The root is
  // left out because Clear has already made it.
  for (int n = key.count - 1; n >= 1; --n) {
    Entry &ancestor = FindOrCreate(Cut(key, n));
    // The flag is only ever added here, so an inactive item cannot switch off a parent that an
    // active one has switched on.
    if (active) ancestor.flags |= SENTRY_ACTIVE;
    if ((!ancestor.name || !ancestor.name[0]) && name && name[0]) ancestor.name = pool.Add(name);
  }
}

void iReportSummary::Preload(IReportExchangeAdvanced *advanced) {
  ULONG count = 0;
  if (FAILED(advanced->GetCount(&count))) return;
  for (ULONG i = 0; i < count; ++i) {
    REPORT_ITEM item{};
    item.size = sizeof(REPORT_ITEM);
    item.mask = 0xEF;
    if (advanced->GetItem(i, &item) != S_OK) continue;
    // Without an identifier there is no place in the table for the item.
    if (!(item.mask & RITEM_ID) || !item.id) continue;
    SUMMARY_KEY key = ParseSummaryKey(item.id);
    Entry &entry = FindOrCreate(key);
    // Stays null unless the entry takes its name from this item, and only then is the name offered
    // to unnamed ancestors. It also spares reading the entry again after CreateAncestors, which
    // may move it.
    const WCHAR *tookName = nullptr;
    if ((!entry.name || !entry.name[0]) && (item.mask & RITEM_NAME) && item.name) {
      entry.name = pool.Add(item.name);
      tookName = entry.name;
    }
    if ((!entry.text || !entry.text[0]) && (item.mask & RITEM_TEXT) && item.text) entry.text = pool.Add(item.text);
    if (item.mask & RITEM_TYPE) entry.type = item.type;
    entry.weight = (item.mask & RITEM_WEIGHT) ? item.weight : -1;
    bool active = (item.mask & RITEM_ACTIVE) != 0;
    // The configured item sets or clears the flag; a finding added later by AddRow can set it
    // again.
    entry.flags = active ? entry.flags | SENTRY_ACTIVE : entry.flags & ~SENTRY_ACTIVE;
    CreateAncestors(key, active, tookName);
  }
}

iReportSummary::Classified iReportSummary::Classify(IReportSummaryCallback *callback, const ERROR_INFO &info) {
  Classified out{};
  REPORT_ITEM item{};
  item.size = sizeof(REPORT_ITEM);
  item.type = 1;
  WCHAR idText[32] = {};
  if ((info.flags & ERRINFO_ERRORID) && info.errorId) {
    out.key = ParseSummaryKey(info.errorId);
    // The callback receives the key written out anew and not the original text, so "1..2" reaches
    // it as "1.2". Without an error id it gets an empty text.
    FormatSummaryKey(out.key, idText, 32);
  }
  GUID plugIn{};
  if ((info.flags & ERRINFO_PLUGIN) && info.plugIn) {
    IPersist *persist = nullptr;
    if (SUCCEEDED(info.plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
      // A failed call may have left a partial value, so the class id is set back to zero.
      if (FAILED(persist->GetClassID(&plugIn))) plugIn = GUID{};
      persist->Release();
    }
  }
  // The callback's answer counts first, with type 1 if it names none. Without a callback, or when
  // it fails, the finding gets weight 1 and type 2.
  if (callback && SUCCEEDED(callback->ClassifyItem(&plugIn, idText, &item))) {
    out.weight = item.weight;
    out.type = (item.mask & RITEM_TYPE) ? item.type : 1;
  } else {
    out.weight = 1;
    out.type = 2;
  }
  // The state field may be read only if the caller's structure is large enough to contain it and
  // the flag marks it as filled.
  LONG state = (info.size >= ERRINFO_SIZE_STATE && (info.flags & ERRINFO_STATE)) ? info.state : 0;
  LONG mapped = state;
  if (callback && FAILED(callback->MapState(state, &mapped))) mapped = state;
  // The mapped state overrules the type chosen above; a state not listed here leaves that type as
  // it is.
  switch (mapped) {
    case ErrorState::IsError:
    case ErrorState::KOError:
    case ErrorState::SegmentEdited: out.type = 2; break;
    case ErrorState::NoError: out.type = 0; break;
    case ErrorState::Potentially: out.type = 1; break;
    default: break;
  }
  out.active = true;
  return out;
}

void iReportSummary::AddRow(IReportSummaryCallback *callback, const ERROR_INFO &info) {
  Classified item = Classify(callback, info);
  LONG raw = 0;
  if (info.size >= ERRINFO_SIZE_STATE && (info.flags & ERRINFO_STATE)) {
    raw = info.state;
  } else if (callback) {
    // A row without a state of its own takes what the callback maps state 0 to, or stays at 0 if
    // that fails.
    LONG mapped = 0;
    if (SUCCEEDED(callback->MapState(0, &mapped))) raw = mapped;
  }
  LONG shown = 0;
  if (!callback || FAILED(callback->GetStateShown(raw, &shown))) shown = 0;
  // Leaves before FindOrCreate, so such a row neither counts nor creates an entry.
  if (raw == ErrorState::NoError) return;
  const WCHAR *group = (info.flags & ERRINFO_ERRORTYPE) ? info.errorType : nullptr;
  const WCHAR *message = (info.flags & ERRINFO_MESSAGE) ? info.message : nullptr;
  Entry &entry = FindOrCreate(item.key);
  // The first non-empty name and text win. Those taken over by Preload therefore come before the
  // ones in the error list.
  if ((!entry.name || !entry.name[0]) && group && group[0]) entry.name = pool.Add(group);
  if ((!entry.text || !entry.text[0]) && message && message[0]) entry.text = pool.Add(message);
  ++entry.count;
  if (raw == ErrorState::KOError) ++entry.koCount;
  entry.weight = item.weight;
  // The first type is taken over as it is; a different one later turns the entry to -1, meaning
  // mixed, and it stays so. Types 2, 2 and 1 in turn give 2, 2 and -1.
  if (entry.type == 0)
    entry.type = item.type;
  else if (entry.type != -1 && entry.type != item.type)
    entry.type = -1;
  if (item.active) entry.flags |= SENTRY_ACTIVE;
  int slot = Slot(item.type);
  entry.points[slot] += item.weight;
  ++entry.findings[slot];
  if (shown) ++entry.listed[slot];
  // Must remain the last step, because creating ancestors may move the table and make the entry
  // reference invalid.
  CreateAncestors(item.key, item.active, group);
}

void iReportSummary::RollUp() {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].key.count <= 3) continue;
    const Entry from = table[i];
    for (int n = from.key.count - 1; n >= 0; --n) {
      Entry *to = Find(Cut(from.key, n));
      if (!to) continue;
      to->count += from.count;
      to->koCount += from.koCount;
      for (int s = 0; s < 4; ++s) {
        to->points[s] += from.points[s];
        to->findings[s] += from.findings[s];
        to->listed[s] += from.listed[s];
      }
    }
  }
}

HRESULT iReportSummary::BuildTable(IUnknown *callbackObject, IUnknown *errorList, IUnknown *plugIns) {
  // Comes before the argument check, so a failed call also leaves just the root and no results of
  // an earlier build.
  Clear();
  if (!errorList || !plugIns) return E_POINTER;
  IErrorListReport *list = nullptr;
  IEnumProcessSegments *enumerator = nullptr;
  IReportSummaryCallback *callback = nullptr;
  HRESULT hr = S_OK;
  // The callback object may be null, but if one is given it must support the callback interface,
  // or the build fails.
  if (FAILED(errorList->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&list))) || !list ||
      FAILED(plugIns->QueryInterface(IID_IEnumProcessSegments, reinterpret_cast<void **>(&enumerator))) ||
      !enumerator ||
      (callbackObject && (FAILED(callbackObject->QueryInterface(IID_IReportSummaryCallback,
                                                                reinterpret_cast<void **>(&callback))) ||
                          !callback))) {
    hr = E_FAIL;
  }
  if (hr == S_OK) {
    IReportExchangeAdvanced *advanced = nullptr;
    if (callbackObject &&
        SUCCEEDED(callbackObject->QueryInterface(IID_IReportExchangeAdvanced, reinterpret_cast<void **>(&advanced))) &&
        advanced) {
      // Must run before the rows are added, since AddRow fills in names and texts only where they
      // are missing.
      Preload(advanced);
      advanced->Release();
    }
    ULONG rows = 0;
    list->GetErrorCount(&rows);
    for (ULONG i = 0; i < rows; ++i) {
      ERROR_INFO info{};
      info.size = sizeof(ERROR_INFO);
      // A row that cannot be read is left out and the rest are still counted.
      if (FAILED(list->GetError(i, &info))) continue;
      AddRow(callback, info);
    }
    RollUp();
  } else {
    Clear();
  }
  ReleaseAndNull(callback);
  ReleaseAndNull(enumerator);
  ReleaseAndNull(list);
  return hr;
}

HRESULT iReportSummary::Build(IUnknown *callback, IUnknown *errorList, IUnknown *plugIns) {
  try {
    return BuildTable(callback, errorList, plugIns);
  } catch (...) {
    // Clear itself allocates when it creates the root, so it can throw again while memory is
    // short; no exception may leave a COM method.
    try {
      Clear();
    } catch (...) {
    }
    return E_OUTOFMEMORY;
  }
}

std::vector<size_t> iReportSummary::ChildrenOf(const SUMMARY_KEY &key) const {
  std::vector<size_t> out;
  for (size_t i = 0; i < table.size(); ++i) {
    const SUMMARY_KEY &k = table[i].key;
    // The root lists all entries below it at any depth, other keys only their direct children: 1.2
    // yields 1.2.3 but not 1.2.3.4. The indices follow the table order.
    if (key.count == 0 ? k.count > 0 : (k.count == key.count + 1 && IsPrefixOf(key, k))) out.push_back(i);
  }
  return out;
}

HRESULT iReportSummary::Count(const WCHAR *id, ULONG *count) {
  if (!id || !count) return E_POINTER;
  try {
    SUMMARY_KEY key = ParseSummaryKey(id);
    *count = Find(key) ? static_cast<ULONG>(ChildrenOf(key).size()) : 0;
    // An unknown id and an entry without children both give 0 and S_FALSE.
    return *count ? S_OK : S_FALSE;
  } catch (...) {
    *count = 0;
    return E_OUTOFMEMORY;
  }
}

HRESULT iReportSummary::GetEntry(const WCHAR *id, ULONG index, GUID *clsid, const WCHAR **childId) {
  if (!id || !childId) return E_POINTER;
  *childId = nullptr;
  if (clsid) *clsid = GUID{};
  try {
    SUMMARY_KEY key = ParseSummaryKey(id);
    if (!Find(key)) return E_FAIL;
    std::vector<size_t> children = ChildrenOf(key);
    // The index counts in the same list that Count measures, so valid values run from 0 to that
    // count minus 1.
    if (index >= children.size()) return E_FAIL;
    *childId = table[children[index]].idText;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iReportSummary::GetInfo(DWORD, const WCHAR *id, SUMMARY_ENTRY *out) {
  if (!id) return E_INVALIDARG;
  if (!out) return E_POINTER;
  // The caller states the size of its structure; one that cannot hold the basic fields is refused
  // before anything is written.
  if (out->size < SUMMARY_SIZE_MIN) return E_INVALIDARG;
  const Entry *entry = Find(ParseSummaryKey(id));
  if (!entry) return E_INVALIDARG;
  uint32_t size = out->size;
  DWORD flags = SENTRY_COUNT | SENTRY_COUNT2 | SENTRY_KOCOUNT | SENTRY_ERRORPOINTS | SENTRY_WARNINGPOINTS |
                SENTRY_TYPE | (entry->flags & SENTRY_ACTIVE);
  out->name = entry->name;
  out->text = entry->text;
  if (entry->name) flags |= SENTRY_NAME;
  if (entry->text) flags |= SENTRY_TEXT;
  out->count = out->count2 = entry->count;
  out->koCount = entry->koCount;
  out->errorPoints = entry->points[2];
  out->warningPoints = entry->points[1];
  out->weight = 0;
  // A weight is reported only for keys of up to four parts that have one. Otherwise the field is 0
  // and the missing flag tells this apart from a real weight of 0.
  if (entry->key.count <= 4 && entry->weight != -1) {
    out->weight = entry->weight;
    flags |= SENTRY_WEIGHT;
  }
  out->type = entry->type;
  // These fields lie beyond the minimum size, so writing them into a shorter structure would
  // overrun the caller's memory.
  if (size >= SUMMARY_SIZE_LISTED) {
    out->listedErrors = entry->listed[2];
    out->listedWarnings = entry->listed[1];
    flags |= SENTRY_LISTEDERRORS | SENTRY_LISTEDWARNINGS;
  }
  out->flags = flags;
  return S_OK;
}

HRESULT iReportSummary::ClassifyRow(IUnknown *callbackObject, const ERROR_INFO *info, int what, void *value,
                                    ULONG *size) {
  if (!value || !size) return E_POINTER;
  if (what == 0) {
    *size = 0;
    return S_OK;
  }
  if (what != 1) return E_INVALIDARG;
  // Tells the caller how many bytes are needed, so that it can repeat the call with a larger
  // buffer.
  if (*size < 4) {
    *size = 4;
    return TYPE_E_BUFFERTOOSMALL;
  }
  if (!info) return E_POINTER;
  IReportSummaryCallback *callback = nullptr;
  if (callbackObject)
    callbackObject->QueryInterface(IID_IReportSummaryCallback, reinterpret_cast<void **>(&callback));
  // The identifier is not handed to the callback: an extended item matches by plug-in only.
  ERROR_INFO copy{};
  // Copies no more than both sides hold; fields missing from a shorter structure stay zero. The
  // size is limited in the same way, so that Classify can tell whether the state field was
  // supplied.
  std::memcpy(&copy, info, std::min<size_t>(info->size, sizeof(copy)));
  copy.size = std::min<uint32_t>(info->size, sizeof(copy));
  copy.flags &= ~ERRINFO_ERRORID;
  Classified item = Classify(callback, copy);
  ReleaseAndNull(callback);
  int32_t type = item.type;
  std::memcpy(value, &type, 4);
  *size = 4;
  return S_OK;
}
