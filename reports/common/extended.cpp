// The extended report items: rebuild from the host's plug-ins, inheritance, storage and
// look-up by identifier and plug-in.
#include "extended.h"

#include <algorithm>
#include <cstring>
#include <interfaces/plugin.h>
#include "objects/guid.h"
#include "objects/strings.h"
#include "reports/reportexchange.h"
#include "settings/xmlexchange.h"
#include "settings/storepage.h"
#include "texts.h"
#include "windows/pagetitle.h"

namespace {

// Dots plus one: "2" is a category, "2.5" a plug-in, "2.5.17" an error. Null and empty text give
// 0.
int CountParts(const WCHAR *id) {
  if (!id || !id[0]) return 0;
  int parts = 1;
  for (const WCHAR *p = id; *p; ++p)
    if (*p == '.') ++parts;
  return parts;
}

// Identifiers part by part as numbers (at most 8 parts), the shorter first on a prefix.
int CompareIds(const WCHAR *a, const WCHAR *b) {
  // Comparing numbers puts "2.9" before "2.10", which a plain text comparison would reverse. "2.5"
  // against "2.5.1" runs out in the third round and comes first, so a parent sorts ahead of its
  // children.
  for (int part = 0; part < 8; ++part) {
    bool endA = !*a, endB = !*b;
    if (endA || endB) return endA == endB ? 0 : endA ? -1 : 1;
    // The values are capped at 2 to the 40th, so a long run of digits cannot overflow; two parts
    // beyond the cap compare as equal. A part without leading digits counts as 0.
    long long x = 0, y = 0;
    while (*a >= '0' && *a <= '9') x = std::min(x * 10 + (*a++ - '0'), 1LL << 40);
    while (*b >= '0' && *b <= '9') y = std::min(y * 10 + (*b++ - '0'), 1LL << 40);
    if (x != y) return x < y ? -1 : 1;
    while (*a && *a != '.') ++a;
    while (*b && *b != '.') ++b;
    if (*a) ++a;
    if (*b) ++b;
  }
  return 0;
}

// Plain order by code unit, case-sensitive, and neither pointer may be null. The indexes and exact
// look-ups use this order, not the numeric one of CompareIds.
int CompareUnits(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

// The first n parts of an identifier.
void LeadingParts(const WCHAR *id, int n, String &out) {
  // For "2.5.17" and n = 2 the loop stops at the second dot with i = 3, giving "2.5". An
  // identifier with fewer dots is taken whole.
  int i = 0, parts = 0;
  for (; id[i]; ++i)
    if (id[i] == '.' && ++parts == n) break;
  out.WriteText(0, id, i);
}

// Characters for an identifier or a message, the closing zero included; AddCandidates cuts at 63.
constexpr ULONG kIdRoom = 64;

}  // namespace

iQVComReportExtended::iQVComReportExtended() : biPropertyPage(u"commonreportex") {
  SetElementName(u"commonreportex");
  SetFlag(kAvailable, FALSE);
  LinkMessageMap(map_, entries_);
  events = new tiTLE(this);
}

iQVComReportExtended::~iQVComReportExtended() {
  // The attached view is let go while the data sub-object and the sink still exist.
  AttachView(nullptr);
  if (ownView) ownView->Release();
  if (ownFrame) ownFrame->Release();
  if (events) {
    // A view may still hold a reference to the sink, so its pointer back to this object is cleared
    // before our reference is given up.
    events->Detach();
    events->Release();
  }
}

HRESULT iQVComReportExtended::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_ITreeListData))
    *ppv = static_cast<ITreeListDataW *>(&data);
  else if (IsEqualGuid(riid, IID_IDrawFrame))
    return ownFrame ? ownFrame->QueryInterface(riid, ppv) : E_NOINTERFACE;
  else if (IsEqualGuid(riid, IID_IPropertyValidateStore))
    *ppv = static_cast<IPropertyValidateStore *>(this);
  else if (IsEqualGuid(riid, IID_IReportExchangeAdvanced))
    *ppv = static_cast<IReportExchangeAdvanced *>(this);
  else if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx))
    *ppv = static_cast<INodeEx *>(this);
  else if (IsEqualGuid(riid, IID_IOptionalElement))
    *ppv = static_cast<IOptionalElement *>(this);
  else if (IsEqualGuid(riid, IID_IOptionalElementInfo))
    *ppv = static_cast<IOptionalElementInfo *>(this);
  // Just the casts above arrive here with a pointer and need a reference; the frame's branch has
  // already returned with its own.
  if (*ppv) {
    AddRef();
    return S_OK;
  }
  if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv))) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iQVComReportExtended::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVComReportExtended;
  return S_OK;
}

