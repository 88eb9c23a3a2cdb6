// A table of texts with column titles, as the language objects deliver their typography
// tables; for the typography check's tests and its fuzz target.
#pragma once
#include <string>
#include <vector>
#include <interfaces/tabledata.h>
#include "objects/unk.h"

namespace typotest {

// A table of texts with column titles, as the language objects deliver them.
class CTable final : public bUnk, public ITableDataW {
 public:
  // Both arguments are taken by value and moved into the members, so a caller can pass literals or
  // give up its own vectors. Nothing requires the rows to be as long as the titles.
  CTable(std::vector<std::u16string> titles, std::vector<std::vector<std::u16string>> rows)
      : titles(std::move(titles)), rows(std::move(rows)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // A null ppv fails this test too and is left to the base class to answer.
    if (ppv && IsEqualGuid(riid, IID_ITableDataW)) {
      *ppv = static_cast<ITableDataW *>(this);
      // The reference taken here belongs to the caller, who has to release it.
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  // Several bases declare the reference counting methods; this sends them to the one count in
  // bUnk.
  QV_UNK_FORWARD(bUnk)
  HRESULT GetSize(int *columns, int *count) override {
    *columns = static_cast<int>(titles.size());
    *count = static_cast<int>(rows.size());
    return S_OK;
  }
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT SetText(int, int, const WCHAR *) override { return E_NOTIMPL; }
  // The row is checked before it is used as an index, and the column is checked against the length
  // of that row, not against the titles. With three titles and a row of two texts, GetSize reports
  // 3 columns, but GetText(2, 0) returns nullptr.
  const WCHAR *GetText(int column, int row) override {
    if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0 ||
        column >= static_cast<int>(rows[static_cast<size_t>(row)].size()))
      return nullptr;
    // The pointer leads into the stored string, so it holds until that string is changed or the
    // table is destroyed.
    return rows[static_cast<size_t>(row)][static_cast<size_t>(column)].c_str();
  }
  HRESULT PasteCell(int, int, IDataObject *) override { return E_NOTIMPL; }
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int, int, int) override { return E_NOTIMPL; }
  HRESULT GetCellFlags(int, int, int *) override { return E_NOTIMPL; }
  const WCHAR *GetColumnTitle(int column) override {
    return column >= 0 && column < static_cast<int>(titles.size()) ? titles[static_cast<size_t>(column)].c_str()
                                                                     : nullptr;
  }
  const WCHAR *GetRowTitle(int) override { return nullptr; }
  HRESULT GetColumnInfo(int, int, int *) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, const RECT *, int, int, DWORD) override { return E_NOTIMPL; }
  HRESULT Sort(int) override { return E_NOTIMPL; }
  HRESULT DeleteRow(int) override { return E_NOTIMPL; }
  HRESULT BeginEdit(int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PreDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PostDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT ResetView() override { return E_NOTIMPL; }
  HRESULT SaveView() override { return E_NOTIMPL; }
  // The number of titles alone decides the column count that GetSize reports.
  std::vector<std::u16string> titles;
  std::vector<std::vector<std::u16string>> rows;
};

}  // namespace typotest
