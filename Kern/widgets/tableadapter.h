// iTableData2TreeListData: a table (ITableDataW) served as tree-list data, each table row a
// top-level item, the view's columns chosen and ordered by a column map; scripts shape the
// map through "DataSource,ShowColumns,ShowAllColumns,TreeGroup".
#pragma once
#include <interfaces/tabledata.h>
#include <interfaces/treelist.h>

#include "automation/dispatch.h"
#include "objects/unk.h"
#include "objects/arr.h"

class iTableData2TreeListData : public bDispatch, public ITreeListDataW {
 public:
  // The table (a reference is added; null: none) with all its columns.
  explicit iTableData2TreeListData(ITableDataW *table = nullptr);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // Tree-list data.
  HRESULT GetSize(int *columns, int *items) override;
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT SetText(unsigned column, unsigned item, const WCHAR *text) override;
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override;
  HRESULT GetParent(unsigned, unsigned *) override;
  HRESULT GetTextColor(unsigned, unsigned, COLORREF *) override;
  HRESULT GetExtent(unsigned, unsigned, int[2]) override;
  HRESULT DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override;

  // Binds another table (null: none); the column map stays.
  void SetTable(ITableDataW *table);
  void ShowAllColumns();
  ITableDataW *Table() const { return table; }
  UINT MappedCount() const { return mapped; }
  int MappedColumn(UINT i) const { return i < mapped ? map[i] : -1; }

  // Item flags from a table's cell flags.
  static int ItemFlagsOf(int cellFlags);

  static constexpr const WCHAR *kMembers = u"DataSource,ShowColumns,ShowAllColumns,TreeGroup";

 protected:
  ~iTableData2TreeListData() override;

 private:
  // The arguments that name columns of the table, in order; false when the table has no size.
  bool ValidColumns(DISPPARAMS *params, tArr<int> &out);

  ITableDataW *table = nullptr;
  tArr<int> map;
  UINT mapped = 0;
};