// The table is rebuilt whatever the base answers. An exception from the rebuild becomes
// E_OUTOFMEMORY instead of crossing the interface call.
HRESULT iQVComReportExtended::SetHost(IUnknown *newHost) {
  HRESULT hr = biPropertyPage::SetHost(newHost);
  try {
    Rebuild();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return hr;
}

int iQVComReportExtended::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, ReportText(IDS_ADVANCEDWEIGHTING), capacity);
}

int iQVComReportExtended::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// ---- inheritance ----

LONG iQVComReportExtended::EffectiveWeight(UINT i) const {
  // Climbs from the row to its parents until one has its own weight. An error and a plug-in row at
  // -1 under a category of weight 3 give 3; if nobody sets one, the result is 1. The walk ends
  // because Rebuild places each parent before its children.
  for (LONG r = static_cast<LONG>(i); r >= 0 && r < static_cast<LONG>(rows.size()); r = rows[r].parent)
    if (rows[r].weight != -1) return rows[r].weight;
  return 1;
}

// The same climb as for weights, but here 0 means inherit, and it is also the answer when no row
// up to the category sets a type.
LONG iQVComReportExtended::EffectiveType(UINT i) const {
  for (LONG r = static_cast<LONG>(i); r >= 0 && r < static_cast<LONG>(rows.size()); r = rows[r].parent)
    if (rows[r].type != 0) return rows[r].type;
  return 0;
}

void iQVComReportExtended::SetRowWeight(UINT i, LONG weight) {
  // -1 stays as "inherit", while anything lower becomes 0: -5 is stored as 0.
  if (i < rows.size()) rows[i].weight = weight < -1 ? 0 : weight;
}

void iQVComReportExtended::SetRowType(UINT i, LONG type) {
  if (i < rows.size()) rows[i].type = type >= 0 && type <= 2 ? type : 0;
}

// Two-part identifiers are the plug-in rows. Their effective weight is passed on, so a weight set
// only on the category reaches the settings too.
void iQVComReportExtended::CopyPlugInWeights(CReportExchange &settings) const {
  for (UINT i = 0; i < rows.size(); ++i)
    if (CountParts(rows[i].id) == 2) settings.SetWeight(rows[i].plugIn, EffectiveWeight(i));
}

void iQVComReportExtended::SetExpandState(const BYTE *bytes, UINT count) {
  // The old state goes first, so data that is too short or has another version leaves an empty
  // state. With version 100, 300 bytes are cut to 260.
  expandState.clear();
  if (!bytes || count < 4) return;
  DWORD version = 0;
  std::memcpy(&version, bytes, 4);
  if (version != 100) return;
  count = std::min<UINT>(count, 4 + kExpandStateRoom);  // whatever was stored, at most the view's room
  expandState.assign(bytes, bytes + count);
}

// ---- rebuild from the host's plug-ins ----

