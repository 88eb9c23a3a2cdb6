// The Excel report's tables: pooled text columns, their groups and the per-check counters.
#include "tables.h"
#include <algorithm>
#include <win32/proppage.h>
#include "objects/guid.h"
#include "objects/sort.h"
#include "objects/unk.h"
#include "windows/proppage.h"

namespace {

// Holds report rows as columns of pooled texts, sorts and groups them through a separate array of
// row numbers, and counts the error list's findings per check. Cells are pointers into the table's
// pool, so grouping can compare pointers and groups can borrow the texts. The summary has a fixed
// order of work: checks are added, sorted by class identifier, and then looked up by binary search
// while errors are counted. Totals are cached on first request, so counting has to be finished
// before they are asked for.
size_t RoundedCapacity(size_t rows) {
  size_t step = CReportTable::kRowStep;
  return (rows + step - 1) / step * step;
}

// The integer value of a cell text: optional sign, then decimal digits.
long long IntegerOf(const WCHAR *text) {
  // A null text counts as 0, and reading stops at the first character that is not a digit, so
  // "-12x" gives -12 and "x12" gives 0.
  if (!text) return 0;
  while (*text == u' ' || *text == u'\t') ++text;
  bool negative = false;
  if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
  long long value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    // Once the value reaches 2^59 further digits are dropped; below that bound, value * 10 + 9
    // still fits in 64 bits.
    if (value < (1LL << 59)) value = value * 10 + (*text - u'0');
  }
  return negative ? -value : value;
}

// Compares by code unit, with no locale or case folding, and a text sorts before a longer one that
// it begins.
int CompareOrdinal(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

// Passed through the sort's untyped context pointer; only the first count entries of keys are
// used.
struct SortContext {
  const CReportTable *table;
  int keys[3];
  int count;
};

}  // namespace

// ---- CReportTable ----

// One empty text for every empty cell, so that empty cells compare equal by pointer.
const WCHAR *CReportTable::Empty() const {
  static const WCHAR kEmpty[1] = {0};
  return kEmpty;
}

// An existing title wins: its column number is returned and the given type is ignored. A null
// title is treated as the empty title.
int CReportTable::AddColumn(const WCHAR *title, TYPE type) {
  if (!title) title = u"";
  int n = GetColumnCount();
  for (int c = 0; c < n; ++c) {
    if (CompareOrdinal(titles[c], title) == 0) return c;
  }
  titles.resize(n);
  types.resize(n);
  cells.resize(n);
  titles.push_back(pool.Add(title));
  types.push_back(type);
  std::vector<const WCHAR *> column;
  // The reserve comes before the assign so that the capacity is set in whole steps: 300 existing
  // rows reserve 512 cells, of which 300 are filled with the empty text.
  column.reserve(RoundedCapacity(static_cast<size_t>(rows)));
  column.assign(static_cast<size_t>(rows), Empty());
  cells.push_back(std::move(column));
  return n;
}

int CReportTable::AddRow() {
  for (auto &column : cells) {
    // Growing by hand before the push keeps the step size; a full column of 256 cells goes to 512.
    // Left to itself, push_back would choose its own growth.
    if (column.size() == column.capacity()) column.reserve(RoundedCapacity(column.size() + 1));
    column.push_back(Empty());
  }
  return rows++;
}

void CReportTable::SetCell(int row, int column, const WCHAR *text) {
  if (!IsColumn(column) || row < 0 || row >= rows) return;
  // Null and empty texts both become the one shared empty text, which the pointer comparison in
  // Group depends on.
  cells[column][row] = text && text[0] ? pool.Add(text) : Empty();
}

const WCHAR *CReportTable::GetCell(int row, int column) const {
  if (!IsColumn(column) || row < 0 || row >= rows) return Empty();
  return cells[column][row];
}

const WCHAR *CReportTable::GetColumnTitle(int column) const { return IsColumn(column) ? titles[column] : Empty(); }

CReportTable::TYPE CReportTable::GetColumnType(int column) const {
  return IsColumn(column) ? types[column] : TYPE_TEXT;
}

int CReportTable::GetColumnCount() const { return static_cast<int>(std::min(titles.size(), cells.size())); }

size_t CReportTable::GetColumnCapacity(int column) const {
  return IsColumn(column) ? cells[column].capacity() : 0;
}

// Gets row numbers, not cells, and goes on to the next key only while the earlier ones tie. Number
// columns compare by value, so "9" comes before "10"; as texts they would sort the other way
// round.
int CReportTable::CompareRows(UINT a, UINT b, void *context) {
  const auto *sort = static_cast<const SortContext *>(context);
  for (int k = 0; k < sort->count; ++k) {
    int column = sort->keys[k];
    const WCHAR *x = sort->table->GetCell(static_cast<int>(a), column);
    const WCHAR *y = sort->table->GetCell(static_cast<int>(b), column);
    int result;
    if (sort->table->GetColumnType(column) == TYPE_NUMBER) {
      long long u = IntegerOf(x), v = IntegerOf(y);
      result = u < v ? -1 : u > v ? 1 : 0;
    } else {
      result = x == y ? 0 : CompareOrdinal(x, y);
    }
    if (result) return result;
  }
  return 0;
}

