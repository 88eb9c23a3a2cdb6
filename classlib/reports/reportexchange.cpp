// The common report settings record: values, weights, stored form and copies.
#include "reports/reportexchange.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/plugin.h>
#include <win32/proppage.h>
#include "objects/guid.h"
#include "objects/strings.h"
#include "pluginshell/settingsstring.h"
#include "settings/xmlexchange.h"
#include "settings/xmlprops.h"

namespace {

// Stored name and option bit of every key; bit -1 for the texts and levels.
struct KEY_INFO {
  const WCHAR *name;
  // Position of the switch in the `options` word, independent of the key number.
  // "AnzeigeAenderungen" is row 9 of the table, for instance, but uses bit 4.
  int bit;
};
// The row index is the key number, so the rows must follow the order of ReportKey. One row too
// many does not compile, but a missing one would be zero-filled: a null name and bit 0, which
// already belongs to "AnzeigeAusgangssegment".
constexpr KEY_INFO kKeys[ReportKey::Count] = {
    {u"Tester", -1},
    {u"LevelGood", -1},
    {u"LevelAccept", -1},
    {u"AnzeigeAusgangssegment", 0},
    {u"AnzeigeZielsegment", 1},
    {u"AnzeigeFehlerbezeichnung", 2},
    {u"AnzeigeFehlerwert", 3},
    {u"AnzeigeKommentar", 6},
    {u"AnzeigeFehlerStatus", 8},
    {u"AnzeigeAenderungen", 4},
    {u"UnbestimmtIstFehler", 7},
    {u"FehlerZusammenfassen", 5},
    {u"ShowUndefined", 14},
    {u"ShowNoError", 15},
    {u"ShowIsError", 16},
    {u"ShowKOError", 17},
    {u"SaveDir", -1},
    {u"AnzeigeFehlerMeldung", 9},
    {u"Translator", -1},
    {u"Customer", -1},
    {u"OpenAfterCreate", 22},
    {u"Overwrite", 23},
    {u"Consolidate", 24},
    {u"AdvancedWeight", 25},
    {u"AnzeigeFehlerKategorie", 10},
    {u"ShowPossibly", 18},
};

// The six values in their stored order.
constexpr int kValueOrder[] = {ReportKey::Translator, ReportKey::Customer, ReportKey::Tester,
                               ReportKey::SaveDir,    ReportKey::LevelGood, ReportKey::LevelAccept};

// The switches in their stored order.
constexpr int kOptionOrder[] = {
    ReportKey::ShowSource,       ReportKey::ShowTarget,     ReportKey::ShowErrorName,
    ReportKey::ShowErrorMessage, ReportKey::ShowErrorValue, ReportKey::ShowChanges,
    ReportKey::GroupErrors,      ReportKey::ShowComments,   ReportKey::UndefinedIsError,
    ReportKey::ShowErrorState,   ReportKey::ShowCategory,   ReportKey::ShowUndefined,
    ReportKey::ShowNoError,      ReportKey::ShowIsError,    ReportKey::ShowKOError,
    ReportKey::ShowPossibly,     ReportKey::OpenAfterCreate, ReportKey::Overwrite,
    ReportKey::Consolidate,      ReportKey::AdvancedWeight,
};
// Twenty is the number of rows in kKeys with a bit of 0 or more; the other six keys are in
// kValueOrder. A new switch needs an entry in both kKeys and kOptionOrder, otherwise Read and
// Write pass over it.
static_assert(sizeof(kOptionOrder) / sizeof(kOptionOrder[0]) == 20);

// Bits 5, 7, 14, 15 and 17: "FehlerZusammenfassen", "UnbestimmtIstFehler", "ShowUndefined",
// "ShowNoError" and "ShowKOError" go off on a reset.
constexpr DWORD kResetClear = 0x2C0A0;
// Bits 0 to 4, 6, 8 to 10 and 16 go on. Bits 18 and 22 to 25 are in neither mask, which is how
// those five switches keep their state through Reset.
constexpr DWORD kResetSet = 0x1075F;

bool StartsWithDigit(const WCHAR *text) { return text && *text >= '0' && *text <= '9'; }
LONG ClampWeight(LONG weight) { return weight < 0 ? 0 : weight > 100 ? 100 : weight; }

int HexValue(WCHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// The identifier is zeroed before any check, so a caller that ignores the result still gets a
// defined value. The length is tested before the fixed positions are indexed: 38 characters are
// two braces, 32 hex digits and four dashes. ParseGuid runs only on text that has passed the whole
// check.
bool ReadGuidText(const WCHAR *text, GUID *guid) {
  std::memset(guid, 0, sizeof(GUID));
  if (!text || WcsLen(text) != 38 || text[0] != '{' || text[37] != '}') return false;
  for (int i = 1; i < 37; ++i) {
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != '-' : HexValue(text[i]) < 0) return false;
  }
  ParseGuid(text, *guid);
  return true;
}

CReportExchange::CReportExchange() { Unstored(); }

void CReportExchange::Unstored() {
  // Reset has to come first because it switches three of these five keys off again. On a new
  // record, whose options start at 0, the two steps together give 0x7C75F.
  Reset();
  // No page stored the settings: the report lists every finding of the run, undefined or
  // judged, each in its section (a finding marked "No error" under "Without error").
  for (int key : {ReportKey::ShowUndefined, ReportKey::ShowNoError, ReportKey::ShowIsError, ReportKey::ShowKOError,
                  ReportKey::ShowPossibly})
    SetValueMarked(key, 1, 0);
}

// Weights and kept marks are not touched here; Read clears the weights separately.
void CReportExchange::Reset() {
  tester.WriteText(0, u"", 0);
  customer.WriteText(0, u"", 0);
  translator.WriteText(0, u"", 0);
  saveDir.WriteText(0, u"", 0);
  levelGood = 2;
  levelAccept = 3;
  options = (options & ~kResetClear) | kResetSet;
}

bool CReportExchange::IsTextKey(int key) {
  return key == ReportKey::Tester || key == ReportKey::SaveDir || key == ReportKey::Translator ||
         key == ReportKey::Customer;
}

bool CReportExchange::IsSwitchKey(int key) { return key >= 0 && key < kKeyCount && kKeys[key].bit >= 0; }

const WCHAR *CReportExchange::KeyName(int key) { return key >= 0 && key < kKeyCount ? kKeys[key].name : nullptr; }

// Any key that is not one of the first three yields the customer text, so callers test IsTextKey
// first.
const String &CReportExchange::TextOf(int key) const {
  switch (key) {
    case ReportKey::Tester: return tester;
    case ReportKey::SaveDir: return saveDir;
    case ReportKey::Translator: return translator;
    default: return customer;
  }
}
String &CReportExchange::TextOf(int key) {
  return const_cast<String &>(static_cast<const CReportExchange *>(this)->TextOf(key));
}

// One bit per key in a 32-bit word, so the key must lie in 0..31. Both setters check the key
// before they come here.
void CReportExchange::SetMark(int key, int mark) {
  if (mark)
    keptMarks |= 1u << key;
  else
    keptMarks &= ~(1u << key);
}

HRESULT CReportExchange::GetValue(int key, LONG *value) const {
  if (!value) return E_POINTER;
  // A copy into this record is running. Refusing reads for that time is what stops the record from
  // copying from itself.
  if (busy) return E_FAIL;
  if (key == ReportKey::LevelGood) {
    *value = levelGood;
    return S_OK;
  }
  if (key == ReportKey::LevelAccept) {
    *value = levelAccept;
    return S_OK;
  }
  if (!IsSwitchKey(key)) return E_INVALIDARG;
  // S_FALSE rather than S_OK matters to GetText, which accepts only S_OK. Under advanced weighting
  // this key therefore has no text form, and CopyOut leaves the target's own value alone.
  if (key == ReportKey::UndefinedIsError && (options >> kKeys[ReportKey::AdvancedWeight].bit & 1)) {
    *value = 0;  // the switch does not apply under advanced weighting
    return S_FALSE;
  }
  *value = static_cast<LONG>(options >> kKeys[key].bit & 1);
  return S_OK;
}

// The mark is written on every successful set, so a plain SetValue, which passes 0, also removes
// an earlier mark. An invalid key changes nothing.
HRESULT CReportExchange::SetValueMarked(int key, LONG value, int mark) {
  if (key == ReportKey::LevelGood || key == ReportKey::LevelAccept) {
    (key == ReportKey::LevelGood ? levelGood : levelAccept) = value;
    modified = true;
  } else if (IsSwitchKey(key)) {
    DWORD bit = 1u << kKeys[key].bit;
    options = value ? options | bit : options & ~bit;
  } else {
    return E_INVALIDARG;
  }
  SetMark(key, mark);
  return S_OK;
}

HRESULT CReportExchange::GetText(int key, WCHAR *buffer, ULONG capacity) const {
  if (!buffer) return E_POINTER;
  if (busy) return E_FAIL;
  if (IsTextKey(key)) {
    // Without this test, `capacity - 1` below would wrap around to a huge unsigned number. The
    // capacity counts the terminator: "abc" with room for 3 comes back as "ab", still with S_OK.
    if (capacity == 0) return TYPE_E_BUFFERTOOSMALL;
    // Stored texts may be longer than the caller's room: the copy always ends inside it.
    const String &text = TextOf(key);
    ULONG n = WcsLen(text.Text());
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(buffer, text.Text(), n * sizeof(WCHAR));
    buffer[n] = 0;
    return S_OK;
  }
  LONG value = 0;
  // Levels and switches are handed out as decimal text, so a copy can move every kind of key
  // through GetText and SetText alone.
  if (GetValue(key, &value) != S_OK) return E_INVALIDARG;
  if (capacity < 32) return TYPE_E_BUFFERTOOSMALL;
  WcsFormat(buffer, static_cast<int>(capacity), u"%d", static_cast<int>(value));
  return S_OK;
}

HRESULT CReportExchange::SetTextMarked(int key, const WCHAR *text, int mark) {
  if (!text) return E_POINTER;
  if (IsTextKey(key)) {
    TextOf(key).WriteText(0, text, -1);
    modified = true;
    SetMark(key, mark);
    return S_OK;
  }
  if (IsLevelKey(key)) {
    if (StartsWithDigit(text)) return SetValueMarked(key, WStrToInt(text), mark);
    modified = true;
    SetMark(key, mark);
    return S_OK;  // a text without a number keeps the level
  }
  // Switches are stricter than levels: an empty text or one such as "-1" is refused, and both
  // value and mark stay as they were.
  if (key < 0 || key >= kKeyCount || !StartsWithDigit(text)) return E_INVALIDARG;
  return SetValueMarked(key, WStrToInt(text), mark);
}

// Binary search over the half-open range low..high, which relies on the rows being sorted by
// CompareGuid. With four rows and an identifier between rows 1 and 2, the middle goes 2, then 1,
// and the search ends at low = 2, the place to insert.
UINT CReportExchange::FindWeight(REFGUID clsid, bool *found) const {
  UINT low = 0, high = weights.Count();
  while (low < high) {
    UINT middle = (low + high) / 2;
    int order = CompareGuid(weights[middle].clsid, clsid);
    if (order == 0) {
      *found = true;
      return middle;
    }
    if (order < 0)
      low = middle + 1;
    else
      high = middle;
  }
  *found = false;
  return low;
}

HRESULT CReportExchange::GetWeightId(ULONG index, GUID *clsid) const {
  if (!clsid) return E_POINTER;
  if (index >= weights.Count()) return E_INVALIDARG;
  *clsid = weights[index].clsid;
  return S_OK;
}

HRESULT CReportExchange::GetWeight(REFGUID clsid, LONG *weight) const {
  if (!weight) return E_POINTER;
  if (busy) return E_FAIL;
  bool found = false;
  UINT i = FindWeight(clsid, &found);
  if (!found) return E_INVALIDARG;
  *weight = weights[i].weight;
  return S_OK;
}

HRESULT CReportExchange::SetWeight(REFGUID clsid, LONG weight) {
  bool found = false;
  UINT i = FindWeight(clsid, &found);
  if (found) {
    // Only the weight changes; name, prefix and presence stay. The value is stored as given, since
    // clamping is done by ReadTable, Read and Write.
    weights[i].weight = weight;
    return S_OK;
  }
  // A new row has an empty name and is not present, so FillTable does not show it and Write does
  // not store it until SetWeightRow or RefreshRows names it.
  WEIGHT_ROW row{clsid, weight, names.Add(u""), names.Add(u""), 0, -1};
  // The table row map stays beside the rows: a new row is not in the table.
  if (rowMap.Count() == weights.Count() && rowMap.Count()) rowMap.InsertAt(i, 0xFFFFFFFFu);
  // Inserting at the place found keeps the sort order that FindWeight needs. Row indices from here
  // on move up by one, so an index obtained earlier is stale.
  weights.InsertAt(i, row);
  return S_OK;
}

void CReportExchange::SetWeightRow(REFGUID clsid, LONG weight, const WCHAR *name) {
  SetWeight(clsid, weight);
  bool found = false;
  // The row is looked up again because SetWeight may just have inserted it.
  UINT i = FindWeight(clsid, &found);
  weights[i].name = names.Add(name ? name : u"");
}

void CReportExchange::ClearWeights() {
  weights.RemoveAll();
  rowMap.RemoveAll();
}

void CReportExchange::SetRowDetails(REFGUID clsid, const WCHAR *idPrefix, LONG present) {
  bool found = false;
  UINT i = FindWeight(clsid, &found);
  if (!found) {
    SetWeight(clsid, 0);
    i = FindWeight(clsid, &found);
  }
  weights[i].idPrefix = names.Add(idPrefix ? idPrefix : u"");
  // A row that is not present keeps its weight but is left out by FillTable.
  weights[i].present = present;
}

namespace {
// The column ids of the titles; false when a title could not be placed.
bool TableColumns(ITableEdit *table, const WCHAR *const *titles, UINT count, int *columns) {
  for (UINT c = 0; c < count && c < 3; ++c) {
    columns[c] = -1;
    // A null title counts as a failure, as does a refused column. FillTable then leaves the table
    // without rows, and ReadTable changes no weights.
    if (!titles || !titles[c] || FAILED(table->FindOrAddColumn(titles[c], &columns[c]))) return false;
  }
  return true;
}
}  // namespace

int CReportExchange::FillTable(ITableEdit *table, const WCHAR *const *titles, UINT count) {
  if (!table) return 0;
  table->Clear();
  int columns[3] = {-1, -1, -1};
  bool placed = count > 0 && TableColumns(table, titles, count, columns);
  rowMap.SetSize(weights.Count());
  // Every entry is reset before the early return below, so a table that could not be set up leaves
  // no old line numbers for ReadTable to use.
  for (UINT i = 0; i < rowMap.Count(); ++i) rowMap[i] = 0xFFFFFFFFu;
  if (!placed) return 1;
  for (UINT i = 0; i < weights.Count(); ++i) {
    const WEIGHT_ROW &row = weights[i];
    if (!row.present) continue;
    int line = -1;
    if (FAILED(table->AddRow(&line)) || line < 0) continue;
    // The map leads from weight row to table line, and the two differ once a row is skipped. If
    // row 1 of three is not present and the table numbers its lines from 0, the map reads 0,
    // 0xFFFFFFFF, 1.
    rowMap[i] = static_cast<DWORD>(line);
    table->SetText(columns[0], line, row.name ? row.name : u"");
    if (count >= 2) {
      WCHAR number[32];
      WcsFormat(number, 32, u"%d", static_cast<int>(row.weight));
      table->SetText(columns[1], line, number);
    }
    if (count >= 3) table->SetText(columns[2], line, row.idPrefix ? row.idPrefix : u"");
  }
  return 1;
}

namespace {
struct CANDIDATE {
  std::u16string name, idPrefix;
  GUID clsid{};
};

// The first error id of the check up to, not including, its second full stop.
std::u16string IdPrefixOf(IUnknown *check) {
  IPluginInfo *info = nullptr;
  if (FAILED(check->QueryInterface(IID_IPluginInfo, reinterpret_cast<void **>(&info))) || !info) return u"";
  WCHAR id[256] = {};
  ULONG size = 256;
  HRESULT hr = info->GetErrorId(0, id, &size);
  info->Release();
  if (FAILED(hr)) return u"";
  // The reported size is limited to the buffer, and the next line cuts the text at its first
  // terminator, whether or not the size counted it.
  std::u16string text(id, std::min<ULONG>(size, 255));
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  // "1.2.3" becomes "1.2"; "1.2" and "7" have no second full stop and are returned whole.
  size_t first = text.find(u'.');
  size_t second = first == std::u16string::npos ? first : text.find(u'.', first + 1);
  return second == std::u16string::npos ? text : text.substr(0, second);
}

std::u16string PageTitleOf(IUnknown *check) {
  IPropertyPage *page = nullptr;
  if (FAILED(check->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) || !page) return u"";
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  std::u16string title;
  if (SUCCEEDED(page->GetPageInfo(&info))) {
    if (info.pszTitle) title = info.pszTitle;
    // GetPageInfo hands its strings over to the caller, so all three are freed, though only the
    // title is used. The title has been copied by now, and CoTaskMemFree accepts null.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
  }
  page->Release();
  return title;
}
}  // namespace

int CReportExchange::RefreshRows(IUnknown *plugins) {
  // The line numbers are dropped before new rows can shift the weights. Until the next FillTable,
  // ReadTable finds no line to match and changes nothing.
  rowMap.RemoveAll();
  std::vector<CANDIDATE> candidates;
  IEnumShareDataActive *checks = nullptr;
  if (plugins &&
      SUCCEEDED(plugins->QueryInterface(IID_IEnumShareDataActive, reinterpret_cast<void **>(&checks))) && checks) {
    checks->Reset();
    IUnknown *check = nullptr;
    ULONG fetched = 0;
    while (checks->Next(1, IID_IProcessSegments, reinterpret_cast<void **>(&check), &fetched) == S_OK && check) {
      IUnknown *filter = nullptr;
      // The query serves only as a test, so the reference is released at once; a check that
      // answers as a filter gets no row.
      if (SUCCEEDED(check->QueryInterface(IID_IProcessFilter, reinterpret_cast<void **>(&filter))) && filter) {
        filter->Release();
      } else {
        CANDIDATE candidate;
        candidate.idPrefix = IdPrefixOf(check);
        IPersist *persist = nullptr;
        if (SUCCEEDED(check->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
          // A check without a class identifier stays a candidate under the null identifier, so
          // several such checks share one row.
          if (FAILED(persist->GetClassID(&candidate.clsid))) candidate.clsid = GUID{};
          persist->Release();
        }
        candidate.name = PageTitleOf(check);
        candidates.push_back(std::move(candidate));
      }
      check->Release();
      check = nullptr;
    }
    checks->Release();
  }
  // Sorting does not order the rows, which stay in identifier order. It decides which candidate
  // wins when several share an identifier: the last one by title sets the name and prefix.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const CANDIDATE &a, const CANDIDATE &b) { return a.name < b.name; });
  // Presence is rebuilt from nothing on each refresh. A check that is gone disappears from the
  // table, but its row and weight remain for the time it returns.
  for (UINT i = 0; i < weights.Count(); ++i) weights[i].present = 0;
  for (const CANDIDATE &candidate : candidates) {
    bool found = false;
    FindWeight(candidate.clsid, &found);
    if (!found) SetWeight(candidate.clsid, 0);
    UINT i = FindWeight(candidate.clsid, &found);
    weights[i].name = names.Add(candidate.name.c_str());
    weights[i].idPrefix = names.Add(candidate.idPrefix.c_str());
    weights[i].present = 1;
  }
  return 1;
}

int CReportExchange::FillTableFromPlugins(IUnknown *tableObject, IUnknown *plugins, const WCHAR *const *titles,
                                          UINT count) {
  // The refresh comes before the table is queried, so the rows are up to date even when the result
  // is 0.
  RefreshRows(plugins);
  ITableEdit *table = nullptr;
  if (!tableObject || FAILED(tableObject->QueryInterface(IID_ITableEdit, reinterpret_cast<void **>(&table))) || !table)
    return 0;
  int result = FillTable(table, titles, count);
  table->Release();
  return result;
}

int CReportExchange::ReadTable(ITableEdit *table, const WCHAR *const *titles, UINT count) {
  if (!table) return 0;
  int columns[3] = {-1, -1, -1};
  // The weights are in the second column, so with fewer than two titles there is nothing to read
  // back.
  if (count < 2 || !TableColumns(table, titles, count, columns)) return 1;
  int rows = 0;
  if (FAILED(table->GetRowCount(&rows)) || rows < 0) return 1;
  if (static_cast<UINT>(rows) > weights.Count()) rows = static_cast<int>(weights.Count());
  IMalloc *heap = nullptr;
  if (FAILED(CoGetMalloc(1, &heap)) || !heap) return 1;
  for (int line = 0; line < rows; ++line) {
    WCHAR *text = nullptr;
    if (FAILED(table->GetText(columns[1], line, heap, &text)) || !text) continue;
    // The test for a digit makes an empty text or "-5" count as 0; "250" is cut to 100 by the
    // clamp below. A cell whose text cannot be fetched leaves its weight unchanged.
    LONG weight = StartsWithDigit(text) ? WStrToInt(text) : 0;
    // The map has no reverse direction, so each line is searched for among the weight rows.
    for (UINT i = 0; i < weights.Count() && i < rowMap.Count(); ++i)
      if (rowMap[i] == static_cast<DWORD>(line)) weights[i].weight = ClampWeight(weight);
    heap->Free(text);
  }
  heap->Release();
  return 1;
}

void CReportExchange::CopyIn(IReportExchange *source) {
  if (!source) return;
  // If the source is this record, its GetText and GetWeight now fail and nothing is copied. A
  // counter, unlike a flag, keeps the reads locked until the outermost copy ends.
  ++busy;
  WCHAR text[kCopyRoom];
  for (int key = 0; key < kKeyCount; ++key) {
    if (IsKept(key)) continue;
    text[0] = 0;
    if (source->GetText(key, text, kCopyRoom) == S_OK) {
      text[kCopyRoom - 1] = 0;
      SetTextMarked(key, text, 0);
    }
  }
  GUID clsid;
  // The first index the source refuses ends the loop. Rows the source does not have are kept.
  for (ULONG i = 0; source->GetWeightId(i, &clsid) == S_OK; ++i) {
    LONG weight = 0;
    if (source->GetWeight(clsid, &weight) == S_OK) SetWeight(clsid, weight);
  }
  --busy;
}

int CReportExchange::CopyFrom(IReportExchange *source) {
  if (!source) return 1;
  ++busy;  // a source that is this very record reads nothing
  WCHAR text[kStoredTextRoom];
  // Unlike CopyIn, this loop does not ask IsKept: marked keys are overwritten too, and the 0
  // passed to SetTextMarked removes their marks.
  for (int key = 0; key < kKeyCount; ++key) {
    text[0] = 0;
    if (SUCCEEDED(source->GetText(key, text, kStoredTextRoom))) {
      text[kStoredTextRoom - 1] = 0;
      SetTextMarked(key, text, 0);
    }
  }
  GUID clsid;
  for (ULONG i = 0; source->GetWeightId(i, &clsid) == S_OK; ++i) {
    LONG weight = 0;
    if (SUCCEEDED(source->GetWeight(clsid, &weight))) SetWeight(clsid, weight);
  }
  --busy;
  return 1;
}

// Texts longer than 255 characters leave here cut to the copy room. While a copy into this record
// is running, GetText and GetWeight fail, so nothing is given out.
void CReportExchange::CopyOut(IReportExchange *target) const {
  if (!target) return;
  WCHAR text[kCopyRoom];
  for (int key = 0; key < kKeyCount; ++key)
    if (GetText(key, text, kCopyRoom) == S_OK) target->SetText(key, text);
  for (UINT i = 0; i < weights.Count(); ++i) {
    LONG weight = 0;
    if (GetWeight(weights[i].clsid, &weight) == S_OK) target->SetWeight(weights[i].clsid, weight);
  }
}

void CReportExchange::Read(IQVXmlDocument *document, IQVXmlNode *node) {
  if (!node) return Unstored();
  // Defaults first, so that a value the node lacks does not keep what the record held before. The
  // five switches outside the reset masks are the exception and keep their state.
  Reset();
  CXmlProps values;
  WCHAR text[kStoredTextRoom];
  for (int key : kValueOrder) {
    if (ReadSettingString(values, document, node, kKeys[key].name, text, kStoredTextRoom) == S_OK)
      SetTextMarked(key, text, 0);
  }
  // Done before looking for the "Weight" node, so settings without one end up with no weight rows.
  ClearWeights();
  CXMLExchange top(document, node);
  if (top.SelectChild(u"Weight", nullptr, FALSE)) {
    CXMLExchange rows(top, nullptr);
    String name;
    while (rows.FindNext(u"PlugIn")) {
      name.RemoveAll();
      if (rows.GetText(name) <= 0 || !name.Text()[0]) continue;
      GUID clsid;
      // The result can be ignored because a malformed identifier leaves the null one. Several such
      // entries fall into a single row, where the last one read wins.
      ReadGuidText(rows.GetAttribute(u"clsid", u""), &clsid);
      LONG weight = WStrToInt(rows.GetAttribute(u"Weight", u"0"));
      SetWeightRow(clsid, ClampWeight(weight), name.Text());
    }
  }
  CXMLExchange topOptions(document, node);
  if (topOptions.SelectChild(u"Options", nullptr, FALSE)) {
    CXMLExchange option(topOptions, nullptr);
    for (int key : kOptionOrder) {
      if (!option.SelectChild(kKeys[key].name, nullptr, FALSE)) continue;
      String value;
      if (option.GetText(value) <= 0) continue;
      // Only the lowest bit counts: "1" and "3" switch on, "0" and "2" switch off.
      SetValueMarked(key, WStrToInt(value.Text()) & 1, 0);
    }
  }
}

void CReportExchange::Write(IQVXmlDocument *document, IQVXmlNode *node) const {
  if (!document || !node) return;
  CXmlProps values;
  WCHAR text[32];
  for (int key : kValueOrder) {
    if (IsTextKey(key)) {
      WriteSettingString(values, document, node, kKeys[key].name, TextOf(key).Text());
    } else {
      WcsFormat(text, 32, u"%d", static_cast<int>(key == ReportKey::LevelGood ? levelGood : levelAccept));
      WriteSettingString(values, document, node, kKeys[key].name, text);
    }
  }
  CXMLExchange top(document, node);
  top.SelectChild(u"Weight", nullptr, TRUE);
  top.ClearSelected();
  {
    // The block ends the life of `rows`, which is built on `top`, before `top` moves on to
    // "Options".
    CXMLExchange rows(top, nullptr);
    WCHAR clsid[40];
    for (UINT i = 0; i < weights.Count(); ++i) {
      const WEIGHT_ROW &row = weights[i];
      // Read skips entries without a name as well, so a weight that came in by a copy and was
      // never named is not stored.
      if (!row.name || !row.name[0]) continue;
      rows.AddChild(u"PlugIn");
      rows.SetText(row.name);
      rows.SetAttribute(u"clsid", GuidToString(row.clsid, clsid, 40));
      WcsFormat(text, 32, u"%d", static_cast<int>(ClampWeight(row.weight)));
      rows.SetAttribute(u"Weight", text);
    }
  }
  top.SelectChild(u"Options", nullptr, TRUE);
  top.ClearSelected();
  CXMLExchange option(top, nullptr);
  for (int key : kOptionOrder) {
    option.AddChild(kKeys[key].name);
    // The raw bit is written, not the answer of GetValue. "UnbestimmtIstFehler" thus keeps its
    // stored state even while advanced weighting makes GetValue report 0.
    option.SetText((options >> kKeys[key].bit & 1) ? u"1" : u"0");
  }
}