void iQVComReportExtended::AddCandidates(IUnknown *plugIn, bool active) {
  // The class identifier is half of a row's key, so a plug-in that cannot give one adds no rows.
  IPersist *persist = nullptr;
  GUID clsid{};
  if (FAILED(plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) || !persist) return;
  HRESULT hr = persist->GetClassID(&clsid);
  persist->Release();
  if (FAILED(hr)) return;
  IPluginInfo *info = nullptr;
  IPluginInfoEx *infoEx = nullptr;
  if (SUCCEEDED(plugIn->QueryInterface(IID_IPluginInfoEx, reinterpret_cast<void **>(&infoEx))) && infoEx) {
    info = infoEx;
    // The two pointers get a reference each, so the end of the method can release both without
    // asking whether they are the same object.
    info->AddRef();
  } else if (FAILED(plugIn->QueryInterface(IID_IPluginInfo, reinterpret_cast<void **>(&info)))) {
    info = nullptr;
  }
  if (!info) return;
  // The page's title names the rows; its dialog is not measured for it.
  const WCHAR *name = pool.Add(u"");
  std::u16string title;
  if (QueryPageTitle(plugIn, title)) name = pool.Add(title.c_str());
  WCHAR id[kIdRoom], message[kIdRoom];
  // The plug-in does not say how many identifiers it has; the first index it refuses ends the
  // list.
  for (ULONG index = 0;; ++index) {
    ULONG size = kIdRoom;
    id[0] = 0;
    if (FAILED(info->GetErrorId(index, id, &size))) break;
    id[std::min<ULONG>(size, kIdRoom - 1)] = 0;  // the characters counted, whatever follows them
    // Categories and plug-ins get their rows from Rebuild, so shorter identifiers are passed over
    // here.
    if (CountParts(id) <= 2) continue;
    size = kIdRoom;
    message[0] = 0;
    if (FAILED(info->GetErrorText(id, message, &size))) size = 0;
    message[std::min<ULONG>(size, kIdRoom - 1)] = 0;
    DWORD flags = active ? WITEM_ACTIVE | WITEM_FROMACTIVE : 0;
    int enabled = 1;
    // An error is inactive when the extended interface fails or answers anything but 1.
    // WITEM_FROMACTIVE stays set, so the row still shows that its plug-in is active.
    if (active && infoEx && (FAILED(infoEx->IsErrorEnabled(id, &enabled)) || enabled != 1)) flags &= ~WITEM_ACTIVE;
    auto same = std::find_if(rows.begin(), rows.end(), [&](const WEIGHT_ITEM &row) {
      return IsEqualGuid(row.plugIn, clsid) && CompareUnits(row.id, id) == 0;
    });
    // A known row keeps its weight and type, which is how loaded settings survive a rebuild. It
    // also stops duplicates when a plug-in answers several of the kinds walked. The flags are
    // replaced, not merged, and an empty name or message does not displace an earlier one.
    if (same != rows.end()) {
      if (name[0]) same->name = name;
      if (message[0]) same->message = pool.Add(message);
      same->flags = flags | WITEM_DECLARED;
      same->parent = -1;
    } else {
      rows.push_back(WEIGHT_ITEM{-1, 3, clsid, pool.Add(id), name, pool.Add(message), flags | WITEM_DECLARED, -1, 0});
    }
  }
  info->Release();
  if (infoEx) infoEx->Release();
}

namespace {
// Every object of one part of the shared-data plug-ins that answers one of the kinds, kind
// by kind, each enumeration reset first and walked one object at a time.
template <class Enum, class Next, class Take>
void WalkKinds(Enum *plugIns, const IID *const *kinds, size_t count, Next next, Take take) {
  for (size_t k = 0; k < count; ++k) {
    plugIns->Reset();
    for (;;) {
      IUnknown *plugIn = nullptr;
      ULONG fetched = 0;
      HRESULT hr = (plugIns->*next)(1, *kinds[k], reinterpret_cast<void **>(&plugIn), &fetched);
      // Failure, a zero count or a null pointer ends this kind and the next one starts. A pointer
      // handed over all the same is released.
      if (FAILED(hr) || !fetched || !plugIn) {
        ReleaseAndNull(plugIn);
        break;
      }
      take(plugIn);
      plugIn->Release();
    }
  }
}
}  // namespace

void iQVComReportExtended::CollectPlugIns(IEnumShareData *plugIns) {
  static const IID *const kActiveKinds[] = {&IID_IProcessSegments, &IID_IProcessFile, &IID_IImportFilter};
  static const IID *const kInactiveKinds[] = {&IID_IProcessSegments, &IID_IProcessFile};
  IEnumShareDataActive *active = nullptr;
  IEnumShareDataInactive *inactive = nullptr;
  // Either interface may be missing; its plug-ins then add nothing. Active plug-ins are walked
  // first and include the import filters, which are not asked for among the inactive ones.
  if (SUCCEEDED(plugIns->QueryInterface(IID_IEnumShareDataActive, reinterpret_cast<void **>(&active))) && active) {
    WalkKinds(active, kActiveKinds, 3, &IEnumShareDataActive::NextActive,
              [this](IUnknown *plugIn) { AddCandidates(plugIn, true); });
    active->Release();
  }
  if (SUCCEEDED(plugIns->QueryInterface(IID_IEnumShareDataInactive, reinterpret_cast<void **>(&inactive))) &&
      inactive) {
    WalkKinds(inactive, kInactiveKinds, 2, &IEnumShareDataInactive::NextInactive,
              [this](IUnknown *plugIn) { AddCandidates(plugIn, false); });
    inactive->Release();
  }
}