// Sorts row numbers and leaves the cells where they are. If key is not a column, the order stays
// 0, 1, 2 and no groups are made. The group texts belong to this table's pool, so the groups
// depend on the table keeping it.
void CReportTable::Group(int key, CGroupTable &groups, bool remove, int second, int third) {
  groups.Clear();
  groups.order.resize(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) groups.order[r] = static_cast<UINT>(r);
  if (!IsColumn(key) || rows == 0) return;
  SortContext context{this, {key, 0, 0}, 1};
  if (IsColumn(second)) context.keys[context.count++] = second;
  if (IsColumn(third)) context.keys[context.count++] = third;
  QSortValuesCtx(groups.order.data(), static_cast<UINT>(rows), &context, CompareRows);
  const std::vector<const WCHAR *> &column = cells[key];
  for (int p = 0; p < rows; ++p) {
    const WCHAR *text = column[groups.order[p]];
    // Texts are compared by pointer, which relies on the pool returning one pointer for equal
    // texts. Keys B, A, B in rows 0 to 2 give group A at position 0 with one row and group B at
    // position 1 with two.
    if (groups.groups.empty() || groups.groups.back().text != text)
      groups.groups.push_back({p, 1, text});
    else
      ++groups.groups.back().count;
  }
  // Removal has to come last, because column refers into cells. Columns to the right of key move
  // down by one number.
  if (remove) {
    titles.erase(titles.begin() + key);
    types.erase(types.begin() + key);
    cells.erase(cells.begin() + key);
  }
}

void CReportTable::Clear() {
  titles.clear();
  types.clear();
  cells.clear();
  rows = 0;
  pool.Clear(false);
}

// ---- CGroupTable ----

const WCHAR *CGroupTable::GetGroupText(int i) const {
  if (i < 0 || i >= GetGroupCount() || !groups[i].text) return u"";
  return groups[i].text;
}

int CGroupTable::GetGroupSize(int i) const { return i < 0 || i >= GetGroupCount() ? 0 : groups[i].count; }

// Goes from the group's first position through the order array: with first 1, member 1 is the row
// stored at order[2].
int CGroupTable::GetGroupRow(int i, int j) const {
  if (i < 0 || i >= GetGroupCount() || j < 0 || j >= groups[i].count) return -1;
  size_t position = static_cast<size_t>(groups[i].first) + static_cast<size_t>(j);
  return position < order.size() ? static_cast<int>(order[position]) : -1;
}

// ---- CErrorSummary ----

void CErrorSummary::Clear() {
  checks.clear();
  index.clear();
  for (LONG &t : totals) t = 0;
  pool.Clear(false);
}

// Appends without looking for a duplicate. FindCheck is reliable again only after SortChecks.
void CErrorSummary::AddCheck(REFGUID clsid, const WCHAR *title) {
  _ERROR_COUNTER counter{};
  counter.clsid = clsid;
  counter.title = pool.Add(title ? title : u"");
  checks.push_back(counter);
}

