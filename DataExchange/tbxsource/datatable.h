// iDataTable: the TBX term table (named columns of pooled texts, one row per term pair)
// with its property list CDataProperties of (first, second) text pairs.
#pragma once
#include <atomic>
#include <vector>
#include <win32/com.h>
#include "objects/strpool.h"

struct _ELEMENT {
  const WCHAR *first;
  const WCHAR *second;
};

// Sorted by first, then second text (code units), without duplicates; texts pooled by the owner.
class CDataProperties {
 public:
  // The pair's index; an equal pair is not added again.
  int Add(const WCHAR *first, const WCHAR *second);
  // The indexes of the pairs whose first text equals `first`, in list order.
  int Find(const WCHAR *first, std::vector<int> &indexes) const;
  int Count() const { return int(items.size()); }
  const _ELEMENT &At(int i) const { return items[size_t(i)]; }
  void Clear() { items.clear(); }

 private:
  std::vector<_ELEMENT> items;
};

class iDataTable {
 public:
  iDataTable();
  iDataTable(const iDataTable &) = delete;
  iDataTable &operator=(const iDataTable &) = delete;

  HRESULT QueryInterface(REFIID riid, void **ppv);
  ULONG AddRef();
  ULONG Release();

  void Clear() { rows = 0; }
  void ClearAll();
  int FindColumn(const WCHAR *name, bool create);
  int FindColumns(const WCHAR *const *names, int n, int *indexes);
  int AddColumns(const WCHAR *const *names, int n);
  int SetRowCount(int n);
  int AddRow(const WCHAR *column, const WCHAR *text);
  int SetCell(const WCHAR *column, int row, const WCHAR *text);
  int FillColumn(const WCHAR *column, const WCHAR *text, int from, int to);
  int ColumnsNotIn(const WCHAR *const *names, int n, std::vector<int> &indexes) const;
  int FillOtherColumns(const WCHAR *const *names, int n, const WCHAR *text, int from, int to);
  int AppendTable(const iDataTable *other);
  const WCHAR *GetColumnName(int i) const;
  // The column's cells (at least RowCount of them), or null.
  const std::vector<const WCHAR *> *GetColumn(int i) const;
  const WCHAR *GetCell(int column, int row) const;
  int GetRow(int row, std::vector<const WCHAR *> &texts) const;
  int SortRows(int column, std::vector<int> &order) const;
  int AddProperty(const WCHAR *first, const WCHAR *second);
  int FindProperties(const WCHAR *first, std::vector<int> &indexes) const { return properties.Find(first ? first : u"", indexes); }
  const WCHAR *GetPropertyValue(int i) const;
  const WCHAR *GetPropertyName(int i) const;
  int PropertyCount() const { return properties.Count(); }

  int ColumnCount() const { return int(names.size()); }
  int RowCount() const { return rows; }
  const WCHAR *Empty() const { return empty; }
  // A pooled copy (null: the empty text): equal texts share one pointer.
  const WCHAR *Pool(const WCHAR *text);
  const WCHAR *PoolN(const WCHAR *text, size_t length);

 private:
  ~iDataTable();
  int AppendColumn(const WCHAR *name);
  void Grow(std::vector<const WCHAR *> &cells, int n);

  std::atomic<LONG> refcount{1};
  const WCHAR *empty = nullptr;
  tStrPool<WCHAR> pool;
  CDataProperties properties;
  std::vector<const WCHAR *> names;
  std::vector<std::vector<const WCHAR *>> columns;
  int rows = 0;
};