void iQVComReportExtended::Rebuild() {
  // Every row loses its mark and AddCandidates sets it again on those a plug-in still declares.
  // Rows left unmarked do not enter the new table.
  for (WEIGHT_ITEM &row : rows) row.flags &= ~WITEM_DECLARED;
  IEnumShareData *plugIns = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_IEnumShareData, reinterpret_cast<void **>(&plugIns))) && plugIns) {
    CollectPlugIns(plugIns);
    plugIns->Release();
  }
  // The sorting is done on a copy, because the look-up below still needs the old rows, and those
  // stay in place until the swap.
  std::vector<WEIGHT_ITEM> old = rows;
  // Sorting brings errors with the same category and plug-in together. The loop below depends on
  // it, since it opens a new parent row whenever the leading parts change.
  std::stable_sort(old.begin(), old.end(), [](const WEIGHT_ITEM &a, const WEIGHT_ITEM &b) {
    int order = CompareIds(a.id, b.id);
    if (!order) order = CompareUnits(a.name, b.name);
    if (!order) order = CompareUnits(a.message, b.message);
    return order < 0;
  });
  // Category and plug-in rows are made anew each time, so their weights and types are fetched by
  // identifier from the old table, or from the rows just loaded. Undeclared rows count here too,
  // and the first match wins.
  auto stored = [&](const WCHAR *id, LONG *weight, LONG *type) {
    for (const WEIGHT_ITEM &row : rows)
      if (CompareUnits(row.id, id) == 0) {
        *weight = row.weight;
        *type = row.type;
        return true;
      }
    return false;
  };
  // Errors 1.5.2, 1.5.9 and 2.3.1 become the rows 1, 1.5, 1.5.2, 1.5.9, 2, 2.3, 2.3.1.
  std::vector<WEIGHT_ITEM> rebuilt;
  String category, plugInId, lastCategory, lastPlugIn;
  LONG categoryRow = -1, plugInRow = -1;
  for (const WEIGHT_ITEM &row : old) {
    if (!(row.flags & WITEM_DECLARED) || CountParts(row.id) <= 2) continue;
    LeadingParts(row.id, 1, category);
    LeadingParts(row.id, 2, plugInId);
    if (categoryRow < 0 || CompareUnits(category.Text(), lastCategory.Text()) != 0) {
      // A new category starts with weight 1 and a new plug-in with -1, so the errors below end up
      // at 1 until somebody sets a weight.
      LONG weight = 1, type = 0;
      if (!stored(category.Text(), &weight, &type)) weight = 1, type = 0;
      int number = WStrToInt(category.Text());
      UINT text = number == 1 ? IDS_SEGMENTCHECKS : number == 2 ? IDS_FILECHECKS : IDS_UNKNOWNCHECKS;
      categoryRow = static_cast<LONG>(rebuilt.size());
      rebuilt.push_back(WEIGHT_ITEM{-1, 0, GUID{}, pool.Add(category.Text()), pool.Add(ReportText(text)),
                                    pool.Add(u""), WITEM_DECLARED, weight, type});
      lastCategory.WriteText(0, category.Text(), -1);
      // A new category must open its own plug-in row, so the memory of the last one is wiped.
      lastPlugIn.WriteText(0, u"", 0);
      plugInRow = -1;
    }
    if (plugInRow < 0 || CompareUnits(plugInId.Text(), lastPlugIn.Text()) != 0) {
      LONG weight = -1, type = 0;
      if (!stored(plugInId.Text(), &weight, &type)) weight = -1, type = 0;
      plugInRow = static_cast<LONG>(rebuilt.size());
      // The plug-in row borrows its class identifier and name from the first error sorted under
      // it.
      rebuilt.push_back(WEIGHT_ITEM{categoryRow, 1, row.plugIn, pool.Add(plugInId.Text()), row.name, pool.Add(u""),
                                    WITEM_DECLARED, weight, type});
      lastPlugIn.WriteText(0, plugInId.Text(), -1);
    }
    WEIGHT_ITEM error = row;
    error.level = 3;
    error.parent = plugInRow;
    rebuilt.push_back(error);
    // One active error makes its plug-in and category active. The parents are reached by index,
    // since push_back may have moved the rows.
    if (row.flags & WITEM_ACTIVE) {
      rebuilt[plugInRow].flags |= WITEM_ACTIVE | WITEM_FROMACTIVE;
      rebuilt[categoryRow].flags |= WITEM_ACTIVE | WITEM_FROMACTIVE;
    }
  }
  rows.swap(rebuilt);
  // The indexes hold row numbers, which the swap has made meaningless, so they are renewed before
  // any look-up.
  RebuildIndex();
}