// Index records hold positions in checks, so sorting has to come before the index is filled.
void CErrorSummary::SortChecks() {
  if (checks.size() < 2) return;
  std::vector<UINT> order(checks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<UINT>(i);
  QSortValuesCtx(order.data(), static_cast<UINT>(order.size()), &checks, [](UINT a, UINT b, void *context) {
    const auto &list = *static_cast<const std::vector<_ERROR_COUNTER> *>(context);
    return CompareGuid(list[a].clsid, list[b].clsid);
  });
  std::vector<_ERROR_COUNTER> sorted;
  sorted.reserve(checks.size());
  for (UINT i : order) sorted.push_back(checks[i]);
  checks.swap(sorted);
}

int CErrorSummary::FindCheck(REFGUID clsid) const {
  int low = 0, high = GetCheckCount() - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int c = CompareGuid(checks[middle].clsid, clsid);
    if (c == 0) return middle;
    if (c < 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return -1;
}

// Matches by the plug-in's class identifier, not by its pointer, so another instance of the same
// check finds the same counter.
int CErrorSummary::FindCheckOf(const ERROR_INFO &info) const {
  if (!(info.flags & ERRINFO_PLUGIN) || !info.plugIn) return -1;
  IPersist *persist = nullptr;
  int found = -1;
  GUID clsid{};
  if (SUCCEEDED(info.plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist &&
      SUCCEEDED(persist->GetClassID(&clsid)))
    found = FindCheck(clsid);
  ReleaseAndNull(persist);
  return found;
}

// An error whose check has no counter is not counted at all; an unrecognised state goes to counter
// 0. Cached totals are left as they are.
void CErrorSummary::CountError(const ERROR_INFO &info, LONG state) {
  int check = FindCheckOf(info);
  if (check < 0) return;
  int counter = state == ErrorState::IsError ? 2 : state == ErrorState::NoError ? 1 : state == ErrorState::KOError ? 3 : 0;
  ++checks[check].counters[counter];
}

void CErrorSummary::SetWeight(REFGUID clsid, LONG weight) {
  int check = FindCheck(clsid);
  if (check >= 0) checks[check].weight = weight;
}

LONG CErrorSummary::GetTotal(int n) {
  if (n < 0) return 0;
  int slot = std::min(n, kCounters);
  // Zero doubles as "not computed yet", so a total that really is zero is summed again on the next
  // call.
  if (totals[slot]) return totals[slot];
  LONG sum = 0;
  for (const auto &check : checks) {
    if (slot == kCounters) {
      for (LONG c : check.counters) sum += c;
    } else {
      sum += check.counters[slot];
    }
  }
  totals[slot] = sum;
  return sum;
}

void CErrorSummary::ResetCounter(int n) {
  if (n < 0 || n >= kCounters) return;
  for (auto &check : checks) check.counters[n] = 0;
  totals[n] = 0;
}

// Reads the cache without filling it: a counter contributes once GetTotal has been called for it.
LONG CErrorSummary::ErrorTotal() const { return totals[0] + totals[2] + totals[3] + totals[4]; }

LONG CErrorSummary::GetCount(int i, int n) const {
  // Unlike GetTotal, an n above 5 gives 0 here and not the sum.
  if (i < 0 || i >= GetCheckCount() || n < 0 || n > kCounters) return 0;
  if (n < kCounters) return checks[i].counters[n];
  LONG sum = 0;
  for (LONG c : checks[i].counters) sum += c;
  return sum;
}

LONG CErrorSummary::GetWeight(int i) const { return i < 0 || i >= GetCheckCount() ? 0 : checks[i].weight; }

const WCHAR *CErrorSummary::GetName(int i) const { return i < 0 || i >= GetCheckCount() ? u"" : checks[i].title; }

bool CErrorSummary::GetClassId(int i, GUID *clsid) const {
  if (i < 0 || i >= GetCheckCount() || !clsid) return false;
  *clsid = checks[i].clsid;
  return true;
}

LONG CErrorSummary::GetErrorIndex(int i) const {
  return i < 0 || i >= GetIndexCount() ? -1 : static_cast<LONG>(index[i].listIndex);
}

// The list has to be the one Build read, since the record keeps only an index into it.
bool CErrorSummary::GetError(IErrorListReport *list, int i, ERROR_INFO *info) const {
  if (!list || !info || i < 0 || i >= GetIndexCount()) return false;
  *info = ERROR_INFO{};
  info->size = sizeof(ERROR_INFO);
  return SUCCEEDED(list->GetError(index[i].listIndex, info));
}

bool CErrorSummary::Build(IErrorListReport *list, IEnumProcessSegments *plugIns) {
  Clear();
  if (plugIns) {
    plugIns->Reset();
    for (;;) {
      IUnknown *plugIn = nullptr;
      ULONG fetched = 0;
      if (plugIns->Next(1, IID_IPlugIn, reinterpret_cast<void **>(&plugIn), &fetched) != S_OK || !fetched ||
          !plugIn) {
        if (plugIn) plugIn->Release();
        break;
      }
      IPersist *persist = nullptr;
      GUID clsid{};
      if (SUCCEEDED(plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist &&
          SUCCEEDED(persist->GetClassID(&clsid))) {
        IPropertyPage *page = nullptr;
        PROPPAGEINFO pageInfo{};
        pageInfo.cb = sizeof pageInfo;
        bool titled = SUCCEEDED(plugIn->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) &&
                      page && SUCCEEDED(page->GetPageInfo(&pageInfo)) && pageInfo.pszTitle;
        // AddCheck pools the title, so the page's own strings can be freed right after it.
        AddCheck(clsid, titled ? pageInfo.pszTitle : u"");
        if (page) FreePropPageInfo(&pageInfo);
        ReleaseAndNull(page);
      }
      ReleaseAndNull(persist);
      plugIn->Release();
    }
  }
  // The lookups in the loop below search by halves and need the sorted order. This also runs
  // without a list, so the checks are usable even when Build returns false.
  SortChecks();
  if (!list) return false;
  ULONG count = 0;
  if (FAILED(list->GetErrorCount(&count))) count = 0;
  index.reserve(count);
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    info.flags = 0;
    // Unreadable errors leave no record, so record numbers and list indexes can differ: if error 1
    // of 3 fails, the records point to 0 and 2.
    if (FAILED(list->GetError(i, &info))) continue;
    LONG state = 0;
    if (FAILED(list->GetState(i, &state))) state = 0;
    index.push_back({FindCheckOf(info), i});
    CountError(info, state);
  }
  index.shrink_to_fit();
  GetTotal(kCounters);
  return true;
}
