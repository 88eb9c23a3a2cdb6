// The tables an Excel report run computes before anything goes to the workbook: a
// column-oriented table of pooled texts, groups of its rows, and the per-check counters
// of the error list.
#pragma once
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/plugin.h>
#include "objects/strpool.h"

class CGroupTable;

// Columns of pooled texts; every column has the same number of rows.
class CReportTable {
 public:
  enum TYPE : int { TYPE_TEXT = 0, TYPE_NUMBER = 1 };
  static constexpr int kRowStep = 256;

  CReportTable() = default;
  CReportTable(const CReportTable &) = delete;
  CReportTable &operator=(const CReportTable &) = delete;

  // The column of that exact title when there is one; else a new column of empty cells.
  int AddColumn(const WCHAR *title, TYPE type);
  // The new row's number; every column gets an empty cell.
  int AddRow();
  void SetCell(int row, int column, const WCHAR *text);
  // The empty text out of range.
  const WCHAR *GetCell(int row, int column) const;
  const WCHAR *GetColumnTitle(int column) const;
  TYPE GetColumnType(int column) const;
  int GetColumnCount() const;
  int GetRowCount() const { return rows; }
  // Rows capacity of a column (a multiple of kRowStep).
  size_t GetColumnCapacity(int column) const;
  // Sorts the rows by column key, then second and third when they are columns, and
  // makes one group per run of equal key texts; remove takes the key column out.
  void Group(int key, CGroupTable &groups, bool remove, int second, int third);
  void Clear();

 private:
  bool IsColumn(int column) const { return column >= 0 && column < GetColumnCount(); }
  const WCHAR *Empty() const;
  static int CompareRows(UINT a, UINT b, void *context);

  tStrPool<WCHAR> pool;
  std::vector<const WCHAR *> titles;
  std::vector<TYPE> types;
  std::vector<std::vector<const WCHAR *>> cells;
  int rows = 0;
};

// Groups of report-table rows, in sorted order.
class CGroupTable {
 public:
  struct SASN {
    int first;  // position in the order array
    int count;
    const WCHAR *text;  // pooled by the report table
  };
  int GetGroupCount() const { return static_cast<int>(groups.size()); }
  const WCHAR *GetGroupText(int i) const;
  int GetGroupSize(int i) const;
  // The report-table row of member j of group i; -1 out of range.
  int GetGroupRow(int i, int j) const;
  void Clear() {
    order.clear();
    groups.clear();
  }

 private:
  friend class CReportTable;
  std::vector<UINT> order;
  std::vector<SASN> groups;
};

// Counters per check plug-in: 0 undefined, 1 no error, 2 error, 3 KO error, 4 a fifth
// counter nothing counts into.
class CErrorSummary {
 public:
  static constexpr int kCounters = 5;
  struct _ERROR_COUNTER {
    GUID clsid;
    const WCHAR *title;
    LONG counters[kCounters];
    LONG weight;
  };
  struct ERROR_INDEX {
    int counter;  // the check's counter, -1 when it has none
    ULONG listIndex;
  };

  CErrorSummary() = default;
  CErrorSummary(const CErrorSummary &) = delete;
  CErrorSummary &operator=(const CErrorSummary &) = delete;

  // Counters for every check the enumerator gives, then every readable error counted.
  bool Build(IErrorListReport *list, IEnumProcessSegments *plugIns);
  void AddCheck(REFGUID clsid, const WCHAR *title);
  // Sorts the counters by class identifier (Build does it after adding).
  void SortChecks();
  void CountError(const ERROR_INFO &info, LONG state);
  void SetWeight(REFGUID clsid, LONG weight);
  // Counter n over all checks, or all five for n of 5 or more; cached.
  LONG GetTotal(int n);
  void ResetCounter(int n);
  // The cached totals of counters 0, 2, 3 and 4.
  LONG ErrorTotal() const;

  int GetCheckCount() const { return static_cast<int>(checks.size()); }
  // Counter n (0-4) of check i, or for 5 the sum of all five; 0 out of range.
  LONG GetCount(int i, int n) const;
  LONG GetWeight(int i) const;
  const WCHAR *GetName(int i) const;
  bool GetClassId(int i, GUID *clsid) const;

  int GetIndexCount() const { return static_cast<int>(index.size()); }
  // The error-list index of index record i; -1 out of range.
  LONG GetErrorIndex(int i) const;
  bool GetError(IErrorListReport *list, int i, ERROR_INFO *info) const;
  void Clear();

 private:
  int FindCheck(REFGUID clsid) const;
  int FindCheckOf(const ERROR_INFO &info) const;

  tStrPool<WCHAR> pool;
  std::vector<_ERROR_COUNTER> checks;
  std::vector<ERROR_INDEX> index;
  LONG totals[kCounters + 1] = {};
};