void iQVComReportExtended::RebuildIndex() {
  byId.resize(rows.size());
  for (UINT i = 0; i < rows.size(); ++i) byId[i] = i;
  byPlugInId = byId;
  // Equal identifiers are ordered by row number, so a binary search lands on the earliest row in
  // the table.
  std::sort(byId.begin(), byId.end(), [this](UINT a, UINT b) {
    int order = CompareUnits(rows[a].id, rows[b].id);
    return order ? order < 0 : a < b;
  });
  std::sort(byPlugInId.begin(), byPlugInId.end(), [this](UINT a, UINT b) {
    int order = CompareGuid(rows[a].plugIn, rows[b].plugIn);
    if (!order) order = CompareUnits(rows[a].id, rows[b].id);
    return order ? order < 0 : a < b;
  });
  // Filled in table order, so each category stands directly before its plug-ins.
  plugInRows.clear();
  for (UINT i = 0; i < rows.size(); ++i)
    if (rows[i].level <= 1) plugInRows.push_back(i);
}

// ---- IReportExchangeAdvanced ----

HRESULT iQVComReportExtended::GetCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = static_cast<ULONG>(rows.size());
  return *count ? S_OK : S_FALSE;
}

// The caller states its structure's size and the fields it wants; on return the mask names the
// fields really filled.
HRESULT iQVComReportExtended::FillItem(UINT row, REPORT_ITEM *item) const {
  if (!item) return E_POINTER;
  if (item->size < offsetof(REPORT_ITEM, id)) return E_FAIL;
  DWORD wanted = item->mask;
  item->mask = 0;
  // Without RITEM_SELECTED the caller's choice of bits is ignored and all the fields are asked
  // for.
  if (!(wanted & RITEM_SELECTED)) wanted = 0xFF;
  const WEIGHT_ITEM &r = rows[row];
  // A field is written only if the stated size reaches its end, so a shorter structure is not
  // overrun. One that stops where weight begins gets the identifier, name, text and plug-in, but
  // no weight or type.
  auto covers = [item](size_t end) { return item->size >= end; };
  if ((wanted & RITEM_ID) && covers(offsetof(REPORT_ITEM, name))) item->id = r.id, item->mask |= RITEM_ID;
  if ((wanted & RITEM_NAME) && covers(offsetof(REPORT_ITEM, text))) item->name = r.name, item->mask |= RITEM_NAME;
  if ((wanted & RITEM_TEXT) && covers(offsetof(REPORT_ITEM, plugIn)))
    item->text = r.message, item->mask |= RITEM_TEXT;
  if ((wanted & RITEM_PLUGIN) && covers(offsetof(REPORT_ITEM, weight)))
    item->plugIn = r.plugIn, item->mask |= RITEM_PLUGIN;
  if ((wanted & RITEM_WEIGHT) && covers(offsetof(REPORT_ITEM, type)))
    item->weight = EffectiveWeight(row), item->mask |= RITEM_WEIGHT;
  if ((wanted & RITEM_TYPE) && covers(sizeof(REPORT_ITEM))) item->type = EffectiveType(row), item->mask |= RITEM_TYPE;
  // The active state has no field of its own; the bit in the returned mask is the answer.
  if ((wanted & RITEM_ACTIVE) && (r.flags & WITEM_ACTIVE)) item->mask |= RITEM_ACTIVE;
  return S_OK;
}

HRESULT iQVComReportExtended::GetItem(ULONG index, REPORT_ITEM *item) {
  if (index >= rows.size()) return QV_S_INVALIDINDEX;
  return FillItem(index, item);
}

LONG iQVComReportExtended::FindExact(const WCHAR *id, const GUID *plugIn) const {
  if (plugIn) {
    // The 0u is a mere placeholder: the comparison ignores its second argument and uses the
    // captured identifier and plug-in. Its order must match the sort in RebuildIndex.
    auto it = std::lower_bound(byPlugInId.begin(), byPlugInId.end(), 0u, [&](UINT r, UINT) {
      int order = CompareGuid(rows[r].plugIn, *plugIn);
      if (!order) order = CompareUnits(rows[r].id, id);
      return order < 0;
    });
    // lower_bound gives the first row not below the wanted pair, which may be a different one, so
    // equality is checked.
    if (it != byPlugInId.end() && IsEqualGuid(rows[*it].plugIn, *plugIn) && CompareUnits(rows[*it].id, id) == 0)
      return static_cast<LONG>(*it);
    return -1;
  }
  auto it = std::lower_bound(byId.begin(), byId.end(), 0u,
                             [&](UINT r, UINT) { return CompareUnits(rows[r].id, id) < 0; });
  return it != byId.end() && CompareUnits(rows[*it].id, id) == 0 ? static_cast<LONG>(*it) : -1;
}

// Tries ever looser matches: identifier with plug-in, identifier alone, the plug-in's own row,
// then shorter identifiers. FillItem runs only once a row is found, so a miss returns E_FAIL with
// the item untouched.
HRESULT iQVComReportExtended::FindItem(const GUID *plugIn, const WCHAR *id, REPORT_ITEM *item) {
  if (!item) return E_POINTER;
  try {
    static const GUID kNull{};
    bool hasPlugIn = plugIn && !IsEqualGuid(*plugIn, kNull);
    const WCHAR *text = id ? id : u"";
    LONG found = -1;
    // A null GUID is searched like any other here. Category rows carry one, so they can be found
    // by this pair.
    if (text[0] && plugIn) found = FindExact(text, plugIn);
    if (found < 0 && text[0]) found = FindExact(text, nullptr);
    if (found < 0 && hasPlugIn) {
      // The plug-in's first row in table order: its plug-in row.
      for (UINT r : plugInRows)
        if (IsEqualGuid(rows[r].plugIn, *plugIn)) {
          found = static_cast<LONG>(r);
          break;
        }
      if (found < 0)
        for (UINT r = 0; r < rows.size() && found < 0; ++r)
          if (IsEqualGuid(rows[r].plugIn, *plugIn)) found = static_cast<LONG>(r);
    }
    if (found < 0 && text[0]) {
      // The longest dotted prefix of the identifier that names a row.
      String prefix;
      prefix.WriteText(0, text, -1);
      // Cuts one part off the end per round: "2.5.17" has its last dot at index 3, which becomes
      // the end, so "2.5" is tried and then "2". With no dot left the search gives up.
      for (int n = static_cast<int>(WcsLen(text)); n > 0 && found < 0;) {
        while (n > 0 && prefix[static_cast<UINT>(n - 1)] != '.') --n;
        if (n <= 1) break;
        --n;
        prefix[static_cast<UINT>(n)] = 0;
        found = FindExact(prefix.Text(), nullptr);
      }
    }
    if (found < 0) return E_FAIL;
    return FillItem(static_cast<UINT>(found), item);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// ---- storage ----

void iQVComReportExtended::LoadRows(IQVXmlDocument *document, IQVXmlNode *node) {
  // The rows point into the pool, so they go before it is cleared.
  rows.clear();
  pool.Clear(false);
  expandState.clear();
  CXMLExchange top(document, node);
  if (top.SelectChild(u"val", u"weights", FALSE)) {
    CXMLExchange items(top, nullptr);
    String weightText;
    while (items.FindNext(u"weight")) {
      const WCHAR *eid = pool.Add(items.GetAttribute(u"EID", u""));
      if (!eid[0]) continue;
      GUID clsid{};
      ReadGuidText(items.GetAttribute(u"CLSID", u""), &clsid);
      LONG type = WStrToInt(items.GetAttribute(u"typ", u"0"));
      // The buffer serves every element, so the previous weight is wiped before the next is read.
      weightText.WriteText(0, u"", 0);
      // An element without text means "inherit", which is different from a written 0.
      LONG weight = items.GetText(weightText) > 0 ? WStrToInt(weightText.Text()) : -1;
      // Loaded rows are not marked as declared and have no name. They carry the weight and type
      // until Rebuild matches them with what the plug-ins declare.
      rows.push_back(WEIGHT_ITEM{-1, 3, clsid, eid, pool.Add(u""), pool.Add(u""), 0, weight < -1 ? 0 : weight,
                                 type >= 0 && type <= 2 ? type : 0});
    }
  }
  // Must follow the reading: it merges the loaded rows with the plug-ins' and renews the indexes,
  // which still describe the old table.
  Rebuild();
  tArr<BYTE> bytes;
  if (ReadBinary(node, u"table", bytes) == S_OK) SetExpandState(bytes.Items(), bytes.Count());
}

void iQVComReportExtended::SaveRows(IQVXmlDocument *document, IQVXmlNode *node) const {
  CXMLExchange top(document, node);
  top.SelectChild(u"val", u"weights", TRUE);
  top.ClearSelected();
  CXMLExchange items(top, nullptr);
  // One element per identifier and plug-in; a later row with the same pair rewrites it.
  std::vector<UINT> order;
  std::vector<UINT> last(rows.size());
  for (UINT i = 0; i < rows.size(); ++i) {
    const WEIGHT_ITEM &row = rows[i];
    // A row that inherits both values is left out, since loading gives the same effective result
    // without it.
    if ((row.weight == -1 && row.type == 0) || !row.id || !row.id[0]) continue;
    auto same = std::find_if(order.begin(), order.end(), [&](UINT k) {
      return IsEqualGuid(rows[k].plugIn, row.plugIn) && CompareUnits(rows[k].id, row.id) == 0;
    });
    // order keeps the first row of each pair and last the row whose values count. If rows 4 and 9
    // share a pair, order holds 4 and last[4] is 9, so one element is written at row 4's place
    // with row 9's values.
    if (same == order.end()) {
      last[i] = i;
      order.push_back(i);
    } else {
      last[*same] = i;
    }
  }
  WCHAR clsid[40], number[16];
  for (UINT first : order) {
    const WEIGHT_ITEM &row = rows[last[first]];
    GuidToString(row.plugIn, clsid, 40);
    items.AddChild(u"weight");
    items.SetAttribute(u"EID", row.id);
    items.SetAttribute(u"CLSID", clsid);
    // The type goes into its attribute before the weight reuses the same buffer. Inherited values
    // are written as empty text, which LoadRows reads back as -1 for the weight.
    if (row.type) WcsFormat(number, 16, u"%d", static_cast<int>(row.type));
    items.SetAttribute(u"typ", row.type ? number : u"");
    if (row.weight != -1) WcsFormat(number, 16, u"%d", static_cast<int>(row.weight));
    items.SetText(row.weight != -1 ? number : u"");
  }
  const_cast<iQVComReportExtended *>(this)->WriteBinary(document, node, u"table", expandState.data(), static_cast<ULONG>(expandState.size()));
}

void iQVComReportExtended::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) { LoadRows(document, element); }
void iQVComReportExtended::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) { SaveRows(document, element); }

// Loading from a store and OnLoadValues both end in LoadRows, so either way the table is replaced
// and rebuilt.
HRESULT iQVComReportExtended::LoadStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) {
  return UseStorePage(document, node, flags, CLSID_QVComReportExtended, FALSE,
                      [this](IQVXmlDocument *d, IQVXmlNode *page) { LoadRows(d, page); });
}

HRESULT iQVComReportExtended::SaveStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) {
  return UseStorePage(document, node, flags, CLSID_QVComReportExtended, TRUE,
                      [this](IQVXmlDocument *d, IQVXmlNode *page) { SaveRows(d, page); });
}
